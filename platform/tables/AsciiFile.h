// ASCII tables: a text file (.TXT) described by a schema file of the same name (.SCH):
//
//   [NAME]
//   FILETYPE=VARYING            (or FIXED)
//   CHARSET=ancyrr              (a language driver; the code page of the text)
//   DELIMITER="                 (around texts of VARYING files)
//   SEPARATOR=,                 (between the fields of VARYING files)
//   Field1=CODE,CHAR,10,00,00   (name, type, width, decimals, offset)
//
// Types: CHAR, FLOAT and NUMBER, LONGINT, SHORT, BOOL, DATE, TIME, TIMESTAMP. Dates are written
// "dd.mm.yyyy", times "hh:mm:ss", numbers with a point; lines end in CR LF.
#ifndef PLATFORM_TABLES_ASCIIFILE_H
#define PLATFORM_TABLES_ASCIIFILE_H

#include "platform/dataset/FieldDefs.h"

#include <QString>
#include <vector>

class TTableStorage;

class TAsciiFile
{
public:
    struct TInfo
    {
        TFieldDefs Fields;
        int CodePage = 1251;
    };

    static QString SchemaFileName(const QString& fileName);
    // Throws for a missing or unreadable schema or text file.
    static TInfo Load(const QString& fileName, TTableStorage& storage);
    static TInfo ReadInfo(const QString& fileName);
    // Writes the schema and the text file anew (VARYING, comma-separated, texts in double quotes).
    static void Save(const QString& fileName, const TFieldDefs& fields, const TTableStorage* storage,
                     const std::vector<int>& recordSlots, int codePage);
};

#endif // PLATFORM_TABLES_ASCIIFILE_H
