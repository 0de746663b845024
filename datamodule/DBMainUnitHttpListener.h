// The connections of the local HTTP service: its listening socket, a fixed number of connection
// threads (a connection beyond them is refused at once with 503, never queued), each request read
// under one budget of waiting for the whole of its headers and body (a client that sends a line
// now and then is dropped when the budget is spent), TLS when an identity is given, and a fixed
// pool of workers for the database work of the requests. httplib only parses the requests and
// writes the answers; the routes are those of the TRouter given.
#ifndef DATAMODULE_DBMAINUNITHTTPLISTENER_H
#define DATAMODULE_DBMAINUNITHTTPLISTENER_H

#include "datamodule/DBMainUnitHttpTls.h"

#include <QString>
#include <functional>
#include <httplib.h>
#include <memory>

namespace HttpService {

struct TListenLimits
{
    int Connections = 64;       // served at once
    int RequestMs = 30000;      // waiting for one request's headers and body, in all
    int IdleMs = 1000;          // a kept connection waits this long for its next request
    int WriteMs = 10000;        // one write of the answer
    int KeepAliveRequests = 100;
};

// The routes of the service; the listener hands it each request read.
class TRouter : public httplib::Server
{
public:
    using httplib::Server::process_request;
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

// The connection the calling thread serves is closed after its answer (a request whose body was
// left unread). Nothing outside a connection thread.
void CloseConnectionAfterAnswer();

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
