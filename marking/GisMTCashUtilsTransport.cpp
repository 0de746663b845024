// The permissive token in ORGS_TOKENS and the transport of every permissive-mode request.
#include "marking/GisMTCashUtilsUnit.h"
#include "marking/GisMTCashUtils_p.h"
#include "marking/GisMTHttp.h"

#include "core/kmStringUtilsCoding.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmMath.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/CurlTransfer.h"
#include "services/LogFileUnit.h"
#include "services/kmCertificateEngineUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>

namespace TGisMTCashUtils {

namespace {

// GetToken searches by this type and RefreshAllTokens stores with it. If the two differed, stored
// tokens would not be found and each refresh would ask for new ones.
const QString TokenType = QStringLiteral("GISMT_CASH");

// Returns the text of a 200 answer and throws EGISMT_HARD for a timeout, a transfer error or any
// other status. Two markers steer it: a Token of "?" sends no X-API-KEY header, and a POSTDATA of
// "?" counts as a body but carries zero bytes.
QString sendRequest(int Engine, const QString& Token, const QString& HOST, const QString& URL, const QString& POSTDATA,
                    const QStringList& Headers, int TimeoutSeconds)
{
    const QString address = HOST.isEmpty() ? URL : GetURL(HOST) + URL;
    // Widened before the multiplication, since 3000000 s is 3000000000 ms and does not fit an int.
    // A negative setting becomes 0.
    const qint64 limitMs = qint64(qMax(TimeoutSeconds, 0)) * 1000;
    TCurlTransfer transfer;
    transfer.SetUrl(address);
    transfer.SetList(CURLOPT_HTTPHEADER,
                     GisMTHttp::RequestHeaders(Engine, Headers,
                                               Token != QLatin1String("?") ? "X-API-KEY: " + Token.toUtf8() : QByteArray()));
    GisMTHttp::SetBody(transfer, !POSTDATA.isEmpty(), POSTDATA == QLatin1String("?") ? QByteArray() : POSTDATA.toUtf8());
    TCurlTimeouts timeouts;
    // The connect limit is an int, so larger limits are capped at INT_MAX.
    timeouts.ConnectMs = int(qMin<qint64>(limitMs, INT_MAX));
    TCurlResult result;
    if (Engine == 0) {
        // Waits of one second until the answer is complete or the limit has passed.
        timeouts.StallSeconds = 0;
        transfer.SetTimeouts(timeouts);
        QElapsedTimer clock;
        clock.start();
        // With the default of 10 seconds the callback agrees to go on up to 10000 ms on the clock;
        // the first check after that stops the transfer.
        result = transfer.PerformWaiting(1000, [&] { return clock.elapsed() <= limitMs; });
        // Tested before Ok, so that running out of time gets its own message instead of the
        // general transfer error.
        if (result.Stopped)
            throw EGISMT_HARD(QStringLiteral("Не могу выполнить запрос (программа не дождалась ответа)"), HOST, URL, 0,
                              QStringLiteral("Нет ответа"), POSTDATA, QString());
        if (!result.Ok())
            throw EGISMT_HARD(result.ErrorText, HOST, URL, 0, QStringLiteral("?"), POSTDATA, QString());
    } else {
        // Kept at 1 or more even for a setting of 0, because 0 is what the other engine passes
        // when its own clock does the limiting.
        timeouts.StallSeconds = qMax(TimeoutSeconds, 1);
        timeouts.TotalMs = limitMs;
        transfer.SetTimeouts(timeouts);
        result = transfer.Perform();
        if (!result.Ok())
            throw EGISMT_HARD(QStringLiteral("Не могу выполнить запрос"), HOST, URL, int(result.Code), result.ErrorText,
                              POSTDATA, QString());
    }
    // Decoded before the status is checked, so the exception can carry the server's own
    // explanation. Only 200 is a success; even a 204 throws.
    const QString answer = GisMTHttp::AnswerText(transfer.Body());
    if (result.ResponseCode != 200)
        throw EGISMT_HARD(QStringLiteral("Ошибка исполнения запроса"), HOST, URL, int(result.ResponseCode),
                          transfer.ReasonPhrase(), POSTDATA, answer);
    return answer;
}

} // namespace

namespace Internal {

// Returns a reference, so callers need no null test: without a data module it throws instead.
TDM& CashDM()
{
    if (!DM)
        throw EGISMT(QStringLiteral("Не проинициализирован модуль DM"));
    return *DM;
}

} // namespace Internal

QString GetURL(const QString& HOST)
{
    return (HOST.endsWith(u'/') ? HOST : HOST + u'/') + QStringLiteral("api/v4/true-api/");
}

QString CheckHttpPrefix(const QString& Host, bool SSL)
{
    const QString h = Host.trimmed();
    const QString http = QStringLiteral("http://"), https = QStringLiteral("https://");
    if (h.startsWith(http, Qt::CaseInsensitive))
        return SSL ? https + h.mid(http.size()) : h;
    if (h.startsWith(https, Qt::CaseInsensitive))
        return SSL ? h : http + h.mid(https.size());
    return (SSL ? https : http) + h;
}

void WriteCashLog(const QString& Text)
{
    try {
        // Taken inside the try block, so trouble with the lock or with opening the file also ends
        // in the handler below. It keeps two threads from writing to the log at once.
        const QMutexLocker lock(&Internal::CashLock());
        TLogFile log(QStringLiteral("GISMT_CASH_HTTMMethod"), false, 10000000);
        log.AddStr(Text);
    } catch (...) {
        // A log that cannot be written does not stop the request.
    }
}

// Passes an empty Secret: apart from the token there is nothing to hide in the log.
QString HTTPMethod(const QString& Token, const QString& HOST, const QString& URL, const QString& POSTDATA,
                   const QStringList& Headers)
{
    return Internal::HTTPMethodSecret(Token, HOST, URL, POSTDATA, Headers, QString());
}

namespace Internal {

// The single way to sendRequest. It reads the timeout and the engine anew each time, and on
// failure writes a masked line to the log and throws the same exception on; successful requests
// are not logged. Secret is not sent by this method, it only names one more value to mask.
QString HTTPMethodSecret(const QString& Token, const QString& HOST, const QString& URL, const QString& POSTDATA,
                         const QStringList& Headers, const QString& Secret)
{
    // Declared outside the try block so that the handlers can log it. It is still 0 if the failure
    // came before the setting was read.
    int engine = 0;
    auto masked = [&](QString Text) {
        // An empty string and the marker "?" are not secrets. Masking the marker would aim at
        // ordinary question marks in the text.
        for (const QString& secret : {Token, Secret})
            if (!secret.isEmpty() && secret != QLatin1String("?"))
                Text = MaskCurlSecrets(Text, secret);
        return Text;
    };
    try {
        const int timeout = GetServerTimeout();
        // A request without a key has to ask for it with "?"; an empty token is taken for a
        // caller's mistake. The check stands inside the try block so that the refusal is logged
        // too.
        if (Token.isEmpty())
            throw EGISMT(QStringLiteral("Токен не указан"));
        engine = GetHTTPEngineType();
        // Every engine other than 0 sends as engine 1 ("2" once sent nothing at all).
        return sendRequest(engine == 0 ? 0 : 1, Token, HOST, URL, POSTDATA, Headers, timeout);
    } catch (EGISMT_HARD& e) {
        // The exception is caught by reference and changed in place, so callers further up also
        // get the masked body. This handler has to come before the general one, because the first
        // match wins and only here is PostData within reach.
        e.PostData = masked(e.PostData);
        WriteCashLog(QStringLiteral("Ошибка: ") + masked(e.FullMessage()) + QStringLiteral(", HttpEngineType = ")
                     + QString::number(engine));
        throw;
    } catch (const std::exception& e) {
        WriteCashLog(QStringLiteral("Ошибка: ") + masked(ExceptionMessage(e)) + QStringLiteral(", HttpEngineType = ")
                     + QString::number(engine));
        throw;
    }
}

} // namespace Internal

// Looks for a valid token in three steps: the organisation's own, its parent's, then one stored
// without an organisation. For organisation 7 with parent 3, a row of 7 wins, then one of 3, then
// the general one. An ID_ORG of 0 stands for the current storage, and an empty result means no
// valid token.
QString GetToken(qint64 ID_ORG)
{
    const QMutexLocker lock(&Internal::CashLock());
    const qint64 org = ID_ORG != 0 ? ID_ORG : qint64(AppIniFile().GetCurrentStorage());
    // Repeated in each branch of the union, so an expired token of the organisation does not hide
    // a valid one of its parent. An empty start or end leaves that side open. The times are
    // compared with the database server's clock.
    const QString valid = QStringLiteral(" token_type = '%1' and (dt_start is null or dt_start < current_timestamp)"
                                         " and (dt_end is null or dt_end > current_timestamp)")
                              .arg(TokenType);
    const QString sql =
        QStringLiteral("select first 1 token from (select 1 as rnk, token from orgs_tokens where id_orgs = :id1 and")
        + valid
        + QStringLiteral(" union all select 2, token from orgs_tokens where id_orgs in (select id_parent_org from orgs "
                         "where id = :id2) and")
        + valid + QStringLiteral(" union all select 3, token from orgs_tokens where id_orgs is null and") + valid
        + QStringLiteral(") order by rnk");
    const QVariant v = Internal::CashDM().QueryValue(sql, QStringList{QStringLiteral("id1"), QStringLiteral("id2")},
                                                     QVariantList{org, org});
    return v.isNull() ? QString() : v.toString();
}

// Signs the organisation's INN with its certificate and exchanges the signature for a token.
// Nothing is stored here; RefreshAllTokens does that. Both outputs are cleared first, so a failure
// leaves no old value in them.
void CreateToken(qint64 ID_ORG, QString& Token, QDateTime& ExpireDate)
{
    Token.clear();
    ExpireDate = QDateTime();
    TDM& dm = Internal::CashDM();
    // One row comes back as a flat list, id at 0 and inn at 1. An empty list means the
    // organisation does not exist.
    const QVariantList org =
        dm.QueryValues(QStringLiteral("select id, inn from orgs where id = :id"), {QStringLiteral("id")}, {ID_ORG});
    if (org.isEmpty())
        throw EGISMT(QStringLiteral("Контрагент ") + QString::number(ID_ORG) + QStringLiteral(" не найден в нашей базе (CreateToken)"));
    const QString inn = org.value(1).toString().trimmed();
    if (inn.isEmpty())
        throw EGISMT(QStringLiteral("Контрагент ") + QString::number(ID_ORG) + QStringLiteral(" не имеет ИНН (GisMT.CreateToken)"));
    // The workstation's own certificate goes first; the one set for the whole database is used
    // only when that is empty.
    QString thumb = AppIniFile().GetMDLPThumbPrint(ID_ORG);
    if (thumb.isEmpty())
        thumb = TMyDBIniFile(nullptr, *dm.Ini()).GetMDLPThumbPrint(ID_ORG);
    if (thumb.isEmpty())
        throw EGISMT(QStringLiteral("Не указан отпечаток ключа сертификата для данного рабочего места (либо общий для всех "
                                    "рабочих мест в этой базе (CreateToken)"));
    TCertificateEngine engine(thumb);
    const QString signature = engine.EncryptData(inn);
    const QString body = QString::fromUtf8(
        QJsonDocument(QJsonObject{{QStringLiteral("data"), signature}}).toJson(QJsonDocument::Compact));
    // There is no token yet, so "?" leaves out the key header. HOST is empty because this path is
    // under v3, while GetURL would put v4 in front.
    const QString answer =
        HTTPMethod(QStringLiteral("?"), QString(), GetApiHost() + QStringLiteral("/api/v3/true-api/auth/permissive-access"), body);
    // Taken straight after the answer, as the starting point for a lifetime given in seconds.
    const QDateTime answered = QDateTime::currentDateTime();
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw EGISMT(QStringLiteral("Неожиданный ответ на запрос токена: ") + answer + QStringLiteral(" (GisMTUtils.CreateToken)"));
    const QJsonObject o = doc.object();
    if (!o.contains(QStringLiteral("access_token")))
        throw EGISMT(QStringLiteral("Неожиданный ответ назапрос токена: ") + answer + QStringLiteral(" (MDLPCreateToken)"));
    Token = o.value(QStringLiteral("access_token")).toString();
    // A fixed date takes precedence over a lifetime. A date that cannot be read stays invalid and
    // so gets the default lifetime below.
    if (o.contains(QStringLiteral("expire_date"))) {
        ExpireDate = StrToDateTimeProtected(o.value(QStringLiteral("expire_date")).toVariant().toString(), QDateTime());
    } else if (o.contains(QStringLiteral("expires_in"))) {
        bool ok = false;
        const QJsonValue v = o.value(QStringLiteral("expires_in"));
        const double d = v.toDouble();
        // The lifetime may come as a number or as text. The range is tested before the cast, since
        // converting a double that does not fit is undefined in C++. For 36000 and an answer at
        // 10:00 the token ends at 20:00.
        const qint64 seconds = v.isDouble() ? (FitsInt64(d) ? qint64(d) : 0) : v.toString().trimmed().toLongLong(&ok);
        ExpireDate = answered.addSecs(seconds);
    }
    // An answer without an expiry gets a named lifetime, so the token is found again.
    if (!ExpireDate.isValid())
        ExpireDate = answered.addSecs(qint64(DefaultTokenLifetimeHours) * 3600);
}

// Requests tokens for head organisations that have a certificate but no valid token. Errors inside
// the run become lines of the returned report, so the caller sees them there and not as
// exceptions.
QString RefreshAllTokens()
{
    const QString lockName = QStringLiteral("GISMT_CASH_REFRESHALLTOKENS");
    TLogFile log(lockName, false, 10000000);
    QString report;
    auto line = [&](const QString& Text) { report += Text + QStringLiteral("\r\n"); };
    // Set only once LockParam has succeeded. A run that was refused must not release the lock that
    // another run holds.
    bool locked = false;
    try {
        TDM& dm = Internal::CashDM();
        if (!dm.LockParam(lockName))
            throw EGISMT(QStringLiteral("Процедура RefreshAllTokens уже идет"));
        locked = true;
        // Picks storages that some organisation names as parent and that have no parent but
        // themselves. nullif turns a parent equal to the own id into null: 5 under 5 passes, 6
        // under 5 does not.
        const QVariantList heads = dm.QueryValuesRows(
            QStringLiteral("select id from orgs where is_storage = 1 and nullif(ID_PARENT_ORG,ID) is null  and id in "
                           "(select distinct id_parent_org from orgs where id_parent_org is not null)"),
            {}, {});
        int signers = 0, requested = 0, stored = 0;
        for (const QVariant& head : heads) {
            const qint64 id = head.toLongLong();
            QString thumb = AppIniFile().GetMDLPThumbPrint(id);
            if (thumb.isEmpty())
                thumb = TMyDBIniFile(nullptr, *dm.Ini()).GetMDLPThumbPrint(id);
            // No certificate means no way to sign, so the organisation is passed over without an
            // error and is missing from the second count.
            if (thumb.isEmpty())
                continue;
            ++signers;
            // Has its own handler for each organisation, so one failure is reported and the rest
            // still get their turn.
            try {
                // The search includes the general token, so a valid one stored without an
                // organisation also makes a new request needless.
                const QString old = GetToken(id);
                if (!old.isEmpty())
                    continue;
                QString token;
                QDateTime expire;
                CreateToken(id, token, expire);
                // Counted after CreateToken has returned, so failed requests are left out. An
                // answer with an empty token raises this count but not the stored one.
                ++requested;
                if (!token.isEmpty() && token != old) {
                    // dt_end is what later makes GetToken pass over this row, after which the next
                    // refresh asks for a new token.
                    dm.ExecSQL(QStringLiteral("insert into orgs_tokens (id_orgs,token,token_type,dt_end) values "
                                              "(:id_orgs,:token,:token_type,:dt_end)"),
                               {QStringLiteral("id_orgs"), QStringLiteral("token"), QStringLiteral("token_type"),
                                QStringLiteral("dt_end")},
                               {id, token, TokenType, expire});
                    ++stored;
                }
            } catch (const std::exception& e) {
                const QString text = QStringLiteral("Ошибка генерации токена для ") + QString::number(id)
                                     + QStringLiteral(": ") + ExceptionMessage(e);
                line(text);
                log.AddStr(text);
            }
        }
        // With 4 head organisations, 3 certificates, 2 tokens still valid and 1 newly stored, the
        // line ends in 4/3/1/1.
        line(QStringLiteral("Найдено головных предприятий/Найдено ЭЦП/Проверено/сгенерировано токенов: ")
             + QString::number(heads.size()) + u'/' + QString::number(signers) + u'/' + QString::number(requested)
             + u'/' + QString::number(stored));
        // replace changes the string it is called on, so a copy is used: the log gets one line,
        // while the returned report keeps its line breaks.
        log.AddStr(QString(report).replace(QStringLiteral("\r\n"), QStringLiteral(", ")));
    } catch (const std::exception& e) {
        line(ExceptionMessage(e));
        log.AddStr(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
    }
    // Placed after the handler, so the lock is released whether the run succeeded or failed. The
    // inner try keeps an error in the release from costing the caller the report.
    if (locked) {
        try {
            Internal::CashDM().UnLockparam(lockName, false);
        } catch (...) {
            LogCurrentException(QStringLiteral("RefreshAllTokens"));
        }
    }
    return report;
}

} // namespace TGisMTCashUtils
