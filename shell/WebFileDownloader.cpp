/*
 * Downloads one URL into a file by way of a temporary file, resuming an earlier partial transfer
 * when the server allows it. GetFile sets the order: fetchHeaders learns the size, date and range
 * support, the saved state of the last attempt decides where to start, transfer appends the body,
 * finish stamps the date, and the size is checked before the target is touched. A stop by the user
 * gives false and a failure throws; either way the temporary file stays for the next call to
 * judge.
 */
#include "shell/WebFileDownloader.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/WaitWindow.h"
#include "core/kmStringUtilsConv.h"
#include "dbkit/SynapseAdvUnit.h"
#include "gui/kmConfirmUnit.h"
#include "services/CurlTransfer.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <cmath>

namespace {

// Used for the header requests and the connection; divided by 1000 it also gives the transfer's
// stall limit of 100 seconds.
constexpr int HttpTimeoutMs = 100000;
// The progress is told and the stop asked at most this often.
constexpr qint64 ProgressStepMs = 100;

const QString StateDateKey = QStringLiteral("FileDate");
const QString StateSizeKey = QStringLiteral("FileSize");

// The clock starts at the first call, so the value has meaning only as a difference between two
// calls. Changes of the system time don't disturb it.
qint64 tickMs()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

// An empty temporary file in place of whatever was there.
void makeEmpty(const QString& Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Не могу создать временный файл ") + Path);
}

} // namespace

// The target is made absolute because the full path is also its section name in the state file: a
// relative one would change with the working directory. Both folders are created here, before any
// transfer.
TWebFileDownloader::TWebFileDownloader(const QString& AURL, const QString& ASaveFileName, bool BackUpIfExists)
    : FUrl(AURL), FFileName(QFileInfo(ASaveFileName).absoluteFilePath()), FMakeBackUp(BackUpIfExists)
{
    const QString tempFolder = QDir(GetLocalTempDir()).filePath(QStringLiteral("webfiledownloader")) + u'/';
    FLocalSaveFile = tempFolder + QFileInfo(FFileName).fileName() + QStringLiteral(".httptmp");
    QDir().mkpath(QFileInfo(FFileName).absolutePath());
    QDir().mkpath(tempFolder);
}

TWebFileDownloader::~TWebFileDownloader() = default;

QString TWebFileDownloader::StateFileName()
{
    return GetAppLocalDataFolder() + QStringLiteral("WebFileDownloader.ini");
}

qint64 TWebFileDownloader::InetFileSize()
{
    if (!FHeadersRead)
        fetchHeaders();
    return FInetFileSize;
}

QDateTime TWebFileDownloader::InetFileDate()
{
    if (!FHeadersRead)
        fetchHeaders();
    return FInetFileDate;
}

// Sends two HEAD requests: the first for size and date, the second to learn whether ranges work.
// FHeadersRead is set at the very end, so after a failure in either the next InetFileSize or
// InetFileDate asks again.
void TWebFileDownloader::fetchHeaders()
{
    TkmHTTPSend http;
    http.ShowWaitForm = false;
    http.Timeout = HttpTimeoutMs;
    if (!http.HTTPMethod(QStringLiteral("HEAD"), FUrl))
        throw Exception(QStringLiteral("Ошибка: ")
                        + (http.MethodResultText().isEmpty() ? http.ErrorText : http.MethodResultText()));
    FInetFileSize = http.HeaderContentLength();
    FInetFileDate = http.HeaderLastModified();
    // The plain client sends the caller's header lines.
    THTTPSend range;
    range.Timeout = HttpTimeoutMs;
    range.Headers << QStringLiteral("Range: bytes=1-1");
    if (!range.HTTPMethod(QStringLiteral("HEAD"), FUrl))
        throw Exception(QStringLiteral("Ошибка: ") + range.ErrorText);
    // 206 is HTTP's Partial Content: the server honoured the one-byte range, so a transfer can
    // start in the middle. A server that ignores ranges answers 200.
    FReget = range.ResultCode == 206;
    FHeadersRead = true;
}

