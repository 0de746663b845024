// The Firebird services manager: backup and restore of a database by the engine itself. A plain
// database path uses the embedded engine's manager, "host/port:path" the server's.
#ifndef DBKIT_FBSERVICE_H
#define DBKIT_FBSERVICE_H

#include <QObject>
#include <QStringList>

class IProgress;

class TFbService : public QObject
{
    Q_OBJECT
public:
    explicit TFbService(QObject* parent = nullptr);

    // The server part of "host/port:path" (empty for the embedded engine) and its credentials.
    void setServer(const QString& server) { m_server = server; }
    QString server() const { return m_server; }
    void setUserName(const QString& name) { m_userName = name; }
    void setPassword(const QString& password) { m_password = password; }
    // The server part and the path of a database name.
    static void splitDatabaseName(const QString& name, QString& server, QString& path);

    // Writes a backup of the database (a path on the server's side) to the file (also there).
    // Returns the engine's verbose lines; Progress, when given, gets each line and may stop.
    QStringList backup(const QString& databasePath, const QString& backupFile,
                       IProgress* progress = nullptr);
    // Restores a backup into a database; Replace overwrites an existing one.
    QStringList restore(const QString& backupFile, const QString& databasePath, bool replace,
                        IProgress* progress = nullptr);

signals:
    void outputLine(const QString& line);

private:
    QStringList run(const QByteArray& spb, IProgress* progress);

    QString m_server;
    QString m_userName = QStringLiteral("SYSDBA");
    QString m_password;
};

#endif // DBKIT_FBSERVICE_H
