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

std::optional<TPath> pathOf(const QString& Upper)
{
    static const QList<QPair<QString, TPath>> paths{
        {QStringLiteral("/TEST"), TPath::Test},
        {QStringLiteral("/SAVECASHDOC"), TPath::SaveCashDoc},
        {QStringLiteral("/GETININVOICELIST"), TPath::InInvoiceList},
        {QStringLiteral("/GETOUTINVOICELIST"), TPath::OutInvoiceList},
        {QStringLiteral("/GETININVOICE"), TPath::InInvoice},
        {QStringLiteral("/GETOUTINVOICE"), TPath::OutInvoice},
        {QStringLiteral("/SAVEININVOICE"), TPath::SaveInInvoice},
        {QStringLiteral("/SAVEOUTINVOICE"), TPath::SaveOutInvoice},
        {QStringLiteral("/GETCARDSQUERY"), TPath::CardsQuery},
        {QStringLiteral("/GETMARKSTATUS"), TPath::MarkStatus},
    };
    for (const auto& [name, path] : paths)
        if (name == Upper)
            return path;
    return std::nullopt;
}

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
    const std::string header = Req.get_header_value("Authorization");
    constexpr std::string_view scheme = "basic ";
    if (header.size() <= scheme.size())
        return std::nullopt;
    for (size_t i = 0; i < scheme.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(header[i])) != scheme[i])
            return std::nullopt;
    const QByteArray decoded = QByteArray::fromBase64(QByteArray::fromStdString(header.substr(scheme.size())).trimmed());
    const qsizetype colon = decoded.indexOf(':');
    if (colon <= 0)
        return std::nullopt;
    const QString name = QString::fromUtf8(decoded.left(colon));
    const QString password = QString::fromUtf8(decoded.mid(colon + 1));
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

// A 16-bit whole number of the request; outside its range the run time's range-check error.
qint16 memberInt16(const QJsonObject& Object, const QString& Name)
{
    const qint64 v = StrToInt64Protected(HttpService::Member(Object, Name).trimmed(), 0);
    if (v < std::numeric_limits<qint16>::min() || v > std::numeric_limits<qint16>::max())
        throw Exception(QStringLiteral("Ошибка проверки диапазона"));
    return static_cast<qint16>(v);
}

QString saveCashDoc(const HttpService::TRequest& Request)
{
    using namespace HttpService;
    const QJsonObject body = ParseBody(Request.Body);
    RequireRight(Request, QStringLiteral("OPER:CASH_INVOICES"),
                 QStringLiteral("У данного пользователя нет прав на сохранение чека"));
    const QString packet = Member(body, QStringLiteral("DataSet"));
    if (packet.isEmpty())
        throw Exception(QStringLiteral("Не найден тэг \"DataSet\""));
    TClientDataSet rows;
    try {
        LoadCDSFromBase64(packet, &rows);
    } catch (const std::exception& e) {
        throw Exception(QStringLiteral("Ошибка распаковки таблицы: ") + httpErrorText(e));
    }
    if (!rows.Active())
        throw Exception(QStringLiteral("Таблица с данными по чеку не открыта"));
    if (rows.RecordCount() == 0)
        throw Exception(QStringLiteral("Таблица с данными по чеку пуста"));
    const qint64 sentUser = MemberInt64(body, QStringLiteral("ID_DB_USER"));
    if (sentUser != 0 && sentUser != Request.UserID)
        throw Exception(QStringLiteral("ID_DB_USER в запросе JSON не совпадает с пользователем запроса"));
    TCashDocParams p;
    p.DOCREASON = MemberInt64(body, QStringLiteral("DOCREASON"));
    p.STORAGE = MemberInt64(body, QStringLiteral("STORAGE"));
    p.ID_ORG_TO = MemberInt64(body, QStringLiteral("ID_ORG_TO"));
    p.NAME_ORG_TO = Member(body, QStringLiteral("NAME_ORG_TO"));
    p.MARGINPERCENT = StrToFloatProtected(Member(body, QStringLiteral("MARGINPERCENT")), 0);
    p.MARGINWITHSUMMARY = StrToFloatProtected(Member(body, QStringLiteral("MARGINWITHSUMMARY")), 0);
    p.SUMMARY = StrToFloatProtected(Member(body, QStringLiteral("SUMMARY")), 0);
    p.PAYTYPE = MemberInt(body, QStringLiteral("PAYTYPE"));
    p.CLIENTTYPE = MemberInt(body, QStringLiteral("CLIENTTYPE"));
    p.EGAISSIGN = Member(body, QStringLiteral("EGAISSIGN"));
    p.EGAISURL = Member(body, QStringLiteral("EGAISURL"));
    p.EGAISCHEQUEDATA = Member(body, QStringLiteral("EGAISCHEQUEDATA"));
    p.ADDINFO = Member(body, QStringLiteral("ADDINFO"));
    p.INFOPREQ = Member(body, QStringLiteral("INFOPREQ"));
    p.EMAIL = Member(body, QStringLiteral("EMAIL"));
    p.CASHSERIALNUMBER = Member(body, QStringLiteral("CASHSERIALNUMBER"));
    p.CASHSESSION = Member(body, QStringLiteral("CASHSESSION"));
    p.CASHNUMBERDOC = MemberInt(body, QStringLiteral("CASHNUMBERDOC"));
    p.CASHSERIALNUMBERFN = Member(body, QStringLiteral("CASHSERIALNUMBERFN"));
    p.CASHREGNUMBERFN = Member(body, QStringLiteral("CASHREGNUMBERFN"));
    p.CASHNUMBERDOCFN = Member(body, QStringLiteral("CASHNUMBERDOCFN"));
    p.CASHSIGNDOCFN = Member(body, QStringLiteral("CASHSIGNDOCFN"));
    p.ID_DB_USER = Request.UserID;
    p.DSC_CP_T_ID_GENERATED = MemberInt64(body, QStringLiteral("DSC_CP_T_ID_GENERATED"));
    p.DSC_CP_GUID_GENERATED = Member(body, QStringLiteral("DSC_CP_GUID_GENERATED"));
    p.DSC_CP_ID_USED = MemberInt64(body, QStringLiteral("DSC_CP_ID_USED"));
    p.RECEPT_SERIA = Member(body, QStringLiteral("RECEPT_SERIA"));
    p.RECEPT_NUMBER = Member(body, QStringLiteral("RECEPT_NUMBER"));
    p.RECEPT_DATE = StrToDateProtected(Member(body, QStringLiteral("RECEPT_DATE")), QDate());
    p.ID_PAYMENT = MemberInt64(body, QStringLiteral("ID_PAYMENT"));
    ICashDocWriter* writer = Registered<ICashDocWriter>();
    if (!writer)
        throw Exception(unavailableText());
    const TCashDocResult r = writer->SaveCashDoc(rows, p);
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
    const QJsonObject body = ParseBody(Request.Body);
    TCardsQueryParams p;
    p.FilterCode = Member(body, QStringLiteral("FilterCode"));
    p.FilterType = MemberInt(body, QStringLiteral("FilterType"));
    p.CurrStorage = MemberInt(body, QStringLiteral("CurrStorage"));
    p.BalancesType = memberInt16(body, QStringLiteral("BalancesType"));
    p.CanFreeChoise = StrToBoolProtected(Member(body, QStringLiteral("CanFreeChoise")));
    p.ORDER = memberInt16(body, QStringLiteral("ORDER"));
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
    const QJsonObject body = ParseBody(Request.Body);
    const qint64 idRow = MemberInt64(body, QStringLiteral("ID_ROW"));
    if (idRow == 0)
        throw Exception(QStringLiteral("Не указан ID_ROW в запросе JSON"));
    if (!body.contains(QStringLiteral("MARKTYPE")))
        throw Exception(QStringLiteral("Не указан MARKTYPE в запросе JSON"));
    const int type = MemberInt(body, QStringLiteral("MARKTYPE"));
    if (type < int(TMarkType::mtMark) || type > int(TMarkType::mtSSCC))
        throw Exception(QStringLiteral("Ошибка проверки диапазона"));
    const QString mark =
        QString::fromUtf8(QByteArray::fromBase64(Member(body, QStringLiteral("MARK_BARCODE")).toLatin1()));
    if (mark.isEmpty())
        throw Exception(QStringLiteral("Не указан MARK_BARCODE в запросе JSON"));
    const TMarkStatus s = Request.DM.Marks().MarkStatus(idRow, mark, TMarkType(type), true);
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

QJsonObject ParseBody(const QString& Body)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Body.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw Exception(QStringLiteral("Неверный текст JSON"));
    return doc.object();
}

