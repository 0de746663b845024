// The service's connections under hostile clients: bodies beyond the cap however they are sent,
// slow clients, more connections than it serves, and guessed passwords.
#include "datamodule/tests/DMHttpServerTest.h"

#include "core/Sanitizers.h"
#include "services/LogFileUnit.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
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
    EXPECT_TRUE(answer.contains("Тело запроса больше 32 МБ"));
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

// Clients that send a header line now and then hold no worker: the others are served meanwhile,
// and each slow one is dropped when its time for the request is spent.
TEST_F(DMHttpListenerTest, SlowClientsAreDroppedWhileOthersAreServed)
{
    restart(QStringLiteral("RequestTimeoutMs"), QStringLiteral("3000"));
    std::vector<std::unique_ptr<TRawClient>> slow;
    for (int i = 0; i < 16; ++i) {
        slow.push_back(std::make_unique<TRawClient>(port));
        ASSERT_TRUE(slow.back()->Send("POST /TEST HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    std::atomic<bool> done{false};
    std::thread trickle([&] {
        while (!done) {
            for (auto& c : slow)
                c->Send("X-Slow: 1\r\n");
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(call(QStringLiteral("/TEST"), std::nullopt).status, 200) << i;
    // Each slow client is cut off without an answer once its time is spent, trickle as it may.
    for (auto& c : slow) {
        const QByteArray answer = c->ReadToEnd();
        EXPECT_TRUE(answer.isEmpty() || answer.startsWith("HTTP/1.1 400")) << answer.toStdString();
        // Cut off after that one answer, not fed a new time for each line.
        EXPECT_LE(answer.count("HTTP/1.1"), 1);
    }
    done = true;
    trickle.join();
}

// Beyond the connections it serves at once, a client hears "busy" at once instead of waiting in
// a queue; once connections end, new ones are served again.
TEST_F(DMHttpListenerTest, ConnectionsBeyondTheLimitAreRefusedAtOnce)
{
    restart(QStringLiteral("MaxConnections"), QStringLiteral("4"));
    std::vector<std::unique_ptr<TRawClient>> held;
    for (int i = 0; i < 4; ++i) {
        held.push_back(std::make_unique<TRawClient>(port));
        ASSERT_TRUE(held.back()->Send("POST /TEST HTTP/1.1\r\nHost: 127.0.0.1\r\n"));
    }
    TRawClient fifth(port);
    const QByteArray busy = fifth.ReadToEnd();
    EXPECT_TRUE(busy.startsWith("HTTP/1.1 503")) << busy.toStdString();
    EXPECT_TRUE(busy.endsWith("Сервер занят"));
    held.clear();
    int status = 0;
    for (int i = 0; i < 1000 && status != 200; ++i)
        status = call(QStringLiteral("/TEST"), std::nullopt).status;
    EXPECT_EQ(status, 200);
}

// Each failure from an address doubles the pause before its next log-in is checked; a log-in in
// the pause is refused unchecked; other addresses are not held up; every failure is logged with
// the name and the address, never the password.
TEST_F(DMHttpListenerTest, FailedLogInsCostAGrowingPausePerAddressAndAreLogged)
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

    restart(QStringLiteral("LoginDelayMs"), QStringLiteral("600000"));
    {
        TRawClient c(port, "127.0.0.3");
        c.Send(request("/TEST", basicLogin(CashierName, QStringLiteral("не тот"))));
        EXPECT_TRUE(c.ReadToEnd().startsWith("HTTP/1.1 401"));
    }
    {
        // Even the right password waits out the pause.
        TRawClient c(port, "127.0.0.3");
        c.Send(request("/TEST", basicLogin(CashierName, Password)));
        const QByteArray answer = c.ReadToEnd();
        EXPECT_TRUE(answer.startsWith("HTTP/1.1 429")) << answer.toStdString();
        EXPECT_TRUE(answer.contains("Retry-After: 60\r\n")) << answer.toStdString();
    }
    TRawClient other(port, "127.0.0.4");
    other.Send(request("/TEST", basicLogin(CashierName, Password)));
    EXPECT_TRUE(other.ReadToEnd().startsWith("HTTP/1.1 200"));
}

} // namespace
