// The download benchmarks: a local HTTP server sends a large answer made from one block, and the
// client under test and the curl program each fetch it into a file five times in the same run;
// the best times and their ratio are printed.
#ifndef BENCH_DOWNLOADBENCH_H
#define BENCH_DOWNLOADBENCH_H

#include "bench/BenchSupport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <thread>

#include <httplib.h>

// Fetches Url into File; false with Error when it fails.
using TBenchDownload = std::function<bool(const QString& Url, const QString& File, QString& Error)>;

// argv[1] is the size in megabytes (500 by default). Prepare runs once in the benchmark's folder.
inline int RunDownloadBench(int argc, char** argv, const char* Name, const TBenchDownload& Download,
                            const std::function<void(const QTemporaryDir&)>& Prepare = {})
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
    if (Prepare)
        Prepare(dir);
    const QString ours = dir.filePath(QStringLiteral("ours.bin"));
    const QString theirs = dir.filePath(QStringLiteral("curl.bin"));
    double bestOurs = 1e9;
    double bestCurl = 1e9;
    int result = 0;
    for (int round = 1; round <= 5 && result == 0; ++round) {
        // Each run writes a new file: removing the old one is not timed.
        QFile::remove(ours);
        QFile::remove(theirs);
        QElapsedTimer t;
        t.start();
        QString error;
        const bool ok = Download(url, ours, error);
        const double oursTime = seconds(t);
        if (!ok || QFileInfo(ours).size() != qint64(size)) {
            std::fprintf(stderr, "%s failed: %s\n", Name, qPrintable(error));
            result = 1;
            break;
        }

        QProcess curl;
        t.restart();
        curl.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), theirs, url});
        curl.waitForFinished(-1);
        const double curlTime = seconds(t);
        if (curl.exitCode() != 0 || QFileInfo(theirs).size() != qint64(size)) {
            std::fprintf(stderr, "curl failed\n");
            result = 1;
            break;
        }
        std::printf("round %d: %s %.3f s, curl %.3f s\n", round, Name, oursTime, curlTime);
        bestOurs = std::min(bestOurs, oursTime);
        bestCurl = std::min(bestCurl, curlTime);
    }
    if (result == 0)
        std::printf("%lld MB: %s %.3f s (%.0f MB/s), curl -s -o %.3f s (%.0f MB/s), ratio %.2f\n",
                    static_cast<long long>(megabytes), Name, bestOurs, double(megabytes) / bestOurs, bestCurl,
                    double(megabytes) / bestCurl, bestOurs / bestCurl);
    server.stop();
    serving.join();
    return result;
}

#endif // BENCH_DOWNLOADBENCH_H
