/*
 * Checks TLogFile and the functions around it: where log files go, when a full one is moved aside,
 * and the exact text of an entry. An entry is written in one go by AddStr or built by CreateStr,
 * AddToStr and CloseStr, and the returned line is compared as well as the file. Tests of elapsed
 * time replace the tick counter with fakeTicks, so their numbers are exact. The last test drives
 * the same class and routines from a script.
 */
#include "services/LogFileUnit.h"
#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/kmStringUtilsCodePage.h"
#include "platform/script/fsScript.h"
#include "testkit/TempAppFolder.h"

#include <QRegularExpression>

namespace {

// Milliseconds, kept outside the fixture because SetLogTickCountFunc takes a plain function. The
// value outlives a test, so each user sets it before creating a log.
qint64 fakeTicks = 0;
qint64 fakeTickCount() { return fakeTicks; }

class LogFile : public TempAppFolder
{
protected:
    // Ends with a slash, so a file name can be appended directly.
    QString logs() const { return settings() + QStringLiteral("logs/"); }
};

// Fits the default separators, for example 2024.03.05 09:07:02.125. A test that changes
// FormatSettings needs its own pattern.
const QString timeRx = QStringLiteral(R"(\d{4}\.\d\d\.\d\d \d\d:\d\d:\d\d\.\d{3})");

} // namespace

TEST_F(LogFile, FullLogMovesAsideWhenOpened)
{
    struct Case
    {
        const char* name;
        qint64 size;
        // A file of this size or more is full: 100 of 100 bytes moves, 99 does not. Zero or a
        // negative number means no limit.
        qint64 max;
        bool createNew;
        bool withFirstAside; // common1.log already there
        const char* expectAside; // empty: not moved
    };
    const Case cases[] = {
        {"exactly full", 100, 100, false, false, "common1.log"},
        {"one byte short", 99, 100, false, false, ""},
        {"second roll-over", 150, 100, false, true, "common2.log"},
        {"limit 0", 150, 0, false, false, ""},
        {"negative limit", 150, -1, false, false, ""},
        {"create new", 150, 100, true, false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share one folder, so files left by the previous case would change which number
        // is free.
        QDir(logs()).removeRecursively();
        writeFile(logs() + "common.log", QByteArray(c.size, 'x'));
        if (c.withFirstAside)
            writeFile(logs() + "common1.log", "old");
        // The move happens in the constructor, before an entry is written.
        TLogFile log(QStringLiteral("common"), c.createNew, c.max);
        EXPECT_EQ(log.Filename(), logs() + "common.log");
        if (*c.expectAside) {
            EXPECT_FALSE(QFile::exists(logs() + "common.log"));
            // The size identifies the moved file as the old log.
            EXPECT_EQ(readFile(logs() + c.expectAside).size(), c.size);
            log.AddStr(QStringLiteral("new"));
            // The new entry alone takes 31 bytes: 23 for the time, two blanks, "new", one blank
            // and CR LF. More than that would mean old content stayed.
            EXPECT_LT(readFile(logs() + "common.log").size(), 40);
        } else {
            // With createNew, too, the constructor leaves the 150-byte file in place.
            EXPECT_EQ(readFile(logs() + "common.log").size(), c.size);
        }
        if (c.withFirstAside) {
            // An earlier file set aside is not overwritten; the next free number is used instead.
            EXPECT_EQ(readFile(logs() + "common1.log"), QByteArray("old"));
        }
    }
}

TEST_F(LogFile, NamesGetExtensionAndFolder)
{
    // A name without an extension gets ".log", and "a." does not end up with two dots. Relative
    // names go below logs(), absolute ones stay where they point.
    const struct
    {
        QString given;
        QString expected;
    } cases[] = {
        {QStringLiteral("common"), logs() + "common.log"},
        {QStringLiteral("a."), logs() + "a.log"},
        {QStringLiteral("savecashlog.log"), logs() + "savecashlog.log"},
        {QStringLiteral("backup/x"), logs() + "backup/x.log"},
        {path("elsewhere/my"), path("elsewhere/my.log")},
    };
    for (const auto& c : cases) {
        TLogFile log(c.given);
        EXPECT_EQ(log.Filename(), c.expected);
        // No entry has been written yet, so the constructor alone must have created the folder.
        EXPECT_TRUE(QFileInfo(QFileInfo(c.expected).absolutePath()).isDir()) << c.expected.toStdString();
    }
}

TEST_F(LogFile, EntriesAreOneTimedLineInUtf8WithCrLf)
{
    TLogFile log(QStringLiteral("entries"));
    const QString line = log.AddStr(QStringLiteral("abc"));
    // AddStr puts two blanks after the time and leaves one behind the text.
    EXPECT_TRUE(QRegularExpression(u'^' + timeRx + QStringLiteral("  abc $")).match(line).hasMatch())
        << line.toStdString();

    log.CreateStr(QStringLiteral("a"));
    log.AddToStr(QStringLiteral("b"));
    const QString steps = log.CloseStr(QStringLiteral("c"));
    // Steps are joined by single blanks, and CloseStr leaves none at the end, unlike AddStr.
    EXPECT_TRUE(steps.endsWith(QStringLiteral("  a b c"))) << steps.toStdString();
    // The entry stays after it is written: a further step extends it and writes it again.
    EXPECT_EQ(log.AddToStr(QStringLiteral("d")), steps + QStringLiteral(" d"));

    log.AddStr(QStringLiteral("Привет, мир"));
    const QByteArray bytes = readFile(log.Filename());
    const QList<QByteArray> lines = bytes.split('\n');
    // The step "d" has added no line of its own by now.
    ASSERT_EQ(lines.size(), 4); // three entries and the empty rest after the last CR LF
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(lines[i].endsWith('\r'));
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("  Привет, мир \r").toUtf8()));
    EXPECT_FALSE(bytes.startsWith("\xEF\xBB\xBF"));
}

