// TWebFileDownloader fetching a large file of a local HTTP server (headers, transfer into its
// temporary file, move onto the target), against the curl program downloading the same URL into a
// file, in the same run; each five times, the best times and their ratio printed.
// Usage: webdownloader_bench [megabytes]   (500 by default)
#include "bench/DownloadBench.h"
#include "services/kmFiles.h"
#include "shell/WebFileDownloader.h"

int main(int argc, char** argv)
{
    return RunDownloadBench(
        argc, argv, "TWebFileDownloader",
        [](const QString& url, const QString& file, QString& error) {
            try {
                TWebFileDownloader dl(url, file, false);
                return dl.GetFile();
            } catch (const std::exception& e) {
                error = QString::fromUtf8(e.what());
                return false;
            }
        },
        [](const QTemporaryDir& dir) {
            // The download records and the temporary file stay inside the benchmark's folder.
            SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
            SetLocalTempDirValue(dir.filePath(QStringLiteral("tmp")));
        });
}
