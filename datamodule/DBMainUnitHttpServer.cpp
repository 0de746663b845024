#include "datamodule/DBMainUnitHttpServer.h"

#include "core/ScopedValue.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWeb.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "datamodule/DBMainUnitHttpServer_p.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmUIB.h"
#include "dbkit/kmUtilsDataSet.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/IniFiles.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "services/kmStringCrypt.h"

#include <QCryptographicHash>
#include <QHash>
#include <QJsonDocument>
#include <QMessageAuthenticationCode>
#include <QMutexLocker>
#include <QRandomGenerator>
#include <httplib.h>
#include <limits>
#include <chrono>
#include <optional>
#include <thread>

namespace {

constexpr size_t kMaxBodySize = 32u * 1024 * 1024;
constexpr int kWorkerCount = 8;
constexpr qint64 kLogSize = 10000000;
const QString kDefaultAddress = QStringLiteral("127.0.0.1");
constexpr int kDefaultPort = 8085;

QString httpErrorText(const std::exception& E)
{
    if (auto* ex = dynamic_cast<const Exception*>(&E))
        return ex->message();
    return QString::fromUtf8(E.what());
}

QString unavailableText() { return QStringLiteral("Операция недоступна на этом рабочем месте"); }

// Log-ins checked already: for each user, a keyed digest of the password that matched and the
// stored (encrypted) password it matched. The same password against the same stored one skips the
// decryption; the user's row is read on every request all the same, so that a user switched off,
// a group disabled or a password changed is refused at once. No password is kept.
class TCheckedLogins
{
public:
    TCheckedLogins()
    {
        FKey.resize(32);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(FKey.data()), FKey.size() / 4);
    }

    bool Matches(qint64 ID, const QString& StoredPass, const QString& Password)
    {
        const QByteArray digest = QMessageAuthenticationCode::hash(Password.toUtf8(), FKey, QCryptographicHash::Sha256);
        {
            QMutexLocker lock(&FLock);
            const auto it = FChecked.constFind(ID);
            if (it != FChecked.cend() && it->Digest == digest && it->StoredPass == StoredPass)
                return true;
        }
        if (!UserPasswordMatches(StoredPass, Password))
            return false;
        QMutexLocker lock(&FLock);
        FChecked.insert(ID, {digest, StoredPass});
        return true;
    }

private:
    struct TChecked
    {
        QByteArray Digest;
        QString StoredPass;
    };
    QByteArray FKey;
    QMutex FLock;
    QHash<qint64, TChecked> FChecked;
};

// The user of the request's Basic credentials: active, the password right, the group (when there
// is one) not disabled, not the archive operator. nullopt when refused.
struct TLogin
{
    qint64 ID = 0;
    qint64 GroupID = 0;
};

std::optional<TLogin> logIn(const httplib::Request& Req, TDM& DM, TCheckedLogins& Checked)
{
    const std::optional<HttpService::TCredentials> credentials =
        HttpService::ReadCredentials(Req.get_header_value("Authorization"));
    if (!credentials)
        return std::nullopt;
    const QString& name = credentials->Name;
    const QString& password = credentials->Password;
    if (DMHost().IsArchiveOperator(name))
        return std::nullopt;
    // On the worker's own connection, the statement kept prepared there.
    const QVariantList row = DM.QueryValues(
        QStringLiteral("select first 1 a.ID, a.PASS, a.ID_DB_USERS_GROUPS, g.ISDISABLED from DB_USERS a"
                       " left join DB_USERS_GROUPS g on g.ID = a.ID_DB_USERS_GROUPS"
                       " where upper(a.NAME) = upper(:NAME) and coalesce(a.ISDISABLED, 0) = 0"),
        QVariantList{name});
    if (row.size() < 4 || VarIsClear(row[0]))
        return std::nullopt;
    if (!Checked.Matches(row[0].toLongLong(), VarIsClear(row[1]) ? QString() : row[1].toString(), password))
        return std::nullopt;
    if (!VarIsClear(row[3]) && row[3].toLongLong() != 0)
        return std::nullopt;
    return TLogin{row[0].toLongLong(), VarIsClear(row[2]) ? 0 : row[2].toLongLong()};
}

