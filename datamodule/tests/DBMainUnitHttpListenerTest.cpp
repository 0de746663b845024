// The service's connections under hostile clients: heads and bodies beyond their caps however
// they are sent, slow and silent clients by the hundred, requests that hide another request, and
// guessed passwords.
#include "datamodule/tests/DMHttpServerTest.h"

#include "core/Sanitizers.h"
#include "datamodule/DBMainUnitHttpClient.h"
#include "datamodule/DBMainUnitHttpListenerFraming.h"
#include "services/LogFileUnit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <atomic>
#include <thread>

namespace {

// A connection to the service made by hand, from a loopback address of the test's choice.
class TRawClient
{
public:
    explicit TRawClient(int Port, const char* From = "127.0.0.1")
    {
        fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        // A guard against a hang only.
        const timeval guard{120, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &guard, sizeof guard);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        inet_pton(AF_INET, From, &a.sin_addr);
        ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
        a.sin_port = htons(quint16(Port));
        inet_pton(AF_INET, "127.0.0.1", &a.sin_addr);
        connected = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    }
    ~TRawClient() { ::close(fd); }

    bool Send(const QByteArray& Data)
    {
        for (qsizetype done = 0; done < Data.size();) {
            const ssize_t n = ::send(fd, Data.constData() + done, size_t(Data.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }
    bool Readable(int Ms) const
    {
        pollfd p{fd, POLLIN, 0};
        return ::poll(&p, 1, Ms) > 0;
    }
    // Everything until the service closes (a guard of two minutes against a hang).
    QByteArray ReadToEnd()
    {
        QByteArray all;
        char buffer[65536];
        while (Readable(120000)) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            all.append(buffer, n);
        }
        return all;
    }

    int fd = -1;
    bool connected = false;
};

// A connection made by hand on the plain or, after a TLS handshake that trusts any certificate, on
// the HTTPS address.
class TTestConn
{
public:
    TTestConn(int Port, bool Tls) : FRaw(Port)
    {
        const timeval guard{120, 0};
        ::setsockopt(FRaw.fd, SOL_SOCKET, SO_RCVTIMEO, &guard, sizeof guard);
        if (!Tls || !FRaw.connected)
            return;
        FCtx = SSL_CTX_new(TLS_client_method());
        FSsl = SSL_new(FCtx);
        SSL_set_fd(FSsl, FRaw.fd);
        FHandshake = SSL_connect(FSsl) == 1;
    }
    ~TTestConn()
    {
        if (FSsl)
            SSL_free(FSsl);
        if (FCtx)
            SSL_CTX_free(FCtx);
    }
    bool Send(const QByteArray& Data)
    {
        if (!FSsl)
            return FRaw.connected && FRaw.Send(Data);
        return FHandshake && SSL_write(FSsl, Data.constData(), int(Data.size())) == int(Data.size());
    }
    // The service closed it (whatever it sent before, such as a TLS session ticket).
    bool Closed() const
    {
        pollfd p{FRaw.fd, POLLRDHUP, 0};
        return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
    }
    QByteArray ReadToEnd()
    {
        if (!FSsl)
            return FRaw.ReadToEnd();
        QByteArray all;
        char buffer[65536];
        for (int n; FHandshake && (n = SSL_read(FSsl, buffer, sizeof buffer)) > 0;)
            all.append(buffer, n);
        return all;
    }

private:
    TRawClient FRaw;
    SSL_CTX* FCtx = nullptr;
    SSL* FSsl = nullptr;
    bool FHandshake = false;
};

QByteArray basicLogin(const QString& User, const QString& Pass)
{
    return "Authorization: Basic " + (User + u':' + Pass).toUtf8().toBase64() + "\r\n";
}

QByteArray request(const QByteArray& Path, const QByteArray& Login, const QByteArray& Rest = "\r\n")
{
    return "POST " + Path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + Login + "Connection: close\r\n" + Rest;
}

// The highest resident memory of the process so far, in bytes.
qint64 peakMemory()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return 0;
}

constexpr qint64 kMB = 1024 * 1024;

// How far the resident peak may rise while big bodies are refused. Under the address sanitizer
// freed blocks stay resident in its quarantine (256 MB by default) before they are reused.
constexpr qint64 kPeakRise = 150 * kMB + (AddressSanitizerBuild ? 256 * kMB : 0);

// Clients that hold connections open without ever finishing a request: silent ones send nothing
// (not even a TLS greeting), slow ones a byte of a head each second. From one address, or each
// from its own.
class TCrowd
{
public:
    TCrowd(int Port, int Count, bool Slow, bool ManyAddresses)
    {
        for (int i = 0; i < Count; ++i) {
            const QByteArray from =
                ManyAddresses ? QStringLiteral("127.0.%1.%2").arg(10 + i / 200).arg(1 + i % 200).toLatin1() : QByteArray("127.0.0.2");
            clients.push_back(std::make_unique<TRawClient>(Port, from.constData()));
            if (Slow)
                clients.back()->Send("POST /TEST HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ");
        }
        if (Slow)
            trickle = std::thread([this] {
                while (!done) {
                    for (auto& c : clients)
                        ::send(c->fd, "a", 1, MSG_NOSIGNAL | MSG_DONTWAIT);
                    for (int i = 0; i < 10 && !done; ++i)
                        std::this_thread::sleep_for(std::chrono::milliseconds(100));
                }
            });
    }
    ~TCrowd()
    {
        done = true;
        if (trickle.joinable())
            trickle.join();
    }

