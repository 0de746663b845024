// The built program started as a user starts it, on an X server of its own (Xvfb): a copy of the
// executable in a temporary folder (its settings and logs land beside it), a home folder of its
// own, the command-line keys of user, password, database, automatic and exit mode.
//
// The program and the test may attach to the database at once (two workstations): the embedded
// engines of both run in the shared mode, from a configuration folder the suite makes.
#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsCodePage.h"
#include "datamodule/DBMainUnitFiles.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "platform/script/fsItems.h"
#include "scripting/FastScriptUnit.h"
#include "services/kmStringCrypt.h"
#include "shell/r7UserProgramUnit.h"
#include "testkit/FirebirdServer.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestPeer.h"
#include "testkit/TestXServer.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QMap>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <httplib.h>
#include <ibase.h>
#include <iostream>
#include <memory>

namespace {

const QString AdminName = QStringLiteral("Админ");
const QString AdminPassword = QStringLiteral("s3cret-пароль");

// The Firebird folder of the installed client library: its messages and character sets.
QString firebirdHome()
{
    if (!qEnvironmentVariableIsEmpty("FIREBIRD"))
        return qEnvironmentVariable("FIREBIRD");
    Dl_info info = {};
    if (!dladdr(reinterpret_cast<void*>(&fb_shutdown), &info) || !info.dli_fname)
        return QString();
    return QFileInfo(QString::fromLocal8Bit(info.dli_fname)).absolutePath() + QStringLiteral("/firebird/3.0");
}

class OstPriceRun : public ::testing::Test
{
protected:
    // Before the first attach of the test process; the programs inherit it.
    static void SetUpTestSuite()
    {
        static QTemporaryDir config;
        const QString home = firebirdHome();
        ASSERT_TRUE(QFileInfo::exists(home + QStringLiteral("/intl"))) << home.toStdString();
        QFile conf(config.path() + QStringLiteral("/firebird.conf"));
        ASSERT_TRUE(conf.open(QIODevice::WriteOnly));
        conf.write("ServerMode = Classic\n");
        conf.close();
        QFile::link(home + QStringLiteral("/firebird.msg"), config.path() + QStringLiteral("/firebird.msg"));
        // Copies: the character sets' module, linked, finds no character set.
        QDir().mkpath(config.path() + QStringLiteral("/intl"));
        for (const QString& name : QDir(home + QStringLiteral("/intl")).entryList(QDir::Files))
            QFile::copy(home + QStringLiteral("/intl/") + name, config.path() + QStringLiteral("/intl/") + name);
        qputenv("FIREBIRD", config.path().toLocal8Bit());
    }

