// dBASE table files: dBASE III, IV, 5 and level 7, FoxPro 2 (read and written) and Visual FoxPro
// (read), with their memo files (.DBT of dBASE III and IV/7, .FPT of FoxPro), the language-driver
// byte and the deleted flags.
//
// Levels as the table objects name them: 3 dBASE III+, 4 dBASE IV, 5 dBASE for Windows,
// 7 dBASE level 7 (field names up to 31 characters, binary integer, double and time-stamp
// fields), 25 FoxPro 2, 30 Visual FoxPro (read only).
//
// Field types written, by the dataset's field type:
//   texts            C (up to 254 characters; longer texts go to a memo field)
//   small integers   level 7: I; else N(6)
//   integers         level 7: I; else N(11)    auto-increment: level 7 '+'; else N(11)
//   64-bit integers  N(20)
//   floats           level 7: O (double); else N(20, 6)
//   money and BCD    N(20, decimals)   (4 decimals unless the field has its own)
//   Boolean L, date D, memo M; date-time and time: level 7 '@', else D (date) and C(8) (time)
//   binary           level 7: B (binary memo); else M holding the bytes
// Records of blanks read as null (text, number, date); a level-7 binary field of zero bytes too.
#ifndef PLATFORM_TABLES_DBFFILE_H
#define PLATFORM_TABLES_DBFFILE_H

#include "core/kmStringUtilsCodePage.h"
#include "platform/dataset/FieldDefs.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <memory>
#include <vector>

class TStoredText;
class TTableStorage;

struct TDbfFieldDesc
{
    QString Name;
    char Type = 'C';
    int Length = 0;
    int Decimals = 0;
    int Offset = 0;            // in the record, after the deleted flag
    TFieldType DataType = ftUnknown;
    int Size = 0;              // as the dataset sees it
    bool System = false;       // Visual FoxPro's hidden null-flag field
};

class TDbfFile
{
public:
    TDbfFile();
    ~TDbfFile();

    // Field descriptions for a structure at a level (3, 4, 5, 7, 25); throws for a field type the
    // level cannot hold or a name the level cannot take.
    static std::vector<TDbfFieldDesc> FieldsFor(const TFieldDefs& defs, int level);
    // Creates (replaces) the table file and, when a field needs one, its memo file.
    static void Create(const QString& fileName, const TFieldDefs& defs, int level, quint8 languageId);
    // The memo file that goes with a table file of the level ("x.DBT" or "x.FPT"), in the case of
    // the table's extension.
    static QString MemoFileName(const QString& fileName, int level);

    // Throws an Exception with the file name for a missing or damaged file.
    void Open(const QString& fileName, bool readOnly);
    void Close();
    bool IsOpen() const { return m_file.isOpen(); }
    const QString& FileName() const { return m_fileName; }

    int Level() const { return m_level; }
    quint8 LanguageId() const { return m_languageId; }
    int CodePage() const;
    // Writes the header byte (the texts already stored keep their bytes).
    void SetLanguageId(quint8 id);
    // Records in the file, deleted ones included.
    qint64 RecordCount() const { return m_recordCount; }
    const std::vector<TDbfFieldDesc>& Fields() const { return m_fields; }
    TFieldDefs FieldDefs() const;

    // Reads every record that is not deleted into the storage (defined from FieldDefs()).
    void Load(TTableStorage& storage);
    // The numbers of the records that are not deleted, in file order.
    std::vector<qint64> LiveRecords();
    // Appends the records recNos[0..count) (ascending) to the storage, each with its number.
    void LoadRecords(TTableStorage& storage, const qint64* recNos, int count);
    // Writes back what changed in the storage: marked records in place, new ones (of
    // recordSlots, without a record number) appended, deleted ones flagged. A zapped storage
    // empties the file first.
    void Save(TTableStorage& storage, const std::vector<int>& recordSlots);
    // Removes the deleted records (and unused memo blocks) from the files.
    void Pack();
    // Removes every record.
    void Zap();

private:
    struct Memo;

    void ReadHeader();
    void WriteHeaderCounts();
    // Writes the record of the slot into rec (RecordLength bytes); memo texts go to the memo file.
    void EncodeRecord(const TTableStorage& storage, int slot, char* rec);
    QByteArray EncodeText(const TStoredText& text) const;
    void DecodeRecord(const char* rec, TTableStorage& storage, int slot);
    void OpenMemo();
    QByteArray ReadMemo(qint64 block);
    // Places a memo at the memo file's next free block and returns the block; the blocks are
    // written as they gather and when FinishMemo ends the Save.
    qint64 WriteMemo(const QByteArray& data, bool text);
    void WritePendingMemo();
    // Writes the memo blocks not yet written and the header's next free block.
    void FinishMemo();
    [[noreturn]] void Fail(const QString& what) const;

    QString m_fileName;
    QFile m_file;
    bool m_readOnly = false;
    quint8 m_version = 0;
    int m_level = 4;
    quint8 m_languageId = 0;
    qint64 m_recordCount = 0;
    int m_headerLength = 0;
    int m_recordLength = 0;
    bool m_vfp = false;
    std::vector<TDbfFieldDesc> m_fields;
    TTextEncoding m_encoding;
    std::unique_ptr<Memo> m_memo;
};

#endif // PLATFORM_TABLES_DBFFILE_H
