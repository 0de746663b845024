/*
 * Runs a private Firebird server as a child process for tests. The constructor checks the
 * installed package, copies a shared ready-made security database into a temporary root folder and
 * calls start(), which writes the configuration, launches the program and polls it with real
 * attachments until the process that answers is its own child. The port is chosen at the first
 * start and kept in m_port, so database names handed out earlier stay valid after a restart. The
 * root folder outlives each server process, so databases, accounts and logs carry over from one
 * run to the next.
 */
#include "testkit/FirebirdServer.h"

#include "core/Exception.h"
#include "dbkit/FbError.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmFibMeta.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestPeer.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTcpServer>
#include <QThread>

namespace {

const QString ServerProgram = QStringLiteral("/usr/sbin/firebird");
const QString IsqlProgram = QStringLiteral("/usr/bin/isql-fb");
const QString Package = QStringLiteral("firebird3.0-server");
// The package writes its log to this fixed folder whatever FIREBIRD says.
const QString PackageLogFolder = QStringLiteral("/var/log/firebird");

// The package's own folder of messages and character sets (/usr/lib/<arch>/firebird/3.0).
QString packageFolder()
{
    // Searched once per process, and an empty result is remembered too. The architecture folder
    // differs between machines, so the one that holds firebird.msg is taken.
    static const QString folder = [] {
        const QDir lib(QStringLiteral("/usr/lib"));
        for (const QString& arch : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const QString candidate = lib.filePath(arch + QStringLiteral("/firebird/3.0"));
            if (QFileInfo::exists(candidate + QStringLiteral("/firebird.msg")))
                return candidate;
        }
        return QString();
    }();
    return folder;
}

// Called before anything is created, so that a missing package is reported by name and not as a
// server that failed to start.
void requireInstalled()
{
    for (const QString& file : {ServerProgram, IsqlProgram}) {
        if (!QFileInfo(file).isExecutable())
            throw Exception(QStringLiteral("Нет %1: тестам нужен сервер Firebird, установите пакет %2 (scripts/install-deps)")
                                .arg(file, Package));
    }
    if (packageFolder().isEmpty() || !QFileInfo(PackageLogFolder).isDir())
        throw Exception(QStringLiteral("Не найдены файлы Firebird 3 (/usr/lib/<arch>/firebird/3.0, %1): установите пакет %2")
                            .arg(PackageLogFolder, Package));
}

// An unreadable or missing file reads as empty text. log() counts on this, since the server may
// have ended before writing a log.
QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// Truncating matters on a second start: the firebird.conf with the previous port is replaced
// whole.
void writeFile(const QString& path, const QString& text)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(text.toUtf8()) < 0)
        throw Exception(QStringLiteral("Не удалось записать ") + path);
}

// The root folder a server or its tools run with: configuration, messages, character sets and
// folders of their own.
void prepareRoot(const QString& root, int port, const QString& securityDatabase)
{
    // Runs again at each start attempt. mkpath succeeds on folders that exist, so databases
    // already in "data" stay where they are.
    for (const char* sub : {"lock", "tmp", "log", "data"})
        QDir(root).mkpath(QString::fromLatin1(sub));
    // ServerMode Super keeps all attachments in one process; start() needs that, because it
    // compares mon$server_pid with the child's pid. The port is filled in first and both paths in
    // one call, so a "%3" inside the first path would not be taken for a placeholder.
    writeFile(root + QStringLiteral("/firebird.conf"),
              QStringLiteral("RemoteBindAddress = 127.0.0.1\n"
                             "RemoteServicePort = %1\n"
                             "SecurityDatabase = %2\n"
                             "ServerMode = Super\n"
                             "AuthServer = Srp\n"
                             "AuthClient = Srp\n"
                             "UserManager = Srp\n"
                             "TempDirectories = %3/tmp\n")
                  .arg(port)
                  .arg(securityDatabase, root));
    writeFile(root + QStringLiteral("/plugins.conf"), readAll(packageFolder() + QStringLiteral("/plugins.conf")));
    const QString messages = root + QStringLiteral("/firebird.msg");
    // QFile::link does not replace an existing name, so the link is made only by the first call
    // for a root.
    if (!QFileInfo(messages).isSymLink())
        QFile::link(packageFolder() + QStringLiteral("/firebird.msg"), messages);
    // A copy: the engine finds the character sets of a module only under the path it loaded the
    // module from, and a link is followed to the package's path.
    const QString intl = root + QStringLiteral("/intl/libfbintl.so");
    if (!QFileInfo::exists(intl)) {
        QDir(root).mkpath(QStringLiteral("intl"));
        if (!QFile::copy(packageFolder() + QStringLiteral("/intl/libfbintl.so"), intl))
            throw Exception(QStringLiteral("Не удалось скопировать ") + intl);
    }
}

