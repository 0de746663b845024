#include "datamodule/DBMainUnitHttpListener.h"

#include "core/Exception.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace HttpService {

namespace {

thread_local bool closeAfterAnswer = false;

// A line of the request (request line, header, chunk size) longer than this is refused.
constexpr int kMaxLine = 64 * 1024;

std::string addressText(const sockaddr_storage& A)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (A.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(A).sin_addr, text, sizeof text);
    else if (A.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(A).sin6_addr, text, sizeof text);
    return text;
}

int addressPort(const sockaddr_storage& A)
{
    if (A.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(A).sin_port);
    if (A.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(A).sin6_port);
    return 0;
}

QString sslErrorText()
{
    const unsigned long e = ERR_get_error();
    char text[256] = {};
    ERR_error_string_n(e, text, sizeof text);
    return QString::fromLatin1(text);
}

// One connection as httplib reads and writes it: reads wait only as long as the request's budget
// has left, a write waits at most WriteMs for the peer.
class TConnStream : public httplib::Stream
{
public:
    TConnStream(int Fd, SSL* Ssl, const TListenLimits& Limits) : FFd(Fd), FSsl(Ssl), FLimits(Limits) {}

    void StartRequest()
    {
        FBudgetMs = FLimits.RequestMs;
        FReadFailed = false;
    }
    // A read of this request failed (time spent, connection lost, a line too long): the
    // connection is done with, whatever httplib answered.
    bool ReadFailed() const { return FReadFailed; }
    bool Buffered() const { return FPos < FLen || (FSsl && SSL_pending(FSsl) > 0); }

    bool Handshake()
    {
        for (;;) {
            const int r = SSL_accept(FSsl);
            if (r == 1)
                return true;
            const int e = SSL_get_error(FSsl, r);
            if (e == SSL_ERROR_WANT_READ ? !waitRead() : e == SSL_ERROR_WANT_WRITE ? !wait(POLLOUT, FLimits.WriteMs) : true)
                return false;
        }
    }

    // The next request of a kept connection has begun to arrive within IdleMs.
    bool WaitNext()
    {
        if (Buffered())
            return true;
        pollfd p{FFd, POLLIN, 0};
        return ::poll(&p, 1, FLimits.IdleMs) > 0 && (p.revents & POLLIN);
    }

    bool is_readable() const override
    {
        if (Buffered())
            return true;
        pollfd p{FFd, POLLIN, 0};
        return ::poll(&p, 1, 0) > 0;
    }
    bool is_writable() const override { return true; }

    ssize_t read(char* Ptr, size_t Size) override
    {
        if (Size == 0)
            return 0;
        if (FPos >= FLen) {
            const ssize_t n = fill();
            if (n <= 0) {
                FReadFailed = true;
                return n;
            }
        }
        const size_t n = std::min(Size, FLen - FPos);
        std::memcpy(Ptr, FBuffer + FPos, n);
        FPos += n;
        // httplib reads lines a byte at a time: a line without end is not kept growing.
        if (Size == 1) {
            FLine = *Ptr == '\n' ? 0 : FLine + 1;
            if (FLine > kMaxLine) {
                FReadFailed = true;
                return -1;
            }
        } else {
            FLine = 0;
        }
        return ssize_t(n);
    }

    ssize_t write(const char* Ptr, size_t Size) override
    {
        size_t done = 0;
        while (done < Size) {
            if (FSsl) {
                const int n = SSL_write(FSsl, Ptr + done, int(std::min<size_t>(Size - done, 1 << 20)));
                if (n > 0) {
                    done += size_t(n);
                    continue;
                }
                const int e = SSL_get_error(FSsl, n);
                if (e == SSL_ERROR_WANT_WRITE ? !wait(POLLOUT, FLimits.WriteMs)
                    : e == SSL_ERROR_WANT_READ ? !wait(POLLIN, FLimits.WriteMs)
                                               : true)
                    return -1;
                continue;
            }
            const ssize_t n = ::send(FFd, Ptr + done, Size - done, MSG_NOSIGNAL);
            if (n > 0) {
                done += size_t(n);
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) && wait(POLLOUT, FLimits.WriteMs))
                continue;
            return -1;
        }
        return ssize_t(Size);
    }

    void get_remote_ip_and_port(std::string& Ip, int& Port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getpeername(FFd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            Ip = addressText(a);
            Port = addressPort(a);
        }
    }
    void get_local_ip_and_port(std::string& Ip, int& Port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            Ip = addressText(a);
            Port = addressPort(a);
        }
    }
    socket_t socket() const override { return FFd; }

