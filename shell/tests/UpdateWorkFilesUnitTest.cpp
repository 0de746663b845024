/*
 * Checks what the program does with its work files and scripts at start-up. Files come from a
 * database store or a local folder into the executable's folder, chosen by date and, on request,
 * by size, while program code needs a signature that matches the configured key. The fixture
 * builds a temporary executable folder and a store, and records the notices, so a test compares
 * three things: the result, the folder and the messages. The later tests need no store: they set a
 * command line, run its scripts through a registered runner, and check how passwords are masked.
 */
#include "shell/UpdateWorkFilesUnit.h"

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnitFiles.h"
#include "services/kmFiles.h"
#include "shell/AppParamStrUnit.h"
#include "shell/StartExitUnit.h"
#include "shell/tests/LoginFixture.h"
#include "shell/tests/TestSigningKey.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace {

// Two fixed times well apart. The parts of New are chosen so that the day, month, hour, minute and
// second can be told from each other in a generated name.
const QDateTime Old(QDate(2020, 1, 1), QTime(8, 0));
const QDateTime New(QDate(2024, 2, 1), QTime(10, 11, 12));

// The executable's folder in a temporary folder, the file store on a fresh database.
class WorkFilesTest : public ::testing::Test
{
protected:
    // The folder has to exist first, because writeLocal() opens files in it and QFile does not
    // create folders.
    void SetUp() override
    {
        QDir().mkpath(exeFolder());
        m_files = std::make_unique<TDMFiles>(&m_database.db());
    }

    // Ends with a slash because local() and m_exeName simply append a name to it.
    QString exeFolder() const { return m_dir.path() + QStringLiteral("/bin/"); }
    QString local(const QString& name) const { return exeFolder() + name; }

    // Store names use backslashes, as in exe\report.fr3. The buffer is opened for reading before
    // the store takes the data from it.
    void store(const QString& name, const QByteArray& data, const QDateTime& age)
    {
        QBuffer b;
        b.setData(data);
        b.open(QIODevice::ReadOnly);
        m_files->DBFileFromStream(name, b, age, ptNone);
    }
    // The time is set in a second opening, since writing or flushing data would stamp the file
    // with the current time again. That opening is ReadWrite because WriteOnly alone would
    // truncate the file. A failed ASSERT leaves only this helper, not the calling test.
    void writeLocal(const QString& name, const QByteArray& data, const QDateTime& age)
    {
        QFile f(local(name));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
        f.close();
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        ASSERT_TRUE(f.setFileTime(age, QFileDevice::FileModificationTime));
    }
    // A file that is missing or can't be opened reads as empty, so tests check existence
    // separately where the difference matters.
    QByteArray readLocal(const QString& name) const
    {
        QFile f(local(name));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QStringList folderFiles() const { return QDir(exeFolder()).entryList(QDir::Files, QDir::Name); }

    // The order of the members matters: m_exeName calls exeFolder(), which needs m_dir. The store
    // in m_files works on m_database, so it is declared later and destroyed earlier.
    QTemporaryDir m_dir;
    TScopedSetting<QString> m_exeName{SetAppExeFileName, exeFolder() + QStringLiteral("ostprice")};
    TempDatabase m_database;
    std::unique_ptr<TDMFiles> m_files;
    NoticeRecorder m_notices;
};

// Main scripts as a runner of the scripting layer sees them.
struct ScriptLinks final : IStartupLinks
{
    // Must be set before any script is run, because calling an empty std::function throws.
    std::function<QString(const QString&)> run;

    QString RunMainScript(const QString& CommandLine) override { return run(CommandLine); }
};

} // namespace

TEST(KeptOldCopyName, NameThenTimeThenExtension)
{
    // 1 February 2024, 10:11:12 becomes 01_02_2024_10_11_12, placed before the extension. Without
    // an extension it goes at the end of the name.
    EXPECT_EQ(QStringLiteral("/x/report01_02_2024_10_11_12.fr3"), KeptOldCopyName(QStringLiteral("/x/report.fr3"), New));
    EXPECT_EQ(QStringLiteral("/x/readme01_02_2024_10_11_12"), KeptOldCopyName(QStringLiteral("/x/readme"), New));
}

