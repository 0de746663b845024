// The reading of the local HTTP service's requests: the path, the Basic credentials and what each
// path's JSON body asks for, as plain values and before any database work. The server's handlers
// read requests through these, and so does the fuzz target of the request handling.
#ifndef DATAMODULE_DBMAINUNITHTTPREQUESTS_H
#define DATAMODULE_DBMAINUNITHTTPREQUESTS_H

#include "datamodule/DBMainUnitHttpServer.h"

#include <QJsonObject>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class TClientDataSet;

namespace httplib {
class Server;
class ContentReader;
struct Request;
struct Response;
}

namespace HttpService {

// The largest body of a request, after any decompression.
constexpr size_t kMaxBodySize = 32u * 1024 * 1024;

// A request's handler: Reader reads the body of a method that has one (nullptr for the others),
// so that the handler decides whether to read it at all.
using THandler = std::function<void(const httplib::Request&, httplib::Response&, const httplib::ContentReader*)>;

// The service's settings of an HTTP server (its routes, the answers to failures) with Handler for
// every method and path.
void SetUpServer(httplib::Server& Server, const THandler& Handler);

enum class TBodyRead { Ok, TooLarge, Unsupported, Failed };
// Reads the body through Reader into Body, never more than Limit bytes (a Content-Length above it
// is refused before reading, a chunked or compressed body as soon as it passes it). A multipart
// form is Unsupported.
TBodyRead ReadBody(const httplib::Request& Req, const httplib::ContentReader* Reader, size_t Limit, std::string& Body);

enum class TPath {
    Test,
    SaveCashDoc,
    InInvoiceList,
    OutInvoiceList,
    InInvoice,
    OutInvoice,
    SaveInInvoice,
    SaveOutInvoice,
    CardsQuery,
    MarkStatus
};

// The path of a request's target without regard to case; nullopt for one the service does not have.
std::optional<TPath> PathOf(const std::string& Path);

struct TCredentials
{
    QString Name;
    QString Password;
};

// The user and password of an "Authorization" header of the Basic scheme; nullopt for any other
// header and for one without a name.
std::optional<TCredentials> ReadCredentials(const std::string& Header);

// The body as a JSON object; "Неверный текст JSON" when it is not one.
QJsonObject ParseBody(const QString& Body);
// A member as text whatever its JSON type; empty when missing.
QString Member(const QJsonObject& Object, const QString& Name);
// Whole numbers of the trimmed text, 0 when empty or not one.
int MemberInt(const QJsonObject& Object, const QString& Name);
qint64 MemberInt64(const QJsonObject& Object, const QString& Name);

// /SAVECASHDOC: the check's rows (an open client dataset with at least one record) and its
// header; the user who saves is the caller's to fill in.
struct TCashDocRequest
{
    std::unique_ptr<TClientDataSet> Rows;
    TCashDocParams Params;
    qint64 SentUser = 0; // ID_DB_USER of the body, 0 when none
};
TCashDocRequest ReadCashDocRequest(const QJsonObject& Body);

// /GETCARDSQUERY.
TCardsQueryParams ReadCardsQueryRequest(const QJsonObject& Body);

// /GETMARKSTATUS: the row, the kind of code (TMarkType's ordinal) and the code.
struct TMarkStatusRequest
{
    qint64 IdRow = 0;
    int MarkType = 0;
    QString Mark;
};
TMarkStatusRequest ReadMarkStatusRequest(const QJsonObject& Body);

// /GETININVOICELIST, /GETOUTINVOICELIST: the lines the filter adds to the list's where clause, each
// with its parameter.
struct TInvoiceListFilter
{
    QStringList Lines;
    QStringList Names;
    QVariantList Values;
};
TInvoiceListFilter ReadInvoiceListFilter(const QJsonObject& Body, bool Incoming);

// "ID" of an invoice request: present, a whole number, not 0. WithText: the refusal of a wrong one
// quotes it.
qint64 ReadInvoiceId(const QJsonObject& Body, bool WithText);

// /SAVEININVOICE, /SAVEOUTINVOICE: the marks to delete and the new marks of the rows.
struct TInvoiceMark
{
    QString Barcode, Sgtin, Sscc;
};
struct TInvoiceMarksRow
{
    qint64 Id = 0;
    std::vector<TInvoiceMark> Marks;
};
struct TInvoiceMarksSave
{
    std::vector<qint64> Deleted;
    std::vector<TInvoiceMarksRow> Rows;
};
TInvoiceMarksSave ReadInvoiceMarksSave(const QJsonObject& Body);

} // namespace HttpService

#endif // DATAMODULE_DBMAINUNITHTTPREQUESTS_H
