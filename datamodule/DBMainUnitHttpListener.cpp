/*
 * Accepts HTTP or HTTPS connections and carries them between one watching thread and a fixed set
 * of request threads. The watching thread polls idle, handshaking and draining connections until a
 * request head is complete, then queues the connection in FReady; a request thread serves it and
 * passes it back through FReturned and a wake-up pipe. A connection is held by one unique_ptr that
 * moves between these places, so its own fields need no lock, while the queues and counters they
 * share are under FMutex. Stop joins the threads before it releases the sockets. Separately, a
 * worker pool runs jobs on its own threads while the caller of Run waits for the result.
 */
#include "datamodule/DBMainUnitHttpListener.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnitHttpServer_p.h"
#include "services/LogFileUnit.h"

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

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <atomic>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <future>
#include <limits>
#include <mutex>
#include <set>
#include <thread>
#include <unordered_map>
#include <vector>

namespace HttpService {

namespace {

// Request threads at most, however many connections may be open.
constexpr int kMaxRequestThreads = 32;
// What a closing connection still sends is taken in and dropped for this long and this much.
constexpr int kDrainMs = 1000;
constexpr qint64 kDrainBytes = 4 * 1024 * 1024;
// Refused connections answered at once (a TLS one after its handshake); beyond them a refused
// connection is closed unanswered.
constexpr int kMaxRefusing = 16;

std::string addressText(const sockaddr_storage& A)
{
    // Stays empty for any other address family, so the result is then an empty string.
    char text[INET6_ADDRSTRLEN] = {};
    if (A.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(A).sin_addr, text, sizeof text);
    else if (A.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(A).sin6_addr, text, sizeof text);
    return text;
}

int addressPort(const sockaddr_storage& A)
{
    // Ports are stored in network byte order, hence ntohs; an unknown family gives 0.
    if (A.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in&>(A).sin_port);
    if (A.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6&>(A).sin6_port);
    return 0;
}

QString sslErrorText()
{
    // Takes the oldest entry off this thread's OpenSSL error queue, so a second call reports the
    // next error, not the same one.
    const unsigned long e = ERR_get_error();
    char text[256] = {};
    ERR_error_string_n(e, text, sizeof text);
    return QString::fromLatin1(text);
}

// Waits for Events on Fd at most Ms; false on time-out or failure.
bool waitFor(int Fd, short Events, int Ms)
{
    for (;;) {
        pollfd p{Fd, Events, 0};
        const int r = ::poll(&p, 1, Ms);
        if (r < 0 && errno == EINTR)
            continue;
        // POLLHUP and POLLERR count as ready too: the caller's next read or write then reports
        // what happened. POLLNVAL means the descriptor is not open, so trying again would be
        // pointless.
        return r > 0 && !(p.revents & POLLNVAL);
    }
}

// One attempt at reading or writing a non-blocking socket, plain or TLS.
enum class TTry { Done, Closed, WantRead, WantWrite, Failed };

// A connection's socket, plain or TLS.
class TSocketIo : public TConnIo
{
public:
    // Borrows both handles and closes neither; TConn owns them. That makes it cheap to build one
    // on the stack for each use. A null Ssl selects plain socket calls.
    TSocketIo(int Fd, SSL* Ssl) : FFd(Fd), FSsl(Ssl) {}

    // Makes one attempt without waiting. Got is above 0 only with Done; an orderly end by the peer
    // is Closed, and WantRead or WantWrite leaves in FLastWant the poll event to wait for.
    TTry TryReceive(char* Data, size_t Size, ssize_t& Got)
    {
        Got = 0;
        if (FSsl) {
            // SSL_get_error also looks at this thread's error queue, so an entry left by an
            // earlier call, perhaps for another connection, would make a mere "try again" look
            // like a failure.
            ERR_clear_error();
            const int n = SSL_read(FSsl, Data, int(std::min<size_t>(Size, INT_MAX)));
            if (n > 0) {
                Got = n;
                return TTry::Done;
            }
            return sslTry(n);
        }
        for (;;) {
            const ssize_t n = ::recv(FFd, Data, Size, 0);
            if (n > 0) {
                Got = n;
                return TTry::Done;
            }
            if (n == 0)
                return TTry::Closed;
            if (errno == EINTR)
                continue;
            FLastWant = POLLIN;
            return errno == EAGAIN || errno == EWOULDBLOCK ? TTry::WantRead : TTry::Failed;
        }
    }

