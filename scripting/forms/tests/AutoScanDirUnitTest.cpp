/*
 * Runs TAutoScanDirs on real folders inside a temporary application folder and checks which files
 * its command was handed. A small script serves as the command and appends one line per run to a
 * text file, which handed() reads back and empties. A test first stores its rows with storeRows(),
 * then writes files, then scans, because item() and run() look folders up in the stored list.
 * Tests that need exact steps take the queued look off the process stack and call the handler
 * through run(); the watcher test pumps the event loop instead.
 */
#include "scripting/forms/AutoScanDirUnit.h"

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "services/ActiveProcessUnit.h"
#include "shell/IniUnit.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"
#include "testkit/TempAppFolder.h"

#include <QDir>
#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>
#include <memory>
#include <tuple>
#include <gtest/gtest.h>

namespace {

// One test's output file, recording script and scanner. The scanner is made last, when folder,
// settings and script are in place, and goes before the settings are freed.
class AutoScan : public TempAppFolder
{
protected:
    void SetUp() override
    {
        TempAppFolder::SetUp();
        // The tests scan straight after writing a file, so no waiting time may apply.
        AppIniFile().SetScanDirsDelay(0);
        out = path("handed.txt");
        script = path("take.pas");
        // The script loads this file before adding its line, so it has to exist before the first
        // run, even if empty.
        writeFile(out, QByteArray());
        // The script declares FileNameList, AliasName and DirName but never assigns them, so what
        // it records are the values set from outside. One arg() call fills both %1 marks, so it
        // loads and saves the same file.
        writeFile(script, QStringLiteral("var L: TStringList; FileNameList, AliasName, DirName: string;\nbegin\n  L := TStringList.Create;\n"
                                         "  L.LoadFromFile('%1');\n"
                                         "  L.Add(FileNameList + '|' + AliasName + '|' + DirName);\n"
                                         "  L.SaveToFile('%1');\n  L.Free;\nend.")
                              .arg(out)
                              .toUtf8());
        dirs = std::make_unique<TAutoScanDirs>();
    }
    void TearDown() override
    {
        dirs.reset();
        // The settings of this test's folder go with it.
        FreeAppIniFile();
    }

    // Stores the folder list: rows of folder (relative to the temporary folder), alias, command kind;
    // every row runs Runs (the recording script when empty).
    void storeRows(const QList<std::tuple<QString, QString, int>>& rows, const QString& runs = QString())
    {
        TClientDataSet cds;
        dirs->GetAutoScanDirIni(cds);
        // Emptied first, so each call replaces the list and a second call can reorder the rows.
        while (cds.RecordCount() > 0)
            cds.Delete();
        for (const auto& [dir, alias, command] : rows) {
            cds.Append();
            cds.FieldByName(QStringLiteral("DirName"))->SetAsString(path(dir));
            cds.FieldByName(QStringLiteral("AliasName"))->SetAsString(alias);
            cds.FieldByName(QStringLiteral("DirCommand"))->SetAsInteger(command);
            cds.FieldByName(QStringLiteral("DirFileName"))->SetAsString(runs.isEmpty() ? script : runs);
            cds.Post();
        }
        dirs->SaveAutoScanDirIni(cds);
        // Saving alone changes only the stored list; this call makes the scanner take it up, so
        // Items() is current when storeRows returns.
        dirs->CheckAutoScanDir();
    }
    // The watched item of a folder given relative to the temporary folder, or nullptr when it is
    // not watched. run() passes the result on unchecked, so its folder must be in the list.
    TAutoScanWatchItem* item(const QString& dir) const
    {
        for (TAutoScanWatchItem* i : dirs->Items())
            if (i->Dir == QDir::cleanPath(path(dir)))
                return i;
        return nullptr;
    }
    // What the command received since the last call, one line per run.
    QStringList handed()
    {
        // The script's string list writes the ANSI code page.
        const QString text = QStringDecoder("windows-1251").decode(readFile(out));
        // The script adds to what it finds, so without this the lines already returned would come
        // back on the next call.
        writeFile(out, QByteArray());
        QStringList lines = text.split(u'\n', Qt::SkipEmptyParts);
        for (QString& l : lines) {
            if (l.endsWith(u'\r'))
                l.chop(1);
            // The temporary folder's name differs from run to run; with it cut to "~/" the
            // expected lines can be fixed texts.
            l.replace(path(QString()), QStringLiteral("~/"));
        }
        return lines;
    }
    // Calls the handler directly instead of waiting for the process stack to reach it.
    void run(const QString& dir) { dirs->ProcessAutoScanDir(item(dir)); }

