// The GIS MT transport, its settings and logs, and the helpers shared by the client's units.
#include "marking/GisMTUtilsUnit.h"
#include "marking/GisMTUtils_p.h"
#include "marking/GisMTHttp.h"

#include "core/kmStringUtilsCoding.h"
#include "datamodule/DBMainUnit.h"
#include "services/CurlTransfer.h"
#include "services/LogFileUnit.h"
#include "shell/IniUnit.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QRegularExpression>

namespace TGisMTUtils {

namespace {

// Sends every request of the client and turns its outcome into answer text or an exception. The
// HTTPMethod overloads narrow down to the one taking a token and a version, which builds the
// address, reads the engine setting and calls send; a failure is logged and rethrown. The settings
// section named here holds the host and the engine type. Engine setting, log writes and token
// look-ups share ClientLock, so code that already holds it may call back into this transport.
const QString Section = QStringLiteral("HTTP_GISMT");
// Both engines give up after this long without an answer.
constexpr int RequestLimitMs = 10000;

// Token values of sign-in answers never reach a log.
QString maskTokens(const QString& Text)
{
    // Keeps the member name and quotes and replaces the value: "token": "abc" becomes "token":
    // "***". The value part steps over escaped characters, so a \" inside a token does not end the
    // match early and leave its tail readable.
    static const QRegularExpression member(
        QStringLiteral(R"re(("(?:uuidToken|token|access_token)"\s*:\s*")((?:[^"\\]|\\.)*)("))re"),
        QRegularExpression::CaseInsensitiveOption);
    QString s = Text;
    s.replace(member, QStringLiteral("\\1***\\3"));
    return s;
}

QString send(int Engine, const QString& Token, const QString& Host, const QString& URL, const QString& POSTDATA,
             const QStringList& Headers)
{
    const QString address = Host + URL;
    TCurlTransfer transfer;
    transfer.SetUrl(address);
    // The token "?" yields an empty authorization value; any other token is sent as a Bearer
    // header.
    transfer.SetList(CURLOPT_HTTPHEADER,
                     GisMTHttp::RequestHeaders(Engine, Headers,
                                               Token != QLatin1String("?") ? "Authorization: Bearer " + Token.toUtf8()
                                                                           : QByteArray()));
    GisMTHttp::SetBody(transfer, !POSTDATA.isEmpty(), POSTDATA.toUtf8());
    TCurlTimeouts timeouts;
    timeouts.ConnectMs = RequestLimitMs;
    TCurlResult result;
    QString answer;
    if (Engine == 0) {
        // Waits of one second until the answer is complete or the limit has passed.
        timeouts.StallSeconds = 0;
        transfer.SetTimeouts(timeouts);
        QElapsedTimer clock;
        clock.start();
        // The lambda is the only overall limit of this engine: it lets the transfer go on at 10000
        // ms elapsed and stops it at 10001.
        result = transfer.PerformWaiting(1000, [&] { return clock.elapsed() <= RequestLimitMs; });
        // Tested before Ok so that running out of time gets its own message instead of a general
        // transfer error.
        if (result.Stopped)
            throw EGISMT_HARD(QStringLiteral("Не могу выполнить запрос"), Host, URL, 0, QStringLiteral("Нет ответа"),
                              POSTDATA, QString());
        if (!result.Ok())
            throw EGISMT_HARD(result.ErrorText, Host, URL, 0, QStringLiteral("?"), POSTDATA, QString());
        answer = GisMTHttp::AnswerText(transfer.Body());
    } else {
        // The limit is in milliseconds and this field in seconds: 10000 / 1000 = 10.
        timeouts.StallSeconds = RequestLimitMs / 1000;
        transfer.SetTimeouts(timeouts);
        result = transfer.Perform();
        if (!result.Ok())
            throw EGISMT_HARD(QStringLiteral("Не могу выполнить запрос"), Host, URL, int(result.Code), result.ErrorText,
                              POSTDATA, QString());
        answer = QString::fromUtf8(transfer.Body());
    }
    // Shared by both engines: a completed transfer can still carry an HTTP error. Even 204 raises,
    // and the answer goes into the exception so the operator's explanation is kept.
    if (result.ResponseCode != 200 && result.ResponseCode != 201)
        throw EGISMT_HARD(QStringLiteral("Ошибка исполнения запроса"), Host, URL, int(result.ResponseCode),
                          transfer.ReasonPhrase(), POSTDATA, answer);
    return answer;
}

} // namespace

namespace Internal {

// Built on first use, which C++ makes thread-safe. Recursive because GetToken holds it while its
// sign-in reads the engine type and may write a log; a plain mutex would deadlock there.
QRecursiveMutex& ClientLock()
{
    static QRecursiveMutex lock;
    return lock;
}

// Callers get a reference and need no null check; a call before the data module exists raises
// EGISMT.
TDM& GisMTDM()
{
    if (!DM)
        throw EGISMT(QStringLiteral("Не проинициализирован модуль DM"));
    return *DM;
}

QString ErrorText(const std::exception& E)
{
    return GisMTErrorText(E);
}

} // namespace Internal

// The operator's host has no built-in value: each installation sets its own.
QString GetApiHost()
{
    // Trimmed before the test, so a setting of blanks counts as not set. The slash added below
    // lets callers append paths directly.
    QString host = AppIniFile().ReadString(Section, QStringLiteral("ApiHost"), QString()).trimmed();
    if (host.isEmpty())
        throw EGISMT(QStringLiteral("Не указан адрес API оператора маркировки ([HTTP_GISMT] ApiHost)"));
    if (!host.endsWith(u'/'))
        host += u'/';
    return host;
}

QString GetURL(int Version)
{
    return GetApiHost() + QStringLiteral("api/v") + QString::number(Version == 0 ? 4 : Version)
           + QStringLiteral("/true-api/");
}

// A scheme is swapped by cutting its 7 or 8 characters and putting the other in front; a host
// without one just gets the prefix. A scheme that already fits keeps its letter case.
QString CheckHttpPrefix(const QString& Host, bool SSL)
{
    QString s = Host.trimmed();
    const QString http = QStringLiteral("http://"), https = QStringLiteral("https://");
    if (s.startsWith(http, Qt::CaseInsensitive))
        return SSL ? https + s.mid(http.size()) : s;
    if (s.startsWith(https, Qt::CaseInsensitive))
        return SSL ? s : http + s.mid(https.size());
    return (SSL ? https : http) + s;
}

int GetHTTPEngineType()
{
    const QMutexLocker locker(&Internal::ClientLock());
    return AppIniFile().ReadInteger(Section, QStringLiteral("EngineType"), 0);
}

void SetHTTPEngineType(int Value)
{
    const QMutexLocker locker(&Internal::ClientLock());
    AppIniFile().WriteInteger(Section, QStringLiteral("EngineType"), Value);
}

void WriteGisMTLog(const QString& Mess, const QString& FileName)
{
    try {
        const QMutexLocker locker(&Internal::ClientLock());
        // Masking happens here, so callers can pass raw answers. The file object lives for this
        // one line only, inside the lock, so threads do not interleave their writes.
        TLogFile(FileName, false, 10000000).AddStr(maskTokens(Mess));
    } catch (...) {
        // A log that cannot be written never fails the request it describes.
    }
}

QString HTTPMethod(const QString& Token, int Version, const QString& URL, const QString& POSTDATA,
                   const QStringList& Headers)
{
    // Declared outside the try so the catch can log it. It stays 0 when the failure comes before
    // the setting is read, and otherwise shows the raw setting, such as 2, not the engine used.
    int engine = 0;
    try {
        if (Token.isEmpty())
            throw EGISMT(QStringLiteral("Токен не указан"));
        // An address that starts with "http" is sent as it stands and Version is ignored; the
        // sign-in uses this to reach its v3 paths.
        const QString host = URL.startsWith(QLatin1String("http"), Qt::CaseInsensitive) ? QString() : GetURL(Version);
        engine = GetHTTPEngineType();
        // The third engine of the settings page sends as the second.
        return send(engine == 0 ? 0 : 1, Token, host, URL, POSTDATA, Headers);
    } catch (const std::exception& e) {
        WriteGisMTLog(QStringLiteral("Ошибка: ") + Internal::ErrorText(e) + QStringLiteral(", HttpEngineType = ")
                          + QString::number(engine),
                      QStringLiteral("GISMT_HTTMMethod"));
        // A bare throw keeps the exception's type, so callers can still catch EGISMT_HARD with its
        // details.
        throw;
    }
}

QString HTTPMethod(const QString& Token, const QString& URL, const QString& POSTDATA, const QStringList& Headers)
{
    return HTTPMethod(Token, 4, URL, POSTDATA, Headers);
}

QString HTTPMethod(qint64 ID_ORG, int Version, const QString& URL, const QString& POSTDATA, const QStringList& Headers)
{
    // May sign in first when no valid token is stored. GetToken runs before the called overload's
    // try, so its own errors pass through without that overload's log line.
    return HTTPMethod(GetToken(ID_ORG, true), Version, URL, POSTDATA, Headers);
}

QString HTTPMethod(qint64 ID_ORG, const QString& URL, const QString& POSTDATA, const QStringList& Headers)
{
    return HTTPMethod(ID_ORG, 4, URL, POSTDATA, Headers);
}

} // namespace TGisMTUtils