    TTry TrySend(const char* Data, size_t Size, ssize_t& Put)
    {
        Put = 0;
        if (FSsl) {
            ERR_clear_error();
            const int n = SSL_write(FSsl, Data, int(std::min<size_t>(Size, 1 << 20)));
            if (n > 0) {
                Put = n;
                return TTry::Done;
            }
            return sslTry(n);
        }
        for (;;) {
            // MSG_NOSIGNAL turns a write to a connection the peer has closed into an EPIPE error;
            // without it SIGPIPE would by default end the process.
            const ssize_t n = ::send(FFd, Data, Size, MSG_NOSIGNAL);
            if (n > 0) {
                Put = n;
                return TTry::Done;
            }
            if (n < 0 && errno == EINTR)
                continue;
            FLastWant = POLLOUT;
            return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK) ? TTry::WantWrite : TTry::Failed;
        }
    }

    // Repeats TryReceive, polling in between, until something arrives or WaitMs runs out. Returns
    // the number of bytes, 0 when the peer has closed, -1 on failure and -2 on time-out. The
    // deadline is fixed on entry, so several wake-ups without data do not lengthen the wait.
    ssize_t Receive(char* Data, size_t Size, int WaitMs) override
    {
        const QDeadlineTimer deadline(WaitMs);
        for (;;) {
            ssize_t got = 0;
            switch (TryReceive(Data, Size, got)) {
            case TTry::Done: return got;
            case TTry::Closed: return 0;
            case TTry::Failed: return -1;
            // Either direction may be wanted: a TLS read can need the socket to become writable
            // first, and a TLS write can need it readable, so the poll below uses FLastWant and
            // not a fixed event.
            case TTry::WantRead:
            case TTry::WantWrite: break;
            }
            if (!waitFor(FFd, FLastWant, int(deadline.remainingTime())))
                return deadline.hasExpired() ? -2 : -1;
        }
    }

    // Same return codes as Receive, except that a closed connection is a failure here (-1). May
    // send less than Size; the caller goes on from the count returned.
    ssize_t Send(const char* Data, size_t Size, int WaitMs) override
    {
        const QDeadlineTimer deadline(WaitMs);
        for (;;) {
            ssize_t put = 0;
            switch (TrySend(Data, Size, put)) {
            case TTry::Done: return put;
            case TTry::Closed:
            case TTry::Failed: return -1;
            case TTry::WantRead:
            case TTry::WantWrite: break;
            }
            if (!waitFor(FFd, FLastWant, int(deadline.remainingTime())))
                return deadline.hasExpired() ? -2 : -1;
        }
    }

    // Bytes OpenSSL has already decrypted no longer show up in poll on the socket, so a caller
    // that is about to poll has to ask here first. Plain sockets have no such store and give
    // false.
    bool Pending() const override { return FSsl && SSL_pending(FSsl) > 0; }
    void Peer(std::string& Ip, int& Port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        // On failure, for instance when the peer is already gone, Ip and Port keep the caller's
        // values.
        if (::getpeername(FFd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            Ip = addressText(a);
            Port = addressPort(a);
        }
    }
    void Local(std::string& Ip, int& Port) const override
    {
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        if (::getsockname(FFd, reinterpret_cast<sockaddr*>(&a), &len) == 0) {
            Ip = addressText(a);
            Port = addressPort(a);
        }
    }
    int Socket() const override { return FFd; }

private:
    // Translates a failed SSL_read or SSL_write. It must follow that call directly on the same
    // thread, since SSL_get_error relies on the state the call left behind.
    TTry sslTry(int Result)
    {
        switch (SSL_get_error(FSsl, Result)) {
        case SSL_ERROR_ZERO_RETURN: return TTry::Closed;
        case SSL_ERROR_WANT_READ: FLastWant = POLLIN; return TTry::WantRead;
        case SSL_ERROR_WANT_WRITE: FLastWant = POLLOUT; return TTry::WantWrite;
        default: return TTry::Failed;
        }
    }

    int FFd;
    SSL* FSsl;
    short FLastWant = POLLIN;
};

// One open connection, watched by the listener's thread until its request head is complete, then
// served by a request thread.
struct TConn
{
    // A TLS connection starts in Handshake, a plain one in Waiting. The first byte of a request
    // moves Waiting to Head; a served connection comes back as Waiting, Head or Draining, and
    // Draining ends only in a close.
    enum class TState { Handshake, Waiting, Head, Draining };

    ~TConn()
    {
        // The SSL object goes first, while the descriptor it was given is still open.
        if (Ssl)
            SSL_free(Ssl);
        if (Fd >= 0)
            ::close(Fd);
    }

    int Fd = -1;
    SSL* Ssl = nullptr;
    // Key into FPerAddress. It must stay as it was when the connection was counted, or drop could
    // not find the entry to count down.
    std::string Address;
    TState State = TState::Waiting;
    std::string Buffer;   // the head so far, and what was read after it
    qint64 LastByte = 0;  // on the listener's clock
    // On the same clock as LastByte. It is set when a phase begins and is not moved by further
    // bytes, so a client that sends a byte now and then cannot stretch a phase.
    qint64 Deadline = 0;
    short Events = POLLIN;
    int Served = 0;       // requests answered
    qint64 Drained = 0;
    bool Refused = false; // over the limit: answered 503 and closed, not counted among the open
};

} // namespace

class TListener::TImpl
{
public:
    TImpl(TRouter& Router, const TListenLimits& Limits) : FRouter(Router), FLimits(Limits) { FClock.start(); }

