/*
 * Runs the folder copying thread on real temporary folders and checks the files it leaves, its
 * counters and its notices. The fixture builds a thread between an "other" and a "local" folder,
 * and its OnTerminate handler records how each run ended. Tests start the thread and then pump
 * events until that record arrives and the count of running copies is back to zero, so the
 * assertions look at a finished run. Covered are both directions, stopping and resuming, foreign
 * leftovers, a missing source and an empty local folder.
 */
#include "exchange/CopyThread.h"
#include "exchange/tests/FtpTestFiles.h"

#include "services/NoticeHook.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace {

class CopyThread : public TempAppFolder
{
protected:
    QString other(const QString& Name = QString()) const { return path("other/" + Name); }
    QString local(const QString& Name = QString()) const { return path("local/" + Name); }

    // wmRead copies from other() to local() and wmWrite the other way round. The results are
    // copied out inside OnTerminate, so tests read ends and messages and need not touch the thread
    // object after it has finished.
    TkmCopyFilesThread* thread(TWorkMode Mode = TWorkMode::wmRead)
    {
        auto* t = new TkmCopyFilesThread;
        t->Directory = other();
        t->LocalDirectory = local();
        t->WorkMode = Mode;
        t->OnTerminate = [this](QObject* Sender) {
            auto* s = static_cast<TkmCopyFilesThread*>(Sender);
            ends.push_back({s->ResultFilesCount(), s->StoppedByError(), s->StoppedByUser()});
            messages << s->ExceptionMessage();
        };
        return t;
    }

    // Waits until Count runs have ended and no copy is active, for at most a minute. The short
    // extra pumping gives an unexpected further run time to report, which the exact comparison
    // then catches. The comparison is with the total size of ends, so a test that calls this twice
    // has to clear ends in between.
    void runTo(TkmCopyFilesThread* T, size_t Count = 1)
    {
        T->Start();
        ASSERT_TRUE(PumpUntil([&] { return ends.size() >= Count && kmCFGetCount() == 0; }, 60000));
        PumpEvents(50);
        EXPECT_EQ(Count, ends.size());
        EXPECT_EQ(0, kmCFGetCount());
    }

    struct End
    {
        int Files;
        bool ByError;
        bool ByUser;
    };
    std::vector<End> ends;
    QStringList messages;
    QStringList notices;
    // Collects notices as "title|text", which is why the expected strings begin with " |". It is
    // declared last and so destroyed first, while the list it writes to still exists.
    const TScopedSetting<NoticeFunc> noticeHook{
        SetNoticeFunc, [this](const QString& m, const QString& h, int, int) { notices << h + u'|' + m; }};
};

TEST_F(CopyThread, ByteByByteCopyOfATreeBothWays)
{
    const QByteArray data = randomBytes(5000, 3);
    for (const TWorkMode mode : {TWorkMode::wmRead, TWorkMode::wmWrite}) {
        SCOPED_TRACE(int(mode));
        // Both folders and the records are cleared, as the second direction would otherwise find
        // the files of the first.
        ends.clear();
        QDir(other()).removeRecursively();
        QDir(local()).removeRecursively();
        const bool read = mode == TWorkMode::wmRead;
        const QString from = read ? other() : local();
        const QString to = read ? local() : other();
        writeFile(from + "a.bin", data);
        writeFile(from + "empty.flag", QByteArray());
        writeFile(from + "sub/b.txt", "beta");
        // Five files are written but four are expected: one with the temporary extension is never
        // taken as a source.
        writeFile(from + "stale.KMCFTMP", "never copied");
        // Qt reads a path that starts with a colon as a resource, so this name checks that the
        // file is opened by its full path.
        writeFile(from + ":lead.txt", "not a resource");
        TkmCopyFilesThread* t = thread(mode);
        t->SendBufferSize = 1;
        t->UseDateAsSubDir = true;
        runTo(t);
        const QString d = TransferDateSubDir() + u'/';
        // The date folder is put inside each file's own folder, giving sub/<date>/b.txt and not
        // <date>/sub/b.txt.
        EXPECT_EQ(QStringList({d + ":lead.txt", d + "a.bin", d + "empty.flag", "sub/" + d + "b.txt"}), filesUnder(to));
        EXPECT_EQ("not a resource", readFile(to + d + ":lead.txt"));
        EXPECT_TRUE(readFile(to + d + "a.bin") == data);
        EXPECT_EQ(4, ends[0].Files);
        const QString done = read ? QStringLiteral("Процедура чтения из каталога завершена. Скопировано файлов: 4")
                                  : QStringLiteral("Процедура записи в каталог завершена. Скопировано файлов: 4");
        EXPECT_TRUE(notices.contains(QStringLiteral(" |") + done)) << notices.join(u'\n').toStdString();
    }
}

