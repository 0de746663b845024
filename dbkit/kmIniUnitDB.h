// Settings shared by all workstations, kept in a table of the database (INI: ID, FSECTION, IDENT,
// FVALUE) and read and written like an ini file. Sections and keys are stored upper-cased, so any
// case finds them; every write is committed at once; reads go through a cache that every write
// empties.
#ifndef DBKIT_KMINIUNITDB_H
#define DBKIT_KMINIUNITDB_H

#include "services/kmIniUnit.h"

#include <QHash>
#include <QMutex>
#include <QPointer>

class TFbDatabase;
class TFbQuery;
class TFbTransaction;

class TDBIniFile : public TCustomIniFile
{
public:
    // FileName is the name of the settings table.
    explicit TDBIniFile(const QString& FileName);
    ~TDBIniFile() override;

    QString ReadString(const QString& Section, const QString& Ident, const QString& Default) override;
    void WriteString(const QString& Section, const QString& Ident, const QString& Value) override;
    bool ReadBool(const QString& Section, const QString& Ident, bool Default) override;
    // Written in the process's short date form; read tolerantly.
    QDate ReadDate(const QString& Section, const QString& Name, const QDate& Default) override;
    void WriteDate(const QString& Section, const QString& Name, const QDate& Value) override;
    // Kept as the date-time number.
    QDateTime ReadDateTime(const QString& Section, const QString& Name, const QDateTime& Default) override;
    void WriteDateTime(const QString& Section, const QString& Name, const QDateTime& Value) override;
    void ReadSection(const QString& Section, TStringList& Strings) override;
    void ReadSections(TStringList& Strings) override;
    void ReadSectionValues(const QString& Section, TStringList& Strings) override;
    void EraseSection(const QString& Section) override;
    void DeleteKey(const QString& Section, const QString& Ident) override;
    // Empties the cache (every write is committed already).
    void UpdateFile() override;
    void ClearCash();

protected:
    // The stored value and whether a row exists.
    virtual bool DBReadString(const QString& Section, const QString& Ident, QString& Value) = 0;
    // Inserts or updates one row and commits.
    virtual void DBWriteString(const QString& Section, const QString& Ident, const QString& Value) = 0;
    virtual void DBEraseSection(const QString& Section) = 0;
    virtual void DBDeleteKey(const QString& Section, const QString& Ident) = 0;
    // The distinct keys of a section / the distinct sections.
    virtual void DBReadSection(const QString& Section, TStringList& Strings) = 0;
    virtual void DBReadSections(TStringList& Strings) = 0;

private:
    QRecursiveMutex FCS;
    QHash<QString, TInternalItem> FIniCash;
};

// The table on a Firebird database (not owned): a read transaction that stays open (read
// committed, so every read sees what others committed) and a write transaction committed after
// every change.
class TFbDBIniFile : public TDBIniFile
{
public:
    TFbDBIniFile(TFbDatabase* DB, const QString& FileName);
    ~TFbDBIniFile() override;

protected:
    bool DBReadString(const QString& Section, const QString& Ident, QString& Value) override;
    void DBWriteString(const QString& Section, const QString& Ident, const QString& Value) override;
    void DBEraseSection(const QString& Section) override;
    void DBDeleteKey(const QString& Section, const QString& Ident) override;
    void DBReadSection(const QString& Section, TStringList& Strings) override;
    void DBReadSections(TStringList& Strings) override;

private:
    // Runs one statement on the write transaction and commits; rolls back on failure.
    void execWrite(const QString& sql, const QString& Section, const QString* Ident);
    void readColumn(const QString& sql, const QString* Section, TStringList& Strings);

    QPointer<TFbDatabase> FDB;
    TFbTransaction* FTRRead = nullptr; // owns the write transaction and the statements
    TFbTransaction* FTRWrite = nullptr;
    TFbQuery* FQueryReadKey = nullptr;
    TFbQuery* FQueryUpdateKey = nullptr;
};

// The names of the two access packs; both are the one Firebird layer.
class TFIBDBIniFile : public TFbDBIniFile
{
public:
    using TFbDBIniFile::TFbDBIniFile;
};

class TUIBDBIniFile : public TFbDBIniFile
{
public:
    using TFbDBIniFile::TFbDBIniFile;
};

#endif // DBKIT_KMINIUNITDB_H
