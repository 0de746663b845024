// Paradox tables (.DB, with the memo and blob file .MB) through pxlib.
//
// A table is read whole and written whole: writing replaces the file (and its .MB) with the
// records given. Files are written in the format of version 7.0 (the level the exchange packets
// use; pxlib writes no other); texts are stored in the table's DOS code page (from its language
// driver, 1251 by default). Blobs are written by pxlib and read here (see ReadBlob). The header
// and the chain of data blocks are checked here before pxlib opens a file (it trusts them);
// encrypted tables are refused.
// Field types, by the dataset's field type: texts Alpha (1..255; longer texts Memo), small
// integers Short, integers Long, auto-increment AutoInc, floats Number, money Currency, BCD and
// 64-bit integers BCD, Boolean Logical, Date, Time, date-times Timestamp, memos Memo, binary
// Binary blobs, fixed bytes Bytes.
#ifndef PLATFORM_TABLES_PARADOXFILE_H
#define PLATFORM_TABLES_PARADOXFILE_H

#include "platform/dataset/FieldDefs.h"

#include <QString>
#include <vector>

class TTableStorage;

class TParadoxFile
{
public:
    struct TInfo
    {
        TFieldDefs Fields;
        int Level = 7;
        int CodePage = 1251;
        int PrimaryKeyFields = 0;
    };

    // The structure of a table file; throws an Exception for a missing or damaged file.
    static TInfo ReadInfo(const QString& fileName);
    // Reads every record into the storage (defined from the structure), numbering them.
    static TInfo Load(const QString& fileName, TTableStorage& storage);
    // Writes the table file (and its .MB when a field needs one) anew with the records of the
    // slots, in their order.
    static void Save(const QString& fileName, const TFieldDefs& fields, const TTableStorage* storage,
                     const std::vector<int>& recordSlots, int level, int codePage);
    // The memo file of a table file: the same name with ".MB" (".mb" for a lower-case extension).
    static QString BlobFileName(const QString& fileName);
};

#endif // PLATFORM_TABLES_PARADOXFILE_H
