// The table objects: TTable (a table of a session's database: an alias or a folder) and TDbf
// (a dBASE file by folder and name, without a session).
#ifndef PLATFORM_TABLES_TABLE_H
#define PLATFORM_TABLES_TABLE_H

#include "platform/tables/FileTable.h"

class TTable : public TFileTable
{
    Q_OBJECT

public:
    explicit TTable(QObject* owner = nullptr);
    ~TTable() override;

    // An alias of the session, a folder, or empty (the table name is a path of its own).
    const QString& DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& name);
    const QString& TableName() const { return m_tableName; }
    void SetTableName(const QString& name);
    // Empty: the default session.
    const QString& SessionName() const { return m_sessionName; }
    void SetSessionName(const QString& name) { m_sessionName = name; }
    TTableType TableType() const { return m_tableType; }
    void SetTableType(TTableType type);
    // The language driver the table is created with (for example "cyrr", "db866ru0"); empty for
    // the default (Windows-1251).
    QString LanguageDriver() const { return m_langDriver; }
    void SetLanguageDriver(const QString& name);

    QString FullFileName() const override;
    TTableType FileType() const override;
    // The folder of the table's database ("" for the current folder).
    QString DatabaseFolder() const;

private:
    QString m_databaseName;
    QString m_tableName;
    QString m_sessionName;
    QString m_langDriver;
    TTableType m_tableType = ttDefault;
};

class TDbf : public TFileTable
{
    Q_OBJECT

public:
    explicit TDbf(QObject* owner = nullptr);
    ~TDbf() override;

    const QString& FilePath() const { return m_filePath; }
    void SetFilePath(const QString& path);
    // A name or a full path; ".dbf" is added to a name without an extension.
    const QString& TableName() const { return m_tableName; }
    void SetTableName(const QString& name);
    // The folder of the table, absolute, with a trailing "/".
    QString AbsolutePath() const;

    QString FullFileName() const override;
    TTableType FileType() const override { return m_fileType; }
    // ttDBase (default) or ttFoxPro.
    void SetFileType(TTableType type);

private:
    QString m_filePath;
    QString m_tableName;
    TTableType m_fileType = ttDBase;
};

#endif // PLATFORM_TABLES_TABLE_H
