#include "shell/RezervUnit.h"

#include "core/SysUtils.h"
#include "gui/kmFormRegistry.h"
#include "shell/MainOstPriceUnit.h"
#include "shell/tests/LoginFixture.h"
#include "testkit/ArchiveTestSupport.h"

#include <QDirIterator>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QThread>
#include <QToolButton>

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
        {"/srv/fbk", "", "/srv/fbk/OstPrice_data_07.03.2026-09.05.fbk"},
        {"/srv/fbk/", "", "/srv/fbk/OstPrice_data_07.03.2026-09.05.fbk"},
        {"/srv/fbk", "night.fbk", "/srv/fbk/night.fbk"},
        {"/srv/fbk/", "/elsewhere/night.fbk", "/srv/fbk/night.fbk"},
        {"/srv/fbk", "C:\\arch\\night.fbk", "/srv/fbk/night.fbk"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.file), TRezervForm::BackupFileName(QString::fromUtf8(c.dir),
                                                                          QString::fromUtf8(c.name), start))
            << c.dir << " " << c.name;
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
    form.BtnBackupClick();
    EXPECT_FALSE(form.FBackupResult.isEmpty());
    EXPECT_TRUE(form.Memo->toPlainText().contains(QStringLiteral("Ошибка: ") + form.FBackupResult));
    EXPECT_TRUE(logs().contains(QStringLiteral("Ошибка: ")));
    EXPECT_FALSE(form.Memo->toPlainText().contains(Secret));
    EXPECT_TRUE(form.BtnBackup->isEnabled());
    EXPECT_TRUE(form.EditDir->isEnabled());
}

// A click on "СТОП!" between two lines of the service ends the run; the window's controls come
// back as they were.
TEST_F(RezervTest, AStopMidRunLeavesAPartialFileAndSaysSo)
{
    QDir().mkpath(outDir());
    TRezervForm form;
    form.EditDir->setText(outDir());
    form.FArchFilename = QStringLiteral("stopped.fbk");
    QStringList captions;
    QObject::connect(form.Memo, &QPlainTextEdit::blockCountChanged, &form, [&](int count) {
        if (count == 20 && form.BtnBackup->isEnabled()) {
            captions << form.BtnBackup->text();
            form.BtnBackup->click();
            captions << form.BtnBackup->text();
            EXPECT_FALSE(form.EditDir->isEnabled());
            EXPECT_FALSE(form.close());
        }
    });
    const auto attachments = [this] {
        return SelectRows(db(), QStringLiteral("select count(*) from mon$attachments where mon$system_flag = 0"))
            .at(0).at(0).toInt();
    };
    const int before = attachments();
    form.BtnBackupClick();
    const bool partial = QFileInfo::exists(outDir() + QStringLiteral("/stopped.fbk"));
    // The engine of this version finishes a detached backup by itself: the database stays until it
    // has let go.
    for (int i = 0; i < 600 && attachments() > before; ++i)
        QThread::msleep(50);

    EXPECT_TRUE(partial);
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
