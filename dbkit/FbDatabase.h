// One attachment to a Firebird database: a plain path opens the file with the embedded engine,
// "host/port:path" or "host:path" reaches a Firebird server.
#ifndef DBKIT_FBDATABASE_H
#define DBKIT_FBDATABASE_H

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace Firebird { class IAttachment; }
class TFbTransaction;

// Something that holds handles of an attachment and must let go of them before it ends.
class IFbAttachmentUser
{
public:
    virtual ~IFbAttachmentUser() = default;
    // The attachment is about to end (Lost: without talking to the server any more).
    virtual void attachmentEnding(bool lost) = 0;
};

struct TFbCreateOptions
{
    int pageSize = 8192;
    QString defaultCharSet = QStringLiteral("WIN1251");
    // Forced writes off is for throw-away databases only (tests, benchmarks).
    bool forcedWrites = true;
};

// True for a name that the client library takes to a server ("host:path", "host/port:path"),
// false for a file of the embedded engine.
bool IsServerDatabaseName(const QString& Name);

class TFbDatabase : public QObject
{
    Q_OBJECT
public:
    explicit TFbDatabase(QObject* parent = nullptr);
    ~TFbDatabase() override;

    // "path", "host:path" or "host/port:path".
    QString databaseName() const { return m_databaseName; }
    void setDatabaseName(const QString& name);
    QString userName() const { return m_userName; }
    void setUserName(const QString& name) { m_userName = name; }
    QString password() const { return m_password; }
    void setPassword(const QString& password) { m_password = password; }
    QString role() const { return m_role; }
    void setRole(const QString& role) { m_role = role; }
    // Character set of the connection; UTF8 lets Qt strings pass unchanged.
    QString charSet() const { return m_charSet; }
    void setCharSet(const QString& charSet) { m_charSet = charSet; }
    int sqlDialect() const { return m_dialect; }
    void setSqlDialect(int dialect) { m_dialect = dialect; }
    // Sets the database's forced writes when the next attachment is made (its owner's or an
    // administrator's); unset leaves them as they are.
    void setForcedWritesOnConnect(std::optional<bool> value) { m_forcedWritesOnConnect = value; }
    // Seconds a server may take to answer the attachment (0: the client library's default).
    void setConnectTimeout(int seconds) { m_connectTimeout = seconds; }
    // Run before every attachment this object makes, its own connect() and the ones its
    // transactions make when they find it closed: the owner may connect it itself (the attempt
    // then ends there) or refuse by raising.
    void setConnectGate(std::function<void()> gate) { m_connectGate = std::move(gate); }

    void connect();
    void disconnect();
    bool connected() const { return m_attachment != nullptr; }
    // Creates the database file (or the server's database) and stays connected to it.
    void createDatabase(const TFbCreateOptions& options = {});
    // Drops the connected database; the object is not connected afterwards.
    void dropDatabase();
    // Forgets the attachment without talking to the server (it is lost): every statement and
    // transaction of it is closed locally.
    void closeLost();

    // The server's id of this attachment (mon$attachment_id, current_connection).
    qint64 attachmentId();
    // The server's version text, for example "LI-V3.0.11.33637 Firebird 3.0".
    QString serverVersion();

    Firebird::IAttachment* handle() const { return m_attachment; }
    // Throws when not connected.
    Firebird::IAttachment* checkedHandle() const;

    void addUser(IFbAttachmentUser* user);
    void removeUser(IFbAttachmentUser* user);

signals:
    void afterConnect();
    void beforeDisconnect();

private:
    QByteArray connectParams(bool create, const TFbCreateOptions* options) const;
    QByteArray info(unsigned char item);
    void endAttachment(bool lost);

    QString m_databaseName;
    QString m_userName = QStringLiteral("SYSDBA");
    QString m_password;
    QString m_role;
    QString m_charSet = QStringLiteral("UTF8");
    int m_dialect = 3;
    std::optional<bool> m_forcedWritesOnConnect;
    int m_connectTimeout = 0;
    std::function<void()> m_connectGate;
    Firebird::IAttachment* m_attachment = nullptr;
    QList<IFbAttachmentUser*> m_users;
};

// The program's end: the client library, and with it the embedded engine, shuts down; an
// attachment still open is closed and its transactions rolled back. Nothing attaches afterwards.
// False when the library reported a failure (its time-out passed, say).
bool FbShutdown(int TimeoutMs = 10000);
// The client library's version, as "3.0" (major.minor).
QString FbClientVersion();

#endif // DBKIT_FBDATABASE_H