private:
    // Waits for Events at most Ms; false on time-out or failure.
    bool wait(short Events, int Ms)
    {
        for (;;) {
            pollfd p{FFd, Events, 0};
            const int r = ::poll(&p, 1, Ms);
            if (r < 0 && errno == EINTR)
                continue;
            return r > 0 && !(p.revents & POLLNVAL);
        }
    }

    // Waits for data out of the request's budget.
    bool waitRead()
    {
        if (FBudgetMs <= 0)
            return false;
        QElapsedTimer clock;
        clock.start();
        const bool ready = wait(POLLIN, FBudgetMs);
        FBudgetMs -= int(qMax<qint64>(clock.elapsed(), 1));
        return ready;
    }

    ssize_t fill()
    {
        FPos = FLen = 0;
        for (;;) {
            if (FSsl) {
                const int n = SSL_read(FSsl, FBuffer, int(sizeof FBuffer));
                if (n > 0) {
                    FLen = size_t(n);
                    return n;
                }
                const int e = SSL_get_error(FSsl, n);
                if (e == SSL_ERROR_ZERO_RETURN)
                    return 0;
                if (e == SSL_ERROR_WANT_READ ? !waitRead() : e == SSL_ERROR_WANT_WRITE ? !wait(POLLOUT, FLimits.WriteMs) : true)
                    return -1;
                continue;
            }
            const ssize_t n = ::recv(FFd, FBuffer, sizeof FBuffer, 0);
            if (n > 0) {
                FLen = size_t(n);
                return n;
            }
            if (n == 0)
                return 0;
            if (errno == EINTR)
                continue;
            if ((errno == EAGAIN || errno == EWOULDBLOCK) && waitRead())
                continue;
            return -1;
        }
    }

    int FFd;
    SSL* FSsl;
    const TListenLimits& FLimits;
    int FBudgetMs = 0;
    char FBuffer[16384];
    size_t FPos = 0, FLen = 0;
    int FLine = 0;
    bool FReadFailed = false;
};

} // namespace

void CloseConnectionAfterAnswer() { closeAfterAnswer = true; }

class TListener::TImpl
{
public:
    TImpl(TRouter& Router, const TListenLimits& Limits) : FRouter(Router), FLimits(Limits) {}

    ~TImpl()
    {
        if (FCtx)
            SSL_CTX_free(FCtx);
    }

    void SetUpTls(const TTlsIdentity& Tls)
    {
        if (Tls.Empty())
            return;
        FCtx = SSL_CTX_new(TLS_server_method());
        if (!FCtx)
            throw Exception(QStringLiteral("Не удалось создать контекст TLS: ") + sslErrorText());
        SSL_CTX_set_min_proto_version(FCtx, TLS1_2_VERSION);
        SSL_CTX_set_mode(FCtx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER);
        BIO* cert = BIO_new_mem_buf(Tls.Certificate.constData(), int(Tls.Certificate.size()));
        X509* x509 = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
        BIO_free(cert);
        BIO* key = BIO_new_mem_buf(Tls.Key.constData(), int(Tls.Key.size()));
        EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
        BIO_free(key);
        const bool ok = x509 && pkey && SSL_CTX_use_certificate(FCtx, x509) == 1
                        && SSL_CTX_use_PrivateKey(FCtx, pkey) == 1 && SSL_CTX_check_private_key(FCtx) == 1;
        X509_free(x509);
        EVP_PKEY_free(pkey);
        if (!ok)
            throw Exception(QStringLiteral("Сертификат или ключ HTTPS-сервера не подходят: ") + sslErrorText());
    }

