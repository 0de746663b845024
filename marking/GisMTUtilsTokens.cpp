// The true API's tokens: look-up in ORGS_TOKENS, the signed sign-in and the refresh of all head
// organisations.
#include "marking/GisMTUtilsUnit.h"
#include "marking/GisMTUtils_p.h"

#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWeb.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "services/kmCertificateEngineUnit.h"
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace TGisMTUtils {

namespace {

// Finds one token valid now and ranks where it came from: the organisation's own row (1), its
// parent's (2), a row without organisation (3). For organisation 12 under head 5, a token of 5 is
// used only when 12 has none. GetToken runs this query and, on a miss, calls CreateToken and
// stores the result under the head, where rank 2 finds it for every child. CreateToken gets its
// certificate through GisMTThumbPrint and talks to the operator through HTTPMethod.
// RefreshAllTokens drives the same path for each head that has a thumbprint.
const QString TokenSQL = QStringLiteral(
    "select first 1 token from (\r\n"
    "  select t.token, 1 as pr from orgs_tokens t\r\n"
    "  where t.id_orgs = :id_org and t.token_type = :token_type\r\n"
    "    and (t.dt_start is null or t.dt_start <= current_timestamp)\r\n"
    "    and (t.dt_end is null or t.dt_end > current_timestamp)\r\n"
    "  union all\r\n"
    "  select t.token, 2 as pr from orgs_tokens t join orgs o on o.id_parent_org = t.id_orgs\r\n"
    "  where o.id = :id_org and t.token_type = :token_type\r\n"
    "    and (t.dt_start is null or t.dt_start <= current_timestamp)\r\n"
    "    and (t.dt_end is null or t.dt_end > current_timestamp)\r\n"
    "  union all\r\n"
    "  select t.token, 3 as pr from orgs_tokens t\r\n"
    "  where t.id_orgs is null and t.token_type = :token_type\r\n"
    "    and (t.dt_start is null or t.dt_start <= current_timestamp)\r\n"
    "    and (t.dt_end is null or t.dt_end > current_timestamp)\r\n"
    ") order by pr");

bool isNullValue(const QVariant& V)
{
    return !V.isValid() || V.isNull();
}

// 0 stands for "no parent", so callers compare with 0 instead of handling a null.
qint64 parentOrg(TDM& dm, qint64 ID)
{
    const QVariant v = dm.QueryValue(QStringLiteral("select id_parent_org from orgs where id = :id"), QVariantList{ID});
    return isNullValue(v) ? 0 : v.toLongLong();
}

// The workstation's own setting wins; the database-wide one is read only when that is empty, so
// one workstation can use a different certificate.
QString ownThumbPrint(TDM& dm, qint64 ID)
{
    const QString local = AppIniFile().GetMDLPThumbPrint(ID);
    if (!local.isEmpty())
        return local;
    return TMyDBIniFile(nullptr, *dm.Ini()).GetMDLPThumbPrint(ID);
}

// Both sign-in steps read their answers here, so empty text, broken JSON or a top-level array
// raises EGISMT with the answer quoted, and callers go on to check only the members they need.
QJsonObject signInAnswer(const QString& Answer)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        throw EGISMT(QStringLiteral("Неожиданный ответ на запрос токена: ") + Answer
                     + QStringLiteral(" (GisMTUtils.CreateToken)"));
    return doc.object();
}

} // namespace

// Climbs one level at most: the parent's settings are tried, the parent's own parent is not. An
// empty result means no thumbprint was found, and the caller decides whether that is an error.
QString GisMTThumbPrint(qint64 ID_ORG)
{
    TDM& dm = Internal::GisMTDM();
    QString thumb = ownThumbPrint(dm, ID_ORG);
    if (thumb.isEmpty()) {
        const qint64 parent = parentOrg(dm, ID_ORG);
        if (parent != 0)
            thumb = ownThumbPrint(dm, parent);
    }
    return thumb;
}

