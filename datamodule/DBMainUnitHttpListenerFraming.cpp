/*
 * Turns the bytes of one connection into one served request and decides whether the connection may
 * go on. ServeRequest has ReadHead check and rebuild the head, then gives httplib a TRequestStream
 * that yields that head, next the bytes buffered after it, and last the connection itself.
 * Handlers reach the stream through a thread-local pointer, set while the router runs. The first
 * failure the stream meets is kept and decides the outcome; without one, a request with a body
 * keeps the connection only if the body was reported read whole, and the unread bytes start the
 * next request.
 */
#include "datamodule/DBMainUnitHttpListenerFraming.h"

#include "datamodule/DBMainUnitHttpServer_p.h"

#include <QElapsedTimer>
#include <algorithm>
#include <cctype>
#include <cstring>

namespace HttpService {

namespace {

// A line of the body's framing (a chunk's size, a trailer) longer than this is refused.
constexpr size_t kMaxBodyLine = 8 * 1024;

bool isTokenChar(unsigned char C)
{
    return std::isalnum(C) || std::strchr("!#$%&'*+-.^_`|~", C) != nullptr;
}

bool sameText(std::string_view A, std::string_view B)
{
    // The sizes are compared first, because std::equal takes B's length on trust.
    return A.size() == B.size()
           && std::equal(A.begin(), A.end(), B.begin(), [](char x, char y) { return std::tolower(x) == std::tolower(y); });
}

std::string_view trimmed(std::string_view S)
{
    while (!S.empty() && (S.front() == ' ' || S.front() == '\t'))
        S.remove_prefix(1);
    while (!S.empty() && (S.back() == ' ' || S.back() == '\t'))
        S.remove_suffix(1);
    return S;
}

// Takes exactly two spaces: "GET /a b HTTP/1.1" has a third and is refused. Method is a view into
// Line, so it lasts only as long as the head's text.
bool validRequestLine(std::string_view Line, std::string_view& Method)
{
    const size_t a = Line.find(' ');
    // With no first space b becomes npos as well, so the one test below covers both missing
    // spaces.
    const size_t b = a == std::string_view::npos ? a : Line.find(' ', a + 1);
    if (b == std::string_view::npos || Line.find(' ', b + 1) != std::string_view::npos)
        return false;
    Method = Line.substr(0, a);
    const std::string_view target = Line.substr(a + 1, b - a - 1);
    const std::string_view version = Line.substr(b + 1);
    static constexpr std::string_view methods[] = {"GET", "HEAD", "POST", "PUT", "PATCH", "DELETE", "OPTIONS"};
    if (std::find(std::begin(methods), std::end(methods), Method) == std::end(methods))
        return false;
    if (version != "HTTP/1.1" && version != "HTTP/1.0")
        return false;
    // "GET  HTTP/1.1" gives a=3 and b=4, hence an empty target, which is refused.
    return !target.empty() && std::all_of(target.begin(), target.end(), [](unsigned char c) { return c > ' ' && c != 0x7f; });
}

thread_local class TRequestStream* currentStream = nullptr;

// One request as httplib reads it: its head from memory, then what was read after it, then the
// connection, once the handler allows the body.
class TRequestStream : public httplib::Stream
{
public:
    TRequestStream(TConnIo& Io, std::string Head, std::string Rest, bool HasBody, const TStreamLimits& Limits)
        : FIo(Io), FHead(std::move(Head)), FRest(std::move(Rest)), FHasBody(HasBody), FLimits(Limits)
    {
    }

    // A repeated call must not restart the clock, or the body would gain a fresh grace period.
    void AllowBody()
    {
        if (!FBodyAllowed) {
            FBodyAllowed = true;
            FBodyStart.start();
        }
    }
    void BodyWhole() { FBodyWhole = true; }
    bool IsBodyWhole() const { return FBodyWhole; }
    TServeEnd Failure() const { return FFailure; }
    std::string Leftover() const { return FRest.substr(std::min(FRestPos, FRest.size())); }

    bool is_readable() const override { return FHeadPos < FHead.size() || FRestPos < FRest.size() || FIo.Pending(); }
    bool is_writable() const override { return true; }