QString saveCashDoc(const HttpService::TRequest& Request)
{
    using namespace HttpService;
    const QJsonObject body = ParseBody(Request.Body);
    RequireRight(Request, QStringLiteral("OPER:CASH_INVOICES"),
                 QStringLiteral("У данного пользователя нет прав на сохранение чека"));
    TCashDocRequest cash = ReadCashDocRequest(body);
    if (cash.SentUser != 0 && cash.SentUser != Request.UserID)
        throw Exception(QStringLiteral("ID_DB_USER в запросе JSON не совпадает с пользователем запроса"));
    TCashDocParams& p = cash.Params;
    p.ID_DB_USER = Request.UserID;
    ICashDocWriter* writer = Registered<ICashDocWriter>();
    if (!writer)
        throw Exception(unavailableText());
    const TCashDocResult r = writer->SaveCashDoc(*cash.Rows, p);
    QString answer = SuccessStart() + u',' + Pair(QStringLiteral("ID_INVOICE"), QString::number(r.ID_INVOICE));
    if (r.PartialBalance)
        answer += u',' + Pair(QStringLiteral("PARTIALBALANCE"), QStringLiteral("True"));
    if (r.NegativeBalance >= 1)
        answer += u',' + Pair(QStringLiteral("NEGATIVEBALANCE"), QString::number(r.NegativeBalance));
    return answer + u'}';
}

QString cardsQuery(const HttpService::TRequest& Request)
{
    using namespace HttpService;
    const TCardsQueryParams p = ReadCardsQueryRequest(ParseBody(Request.Body));
    ICardsQuery* query = Registered<ICardsQuery>();
    if (!query)
        throw Exception(unavailableText());
    TClientDataSet cards;
    query->LoadCardsQuery(cards, p);
    return SuccessStart() + u',' + Pair(QStringLiteral("ROWCOUNT"), QString::number(cards.RecordCount())) + u',' +
           Pair(QStringLiteral("DataSet"), DataSetToBase64(&cards)) + u'}';
}

QString markStatus(const HttpService::TRequest& Request)
{
    using namespace HttpService;
    const TMarkStatusRequest r = ReadMarkStatusRequest(ParseBody(Request.Body));
    const TMarkStatus s = Request.DM.Marks().MarkStatus(r.IdRow, r.Mark, TMarkType(r.MarkType), true);
    const QString out = s.QUANTITY_OUT.Numerator == 0 ? QStringLiteral("0") : RationalToString(s.QUANTITY_OUT);
    return SuccessStart() + u',' + Pair(QStringLiteral("STATUS"), QString::number(int(s.Status))) + u',' +
           Pair(QStringLiteral("QUANTITY_OUT"), out) + u',' + Pair(QStringLiteral("ID_MARK"), QString::number(s.ID_MARK)) +
           u',' + Pair(QStringLiteral("IO_STATUS"), QString::number(s.IO_STATUS)) + u',' +
           Pair(QStringLiteral("ID_GOODS"), QString::number(s.ID_GOODS)) + u'}';
}

void answerText(httplib::Response& Res, int Status, const QString& Text, const char* ContentType)
{
    Res.status = Status;
    Res.set_content(Text.toStdString(), ContentType);
}

constexpr const char* kJson = "application/json; charset=utf-8";
constexpr const char* kPlain = "text/plain; charset=utf-8";

} // namespace

// ---- Shared pieces ------------------------------------------------------------------------------

namespace HttpService {

QString Pair(const QString& Name, const QString& Value)
{
    return u'"' + Name + QStringLiteral("\":\"") + EscapeString(Value) + u'"';
}

QString SuccessStart() { return u'{' + Pair(QStringLiteral("RESULT"), QStringLiteral("SUCCESS")); }

QString ErrorObject(const QString& Message)
{
    return u'{' + Pair(QStringLiteral("RESULT"), QStringLiteral("ERROR")) + u',' +
           Pair(QStringLiteral("RESULT_TEXT"), Message) + u'}';
}

void SetUpServer(httplib::Server& Server, const std::function<void(const httplib::Request&, httplib::Response&)>& Handler)
{
    Server.set_payload_max_length(kMaxBodySize);
    Server.set_read_timeout(10, 0);
    Server.set_write_timeout(10, 0);
    // A client's connection serves its next requests (the program's client keeps it); a worker
    // is held by an idle connection for a second at most.
    Server.set_keep_alive_timeout(1);
    Server.set_keep_alive_max_count(100);
    Server.set_tcp_nodelay(true);
    Server.set_default_headers({{"Server", "Ostrel"}});
    Server.Get(".*", Handler);
    Server.Post(".*", Handler);
    Server.Put(".*", Handler);
    Server.Patch(".*", Handler);
    Server.Delete(".*", Handler);
    Server.Options(".*", Handler);
    Server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (res.status != 413)
            return httplib::Server::HandlerResponse::Unhandled;
        answerText(res, 413, QStringLiteral("Тело запроса больше 32 МБ"), kPlain);
        return httplib::Server::HandlerResponse::Handled;
    }));
    Server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
        QString text;
        try {
            std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            text = httpErrorText(e);
        } catch (...) {
            // Not a standard exception: logged below under a text of its own.
            text = QStringLiteral("Неизвестная ошибка");
        }
        SaveToLog(QStringLiteral("httpserver"), QStringLiteral("Ошибка: ") + text);
        ShowNotice(text, QStringLiteral("Ошибка сервера HTTP"), -1, nkError);
        res.status = 500;
    });
}