    void SetUp() override
    {
        QDir().mkpath(bin());
        QDir().mkpath(home());
        ASSERT_TRUE(QFile::copy(QStringLiteral(OSTPRICE_EXE), bin() + QStringLiteral("ostprice")));
        QFile::setPermissions(bin() + QStringLiteral("ostprice"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_xvfb = std::make_unique<TestXServer>(
            QStringList{QStringLiteral("-screen"), QStringLiteral("0"), QStringLiteral("1280x1024x24")});
        ASSERT_FALSE(m_xvfb->name().isEmpty()) << "Xvfb gave no display";
    }

    void TearDown() override { m_xvfb.reset(); }

    QString bin() const { return m_dir.path() + QStringLiteral("/bin/"); }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString dbPath() const { return m_dir.path() + QStringLiteral("/data/ostprice.fdb"); }

    QProcessEnvironment environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(m_xvfb->name()));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        env.insert(QStringLiteral("HOME"), home());
        env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/.local/share"));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/.config"));
        return env;
    }

    // Starts the program; Environment adds to the test's environment.
    std::unique_ptr<QProcess> start(const QStringList& args, const QHash<QString, QString>& Environment = {})
    {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = environment();
        for (auto it = Environment.begin(); it != Environment.end(); ++it)
            env.insert(it.key(), it.value());
        p->setProcessEnvironment(env);
        p->setWorkingDirectory(m_dir.path());
        p->setProcessChannelMode(QProcess::MergedChannels);
        p->start(bin() + QStringLiteral("ostprice"), args);
        EXPECT_TRUE(p->waitForStarted(10000));
        return p;
    }

    // Waits for the program's end; Answer, when given, is called every 200 ms while it runs. The
    // exit code, -1 when it crashed or did not end in time.
    int finish(QProcess& p, int TimeoutMs = TestPeerWaitMs, const std::function<void()>& Answer = {})
    {
        QElapsedTimer t;
        t.start();
        while (!p.waitForFinished(200) && t.elapsed() < TimeoutMs) {
            if (Answer)
                Answer();
        }
        if (p.state() != QProcess::NotRunning) {
            p.kill();
            p.waitForFinished();
            ADD_FAILURE() << "the program did not end: " << p.readAll().toStdString();
            return -1;
        }
        m_output = QString::fromLocal8Bit(p.readAll());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    }

    // Runs the program to its end.
    int run(const QStringList& args, const std::function<void()>& Answer = {})
    {
        std::unique_ptr<QProcess> p = start(args);
        return finish(*p, TestPeerWaitMs, Answer);
    }

    // Presses Enter in the window of that title when it is shown.
    void pressEnterIn(const QString& Title)
    {
        QProcess search;
        search.setProcessEnvironment(environment());
        search.start(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                                 QStringLiteral("--name"), u'^' + Title + u'$'});
        search.waitForFinished(5000);
        const QString id = QString::fromLatin1(search.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts).value(0);
        if (id.isEmpty())
            return;
        QProcess key;
        key.setProcessEnvironment(environment());
        key.start(QStringLiteral("xdotool"), {QStringLiteral("windowfocus"), QStringLiteral("--sync"), id,
                                              QStringLiteral("key"), QStringLiteral("Return")});
        key.waitForFinished(5000);
        ++m_answers;
    }

    QStringList logLines(const QString& Name) const
    {
        QFile f(bin() + QStringLiteral("logs/") + Name);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        QStringList lines = QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        for (QString& line : lines)
            line = line.trimmed();
        return lines;
    }

    TFbDatabase& database()
    {
        if (!m_db.connected()) {
            m_db.setDatabaseName(dbPath());
            m_db.setUserName(DBAccountUserName());
            m_db.connect();
        }
        return m_db;
    }
    QVariant value(const QString& sql) { return FIBQueryValue(sql, QVariantList(), &database()); }

    QStringList programArgs(const QString& Database = QString()) const
    {
        return {QStringLiteral("/AUTO"), QStringLiteral("/EXIT"), QStringLiteral("/USER"), AdminName,
                QStringLiteral("/PASSWORD"), AdminPassword, QStringLiteral("/DATABASE"),
                Database.isEmpty() ? dbPath() : Database};
    }

    QTemporaryDir m_dir;
    std::unique_ptr<TestXServer> m_xvfb;
    QString m_output;
    int m_answers = 0;
    TFbDatabase m_db;
};

} // namespace