TEST_F(CopyThread, StopBetweenStepsLeavesTheTemporaryFileForALaterResume)
{
    // Three mebibytes sent one byte at a time take long enough for the stop request to arrive
    // while the file is still incomplete.
    const QByteArray data = randomBytes(3 << 20, 4);
    writeFile(other("big.bin"), data);
    TkmCopyFilesThread* t = thread();
    t->SendBufferSize = 1;
    t->Start();
    // The stop is requested only once something has appeared in the local folder; an earlier stop
    // would leave no temporary file to examine.
    ASSERT_TRUE(PumpUntil([&] { return !filesUnder(local()).isEmpty(); }, 20000));
    t->RequestStop();
    ASSERT_TRUE(PumpUntil([&] { return ends.size() == 1 && kmCFGetCount() == 0; }, 20000));
    PumpEvents(50);
    EXPECT_TRUE(ends[0].ByUser);
    EXPECT_FALSE(ends[0].ByError);
    EXPECT_FALSE(QFileInfo::exists(local("big.bin")));
    const QStringList left = filesUnder(local());
    ASSERT_EQ(1, left.size());
    EXPECT_TRUE(left[0].endsWith(".KMCFTMP"));
    const qint64 partial = QFileInfo(local(left[0])).size();
    EXPECT_LT(partial, data.size());
    EXPECT_TRUE(notices.contains(QStringLiteral(" |Операция чтения из каталога остановлена пользователем")));

    // The next run goes on from there.
    ends.clear();
    TkmCopyFilesThread* again = thread();
    again->SendBufferSize = 1 << 20;
    runTo(again);
    // The finished file is the only one left, so the temporary file of the stopped run is gone as
    // well.
    EXPECT_EQ(QStringList{"big.bin"}, filesUnder(local()));
    EXPECT_TRUE(readFile(local("big.bin")) == data);
}

TEST_F(CopyThread, LeftoverOfAnotherVersionIsNotResumed)
{
    writeFile(other("a.txt"), "current");
    // The leftover is named with the number 5 and a time in 2020, neither of which fits the
    // seven-byte source written just now. The run must therefore start from the beginning and
    // leave this file unchanged.
    const QString stale = local(TransferTempName("_KMCFTEMP_", "a.txt", 5, QDateTime(QDate(2020, 1, 1), QTime(1, 2, 3)), ".KMCFTMP"));
    writeFile(stale, "stale");
    runTo(thread());
    EXPECT_EQ("current", readFile(local("a.txt")));
    EXPECT_EQ("stale", readFile(stale));
}

TEST_F(CopyThread, MissingSourceFolder)
{
    // Without the rule nothing is copied and nothing fails.
    TkmCopyFilesThread* quiet = thread();
    quiet->FailIfNotSrcDirExists = false;
    runTo(quiet);
    EXPECT_FALSE(ends[0].ByError);
    EXPECT_EQ(0, ends[0].Files);

    // With it, an error that MaxErrorCount 1 tries twice.
    ends.clear();
    TkmCopyFilesThread* failing = thread();
    failing->RestartOnError = true;
    // One error is allowed beyond the first attempt, so two runs end in error and both are
    // recorded.
    failing->MaxErrorCount = 1;
    runTo(failing, 2);
    // Another second of pumping shows that no third attempt follows.
    PumpEvents(1000);
    EXPECT_EQ(2u, ends.size());
    EXPECT_TRUE(ends[0].ByError && ends[1].ByError);
}

TEST_F(CopyThread, EmptyLocalFolderIsRefused)
{
    TkmCopyFilesThread* t = thread();
    t->LocalDirectory.clear();
    runTo(t);
    EXPECT_TRUE(ends[0].ByError);
    // value(0) gives an empty text when nothing was recorded, so a missing message fails the
    // comparison instead of reading past the end of the list.
    EXPECT_EQ(QStringLiteral("Локальный каталог не указан"), messages.value(0));
}

} // namespace