    // One call takes from one source only, head or body, so a short count is normal and httplib
    // asks again.
    ssize_t read(char* Ptr, size_t Size) override
    {
        if (Size == 0)
            return 0;
        if (FHeadPos < FHead.size()) {
            const size_t n = std::min(Size, FHead.size() - FHeadPos);
            std::memcpy(Ptr, FHead.data() + FHeadPos, n);
            FHeadPos += n;
            return ssize_t(n);
        }
        // Past the head: the body, if the head announced one (what follows is the next request's
        // otherwise), and only once its handler allows it.
        if (!FHasBody)
            return 0;
        // The refusal stops the reading only: write does not look at FFailure, so the answer can
        // still go out before the connection is closed.
        if (!FBodyAllowed)
            return fail(TServeEnd::Close);
        // fill discards FRest, so it may run only once all of it has been taken.
        if (FRestPos >= FRest.size() && !fill())
            return -1;
        const size_t n = std::min(Size, FRest.size() - FRestPos);
        std::memcpy(Ptr, FRest.data() + FRestPos, n);
        FRestPos += n;
        FBodyTaken += n;
        // Chunk sizes and trailers pass through here too and count as body; exactly BodyBytes
        // still passes.
        if (FBodyTaken > FLimits.BodyBytes)
            return fail(TServeEnd::Close);
        // httplib reads its lines a byte at a time: a line without end is not kept growing.
        if (Size == 1) {
            // 8192 bytes without a line feed pass, the next one fails.
            FLine = *Ptr == '\n' ? 0 : FLine + 1;
            if (FLine > kMaxBodyLine)
                return fail(TServeEnd::Close);
        } else {
            FLine = 0;
        }
        return ssize_t(n);
    }

    ssize_t write(const char* Ptr, size_t Size) override
    {
        // The clock runs from the answer's first byte and FWritten adds up over the calls, so all
        // the writes of an answer share one allowance.
        if (!FWriteStart.isValid())
            FWriteStart.start();
        size_t done = 0;
        while (done < Size) {
            const int left = leftMs(FWriteStart, FWritten);
            const ssize_t n = left > 0 ? FIo.Send(Ptr + done, Size - done, left) : -2;
            // A count of 0 is a failure too; otherwise the loop could spin without progress.
            if (n <= 0)
                return fail(n == -2 ? TServeEnd::TooSlow : TServeEnd::Failed);
            done += size_t(n);
            FWritten += size_t(n);
        }
        return ssize_t(Size);
    }

    void get_remote_ip_and_port(std::string& Ip, int& Port) const override { FIo.Peer(Ip, Port); }
    void get_local_ip_and_port(std::string& Ip, int& Port) const override { FIo.Local(Ip, Port); }
    socket_t socket() const override { return FIo.Socket(); }

private:
    ssize_t fail(TServeEnd End)
    {
        // Only the first reason is kept: later errors usually follow from it and would hide, say,
        // a TooSlow.
        if (FFailure == TServeEnd::KeepAlive)
            FFailure = End;
        return -1;
    }

    // What is left of the time for Bytes taken since Clock started: the grace, and a second for
    // each MinRate bytes.
    int leftMs(const QElapsedTimer& Clock, size_t Bytes) const
    {
        // With the defaults, 1 MiB taken allows 10000 + 1048576 * 1000 / 16384 = 74000 ms in all.
        // qMax keeps a rate of 0 from dividing by zero.
        const qint64 allowed = qint64(FLimits.GraceMs) + qint64(Bytes) * 1000 / qMax(1, FLimits.MinRate);
        // The upper bound of a day keeps the result within int; 0 means the time is up, and the
        // callers then report a time-out without touching the connection.
        return int(std::clamp<qint64>(allowed - Clock.elapsed(), 0, 24 * 3600 * 1000));
    }

    bool fill()
    {
        FRest.clear();
        FRestPos = 0;
        char buffer[16384];
        const int left = leftMs(FBodyStart, FBodyTaken);
        // May bring in more than this body holds; what httplib does not take stays in FRest and is
        // handed on by Leftover.
        const ssize_t n = left > 0 ? FIo.Receive(buffer, sizeof buffer, left) : -2;
        if (n <= 0) {
            fail(n == -2 ? TServeEnd::TooSlow : TServeEnd::Failed);
            return false;
        }
        FRest.assign(buffer, size_t(n));
        return true;
    }

