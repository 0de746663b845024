// The connections of the local HTTP service: its listening socket, one thread that watches every
// connection until a whole request head has arrived (the TLS handshake, the head within a fixed
// size and time from its first byte, a kept connection's wait for its next request), a fixed
// number of threads that serve the requests whose heads are complete (the body at a minimum rate
// and only once its handler allows it, the answer likewise), and a fixed pool of workers for the
// database work of the requests. A client that sends slowly or not at all therefore holds no
// thread. When all connections are taken, a new one takes the place of the idlest open one, first
// among those of an address holding more than its share; the newcomer is refused only when every
// connection is being served. Connections closed for a limit are logged (log "httpserver").
// httplib only parses the requests and writes the answers; the routes are those of the TRouter given.
#ifndef DATAMODULE_DBMAINUNITHTTPLISTENER_H
#define DATAMODULE_DBMAINUNITHTTPLISTENER_H

#include "datamodule/DBMainUnitHttpListenerFraming.h"
#include "datamodule/DBMainUnitHttpTls.h"

#include <QString>
#include <functional>
#include <memory>

namespace HttpService {

struct TListenLimits
{
    int Connections = 256;   // open at once
    int PhaseMs = 10000;     // a TLS handshake, a new connection's first byte, a head from its first byte
    int IdleMs = 5000;       // a kept connection's wait for its next request
    int KeepAliveRequests = 100;
    TStreamLimits Stream;    // bodies and answers
};

class TListener
{
public:
    TListener(TRouter& Router, const TListenLimits& Limits, const TTlsIdentity& Tls);
    ~TListener();
    TListener(const TListener&) = delete;
    TListener& operator=(const TListener&) = delete;

    // Binds Host:Port (0: a port the system gives) and starts serving; the port. Raises on failure.
    int Start(const QString& Host, int Port);
    // Stops accepting, cuts the connections under way and waits for their threads.
    void Stop();

    class TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

// Runs work on one of a fixed number of threads and waits for it; its exception is raised here.
// After each piece of work the thread runs Tidy.
class TWorkerPool
{
public:
    TWorkerPool(int Count, std::function<void()> Tidy);
    ~TWorkerPool();
    TWorkerPool(const TWorkerPool&) = delete;
    TWorkerPool& operator=(const TWorkerPool&) = delete;
    void Run(const std::function<void()>& Work);

    class TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

} // namespace HttpService

#endif // DATAMODULE_DBMAINUNITHTTPLISTENER_H