void RequireRight(const TRequest& Request, const QString& Key, const QString& Message)
{
    if (Request.GroupID == 0 || !DMHost().CheckGroupAccess(Key, Request.GroupID))
        throw Exception(Message);
}

} // namespace HttpService

// ---- The server ---------------------------------------------------------------------------------

class TDMHttpServer::TImpl
{
public:
    explicit TImpl(TDM& DM) : FDM(DM) {}

    void Handle(const httplib::Request& Req, httplib::Response& Res);

    TDM& FDM;
    TCheckedLogins Checked;
    httplib::Server Server;
    std::thread Listener;
    int Port = 0;
};

void TDMHttpServer::TImpl::Handle(const httplib::Request& Req, httplib::Response& Res)
{
    const QString upper = QString::fromStdString(Req.path).toUpper();
    std::unique_ptr<TLogFile> log;
    if (FlagFileExists(QStringLiteral("DEBUG"))) {
        log = std::make_unique<TLogFile>(QStringLiteral("httpserver_command"), false, kLogSize);
        log->AddStr(QStringLiteral("procname: ") + upper);
    }
    auto logResponse = [&] {
        if (log)
            log->AddStr(QStringLiteral("response: ") + QString::number(Res.status) + QStringLiteral(", text: ") +
                        QString::fromStdString(Res.body));
    };
    try {
        const std::optional<HttpService::TPath> path = HttpService::PathOf(Req.path);
        if (!path) {
            Res.status = 404;
            logResponse();
            return;
        }
        HttpService::TRequest request{FDM, nullptr, 0, 0, QString()};
        try {
            // The worker keeps its attachment and the statements prepared on it between requests;
            // the user's id goes into its context when another user worked there before.
            request.DB = FDM.WorkerDB();
            const std::optional<TLogin> login = logIn(Req, FDM, Checked);
            if (!login) {
                Res.set_header("WWW-Authenticate", "Basic realm=\"Ostrel\", charset=\"UTF-8\"");
                answerText(Res, 401, HttpService::ErrorObject(QStringLiteral("Неверное имя пользователя или пароль")),
                        kJson);
                logResponse();
                return;
            }
            request.UserID = login->ID;
            request.GroupID = login->GroupID;
            FDM.SetThreadUser(login->ID);
        } catch (const std::exception& e) {
            answerText(Res, 200, HttpService::ErrorObject(httpErrorText(e)), kJson);
            logResponse();
            return;
        }
        if (*path == HttpService::TPath::Test) {
            answerText(Res, 200,
                    HttpService::SuccessStart() + u',' +
                        HttpService::Pair(QStringLiteral("RESULT_TEXT"), QStringLiteral("Тест пройден")) + u'}',
                    kJson);
            logResponse();
            return;
        }
        request.Body = QString::fromUtf8(Req.body.data(), qsizetype(Req.body.size()));
        if (request.Body.isEmpty()) {
            answerText(Res, 400, QStringLiteral("Тело запроса пусто"), kPlain);
            logResponse();
            return;
        }
        if (log)
            log->AddStr(QStringLiteral("request: ") + request.Body);
        QString answer;
        try {
            switch (*path) {
            case HttpService::TPath::Test: break;
            case HttpService::TPath::SaveCashDoc: answer = saveCashDoc(request); break;
            case HttpService::TPath::InInvoiceList: answer = HttpService::InvoiceList(request, true); break;
            case HttpService::TPath::OutInvoiceList: answer = HttpService::InvoiceList(request, false); break;
            case HttpService::TPath::InInvoice: answer = HttpService::InvoiceRead(request, true); break;
            case HttpService::TPath::OutInvoice: answer = HttpService::InvoiceRead(request, false); break;
            case HttpService::TPath::SaveInInvoice: answer = HttpService::InvoiceSave(request, true); break;
            case HttpService::TPath::SaveOutInvoice: answer = HttpService::InvoiceSave(request, false); break;
            case HttpService::TPath::CardsQuery: answer = cardsQuery(request); break;
            case HttpService::TPath::MarkStatus: answer = markStatus(request); break;
            }
        } catch (const std::exception& e) {
            answer = HttpService::ErrorObject(httpErrorText(e));
        }
        answerText(Res, 200, answer, kJson);
        logResponse();
    } catch (const std::exception& e) {
        if (log)
            log->AddStr(QStringLiteral("Ошибка: ") + httpErrorText(e));
        throw;
    }
}