    TConnIo& FIo;
    std::string FHead;
    size_t FHeadPos = 0;
    std::string FRest;
    size_t FRestPos = 0;
    const bool FHasBody;
    const TStreamLimits& FLimits;
    bool FBodyAllowed = false;
    bool FBodyWhole = false;
    QElapsedTimer FBodyStart, FWriteStart;
    size_t FBodyTaken = 0, FWritten = 0, FLine = 0;
    TServeEnd FFailure = TServeEnd::KeepAlive;
};

// Restores the previous pointer on every way out of the scope, an exception included, so no
// handler can reach a stream that is gone.
class TCurrentStream
{
public:
    explicit TCurrentStream(TRequestStream* Stream) : FPrevious(std::exchange(currentStream, Stream)) {}
    ~TCurrentStream() { currentStream = FPrevious; }

private:
    TRequestStream* FPrevious;
};

void answerBadRequest(TConnIo& Io)
{
    static const std::string answer = ErrorAnswer("400 Bad Request", QStringLiteral("Неверный запрос"));
    Io.Send(answer.data(), answer.size(), 10000);
}

} // namespace

size_t HeadEnd(std::string_view Data)
{
    // The empty line must lie wholly within kMaxHead: 16383 bytes without it give 0 (wait for
    // more), 16384 give npos.
    const size_t end = Data.substr(0, kMaxHead).find("\r\n\r\n");
    if (end != std::string_view::npos)
        return end + 4;
    return Data.size() >= kMaxHead ? std::string_view::npos : 0;
}

// Each early return leaves Valid false, and Forwarded may then be half filled. Lines are copied on
// as they came, so httplib parses the same bytes that were checked here.
THead ReadHead(std::string_view Head)
{
    THead h;
    if (Head.size() < 4 || Head.substr(Head.size() - 4) != "\r\n\r\n")
        return h;
    // Drops the empty line's own CRLF, so each line left ends in one and the search for eol cannot
    // fail; the CRLF is put back at the end.
    Head.remove_suffix(2);
    std::string_view method;
    int lengths = 0, encodings = 0;
    bool chunked = false, sized = false;
    for (size_t pos = 0, line = 0; pos < Head.size(); ++line) {
        const size_t eol = Head.find("\r\n", pos);
        const std::string_view text = Head.substr(pos, eol - pos);
        const size_t start = pos;
        pos = eol + 2;
        // A lone CR or LF is refused, since another parser could take it for a line end and see
        // different headers.
        if (text.find_first_of("\r\n") != std::string_view::npos)
            return h;
        if (line == 0) {
            if (!validRequestLine(text, method))
                return h;
            h.Forwarded.append(Head.substr(start, pos - start));
            continue;
        }
        const size_t colon = text.find(':');
        if (colon == 0 || colon == std::string_view::npos)
            return h;
        const std::string_view name = text.substr(0, colon);
        const std::string_view value = trimmed(text.substr(colon + 1));
        // This also refuses a space before the colon ("Host : x") and a folded line, whose name
        // would begin with a blank.
        if (!std::all_of(name.begin(), name.end(), [](unsigned char c) { return isTokenChar(c); }))
            return h;
        if (std::any_of(value.begin(), value.end(), [](unsigned char c) { return (c < ' ' && c != '\t') || c == 0x7f; }))
            return h;
        if (sameText(name, "Content-Length")) {
            // 18 digits fit in 64 bits. A list such as "5, 5" fails the digit test.
            if (++lengths > 1 || value.empty() || value.size() > 18
                || !std::all_of(value.begin(), value.end(), [](unsigned char c) { return std::isdigit(c); }))
                return h;
            // "0" and "000" announce no body, so the bytes after the head belong to the next
            // request.
            sized = value.find_first_not_of('0') != std::string_view::npos;
        } else if (sameText(name, "Transfer-Encoding")) {
            if (++encodings > 1 || !sameText(value, "chunked"))
                return h;
            chunked = true;
        } else if (sameText(name, "Range") || sameText(name, "If-Range")) {
            continue;
        }
        h.Forwarded.append(Head.substr(start, pos - start));
    }
    // With both, the body's end would depend on which one the reader believes.
    if (lengths > 0 && encodings > 0)
        return h;
    h.Forwarded.append("\r\n");
    h.HasBody = chunked || sized;
    h.BodyReadable = method == "POST" || method == "PUT" || method == "PATCH" || method == "DELETE";
    h.Valid = true;
    return h;
}

TServed ServeRequest(TRouter& Router, TConnIo& Io, const std::string& Buffer, size_t HeadLength, bool Last,
                     const TStreamLimits& Limits)
{
    THead head = ReadHead(std::string_view(Buffer).substr(0, HeadLength));
    if (!head.Valid) {
        answerBadRequest(Io);
        return {TServeEnd::BadHead, {}};
    }
    TRequestStream stream(Io, std::move(head.Forwarded), Buffer.substr(HeadLength), head.HasBody, Limits);
    // A body the routes do not read ends the connection after the answer, which says so.
    const bool close = Last || (head.HasBody && !head.BodyReadable);
    bool closed = false;
    bool answered = false;
    {
        const TCurrentStream current(&stream);
        try {
            answered = Router.process_request(stream, close, closed, nullptr);
        } catch (...) {
            // The router answers its own failures; anything else ends the connection.
            answered = false;
        }
    }
    TServed s;
    // The stream's failure comes before the router's result: an answer may have been written
    // although the body was refused or broke off.
    if (stream.Failure() != TServeEnd::KeepAlive)
        s.End = stream.Failure();
    else if (answered && !closed && !close && (!head.HasBody || stream.IsBodyWhole()))
        s.End = TServeEnd::KeepAlive;
    if (s.End == TServeEnd::KeepAlive)
        s.Leftover = stream.Leftover();
    return s;
}

void AllowBody()
{
    if (currentStream)
        currentStream->AllowBody();
}

// Nothing checks this report. If made too early, Leftover would begin in the middle of the body
// and be taken for the next request's head.
void BodyReadWhole()
{
    if (currentStream)
        currentStream->BodyWhole();
}

bool RequestHasBody(const httplib::Request& Req)
{
    if (Req.has_header("Transfer-Encoding"))
        return true;
    const std::string length = Req.get_header_value("Content-Length");
    // A length of "0" or "00", or no header at all, counts as no body.
    return length.find_first_not_of("0 \t") != std::string::npos;
}

} // namespace HttpService
