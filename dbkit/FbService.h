// The Firebird services manager: backup and restore of a database by the engine itself, the
// embedded engine's manager for a file of its own, a server's for a database of that server.
#ifndef DBKIT_FBSERVICE_H
#define DBKIT_FBSERVICE_H

#include "dbkit/FbAddress.h"

#include <QObject>
#include <QStringList>

class IProgress;

class TFbService : public QObject
{
    Q_OBJECT
public:
    // The manager of the engine that holds Database (dbkit/FbAddress.h reads every form of it).
    explicit TFbService(const TFbAddress& Database = {}, QObject* parent = nullptr);

    const TFbAddress& database() const { return m_database; }
    void setDatabase(const TFbAddress& Database) { m_database = Database; }
    void setUserName(const QString& name) { m_userName = name; }
    void setPassword(const QString& password) { m_password = password; }

    // Writes a backup of the database to BackupFile (a path on the engine's machine). Returns the
    // engine's verbose lines; Progress, when given, gets each line (setText) and may stop the run
    // between two blocks of output.
    QStringList backup(const QString& backupFile, IProgress* progress = nullptr);
    // Restores BackupFile into the database TargetPath of the same engine (a path or alias there);
    // Replace overwrites an existing database, else an existing one is refused.
    QStringList restore(const QString& backupFile, const QString& targetPath, bool replace,
                        IProgress* progress = nullptr);

signals:
    void outputLine(const QString& line);

private:
    QStringList run(const QByteArray& spb, IProgress* progress);

    TFbAddress m_database;
    QString m_userName = QStringLiteral("SYSDBA");
    QString m_password;
};

#endif // DBKIT_FBSERVICE_H
