#include "core/ScopedValue.h"
#include "services/CurlTransfer.h"
#include "testkit/TestHttpServer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <set>
#include <thread>

namespace {

// Streams 64 KB pieces without a length until the client goes (or Limit bytes), pausing PauseMs
// between pieces.
void streamEndlessly(httplib::Server& Server, const char* Path, int PauseMs = 0, size_t Limit = 1 << 30)
{
    Server.Get(Path, [PauseMs, Limit](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("application/octet-stream",
                                         [PauseMs, Limit](size_t offset, httplib::DataSink& sink) {
                                             if (offset >= Limit) {
                                                 sink.done();
                                                 return true;
                                             }
                                             if (PauseMs && offset)
                                                 std::this_thread::sleep_for(std::chrono::milliseconds(PauseMs));
                                             static const std::string piece(65536, 'x');
                                             return sink.write(piece.data(), piece.size());
                                         });
    });
}

int closedPort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

} // namespace

TEST(CurlTransfer, CollectsTheBodyAndTheLastAnswersHeaderLines)
{
    TestHttpServer http;
    std::set<int> clientPorts;
    http.server().Get("/hello", [&](const httplib::Request& req, httplib::Response& res) {
        clientPorts.insert(req.remote_port);
        res.set_header("X-Test", "один");
        res.set_content("Привет", "text/plain; charset=utf-8");
    });
    ASSERT_TRUE(http.Start());

    TCurlTransfer t;
    t.SetUrl(http.Url("/hello"));
    for (int run = 0; run < 2; ++run) {
        const TCurlResult r = t.Perform();
        ASSERT_TRUE(r.Ok()) << r.ErrorText.toStdString();
        EXPECT_EQ(r.ResponseCode, 200);
        EXPECT_EQ(QString::fromUtf8(t.Body()), QStringLiteral("Привет"));
        EXPECT_TRUE(t.RawHeaders().startsWith("HTTP/1.1 200 OK\r\n"));
        EXPECT_TRUE(t.HeaderLines().contains(QStringLiteral("X-Test: один")));
        EXPECT_FALSE(t.HeaderLines().join(u'\n').contains(QStringLiteral("HTTP/")));
    }
    // The second run went over the first one's connection.
    EXPECT_EQ(clientPorts.size(), 1u);
}

TEST(CurlTransfer, UploadsFromADeviceAndHandsTheBodyToAFunction)
{
    TestHttpServer http;
    http.server().Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.set_content(QCryptographicHash::hash(QByteArray::fromStdString(req.body), QCryptographicHash::Sha256)
                            .toHex()
                            .toStdString(),
                        "text/plain");
    });
    ASSERT_TRUE(http.Start());

    QByteArray payload(300000, '\0');
    for (int i = 0; i < payload.size(); ++i)
        payload[i] = char(i * 7);
    QBuffer source(&payload);
    source.open(QIODevice::ReadOnly);
    TCurlTransfer t;
    t.SetUrl(http.Url("/echo"));
    curl_easy_setopt(t.Handle(), CURLOPT_POST, 1L);
    t.SetList(CURLOPT_HTTPHEADER, {"Content-Type: application/octet-stream"});
    t.SetUploadSource(&source, payload.size());
    QByteArray got;
    t.SetBodyFunc([&](const char* Data, size_t Size) {
        got.append(Data, qsizetype(Size));
        return true;
    });
    const TCurlResult r = t.Perform();
    ASSERT_TRUE(r.Ok()) << r.ErrorText.toStdString();
    EXPECT_EQ(r.ResponseCode, 200) << t.RawHeaders().toStdString();
    EXPECT_EQ(got, QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex());
    EXPECT_TRUE(t.Body().isEmpty());
}

