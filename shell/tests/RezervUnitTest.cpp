#include "shell/RezervUnit.h"

#include "core/SysUtils.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintAlert.h"
#include "gui/kmShowHintUnit.h"
#include "shell/MainOstPriceUnit.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmDBDataSet.h"
#include "shell/FirstStartUnit.h"
#include "shell/tests/DataModuleHelper.h"
#include "shell/tests/LoginFixture.h"
#include "testkit/ArchiveTestSupport.h"
#include "testkit/FirebirdServer.h"
#include "testkit/ScriptedQuestions.h"
#include "testkit/TestPeer.h"

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QToolButton>
#include <iostream>

namespace {

const QString Secret = QStringLiteral("Zx9-backup-secret");

// The user object logged in to the test database with a password that must show nowhere.
class RezervTest : public LoginTest
{
protected:
    void SetUp() override
    {
        LoginTest::SetUp();
        TFBUserProgram* u = FBUserProgram();
        QMutexLocker lock(&u->CS);
        u->FUserName = QStringLiteral("SYSDBA");
        u->FPassword = Secret;
        u->FDataBaseName = dbPath();
        u->FServerName.clear();
        u->Flogged = true;
    }

    QString outDir() const { return m_dir.path() + QStringLiteral("/out"); }

    // The text of every backup log of the run(s).
    QString logs() const
    {
        QString text;
        QDirIterator it(appFolder() + QStringLiteral("logs/backup"), {QStringLiteral("backup_*.log")});
        while (it.hasNext())
            text += QString::fromUtf8(archivetest::readFile(it.next()));
        return text;
    }

