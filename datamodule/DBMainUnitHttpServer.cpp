/*
 * Answers the local service's HTTP requests and runs the server behind them. CheckHTTPServer reads
 * the settings and, when they call for it, stops the old TImpl and starts a new one; each TImpl
 * owns its own log-in cache, throttle, router, worker pool and listener. A request passes from the
 * listener through the router to Handle, which settles path, credentials and body in that order
 * and uses the worker pool for whatever touches the database. Handlers return finished JSON text
 * or throw, and Handle turns the exception into an error object. FLock guards only the server's
 * published state, so requests run without it.
 */
#include "datamodule/DBMainUnitHttpServer.h"

#include "core/ScopedValue.h"
#include "core/Variants.h"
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
#include "services/LoginThrottle.h"
#include "services/NoticeHook.h"
#include "services/kmFiles.h"
#include "services/kmStringCrypt.h"

#include "datamodule/DBMainUnitHttpListener.h"
#include "datamodule/DBMainUnitHttpTls.h"

#include <openssl/crypto.h>

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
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

// A request takes a worker twice, once for the log-in check and once for its handler, so at most
// eight such jobs run at a time.
constexpr int kWorkerCount = 8;
constexpr qint64 kLogSize = 10000000;
const QString kDefaultAddress = QStringLiteral("127.0.0.1");
constexpr int kDefaultPort = 8085;

// Exception carries its text as a QString, which is taken as it is; for other exceptions what() is
// read as UTF-8.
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
// a group disabled or a password changed is refused at once. No password is kept. An unknown user
// costs what a known one does: a stored password of no user is decrypted in its place, and digests
// are compared in constant time.
class TCheckedLogins
{
public:
    TCheckedLogins()
    {
        FKey.resize(32);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(FKey.data()), FKey.size() / 4);
        QByteArray noOne(24, Qt::Uninitialized);
        QRandomGenerator::system()->fillRange(reinterpret_cast<quint32*>(noOne.data()), noOne.size() / 4);
        FNoOne = EncryptStr(QString::fromLatin1(noOne.toHex()), UserPasswordKey());
    }

    // StoredPass: nullopt for a user that is not there.
    bool Matches(qint64 ID, const std::optional<QString>& StoredPass, const QString& Password)
    {
        const QByteArray digest = Digest(Password);
        // The lock is released before the decryption below, so a slow check of one user doesn't
        // hold up the others. A hit needs both the same stored text and the same digest, so a
        // changed password misses the cache and is checked in full.
        if (StoredPass) {
            QMutexLocker lock(&FLock);
            const auto it = FChecked.constFind(ID);
            if (it != FChecked.cend() && it->StoredPass == *StoredPass && Same(it->Digest, digest))
                return true;
        }
        // An unknown user gets this far as well and is refused only afterwards, whatever the
        // comparison gave.
        const bool matches = Same(Digest(DecryptStr(StoredPass ? *StoredPass : FNoOne, UserPasswordKey())), digest);
        if (!matches || !StoredPass)
            return false;
        QMutexLocker lock(&FLock);
        // Insert replaces the user's former entry, so the table holds at most one entry for a user
        // ID. Two threads that checked the same user at once just write it twice.
        FChecked.insert(ID, {digest, *StoredPass});
        return true;
    }

private:
    QByteArray Digest(const QString& Text) const
    {
        return QMessageAuthenticationCode::hash(Text.toUtf8(), FKey, QCryptographicHash::Sha256);
    }
    static bool Same(const QByteArray& A, const QByteArray& B)
    {
        // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from
        // both arrays.
        return A.size() == B.size() && CRYPTO_memcmp(A.constData(), B.constData(), size_t(A.size())) == 0;
    }

    // What a successful check leaves behind: the digest of the password given and the stored text
    // it was checked against.
    struct TChecked
    {
        QByteArray Digest;
        QString StoredPass;
    };
    // Written only in the constructor and read without the lock after that. Digests made under one
    // key mean nothing under another, so the key must not change while FChecked has entries.
    QByteArray FKey;
    QString FNoOne;
    // Guards FChecked alone.
    QMutex FLock;
    QHash<qint64, TChecked> FChecked;
};