// A Firebird program run with that root, in a mount namespace where the package's log folder is
// the root's "log" (an unprivileged user gets a user namespace for it).
void setUpProcess(QProcess& p, const QString& root, const QString& program, const QStringList& args)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("FIREBIRD"), root);
    env.insert(QStringLiteral("FIREBIRD_LOCK"), root + QStringLiteral("/lock"));
    env.insert(QStringLiteral("FIREBIRD_TMP"), root + QStringLiteral("/tmp"));
    // The Firebird client takes these two as default credentials; a developer's own values must
    // not reach the test's programs.
    env.remove(QStringLiteral("ISC_USER"));
    env.remove(QStringLiteral("ISC_PASSWORD"));
    p.setProcessEnvironment(env);
    p.setWorkingDirectory(root);
    p.setProgram(QStringLiteral("unshare"));
    // In the sh script "$0" is the root's log folder and "$@" is the program with its arguments,
    // so paths with spaces need no quoting. Neither unshare (without --fork) nor the final exec
    // makes a new process: the pid QProcess knows becomes the program's own, which pid(), start()
    // and stop() depend on.
    p.setArguments(QStringList{QStringLiteral("--mount"), QStringLiteral("--map-root-user"), QStringLiteral("sh"),
                               QStringLiteral("-c"), QStringLiteral("mount --bind \"$0\" %1 && exec \"$@\"").arg(PackageLogFolder),
                               root + QStringLiteral("/log"), program}
                   + args);
    EndWithTestProcess(p);
}

// An SQL string literal with its quotes doubled: O'Neil becomes 'O''Neil'.
QString sqlText(const QString& text)
{
    return u'\'' + QString(text).replace(u'\'', QStringLiteral("''")) + u'\'';
}

// The security database with its SYSDBA, made once by the package's isql in embedded mode.
QString securityTemplate()
{
    const QString sql = QStringLiteral("create user SYSDBA password %1 using plugin Srp;\ncommit;\n")
                            .arg(sqlText(FirebirdServer::sysdbaPassword()));
    // The name carries the first 12 hex digits of the SHA-1 of the SQL, so a changed password or
    // statement leads to another file and not to a template made with the old one.
    const QString name = QStringLiteral("fbserver-security-%1.fdb")
                             .arg(QString::fromLatin1(QCryptographicHash::hash(sql.toUtf8(), QCryptographicHash::Sha1).toHex().left(12)));
    static const QString path = SharedTestFile(name, [&](const QString& building) {
        QTemporaryDir root;
        // Port 0, as no server listens here. The configuration names the file being built as the
        // security database, so the user created below lands in that same file.
        prepareRoot(root.path(), 0, building);
        QProcess isql;
        isql.setProcessChannelMode(QProcess::MergedChannels);
        setUpProcess(isql, root.path(), IsqlProgram, {QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA")});
        isql.start();
        // The database is created first: it is the attachment in which "create user" then runs.
        isql.write((QStringLiteral("create database %1;\n").arg(sqlText(building)) + sql).toUtf8());
        // End of input is what makes isql finish; without it the wait below would last until its
        // timeout.
        isql.closeWriteChannel();
        const bool finished = isql.waitForFinished(TestPeerWaitMs);
        const QString output = QString::fromUtf8(isql.readAll()).trimmed();
        // Any output counts as a failure, even with exit code 0, because a successful run with -q
        // is expected to be silent. The half-made file is removed before the exception leaves.
        if (!finished || isql.exitCode() != 0 || !output.isEmpty() || !QFileInfo::exists(building)) {
            isql.kill();
            QFile::remove(building);
            throw Exception(QStringLiteral("Не удалось создать базу безопасности сервера Firebird: ") + output
                            + readAll(root.filePath(QStringLiteral("log/firebird3.0.log"))));
        }
    });
    return path;
}

// Port 0 lets the system choose. The probe closes on return, so the port is only likely to be
// free; start() copes with losing it.
int freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        throw Exception(QStringLiteral("Нет свободного порта на 127.0.0.1"));
    return probe.serverPort();
}

} // namespace

