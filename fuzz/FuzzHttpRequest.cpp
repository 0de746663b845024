// Requests to the local HTTP service as a client sends them over its connection, without a socket:
// cpp-httplib reads the request line and the headers with the service's own routes, the service's
// body reader reads the body (by length, chunked or packed) under its size limit, one request after
// another as on a kept connection, and the service's readers take the path, the Basic credentials
// and what the JSON body of each path asks for (the check's rows of /SAVECASHDOC read through).
#include "datamodule/DBMainUnitHttpRequests.h"
#include "fuzz/FuzzSupport.h"
#include "platform/dataset/ClientDataSet.h"

#include <httplib.h>

#include <algorithm>

namespace {

// The input as the bytes the client sends; what the server writes is dropped.
class TInputStream : public httplib::Stream
{
public:
    TInputStream(const uint8_t* data, size_t size) : m_data(data), m_left(size) {}

    bool is_readable() const override { return m_left > 0; }
    bool is_writable() const override { return true; }
    ssize_t read(char* ptr, size_t size) override
    {
        const size_t n = std::min(size, m_left);
        std::memcpy(ptr, m_data, n);
        m_data += n;
        m_left -= n;
        return ssize_t(n);
    }
    ssize_t write(const char*, size_t size) override { return ssize_t(size); }
    void get_remote_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 50000;
    }
    void get_local_ip_and_port(std::string& ip, int& port) const override
    {
        ip = "127.0.0.1";
        port = 8085;
    }
    socket_t socket() const override { return INVALID_SOCKET; }
    size_t left() const { return m_left; }

private:
    const uint8_t* m_data;
    size_t m_left;
};

class TFuzzServer : public httplib::Server
{
public:
    using httplib::Server::process_request;
};

// A small limit, so that inputs reach past it.
constexpr size_t kFuzzBodyLimit = 4096;
bool bodyLeft = false;

// What the service's handler reads of a request before it logs in and works in the database.
void ReadRequest(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader)
{
    using namespace HttpService;
    const std::optional<TPath> path = PathOf(req.path);
    if (!path) {
        res.status = 404;
        bodyLeft = reader != nullptr;
        return;
    }
    if (const std::optional<TCredentials> c = ReadCredentials(req.get_header_value("Authorization")))
        fuzz::Keep(c->Name.size() + c->Password.size());
    std::string raw;
    if (ReadBody(req, reader, kFuzzBodyLimit, raw) != TBodyRead::Ok) {
        res.status = 413;
        bodyLeft = true;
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
    static TFuzzServer* server = [] {
        auto* s = new TFuzzServer;
        HttpService::SetUpServer(*s, ReadRequest);
        return s;
    }();
    TInputStream stream(data, size);
    // Requests one after another, as on a kept connection, while they read.
    for (int request = 0; request < 100 && stream.left() > 0; ++request) {
        bool closed = false;
        bodyLeft = false;
        const size_t before = stream.left();
        // As the service does: a body left unread ends the connection.
        if (!server->process_request(stream, false, closed, nullptr) || closed || bodyLeft || stream.left() == before)
            break;
    }
    return 0;
}