TEST_F(OstPriceRun, TheFirstStartMakesTheDatabaseAndItsAdministratorAndEnds)
{
    ASSERT_EQ(0, run(programArgs())) << m_output.toStdString();

    const QStringList log = logLines(QStringLiteral("StartExit.log"));
    ASSERT_EQ(2, log.size()) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[0].contains(QStringLiteral("Старт с командной строкой: ") + bin() + QStringLiteral("ostprice /AUTO /EXIT /USER ")
                                + AdminName + QStringLiteral(" /PASSWORD ***** /DATABASE ") + dbPath()))
        << log[0].toStdString();
    EXPECT_FALSE(log[0].contains(AdminPassword));
    EXPECT_TRUE(log[1].endsWith(QStringLiteral("Выход"))) << log[1].toStdString();

    // The database: every script, owned by the workstations' account, forced writes on; the
    // administrators' group with its first user.
    EXPECT_EQ(SchemaScripts().size(), AppliedSchemaScripts(database()).size());
    EXPECT_EQ(DBAccountUserName(), value(QStringLiteral("select trim(mon$owner) from mon$database")).toString());
    EXPECT_EQ(DBAccountUserName(),
              value(QStringLiteral("select trim(rdb$owner_name) from rdb$relations where rdb$relation_name = 'DB_USERS'")).toString());
    EXPECT_EQ(1, value(QStringLiteral("select mon$forced_writes from mon$database")).toInt());
    EXPECT_EQ(1, value(QStringLiteral("select admins from db_users_groups where id = 1")).toInt());
    const QVariantList user = FIBQueryValues(QStringLiteral("select name, pass, id_db_users_groups from db_users"),
                                             QVariantList(), &database());
    ASSERT_EQ(3, user.size());
    EXPECT_EQ(AdminName, user[0].toString());
    EXPECT_EQ(AdminPassword, DecryptStr(user[1].toString(), UserPasswordKey()));
    EXPECT_EQ(1, user[2].toInt());
    // A main script kept in the database's file store comes before one of that name on disk.
    TStringList stored(QStringList{QStringLiteral("begin SaveToLog('fromscript', 'from the store'); end.")});
    TDMFiles(&database()).DBFileFromStrings(QStringLiteral("scripts\\stored.pas"), stored, QDateTime::currentDateTime(),
                                            ptZLib);
    m_db.disconnect();

    // A second start logs in to it; a wrong main script is logged, a good one runs.
    QFile good(bin() + QStringLiteral("scripts/good.pas"));
    QDir().mkpath(bin() + QStringLiteral("scripts"));
    ASSERT_TRUE(good.open(QIODevice::WriteOnly));
    good.write("var Greeting: string;\nfunction Twice(S: string): string; begin Result := S + S; end;\n"
               "begin SaveToLog('fromscript', 'ran ' + Greeting); end.");
    good.close();
    QFile onDisk(bin() + QStringLiteral("scripts/stored.pas"));
    ASSERT_TRUE(onDisk.open(QIODevice::WriteOnly));
    onDisk.write("begin SaveToLog('fromscript', 'from the disk'); end.");
    onDisk.close();
    QDir().mkpath(bin() + QStringLiteral("Shared/scripts"));
    QFile shared(bin() + QStringLiteral("Shared/scripts/shared.pas"));
    ASSERT_TRUE(shared.open(QIODevice::WriteOnly));
    shared.write("begin SaveToLog('fromscript', 'from the shared folder'); end.");
    shared.close();
    QStringList args = programArgs();
    args << QStringLiteral("/SC") << QStringLiteral("good.pas?Greeting=hello&SaveToLog('fromscript', Twice(Greeting))") << QStringLiteral("/SCRIPT1")
         << QStringLiteral("missing.pas") << QStringLiteral("/SCRIPT2") << QStringLiteral("report.fr3?print")
         << QStringLiteral("/SCRIPT3") << QStringLiteral("stored.pas") << QStringLiteral("/SCRIPT4")
         << QStringLiteral("shared.pas");
    ASSERT_EQ(0, run(args)) << m_output.toStdString();
    EXPECT_EQ(4, logLines(QStringLiteral("StartExit.log")).size());
    const QStringList fromScript = logLines(QStringLiteral("fromscript.log"));
    ASSERT_EQ(4, fromScript.size()) << fromScript.join(u'\n').toStdString();
    EXPECT_TRUE(fromScript[0].endsWith(QStringLiteral("ran hello"))) << fromScript[0].toStdString();
    EXPECT_TRUE(fromScript[1].endsWith(QStringLiteral("hellohello"))) << fromScript[1].toStdString();
    EXPECT_TRUE(fromScript[2].endsWith(QStringLiteral("from the store"))) << fromScript[2].toStdString();
    EXPECT_TRUE(fromScript[3].endsWith(QStringLiteral("from the shared folder"))) << fromScript[3].toStdString();
    const QStringList failed = logLines(QStringLiteral("mainscript.log"));
    // The report without variants only warns.
    ASSERT_EQ(1, failed.size()) << failed.join(u'\n').toStdString();
    EXPECT_TRUE(failed[0].contains(QStringLiteral("missing.pas: Скрипт missing.pas не найден."))) << failed[0].toStdString();
}