// When start() throws, the destructor does not run, but the members are still destroyed: m_process
// first, whose QProcess destructor kills a running server, and m_dir with the folder after it.
FirebirdServer::FirebirdServer()
{
    requireInstalled();
    if (!m_dir.isValid())
        throw Exception(QStringLiteral("Не удалось создать папку сервера Firebird"));
    m_root = m_dir.path();
    const QString security = securityDatabaseName();
    if (!QFile::copy(securityTemplate(), security))
        throw Exception(QStringLiteral("Не удалось скопировать базу безопасности сервера Firebird"));
    // QFile::copy carries over the source's permissions, while the server has to write here, for
    // instance in createUser().
    QFile::setPermissions(security, QFile::ReadOwner | QFile::WriteOwner);
    start();
}

// An explicit stop gives the server SIGTERM and time to close its databases; QProcess's own
// destructor would kill it.
FirebirdServer::~FirebirdServer()
{
    stop();
}

QString FirebirdServer::sysdbaPassword()
{
    return QStringLiteral("fbtest-sysdba");
}

QString FirebirdServer::dataFolder() const
{
    return m_root + QStringLiteral("/data");
}

QString FirebirdServer::databaseName(const QString& File) const
{
    return QStringLiteral("127.0.0.1/%1:%2/%3").arg(m_port).arg(dataFolder(), File);
}

QString FirebirdServer::securityDatabaseName() const
{
    return m_root + QStringLiteral("/security3.fdb");
}

std::unique_ptr<TFbDatabase> FirebirdServer::sysdbaDatabase(const QString& File) const
{
    auto db = std::make_unique<TFbDatabase>();
    db->setDatabaseName(databaseName(File));
    db->setUserName(QStringLiteral("SYSDBA"));
    db->setPassword(sysdbaPassword());
    return db;
}