TEST_F(LogFile, TimeFollowsTheProcessSeparators)
{
    QString line;
    {
        // FormatSettings belongs to the whole process. It is restored at the end of the block,
        // otherwise later entries would no longer fit timeRx.
        const TScopedValue formats(FormatSettings);
        FormatSettings.DateSeparator = u'/';
        FormatSettings.TimeSeparator = u'-';
        line = TLogFile(QStringLiteral("sep")).AddStr(QStringLiteral("x"));
    }
    // The blank between date and time and the point before the milliseconds do not follow the
    // settings.
    EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}/\d\d/\d\d \d\d-\d\d-\d\d\.\d{3}  x $)")).match(line).hasMatch())
        << line.toStdString();
}

TEST_F(LogFile, StepsEndWithElapsedTimeSinceLastMark)
{
    const TScopedSetting tickCount(SetLogTickCountFunc, &fakeTickCount);
    // Must be set before the log exists, since the first interval is counted from here.
    fakeTicks = 1000;
    TLogFile log(QStringLiteral("times"));
    log.SetShowInterval(true);
    fakeTicks = 1250;
    log.CreateStr(QStringLiteral("запрос"));
    fakeTicks = 1400;
    // 1400 - 1000 = 400: starting the entry at 1250 did not set a mark. Closing it does, so the
    // next one shows 1410 - 1400 = 10.
    EXPECT_TRUE(log.CloseStr(QStringLiteral("готово")).endsWith(QStringLiteral("  запрос готово  < 400 мс.")));
    fakeTicks = 1410;
    EXPECT_TRUE(log.AddStr(QStringLiteral("x")).endsWith(QStringLiteral("  x   < 10 мс.")));
    log.SetShowInterval(false);
    fakeTicks = 5000;
    EXPECT_TRUE(log.AddStr(QStringLiteral("y")).endsWith(QStringLiteral("  y ")));
    log.SetShowInterval(true);
    // 5000 - 1410 = 3590: neither the entry written with intervals off nor switching them on again
    // moved the mark.
    EXPECT_TRUE(log.AddStr(QStringLiteral("z")).endsWith(QStringLiteral("< 3590 мс.")));
}

TEST_F(LogFile, SaveToLogWithoutNameWritesCommonLog)
{
    // An empty name means common.log, and the second call appends to the same file.
    SaveToLog(QString(), QStringLiteral("one"));
    SaveToLog(QStringLiteral("common"), QStringLiteral("two"));
    const QByteArray bytes = readFile(logs() + "common.log");
    EXPECT_TRUE(bytes.contains("  one \r\n"));
    EXPECT_TRUE(bytes.endsWith("  two \r\n"));
    EXPECT_EQ(GetLogFilesDir(), logs());
}