TEST_F(WorkFilesTest, StartUpReplacesNewerAndMissingFilesAndKeepsTheOldCopies)
{
    // Two files qualify: report.fr3 is newer in the store and fresh.txt is missing locally.
    // same_date.txt has equal times and older.txt is older in the store, so both local copies
    // stay. The last two entries lie in a subfolder and in another store folder, which this run
    // does not take.
    store(QStringLiteral("exe\\report.fr3"), "new report", New);
    store(QStringLiteral("exe\\fresh.txt"), "fresh", New);
    store(QStringLiteral("exe\\same_date.txt"), "a longer text than the local one", Old);
    store(QStringLiteral("exe\\older.txt"), "older", Old);
    store(QStringLiteral("exe\\sub\\deeper.txt"), "deeper", New);
    store(QStringLiteral("other\\elsewhere.txt"), "elsewhere", New);
    writeLocal(QStringLiteral("report.fr3"), "old report", Old);
    writeLocal(QStringLiteral("same_date.txt"), "short", Old);
    writeLocal(QStringLiteral("older.txt"), "local", New);

    QString updated;
    UpdateWorkFiles(m_files.get(), QStringLiteral("exe\\"), nullptr, updated);

    // Listed by name, although report.fr3 was stored first.
    EXPECT_EQ(QStringLiteral("fresh.txt, report.fr3"), updated);
    EXPECT_EQ(QByteArray("new report"), readLocal(QStringLiteral("report.fr3")));
    EXPECT_EQ(QByteArray("fresh"), readLocal(QStringLiteral("fresh.txt")));
    EXPECT_EQ(QByteArray("short"), readLocal(QStringLiteral("same_date.txt"))) << "sizes are not compared at start-up";
    EXPECT_EQ(QByteArray("local"), readLocal(QStringLiteral("older.txt")));
    // A file from a store subfolder must not land flattened in the executable's folder.
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("deeper.txt"))));
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("elsewhere.txt"))));
    // The old copy beside the new one, with the time of the replacement; nothing else left over.
    const QStringList files = folderFiles();
    QStringList kept = files.filter(QRegularExpression(QStringLiteral("^report\\d\\d_\\d\\d_\\d{4}_\\d\\d_\\d\\d_\\d\\d\\.fr3$")));
    ASSERT_EQ(1, kept.size()) << files.join(u' ').toStdString();
    EXPECT_EQ(QByteArray("old report"), readLocal(kept.first()));
    // The five are report.fr3, its kept copy, fresh.txt, same_date.txt and older.txt. A leftover
    // temporary file would make six.
    EXPECT_EQ(5, files.size()) << files.join(u' ').toStdString();

    // A second start finds them current.
    UpdateWorkFiles(m_files.get(), QStringLiteral("exe"), nullptr, updated);
    // The variable still held the first run's list, so the call has to reset it even when nothing
    // is copied. This run also names the store folder without its closing backslash.
    EXPECT_EQ(QString(), updated);
    EXPECT_TRUE(m_notices.texts.isEmpty()) << m_notices.texts.join(u'\n').toStdString();
}

// An installed program's folder belongs to its package: nothing is put there, whoever runs it.
TEST_F(WorkFilesTest, AnInstalledProgramsFolderIsNeverWritten)
{
    // This folder beside bin is what marks the program as installed. Without it both stored files
    // would qualify, one as missing and one as newer.
    ASSERT_TRUE(QDir().mkpath(m_dir.path() + QStringLiteral("/libexec/ostprice")));
    store(QStringLiteral("exe\\report.fr3"), "new report", New);
    writeLocal(QStringLiteral("old.txt"), "old", Old);
    store(QStringLiteral("exe\\old.txt"), "new", New);

    QString updated;
    UpdateWorkFiles(m_files.get(), QStringLiteral("exe\\"), nullptr, updated);
    EXPECT_EQ(QString(), updated);
    // Naming the file directly and asking for a size comparison does not get round the rule
    // either.
    EXPECT_FALSE(UpdateWorkFile(QStringLiteral("old.txt"), m_files.get(), QStringLiteral("exe"), QString(), true, false));
    EXPECT_EQ(QStringList{QStringLiteral("old.txt")}, folderFiles());
    EXPECT_EQ(QByteArray("old"), readLocal(QStringLiteral("old.txt")));
    EXPECT_TRUE(m_notices.texts.isEmpty()) << m_notices.texts.join(u'\n').toStdString();
}