// The user of the request's Basic credentials: active, the password right, the group (when there
// is one) not disabled, not the archive operator. nullopt when refused.
struct TLogin
{
    // ID is the row's ID in DB_USERS. GroupID 0 stands for a user without a group, which
    // RequireRight takes as holding every right.
    qint64 ID = 0;
    qint64 GroupID = 0;
};

// Runs on a worker thread, since the query uses that thread's connection. Refusals come back as
// nullopt without a reason, while a failure of the query itself throws, and Handle treats the two
// differently.
std::optional<TLogin> logIn(const HttpService::TCredentials& Credentials, TDM& DM, TCheckedLogins& Checked)
{
    const QString& name = Credentials.Name;
    const QString& password = Credentials.Password;
    // On the worker's own connection, the statement kept prepared there.
    const QVariantList row = DM.QueryValues(
        QStringLiteral("select first 1 a.ID, a.PASS, a.ID_DB_USERS_GROUPS, g.ISDISABLED from DB_USERS a"
                       " left join DB_USERS_GROUPS g on g.ID = a.ID_DB_USERS_GROUPS"
                       " where upper(a.NAME) = upper(:NAME) and coalesce(a.ISDISABLED, 0) = 0"),
        QVariantList{name});
    // A result with fewer than the four selected columns, or with a null ID, counts as no such
    // user.
    const bool found = row.size() >= 4 && !VarIsClear(row[0]);
    // A null PASS becomes an empty stored text rather than nullopt, because nullopt tells Matches
    // that there is no user at all.
    const std::optional<QString> stored =
        found ? std::optional<QString>(VarIsClear(row[1]) ? QString() : row[1].toString()) : std::nullopt;
    // Called before found is tested, so that an unknown name goes through the same check as a
    // known one. Returning early for it would undo the equal cost that Matches provides.
    const bool matches = Checked.Matches(found ? row[0].toLongLong() : 0, stored, password);
    if (!found || !matches || DMHost().IsArchiveOperator(name))
        return std::nullopt;
    // ISDISABLED comes from the left join, so it is null for a user without a group, and null
    // passes here.
    if (!VarIsClear(row[3]) && row[3].toLongLong() != 0)
        return std::nullopt;
    return TLogin{row[0].toLongLong(), VarIsClear(row[2]) ? 0 : row[2].toLongLong()};
}

QString cardsQuery(const HttpService::TRequest& Request)
{
    using namespace HttpService;
    const TCardsQueryParams p = ReadCardsQueryRequest(ParseBody(Request.Body));
    // The query is there only once the picker has registered it; without it the client gets an
    // error object saying that the operation is unavailable.
    ICardsQuery* query = Registered<ICardsQuery>();
    if (!query)
        throw Exception(unavailableText());
    TClientDataSet cards;
    query->LoadCardsQuery(Request.DM, cards, p);
    return SuccessStart() + u',' + Pair(QStringLiteral("ROWCOUNT"), QString::number(cards.RecordCount())) + u',' +
           Pair(QStringLiteral("DataSet"), DataSetToBase64(&cards)) + u'}';
}

// Numbers go out as JSON strings, like the rest of the answer. Status is sent as its ordinal, so
// reordering that enumeration would change what clients receive.
QString markStatus(const HttpService::TRequest& Request)
{
    using namespace HttpService;
    const TMarkStatusRequest r = ReadMarkStatusRequest(ParseBody(Request.Body));
    const TMarkStatus s = Request.DM.Marks().MarkStatus(r.IdRow, r.Mark, TMarkType(r.MarkType), true);
    // A zero quantity is written as a plain "0" whatever its denominator.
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

// A refusal in the service's own error form, as JSON.
void answerError(httplib::Response& Res, int Status, const QString& Message)
{
    answerText(Res, Status, HttpService::ErrorObject(Message), kJson);
}

// A user name as the log shows it: no line breaks or other control characters, not too long.
QString loggedName(const QString& Name)
{
    QString out = Name.left(64);
    for (QChar& c : out)
        if (c.category() == QChar::Other_Control || c.category() == QChar::Other_Format)
            c = u'?';
    // Characters are replaced one for one, so out still has the length of the cut. A name of 64
    // characters is returned without dots, one of 65 as its first 64 followed by "...".
    return Name.size() > out.size() ? out + QStringLiteral("...") : out;
}

} // namespace

