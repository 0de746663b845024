// Sessions, aliases and databases of the local tables.
//
// An alias names a folder of tables (driver "STANDARD"); the aliases are the workstation's own
// configuration: AddStandardAlias, or LoadAliases from an ini file whose sections are alias names
// with the keys PATH and, optionally, DRIVER. A database component (TDatabase) gives a name to an
// alias or a folder for the tables and queries that name it. A session has a name, a private
// folder (for temporary tables) and a network-file folder; the default session is named "Default".
#ifndef PLATFORM_TABLES_SESSION_H
#define PLATFORM_TABLES_SESSION_H

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

class TDatabase;

class TSession : public QObject
{
    Q_OBJECT

public:
    explicit TSession(QObject* owner = nullptr);
    ~TSession() override;

    // The process's default session (named "Default" until renamed).
    static TSession* Default();
    static QList<TSession*> Sessions();
    // By name, case-insensitive; the default session for an empty name; nullptr when none.
    static TSession* FindSession(const QString& name);

    const QString& SessionName() const { return m_name; }
    // Only while the session is closed.
    void SetSessionName(const QString& name);
    const QString& PrivateDir() const { return m_privateDir; }
    void SetPrivateDir(const QString& dir);
    void SetNetFileDir(const QString& dir);
    bool Active() const { return m_active; }
    // Opening runs OnStartup.
    void Open();
    void Close();
    void SetActive(bool active) { active ? Open() : Close(); }
    std::function<void(TSession*)> OnStartup;

    // Aliases (the workstation's configuration, shared by every session).
    static void AddStandardAlias(const QString& name, const QString& path);
    static void DeleteAlias(const QString& name);
    // Reads "[name]" sections with PATH (and DRIVER); returns how many aliases were read.
    static int LoadAliases(const QString& iniFileName);
    bool IsAlias(const QString& name) const;
    // Throws "Алиас X не найден" for an unknown alias.
    QString AliasDriver(const QString& name) const;
    QString AliasPath(const QString& name) const;
    QStringList AliasNames() const;

    // Databases of this session (TDatabase objects register themselves).
    QList<TDatabase*> Databases() const;
    TDatabase* FindDatabase(const QString& name) const;
    // The folder of a database name: a database of the session, an alias, or the name itself as
    // a folder; empty for an empty name.
    QString DatabaseFolder(const QString& databaseName) const;
    // Table files of a database whose names match Pattern ("km_*.DBF"), names without folder.
    QStringList GetTableNames(const QString& databaseName, const QString& pattern) const;

private:
    friend class TDatabase;
    QString m_name;
    QString m_privateDir;
    QString m_netFileDir;
    bool m_active = false;
    QList<QPointer<TDatabase>> m_databases;
};

class TDatabase : public QObject
{
    Q_OBJECT

public:
    explicit TDatabase(QObject* owner = nullptr);
    ~TDatabase() override;

    const QString& DatabaseName() const { return m_databaseName; }
    void SetDatabaseName(const QString& name) { m_databaseName = name; }
    const QString& AliasName() const { return m_aliasName; }
    // The PATH parameter; wins over the alias.
    const QString& Directory() const { return m_directory; }
    const QString& SessionName() const { return m_sessionName; }
    void SetSessionName(const QString& name);
    TSession* Session() const;
    bool Connected() const { return m_connected; }
    void Open();
    void Close() { m_connected = false; }
    bool Exclusive() const { return m_exclusive; }
    void SetExclusive(bool exclusive) { m_exclusive = exclusive; }
    bool Temporary() const { return false; }
    // The folder of its tables.
    QString Folder() const;

private:
    QString m_databaseName;
    QString m_aliasName;
    QString m_directory;
    QString m_sessionName;
    bool m_connected = false;
    bool m_exclusive = false;
};

#endif // PLATFORM_TABLES_SESSION_H