    ~TImpl()
    {
        if (FCtx)
            SSL_CTX_free(FCtx);
    }

    // Leaves FCtx null when there is no identity, and a null FCtx is what makes acceptAll and
    // refuse treat connections as plain HTTP.
    void SetUpTls(const TTlsIdentity& Tls)
    {
        if (Tls.Empty())
            return;
        FCtx = SSL_CTX_new(TLS_server_method());
        if (!FCtx)
            throw Exception(QStringLiteral("Не удалось создать контекст TLS: ") + sslErrorText());
        SSL_CTX_set_min_proto_version(FCtx, TLS1_2_VERSION);
        // Connections waiting for their next request keep no buffers.
        SSL_CTX_set_mode(FCtx, SSL_MODE_ACCEPT_MOVING_WRITE_BUFFER | SSL_MODE_RELEASE_BUFFERS);
        BIO* cert = BIO_new_mem_buf(Tls.Certificate.constData(), int(Tls.Certificate.size()));
        X509* x509 = PEM_read_bio_X509(cert, nullptr, nullptr, nullptr);
        BIO_free(cert);
        BIO* key = BIO_new_mem_buf(Tls.Key.constData(), int(Tls.Key.size()));
        EVP_PKEY* pkey = PEM_read_bio_PrivateKey(key, nullptr, nullptr, nullptr);
        BIO_free(key);
        // Stops at the first failure, so an unreadable certificate or key (null) is not passed on.
        // The last check makes sure that the private key belongs to the certificate.
        const bool ok = x509 && pkey && SSL_CTX_use_certificate(FCtx, x509) == 1
                        && SSL_CTX_use_PrivateKey(FCtx, pkey) == 1 && SSL_CTX_check_private_key(FCtx) == 1;
        // The context holds its own references by now, and both calls accept null, so this is
        // right on success and on failure alike.
        X509_free(x509);
        EVP_PKEY_free(pkey);
        if (!ok)
            throw Exception(QStringLiteral("Сертификат или ключ HTTPS-сервера не подходят: ") + sslErrorText());
    }

    // Opens the listening socket on the first resolved address that accepts both bind and listen,
    // and returns the port in use.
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
            fd = ::socket(a->ai_family, a->ai_socktype | SOCK_CLOEXEC | SOCK_NONBLOCK, a->ai_protocol);
            if (fd < 0)
                continue;
            const int yes = 1;
            ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
            if (::bind(fd, a->ai_addr, a->ai_addrlen) != 0 || ::listen(fd, SOMAXCONN) != 0) {
                ::close(fd);
                // Back to -1 so that the loop goes on to the next address; a descriptor of 0 or
                // more ends it.
                fd = -1;
            }
        }
        ::freeaddrinfo(found);
        if (fd < 0)
            throw Exception(QStringLiteral("Не удалось открыть порт %1 на адресе %2").arg(Port).arg(Host));
        // Asks the socket for its port, because with Port 0 the system picks a free one and the
        // caller could not know it otherwise.
        sockaddr_storage a{};
        socklen_t len = sizeof a;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len);
        FListenFd = fd;
        return addressPort(a);
    }

    void Start()
    {
        // Non-blocking at both ends: a request thread must not hang on a full pipe, and the
        // watching thread reads until the pipe is empty. Close-on-exec keeps it out of child
        // processes.
        if (::pipe2(FWake, O_CLOEXEC | O_NONBLOCK) != 0)
            throw Exception(QStringLiteral("Не удалось запустить HTTP-сервер"));
        // One thread per allowed connection, within 1 to 32: a limit of 8 gives 8 threads, 500
        // gives 32, and 0 still gives 1.
        const int threads = qBound(1, FLimits.Connections, kMaxRequestThreads);
        for (int i = 0; i < threads; ++i)
            FThreads.emplace_back([this] { requestLoop(); });
        FWatcher = std::thread([this] { watchLoop(); });
    }

    // Stops the watching thread first, so nothing new is queued or accepted, then cuts off
    // requests in progress, joins the request threads and closes what is left. Works before Start
    // and when called again, since joined threads and closed descriptors are recognised as such.
    void Stop()
    {
        FStopping = true;
        wake();
        if (FWatcher.joinable())
            FWatcher.join();
        {
            // FStopping was set before this lock, and requestLoop tests it under the same lock, so
            // no descriptor can join FServing after this pass. Shutting the sockets down makes
            // reads and writes waiting on them return. Taking the lock also means a thread about
            // to wait has either seen the flag or is already waiting when notify_all comes.
            std::lock_guard lock(FMutex);
            for (int fd : FServing)
                ::shutdown(fd, SHUT_RDWR);
        }
        FReadyCond.notify_all();
        for (std::thread& t : FThreads)
            t.join();
        FThreads.clear();
        // With all threads joined, whatever still sits in either queue has no one left to serve or
        // watch it.
        std::deque<std::unique_ptr<TConn>> ready;
        std::vector<std::unique_ptr<TConn>> returned;
        {
            std::lock_guard lock(FMutex);
            ready.swap(FReady);
            returned.swap(FReturned);
        }
        for (auto& c : ready)
            drop(std::move(c));
        for (auto& c : returned)
            drop(std::move(c));
        for (int fd : {FListenFd, FWake[0], FWake[1]})
            if (fd >= 0)
                ::close(fd);
        FListenFd = FWake[0] = FWake[1] = -1;
    }