// ---- Shared pieces ------------------------------------------------------------------------------

namespace HttpService {

// Only the value is escaped. Name goes in as it stands, so it must be text that needs no escaping
// in JSON.
QString Pair(const QString& Name, const QString& Value)
{
    return u'"' + Name + QStringLiteral("\":\"") + EscapeString(Value) + u'"';
}

// Leaves the object open: the caller adds a comma before each further pair and the closing brace
// at the end.
QString SuccessStart() { return u'{' + Pair(QStringLiteral("RESULT"), QStringLiteral("SUCCESS")); }

QString ErrorObject(const QString& Message)
{
    return u'{' + Pair(QStringLiteral("RESULT"), QStringLiteral("ERROR")) + u',' +
           Pair(QStringLiteral("RESULT_TEXT"), Message) + u'}';
}

// Builds the whole answer as raw bytes, for use where there is no httplib response to fill. Status
// follows "HTTP/1.1 " directly, so it must hold the code and the reason, as in "400 Bad Request".
std::string ErrorAnswer(const char* Status, const QString& Message)
{
    // Converted to UTF-8 before its length is taken, because Content-Length counts bytes: a
    // Cyrillic letter counts as two.
    const std::string body = ErrorObject(Message).toStdString();
    return std::string("HTTP/1.1 ") + Status + "\r\nServer: Ostrel\r\nConnection: close\r\n"
           + "Content-Type: application/json; charset=utf-8\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n"
           + body;
}

void SetUpServer(httplib::Server& Server, const THandler& Handler)
{
    // A backstop only: the handler reads bodies itself, under its own limit.
    Server.set_payload_max_length(kMaxBodySize);
    Server.set_default_headers({{"Server", "Ostrel"}});
    // Both wrappers capture Handler by value, so the routes don't depend on the caller's object
    // staying alive.
    const auto plain = [Handler](const httplib::Request& req, httplib::Response& res) { Handler(req, res, nullptr); };
    const auto withBody = [Handler](const httplib::Request& req, httplib::Response& res,
                                    const httplib::ContentReader& reader) { Handler(req, res, &reader); };
    // One pattern takes every path, which leaves the choice of path, and the 404, to the handler.
    // httplib sends HEAD requests through the Get routes too.
    Server.Get(".*", plain);
    Server.Options(".*", plain);
    Server.Post(".*", withBody);
    Server.Put(".*", withBody);
    Server.Patch(".*", withBody);
    Server.Delete(".*", withBody);
    Server.set_error_handler(httplib::Server::HandlerWithResponse([](const httplib::Request&, httplib::Response& res) {
        // Only 413 gets a body here; other error statuses keep what the handler gave them. A 413
        // set by Handle has the same text, so passing through here doesn't alter it.
        if (res.status != 413)
            return httplib::Server::HandlerResponse::Unhandled;
        answerError(res, 413, QStringLiteral("Тело запроса больше 32 МБ"));
        return httplib::Server::HandlerResponse::Handled;
    }));
    // Receives what Handle rethrows. The text goes to the log and to a notice, and this handler
    // gives the response only the status 500.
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

// Throws on refusal, so a handler has to call it before it reads or changes anything. Handle
// reports the exception as an error object with status 200.
void RequireRight(const TRequest& Request, const QString& Key, const QString& Message)
{
    // A user without a group holds every right, as in the program.
    if (Request.GroupID != 0 && !DMHost().CheckGroupAccess(Key, Request.GroupID))
        throw Exception(Message);
}

} // namespace HttpService

// ---- The server ---------------------------------------------------------------------------------

class TDMHttpServer::TImpl
{
public:
    // The throttle's second value never falls below the first: a delay of 1000 gives 60000, a
    // delay of 90000 gives 90000. The router's handler captures this, so the object must keep its
    // address; the server therefore holds it by pointer and moves only the pointer.
    TImpl(TDM& DM, int LoginDelayMs)
        : FDM(DM), Throttle({LoginDelayMs, qMax(60000, LoginDelayMs), 15 * 60000, 10000}), Workers(kWorkerCount, [&DM] {
              // Between requests the worker looks after its statements as the module's timer does.
              DM.TidyThreadConnection();
          })
    {
        HttpService::SetUpServer(Router, [this](const httplib::Request& req, httplib::Response& res,
                                                const httplib::ContentReader* reader) { Handle(req, res, reader); });
    }

