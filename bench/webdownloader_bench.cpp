// TWebFileDownloader fetching a large file of a local HTTP server (headers, transfer into its
// temporary file, move onto the target), against the curl program downloading the same URL into a
// file, in the same run; each five times, the best times and their ratio printed.
// Usage: webdownloader_bench [megabytes]   (500 by default)
#include "bench/BenchSupport.h"
#include "services/kmFiles.h"
#include "shell/WebFileDownloader.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <thread>

#include <httplib.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 megabytes = argc > 1 ? QString::fromLocal8Bit(argv[1]).toLongLong() : 500;
    const size_t size = size_t(megabytes) << 20;

    // The answer is made from one block as it is sent, so the server holds no copy of it.
    std::string block(1 << 20, '\0');
    for (size_t i = 0; i < block.size(); ++i)
        block[i] = char(i * 31 + i / 7);
    httplib::Server server;
    server.Get("/big", [&](const httplib::Request&, httplib::Response& res) {
        res.set_header("Last-Modified", "Fri, 01 Mar 2024 12:00:00 GMT");
        res.set_content_provider(size, "application/octet-stream",
                                 [&](size_t offset, size_t length, httplib::DataSink& sink) {
                                     const size_t at = offset % block.size();
                                     return sink.write(block.data() + at, std::min(length, block.size() - at));
                                 });
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const QString url = QStringLiteral("http://127.0.0.1:%1/big").arg(port);

    QTemporaryDir dir;
    // The download records and the temporary file stay inside the benchmark's folder.
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    SetLocalTempDirValue(dir.filePath(QStringLiteral("tmp")));
    const QString ours = dir.filePath(QStringLiteral("ours.bin"));
    const QString theirs = dir.filePath(QStringLiteral("curl.bin"));
    double bestOurs = 1e9;
    double bestCurl = 1e9;
    for (int round = 1; round <= 5; ++round) {
        // Each run writes a new file: removing the old one is not timed.
        QFile::remove(ours);
        QFile::remove(theirs);
        QElapsedTimer t;
        t.start();
        bool ok = false;
        QString error;
        try {
            TWebFileDownloader dl(url, ours, false);
            ok = dl.GetFile();
        } catch (const std::exception& e) {
            error = QString::fromUtf8(e.what());
        }
        const double oursTime = seconds(t);
        if (!ok || QFileInfo(ours).size() != qint64(size)) {
            std::fprintf(stderr, "TWebFileDownloader failed: %s\n", qPrintable(error));
            return 1;
        }

        QProcess curl;
        t.restart();
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), theirs, url});
        curl.waitForFinished(-1);
        const double curlTime = seconds(t);
        if (curl.exitCode() != 0 || QFileInfo(theirs).size() != qint64(size)) {
            std::fprintf(stderr, "curl failed\n");
            return 1;
        }
        std::printf("round %d: TWebFileDownloader %.3f s, curl %.3f s\n", round, oursTime, curlTime);
        bestOurs = std::min(bestOurs, oursTime);
        bestCurl = std::min(bestCurl, curlTime);
    }
    std::printf("%lld MB: TWebFileDownloader %.3f s (%.0f MB/s), curl -s -o %.3f s (%.0f MB/s), ratio %.2f\n",
                static_cast<long long>(megabytes), bestOurs, double(megabytes) / bestOurs, bestCurl,
                double(megabytes) / bestCurl, bestOurs / bestCurl);
    server.stop();
    serving.join();
    return 0;
}