    QString out;
    QString script;
    std::unique_ptr<TAutoScanDirs> dirs;
};

// b.txt is written before a.txt, yet the names arrive sorted and joined with ";". The three runs
// hand over the two root files, then sub/c.txt, then nothing.
TEST_F(AutoScan, RootFilesFirstThenASubFolderOnTheNextRun)
{
    storeRows({{"in", "Поставщик", 3}, {"off", "Выключен", 0}});
    ASSERT_EQ(1, dirs->Items().size()) << "a row with command 0 is not watched";
    EXPECT_TRUE(dirs->WatcherActive());
    EXPECT_EQ(1, ProcessStackCount()) << "a first look at the folder is queued";
    EXPECT_FALSE(QFileInfo::exists(path("off"))) << "nor created";
    writeFile(path("in/b.txt"), "b");
    writeFile(path("in/a.txt"), "a");
    writeFile(path("in/sub/c.txt"), "c");
    // Takes the count from 1 to 0, so the 1 expected after the first run can only come from that
    // run.
    RemoveFromProcessStack(NotifyEvent(dirs.get(), &TAutoScanDirs::ProcessAutoScanDir));

    run("in");
    EXPECT_EQ(QStringList{"~/in/a.txt;~/in/b.txt|Поставщик|~/in/"}, handed());
    EXPECT_EQ(1, ProcessStackCount()) << "queued again for the sub-folder";
    run("in");
    EXPECT_EQ(QStringList{"~/in/sub/c.txt|Поставщик|~/in/"}, handed());
    run("in");
    EXPECT_EQ(QStringList(), handed()) << "nothing new";
    RemoveFromProcessStack(NotifyEvent(dirs.get(), &TAutoScanDirs::ProcessAutoScanDir));
    EXPECT_EQ(0, ProcessStackCount());
}

TEST_F(AutoScan, ALockedFileWaitsAndNothingRunsWhileBusy)
{
    storeRows({{"in", "A", 3}});
    RemoveFromProcessStack(NotifyEvent(dirs.get(), &TAutoScanDirs::ProcessAutoScanDir));
    writeFile(path("in/held.txt"), "being written");
    // Stands for a program still writing the file. An flock lock belongs to this open descriptor,
    // so it also conflicts with a second open in the same process.
    const int fd = ::open(QFile::encodeName(path("in/held.txt")).constData(), O_RDWR);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(0, ::flock(fd, LOCK_EX));
    run("in");
    EXPECT_EQ(QStringList(), handed());
    EXPECT_EQ(1, ProcessStackCount()) << "tried again later";
    EXPECT_FALSE(TempAppFolder::readFile(TAutoScanDirs::HandledFileName(path("in"))).contains("held"))
        << "not in the handled list before it is handed on";
    ::close(fd);
    {
        // The file lock is already released here, so the marker alone holds the file back. The
        // entry of the locked run is still queued, hence a count of 2.
        const TActiveProcess busy;
        run("in");
        EXPECT_EQ(QStringList(), handed()) << "nothing under a busy marker";
        EXPECT_EQ(2, ProcessStackCount()) << "only queued again";
    }
    run("in");
    EXPECT_EQ(QStringList{"~/in/held.txt|A|~/in/"}, handed());
    RemoveFromProcessStack(NotifyEvent(dirs.get(), &TAutoScanDirs::ProcessAutoScanDir));
}

TEST_F(AutoScan, RewrittenFilesGoAgainReadOnesAndReorderedRowsDoNot)
{
    storeRows({{"one", "Первый", 3}, {"two", "Второй", 3}});
    RemoveFromProcessStack(NotifyEvent(dirs.get(), &TAutoScanDirs::ProcessAutoScanDir));
    writeFile(path("one/x.txt"), "x");
    writeFile(path("two/y.txt"), "y");
    run("one");
    run("two");
    EXPECT_EQ((QStringList{"~/one/x.txt|Первый|~/one/", "~/two/y.txt|Второй|~/two/"}), handed());

    // Read, its access time moved: not new.
    QFile x(path("one/x.txt"));
    ASSERT_TRUE(x.open(QIODevice::ReadOnly));
    x.readAll();
    // Moved a whole day, so a scan that compared access times would surely take the file for new.
    ASSERT_TRUE(x.setFileTime(QDateTime::currentDateTime().addDays(1), QFileDevice::FileAccessTime));
    x.close();
    // The rows in the other order.
    storeRows({{"two", "Второй", 3}, {"one", "Первый", 3}});
    RemoveFromProcessStack(NotifyEvent(dirs.get(), &TAutoScanDirs::ProcessAutoScanDir));
    // "one" was row 0 and is now row 1. The handled list is found by folder path, not by row
    // number, so the files stay known.
    EXPECT_EQ(1, item("one")->Index);
    run("one");
    run("two");
    EXPECT_EQ(QStringList(), handed());

    // Rewritten with the same size and a new write time; the other deleted.
    {
        QFile w(path("one/x.txt"));
        // "z" is as long as the "x" it replaces, one byte, so the size cannot show the change and
        // the write time has to.
        ASSERT_TRUE(w.open(QIODevice::WriteOnly | QIODevice::Truncate));
        w.write("z");
        ASSERT_TRUE(w.setFileTime(QDateTime::currentDateTime().addSecs(120), QFileDevice::FileModificationTime));
    }
    QFile::remove(path("two/y.txt"));
    run("one");
    run("two");
    EXPECT_EQ(QStringList{"~/one/x.txt|Первый|~/one/"}, handed());
    EXPECT_EQ(QByteArray(), TempAppFolder::readFile(TAutoScanDirs::HandledFileName(path("two"))))
        << "the deleted file's line went";
}

TEST_F(AutoScan, TheWatcherHandsANewFileOnByItself)
{
    storeRows({{"watched", "W", 3}});
    // Waits until the queued first look is over; otherwise that look could find the new file and
    // the watcher would not be tested.
    EXPECT_TRUE(PumpUntil([] { return ProcessStackCount() == 0; }, 5000)) << "the first look ran";
    // The folder "deep" is new too, so the watcher has to cover sub-folders that appear later.
    writeFile(path("watched/deep/new.txt"), "n");
    EXPECT_TRUE(PumpUntil([&] { return QFileInfo(out).size() > 0; }, 10000));
    EXPECT_EQ(QStringList{"~/watched/deep/new.txt|W|~/watched/"}, handed());
}

TEST_F(AutoScan, AFailingCommandFilesAnErrorNotification)
{
    TempDatabase database;
    // Declared after the database, so it is destroyed first, while the database still exists.
    TDM dm(QCoreApplication::instance());
    dm.UIBDB()->setDatabaseName(database.path());
    dm.FibDB()->setDatabaseName(database.path());
    dm.Connect(false);
    const QString failing = path("fail.pas");
    // UTF-8 with its mark: a script file without one is read in the ANSI code page.
    writeFile(failing, "\xEF\xBB\xBF" + QStringLiteral("begin raise Exception.Create('нет связи'); end.").toUtf8());
    storeRows({{"in", "A", 3}}, failing);
    RemoveFromProcessStack(NotifyEvent(dirs.get(), &TAutoScanDirs::ProcessAutoScanDir));
    writeFile(path("in/a.txt"), "a");
    run("in");
    QStringList row;
    for (const QVariant& v : dm.QueryValues(QStringLiteral("select notify_log_type, msg, subject from notify_logs "
                                                           "where sender is null")))
        row << v.toString();
    // The text raised by the script arrives unchanged as the message, under a fixed subject.
    EXPECT_EQ((QStringList{"1", "нет связи", "Ошибка при работе с каталогом: "}), row);
    EXPECT_TRUE(TempAppFolder::readFile(TAutoScanDirs::HandledFileName(path("in"))).contains("a.txt"))
        << "handed on once, whatever the command made of it";
}

TEST_F(AutoScan, TheOlderXmlListIsConvertedOnce)
{
    {
        TClientDataSet old;
        // Called for the dataset's fields; the row is then saved as XML under the older list's
        // name.
        dirs->GetAutoScanDirIni(old);
        old.Append();
        old.FieldByName(QStringLiteral("DirName"))->SetAsString(path("mail"));
        old.FieldByName(QStringLiteral("AliasName"))->SetAsString(QStringLiteral("Почта"));
        old.FieldByName(QStringLiteral("DirCommand"))->SetAsInteger(3);
        old.FieldByName(QStringLiteral("DirFileName"))->SetAsString(script);
        old.Post();
        old.SaveToFile(GetAppLocalDataFolder() + QStringLiteral("AutoScanFiles.xml"), dfXML);
    }
    // Finds only the XML list, converts it and removes it, then watches the converted row.
    dirs->CheckAutoScanDir();
    RemoveFromProcessStack(NotifyEvent(dirs.get(), &TAutoScanDirs::ProcessAutoScanDir));
    EXPECT_FALSE(QFile::exists(GetAppLocalDataFolder() + QStringLiteral("AutoScanFiles.xml")));
    EXPECT_TRUE(QFile::exists(TAutoScanDirs::ListFileName()));
    ASSERT_EQ(1, dirs->Items().size());
    EXPECT_EQ(QStringLiteral("Почта"), dirs->Items().constFirst()->AliasName);
    EXPECT_TRUE(QFileInfo(path("mail")).isDir()) << "a missing folder is made";
}

TEST_F(AutoScan, AFolderDeletedWhileWatchedIsMadeAgain)
{
    storeRows({{"gone", "G", 3}});
    RemoveFromProcessStack(NotifyEvent(dirs.get(), &TAutoScanDirs::ProcessAutoScanDir));
    ASSERT_TRUE(QDir(path("gone")).removeRecursively());
    // This run has no file to hand on; it makes the folder again, and the next one finds late.txt
    // there.
    run("gone");
    EXPECT_TRUE(QFileInfo(path("gone")).isDir());
    EXPECT_TRUE(dirs->WatcherActive());
    writeFile(path("gone/late.txt"), "l");
    run("gone");
    EXPECT_EQ(QStringList{"~/gone/late.txt|G|~/gone/"}, handed());
}

TEST_F(AutoScan, NothingEnabledSwitchesTheWatcherOff)
{
    storeRows({{"off", "X", 0}});
    EXPECT_FALSE(dirs->WatcherActive());
    EXPECT_TRUE(dirs->Items().isEmpty());
    // The function sets the new folder and returns the one it replaced, which is what is needed to
    // put the setting back.
    const TScopedSetting<QString> std([](QString v) {
        const QString before = AppIniFile().GetStdScanDir();
        AppIniFile().SetStdScanDir(v);
        return before;
    }, path("std"));
    // The new setting takes effect with this check. The watcher now runs although the only row is
    // still disabled.
    dirs->CheckAutoScanDir();
    EXPECT_TRUE(dirs->WatcherActive()) << "on, with no items, for the integration folder";
    EXPECT_TRUE(dirs->Items().isEmpty());
}

} // namespace