    int Bind(const QString& Host, int Port)
    {
        addrinfo hints{};
        hints.ai_family = AF_UNSPEC;
        hints.ai_socktype = SOCK_STREAM;
        hints.ai_flags = AI_PASSIVE | AI_NUMERICSERV;
        addrinfo* found = nullptr;
        const std::string host = Host.toStdString();
        const std::string port = std::to_string(Port);
        if (::getaddrinfo(host.c_str(), port.c_str(), &hints, &found) != 0 || !found)
            throw Exception(QStringLiteral("Не удалось открыть порт %1 на адресе %2").arg(Port).arg(Host));
        int fd = -1;
        for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC, a->ai_protocol);
            if (fd < 0)
                continue;
            const int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, 64) != 0) {
                ::close(fd);
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        if (fd < 0)
            throw Exception(QStringLiteral("Не удалось открыть порт %1 на адресе %2").arg(Port).arg(Host));
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        FListenFd = fd;
        return addressPort(a);
    }

    void Start()
    {
        if (::pipe2(FWake, O_CLOEXEC) != 0)
            throw Exception(QStringLiteral("Не удалось запустить HTTP-сервер"));
        for (int i = 0; i < FLimits.Connections; ++i)
            FThreads.emplace_back([this] { connectionLoop(); });
        FAccept = std::thread([this] { acceptLoop(); });
    }

    void Stop()
    {
        FStopping = true;
        if (FWake[1] >= 0) {
            const char c = 0;
            [[maybe_unused]] const ssize_t n = ::write(FWake[1], &c, 1);
        }
        if (FAccept.joinable())
            FAccept.join();
        {
            std::lock_guard lock(FMutex);
            for (int fd : FActive)
                ::shutdown(fd, SHUT_RDWR);
        }
        FWakeUp.notify_all();
        for (std::thread& t : FThreads)
            t.join();
        FThreads.clear();
        for (int fd : {FListenFd, FWake[0], FWake[1]})
            if (fd >= 0)
                ::close(fd);
        FListenFd = FWake[0] = FWake[1] = -1;
    }