TEST(CurlTransfer, StopsByTheProgressCallbackOrFromAnotherThread)
{
    TestHttpServer http;
    streamEndlessly(http.server(), "/endless", 20);
    ASSERT_TRUE(http.Start());

    {
        TCurlTransfer t;
        t.SetUrl(http.Url("/endless"));
        t.SetProgress([](qint64, qint64 DownNow, qint64, qint64) { return DownNow < 300000; });
        const TCurlResult r = t.Perform();
        EXPECT_TRUE(r.Stopped);
        EXPECT_EQ(r.Code, CURLE_ABORTED_BY_CALLBACK);
        EXPECT_GE(t.Body().size(), 300000);
    }
    {
        TCurlTransfer t;
        t.SetUrl(http.Url("/endless"));
        QElapsedTimer clock;
        clock.start();
        std::thread stopper([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            t.Stop();
        });
        const TCurlResult r = t.Perform();
        stopper.join();
        EXPECT_TRUE(r.Stopped);
        EXPECT_LT(clock.elapsed(), 5000);
    }
}

TEST(CurlTransfer, EachPhaseHasItsTimeLimit)
{
    TestHttpServer http;
    // The headers, then nothing until the test ends.
    std::atomic<bool> released = false;
    http.server().Get("/stalls", [&](const httplib::Request&, httplib::Response& res) {
        res.set_chunked_content_provider("text/plain", [&](size_t, httplib::DataSink& sink) {
            for (int i = 0; i < 3000 && !released; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            sink.done();
            return true;
        });
    });
    // A piece every 100 ms: never stalls, but takes long.
    streamEndlessly(http.server(), "/slow", 100, 40 * 65536);
    ASSERT_TRUE(http.Start());

    struct Case
    {
        const char* path;
        TCurlTimeouts timeouts;
        qint64 maxMs;
    };
    const Case cases[] = {
        {"/stalls", {30000, 1, 1, 0}, 4000},
        {"/slow", {30000, 1, 1, 700}, 3000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        TCurlTransfer t;
        t.SetUrl(http.Url(QString::fromLatin1(c.path)));
        t.SetTimeouts(c.timeouts);
        QElapsedTimer clock;
        clock.start();
        const TCurlResult r = t.Perform();
        EXPECT_EQ(r.Code, CURLE_OPERATION_TIMEDOUT);
        EXPECT_FALSE(r.Stopped);
        EXPECT_LT(clock.elapsed(), c.maxMs);
        EXPECT_FALSE(r.ErrorText.isEmpty());
    }
    released = true;
}

TEST(CurlTransfer, WaitsInStepsThatTheCallerWatches)
{
    TestHttpServer http;
    // No answer until released (or 30 s).
    std::atomic<bool> released = false;
    http.server().Get("/silent", [&](const httplib::Request&, httplib::Response& res) {
        for (int i = 0; i < 3000 && !released; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        res.set_content("late", "text/plain");
    });
    http.server().Get("/hello", [](const httplib::Request&, httplib::Response& res) {
        res.status = 404;
        res.set_content("нет", "text/plain; charset=utf-8");
    });
    ASSERT_TRUE(http.Start());

    TCurlTransfer t;
    int asked = 0;
    t.SetUrl(http.Url("/hello"));
    TCurlResult r = t.PerformWaiting(1000, [&] { return ++asked > 0; });
    ASSERT_TRUE(r.Ok()) << r.ErrorText.toStdString();
    EXPECT_EQ(r.ResponseCode, 404);
    EXPECT_EQ(QString::fromUtf8(t.Body()), QStringLiteral("нет"));
    EXPECT_TRUE(t.RawHeaders().startsWith("HTTP/1.1 404 Not Found\r\n"));

    // A silent server: the caller is asked every step and ends the wait.
    asked = 0;
    t.SetUrl(http.Url("/silent"));
    QElapsedTimer clock;
    clock.start();
    r = t.PerformWaiting(100, [&] {
        ++asked;
        return clock.elapsed() < 700;
    });
    const qint64 took = clock.elapsed();
    EXPECT_TRUE(r.Stopped);
    EXPECT_EQ(r.Code, CURLE_ABORTED_BY_CALLBACK);
    EXPECT_GE(took, 700);
    EXPECT_LT(took, 1500);
    EXPECT_GE(asked, 6);
    EXPECT_LT(asked, 30);

    // Stop() from another thread ends a wait with long steps too.
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        t.Stop();
    });
    clock.restart();
    r = t.PerformWaiting(1000, [] { return true; });
    stopper.join();
    EXPECT_TRUE(r.Stopped);
    EXPECT_LT(clock.elapsed(), 2500);
    released = true;
}

// The waiting runs of one thread share its connections, whichever transfer runs; another thread
// connects on its own.
TEST(CurlTransfer, WaitingRunsOfAThreadKeepTheConnection)
{
    TestHttpServer http;
    QMutex lock;
    QList<int> clientPorts;
    http.server().Get("/hello", [&](const httplib::Request& req, httplib::Response& res) {
        const QMutexLocker locker(&lock);
        clientPorts << req.remote_port;
        res.set_content("ok", "text/plain");
    });
    ASSERT_TRUE(http.Start());
    const auto run = [&] {
        TCurlTransfer t;
        t.SetUrl(http.Url("/hello"));
        const TCurlResult r = t.PerformWaiting(1000, [] { return true; });
        EXPECT_TRUE(r.Ok()) << r.ErrorText.toStdString();
        EXPECT_EQ(QString::fromUtf8(t.Body()), QStringLiteral("ok"));
    };
    std::thread first([&] {
        run();
        run();
    });
    first.join();
    std::thread second(run);
    second.join();
    ASSERT_EQ(clientPorts.size(), 3);
    EXPECT_EQ(clientPorts[0], clientPorts[1]);
    EXPECT_NE(clientPorts[0], clientPorts[2]);
}

TEST(CurlTransfer, ErrorTextsShowNoPassword)
{
    const int port = closedPort();
    TCurlTransfer t;
    t.SetUrl(QStringLiteral("http://admin:urlSecret@127.0.0.1:%1/x").arg(port));
    t.SetLogin(QStringLiteral("admin"), QStringLiteral("loginSecret"));
    const TCurlResult r = t.Perform();
    EXPECT_EQ(r.Code, CURLE_COULDNT_CONNECT);
    EXPECT_FALSE(r.ErrorText.isEmpty());
    EXPECT_FALSE(r.ErrorText.contains(QStringLiteral("Secret"))) << r.ErrorText.toStdString();
    EXPECT_FALSE(t.Masked(t.Url()).contains(QStringLiteral("urlSecret")));

    struct Case
    {
        const char* text;
        const char* password;
        const char* masked;
    };
    const Case cases[] = {
        {"ftp://user:pw@host/dir/", "", "ftp://user:***@host/dir/"},
        {"see https://u:p%40ss@h:21/x and http://h/y", "", "see https://u:***@h:21/x and http://h/y"},
        {"GET / HTTP/1.1\r\nAuthorization: Basic dXNlcjpwdw==\r\nHost: h", "",
         "GET / HTTP/1.1\r\nAuthorization: ***\r\nHost: h"},
        {"proxy-authorization: Digest x=1", "", "proxy-authorization: ***"},
        {"PASS пароль принят", "пароль", "PASS *** принят"},
        {"ftp://h/file", "", "ftp://h/file"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(MaskCurlSecrets(QString::fromUtf8(c.text), QString::fromUtf8(c.password)), QString::fromUtf8(c.masked));
}

TEST(CurlTransfer, VerifiesTlsPeersAgainstTheCaFile)
{
    QTemporaryDir dir;
    const TestTlsFiles tls = MakeTestTls(dir.path());
    ASSERT_FALSE(tls.CaFile.isEmpty());
    TestHttpServer https(tls.CertFile, tls.KeyFile);
    https.server().Get("/", [](const httplib::Request&, httplib::Response& res) { res.set_content("tls", "text/plain"); });
    ASSERT_TRUE(https.Start());

    struct Case
    {
        QString caFile;
        bool ok;
    };
    const Case cases[] = {{tls.CaFile, true}, {tls.OtherCaFile, false}, {QString(), false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caFile.toStdString());
        const TScopedSetting ca(SetCurlCaFile, c.caFile);
        TCurlTransfer t;
        t.SetUrl(https.Url("/"));
        const TCurlResult r = t.Perform();
        EXPECT_EQ(r.Ok(), c.ok) << r.ErrorText.toStdString();
        if (c.ok) {
            EXPECT_EQ(t.Body(), "tls");
        } else {
            EXPECT_EQ(r.Code, CURLE_PEER_FAILED_VERIFICATION);
        }
    }
}