TEST_F(WorkFilesTest, ProgramCodeAndNamesOutsideTheFolderAreNeverInstalled)
{
    // Each entry is newer than the local copy or missing locally, so the date alone would let it
    // in. They are refused for a library or program name, for content that starts like a program
    // or a script, or for a path that leads out of the folder.
    store(QStringLiteral("exe\\libhelper.so.2"), "library", New);
    store(QStringLiteral("exe\\ostprice"), "another program", New);
    store(QStringLiteral("exe\\setup.exe"), "MZ windows", New);
    // The literal is split after \x7f because the E that follows is a hex digit and would be read
    // as part of the escape. The length of 7 covers the 4 bytes up to the F and the 3 after it.
    store(QStringLiteral("exe\\data.bin"), QByteArray("\x7f" "ELF\x02\x01\x01", 7), New);
    store(QStringLiteral("exe\\run.txt"), "#!/bin/sh\necho hi\n", New);
    store(QStringLiteral("exe\\..\\escaped.txt"), "outside", New);
    writeLocal(QStringLiteral("data.bin"), "old data", Old);

    QString updated;
    UpdateWorkFiles(m_files.get(), QStringLiteral("exe\\"), nullptr, updated);

    EXPECT_EQ(QString(), updated);
    EXPECT_EQ(QStringList{QStringLiteral("data.bin")}, folderFiles()) << "no new copy, no moved copy";
    EXPECT_EQ(QByteArray("old data"), readLocal(QStringLiteral("data.bin")));
    EXPECT_FALSE(QFile::exists(m_dir.path() + QStringLiteral("/escaped.txt")));
    // Six files were stored and five notices are expected, so one of them is passed over without a
    // message.
    EXPECT_EQ(5, m_notices.texts.size()) << m_notices.texts.join(u'\n').toStdString();
    for (const QString& text : m_notices.texts)
        EXPECT_TRUE(text.startsWith(QStringLiteral("Не удалось обновить программу|Файл "))) << text.toStdString();
}