QString Member(const QJsonObject& Object, const QString& Name)
{
    const QJsonValue value(Object);
    return GetJSONPairValue(&value, Name, false);
}

int MemberInt(const QJsonObject& Object, const QString& Name)
{
    return StrToIntProtected(Member(Object, Name).trimmed(), 0);
}

qint64 MemberInt64(const QJsonObject& Object, const QString& Name)
{
    return StrToInt64Protected(Member(Object, Name).trimmed(), 0);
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
        const std::optional<TPath> path = pathOf(upper);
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
        if (*path == TPath::Test) {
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
            case TPath::Test: break;
            case TPath::SaveCashDoc: answer = saveCashDoc(request); break;
            case TPath::InInvoiceList: answer = HttpService::InvoiceList(request, true); break;
            case TPath::OutInvoiceList: answer = HttpService::InvoiceList(request, false); break;
            case TPath::InInvoice: answer = HttpService::InvoiceRead(request, true); break;
            case TPath::OutInvoice: answer = HttpService::InvoiceRead(request, false); break;
            case TPath::SaveInInvoice: answer = HttpService::InvoiceSave(request, true); break;
            case TPath::SaveOutInvoice: answer = HttpService::InvoiceSave(request, false); break;
            case TPath::CardsQuery: answer = cardsQuery(request); break;
            case TPath::MarkStatus: answer = markStatus(request); break;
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
    server.set_payload_max_length(kMaxBodySize);
    server.set_read_timeout(10, 0);
    server.set_write_timeout(10, 0);
    // A client's connection serves its next requests (the program's client keeps it); a worker
    // is held by an idle connection for a second at most.
    server.set_keep_alive_timeout(1);
    server.set_keep_alive_max_count(100);
    server.set_tcp_nodelay(true);
    server.set_default_headers({{"Server", "Ostrel"}});
    TImpl* self = impl.get();
    const auto handler = [self](const httplib::Request& req, httplib::Response& res) {
        self->Handle(req, res);
        // Between requests the worker looks after its statements as the module's timer does.
        self->FDM.TidyThreadConnection();
    };
    server.Get(".*", handler);
    server.Post(".*", handler);
    server.Put(".*", handler);
    server.Patch(".*", handler);
    server.Delete(".*", handler);
    server.Options(".*", handler);
    server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        if (res.status != 413)
            return httplib::Server::HandlerResponse::Unhandled;
        answerText(res, 413, QStringLiteral("Тело запроса больше 32 МБ"), kPlain);
        return httplib::Server::HandlerResponse::Handled;
    }));
    server.set_exception_handler([](const httplib::Request&, httplib::Response& res, std::exception_ptr ep) {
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