TEST_F(LogFile, LogCurrentExceptionWritesWhereAndMessage)
{
    try {
        throw Exception(QStringLiteral("Нет файла"));
    } catch (...) {
        // Takes the message from the exception being handled, so it has to be called inside the
        // catch block.
        LogCurrentException(QStringLiteral("closing"));
    }
    try {
        // A thrown value that is no exception object has no message, and the log gets a general
        // text instead.
        throw 42;
    } catch (...) {
        LogCurrentException(QStringLiteral("saving"));
    }
    const QString text = QString::fromUtf8(readFile(logs() + "common.log"));
    EXPECT_TRUE(text.contains(QStringLiteral("  closing: Нет файла \r\n"))) << text.toStdString();
    EXPECT_TRUE(text.endsWith(QStringLiteral("  saving: Неизвестная ошибка \r\n"))) << text.toStdString();
}

TEST_F(LogFile, UnwritableLogDropsEntryButReturnsIt)
{
    // A plain file stands where the log needs a folder, so the folder cannot be created.
    writeFile(path("blocker"), "file, not a folder");
    TLogFile log(path("blocker/inner"));
    // Neither the constructor nor AddStr may throw: logging must not stop the caller, who still
    // gets the line.
    EXPECT_TRUE(log.AddStr(QStringLiteral("lost")).endsWith(QStringLiteral("  lost ")));
}

TEST_F(LogFile, SqlLogNames)
{
    EXPECT_EQ(GetSQLLogFilesDir(), logs() + "SQL/");
    EXPECT_EQ(GetSQLLogFileName(QStringLiteral("x")), logs() + "SQL/x.sql");
    // Asking for the name already creates the folder, so a caller can write the file straight
    // away.
    EXPECT_TRUE(QFileInfo(logs() + "SQL").isDir());
    EXPECT_EQ(GetSQLLogFileName(QStringLiteral("x.txt")), logs() + "SQL/x.txt");
    // An absolute path comes back unchanged, without ".sql" added, but its folder is created as
    // well.
    EXPECT_EQ(GetSQLLogFileName(path("t/y")), path("t/y"));
    EXPECT_TRUE(QFileInfo(path("t")).isDir());
}

TEST_F(LogFile, ScriptsUseTheClassAndTheRoutines)
{
    const TScopedSetting tickCount(SetLogTickCountFunc, &fakeTickCount);
    // The clock stands still at 0, so the interval in the script's line is exactly 0.
    fakeTicks = 0;
    TfsScript script;
    // Makes the registered classes and routines known to the script, so it has to come before Run.
    script.AddRegisteredModules();
    script.Lines = QStringList{
        QStringLiteral("var L: TLogFile; Dir, Line: string; Shown: Boolean;"),
        QStringLiteral("begin"),
        QStringLiteral("  L := TLogFile.Create('scripted');"),
        QStringLiteral("  L.ShowInterval := True;"),
        QStringLiteral("  Shown := L.ShowInterval;"),
        QStringLiteral("  L.CreateStr('шаг');"),
        QStringLiteral("  L.AddToStr('два');"),
        QStringLiteral("  Line := L.CloseStr('три');"),
        QStringLiteral("  L.Free;"),
        QStringLiteral("  SaveToLog('', 'из скрипта');"),
        QStringLiteral("  Dir := GetLogFilesDir;"),
        QStringLiteral("end."),
    };
    // Stops here on failure, because the variables read below have their values only after a
    // complete run.
    ASSERT_TRUE(script.Run()) << script.ErrorMsg.toStdString() << ' ' << script.ErrorPos.toStdString();
    EXPECT_EQ(script.GetVariable(QStringLiteral("Dir")).toString(), logs());
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Shown")).toBool());
    EXPECT_TRUE(script.GetVariable(QStringLiteral("Line")).toString().endsWith(QStringLiteral("  шаг два три  < 0 мс.")));
    // The file holds the same text that CloseStr returned to the script, followed by CR LF.
    EXPECT_TRUE(readFile(logs() + "scripted.log").endsWith(QStringLiteral("  шаг два три  < 0 мс.\r\n").toUtf8()));
    EXPECT_TRUE(readFile(logs() + "common.log").endsWith(QStringLiteral("  из скрипта \r\n").toUtf8()));
}