    void Handle(const httplib::Request& Req, httplib::Response& Res, const httplib::ContentReader* Reader);

    TDM& FDM;
    TCheckedLogins Checked;
    TLoginThrottle Throttle;
    HttpService::TRouter Router;
    HttpService::TWorkerPool Workers;
    // Declared after Router and Workers so that it is destroyed before them, since its connections
    // use both.
    std::unique_ptr<HttpService::TListener> Listener;
    int Port = 0;
    bool Https = false;
};

// Each early exit sets the answer, calls finish and returns. Exceptions from the handlers become
// answers inside the worker job; those that escape elsewhere are logged here and passed on to the
// router's exception handler.
void TDMHttpServer::TImpl::Handle(const httplib::Request& Req, httplib::Response& Res,
                                  const httplib::ContentReader* Reader)
{
    // Used for the log only; PathOf gets the path as it came.
    const QString upper = QString::fromStdString(Req.path).toUpper();
    std::unique_ptr<TLogFile> log;
    // Looked up for each request, so the flag file turns this log on or off without a restart. The
    // Authorization header is not written to it.
    if (FlagFileExists(QStringLiteral("DEBUG"))) {
        log = std::make_unique<TLogFile>(QStringLiteral("httpserver_command"), false, kLogSize);
        log->AddStr(QStringLiteral("procname: ") + upper);
    }
    // A body left unread ends the connection after the answer (the listener sees to it); the
    // answer says so.
    bool bodyRead = !HttpService::RequestHasBody(Req);
    // Must run after the answer is filled in, because it logs the status and body. It captures
    // bodyRead by reference and so sees the value at the time of the call.
    auto finish = [&] {
        if (!bodyRead)
            Res.set_header("Connection", "close");
        if (log)
            log->AddStr(QStringLiteral("response: ") + QString::number(Res.status) + QStringLiteral(", text: ") +
                        QString::fromStdString(Res.body));
    };
    try {
        // An unknown path is answered before the credentials are looked at, so it neither needs a
        // log-in nor counts as an attempt.
        const std::optional<HttpService::TPath> path = HttpService::PathOf(Req.path);
        if (!path) {
            Res.status = 404;
            finish();
            return;
        }
        // Missing credentials, an unknown name, a wrong password and a disabled group all get this
        // same answer, so the client can't tell them apart; only the log records a failed attempt.
        const auto refuseLogIn = [&] {
            Res.set_header("WWW-Authenticate", "Basic realm=\"Ostrel\", charset=\"UTF-8\"");
            answerError(Res, 401, QStringLiteral("Неверное имя пользователя или пароль"));
            finish();
        };
        const std::optional<HttpService::TCredentials> credentials =
            HttpService::ReadCredentials(Req.get_header_value("Authorization"));
        // A request without credentials tries no password.
        if (!credentials) {
            refuseLogIn();
            return;
        }
        const QString address = QString::fromStdString(Req.remote_addr);
        TLoginThrottle::TAttempt attempt = Throttle.Begin(credentials->Name, address);
        if (!attempt.Admitted()) {
            // Rounded up to whole seconds, so the client isn't told to return too early: 1 ms
            // gives 1, 1000 ms gives 1 and 1500 ms gives 2.
            const qint64 seconds = (attempt.WaitMs() + 999) / 1000;
            Res.set_header("Retry-After", std::to_string(seconds));
            answerError(Res, 429, QStringLiteral("Слишком много неудачных попыток входа, повторите через %1 с").arg(seconds));
            finish();
            return;
        }
        std::optional<TLogin> login;
        try {
            // The job writes to login on this stack and login is read right after, so Run has to
            // wait for the job to end.
            Workers.Run([&] { login = logIn(*credentials, FDM, Checked); });
        } catch (const std::exception& e) {
            // The check could not be made: it counts neither way.
            answerError(Res, 200, httpErrorText(e));
            finish();
            return;
        }
        if (!login) {
            // Only a completed check with a negative result is reported as a failure; the returned
            // count and pause go into the log.
            const TLoginThrottle::TFailure failure = attempt.Failed();
            // Never the password.
            SaveToLog(QStringLiteral("httpserver"),
                      QStringLiteral("Неудачный вход: пользователь \"%1\", адрес %2, неудачных попыток: %3, пауза %4 мс")
                          .arg(loggedName(credentials->Name), address)
                          .arg(failure.AccountFailures)
                          .arg(failure.PauseMs));
            refuseLogIn();
            return;
        }
        // Settled before the body is read, so a bad body or a failing handler has no effect on the
        // log-in count.
        attempt.Succeeded();
        // Answered without reading a body. If the request brought one, bodyRead is still false and
        // finish closes the connection.
        if (*path == HttpService::TPath::Test) {
            answerText(Res, 200,
                       HttpService::SuccessStart() + u',' +
                           HttpService::Pair(QStringLiteral("RESULT_TEXT"), QStringLiteral("Тест пройден")) + u'}',
                       kJson);
            finish();
            return;
        }
        std::string body;
        switch (HttpService::ReadBody(Req, Reader, HttpService::kMaxBodySize, body)) {
        // Only a complete read sets the flag. The three failures leave it false when there was a
        // body, so their answers close the connection with the rest of it unread.
        case HttpService::TBodyRead::Ok: bodyRead = true; break;
        case HttpService::TBodyRead::TooLarge:
            answerError(Res, 413, QStringLiteral("Тело запроса больше 32 МБ"));
            finish();
            return;
        case HttpService::TBodyRead::Unsupported:
            answerError(Res, 415, QStringLiteral("Тело запроса должно быть текстом JSON"));
            finish();
            return;
        case HttpService::TBodyRead::Failed:
            // Keeps a 415 that was already set while the body was being read, which httplib does
            // for a content encoding it can't decode; anything else becomes 400.
            answerError(Res, Res.status == 415 ? 415 : 400, QStringLiteral("Тело запроса не прочитано"));
            finish();
            return;
        }
        // The connection stays null here, because it belongs to a worker thread and is filled in
        // by the job below.
        HttpService::TRequest request{FDM, nullptr, login->ID, login->GroupID, QString::fromUtf8(body.data(), qsizetype(body.size()))};
        // Swapping with an empty string frees the buffer, where clear() may keep its capacity.
        // Otherwise a body of up to 32 MB would be held twice for the whole request.
        std::string().swap(body);
        // The paths left at this point all need a body. This refusal is plain text, unlike the
        // JSON of the others.
        if (request.Body.isEmpty()) {
            answerText(Res, 400, QStringLiteral("Тело запроса пусто"), kPlain);
            finish();
            return;
        }
        if (log)
            log->AddStr(QStringLiteral("request: ") + request.Body);
        QString answer;
        // Stays 200 for ordinary failures too: the client learns of them from RESULT. Only
        // EHttpRefusal brings a status of its own.
        int status = 200;
        // A separate job from the log-in check, which may land on another worker. So the
        // connection and the user are set here and not carried over from the check.
        Workers.Run([&] {
            try {
                // The worker keeps its attachment and the statements prepared on it between
                // requests; the user's id goes into its context when another user worked there.
                request.DB = FDM.WorkerDB();
                // Has to come before the handler, as the thread may still carry the user of its
                // previous request.
                FDM.SetThreadUser(request.UserID);
                switch (*path) {
                // Already answered above; the case is here so that the switch names every path.
                case HttpService::TPath::Test: break;
                case HttpService::TPath::SaveCashDoc: answer = HttpService::SaveCashDoc(request); break;
                case HttpService::TPath::InInvoiceList: answer = HttpService::InvoiceList(request, true); break;
                case HttpService::TPath::OutInvoiceList: answer = HttpService::InvoiceList(request, false); break;
                case HttpService::TPath::InInvoice: answer = HttpService::InvoiceRead(request, true); break;
                case HttpService::TPath::OutInvoice: answer = HttpService::InvoiceRead(request, false); break;
                case HttpService::TPath::SaveInInvoice: answer = HttpService::InvoiceSave(request, true); break;
                case HttpService::TPath::SaveOutInvoice: answer = HttpService::InvoiceSave(request, false); break;
                case HttpService::TPath::CardsQuery: answer = cardsQuery(request); break;
                case HttpService::TPath::MarkStatus: answer = markStatus(request); break;
                }
            } catch (const HttpService::EHttpRefusal& e) {
                // This catch comes before the general one, which would otherwise take the refusal
                // and lose its status.
                status = e.Status();
                answer = HttpService::ErrorObject(e.message());
            } catch (const std::exception& e) {
                answer = HttpService::ErrorObject(httpErrorText(e));
            }
        });
        answerText(Res, status, answer, kJson);
        finish();
    } catch (const std::exception& e) {
        if (log)
            log->AddStr(QStringLiteral("Ошибка: ") + httpErrorText(e));
        // Rethrown so that the router's exception handler logs it, shows the notice and answers
        // 500.
        throw;
    }
}

TDMHttpServer::TDMHttpServer(TDM& DM) : FDM(DM)
{
    // The same values that CheckHTTPServer reads when the settings name none. With the service off
    // and these defaults, its first call finds nothing changed and returns without a log entry.
    FSettings.Port = kDefaultPort;
    FSettings.Address = kDefaultAddress;
}

TDMHttpServer::~TDMHttpServer() { Stop(); }

bool TDMHttpServer::Active() const
{
    QMutexLocker lock(&FLock);
    return FActive;
}

int TDMHttpServer::ListeningPort() const
{
    QMutexLocker lock(&FLock);
    // FImpl is set only once the listener has started, so a port other than 0 means that it is
    // listening.
    return FImpl ? FImpl->Port : 0;
}

bool TDMHttpServer::Https() const
{
    QMutexLocker lock(&FLock);
    return FImpl && FImpl->Https;
}

QString TDMHttpServer::Fingerprint() const
{
    QMutexLocker lock(&FLock);
    return FImpl && FImpl->Https ? FFingerprint : QString();
}

// Takes the implementation out under the lock but stops it outside, so Active and the other
// getters don't block while requests finish. A second call finds nothing to stop. The workers end
// when impl is destroyed on return.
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
    // The connections first: their requests wait on the workers, which end with the rest.
    if (impl->Listener)
        impl->Listener->Stop();
}

