// A real Firebird server for tests: /usr/sbin/firebird (package firebird3.0-server) run as a child
// process on 127.0.0.1 and a free port, with a root folder of its own (FIREBIRD): its firebird.conf,
// a security database with its own SYSDBA password (Srp), its lock, temporary and log folders. The
// machine's own Firebird service, its files and its port are never touched: the server runs in a
// mount namespace of its own where the package's fixed log folder is the fixture's.
#ifndef TESTKIT_FIREBIRDSERVER_H
#define TESTKIT_FIREBIRDSERVER_H

#include "dbkit/FbDatabase.h"

#include <QProcess>
#include <QTemporaryDir>
#include <memory>

class FirebirdServer
{
public:
    // Starts the server and waits until it answers; throws with the reason when it cannot (the
    // package missing included).
    FirebirdServer();
    // Stops the server and removes its folder.
    ~FirebirdServer();
    FirebirdServer(const FirebirdServer&) = delete;
    FirebirdServer& operator=(const FirebirdServer&) = delete;

    static QString sysdbaPassword();
    int port() const { return m_port; }
    // The server's process id (the attachments' mon$server_pid).
    qint64 pid() const { return m_process ? m_process->processId() : 0; }
    // A folder the server's databases may be kept in (empty at first).
    QString dataFolder() const;
    // "127.0.0.1/port:<data folder>/File", the name a workstation connects with.
    QString databaseName(const QString& File) const;
    // A connection as SYSDBA to a database of the server, not connected yet.
    std::unique_ptr<TFbDatabase> sysdbaDatabase(const QString& File) const;

    // Adds an account that may create databases to the server's security database, as its
    // administrator does for the workstations' account.
    void createUser(const QString& Name, const QString& Password);
    // A copy of the schema scripts' template database in the data folder, owned by SYSDBA.
    void copyTemplateDatabase(const QString& File) const;

    // Ends the server at once, as a crash or a power cut would (every attachment is lost), and
    // starts it again on the same port.
    void restart();
    // The two halves of restart, for a server that stays away for a while: kill() ends it at once,
    // startAgain() starts it on the same port and returns once it answers.
    void kill();
    void startAgain();
    // The server's own log (firebird3.0.log of its folder), for failure messages.
    QString log() const;

private:
    void start();
    // SIGTERM, and SIGKILL when that has not ended it within 5 s (AtOnce: SIGKILL only).
    void stop(bool AtOnce = false);
    QString securityDatabaseName() const;

    QTemporaryDir m_dir;
    QString m_root;
    int m_port = 0;
    std::unique_ptr<QProcess> m_process;
};

#endif // TESTKIT_FIREBIRDSERVER_H