    // Rows of every table of the database, as "TABLE=count" lines.
    static QStringList rowCounts(TFbDatabase& db)
    {
        QStringList counts;
        for (const QVariantList& row : SelectRows(db, QStringLiteral(
                 "select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                 "and rdb$view_blr is null order by 1"))) {
            const QString table = row.at(0).toString();
            counts << table + u'=' + SelectRows(db, QStringLiteral("select count(*) from \"%1\"").arg(table))
                                         .at(0).at(0).toString();
        }
        return counts;
    }

    // The metadata as isql extracts it, without the lines naming the file.
    static QString extract(const QString& path)
    {
        const archivetest::RunResult r = archivetest::run(archivetest::tool(QStringLiteral("isql-fb")),
            {QStringLiteral("-x"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), path});
        EXPECT_EQ(0, r.exitCode) << r.output.toStdString();
        QStringList lines = QString::fromUtf8(r.output).split(u'\n');
        lines.removeIf([&](const QString& l) { return l.contains(path); });
        return lines.join(u'\n');
    }
};

} // namespace

TEST(RezervNames, BackupFileOfAFolderAndAName)
{
    const TScopedSetting<QString> exe{SetAppExeFileName, QStringLiteral("/opt/ost/OstPrice.exe")};
    const QDateTime start(QDate(2026, 3, 7), QTime(9, 5, 41));
    struct Case { const char* dir; const char* name; const char* file; };
    const Case cases[] = {
        {"/srv/fbk", "", "/srv/fbk/OstPrice_data_07.03.2026-09.05.41.fbk"},
        {"/srv/fbk/", "", "/srv/fbk/OstPrice_data_07.03.2026-09.05.41.fbk"},
        {"/srv/fbk", "night.fbk", "/srv/fbk/night.fbk"},
        {"/srv/fbk/", "/elsewhere/night.fbk", "/srv/fbk/night.fbk"},
        {"/srv/fbk", "C:\\arch\\night.fbk", "/srv/fbk/night.fbk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.file), TRezervForm::BackupFileName(QString::fromUtf8(c.dir),
                                                                          QString::fromUtf8(c.name), start))
            << c.dir << " " << c.name;
    // A name that a file (or a run's unfinished ".part") has is never taken again.
    const QStringList there = {QStringLiteral("/srv/fbk/OstPrice_data_07.03.2026-09.05.41.fbk"),
                               QStringLiteral("/srv/fbk/OstPrice_data_07.03.2026-09.05.41_2.fbk.part")};
    EXPECT_EQ(QStringLiteral("/srv/fbk/OstPrice_data_07.03.2026-09.05.41_3.fbk"),
              TRezervForm::FreeBackupFileName(QStringLiteral("/srv/fbk"), start,
                                              [&](const QString& Name) { return there.contains(Name); }));
    EXPECT_EQ(QStringLiteral("================ Старт ================="),
              TRezervForm::CenteredLine(QStringLiteral(" Старт ")));
    EXPECT_EQ(40, TRezervForm::CenteredLine(QStringLiteral(" Архивация данных завершена ")).size());
}

TEST(RezervRegistration, TheMainWindowFindsTheWindowAndItsCommand)
{
    ASSERT_NE(nullptr, FindFormClass(QStringLiteral("TRezervForm")));
    EXPECT_TRUE(MainCommandRegistered(QStringLiteral("ActionReserv")));
}

// The file restored by gbak holds the same rows and metadata; an older file of the same name is
// replaced; the folder is remembered; the password shows nowhere.
TEST_F(RezervTest, ABackupWithoutTheWindowRestoresToTheSameDatabase)
{
    exec(QStringLiteral("insert into db_generators (name, fvalue) values ('rezerv', 'Копия базы')"));
    QDir().mkpath(outDir());
    const QString file = outDir() + QStringLiteral("/night.fbk");
    archivetest::writeFile(file, "an older file of the same name");

    NoticeRecorder notices;
    EXPECT_EQ(QString(), BackupDatabase(outDir(), false, QStringLiteral("night.fbk")));
    EXPECT_EQ(QStringList{QStringLiteral("Резервное копирование|Операция завершена.")}, notices.texts);

    const QString restored = m_dir.path() + QStringLiteral("/restored.fdb");
    const archivetest::RunResult r = archivetest::run(archivetest::tool(QStringLiteral("gbak")),
        {QStringLiteral("-c"), QStringLiteral("-user"), QStringLiteral("SYSDBA"), file, restored});
    ASSERT_EQ(0, r.exitCode) << r.output.toStdString();
    TFbDatabase copy;
    copy.setDatabaseName(restored);
    EXPECT_EQ(rowCounts(db()), rowCounts(copy));
    EXPECT_EQ(QStringLiteral("Копия базы"),
              SelectRows(copy, QStringLiteral("select fvalue from db_generators where name = 'rezerv'")).at(0).at(0).toString());
    copy.disconnect();
    db().disconnect(); // isql-fb is another engine instance
    EXPECT_EQ(extract(dbPath()), extract(restored));

    const QString log = logs();
    EXPECT_TRUE(log.contains(TRezervForm::CenteredLine(QStringLiteral(" Старт ")))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Время, затраченное на создание резервной копии: ")));
    EXPECT_TRUE(log.contains(TRezervForm::CenteredLine(QStringLiteral(" Архивация данных завершена "))));
    EXPECT_FALSE(log.contains(Secret));
    EXPECT_EQ(outDir(), AppIniFile().ReadString(QStringLiteral("bd_backup"), QStringLiteral("Dir"), QString()));
    TRezervForm again;
    EXPECT_EQ(outDir(), again.EditDir->text());
}

TEST_F(RezervTest, AnEmptyFolderIsReportedNotSuccess)
{
    NoticeRecorder notices;
    EXPECT_EQ(QStringLiteral("Не указан каталог для сохранения резервной копии"), BackupDatabase(QString(), false));
    EXPECT_EQ(QStringList{QStringLiteral("Внимание!|Не указан каталог для сохранения резервной копии")}, notices.texts);
}

TEST_F(RezervTest, AFailedRunEndsInTheMemoAndTheLog)
{
    {
        TFBUserProgram* u = FBUserProgram();
        QMutexLocker lock(&u->CS);
        u->FDataBaseName = m_dir.path() + QStringLiteral("/missing.fdb");
    }
    QDir().mkpath(outDir());
    TRezervForm form;
    form.EditDir->setText(outDir());
    CloseHints();
    form.BtnBackupClick();
    EXPECT_FALSE(form.FBackupResult.isEmpty());
    EXPECT_TRUE(form.Memo->toPlainText().contains(QStringLiteral("Ошибка: ") + form.FBackupResult));
    // One notice on screen, as the program shows it (the engine's words put in the user's).
    const QList<TDesktopAlert*> shown = HintStack()->Alerts();
    ASSERT_EQ(1, shown.size());
    EXPECT_EQ(QStringLiteral("Резервное копирование"), shown.first()->HeaderText());
    EXPECT_TRUE(shown.first()->MessageText().startsWith(QStringLiteral("Ошибка: Не удалось открыть файл базы данных")))
        << shown.first()->MessageText().toStdString();
    CloseHints();
    EXPECT_TRUE(logs().contains(QStringLiteral("Ошибка: ")));
    EXPECT_FALSE(form.Memo->toPlainText().contains(Secret));
    EXPECT_TRUE(form.BtnBackup->isEnabled());
    EXPECT_TRUE(form.EditDir->isEnabled());
}

// A click on "СТОП!" between two blocks of the service's output ends the run; no file that looks
// whole is left (neither the name nor its ".part"), and the window's controls come back as they
// were.
TEST_F(RezervTest, AStopMidRunLeavesNoFileAndSaysSo)
{
    QDir().mkpath(outDir());
    TRezervForm form;
    form.EditDir->setText(outDir());
    form.FArchFilename = QStringLiteral("stopped.fbk");
    QStringList captions;
    // Pressed as soon as the run has begun: the service stops after its first block.
    QObject::connect(form.Memo, &QPlainTextEdit::textChanged, &form, [&] {
        if (form.Memo->toPlainText().contains(QStringLiteral(" Старт ")) && captions.isEmpty()) {
            captions << form.BtnBackup->text();
            form.BtnBackup->click();
            captions << form.BtnBackup->text();
            EXPECT_FALSE(form.EditDir->isEnabled());
            EXPECT_FALSE(form.close());
        }
    });
    form.BtnBackupClick();

    EXPECT_EQ(QStringList(), QDir(outDir()).entryList(QDir::Files));
    EXPECT_EQ((QStringList{QStringLiteral("СТОП!"), QStringLiteral("Остановка...")}), captions);
    EXPECT_FALSE(form.FBackupResult.isEmpty());
    EXPECT_TRUE(form.Memo->toPlainText().contains(QStringLiteral("Остановлено пользователем: ") + form.FBackupResult));
    EXPECT_FALSE(form.Memo->toPlainText().contains(QStringLiteral(" Файл создан ")));
    EXPECT_TRUE(logs().contains(QStringLiteral("Остановлено пользователем: ")));
    EXPECT_EQ(QStringLiteral("Создать\nрезервную\nкопию"), form.BtnBackup->text());
    EXPECT_TRUE(form.BtnBackup->isEnabled());
    EXPECT_TRUE(form.EditDir->isEnabled());
    EXPECT_TRUE(form.BtnDir->isEnabled());
}

// Two backups in the same second keep two files, each whole.
TEST_F(RezervTest, BackupsOfTheSameSecondNeverReplaceEachOther)
{
    QDir().mkpath(outDir());
    QStringList made;
    for (int i = 0; i < 2; ++i) {
        TRezervForm form;
        form.EditDir->setText(outDir());
        form.BtnBackupClick();
        ASSERT_EQ(QString(), form.FBackupResult);
        made << form.FBackupFile;
    }
    EXPECT_NE(made.at(0), made.at(1));
    for (const QString& file : made) {
        EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
        EXPECT_FALSE(QFileInfo::exists(file + QStringLiteral(".part")));
    }
}

// The memo shows each line as the log wrote it, with the log's time in front.
TEST_F(RezervTest, TheWindowShowsTheLinesAsTheLogWroteThem)
{
    QDir().mkpath(outDir());
    TRezervForm form;
    form.show();
    form.EditDir->setText(outDir());
    form.BtnBackupClick();
    ASSERT_EQ(QString(), form.FBackupResult);
    const QStringList lines = form.Memo->toPlainText().split(u'\n');
    ASSERT_GT(lines.size(), 4);
    const QRegularExpression logged(QStringLiteral("^\\d{4}\\.\\d\\d\\.\\d\\d \\d\\d:\\d\\d:\\d\\d"));
    for (const QString& line : lines)
        EXPECT_TRUE(logged.match(line).hasMatch()) << line.toStdString();
    EXPECT_TRUE(lines.first().trimmed().endsWith(TRezervForm::CenteredLine(QStringLiteral(" Старт "))));
    EXPECT_TRUE(lines.last().trimmed().endsWith(TRezervForm::CenteredLine(QStringLiteral(" Архивация данных завершена "))));
    EXPECT_TRUE(logs().contains(lines.at(1).mid(lines.at(1).indexOf(u' ', 11))));
    // With OST_REZERV_SHOT naming a file, a picture of the window is saved there.
    const QString shot = qEnvironmentVariable("OST_REZERV_SHOT");
    if (!shot.isEmpty())
        form.grab().save(shot);
}

// ---- On a Firebird server, in every form of its address ---------------------------------------------

namespace {

const QString RezervAdmin = QStringLiteral("Админ");

// Every row of every table, one text a row (blobs as hexadecimal), sorted: two databases with
// the same rows give the same list.
QStringList rezervRows(TFbDatabase& db)
{
    QStringList rows;
    const QVariantList tables = FIBQueryValuesRows(
        QStringLiteral("select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                       "and rdb$view_blr is null order by 1"),
        QVariantList(), &db);
    for (const QVariant& table : tables) {
        const QVariantList fields =
            FIBQueryValues2D(QStringLiteral("select * from \"%1\"").arg(table.toString()), QVariantList(), &db).toList();
        const qsizetype count = fields.isEmpty() ? 0 : fields.first().toList().size();
        for (qsizetype r = 0; r < count; ++r) {
            QStringList values{table.toString()};
            for (const QVariant& field : fields) {
                const QVariant v = field.toList().at(r);
                values << (v.typeId() == QMetaType::QByteArray ? QString::fromLatin1(v.toByteArray().toHex())
                                                               : v.toString());
            }
            rows << values.join(u'|');
        }
    }
    rows.sort();
    return rows;
}

// A workstation attached to the database (argument 1, as SYSDBA with the password of argument 2)
// until the test's next line.
int rezervAttached(const QStringList& Args)
{
    TFbDatabase db;
    db.setDatabaseName(Args.value(0));
    db.setUserName(QStringLiteral("SYSDBA"));
    db.setPassword(Args.value(1));
    db.connect();
    TestPeerIO::WriteLine(QStringLiteral("attached"));
    TestPeerIO::ReadLine();
    return 0;
}

[[maybe_unused]] const bool rezervAttachedRegistered =
    RegisterTestPeerRole(QStringLiteral("rezerv-attached"), rezervAttached);

// The workstations' account and the database of the first start, on a server or in a file.
class RezervWorkstation : public AppIniTest
{
protected:
    void TearDown() override
    {
        TFBUserProgram* u = FBUserProgram();
        {
            QMutexLocker lock(&u->CS);
            u->Flogged = false;
            u->FServerName.clear();
            u->FDataBaseName.clear();
        }
        server.reset();
        AppIniTest::TearDown();
    }

    // The user object as the log-in leaves it for the server and database texts typed.
    static void logIn(const QString& Server, const QString& Database)
    {
        TFBUserProgram* u = FBUserProgram();
        QMutexLocker lock(&u->CS);
        u->FUserName = DBAccountUserName();
        u->FPassword = DBAccountPassword();
        u->FServerName = Server;
        u->FDataBaseName = ExpandDatabaseFileName(Database);
        u->FID = 1;
        u->Flogged = true;
    }

    // A connection as the server's administrator (or to a file of the embedded engine).
    std::unique_ptr<TFbDatabase> administrator(const QString& Path) const
    {
        auto db = std::make_unique<TFbDatabase>();
        db->setDatabaseName(server ? QStringLiteral("127.0.0.1/%1:%2").arg(server->port()).arg(Path) : Path);
        db->setUserName(QStringLiteral("SYSDBA"));
        db->setPassword(server ? FirebirdServer::sysdbaPassword() : QString());
        return db;
    }

    QStringList rowsOf(const QString& Path) const
    {
        const std::unique_ptr<TFbDatabase> db = administrator(Path);
        db->connect();
        return rezervRows(*db);
    }

    // Rows of text and of a blob, so that the copy carries both.
    void seed(const QString& Path, const QString& Mark) const
    {
        const std::unique_ptr<TFbDatabase> db = administrator(Path);
        db->connect();
        FibExecSQL(QStringLiteral("insert into db_generators (name, fvalue) values (?, 'Резервная копия')"), {Mark},
                   db.get());
        FibExecSQL(QStringLiteral("insert into db_files (filename, filesize, filedata) values (?, 4, ?)"),
                   {Mark + QStringLiteral(".bin"), QByteArray("\x00\x01\xFE\xFF", 4)}, db.get());
    }

    TFbAddress backupAndRestore(const QString& Server, const QString& Database, const QString& Source,
                                const QString& Copy, QString& Backup)
    {
        logIn(Server, Database);
        TRezervForm form;
        form.EditDir->setText(folder() + QStringLiteral("/fbk"));
        form.BtnBackupClick();
        EXPECT_EQ(QString(), form.FBackupResult) << form.Memo->toPlainText().toStdString();
        Backup = form.FBackupFile;
        EXPECT_TRUE(QFileInfo::exists(Backup)) << Backup.toStdString();
        EXPECT_FALSE(QFileInfo::exists(Backup + QStringLiteral(".part")));

        EXPECT_EQ(QString(), RestoreDatabase(nullptr, Backup, Copy, false));
        EXPECT_EQ(rowsOf(Source), rowsOf(Copy));
        return ParseDatabaseAddress(Server, Database);
    }

    QString folder() const { return server ? server->dataFolder() : m_dir.path(); }

    std::unique_ptr<FirebirdServer> server;
};

class RezervOnServer : public RezervWorkstation
{
protected:
    void SetUp() override
    {
        AppIniTest::SetUp();
        server = std::make_unique<FirebirdServer>();
        server->createUser(DBAccountUserName(), DBAccountPassword());
        QDir().mkpath(folder() + QStringLiteral("/fbk"));
        CreateFirstDatabase(server->databaseName(QStringLiteral("shop.fdb")), RezervAdmin, QStringLiteral("pw"));
        seed(path(), QStringLiteral("server"));
    }

    QString path() const { return server->dataFolder() + QStringLiteral("/shop.fdb"); }
};

class RezervOnFile : public RezervWorkstation
{
protected:
    void SetUp() override
    {
        AppIniTest::SetUp();
        QDir().mkpath(folder() + QStringLiteral("/fbk"));
        CreateFirstDatabase(path(), RezervAdmin, QStringLiteral("pw"));
        seed(path(), QStringLiteral("file"));
    }

    QString path() const { return m_dir.path() + QStringLiteral("/shop.fdb"); }
};

} // namespace

// A backup made through the server's services manager whatever form the address was given in,
// restored into a new database of the same server: the same rows. The table of the forms goes to
// the output.
TEST_F(RezervOnServer, EveryFormOfTheAddressBacksUpAndRestores)
{
    const QString port = QString::number(server->port());
    struct Form { QString caption, server, database; };
    const QList<Form> forms = {
        {QStringLiteral("/DATABASE host/port:path"), QString(), server->databaseName(QStringLiteral("shop.fdb"))},
        {QStringLiteral("/SERVER host/port /DATABASE path"), QStringLiteral("127.0.0.1/") + port, path()},
        {QStringLiteral("/SERVER host:port /DATABASE path"), QStringLiteral("127.0.0.1:") + port, path()},
        {QStringLiteral("/DATABASE inet://host:port/path"), QString(), QStringLiteral("inet://127.0.0.1:") + port + u'/' + path()},
        {QStringLiteral("/SERVER localhost/port /DATABASE path"), QStringLiteral("localhost/") + port, path()},
    };
    int n = 0;
    for (const Form& f : forms) {
        SCOPED_TRACE(f.caption.toStdString());
        QString backup;
        const QString copy = folder() + QStringLiteral("/copy%1.fdb").arg(++n);
        const TFbAddress address = backupAndRestore(f.server, f.database, path(), copy, backup);
        EXPECT_EQ(QStringLiteral("127.0.0.1/") + port + QStringLiteral(":") + path(),
                  address.ConnectString().replace(QStringLiteral("localhost"), QStringLiteral("127.0.0.1")));
        std::cout << "address form | " << f.caption.toStdString() << " | backup "
                  << (QFileInfo::exists(backup) ? "made" : "missing") << " | restore to a new database "
                  << (!::testing::Test::HasFailure() ? "same rows" : "FAILED") << std::endl;
    }
}

// The restore over the current database waits until nobody else is attached; then the database
// holds the copy's rows again, the data module works with it, and the copy stayed its own file.
TEST_F(RezervOnServer, ARestoreOverTheDatabaseWaitsForTheOthersToLeave)
{
    QString backup;
    backupAndRestore(QString(), server->databaseName(QStringLiteral("shop.fdb")), path(),
                     folder() + QStringLiteral("/copy.fdb"), backup);
    seed(path(), QStringLiteral("after the backup"));
    ASSERT_NE(rowsOf(path()), rowsOf(folder() + QStringLiteral("/copy.fdb")));

    TConnectedDataModule module;
    TDM* dm = static_cast<TDM*>(module.Module());
    {
        TestPeer other(QStringLiteral("rezerv-attached"),
                       {server->databaseName(QStringLiteral("shop.fdb")), FirebirdServer::sysdbaPassword()});
        ASSERT_EQ(QStringLiteral("attached"), other.receive());
        TScriptedQuestions yes({1});
        const QString refused = RestoreDatabase(dm, backup, QString(), false);
        EXPECT_TRUE(refused.contains(QStringLiteral("подключены другие пользователи или программы (1)")))
            << refused.toStdString();
        EXPECT_TRUE(dm->Connected());
        other.send(QStringLiteral("end"));
        EXPECT_EQ(0, other.finish());
    }
    TScriptedQuestions yes({1});
    EXPECT_EQ(QString(), RestoreDatabase(dm, backup, QString(), false));
    EXPECT_EQ(1, yes.Asked().size());
    EXPECT_TRUE(dm->Connected());
    EXPECT_EQ(rowsOf(folder() + QStringLiteral("/copy.fdb")), rowsOf(path()));
    EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral(".restoring")));
    EXPECT_EQ(QStringLiteral("1"), dm->QueryValue(QStringLiteral("select count(*) from db_generators where name = 'server'"))
                                       .toString());
    std::cout << "address form | /DATABASE host/port:path | restore over the database: same rows as the backup"
              << std::endl;
}

// A file of the embedded engine: backed up, restored into a new file and over itself (the former
// file kept beside it under a name with the time).
TEST_F(RezervOnFile, AFileBacksUpAndRestoresNewAndOverItself)
{
    QString backup;
    backupAndRestore(QString(), path(), path(), m_dir.path() + QStringLiteral("/copy.fdb"), backup);
    seed(path(), QStringLiteral("after the backup"));

    TConnectedDataModule module;
    TDM* dm = static_cast<TDM*>(module.Module());
    TScriptedQuestions yes({2, 1});
    EXPECT_EQ(QStringLiteral("Восстановление отменено"), RestoreDatabase(dm, backup, QString(), false));
    EXPECT_EQ(QString(), RestoreDatabase(dm, backup, QString(), false));
    EXPECT_TRUE(dm->Connected());
    dm->Disconnect();
    EXPECT_EQ(rowsOf(m_dir.path() + QStringLiteral("/copy.fdb")), rowsOf(path()));
    const QStringList former = QDir(m_dir.path()).entryList({QStringLiteral("shop_*.fdb")}, QDir::Files);
    ASSERT_EQ(1, former.size());
    EXPECT_TRUE(rowsOf(m_dir.path() + u'/' + former.first()).join(u'\n').contains(QStringLiteral("after the backup")));
    std::cout << "address form | /DATABASE file | backup made | restore to a new file: same rows | restore over "
                 "the file: same rows as the backup, former file kept"
              << std::endl;
}