void TWebFileDownloader::writeState()
{
    TIniFile state(StateFileName());
    // UTC in ISO form, such as "2024-02-01T10:11:12Z", reads back as the same moment in any time
    // zone, which GetFile's comparison of dates relies on.
    state.WriteString(FFileName, StateDateKey, FInetFileDate.toUTC().toString(Qt::ISODate));
    state.WriteInt64(FFileName, StateSizeKey, FInetFileSize);
}

bool TWebFileDownloader::GetFile()
{
    // Asked anew even if the headers were read before, since the file on the server may have
    // changed since then.
    fetchHeaders();
    FDownloaded = 0;
    FDownloadedBefore = 0;
    FStopDownload = false;
    QDateTime lastDate;
    qint64 lastSize = -1;
    {
        TIniFile state(StateFileName());
        lastDate = QDateTime::fromString(state.ReadString(FFileName, StateDateKey, QString()), Qt::ISODate);
        lastSize = state.ReadInt64(FFileName, StateSizeKey, -1);
    }

    // Where the transfer starts; -1: none is needed.
    qint64 start = 0;
    const QFileInfo temp(FLocalSaveFile);
    if (!temp.exists()) {
        makeEmpty(FLocalSaveFile);
    } else if (lastDate != FInetFileDate) {
        makeEmpty(FLocalSaveFile);
    } else if (lastSize != FInetFileSize || temp.size() >= FInetFileSize) {
        // Complete, or a mismatch the size check below reports.
        start = -1;
    } else if (FReget) {
        // With equal dates and sizes, 400 bytes on disk of 1000 give a start of 400; had all 1000
        // been there, the branch above would have skipped the transfer.
        start = temp.size();
    } else {
        makeEmpty(FLocalSaveFile);
    }

    bool stopped = false;
    try {
        if (start >= 0)
            stopped = !transfer(start);
    } catch (...) {
        // The file keeps the server's date for a later resume; the error goes on to the caller.
        finish();
        throw;
    }
    finish();
    if (stopped)
        return false;

    // This check stands before the backup and the removal, so an incomplete download leaves the
    // existing target alone.
    const qint64 size = GetFileSize(FLocalSaveFile);
    if (size != FInetFileSize)
        throw Exception(QStringLiteral("Полученный файл отличается по размеру от оригинала (") + QString::number(size)
                        + QStringLiteral(", оригинал: ") + QString::number(FInetFileSize)
                        + QStringLiteral("). Копирование невозможно"));
    if (FMakeBackUp && QFileInfo::exists(FFileName)) {
        const QString old = ExtractFileNameWithoutExt(FFileName, true) + QStringLiteral(".old");
        // One old copy is kept. The former one has to go first because QFile::rename doesn't
        // overwrite.
        QFile::remove(old);
        if (!QFile::rename(FFileName, old))
            throw Exception(QStringLiteral("Cannot rename old file."));
    }
    // Does nothing after a backup, which has already moved the file away; without one it clears
    // the name for the rename.
    QFile::remove(FFileName);
    if (!QFile::rename(FLocalSaveFile, FFileName)) {
        // If the rename fails, the move is tried once more as a copy followed by a removal.
        if (!QFile::copy(FLocalSaveFile, FFileName) || !QFile::remove(FLocalSaveFile))
            throw Exception(QStringLiteral("Не могу перенести временный загруженный файл %1 в новый файл %2")
                                .arg(FLocalSaveFile, FFileName));
    }
    return true;
}