// Expects Stop to have run first. Everything is built in a local object and published at the end,
// so an exception on the way, from the certificate or the port, leaves FImpl null.
void TDMHttpServer::Start(const TSettings& Settings)
{
    const QString address = Settings.Address.isEmpty() ? kDefaultAddress : Settings.Address;
    auto impl = std::make_unique<TImpl>(FDM, Settings.LoginDelayMs);
    HttpService::TTlsIdentity tls;
    // The program's password never crosses the network in clear.
    impl->Https = Settings.Https || !HttpService::IsLoopbackAddress(address);
    QString fingerprint;
    if (impl->Https) {
        // A generated certificate pair belongs beside the settings file; when there is none, or it
        // has no name, the current directory is used.
        TCustomIniFile* ini = DMHost().AppIni();
        const QString folder = ini && !ini->FileName().isEmpty() ? QFileInfo(ini->FileName()).absolutePath()
                                                                 : QDir::currentPath();
        tls = HttpService::LoadTlsIdentity(Settings.CertFile, Settings.KeyFile, folder);
        fingerprint = HttpService::TlsFingerprint(tls.Certificate);
    }
    // Out-of-range settings are pulled into range rather than refused: 0 connections become 1,
    // 5000 become 1000, and a timeout of 0 becomes 1 ms. The byte allowance of a body's stream
    // comes to 32 + 8 = 40 MB.
    HttpService::TListenLimits limits;
    limits.Connections = qBound(1, Settings.MaxConnections, 1000);
    limits.PhaseMs = qMax(1, Settings.RequestTimeoutMs);
    limits.Stream.GraceMs = limits.PhaseMs;
    // The body's framing (chunk sizes, trailers) besides the body itself.
    limits.Stream.BodyBytes = HttpService::kMaxBodySize + HttpService::kMaxBodySize / 4;
    impl->Listener = std::make_unique<HttpService::TListener>(impl->Router, limits, tls);
    // Takes the port from the listener and not from the settings, since a setting of 0 lets the
    // system choose one.
    impl->Port = impl->Listener->Start(address, Settings.Port);
    QMutexLocker lock(&FLock);
    FImpl = std::move(impl);
    FFingerprint = fingerprint;
}

