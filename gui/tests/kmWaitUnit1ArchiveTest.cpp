// The wait window driving the archive routines (core/kmZIPUnit.h).
#include "core/kmZIPUnit.h"

#include "core/Exception.h"
#include "gui/kmWaitUnit1.h"
#include "testkit/ArchiveTestSupport.h"

#include <QTemporaryDir>

using namespace archivetest;

// Packs the same two files as 7z and as zip with one wait, then extracts both archives with that
// wait already stopped.
TEST(ArchiveWait, TheWaitWindowShowsTheWorkAndItsStopButtonCancels)
{
    QTemporaryDir tmp;
    const QString base = tmp.path() + QStringLiteral("/in");
    writeFile(base + QStringLiteral("/a.txt"), "a");
    writeFile(base + QStringLiteral("/big.bin"), noise(1024 * 1024, 60));
    TMyWait wait(QStringLiteral("Архивация"), nullptr, nullptr, true);

    const QString archive = tmp.path() + QStringLiteral("/w.7z");
    SevenZipAdd(archive, QStringLiteral("a.txt;big.bin"), base, 0, QString(), 0, 0, 0, &wait);
    EXPECT_EQ(wait.Text(), QStringLiteral("Архивация"));
    EXPECT_EQ(wait.AdvancedText(), QStringLiteral("Упаковка файлов"));
    EXPECT_EQ(wait.ProgressBarMax(), 100);
    // The progress ends at its maximum, on a scale of 100.
    EXPECT_EQ(wait.ProgressBarPos(), 100);

    const QString zip = tmp.path() + QStringLiteral("/w.zip");
    ZipAdd(zip, QStringLiteral("a.txt;big.bin"), base, false, &wait);
    EXPECT_EQ(wait.Text(), QStringLiteral("Архивация"));
    // The zip routine puts the name of the file being packed in the second line, so the last one
    // remains there.
    EXPECT_EQ(wait.AdvancedText(), QStringLiteral("big.bin"));

    // The stop is set before either extraction begins. Both must notice it, raise EAbort and leave
    // no big.bin behind.
    wait.SetStopped(true);
    TSevenZipEvents slow;
    // Sleeping in each progress report stretches the extraction, so the work is still going on
    // when the wait is asked.
    slow.OnArchiveProgress = [](qint64, qint64) { QThread::msleep(40); };
    const QString out = tmp.path() + QStringLiteral("/out");
    EXPECT_THROW(SevenZipExtract(archive, out, QString(), QString(), QString(), &wait, slow), EAbort);
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/big.bin")));
    EXPECT_THROW(ZipExtractFiles(zip, out, QString(), QString(), &wait), EAbort);
    EXPECT_FALSE(QFileInfo::exists(out + QStringLiteral("/big.bin")));
}