// Returns true when the transfer ended without an error, false when it was stopped, and throws
// otherwise. RangeStart has to equal the temporary file's size, because the body is appended. A
// window created here lives until the method returns.
bool TWebFileDownloader::transfer(qint64 RangeStart)
{
    std::unique_ptr<IWaitWindow> window;
    IProgress* target = FProgress;
    if (!target) {
        window = CreateWaitWindow(QStringLiteral("Идет загрузка файла"), true);
        target = window.get();
    }
    if (target)
        target->setMax(FInetFileSize);

    QFile file(FLocalSaveFile);
    TCurlTransfer t;
    CURL* h = t.Handle();
    t.SetUrl(FUrl);
    TCurlTimeouts timeouts;
    timeouts.ConnectMs = HttpTimeoutMs;
    timeouts.StallSeconds = HttpTimeoutMs / 1000;
    t.SetTimeouts(timeouts);
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_COOKIEFILE, "");
    // Makes HTTP codes of 400 and above an error, so the server's error page isn't written into
    // the file.
    curl_easy_setopt(h, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, 512L * 1024L);
    t.SetBodyFunc([&](const char* Data, size_t Size) {
        FDownloaded += qint64(Size);
        // A short write, as on a full disk, reports false to the transfer.
        return file.write(Data, qint64(Size)) == qint64(Size);
    });
    t.SetProgress([&](qint64, qint64, qint64, qint64) {
        const qint64 now = tickMs();
        // After an update at 1000 ms a call at 1040 returns at once and one at 1110 goes through.
        if (now - FLastProgress < ProgressStepMs)
            return true;
        FLastProgress = now;
        progress(target);
        // The transfer blocks this thread, so the window's events are handled here; without this a
        // click on its stop button would not arrive.
        QCoreApplication::processEvents();
        if (target && target->stopRequested())
            FStopDownload = true;
        return !FStopDownload;
    });

    FDownloadStarted = tickMs();
    // No real second equals -1, so the first text isn't held back as already shown.
    FTimesLabelUpdated = -1;
    for (;;) {
        if (!file.open(QIODevice::WriteOnly | QIODevice::Append))
            throw Exception(QStringLiteral("Не могу открыть временный файл ") + FLocalSaveFile);
        // Saved before the bytes arrive, so even a transfer cut off by the end of the process can
        // be matched with the server's file next time.
        writeState();
        FDownloadedBefore = RangeStart;
        FDownloaded = 0;
        curl_easy_setopt(h, CURLOPT_RESUME_FROM_LARGE, curl_off_t(RangeStart));
        const TCurlResult r = t.Perform();
        // Closing flushes the buffered bytes, so the size read below and by GetFile is the true
        // one.
        file.close();
        if (r.Stopped || FStopDownload)
            return false;
        if (r.Ok())
            return true;
        if (r.Code == CURLE_OPERATION_TIMEDOUT && FReget
            && GetConfirm(QStringLiteral("Возникла следующая ошибка - EidReadTimeOut (таймаут по чтению). Возможно, сервер был "
                                         "недоступен.\r\nСервер поддерживает докачку, возможно продолжить загружать "
                                         "файл.\r\nПродолжить загрузку?"))
                   == mrOk) {
            // The size on disk, not the counter, tells where to go on: a timeout at 600 of 1000
            // bytes resumes at 600. If nothing is missing, GetFile's size check has the last word.
            RangeStart = GetFileSize(FLocalSaveFile);
            if (RangeStart < FInetFileSize)
                continue;
            return true;
        }
        throw Exception(r.ErrorText);
    }
}

void TWebFileDownloader::progress(IProgress* Target)
{
    if (!Target)
        return;
    Target->setPosition(FDownloadedBefore + FDownloaded);
    const qint64 passed = tickMs() - FDownloadStarted;
    const qint64 second = passed / 1000;
    // The position moves on each call, the text at most once a second. Nothing is shown in the
    // first second, when the division by second below would be by zero.
    if (passed <= 999 || second == FTimesLabelUpdated)
        return;
    FTimesLabelUpdated = second;
    const qint64 speed = FDownloaded / second;
    qint64 left = 0;
    // With 10000000 bytes in all, 1000000 from before and 3000000 received in 3 seconds, the speed
    // is 1000000 and 6 seconds are left. A speed of 0 leaves the time at 0 and avoids the
    // division.
    if (speed != 0)
        left = qRound64(double(FInetFileSize - FDownloaded - FDownloadedBefore) / double(speed));
    Target->setText(QStringLiteral("URL: ") + FUrl,
                    QString::asprintf("Времени осталось: %.2d:%.2d:%.2d, Скорость: ", int(left / 3600),
                                      int(left / 60 % 60), int(left % 60))
                        + BitesToStrGOST(speed) + QStringLiteral("/с"));
}

void TWebFileDownloader::finish()
{
    QFile file(FLocalSaveFile);
    // ReadWrite keeps the content, where WriteOnly alone would cut the file to nothing. The
    // server's date moves to the target with the rename.
    if (FInetFileDate.isValid() && file.open(QIODevice::ReadWrite))
        file.setFileTime(FInetFileDate, QFileDevice::FileModificationTime);
}