    std::vector<std::unique_ptr<TRawClient>> clients;
    std::atomic<bool> done{false};
    std::thread trickle;
};

class DMHttpListenerTest : public DMHttpServerTest
{
protected:
    void restart(const QString& Key, const QString& Value)
    {
        workstation(QStringLiteral("httpserver"), Key, Value);
        dm->HttpServer().CheckHTTPServer();
        port = dm->HttpServer().ListeningPort();
        ASSERT_GT(port, 0);
    }
    QString logText() const
    {
        QFile f(GetLogFilesDir() + QStringLiteral("httpserver.log"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
    // A normal client's /TEST: answered, or refused by the service, or never answered within a
    // minute (starved).
    int normalTest(const char* From = "127.0.0.1") const
    {
        TRawClient c(port, From);
        if (!c.connected || !c.Send(request("/TEST", basicLogin(CashierName, Password))) || !c.Readable(60000))
            return 0;
        return c.ReadToEnd().mid(9, 3).toInt();
    }
};

// A chunked body has no length to refuse by: it is refused as it passes 32 MB, the memory taken
// bounded by the cap, however much more the client goes on sending. So is a packed body whose
// unpacked text passes the cap.
TEST_F(DMHttpListenerTest, BodiesBeyondTheCapAreRefusedAsTheyArriveWithMemoryBounded)
{
    const qint64 peakBefore = peakMemory();
    TRawClient chunked(port);
    ASSERT_TRUE(chunked.connected);
    ASSERT_TRUE(chunked.Send(request("/GETMARKSTATUS", basicLogin(CashierName, Password), "Transfer-Encoding: chunked\r\n\r\n")));
    const QByteArray chunk = QByteArray::number(kMB, 16) + "\r\n" + QByteArray(kMB, ' ') + "\r\n";
    qint64 sent = 0;
    // 300 MB, unless the service stops it first.
    for (int i = 0; i < 300 && !chunked.Readable(0); ++i) {
        if (!chunked.Send(chunk))
            break;
        sent += chunk.size();
    }
    const QByteArray answer = chunked.ReadToEnd();
    EXPECT_TRUE(answer.startsWith("HTTP/1.1 413")) << answer.left(200).toStdString();
    EXPECT_TRUE(answer.contains("{\"RESULT\":\"ERROR\",\"RESULT_TEXT\":\"Тело запроса больше 32 МБ\"}"))
        << answer.left(400).toStdString();
    // The cap, the socket buffers and the moment the service takes in after its answer.
    EXPECT_LT(sent, 100 * kMB);
    EXPECT_LT(peakMemory() - peakBefore, kPeakRise);

    // 64 MB of spaces packed into a few kB.
    const QByteArray packed = qCompress(QByteArray(64 * kMB, ' '), 9).mid(4);
    TRawClient deflated(port);
    ASSERT_TRUE(deflated.Send(request("/GETMARKSTATUS", basicLogin(CashierName, Password),
                                      "Content-Encoding: deflate\r\nContent-Length: " + QByteArray::number(packed.size())
                                          + "\r\n\r\n")
                              + packed));
    const QByteArray unpacked = deflated.ReadToEnd();
    EXPECT_TRUE(unpacked.startsWith("HTTP/1.1 413")) << unpacked.left(200).toStdString();
    EXPECT_LT(peakMemory() - peakBefore, kPeakRise);

    // No body is taken in before the log-in: a stranger's chunked body is refused at its headers.
    TRawClient stranger(port);
    ASSERT_TRUE(stranger.Send(request("/GETMARKSTATUS", basicLogin(CashierName, QStringLiteral("догадка")),
                                      "Transfer-Encoding: chunked\r\n\r\n")));
    const QByteArray refused = stranger.ReadToEnd();
    EXPECT_TRUE(refused.startsWith("HTTP/1.1 401")) << refused.left(200).toStdString();
}


// A head that never ends is cut off at its cap, with a password or without: the memory of the
// process hardly moves whatever the clients send, and others are served meanwhile.
TEST_F(DMHttpListenerTest, AHeadFloodIsCutOffAtItsCapWithMemoryBounded)
{
    QFile::remove(GetLogFilesDir() + QStringLiteral("httpserver.log"));
    QByteArray block;
    for (int i = 0; i < 100; ++i)
        block += "X-Flood-" + QByteArray::number(1000 + i) + ": " + QByteArray(84, 'a') + "\r\n";
    ASSERT_EQ(block.size(), 10000);
    const qint64 peakBefore = peakMemory();
    for (const bool withLogIn : {false, true}) {
        std::vector<std::unique_ptr<TRawClient>> floods;
        for (int i = 0; i < 4; ++i) {
            floods.push_back(std::make_unique<TRawClient>(port));
            ASSERT_TRUE(floods.back()->Send(request("/TEST", withLogIn ? basicLogin(CashierName, Password) : QByteArray(), "")));
        }
        std::vector<qint64> sent(floods.size(), 0);
        std::vector<std::thread> senders;
        for (size_t i = 0; i < floods.size(); ++i)
            senders.emplace_back([&, i] {
                // 500 MB, unless the service cuts it off first.
                for (int n = 0; n < 50000 && floods[i]->Send(block); ++n)
                    sent[i] += block.size();
            });
        for (std::thread& t : senders)
            t.join();
        for (size_t i = 0; i < floods.size(); ++i) {
            // The cap and what the sockets' buffers took in before the close reached the client.
            EXPECT_LT(sent[i], 32 * kMB) << withLogIn;
            EXPECT_EQ(floods[i]->ReadToEnd(), QByteArray()) << withLogIn;
        }
        EXPECT_EQ(normalTest(), 200);
    }
    EXPECT_LT(peakMemory() - peakBefore, 8 * kMB + (AddressSanitizerBuild ? 64 * kMB : 0));
    EXPECT_TRUE(logText().contains(QStringLiteral("Соединение с 127.0.0.1 закрыто: заголовок запроса длиннее 16384 байт")))
        << logText().toStdString();
}

// Clients that hold connections without finishing a request, by the dozen and by the hundred,
// from one address or from many, on the plain and on the HTTPS address: none of them holds a
// thread, and beyond the connection limit the idlest give way, so a normal client is answered each
// time. The clients' own time is ten minutes here: only the service's fairness can let the normal
// client through, which waits a minute at most before it counts as starved.
TEST_F(DMHttpListenerTest, SlowAndSilentClientsNeverStarveANormalOne)
{
    struct TCase
    {
        const char* name;
        int clients;
        bool slow, manyAddresses, https;
        int limit;
    };
    const TCase cases[] = {
        {"64 slow from one address", 64, true, false, false, 256},
        {"200 slow from many addresses", 200, true, true, false, 256},
        {"200 slow from one address beyond the limit", 200, true, false, false, 32},
        {"200 silent from many addresses beyond the limit", 200, false, true, false, 24},
        {"64 silent on the HTTPS address", 64, false, false, true, 256},
        {"200 silent on the HTTPS address beyond the limit", 200, false, true, true, 32},
    };
    workstation(QStringLiteral("httpserver"), QStringLiteral("RequestTimeoutMs"), QStringLiteral("600000"));
    for (const TCase& c : cases) {
        QFile::remove(GetLogFilesDir() + QStringLiteral("httpserver.log"));
        workstation(QStringLiteral("httpserver"), QStringLiteral("HTTPS"), c.https ? QStringLiteral("1") : QStringLiteral("0"));
        restart(QStringLiteral("MaxConnections"), QString::number(c.limit));
        workstation(QStringLiteral("httpclient"), QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        workstation(QStringLiteral("httpclient"), QStringLiteral("Port"), QString::number(port));
        workstation(QStringLiteral("httpclient"), QStringLiteral("Fingerprint"), dm->HttpServer().Fingerprint());
        host.UserName = CashierName;
        host.Password = Password;
        const TCrowd crowd(port, c.clients, c.slow, c.manyAddresses);
        for (int i = 0; i < 10; ++i) {
            if (c.https) {
                QString answer;
                try {
                    answer = HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("TEST"), QString(), 60);
                } catch (const Exception& e) {
                    answer = e.message();
                }
                EXPECT_TRUE(answer.contains(QStringLiteral("SUCCESS"))) << c.name << ' ' << i << ' ' << answer.toStdString();
            } else {
                EXPECT_EQ(normalTest(), 200) << c.name << ' ' << i;
            }
        }
        if (c.clients > c.limit) {
            // The ones that gave way, closed and logged.
            const auto closed = std::count_if(crowd.clients.begin(), crowd.clients.end(), [](const auto& r) { return r->Readable(0); });
            EXPECT_GE(closed, c.clients - c.limit) << c.name;
            EXPECT_TRUE(logText().contains(QStringLiteral("уступило место новому соединению"))) << c.name;
        }
    }
}

// Beyond the limit, while every open connection is being served (none idle to give way), a newcomer
// hears that the service is busy, in the service's JSON error form, on the plain and on the HTTPS
// address alike; the requests under way are answered as usual.
TEST_F(DMHttpListenerTest, ANewcomerWhileEveryConnectionIsServedHearsTheServiceIsBusy)
{
    workstation(QStringLiteral("httpserver"), QStringLiteral("RequestTimeoutMs"), QStringLiteral("600000"));
    const QByteArray login = basicLogin(CashierName, Password);
    // A request whose body has not come whole holds its connection in a request thread.
    const QByteArray halfBody = request("/GETMARKSTATUS", login, "Content-Length: 2\r\n\r\n{");
    for (const bool https : {false, true}) {
        QFile::remove(GetLogFilesDir() + QStringLiteral("httpserver.log"));
        workstation(QStringLiteral("httpserver"), QStringLiteral("HTTPS"), https ? QStringLiteral("1") : QStringLiteral("0"));
        restart(QStringLiteral("MaxConnections"), QStringLiteral("2"));
        std::vector<std::unique_ptr<TTestConn>> busy;
        for (int i = 0; i < 2; ++i) {
            busy.push_back(std::make_unique<TTestConn>(port, https));
            ASSERT_TRUE(busy.back()->Send(halfBody)) << https;
        }
        // Until both are being served, the newcomer takes the place of one still read by the
        // listener, which is opened again.
        QByteArray refused;
        QElapsedTimer clock;
        clock.start();
        // One opened again in the last round may itself have come while every place was served.
        std::vector<bool> reopened(busy.size());
        while (!refused.startsWith("HTTP/1.1 503") && clock.elapsed() < 60000) {
            for (size_t i = 0; i < busy.size(); ++i) {
                reopened[i] = busy[i]->Closed();
                if (reopened[i]) {
                    busy[i] = std::make_unique<TTestConn>(port, https);
                    busy[i]->Send(halfBody);
                }
            }
            TTestConn newcomer(port, https);
            refused = newcomer.Send(request("/TEST", login)) ? newcomer.ReadToEnd() : QByteArray();
        }
        EXPECT_TRUE(refused.startsWith("HTTP/1.1 503")) << https << ' ' << refused.toStdString();
        EXPECT_TRUE(refused.contains("Content-Type: application/json; charset=utf-8\r\n")) << refused.toStdString();
        EXPECT_TRUE(refused.endsWith("{\"RESULT\":\"ERROR\",\"RESULT_TEXT\":\"Сервер занят: все соединения заняты запросами. "
                                     "Повторите запрос позже\"}"))
            << refused.toStdString();
        for (size_t i = 0; i < busy.size(); ++i) {
            busy[i]->Send("}");
            const QByteArray answer = busy[i]->ReadToEnd();
            EXPECT_TRUE(answer.startsWith("HTTP/1.1 200") || (reopened[i] && answer.startsWith("HTTP/1.1 503")))
                << https << ' ' << answer.toStdString();
        }
        EXPECT_TRUE(logText().contains(QStringLiteral("все соединения заняты запросами"))) << logText().toStdString();
    }
}

// Each step of a request has its time, however the client trickles: a slow head is closed once
// its time from its first byte is spent, a connection that never starts once the time for its
// first byte is, and a body that falls below the minimum rate once its grace is over.
TEST_F(DMHttpListenerTest, EachStepOfARequestMustArriveWithinItsTime)
{
    QFile::remove(GetLogFilesDir() + QStringLiteral("httpserver.log"));
    restart(QStringLiteral("RequestTimeoutMs"), QStringLiteral("2000"));
    TRawClient silent(port, "127.0.0.5");
    TRawClient slowBody(port, "127.0.0.6");
    ASSERT_TRUE(slowBody.Send(request("/GETMARKSTATUS", basicLogin(CashierName, Password), "Content-Length: 100\r\n\r\n{")));
    const TCrowd slow(port, 4, true, false);
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done && slowBody.Send(" "))
            for (int i = 0; i < 10 && !done; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
    });
    for (auto& c : slow.clients)
        EXPECT_EQ(c->ReadToEnd(), QByteArray());
    EXPECT_EQ(silent.ReadToEnd(), QByteArray());
    const QByteArray cut = slowBody.ReadToEnd();
    done = true;
    trickle.join();
    EXPECT_TRUE(cut.isEmpty() || cut.startsWith("HTTP/1.1 400")) << cut.toStdString();
    const QString log = logText();
    EXPECT_TRUE(log.contains(QStringLiteral("Соединение с 127.0.0.6 закрыто: тело запроса или ответ идут медленнее 16384 байт/с")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Соединение с 127.0.0.2 закрыто: заголовок запроса не получен целиком за 2000 мс")))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Соединение с 127.0.0.5 закрыто: запрос не начат за 2000 мс"))) << log.toStdString();
}

// What a request's head says is all that is answered: a body is read or the connection closed, so
// that no body is ever taken for a request of its own; a head that cannot be read whole, or whose
// body's length is ambiguous, gets one 400 and the close; a Range header does not cut an answer.
TEST_F(DMHttpListenerTest, EachRequestIsAnsweredOnceAsItWasFramed)
{
    const QByteArray login = basicLogin(CashierName, Password);
    const QByteArray hidden = "POST /GETMARKSTATUS HTTP/1.1\r\nHost: 127.0.0.1\r\n" + login + "Content-Length: 2\r\n\r\n{}";
    struct TCase
    {
        const char* name;
        QByteArray sent;
        int answers;
        QByteArray first; // the first answer's status line and what its body holds
        QByteArray body;
    };
    const QByteArray get = "GET /TEST HTTP/1.1\r\nHost: 127.0.0.1\r\n" + login;
    const QByteArray post = "POST /GETMARKSTATUS HTTP/1.1\r\nHost: 127.0.0.1\r\n" + login;
    const QByteArray cards = R"({"FilterCode": "4601234567890", "FilterType": 2, "CurrStorage": "1", "BalancesType": "70000"})";
    const TCase cases[] = {
        {"a GET whose body holds a request", get + "Content-Length: " + QByteArray::number(hidden.size()) + "\r\n\r\n" + hidden, 1,
         "HTTP/1.1 200", "Тест пройден"},
        {"a chunked GET", get + "Transfer-Encoding: chunked\r\n\r\n" + QByteArray::number(hidden.size(), 16) + "\r\n" + hidden + "\r\n0\r\n\r\n",
         1, "HTTP/1.1 200", "Тест пройден"},
        {"a bad request line and its headers", "HELLO THERE\r\nX-A: 1\r\nX-B: 2\r\nX-C: 3\r\n\r\n" + get + "\r\n", 1,
         "HTTP/1.1 400", "Неверный запрос"},
        {"two lengths", post + "Content-Length: 2\r\nContent-Length: 40\r\n\r\n{}" + hidden, 1, "HTTP/1.1 400", "Неверный запрос"},
        {"a length and chunks", post + "Content-Length: 2\r\nTransfer-Encoding: chunked\r\n\r\n{}" + hidden, 1, "HTTP/1.1 400",
         "Неверный запрос"},
        {"chunks under another coding", post + "Transfer-Encoding: gzip, chunked\r\n\r\n2\r\n{}\r\n0\r\n\r\n" + hidden, 1,
         "HTTP/1.1 400", "Неверный запрос"},
        {"a length that is no number", post + "Content-Length: 2x\r\n\r\n{}" + hidden, 1, "HTTP/1.1 400", "Неверный запрос"},
        {"a folded header line", post + "Content-Length: 2\r\n  0\r\n\r\n{}" + hidden, 1, "HTTP/1.1 400", "Неверный запрос"},
        {"a line ended by LF alone", post + "Content-Length: 2\nX-A: 1\r\n\r\n{}" + hidden, 1, "HTTP/1.1 400", "Неверный запрос"},
        {"a range of the answer", get + "Range: bytes=0-1\r\nIf-Range: x\r\nConnection: close\r\n\r\n", 1, "HTTP/1.1 200",
         "{\"RESULT\":\"SUCCESS\",\"RESULT_TEXT\":\"Тест пройден\"}"},
        {"a malformed range", get + "Range: lines=a-b\r\nConnection: close\r\n\r\n", 1, "HTTP/1.1 200", "Тест пройден"},
        {"requests one after another", get + "\r\n" + hidden + get + "Connection: close\r\n\r\n", 3, "HTTP/1.1 200",
         "Тест пройден"},
        {"a cards query with two empty Host lines, then the next request",
         "POST /GETCARDSQUERY HTTP/1.1\r\nHost: \r\nHost: \r\n" + login + "Content-Length: " + QByteArray::number(cards.size())
             + "\r\n\r\n" + cards + get + "Connection: close\r\n\r\n",
         2, "HTTP/1.1 200", "Тест пройден"},
    };
    for (const TCase& c : cases) {
        TRawClient client(port);
        ASSERT_TRUE(client.Send(c.sent)) << c.name;
        if (c.answers == 1)
            ::shutdown(client.fd, SHUT_WR);
        const QByteArray answer = client.ReadToEnd();
        EXPECT_EQ(answer.count("HTTP/1.1 "), c.answers) << c.name << '\n' << answer.toStdString();
        EXPECT_TRUE(answer.startsWith(c.first)) << c.name << '\n' << answer.toStdString();
        EXPECT_TRUE(answer.contains(c.body)) << c.name << '\n' << answer.toStdString();
        EXPECT_FALSE(answer.contains("206")) << c.name;
        if (c.answers == 1) {
            EXPECT_TRUE(answer.contains("Connection: close\r\n")) << c.name << '\n' << answer.toStdString();
        }
    }
}

// A request the service cannot take is refused in the service's own error form, whatever stops it.
TEST_F(DMHttpListenerTest, RequestsThatCannotBeReadAreRefusedInTheServicesErrorForm)
{
    const QByteArray post = "POST /GETMARKSTATUS HTTP/1.1\r\nHost: 127.0.0.1\r\n" + basicLogin(CashierName, Password);
    const QByteArray parts = "--b\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\n{}\r\n--b--\r\n";
    struct TCase
    {
        const char* name;
        QByteArray sent;
        QByteArray status;
        QString text;
    };
    const TCase cases[] = {
        {"a form of parts",
         post + "Content-Type: multipart/form-data; boundary=b\r\nContent-Length: " + QByteArray::number(parts.size()) + "\r\n\r\n"
             + parts,
         "HTTP/1.1 415", QStringLiteral("Тело запроса должно быть текстом JSON")},
        {"a body cut short", post + "Content-Length: 100\r\n\r\n{\"ID_ROW\":", "HTTP/1.1 400",
         QStringLiteral("Тело запроса не прочитано")},
        {"a packed body that does not unpack", post + "Content-Encoding: gzip\r\nContent-Length: 8\r\n\r\nnot gzip", "HTTP/1.1 4",
         QStringLiteral("Тело запроса не прочитано")},
        {"a head that cannot be read", post + "Content-Length: 2x\r\n\r\n{}", "HTTP/1.1 400", QStringLiteral("Неверный запрос")},
    };
    for (const TCase& c : cases) {
        TRawClient client(port);
        ASSERT_TRUE(client.Send(c.sent)) << c.name;
        ::shutdown(client.fd, SHUT_WR);
        const QByteArray answer = client.ReadToEnd();
        EXPECT_TRUE(answer.startsWith(c.status)) << c.name << '\n' << answer.toStdString();
        EXPECT_TRUE(answer.contains("Content-Type: application/json")) << c.name << '\n' << answer.toStdString();
        const QByteArray body = answer.mid(answer.indexOf("\r\n\r\n") + 4);
        const QJsonObject error = QJsonDocument::fromJson(body).object();
        EXPECT_EQ(error.value(QStringLiteral("RESULT")).toString(), QStringLiteral("ERROR")) << c.name << '\n' << answer.toStdString();
        EXPECT_EQ(error.value(QStringLiteral("RESULT_TEXT")).toString(), c.text) << c.name;
    }
}

// Each failure doubles the pause before the account and the address are checked again; every
// failure is logged with the name and the address, never the password.
TEST_F(DMHttpListenerTest, FailedLogInsCostAGrowingPauseAndAreLogged)
{
    QFile::remove(GetLogFilesDir() + QStringLiteral("httpserver.log"));
    restart(QStringLiteral("LoginDelayMs"), QStringLiteral("1"));
    const QString guess = QStringLiteral("догадка-%1");
    int failures = 0;
    for (int i = 0; i < 10000 && failures < 4; ++i) {
        TRawClient c(port, "127.0.0.2");
        c.Send(request("/TEST", basicLogin(CashierName, guess.arg(i))));
        if (c.ReadToEnd().startsWith("HTTP/1.1 401"))
            ++failures;
    }
    ASSERT_EQ(failures, 4);
    const QString log = logText();
    for (int n = 1, pause = 1; n <= 4; ++n, pause *= 2)
        EXPECT_TRUE(log.contains(QStringLiteral("Неудачный вход: пользователь \"%1\", адрес 127.0.0.2, неудачных попыток: %2, "
                                                "пауза %3 мс")
                                     .arg(CashierName)
                                     .arg(n)
                                     .arg(pause)))
            << log.toStdString();
    EXPECT_FALSE(log.contains(guess.left(7))) << log.toStdString();
    // A name that would forge log lines is logged on one line.
    TRawClient forger(port, "127.0.0.3");
    forger.Send(request("/TEST", basicLogin(QStringLiteral("x\r\nНеудачный вход: пользователь \"Кассир\""), guess)));
    forger.ReadToEnd();
    EXPECT_TRUE(logText().contains(QStringLiteral("пользователь \"x??Неудачный вход")));
}

// Guesses are checked no faster than the pause, whatever the guesser changes between them: a new
// address for each, all sent at once, right passwords sent between them. A client that logged in
// before keeps working meanwhile, and its right password does not shorten the guesser's pause.
TEST_F(DMHttpListenerTest, GuessesAreCheckedNoFasterThanThePause)
{
    QFile::remove(GetLogFilesDir() + QStringLiteral("httpserver.log"));
    restart(QStringLiteral("LoginDelayMs"), QStringLiteral("600000"));
    const auto status = [&](const QString& User, const QString& Pass, const QByteArray& From) {
        TRawClient c(port, From.constData());
        c.Send(request("/TEST", basicLogin(User, Pass)));
        return c.ReadToEnd().mid(9, 3).toInt();
    };
    ASSERT_EQ(status(CashierName, Password, "127.0.0.9"), 200);

    // From a new address each time.
    QMap<int, int> byStatus;
    for (int i = 0; i < 20; ++i)
        ++byStatus[status(CashierName, QStringLiteral("догадка %1").arg(i), QStringLiteral("127.0.1.%1").arg(i + 1).toLatin1())];
    EXPECT_EQ(byStatus, (QMap<int, int>{{401, 1}, {429, 19}}));
    // The client that logged in before is not locked out; after its success the guesses still wait.
    EXPECT_EQ(status(CashierName, Password, "127.0.0.9"), 200);
    EXPECT_EQ(status(CashierName, QStringLiteral("догадка"), "127.0.1.50"), 429);
    // A client that never logged in waits like the guesser.
    EXPECT_EQ(status(CashierName, Password, "127.0.1.51"), 429);

    // All at once, from one address.
    std::vector<std::thread> threads;
    std::vector<int> statuses(200, 0);
    for (int i = 0; i < 200; ++i)
        threads.emplace_back([&, i] { statuses[i] = status(QStringLiteral("Гость"), QStringLiteral("догадка %1").arg(i), "127.0.2.1"); });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 401), 1);
    EXPECT_EQ(std::count(statuses.begin(), statuses.end(), 429), 199);

    // A right and a wrong password in turn from one address.
    QList<int> turns;
    for (int i = 0; i < 6; ++i)
        turns << status(QStringLiteral("Бездомный"), i % 2 ? QStringLiteral("догадка") : Password, "127.0.3.1");
    EXPECT_EQ(turns, (QList<int>{200, 401, 429, 429, 429, 429}));

    const QString log = logText();
    EXPECT_EQ(log.count(QStringLiteral("Неудачный вход")), 3) << log.toStdString();
}

} // namespace