// The password given in a file that only its owner reads: the program logs in with it, and its
// local service answers that user, while the command line that every user of the computer sees
// holds no password.
TEST_F(OstPriceRun, ThePasswordReadFromAFileStaysOffTheCommandLine)
{
    ASSERT_EQ(0, run(programArgs())) << m_output.toStdString();
    QFile login(home() + QStringLiteral("/ostprice-login"));
    ASSERT_TRUE(login.open(QIODevice::WriteOnly));
    // A file without the byte-order mark is read in Windows-1251, as the program's text files are.
    login.write("\xef\xbb\xbf" + (AdminName + u'\n' + AdminPassword + u'\n').toUtf8());
    login.close();
    ASSERT_TRUE(login.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost));
    const int port = probe.serverPort();
    probe.close();
    QFile ini(bin() + QStringLiteral("ostprice.ini"));
    ASSERT_TRUE(ini.open(QIODevice::Append));
    ini.write("\n[httpserver]\nActive=1\nPort=" + QByteArray::number(port) + "\n");
    ini.close();

    std::unique_ptr<QProcess> p =
        start({QStringLiteral("/AUTO"), QStringLiteral("/USERFILE"), login.fileName(), QStringLiteral("/DATABASE"), dbPath()});
    // Read until the started program's own command line shows (not its launcher's, before exec).
    QByteArray seen;
    QElapsedTimer waited;
    waited.start();
    do {
        QFile cmdline(QStringLiteral("/proc/%1/cmdline").arg(p->processId()));
        ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
        seen = cmdline.readAll();
    } while (!seen.contains("/USERFILE") && waited.elapsed() < 30000 && (QThread::msleep(20), true));
    EXPECT_TRUE(seen.contains("/USERFILE")) << seen.toStdString();
    EXPECT_FALSE(seen.contains(AdminPassword.toUtf8()));

    httplib::Client client("127.0.0.1", port);
    client.set_basic_auth(AdminName.toStdString(), AdminPassword.toStdString());
    // The service listens from the program's start; it answers the user once the program is in.
    const std::string success = "{\"RESULT\":\"SUCCESS\",\"RESULT_TEXT\":\"Тест пройден\"}";
    std::string body;
    QElapsedTimer clock;
    clock.start();
    while (body != success && p->state() == QProcess::Running && clock.elapsed() < TestPeerWaitMs) {
        if (const httplib::Result answer = client.Get("/TEST"))
            body = answer->body;
        if (body != success)
            p->waitForFinished(200);
    }
    EXPECT_EQ(success, body) << p->readAll().toStdString();
    p->terminate();
    EXPECT_EQ(0, finish(*p, 60000)) << m_output.toStdString();
}

TEST_F(OstPriceRun, ADatabaseOfAnOlderBuildIsUpgradedWhenTheAdministratorAgrees)
{
    constexpr int OldVersion = 300;
    ASSERT_GT(SchemaVersionMax(), OldVersion);
    {
        QDir().mkpath(QFileInfo(dbPath()).absolutePath());
        TFbDatabase db;
        db.setDatabaseName(dbPath());
        db.setUserName(DBAccountUserName());
        CreateDatabaseUpTo(db, OldVersion);
        FibExecSQL(QStringLiteral("insert into db_users_groups (id, name, admins) values (1, 'Администраторы', 1)"),
                   QVariantList(), &db);
        FibExecSQL(QStringLiteral("insert into db_users (name, pass, id_db_users_groups) values (:n, :p, 1)"),
                   {QStringLiteral("n"), QStringLiteral("p")}, {AdminName, EncryptStr(AdminPassword, UserPasswordKey())}, &db);
    }
    const int before = int(AppliedSchemaScripts(database()).size());
    m_db.disconnect();
    ASSERT_LT(before, SchemaScripts().size());

    ASSERT_EQ(0, run(programArgs(), [this] { pressEnterIn(QStringLiteral("Подтверждение")); })) << m_output.toStdString();
    EXPECT_EQ(1, m_answers);
    EXPECT_EQ(SchemaScripts().size(), AppliedSchemaScripts(database()).size());
    for (const TFbSchemaScript& s : SchemaScripts()) {
        if (s.version <= OldVersion)
            continue;
        const QStringList log = logLines(QStringLiteral("update_logs/update_database.%1.log").arg(s.version));
        ASSERT_EQ(2, log.size()) << s.version;
        EXPECT_TRUE(log[0].endsWith(QStringLiteral("Стартуем...")));
        EXPECT_TRUE(log[1].endsWith(QStringLiteral("Обновление прошло успешно!")));
    }
    EXPECT_TRUE(logLines(QStringLiteral("StartExit.log")).value(1).endsWith(QStringLiteral("Выход")));
}

namespace {

// The select of the program's background-query test hook: one row that takes minutes to count,
// so that its thread waits inside the engine.
const QString SlowCount = QStringLiteral(
    "with recursive r (n) as (select 1 from rdb$database union all select n + 1 from r where n < 1000) "
    "select count(*) as background_rows from r a, r b, r c");

} // namespace

