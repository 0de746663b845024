// Requests to the local HTTP service as a client sends them over its connection, without a socket:
// the listener's framing gathers each head within its bound, checks it and serves the request
// with the service's own routes, cpp-httplib parsing the head and the service's body reader
// reading the body (by length, chunked or packed) under its size limit, one request after another
// as on a kept connection while the framing keeps it; the service's readers take the path, the
// Basic credentials and what the JSON body of each path asks for (the check's rows of
// /SAVECASHDOC read through).
#include "datamodule/DBMainUnitHttpListenerFraming.h"
#include "datamodule/DBMainUnitHttpRequests.h"
#include "fuzz/FuzzSupport.h"
#include "platform/dataset/ClientDataSet.h"

#include <httplib.h>

#include <algorithm>

namespace {

// The input as the bytes the client sends; what the service writes is dropped.
class TInputIo : public HttpService::TConnIo
{
public:
    TInputIo(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}

    ssize_t Receive(char* ptr, size_t size, int) override
    {
        const size_t n = std::min(size, m_left);
        std::memcpy(ptr, m_data, n);
        m_data += n;
        m_left -= n;
        return ssize_t(n);
    }
    ssize_t Send(const char*, size_t size, int) override { return ssize_t(size); }
    bool Pending() const override { return false; }
    void Peer(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 50000;
    }
    void Local(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 8085;
    }
    int Socket() const override { return -1; }

private:
    const uint8_t* m_data;
    size_t m_left;
};

// A small limit, so that inputs reach past it.
constexpr size_t kFuzzBodyLimit = 4096;

// What the service's handler reads of a request before it logs in and works in the database.
void ReadRequest(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader)
{
    using namespace HttpService;
    const std::optional<TPath> path = PathOf(req.path);
    if (!path) {
        res.status = 404;
        return;
    }
    if (const std::optional<TCredentials> c = ReadCredentials(req.get_header_value("Authorization")))
        fuzz::Keep(c->Name.size() + c->Password.size());
    std::string raw;
    if (ReadBody(req, reader, kFuzzBodyLimit, raw) != TBodyRead::Ok) {
        res.status = 413;
        return;
    }
    fuzz::Keep(qsizetype(raw.size()));
    const QString body = QString::fromUtf8(raw.data(), qsizetype(raw.size()));
    fuzz::Guarded([&] {
        switch (*path) {
        case TPath::Test:
            break;
        case TPath::SaveCashDoc: {
            const TCashDocRequest r = ReadCashDocRequest(ParseBody(body));
            fuzz::ReadAll(*r.Rows);
            fuzz::Keep(r.Params.NAME_ORG_TO.size() + r.Params.RECEPT_DATE.year());
            break;
        }
        case TPath::InInvoiceList:
        case TPath::OutInvoiceList: {
            const TInvoiceListFilter f = ReadInvoiceListFilter(ParseBody(body), *path == TPath::InInvoiceList);
            for (const QVariant& v : f.Values)
                fuzz::Keep(v.toString().size());
            break;
        }
        case TPath::InInvoice:
        case TPath::OutInvoice:
            fuzz::Keep(qsizetype(ReadInvoiceId(ParseBody(body), true) & 1));
            break;
        case TPath::SaveInInvoice:
        case TPath::SaveOutInvoice: {
            const QJsonObject o = ParseBody(body);
            fuzz::Keep(qsizetype(ReadInvoiceId(o, false) & 1));
            const TInvoiceMarksSave s = ReadInvoiceMarksSave(o);
            for (const TInvoiceMarksRow& row : s.Rows)
                for (const TInvoiceMark& m : row.Marks)
                    fuzz::Keep(m.Barcode.size() + m.Sgtin.size() + m.Sscc.size());
            fuzz::Keep(qsizetype(s.Deleted.size()));
            break;
        }
        case TPath::CardsQuery:
            fuzz::Keep(ReadCardsQueryRequest(ParseBody(body)).FilterCode.size());
            break;
        case TPath::MarkStatus:
            fuzz::Keep(ReadMarkStatusRequest(ParseBody(body)).Mark.size());
            break;
        }
    });
    res.set_content("{}", "application/json; charset=utf-8");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static HttpService::TRouter* router = [] {
        auto* r = new HttpService::TRouter;
        HttpService::SetUpServer(*r, ReadRequest);
        return r;
    }();
    static const HttpService::TStreamLimits limits{10000, 1, 2 * kFuzzBodyLimit};
    TInputIo io(data, size);
    // Requests one after another, as on a kept connection: each head gathered as the listener
    // gathers it, then served by the listener's framing.
    std::string buffer;
    for (int request = 0; request < 100; ++request) {
        size_t end = 0;
        while ((end = HttpService::HeadEnd(buffer)) == 0) {
            char chunk[4096];
            const ssize_t n = io.Receive(chunk, std::min(sizeof chunk, HttpService::kMaxHead - buffer.size()), 0);
            if (n <= 0)
                return 0;
            buffer.append(chunk, size_t(n));
        }
        if (end == std::string::npos)
            return 0;
        HttpService::TServed served = HttpService::ServeRequest(*router, io, buffer, end, false, limits);
        if (served.End != HttpService::TServeEnd::KeepAlive)
            return 0;
        buffer = std::move(served.Leftover);
    }
    return 0;
}