private:
    qint64 now() const { return FClock.elapsed(); }

    void wake()
    {
        // A failed write needs no handling: if the pipe is full, it is readable already and the
        // watching thread will wake anyway.
        if (FWake[1] >= 0) {
            const char c = 0;
            [[maybe_unused]] const ssize_t n = ::write(FWake[1], &c, 1);
        }
    }

    // A limit closed the connection: logged, at most a few lines a second.
    void logClosed(const std::string& Address, const QString& Why)
    {
        std::lock_guard lock(FLogMutex);
        const qint64 second = now() / 1000;
        // The count of suppressed lines is written with the first close in a later second. With 25
        // closes in one second, 20 are logged, and the next second's first close is preceded by a
        // line saying 5 more were closed.
        if (second != FLogSecond) {
            if (FLogDropped > 0)
                SaveToLog(QStringLiteral("httpserver"), QStringLiteral("Ещё закрыто соединений: %1").arg(FLogDropped));
            FLogSecond = second;
            FLogWritten = FLogDropped = 0;
        }
        if (FLogWritten++ < 20)
            SaveToLog(QStringLiteral("httpserver"),
                      QStringLiteral("Соединение с %1 закрыто: %2").arg(QString::fromStdString(Address), Why));
        else
            ++FLogDropped;
    }

    // Closes a connection and counts it off.
    void drop(std::unique_ptr<TConn> C)
    {
        if (!C)
            return;
        std::lock_guard lock(FMutex);
        // Refused connections are counted in FRefusing alone, so they must not reduce FOpen or
        // their address's count. C itself is destroyed after the lock is released, so the close
        // happens outside it.
        if (C->Refused) {
            --FRefusing;
            return;
        }
        const auto it = FPerAddress.find(C->Address);
        // Entries at zero are removed because makeRoom takes the map's size as the number of
        // addresses with open connections.
        if (it != FPerAddress.end() && --it->second <= 0)
            FPerAddress.erase(it);
        --FOpen;
    }

    // ---- The watching thread ----------------------------------------------------------------

    enum class TStep { Stay, Ready, Close };

    void watchLoop()
    {
        std::vector<pollfd> polled;
        while (!FStopping) {
            polled.clear();
            // Out of descriptors: accepting waits a moment rather than spinning.
            const bool accepting = now() >= FAcceptAfter;
            // Slot 0 is the listening socket, slot 1 the wake-up pipe, and FWatched[i] sits in
            // slot i + 2. poll ignores a negative descriptor, which keeps the numbering when
            // accepting is paused.
            polled.push_back({accepting ? FListenFd : -1, POLLIN, 0});
            polled.push_back({FWake[0], POLLIN, 0});
            qint64 next = accepting ? std::numeric_limits<qint64>::max() : FAcceptAfter;
            for (const auto& c : FWatched) {
                polled.push_back({c->Fd, c->Events, 0});
                next = std::min(next, c->Deadline);
            }
            const size_t watched = FWatched.size();
            // Sleeps until the nearest deadline: one at 5000 with the clock at 4200 gives 800 ms,
            // and a deadline already past gives 0. The cap of 60000 only causes an early extra
            // round; with no deadline at all the wait is unlimited.
            const int timeout = next == std::numeric_limits<qint64>::max() ? -1 : int(std::clamp<qint64>(next - now(), 0, 60000));
            if (::poll(polled.data(), nfds_t(polled.size()), timeout) < 0 && errno != EINTR)
                break;
            if (FStopping)
                break;
            // Comes before anything is added to FWatched, while its indexes still match polled.
            // Connections that are handed over or dropped leave a null slot, and the slots are
            // removed only at the end of the round, so that nothing shifts meanwhile.
            for (size_t i = 0; i < watched; ++i)
                if (polled[i + 2].revents)
                    step(FWatched[i]);
            if (polled[1].revents)
                adoptReturned();
            const qint64 t = now();
            for (auto& c : FWatched)
                if (c && c->Deadline <= t)
                    expire(c);
            // Accepting comes last, so that places freed in this round are available and returned
            // connections can be considered by makeRoom.
            if (polled[0].revents & POLLIN)
                acceptAll();
            std::erase(FWatched, nullptr);
        }
        for (auto& c : FWatched)
            drop(std::move(c));
        FWatched.clear();
    }

    // Moves the connection on as far as its bytes allow; hands it over or closes it.
    void step(std::unique_ptr<TConn>& C)
    {
        // Moving C out in either branch below leaves the slot null, which tells the rest of the
        // round to skip it.
        const TStep s = advance(*C);
        if (s == TStep::Ready) {
            {
                std::lock_guard lock(FMutex);
                FReady.push_back(std::move(C));
            }
            FReadyCond.notify_one();
        } else if (s == TStep::Close) {
            drop(std::move(C));
        }
    }

    // Works through as many states as the bytes at hand allow. Stay means poll again for C.Events,
    // Ready that the buffer holds a complete head, Close that the connection is finished.
    TStep advance(TConn& C)
    {
        TSocketIo io(C.Fd, C.Ssl);
        if (C.State == TConn::TState::Handshake) {
            ERR_clear_error();
            const int r = SSL_accept(C.Ssl);
            if (r != 1) {
                const int e = SSL_get_error(C.Ssl, r);
                if (e != SSL_ERROR_WANT_READ && e != SSL_ERROR_WANT_WRITE)
                    return TStep::Close;
                C.Events = e == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT;
                return TStep::Stay;
            }
            // A refused TLS client can be told so only now, once the handshake allows an encrypted
            // answer. answerBusy has set the draining state, so later events take the branch
            // below.
            if (C.Refused) {
                answerBusy(C);
                return TStep::Stay;
            }
            C.State = TConn::TState::Waiting;
            C.Deadline = now() + FLimits.PhaseMs;
        }
        char buffer[16384];
        if (C.State == TConn::TState::Draining) {
            // Dropped unread, TLS records too.
            TSocketIo raw(C.Fd, nullptr);
            for (;;) {
                ssize_t got = 0;
                const TTry t = raw.TryReceive(buffer, sizeof buffer, got);
                if (t == TTry::WantRead)
                    return TStep::Stay;
                // Counted over the connection's whole draining time, not per wake-up. Passing
                // kDrainBytes closes it, as do the peer's end and a failure.
                C.Drained += got;
                if (t != TTry::Done || C.Drained > kDrainBytes)
                    return TStep::Close;
            }
        }
        for (;;) {
            // Looked at before reading, because a returned connection may already hold its whole
            // next head in Buffer; waiting for the socket first could leave that request
            // unanswered. The result 0 means incomplete, npos too long.
            const size_t end = HeadEnd(C.Buffer);
            if (end == std::string::npos) {
                logClosed(C.Address, QStringLiteral("заголовок запроса длиннее %1 байт").arg(kMaxHead));
                return TStep::Close;
            }
            if (end > 0)
                return TStep::Ready;
            ssize_t got = 0;
            // Reads on until the socket has no more, since bytes left inside OpenSSL would not
            // wake poll. The size is capped so that Buffer does not grow past kMaxHead; the
            // unsigned subtraction needs Buffer to be no longer than that here.
            const TTry t = io.TryReceive(buffer, std::min(sizeof buffer, kMaxHead - C.Buffer.size()), got);
            if (t == TTry::WantRead || t == TTry::WantWrite) {
                C.Events = t == TTry::WantRead ? POLLIN : POLLOUT;
                return TStep::Stay;
            }
            if (t != TTry::Done)
                return TStep::Close;
            C.LastByte = now();
            if (C.State == TConn::TState::Waiting) {
                // The head's time counts from its first byte.
                C.State = TConn::TState::Head;
                C.Deadline = C.LastByte + FLimits.PhaseMs;
            }
            C.Buffer.append(buffer, size_t(got));
        }
    }

    void expire(std::unique_ptr<TConn>& C)
    {
        // Not logged again: acceptAll wrote its line when the connection was refused.
        if (C->Refused) {
            drop(std::move(C));
            return;
        }
        switch (C->State) {
        case TConn::TState::Handshake:
            logClosed(C->Address, QStringLiteral("TLS-соединение не установлено за %1 мс").arg(FLimits.PhaseMs));
            break;
        case TConn::TState::Waiting:
            // A kept connection running out of idle time is the ordinary end of keep-alive, so
            // only one that has not had a request served is logged.
            if (C->Served == 0)
                logClosed(C->Address, QStringLiteral("запрос не начат за %1 мс").arg(FLimits.PhaseMs));
            break;
        case TConn::TState::Head:
            logClosed(C->Address, QStringLiteral("заголовок запроса не получен целиком за %1 мс").arg(FLimits.PhaseMs));
            break;
        case TConn::TState::Draining: break;
        }
        drop(std::move(C));
    }

    // Connections the request threads hand back: kept ones wait for their next request, closing
    // ones drain.
    void adoptReturned()
    {
        // The bytes carry no meaning. The pipe is emptied before FReturned is taken, so a
        // connection handed back in between leaves a new byte and causes another round.
        char sink[256];
        while (::read(FWake[0], sink, sizeof sink) > 0) {
        }
        std::vector<std::unique_ptr<TConn>> returned;
        {
            std::lock_guard lock(FMutex);
            returned.swap(FReturned);
        }
        for (auto& c : returned) {
            FWatched.push_back(std::move(c));
            // Its next request may be read already.
            step(FWatched.back());
        }
    }

    void acceptAll()
    {
        for (;;) {
            sockaddr_storage a{};
            socklen_t len = sizeof a;
            const int fd = ::accept4(FListenFd, reinterpret_cast<sockaddr*>(&a), &len, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                // The connection stays in the backlog in these cases, so the listening socket
                // remains readable; the pause of 100 ms is what watchLoop checks before polling it
                // again.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                    FAcceptAfter = now() + 100;
                return;
            }
            auto c = std::make_unique<TConn>();
            c->Fd = fd;
            c->Address = addressText(a);
            if (!makeRoom(c->Address)) {
                logClosed(c->Address, QStringLiteral("все соединения заняты запросами"));
                refuse(std::move(c));
                continue;
            }
            {
                // FMutex was free between makeRoom and here, yet the limit holds: only this thread
                // raises FOpen, while the others can just lower it.
                std::lock_guard lock(FMutex);
                ++FPerAddress[c->Address];
                ++FOpen;
            }
            const int yes = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
            // A new connection counts as active from now, and PhaseMs covers the handshake or, for
            // a plain one, the wait for the first byte.
            c->LastByte = now();
            c->Deadline = c->LastByte + FLimits.PhaseMs;
            if (FCtx) {
                c->Ssl = SSL_new(FCtx);
                if (!c->Ssl || SSL_set_fd(c->Ssl, fd) != 1) {
                    drop(std::move(c));
                    continue;
                }
                c->State = TConn::TState::Handshake;
            }
            FWatched.push_back(std::move(c));
        }
    }

    // Room for a connection from Address: when all are taken, the idlest watched connection gives
    // way, first one of the address furthest over its share (the newcomer counted), and first of
    // all one that is only draining. False when every open connection is being served.
    bool makeRoom(const std::string& Address)
    {
        std::string crowded;
        {
            std::lock_guard lock(FMutex);
            if (FOpen < FLimits.Connections)
                return true;
            const qsizetype addresses = qsizetype(FPerAddress.size()) + (FPerAddress.contains(Address) ? 0 : 1);
            // An equal share, rounded up. With a limit of 10, address A holding 7, B holding 3 and
            // a newcomer from C, there are 3 addresses and the share is (10 + 3 - 1) / 3 = 4, so A
            // with 7 is the crowded one. The newcomer's address is counted, so the divisor is at
            // least 1.
            const qsizetype share = (FLimits.Connections + addresses - 1) / addresses;
            qsizetype most = 0;
            for (const auto& [address, count] : FPerAddress) {
                const qsizetype n = count + (address == Address ? 1 : 0);
                if (n > share && n > most) {
                    most = n;
                    crowded = address;
                }
            }
        }
        // Pointers into FWatched; they stay valid because nothing is added to it before the victim
        // is dropped.
        std::unique_ptr<TConn>*draining = nullptr, *ofCrowded = nullptr, *idlest = nullptr;
        const auto idler = [](std::unique_ptr<TConn>* Than, const std::unique_ptr<TConn>& C) {
            return !Than || C->LastByte < (*Than)->LastByte;
        };
        for (auto& c : FWatched) {
            if (!c || c->Refused)
                continue;
            if (c->State == TConn::TState::Draining) {
                if (idler(draining, c))
                    draining = &c;
                continue;
            }
            if (!crowded.empty() && c->Address == crowded && idler(ofCrowded, c))
                ofCrowded = &c;
            if (idler(idlest, c))
                idlest = &c;
        }
        // The crowded address may have all its connections in request threads, out of reach of
        // FWatched; the idlest of any address then gives way.
        std::unique_ptr<TConn>* victim = draining ? draining : ofCrowded ? ofCrowded : idlest;
        if (!victim)
            return false;
        if ((*victim)->State != TConn::TState::Draining)
            logClosed((*victim)->Address, QStringLiteral("уступило место новому соединению"));
        drop(std::move(*victim));
        return true;
    }

    // Every connection is being served: the client hears so (503, the service's error object), a
    // TLS one after its handshake, and the connection drains like any closing one. A few refused
    // connections are kept for that at once; beyond them the newcomer is closed unanswered.
    void refuse(std::unique_ptr<TConn> C)
    {
        {
            std::lock_guard lock(FMutex);
            // This newcomer has not been counted anywhere yet, so it is simply destroyed on
            // return; drop would wrongly lower FOpen.
            if (FRefusing >= kMaxRefusing) {
                ::shutdown(C->Fd, SHUT_RDWR);
                return;
            }
            ++FRefusing;
        }
        C->Refused = true;
        C->LastByte = now();
        C->Deadline = C->LastByte + FLimits.PhaseMs;
        if (FCtx) {
            C->Ssl = SSL_new(FCtx);
            if (!C->Ssl || SSL_set_fd(C->Ssl, C->Fd) != 1) {
                drop(std::move(C));
                return;
            }
            C->State = TConn::TState::Handshake;
            FWatched.push_back(std::move(C));
            return;
        }
        answerBusy(*C);
        FWatched.push_back(std::move(C));
    }

    // A refused connection's answer, in one go (it is small), then its close.
    void answerBusy(TConn& C)
    {
        // Built on the first refusal and reused, as it does not depend on the request, which has
        // not been read.
        static const std::string answer = ErrorAnswer(
            "503 Service Unavailable", QStringLiteral("Сервер занят: все соединения заняты запросами. Повторите запрос позже"));
        TSocketIo io(C.Fd, C.Ssl);
        ssize_t put = 0;
        io.TrySend(answer.data(), answer.size(), put);
        if (C.Ssl)
            SSL_shutdown(C.Ssl);
        ::shutdown(C.Fd, SHUT_WR);
        C.State = TConn::TState::Draining;
        C.Deadline = now() + kDrainMs;
        C.Events = POLLIN;
    }

    // ---- The request threads ----------------------------------------------------------------

    void requestLoop()
    {
        for (;;) {
            std::unique_ptr<TConn> c;
            {
                std::unique_lock lock(FMutex);
                // FStopping is checked ahead of the queue, so on shutdown queued connections are
                // left for Stop to close instead of being served.
                FReadyCond.wait(lock, [&] { return FStopping || !FReady.empty(); });
                if (FStopping)
                    return;
                c = std::move(FReady.front());
                FReady.pop_front();
                // Entered under the same lock that took the connection from the queue, so Stop
                // finds it in one place or the other.
                FServing.insert(c->Fd);
            }
            const TServeEnd end = serve(*c);
            {
                // Must come before the connection is closed or handed back: the system may reuse a
                // closed descriptor number, and Stop would then shut down a stranger.
                std::lock_guard lock(FMutex);
                FServing.erase(c->Fd);
            }
            if (end == TServeEnd::KeepAlive) {
                // A non-empty Buffer is the beginning of the next request, read together with this
                // one. Its head has therefore begun and gets PhaseMs, whereas an empty connection
                // may idle for IdleMs.
                c->State = c->Buffer.empty() ? TConn::TState::Waiting : TConn::TState::Head;
                c->LastByte = now();
                c->Deadline = c->LastByte + (c->Buffer.empty() ? FLimits.IdleMs : FLimits.PhaseMs);
                c->Events = POLLIN;
                handBack(std::move(c));
            } else if (end == TServeEnd::Close || end == TServeEnd::BadHead) {
                // What the client still sends is taken in for a moment, so that the close does not
                // reset the connection before the client has read the answer.
                if (c->Ssl)
                    SSL_shutdown(c->Ssl);
                ::shutdown(c->Fd, SHUT_WR);
                c->State = TConn::TState::Draining;
                c->Deadline = now() + kDrainMs;
                c->Events = POLLIN;
                handBack(std::move(c));
            } else {
                // Other endings, TooSlow among them, close at once without draining.
                drop(std::move(c));
            }
        }
    }

    // Runs on a request thread, which is the connection's sole owner for the time being, so
    // waiting in TSocketIo holds up no other connection's polling.
    TServeEnd serve(TConn& C)
    {
        TSocketIo io(C.Fd, C.Ssl);
        const size_t head = HeadEnd(C.Buffer);
        // Counts the request about to be served: with KeepAliveRequests at 100 and 99 served, 99 +
        // 1 >= 100 marks this one as the last.
        const bool last = C.Served + 1 >= FLimits.KeepAliveRequests;
        TServed s = ServeRequest(FRouter, io, C.Buffer, head, last, FLimits.Stream);
        ++C.Served;
        // Bytes read beyond this request become the start of the next one's head.
        C.Buffer = std::move(s.Leftover);
        if (s.End == TServeEnd::BadHead)
            logClosed(C.Address, QStringLiteral("неверный заголовок запроса"));
        else if (s.End == TServeEnd::TooSlow)
            logClosed(C.Address,
                      QStringLiteral("тело запроса или ответ идут медленнее %1 байт/с").arg(FLimits.Stream.MinRate));
        return s.End;
    }

    void handBack(std::unique_ptr<TConn> C)
    {
        // Spares a pointless round trip during shutdown. If the flag is set just after this test,
        // the connection lands in FReturned and Stop closes it there.
        if (FStopping) {
            drop(std::move(C));
            return;
        }
        {
            std::lock_guard lock(FMutex);
            FReturned.push_back(std::move(C));
        }
        // The watching thread may be asleep in poll with no deadline near; without the byte it
        // would not notice the connection until something else woke it.
        wake();
    }

    TRouter& FRouter;
    const TListenLimits FLimits;
    SSL_CTX* FCtx = nullptr;
    int FListenFd = -1;
    int FWake[2] = {-1, -1};
    QElapsedTimer FClock;
    std::atomic<bool> FStopping{false};
    std::thread FWatcher;
    std::vector<std::thread> FThreads;
    // The watching thread's own.
    std::vector<std::unique_ptr<TConn>> FWatched;
    // Under FMutex.
    std::mutex FMutex;
    std::condition_variable FReadyCond;
    std::deque<std::unique_ptr<TConn>> FReady;
    std::vector<std::unique_ptr<TConn>> FReturned;
    // Descriptors now in request threads, kept so that Stop can interrupt their waits.
    std::set<int> FServing;
    std::unordered_map<std::string, int> FPerAddress;
    // Counts connections wherever they are: watched, queued, being served or draining. Only
    // refused ones are left out.
    int FOpen = 0;
    int FRefusing = 0;
    qint64 FAcceptAfter = 0; // the watching thread's
    // Under FLogMutex.
    std::mutex FLogMutex;
    // Starts at -1, which no clock second equals, so the first call sets up the counters.
    qint64 FLogSecond = -1;
    int FLogWritten = 0, FLogDropped = 0;
};

