/*
 * Checks that a download stopped halfway is resumed by a new downloader, or started again when
 * resuming would be wrong. The link between two downloaders is the temporary file on disk, since
 * each one is a separate object. The fixture serves one file from an in-process server, stops a
 * slow transfer midway, then runs another to its end and compares the counts, the request headers
 * and the file contents. stoppedDownload() requires that the target does not exist yet.
 */
#include "shell/WebFileDownloader.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "services/kmFiles.h"
#include "shell/tests/WebFileStandIn.h"
#include "testkit/ArchiveTestSupport.h"
#include "testkit/TempAppFolder.h"

#include <QFileInfo>

using archivetest::RecordingProgress;

namespace {

class WebFileDownloaderTest : public TempAppFolder
{
protected:
    void SetUp() override
    {
        TempAppFolder::SetUp();
        // The time is in whole seconds because Last-Modified carries nothing finer, and a test
        // compares it exactly with the saved file's time.
        m_server.Set(archivetest::noise(1 << 20, 7), QDateTime(QDate(2024, 3, 1), QTime(12, 0), Qt::UTC));
    }

    QString target() const { return path("out/prog.bin"); }

    // A download stopped once about a third of the file has come.
    void stoppedDownload()
    {
        // Pieces of 64 KiB with a 20 ms pause keep the transfer slow enough to be stopped midway.
        // The limit of 300 KiB is passed within the fifth piece, as 5 * 64 = 320.
        m_server.PauseMs = 20;
        m_server.PieceBytes = 64 * 1024;
        RecordingProgress progress;
        progress.stopWhen = [](const RecordingProgress& p) {
            return !p.positions.isEmpty() && p.positions.last() >= 300 * 1024;
        };
        TWebFileDownloader dl(m_server.Url(), target(), false);
        dl.SetProgressTarget(&progress);
        EXPECT_FALSE(dl.GetFile());
        // Taken from the file on disk and not from the last reported position, because a resume
        // can only build on what was saved.
        m_partial = GetFileSize(dl.LocalSaveFile());
        EXPECT_GT(m_partial, 0);
        EXPECT_LT(m_partial, m_server.Body.size());
        EXPECT_FALSE(QFileInfo::exists(target()));
        // Back to full speed, so that the next download is served in one go.
        m_server.PauseMs = 0;
        m_server.PieceBytes = 1 << 20;
    }

    // A download that runs to its end; returns the downloader's counts.
    std::pair<qint64, qint64> fullDownload(bool BackUp = false)
    {
        RecordingProgress progress;
        TWebFileDownloader dl(m_server.Url(), target(), BackUp);
        dl.SetProgressTarget(&progress);
        EXPECT_TRUE(dl.GetFile());
        EXPECT_FALSE(QFileInfo::exists(dl.LocalSaveFile()));
        return {dl.DownloadedBefore(), dl.Downloaded()};
    }

    const TScopedSetting<QString> m_temp{SetLocalTempDirValue, path("tmp")};
    WebFileStandIn m_server;
    qint64 m_partial = 0;
};

} // namespace

TEST_F(WebFileDownloaderTest, ANewDownloaderResumesWhereTheStoppedOneEnded)
{
    stoppedDownload();
    const auto [before, received] = fullDownload();
    EXPECT_EQ(m_partial, before);
    EXPECT_EQ(m_server.Body.size() - m_partial, received);
    // An open-ended range: with 327680 of 1048576 bytes saved the request says bytes=327680- and
    // 720896 bytes arrive.
    EXPECT_EQ(QStringLiteral("bytes=%1-").arg(m_partial), m_server.RangeHeaders.last());
    EXPECT_EQ(m_server.Body, readFile(target()));
    EXPECT_EQ(m_server.Date, QFileInfo(target()).lastModified().toUTC());
}

TEST_F(WebFileDownloaderTest, WithoutRangesOrWithAChangedServerFileItStartsFromZero)
{
    struct Case
    {
        const char* name;
        std::function<void(WebFileStandIn&)> change;
    };
    const Case cases[] = {
        {"no ranges", [](WebFileStandIn& s) { s.Ranges = false; }},
        {"changed file",
         [](WebFileStandIn& s) { s.Set(archivetest::noise(900 * 1024, 8), s.Date.addSecs(3600)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Undoes the first case's change; the target is removed as well because stoppedDownload()
        // expects none.
        m_server.Ranges = true;
        QFile::remove(target());
        stoppedDownload();
        c.change(m_server);
        const auto [before, received] = fullDownload();
        EXPECT_EQ(0, before);
        EXPECT_EQ(m_server.Body.size(), received);
        // The server records the header as it was sent, even when it ignores ranges. An empty
        // value therefore shows that the downloader itself asked for the whole file.
        EXPECT_EQ(QString(), m_server.RangeHeaders.last());
        EXPECT_EQ(m_server.Body, readFile(target()));
    }
}

TEST_F(WebFileDownloaderTest, ACompleteTemporaryFileIsMovedWithoutATransfer)
{
    // Run first so that what the downloader keeps about the server's file exists. The probe is
    // used only to learn the temporary file's path, and its partial content is then replaced by
    // the full body.
    stoppedDownload();
    TWebFileDownloader probe(m_server.Url(), target(), false);
    writeFile(probe.LocalSaveFile(), m_server.Body);
    const int gets = m_server.Gets;
    const auto [before, received] = fullDownload();
    // Only GET requests are counted, so the downloader may still ask for the headers.
    EXPECT_EQ(gets, m_server.Gets);
    EXPECT_EQ(0, received);
    EXPECT_EQ(m_server.Body, readFile(target()));
}

TEST_F(WebFileDownloaderTest, TheReplacedFileIsKeptAsOldOnlyWhenAsked)
{
    writeFile(path("out/prog.old"), "older still");
    // The order matters: the run without a backup must find "older still" untouched, and the run
    // with one then overwrites it with "previous".
    for (const bool backUp : {false, true}) {
        SCOPED_TRACE(backUp);
        writeFile(target(), "previous");
        fullDownload(backUp);
        EXPECT_EQ(m_server.Body, readFile(target()));
        EXPECT_EQ(backUp ? QByteArray("previous") : QByteArray("older still"), readFile(path("out/prog.old")));
    }
}

TEST_F(WebFileDownloaderTest, ErrorsNameTheirCause)
{
    // A temporary file longer than the server's with the same record: the size check refuses it.
    fullDownload();
    TWebFileDownloader dl(m_server.Url(), target(), false);
    // Four bytes too many, which is the + 4 in the expected message.
    writeFile(dl.LocalSaveFile(), m_server.Body + "tail");
    EXPECT_EQ(QStringLiteral("Полученный файл отличается по размеру от оригинала (%1, оригинал: %2). Копирование невозможно")
                  .arg(m_server.Body.size() + 4)
                  .arg(m_server.Body.size()),
              archivetest::exceptionText([&] { dl.GetFile(); }));

    // The server has no handler for this path, so the request fails and no target file may appear.
    TWebFileDownloader missing(m_server.Url(QStringLiteral("/none")), path("out/none.bin"), false);
    EXPECT_TRUE(archivetest::exceptionText([&] { missing.GetFile(); }).startsWith(QStringLiteral("Ошибка: ")));
    EXPECT_FALSE(QFileInfo::exists(path("out/none.bin")));
}