TDMHttpServer::TDMHttpServer(TDM& DM) : FDM(DM), FPort(kDefaultPort), FAddress(kDefaultAddress) {}

TDMHttpServer::~TDMHttpServer() { Stop(); }

bool TDMHttpServer::Active() const
{
    QMutexLocker lock(&FLock);
    return FActive;
}

int TDMHttpServer::ListeningPort() const
{
    QMutexLocker lock(&FLock);
    return FImpl ? FImpl->Port : 0;
}

void TDMHttpServer::Stop()
{
    std::unique_ptr<TImpl> impl;
    {
        QMutexLocker lock(&FLock);
        impl = std::move(FImpl);
        FActive = false;
    }
    if (!impl)
        return;
    impl->Server.stop();
    if (impl->Listener.joinable())
        impl->Listener.join();
}

void TDMHttpServer::Start(const QString& Address, int Port)
{
    auto impl = std::make_unique<TImpl>(FDM);
    httplib::Server& server = impl->Server;
    server.new_task_queue = [] { return new httplib::ThreadPool(kWorkerCount); };
    TImpl* self = impl.get();
    HttpService::SetUpServer(server, [self](const httplib::Request& req, httplib::Response& res) {
        self->Handle(req, res);
        // Between requests the worker looks after its statements as the module's timer does.
        self->FDM.TidyThreadConnection();
    });
    const std::string host = Address.toStdString();
    if (Port == 0)
        impl->Port = server.bind_to_any_port(host);
    else
        impl->Port = server.bind_to_port(host, Port) ? Port : -1;
    if (impl->Port <= 0)
        throw Exception(QStringLiteral("Не удалось открыть порт %1 на адресе %2").arg(Port).arg(Address));
    impl->Listener = std::thread([self] { self->Server.listen_after_bind(); });
    // A stop before the listener runs would be lost, and its thread never end.
    for (int i = 0; i < 5000 && !server.is_running(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    QMutexLocker lock(&FLock);
    FImpl = std::move(impl);
}

void TDMHttpServer::CheckHTTPServer()
{
    TCustomIniFile* ini = DMHost().AppIni();
    const QString section = QStringLiteral("httpserver");
    const bool active = ini && ini->ReadBool(section, QStringLiteral("Active"), false);
    const int port = StrToIntProtected(
        (ini ? ini->ReadString(section, QStringLiteral("Port"), QString::number(kDefaultPort))
             : QString::number(kDefaultPort))
            .trimmed(),
        0);
    const QString address =
        (ini ? ini->ReadString(section, QStringLiteral("Address"), kDefaultAddress) : kDefaultAddress).trimmed();
    {
        QMutexLocker lock(&FLock);
        if (FActive == active && FPort == port && FAddress == address)
            return;
    }
    TLogFile log(QStringLiteral("httpserver"), false, kLogSize);
    log.AddStr(QStringLiteral(" set active to ") + (active ? QStringLiteral("True") : QStringLiteral("False")));
    try {
        Stop();
        {
            QMutexLocker lock(&FLock);
            FPort = port;
            FAddress = address;
        }
        if (active) {
            Start(address.isEmpty() ? kDefaultAddress : address, port);
            QMutexLocker lock(&FLock);
            FActive = true;
        }
        log.AddStr(QStringLiteral("-done"));
    } catch (const std::exception& e) {
        log.AddStr(httpErrorText(e));
        ShowNotice(httpErrorText(e), QStringLiteral("Ошибка установки параметров HTTP-сервера"), -1, nkError);
    }
}