QString GetToken(qint64 ID_ORG, bool Refresh)
{
    // Held through the look-up, sign-in and store, so a second thread that needs the same token
    // waits and then finds the stored one instead of signing in again. The sign-in takes this lock
    // again on the same thread, which is why it must be re-entrant.
    const QMutexLocker locker(&Internal::ClientLock());
    TDM& dm = Internal::GisMTDM();
    if (ID_ORG == 0)
        ID_ORG = qint64(AppIniFile().GetCurrentStorage());
    const QVariant found = dm.QueryValue(TokenSQL, QVariantList{ID_ORG, QString::fromLatin1(GisMTTokenType)});
    const QString token = isNullValue(found) ? QString() : found.toString();
    // Without Refresh a miss is an empty string, not an exception; RefreshAllTokens relies on this
    // to test for a valid token.
    if (!token.isEmpty() || !Refresh)
        return token;
    const qint64 parent = parentOrg(dm, ID_ORG);
    // The new token belongs to the head, so organisations 12 and 13 under head 5 share one sign-in
    // and one row. An organisation without a parent owns its token itself.
    const qint64 owner = parent != 0 ? parent : ID_ORG;
    QString created;
    QDateTime expires;
    CreateToken(owner, created, expires);
    const QDateTime start = QDateTime::currentDateTime();
    // The answer may hold the token member with an empty value; stopping here keeps an empty token
    // from replacing the stored row.
    if (created.isEmpty())
        throw EGISMT(QStringLiteral("Токен не создан"));
    // Matching on organisation and type makes a renewal overwrite the earlier row, so expired
    // tokens of an owner do not pile up.
    dm.ExecSQL(QStringLiteral("update or insert into orgs_tokens (id_orgs,token,token_type,dt_start,dt_end)\r\n"
                              "values (:id_orgs,:token,:token_type,:dt_start,:dt_end)\r\n"
                              "matching(ID_ORGS,TOKEN_TYPE)"),
               QVariantList{owner, created, QString::fromLatin1(GisMTTokenType), start, expires});
    return created;
}

void CreateToken(qint64 ID_ORG, QString& Token, QDateTime& ExpireDate)
{
    // Cleared first, so a caller that catches an exception from the steps below is not left with
    // values from an earlier call.
    Token.clear();
    ExpireDate = QDateTime();
    TDM& dm = Internal::GisMTDM();
    const QString inn = dm.Orgs().GetOrgINN(ID_ORG);
    if (inn.isEmpty())
        throw EGISMT(QStringLiteral("Не найден ИНН для контрагента ") + QString::number(ID_ORG)
                     + QStringLiteral(" (или его головного предприятия) (GisMT.CreateToken)"));
    const QString thumb = GisMTThumbPrint(ID_ORG);
    if (thumb.isEmpty())
        throw EGISMT(QStringLiteral("Не указан отпечаток ключа сертификата для данного рабочего места (либо общий для "
                                    "всех рабочих мест в этой базе (CreateToken)"));
    // First of two requests. The token "?" is needed because no token exists yet, and the empty
    // body makes this a GET. Passing an organisation id instead would lead back into GetToken.
    const QString keyAnswer = HTTPMethod(QStringLiteral("?"), GetApiHost() + QStringLiteral("api/v3/true-api/auth/key"),
                                         QString());
    const QJsonObject key = signInAnswer(keyAnswer);
    if (!key.contains(QLatin1String("uuid")) || !key.contains(QLatin1String("data")))
        throw EGISMT(QStringLiteral("Неожиданный ответ на запрос токена: ") + keyAnswer
                     + QStringLiteral(" (GisMTUtils.CreateToken)"));
    // The uuid ties the two requests together: it goes back unchanged beside the processed data of
    // the same answer.
    const QString uuid = Internal::JsonText(key.value(QLatin1String("uuid")));
    TCertificateEngine engine(thumb, -1);
    const QString signature = engine.EncryptData(Internal::JsonText(key.value(QLatin1String("data"))));
    // Members in this order; every value escaped.
    const QString body = QStringLiteral("{\"uuid\":\"") + EscapeString(uuid) + QStringLiteral("\",\"data\":\"")
                         + EscapeString(signature) + QStringLiteral("\",\"inn\":\"") + EscapeString(inn)
                         + QStringLiteral("\",\"unitedToken\":true}");
    const QString answer = HTTPMethod(QStringLiteral("?"), GetApiHost() + QStringLiteral("api/v3/true-api/auth/simpleSignIn"),
                                      body);
    // Taken straight after the answer, before parsing, because a relative lifetime counts from
    // this moment.
    const QDateTime answered = QDateTime::currentDateTime();
    const QJsonObject o = signInAnswer(answer);
    if (!o.contains(QLatin1String("uuidToken")))
        throw EGISMT(QStringLiteral("Неожиданный ответ назапрос токена: ") + answer
                     + QStringLiteral(" (GisMTUtils.CreateToken)"));
    Token = Internal::JsonText(o.value(QLatin1String("uuidToken")));
    // An absolute expireDate is preferred to expires_in, which counts seconds: 7200 gives two
    // hours after the answer. The fallbacks for unreadable text, an invalid date or 0 seconds,
    // both fail the check below and so lead to the default of 10 hours.
    if (o.contains(QLatin1String("expireDate")))
        ExpireDate = StrToDateTimeProtected(Internal::JsonText(o.value(QLatin1String("expireDate"))), QDateTime());
    else if (o.contains(QLatin1String("expires_in")))
        ExpireDate = answered.addSecs(
            StrToInt64Protected(Internal::JsonText(o.value(QLatin1String("expires_in"))).trimmed(), 0));
    // Without a readable expiry the token would be stored already expired and never found again.
    if (!ExpireDate.isValid() || ExpireDate <= answered)
        ExpireDate = answered.addSecs(qint64(DefaultTokenLifetimeHours) * 3600);
}