// Ends the program by the system's or the session's signals, with a background query running.
class OstPriceSignals : public OstPriceRun
{
protected:
    // Starts the program in the ordinary mode (its main window shown), logged in, and waits until
    // the hook's count runs inside the engine.
    std::unique_ptr<QProcess> startWithQueryRunning()
    {
        // The first start makes the database and ends.
        EXPECT_EQ(0, run(programArgs())) << m_output.toStdString();
        std::unique_ptr<QProcess> p =
            start({QStringLiteral("/USER"), AdminName, QStringLiteral("/PASSWORD"), AdminPassword, QStringLiteral("/DATABASE"),
                   dbPath()},
                  {{QStringLiteral("OST_TEST_BACKGROUND_QUERY"), SlowCount}});
        QElapsedTimer t;
        t.start();
        while (p->state() == QProcess::Running && t.elapsed() < TestPeerWaitMs && !queryRunning())
            p->waitForFinished(200);
        EXPECT_TRUE(queryRunning()) << p->readAll().toStdString();
        return p;
    }

    bool queryRunning()
    {
        try {
            return value(QStringLiteral("select count(*) from mon$statements where mon$state = 1 "
                                        "and mon$attachment_id <> current_connection "
                                        "and mon$sql_text containing 'background_rows'"))
                       .toInt()
                == 1;
        } catch (const std::exception& e) {
            ADD_FAILURE() << ExceptionMessage(e).toStdString();
            return false;
        }
    }

    int programsAttachments()
    {
        return value(QStringLiteral("select count(*) from mon$attachments where mon$attachment_id <> current_connection "
                                    "and mon$system_flag = 0"))
            .toInt();
    }
};

// The session's log-out or the system's shut-down: the program ends as without questions, its
// background query stopped, its attachments closed, and the exit logged.
TEST_F(OstPriceSignals, SigtermEndsTheProgramCleanlyWhileAQueryRuns)
{
    std::unique_ptr<QProcess> p = startWithQueryRunning();
    ASSERT_TRUE(queryRunning());
    // The data module's two connections and the thread's.
    EXPECT_EQ(3, programsAttachments());

    QElapsedTimer clock;
    clock.start();
    p->terminate();
    const int code = finish(*p, 60000);
    const qint64 took = clock.elapsed();
    std::cout << "[          ] the program ended " << took << " ms after SIGTERM\n";
    // Waiting for the count would take minutes: ending inside finish()'s window means it was stopped.
    EXPECT_EQ(0, code) << m_output.toStdString();
    // The first start's two lines, then this run's.
    const QStringList log = logLines(QStringLiteral("StartExit.log"));
    ASSERT_EQ(4, log.size()) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[3].endsWith(QStringLiteral("Выход"))) << log[3].toStdString();
    EXPECT_EQ(0, programsAttachments());
}

// Both signals wait while the process is stopped, so the second comes before the exit of the first
// has done anything: the process ends at once, without the exit line.
TEST_F(OstPriceSignals, ASecondSignalEndsTheProcessAtOnce)
{
    std::unique_ptr<QProcess> p = startWithQueryRunning();
    ASSERT_TRUE(queryRunning());
    m_db.disconnect();

    const pid_t pid = pid_t(p->processId());
    QElapsedTimer clock;
    clock.start();
    ASSERT_EQ(0, kill(pid, SIGSTOP));
    kill(pid, SIGTERM);
    kill(pid, SIGINT);
    kill(pid, SIGCONT);
    const int code = finish(*p, 60000);
    const qint64 took = clock.elapsed();
    std::cout << "[          ] the process ended " << took << " ms after the signals\n";
    EXPECT_TRUE(code == 128 + SIGTERM || code == 128 + SIGINT) << code << m_output.toStdString();
    const QStringList log = logLines(QStringLiteral("StartExit.log"));
    ASSERT_EQ(3, log.size()) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[2].contains(QStringLiteral("Старт с командной строкой"))) << log[2].toStdString();
}