private:
    void acceptLoop()
    {
        while (!FStopping) {
            pollfd p[2] = {{FListenFd, POLLIN, 0}, {FWake[0], POLLIN, 0}};
            if (::poll(p, 2, -1) < 0 && errno != EINTR)
                return;
            if (p[1].revents || FStopping)
                return;
            if (!(p[0].revents & POLLIN))
                continue;
            const int fd = ::accept4(FListenFd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0)
                continue;
            {
                std::lock_guard lock(FMutex);
                if (int(FActive.size()) < FLimits.Connections) {
                    FActive.insert(fd);
                    FQueue.push_back(fd);
                    FWakeUp.notify_one();
                    continue;
                }
            }
            refuse(fd);
        }
    }

    // All connection threads busy: the client hears so at once rather than waiting in a queue.
    void refuse(int Fd)
    {
        if (!FCtx) {
            static const char answer[] = "HTTP/1.1 503 Service Unavailable\r\nConnection: close\r\n"
                                         "Content-Type: text/plain; charset=utf-8\r\nContent-Length: 23\r\n\r\n"
                                         "\xd0\xa1\xd0\xb5\xd1\x80\xd0\xb2\xd0\xb5\xd1\x80 \xd0\xb7\xd0\xb0\xd0\xbd\xd1\x8f\xd1\x82";
            [[maybe_unused]] const ssize_t n = ::send(Fd, answer, sizeof answer - 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        ::shutdown(Fd, SHUT_WR);
        ::close(Fd);
    }

    void connectionLoop()
    {
        for (;;) {
            int fd = -1;
            {
                std::unique_lock lock(FMutex);
                FWakeUp.wait(lock, [&] { return FStopping || !FQueue.empty(); });
                if (FQueue.empty())
                    return;
                fd = FQueue.front();
                FQueue.pop_front();
            }
            if (!FStopping)
                serve(fd);
            std::lock_guard lock(FMutex);
            FActive.erase(fd);
            ::close(fd);
        }
    }

    void serve(int Fd)
    {
        const int yes = 1;
        ::setsockopt(Fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
        SSL* ssl = nullptr;
        if (FCtx) {
            ssl = SSL_new(FCtx);
            if (!ssl)
                return;
            SSL_set_fd(ssl, Fd);
        }
        TConnStream stream(Fd, ssl, FLimits);
        stream.StartRequest();
        closeAfterAnswer = false;
        if (!ssl || stream.Handshake()) {
            for (int n = 0; n < FLimits.KeepAliveRequests && !FStopping; ++n) {
                if (n > 0 && !stream.WaitNext())
                    break;
                stream.StartRequest();
                closeAfterAnswer = false;
                bool closed = false;
                const bool last = n + 1 == FLimits.KeepAliveRequests;
                try {
                    if (!FRouter.process_request(stream, last, closed, nullptr) || closed || closeAfterAnswer
                        || stream.ReadFailed())
                        break;
                } catch (...) {
                    // The router answers its own failures; anything else ends the connection.
                    break;
                }
            }
        }
        if (ssl) {
            SSL_shutdown(ssl);
            SSL_free(ssl);
        } else if (closeAfterAnswer && !FStopping) {
            lingerAfterAnswer(Fd);
        }
        ::shutdown(Fd, SHUT_RDWR);
    }

    // A body was left unread: what the client still sends is taken in and dropped for a moment
    // (a second, a few MB at most), so that the close does not reset the connection before the
    // client has read the answer.
    static void lingerAfterAnswer(int Fd)
    {
        ::shutdown(Fd, SHUT_WR);
        QElapsedTimer clock;
        clock.start();
        char sink[16384];
        qint64 taken = 0;
        while (taken < 4 * 1024 * 1024 && clock.elapsed() < 1000) {
            pollfd p{Fd, POLLIN, 0};
            if (::poll(&p, 1, int(1000 - clock.elapsed())) <= 0)
                return;
            const ssize_t n = ::recv(Fd, sink, sizeof sink, 0);
            if (n == 0 || (n < 0 && errno != EINTR && errno != EAGAIN))
                return;
            taken += qMax<ssize_t>(n, 0);
        }
    }

    TRouter& FRouter;
    const TListenLimits FLimits;
    SSL_CTX* FCtx = nullptr;
    int FListenFd = -1;
    int FWake[2] = {-1, -1};
    std::atomic<bool> FStopping{false};
    std::thread FAccept;
    std::vector<std::thread> FThreads;
    std::mutex FMutex;
    std::condition_variable FWakeUp;
    std::deque<int> FQueue;
    std::set<int> FActive;
};

TListener::TListener(TRouter& Router, const TListenLimits& Limits, const TTlsIdentity& Tls)
    : FImpl(std::make_unique<TImpl>(Router, Limits))
{
    FImpl->SetUpTls(Tls);
}

TListener::~TListener() { Stop(); }

int TListener::Start(const QString& Host, int Port)
{
    const int port = FImpl->Bind(Host, Port);
    FImpl->Start();
    return port;
}

void TListener::Stop()
{
    if (FImpl)
        FImpl->Stop();
}

// ---- Workers ------------------------------------------------------------------------------------

class TWorkerPool::TImpl
{
public:
    std::function<void()> Tidy;
    std::vector<std::thread> Threads;
    std::mutex Mutex;
    std::condition_variable WakeUp;
    std::deque<std::packaged_task<void()>> Jobs;
    bool Stopping = false;

    void Loop()
    {
        for (;;) {
            std::packaged_task<void()> job;
            {
                std::unique_lock lock(Mutex);
                WakeUp.wait(lock, [&] { return Stopping || !Jobs.empty(); });
                if (Jobs.empty())
                    return;
                job = std::move(Jobs.front());
                Jobs.pop_front();
            }
            job();
            if (Tidy) {
                try {
                    Tidy();
                } catch (...) {
                    // Tidying is the next request's to retry.
                }
            }
        }
    }
};

TWorkerPool::TWorkerPool(int Count, std::function<void()> Tidy) : FImpl(std::make_unique<TImpl>())
{
    FImpl->Tidy = std::move(Tidy);
    for (int i = 0; i < Count; ++i)
        FImpl->Threads.emplace_back([impl = FImpl.get()] { impl->Loop(); });
}

TWorkerPool::~TWorkerPool()
{
    {
        std::lock_guard lock(FImpl->Mutex);
        FImpl->Stopping = true;
    }
    FImpl->WakeUp.notify_all();
    for (std::thread& t : FImpl->Threads)
        t.join();
}

void TWorkerPool::Run(const std::function<void()>& Work)
{
    std::packaged_task<void()> job(Work);
    std::future<void> done = job.get_future();
    {
        std::lock_guard lock(FImpl->Mutex);
        FImpl->Jobs.push_back(std::move(job));
    }
    FImpl->WakeUp.notify_one();
    done.get();
}

} // namespace HttpService