void FirebirdServer::start()
{
    // A port another process takes between the probe and the server's start shows up as an
    // answer from another server, or as none (the server keeps waiting for the port): then the
    // next port is tried.
    const bool keepPort = m_port != 0;
    QString failure;
    // Five ports are tried at the first start. With keepPort the loop ends in its first round, by
    // returning or by throwing, since clients hold names with that port.
    for (int attempt = 0; attempt < 5; ++attempt) {
        if (!keepPort)
            m_port = freePort();
        // Repeated for each attempt because the port is written in firebird.conf.
        prepareRoot(m_root, m_port, securityDatabaseName());
        m_process = std::make_unique<QProcess>();
        m_process->setStandardInputFile(QProcess::nullDevice());
        // Files and not pipes: nobody reads the output while the server runs, and a full pipe
        // would block it. Appending keeps the output of earlier runs for log().
        m_process->setStandardOutputFile(m_root + QStringLiteral("/log/server.out"), QIODevice::Append);
        m_process->setStandardErrorFile(m_root + QStringLiteral("/log/server.out"), QIODevice::Append);
        setUpProcess(*m_process, m_root, ServerProgram, {});
        m_process->start();
        if (!m_process->waitForStarted(TestPeerWaitMs))
            throw Exception(QStringLiteral("Сервер Firebird не запустился: ") + m_process->errorString());

        // Ready when an attachment through the port reaches this very process, over TCP with Srp.
        const QString security = QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(securityDatabaseName());
        QDeadlineTimer deadline(10000);
        QString lastError;
        qint64 answeredBy = 0;
        while (!deadline.hasExpired()) {
            // A server that exits by itself is not a port conflict, so no other port is tried and
            // its log goes into the message.
            if (m_process->state() == QProcess::NotRunning)
                throw Exception(QStringLiteral("Сервер Firebird завершился при запуске:\n") + log());
            try {
                TFbDatabase db;
                db.setDatabaseName(security);
                db.setUserName(QStringLiteral("SYSDBA"));
                db.setPassword(sysdbaPassword());
                db.connect();
                const QVariantList row = FIBQueryValues(
                    QStringLiteral("select mon$server_pid, trim(mon$remote_protocol), trim(mon$auth_method) "
                                   "from mon$attachments where mon$attachment_id = current_connection"),
                    QVariantList(), &db);
                answeredBy = row.value(0).toLongLong();
                // Protocol and authentication are checked only when the answer comes from the own
                // child; another server's answer just ends the polling.
                if (answeredBy == pid()
                    && (!row.value(1).toString().startsWith(QStringLiteral("TCP")) || row.value(2).toString() != QStringLiteral("Srp")))
                    throw Exception(QStringLiteral("Клиент Firebird подключился к серверу не через TCP и Srp: %1, %2")
                                        .arg(row.value(1).toString(), row.value(2).toString()));
                break;
            } catch (const EFbError& e) {
                lastError = e.message();
                // Refused otherwise than for want of a listener: another server has the port.
                if (!e.isConnectionLost())
                    break;
                QThread::msleep(50);
            }
        }
        // answeredBy is still 0 when nobody answered in time, and a foreign pid when another
        // server holds the port. Both lead to the stop below.
        if (answeredBy == pid())
            return;
        stop(true);
        if (keepPort)
            throw Exception(QStringLiteral("Сервер Firebird не ответил на порту %1: %2\n%3").arg(m_port).arg(lastError, log()));
        failure = QStringLiteral("%1\n%2").arg(lastError, log());
    }
    throw Exception(QStringLiteral("Сервер Firebird не ответил ни на одном из пяти портов: ") + failure);
}

// Does nothing without a process, so kill() may be followed by kill() or the destructor. Resetting
// m_process makes pid() return 0 and tells startAgain() that there is something to start.
void FirebirdServer::stop(bool AtOnce)
{
    if (!m_process)
        return;
    if (m_process->state() != QProcess::NotRunning) {
        if (!AtOnce) {
            m_process->terminate();
            m_process->waitForFinished(5000);
        }
        if (m_process->state() != QProcess::NotRunning) {
            m_process->kill();
            m_process->waitForFinished(5000);
        }
    }
    m_process.reset();
}

// m_port is set by now, so start() keeps it.
void FirebirdServer::restart()
{
    stop(true);
    start();
}

void FirebirdServer::kill() { stop(true); }

void FirebirdServer::startAgain()
{
    if (!m_process)
        start();
}

// The first file is what the server writes to the package's log folder, which its mount namespace
// redirects to the root; the second is its standard output and error.
QString FirebirdServer::log() const
{
    return readAll(m_root + QStringLiteral("/log/firebird3.0.log")) + readAll(m_root + QStringLiteral("/log/server.out"));
}

void FirebirdServer::createUser(const QString& Name, const QString& Password)
{
    TFbDatabase db;
    db.setDatabaseName(QStringLiteral("127.0.0.1/%1:%2").arg(m_port).arg(securityDatabaseName()));
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setPassword(sysdbaPassword());
    db.connect();
    // DDL takes no bound parameters, so the name and the password are quoted into the text, each
    // by its own rule: an identifier and a string literal.
    FibExecSQL(QStringLiteral("create user %1 password %2 using plugin Srp").arg(FibQuotedName(Name), sqlText(Password)),
               QVariantList(), &db);
    FibExecSQL(QStringLiteral("grant create database to user %1").arg(FibQuotedName(Name)), QVariantList(), &db);
}

void FirebirdServer::copyTemplateDatabase(const QString& File) const
{
    const QString target = dataFolder() + u'/' + File;
    // QFile::copy does not overwrite, so a File that already exists in the data folder ends in the
    // exception.
    if (!QFile::copy(TemplateDatabase(), target))
        throw Exception(QStringLiteral("Не удалось скопировать шаблон базы данных в ") + target);
    QFile::setPermissions(target, QFile::ReadOwner | QFile::WriteOwner);
}