TListener::TListener(TRouter& Router, const TListenLimits& Limits, const TTlsIdentity& Tls)
    : FImpl(std::make_unique<TImpl>(Router, Limits))
{
    // If this throws, the destructor of TListener does not run, but FImpl is already built and its
    // own destructor frees the context.
    FImpl->SetUpTls(Tls);
}

// The threads use FImpl through a plain pointer, so they have to be joined before the members are
// destroyed.
TListener::~TListener() { Stop(); }

int TListener::Start(const QString& Host, int Port)
{
    // Binding comes first: if the port cannot be opened, the exception leaves before any thread
    // exists.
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
    // Under Mutex, as is Stopping.
    std::deque<std::packaged_task<void()>> Jobs;
    bool Stopping = false;

    void Loop()
    {
        for (;;) {
            std::packaged_task<void()> job;
            {
                std::unique_lock lock(Mutex);
                WakeUp.wait(lock, [&] { return Stopping || !Jobs.empty(); });
                // Tests the queue, not Stopping, so jobs queued before the pool is destroyed are
                // still run; a thread leaves only when it is stopping and nothing is left.
                if (Jobs.empty())
                    return;
                job = std::move(Jobs.front());
                Jobs.pop_front();
            }
            // An exception from the work does not escape here: packaged_task stores it for the
            // future that Run is waiting on.
            job();
            // Runs on the worker thread after the result has been delivered, so Run may return
            // before tidying is finished, and this thread takes no new job until then.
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
    // Set before the first thread starts, since Loop reads it without a lock. Count has to be at
    // least 1, or Run would wait for a thread that does not exist.
    FImpl->Tidy = std::move(Tidy);
    for (int i = 0; i < Count; ++i)
        FImpl->Threads.emplace_back([impl = FImpl.get()] { impl->Loop(); });
}

TWorkerPool::~TWorkerPool()
{
    {
        std::lock_guard lock(FImpl->Mutex);
        // Set under the lock, so that a worker between testing the condition and going to sleep
        // cannot miss the notification.
        FImpl->Stopping = true;
    }
    FImpl->WakeUp.notify_all();
    for (std::thread& t : FImpl->Threads)
        t.join();
}

// Queues the work and blocks until a worker has run it, so Work may refer to the caller's local
// variables. A job must not call Run on its own pool: with one worker it would wait for itself.
void TWorkerPool::Run(const std::function<void()>& Work)
{
    std::packaged_task<void()> job(Work);
    std::future<void> done = job.get_future();
    {
        std::lock_guard lock(FImpl->Mutex);
        FImpl->Jobs.push_back(std::move(job));
    }
    FImpl->WakeUp.notify_one();
    // Rethrows in the caller's thread whatever the work threw.
    done.get();
}

} // namespace HttpService