QString RefreshAllTokens()
{
    QStringList report;
    const QString lockName = QStringLiteral("GISMT_REFRESHALLTOKENS");
    TLogFile log(lockName, false, 10000000);
    // Swallows every failure of the log, so it can also be called from the catch blocks below
    // without replacing the error being handled.
    auto toLog = [&](const QString& Text) {
        try {
            log.AddStr(Text);
        } catch (...) {
            // The run's log is no reason to stop the run.
        }
    };
    try {
        TDM& dm = Internal::GisMTDM();
        // Refuses a second run while one is going on. The throw happens before the inner try, so a
        // refused run does not release the lock held by the other one.
        if (!dm.LockParam(lockName))
            throw EGISMT(QStringLiteral("Процедура RefreshAllTokens уже идет"));
        int heads = 0, certificates = 0, created = 0;
        try {
            // Selects heads only: storages that some organisation names as its parent and that
            // have no parent themselves. The nullif lets through a row that names itself as
            // parent.
            const std::unique_ptr<TClientDataSet> orgs = dm.ReadQuery(QStringLiteral(
                "select * from orgs where is_storage = 1 and nullif(ID_PARENT_ORG,ID) is null  and id in (select distinct "
                "id_parent_org from orgs where id_parent_org is not null)"));
            heads = orgs->RecordCount();
            for (orgs->First(); !orgs->Eof(); orgs->Next()) {
                const qint64 id = orgs->FieldByName(QStringLiteral("ID"))->AsLargeInt();
                // Each organisation has its own try, so one failed sign-in becomes a report line
                // and the loop goes on with the next.
                try {
                    if (ownThumbPrint(dm, id).isEmpty())
                        continue;
                    ++certificates;
                    // A common token also counts as valid here, so a head covered by one is not
                    // signed in. The third counter therefore shows new sign-ins, not valid tokens.
                    if (GetToken(id, false).isEmpty()) {
                        GetToken(id, true);
                        ++created;
                    }
                } catch (const std::exception& e) {
                    const QString line = QStringLiteral("Ошибка обновления токена для ") + QString::number(id)
                                         + QStringLiteral(": ") + Internal::ErrorText(e);
                    report << line;
                    toLog(line);
                }
            }
        } catch (...) {
            // Releases the named lock before the error travels on; otherwise the next run would be
            // refused as already going on.
            dm.UnLockparam(lockName, false);
            throw;
        }
        dm.UnLockparam(lockName, false);
        report << QStringLiteral("Найдено головных предприятий/Найдено ЭЦП/Сгенерировано токенов: ")
                      + QString::number(heads) + u'/' + QString::number(certificates) + u'/' + QString::number(created);
        toLog(report.join(QStringLiteral(", ")));
    } catch (const std::exception& e) {
        report << Internal::ErrorText(e);
        toLog(QStringLiteral("Ошибка: ") + Internal::ErrorText(e));
    }
    return report.join(QStringLiteral("\r\n"));
}

} // namespace TGisMTUtils