TEST_F(WorkFilesTest, ProgramCodeGoesInOnlyWithAVerifiedSignature)
{
    const TestSigningKey key;
    const TestSigningKey otherKey;
    // The destructor sets the key back to an empty string, so the setting does not reach later
    // tests.
    const ScopedUpdateKey setting(key.PublicKey());
    const QByteArray program = QByteArray("\x7f" "ELF\x02\x01\x01", 7) + "new program";
    writeLocal(QStringLiteral("ostprice"), QByteArray("\x7f" "ELF\x02\x01\x01", 7) + "old", Old);
    // A null reason marks the case that must succeed. Otherwise the reason is the text expected in
    // brackets at the end of the notice.
    struct Case
    {
        const char* name;
        QByteArray signature;
        const char* reason;
    };
    // The good one last: once it is in, the local copy is current.
    const Case cases[] = {
        {"none", QByteArray(), "подпись файла отсутствует или испорчена"},
        {"another key", otherKey.Sign(program), "подпись файла не прошла проверку"},
        {"other bytes", key.Sign(program + "x"), "подпись файла не прошла проверку"},
        {"verified", key.Sign(program), nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared in each round so that the count of one below belongs to this case alone.
        m_notices.clear();
        store(QStringLiteral("exe\\ostprice"), program, New);
        if (c.signature.isEmpty() && m_files->DBFileExists(QStringLiteral("exe\\ostprice.sig")))
            m_files->DBFileDelete(QStringLiteral("exe\\ostprice.sig"));
        else
            store(QStringLiteral("exe\\ostprice.sig"), c.signature, New);
        const bool installed = UpdateProgramFile(m_files.get(), QStringLiteral("exe"), QString(), true, false);
        EXPECT_EQ(!c.reason, installed);
        // A refusal must leave the old program in place byte for byte. Only the verified case
        // changes the local file.
        EXPECT_EQ(c.reason ? QByteArray("\x7f" "ELF\x02\x01\x01", 7) + "old" : program, readLocal(QStringLiteral("ostprice")));
        if (c.reason) {
            ASSERT_EQ(1, m_notices.texts.size());
            EXPECT_TRUE(m_notices.texts.first().endsWith(QString::fromUtf8(c.reason) + u')'))
                << m_notices.texts.first().toStdString();
        }
    }
    // The signature went with the program and is not a work file of its own at start-up.
    QString updated;
    // The store still holds the .sig entry, newer than anything local, so an ordinary start-up run
    // would copy it if it counted as a work file.
    UpdateWorkFiles(m_files.get(), QStringLiteral("exe\\"), nullptr, updated);
    EXPECT_FALSE(QFile::exists(local(QStringLiteral("ostprice.sig"))));
}

TEST_F(WorkFilesTest, SizesComparedWhenAskedAndALocalFolderAsSource)
{
    store(QStringLiteral("exe\\price.xml"), "longer content", Old);
    writeLocal(QStringLiteral("price.xml"), "short", Old);
    // Both copies carry the same time but hold 14 and 5 bytes. With the fifth argument false only
    // the times count and nothing happens; with true the difference in size is enough to copy.
    EXPECT_FALSE(UpdateWorkFile(QStringLiteral("price.xml"), m_files.get(), QStringLiteral("exe"), QString(), false, false));
    EXPECT_TRUE(UpdateWorkFile(QStringLiteral("price.xml"), m_files.get(), QStringLiteral("exe"), QString(), true, false));
    EXPECT_EQ(QByteArray("longer content"), readLocal(QStringLiteral("price.xml")));

    // No store: the local folder's newer copy.
    const QString source = m_dir.path() + QStringLiteral("/share/");
    QDir().mkpath(source);
    // Needs no explicit time: the file is written now and so is newer than the local copy dated
    // 2020.
    QFile f(source + QStringLiteral("report.fr3"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("shared");
    f.close();
    writeLocal(QStringLiteral("report.fr3"), "local", Old);
    EXPECT_TRUE(UpdateWorkFile(QStringLiteral("report.fr3"), nullptr, QString(), source, false, false));
    EXPECT_EQ(QByteArray("shared"), readLocal(QStringLiteral("report.fr3")));
    // The same call again finds the copy no longer older than its source.
    EXPECT_FALSE(UpdateWorkFile(QStringLiteral("report.fr3"), nullptr, QString(), source, false, false));
    // The local folder being the executable's own folder copies nothing.
    EXPECT_FALSE(UpdateWorkFile(QStringLiteral("report.fr3"), nullptr, QString(), exeFolder(), true, false));
}

TEST(MainScripts, EachFailureIsLoggedAndShownAndTheNextScriptStillRuns)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("scripts.log"));
    QStringList ran;
    ScriptLinks links;
    // Shows the three outcomes of a runner: a returned text is an error, an exception is an error
    // too, and an empty string means success.
    links.run = [&](const QString& script) -> QString {
        ran << script;
        if (script == u"a.pas")
            return QStringLiteral("синтаксическая ошибка");
        if (script == u"b.pas")
            throw Exception(QStringLiteral("исключение"));
        return QString();
    };
    NoticeRecorder notices;
    {
        // The script switches come in three spellings, with the value after a space or after an
        // equals sign. SCRIPT2 stands before SCRIPT1, and b.pas is expected before c.pas, so
        // scripts run in command-line order and not by number.
        const TScopedSetting<QStringList> commandLine(
            SetAppCommandLine, {QStringLiteral("ostprice"), QStringLiteral("/SC"), QStringLiteral("a.pas"),
                                QStringLiteral("/SCRIPT2=b.pas"), QStringLiteral("/SCRIPT1"), QStringLiteral("c.pas"),
                                QStringLiteral("/SCRIPTLOG"), log});
        // Registered only within this block. The test below relies on having no runner.
        const TRegistration<IStartupLinks> registered(&links);
        RunMainScripts();
    }

    EXPECT_EQ((QStringList{QStringLiteral("a.pas"), QStringLiteral("b.pas"), QStringLiteral("c.pas")}), ran);
    EXPECT_EQ((QStringList{QStringLiteral(" |Ошибка при выполнении скрипта \"a.pas\":синтаксическая ошибка"),
                           QStringLiteral(" |Ошибка при выполнении скрипта \"b.pas\":исключение")}),
              notices.texts);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromLocal8Bit(f.readAll());
    // One line ending in CR LF for each failure, a.pas and b.pas. The successful c.pas adds none.
    EXPECT_EQ(2, text.count(QStringLiteral("\r\n"))) << text.toStdString();
}

TEST(MainScripts, NoScriptRunsNothingAndNoRunnerRefusesEachScript)
{
    QTemporaryDir dir;
    const QString log = dir.filePath(QStringLiteral("scripts.log"));
    NoticeRecorder notices;
    {
        const TScopedSetting<QStringList> commandLine(
            SetAppCommandLine, {QStringLiteral("ostprice"), QStringLiteral("/EXIT"), QStringLiteral("/SCRIPTLOG"), log});
        RunMainScripts();
    }
    // A log path alone does not create the file; there has to be a script to report on.
    EXPECT_FALSE(QFile::exists(log));
    EXPECT_TRUE(notices.texts.isEmpty());

    {
        const TScopedSetting<QStringList> commandLine(
            SetAppCommandLine, {QStringLiteral("ostprice"), QStringLiteral("/SC"), QStringLiteral("a.pas"),
                                QStringLiteral("/SCRIPTLOG"), log});
        RunMainScripts();
    }
    // With no runner registered the script is refused with a notice, and the refusal is also
    // logged.
    ASSERT_EQ(1, notices.texts.size());
    EXPECT_TRUE(notices.texts.first().contains(QStringLiteral("выполнение скриптов"))) << notices.texts.first().toStdString();
    EXPECT_TRUE(QFile::exists(log));
}

TEST(MaskedCommandLine, PasswordValuesInEveryForm)
{
    struct Case
    {
        QStringList args;
        const char* logged;
    };
    // The mask has five stars whatever the length of the value. In "/P /EXIT p" the next argument
    // is itself a switch, so nothing is masked, and a bare p is no switch because it lacks the
    // slash or dash. The same holds for p as a user name. An argument with a space is logged in
    // double quotes.
    const Case cases[] = {
        {{"/opt/ostprice", "/USER", "admin", "/PASSWORD", "s3cret"}, "/opt/ostprice /USER admin /PASSWORD *****"},
        {{"ostprice", "-p", "s3cret", "/EXIT"}, "ostprice -p ***** /EXIT"},
        {{"ostprice", "/PASS", "'s3 cret'"}, "ostprice /PASS *****"},
        {{"ostprice", "/PASSWORD=s3cret", "/DB=/x/y.fdb"}, "ostprice /PASSWORD=***** /DB=/x/y.fdb"},
        {{"ostprice", "-pass=s3cret"}, "ostprice -pass=*****"},
        {{"ostprice", "/P", "/EXIT", "p"}, "ostprice /P /EXIT p"},
        {{"ostprice", "/USER", "p", "/DATABASE", "/data/my base.fdb"}, "ostprice /USER p /DATABASE \"/data/my base.fdb\""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(QString::fromUtf8(c.logged), MaskedCommandLine(c.args)) << c.logged;
}
