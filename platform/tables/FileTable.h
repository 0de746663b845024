// A dataset over one table file: dBASE, FoxPro, Paradox or an ASCII table.
//
// Opening reads the whole table into memory; the dataset's edits, appends and deletions go back to
// the file when it is flushed (FlushBuffers) and when it is closed: dBASE files record by record
// in place, Paradox and ASCII tables by writing the table anew (into the same file, so that locks
// held on it stay valid). Refresh reads the file again.
//
// Locks between programs are record locks of the file system (open file description locks) on the
// table file: opening takes a shared lock, an exclusive opening an exclusive one, so that an
// exclusive opening and any other opening of the same file exclude each other, in this process and
// in others. LockTable takes the table's write lock; while another holder has it, this object
// cannot take it and its flushes are refused.
#ifndef PLATFORM_TABLES_FILETABLE_H
#define PLATFORM_TABLES_FILETABLE_H

#include "platform/dataset/DataSet.h"
#include "platform/tables/TableTypes.h"

#include <memory>

class TDbfFile;
class TDbfOnDemandStorage;
class TTableStorage;

enum TLockType { ltReadLock, ltWriteLock };

class TFileTable : public TDataSet
{
    Q_OBJECT

public:
    ~TFileTable() override;

    // The table file with its folder and extension; a name given without an extension gets the
    // one of the table's kind, and an existing file is found whatever the case of its name.
    virtual QString FullFileName() const = 0;
    // The kind of the file: never ttDefault.
    virtual TTableType FileType() const = 0;

    // Level: dBASE 3, 4, 5, 7 (FoxPro 25); Paradox 3, 4, 5, 7. Read from the file when it opens;
    // used when a table is created.
    int TableLevel() const { return m_level; }
    void SetTableLevel(int level);
    // The code page of the texts (from the language driver); used when a table is created and
    // read from the file when it opens.
    int CodePage() const { return m_codePage; }
    void SetCodePage(int codePage) { m_codePage = codePage; }
    // The dBASE language-driver byte (0 when the file carries none).
    quint8 LanguageID() const { return m_languageId; }
    void SetLanguageID(quint8 id);

    bool Exclusive() const { return m_exclusive; }
    void SetExclusive(bool exclusive);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);
    // dBASE and FoxPro: the records are read from the file as they are needed and only the
    // blocks used last are kept, so that a long table takes little memory (see
    // DbfOnDemandStorage.h). Set before opening.
    bool OnDemand() const { return m_onDemand; }
    void SetOnDemand(bool onDemand);

    // Whether the table file exists.
    bool Exists() const;
    // Creates the table file (replacing one of that name) from the field objects or FieldDefs().
    // The table must be closed.
    void CreateTable();
    // Deletes the table file with its memo, schema and index files. The table must be closed.
    void DeleteTable();
    // Removes every record (in the file at once).
    void EmptyTable();
    // Removes deleted records from a dBASE file for good; rewrites a Paradox table. Opens the
    // table exclusively meanwhile; an open table stays open.
    void PackTable();
    // Writes the changes of the records to the file.
    void FlushBuffers();
    // Posts, writes the changes and, on demand, keeps no record in memory after (a table filled
    // with many records); the record number stays.
    void FlushAndRelease();
    // Closes without writing what changed since the last flush.
    void CloseDiscardingChanges();
    // Posts or cancels, writes the changes and reads the file again (keeping the record number).
    void Refresh();
    // Rewrites the file with another level and code page, keeping its records (closed table).
    void Restructure(int level, int codePage, quint8 languageId);

    // The table's write lock: throws when another holder has it. Counted: UnlockTable releases
    // one; the file lock goes with the last.
    void LockTable(TLockType lockType = ltWriteLock);
    void UnlockTable(TLockType lockType = ltWriteLock);
    int WriteLockCount() const { return m_writeLocks; }
    // Whether another holder (another program or table object) has the write lock now.
    bool LockedByOther() const;

    // Every table object that is open now (the session helpers refresh and flush them).
    static QList<TFileTable*> OpenTables();

protected:
    explicit TFileTable(QObject* owner = nullptr);
    void InternalOpen() override;
    void InternalClose() override;
    // The records to write, in default order.
    std::vector<int> RecordSlotsToWrite() const;
    // Finds name's file in its folder whatever its case; name itself when none.
    static QString FindFileNoCase(const QString& name);

private:
    void WriteChanges();
    bool Changed() const;
    // Whether field objects made by the caller want another kind of value than a column holds.
    bool FieldKindsDiffer(const TFieldDefs& defs) const;
    void TakeOpenLock(const QString& fileName);
    void ReleaseFileLocks();
    TFieldDefs StructureForCreate() const;
    void CheckClosed(const char* what) const;

    std::shared_ptr<TTableStorage> m_store;
    std::shared_ptr<TDbfOnDemandStorage> m_lazy;
    std::shared_ptr<TDbfFile> m_dbf;
    TTableType m_openType = ttDefault;
    QString m_openFile;
    int m_fd = -1;
    int m_writeLocks = 0;
    int m_level = 0;
    int m_codePage = 1251;
    quint8 m_languageId = 0xC9;
    bool m_exclusive = false;
    bool m_readOnly = false;
    bool m_onDemand = false;
    bool m_reopening = false;   // Refresh: the file and its locks stay
    bool m_discarding = false;  // CloseDiscardingChanges
};

#endif // PLATFORM_TABLES_FILETABLE_H
