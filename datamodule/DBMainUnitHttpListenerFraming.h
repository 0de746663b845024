// How the local HTTP service frames the requests of one connection: where a request's head ends
// (within a fixed size), what the head must hold to be served, and one request served off the
// bytes read so far and the connection, its body read only once its handler allows it and at a
// minimum rate, so that the next request on the connection starts exactly where this one ends or
// the connection is closed. The listener serves its sockets with it; the fuzz target of the
// requests serves bytes from memory.
#ifndef DATAMODULE_DBMAINUNITHTTPLISTENERFRAMING_H
#define DATAMODULE_DBMAINUNITHTTPLISTENERFRAMING_H

#include <httplib.h>
#include <string>
#include <string_view>

namespace HttpService {

// A request's line and all its headers together; a longer head is refused unread.
constexpr size_t kMaxHead = 16 * 1024;

// The routes of the service; a request framed is handed to it.
class TRouter : public httplib::Server
{
public:
    using httplib::Server::process_request;
};

// Where Data's head ends (just past its empty line): 0 while it is not all there; npos when no end
// lies within kMaxHead bytes.
size_t HeadEnd(std::string_view Data);

// A complete head read: the request line of a method the service takes, header lines of a name
// and a value, at most one Content-Length (digits) and no Transfer-Encoding but "chunked", never
// both. Range and If-Range are dropped from what the routes see: no answer of the service is a
// file to be sent in parts.
struct THead
{
    bool Valid = false;
    bool HasBody = false;      // a body follows the head
    bool BodyReadable = false; // the routes read the body of its method
    std::string Forwarded;     // the head as the routes see it
};
THead ReadHead(std::string_view Head);

// The bytes of one connection, waiting at most WaitMs for each read or write.
class TConnIo
{
public:
    virtual ~TConnIo() = default;
    // Bytes read (>0), 0 when the peer has closed, -1 on failure, -2 on time-out.
    virtual ssize_t Receive(char* Data, size_t Size, int WaitMs) = 0;
    // Bytes written (>0), -1 on failure, -2 on time-out.
    virtual ssize_t Send(const char* Data, size_t Size, int WaitMs) = 0;
    // Bytes read already and waiting within the connection (TLS).
    virtual bool Pending() const = 0;
    virtual void Peer(std::string& Ip, int& Port) const = 0;
    virtual void Local(std::string& Ip, int& Port) const = 0;
    virtual int Socket() const = 0;
};

struct TStreamLimits
{
    int GraceMs = 10000;     // a body, and an answer, before the minimum rate counts
    int MinRate = 16 * 1024; // bytes a second
    size_t BodyBytes = 40u * 1024 * 1024; // taken in for one request's body, its framing included
};

enum class TServeEnd {
    KeepAlive,  // answered; the connection may carry the next request
    Close,      // answered; the connection is done with (a body left unread, its last request ...)
    BadHead,    // refused with 400 unrouted
    TooSlow,    // a body or an answer slower than the minimum rate
    Failed      // the connection failed or was closed by the peer
};

struct TServed
{
    TServeEnd End = TServeEnd::Close;
    std::string Leftover; // read beyond this request: the start of the next
};

// Serves the request whose head is Buffer's first HeadLength bytes (the rest of Buffer: read after
// it); Last: the connection's last request.
TServed ServeRequest(TRouter& Router, TConnIo& Io, const std::string& Buffer, size_t HeadLength, bool Last,
                     const TStreamLimits& Limits);

// For a route's handler, on its connection's thread. Nothing of a body is read before AllowBody;
// BodyReadWhole tells that it was read to its end, so that the connection may go on.
void AllowBody();
void BodyReadWhole();

// The request announces a body.
bool RequestHasBody(const httplib::Request& Req);

} // namespace HttpService

#endif // DATAMODULE_DBMAINUNITHTTPLISTENERFRAMING_H