// The first of several workstations: the command line names a database of a server on which the
// administrator made the workstations' account. The server creates it, owned by the account, and
// the next start logs in to it.
TEST_F(OstPriceRun, TheFirstStartOnAServerMakesTheSharedDatabase)
{
    FirebirdServer server;
    server.createUser(DBAccountUserName(), DBAccountPassword());
    const QString shared = server.databaseName(QStringLiteral("ostprice.fdb"));
    ASSERT_EQ(0, run(programArgs(shared))) << m_output.toStdString();
    EXPECT_TRUE(logLines(QStringLiteral("StartExit.log")).value(1).endsWith(QStringLiteral("Выход")));

    std::unique_ptr<TFbDatabase> db = server.sysdbaDatabase(QStringLiteral("ostprice.fdb"));
    db->connect();
    auto value = [&](const QString& sql) { return FIBQueryValue(sql, QVariantList(), db.get()); };
    EXPECT_EQ(SchemaScripts().size(), AppliedSchemaScripts(*db).size());
    EXPECT_EQ(DBAccountUserName(), value(QStringLiteral("select trim(mon$owner) from mon$database")).toString());
    EXPECT_EQ(DBAccountUserName(),
              value(QStringLiteral("select trim(rdb$owner_name) from rdb$relations where rdb$relation_name = 'DB_USERS'")).toString());
    EXPECT_EQ(1, value(QStringLiteral("select mon$forced_writes from mon$database")).toInt());
    EXPECT_EQ(AdminName, value(QStringLiteral("select name from db_users where id_db_users_groups = 1")).toString());
    db->disconnect();

    ASSERT_EQ(0, run(programArgs(shared))) << m_output.toStdString();
    const QStringList log = logLines(QStringLiteral("StartExit.log"));
    ASSERT_EQ(4, log.size()) << log.join(u'\n').toStdString();
    EXPECT_TRUE(log[3].endsWith(QStringLiteral("Выход"))) << log[3].toStdString();
}

// Every category of script functions that the program's libraries declare is there in the built
// program: a script in JScript, run by the main script, asks for one function of each. The categories are taken from
// the libraries this test links as the program does, so the list grows with the modules.
TEST_F(OstPriceRun, EveryScriptCategoryOfTheLibrariesIsRegisteredInTheProgram)
{
    QMap<QString, QString> probes;
    {
        TMyFastScript script;
        for (const auto& item : script.Items()) {
            if (item->Kind != TfsItemKind::Method)
                continue;
            const auto* method = static_cast<const TfsMethodItem*>(item.get());
            if (!method->Category.isEmpty() && !probes.contains(method->Category))
                probes.insert(method->Category, method->Name);
        }
    }
    // The function modules of the script library built so far.
    for (const char* category : {"CommonUtils /Kimbra", "Barcodes /Kimbra", "DateTime /Kimbra", "Shell /Kimbra", "Variants /Kimbra",
                                 "Strings /Kimbra", "Mathematical /Kimbra", "Dialogs /Kimbra"})
        EXPECT_TRUE(probes.contains(QString::fromUtf8(category))) << category;

    QDir().mkpath(bin() + QStringLiteral("scripts"));
    QFile script(bin() + QStringLiteral("scripts/categories.js"));
    ASSERT_TRUE(script.open(QIODevice::WriteOnly));
    for (auto it = probes.cbegin(); it != probes.cend(); ++it)
        script.write(QStringLiteral("SaveToLog('categories', '%1=' + typeof %2);\n").arg(it.key(), it.value()).toUtf8());
    script.close();
    // The main script runs the JScript one as the program's script object.
    QFile main(bin() + QStringLiteral("scripts/categories.pas"));
    ASSERT_TRUE(main.open(QIODevice::WriteOnly));
    main.write(QStringLiteral("var S: TMyFastScript; L: TStringList;\nbegin\n  L := TStringList.Create;\n  L.LoadFromFile('%1');\n"
                              "  S := TMyFastScript.Create(nil);\n  S.SyntaxType := 'JScript';\n  S.Lines := L;\n"
                              "  if not S.Run then SaveToLog('categories', S.GetErrorString);\n  S.Free;\n  L.Free;\nend.")
                   .arg(bin() + QStringLiteral("scripts/categories.js"))
                   .toUtf8());
    main.close();
    QStringList args = programArgs();
    args << QStringLiteral("/SC") << QStringLiteral("categories.pas");
    ASSERT_EQ(0, run(args)) << m_output.toStdString();

    const QStringList log = logLines(QStringLiteral("categories.log"));
    std::cout << "script function categories in the program:";
    for (auto it = probes.cbegin(); it != probes.cend(); ++it) {
        const bool there = std::any_of(log.cbegin(), log.cend(), [&](const QString& line) {
            return line.endsWith(it.key() + QStringLiteral("=function"));
        });
        EXPECT_TRUE(there) << it.key().toStdString() << " (" << it.value().toStdString() << ")";
        std::cout << "\n  " << it.key().toStdString();
    }
    std::cout << std::endl;
    EXPECT_EQ(probes.size(), log.size()) << logLines(QStringLiteral("mainscript.log")).join(u'\n').toStdString();
}