// Safe to call repeatedly only in the sense that unchanged settings do nothing; otherwise it stops
// the server, stores the settings and starts again if asked to.
void TDMHttpServer::CheckHTTPServer()
{
    TCustomIniFile* ini = DMHost().AppIni();
    const QString section = QStringLiteral("httpserver");
    // Without a settings file every text takes its default and Active is false, so the service
    // stays off.
    auto text = [&](const QString& key, const QString& def) { return ini ? ini->ReadString(section, key, def) : def; };
    TSettings settings;
    settings.Active = ini && ini->ReadBool(section, QStringLiteral("Active"), false);
    // A missing port gives 8085, but text that is not a number gives 0, for which the system picks
    // a port.
    settings.Port = StrToIntProtected(text(QStringLiteral("Port"), QString::number(kDefaultPort)).trimmed(), 0);
    settings.Address = text(QStringLiteral("Address"), kDefaultAddress).trimmed();
    settings.Https = ini && ini->ReadBool(section, QStringLiteral("HTTPS"), false);
    settings.CertFile = text(QStringLiteral("CertFile"), QString()).trimmed();
    settings.KeyFile = text(QStringLiteral("KeyFile"), QString()).trimmed();
    settings.LoginDelayMs = StrToIntProtected(text(QStringLiteral("LoginDelayMs"), QStringLiteral("1000")).trimmed(), 1000);
    settings.MaxConnections = StrToIntProtected(text(QStringLiteral("MaxConnections"), QStringLiteral("256")).trimmed(), 256);
    settings.RequestTimeoutMs =
        StrToIntProtected(text(QStringLiteral("RequestTimeoutMs"), QStringLiteral("10000")).trimmed(), 10000);
    {
        QMutexLocker lock(&FLock);
        // A running server restarts on a change of any setting. A stopped one ignores changes
        // other than Port and Address, which are stored and logged. After a failed start FActive
        // is false while the setting is true, so the next call tries again.
        if (FActive == settings.Active && (!settings.Active || FSettings == settings) && FSettings.Port == settings.Port
            && FSettings.Address == settings.Address)
            return;
    }
    TLogFile log(QStringLiteral("httpserver"), false, kLogSize);
    log.AddStr(QStringLiteral(" set active to ") + (settings.Active ? QStringLiteral("True") : QStringLiteral("False")));
    try {
        Stop();
        {
            // Stored before the start, so that after a failure, switching the service off with the
            // same port and address changes nothing and returns quietly.
            QMutexLocker lock(&FLock);
            FSettings = settings;
        }
        if (settings.Active) {
            Start(settings);
            QMutexLocker lock(&FLock);
            // Set only after Start has returned; if it throws, the service counts as off.
            FActive = true;
        }
        log.AddStr(QStringLiteral("-done"));
    } catch (const std::exception& e) {
        log.AddStr(httpErrorText(e));
        ShowNotice(httpErrorText(e), QStringLiteral("Ошибка установки параметров HTTP-сервера"), -1, nkError);
    }
}
