// Sign-in, tokens per head organisation and their expiry, the refresh of all tokens, the
// transport's statuses, engines and time-out, and logs without tokens.
#include "marking/tests/GisMTStandIn.h"

#include "datamodule/DBMainUnitLocks.h"
#include "core/kmStringUtilsCodePage.h"
#include "services/LogFileUnit.h"
#include "testkit/TestPeer.h"

#include <QDir>
#include <QDirIterator>
#include <QProcess>

namespace {

using namespace TGisMTUtils;

// Every log, read in the code page the logs are written in.
QString allLogs()
{
    // The files are joined in whatever order the iterator gives them, so the result suits tests
    // for presence or absence of a text, not of sequence.
    QString all;
    QDirIterator it(GetLogFilesDir(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        all += QString::fromUtf8(TempAppFolder::readFile(it.next()));
    return all;
}

} // namespace

// Asking for the branch must end in one row for the head. The later calls then read that row: the
// sign-in counter stays at 1, which a repeated request would raise.
TEST_F(GisMTTest, SignInSignsTheDataAndStoresTheTokenUnderTheHead)
{
    // True lets GetToken sign in when no usable token is stored. With false it just looks one up
    // and gives an empty string when there is none, as the expired row further down shows.
    const QString token = GetToken(Branch, true);
    EXPECT_EQ(QStringLiteral("tok-1"), token);
    // Stored under the head organisation, never under the branch.
    EXPECT_EQ(QVariant(Head), value(QStringLiteral("select id_orgs from orgs_tokens where token_type = 'GISMT_TOKEN'")));
    // The query above reads one value, so this count rules out a second row kept for the branch.
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from orgs_tokens")).toInt());
    // Found again for both without another sign-in.
    EXPECT_EQ(token, GetToken(Head, false));
    EXPECT_EQ(token, GetToken(Branch, true));
    EXPECT_EQ(1, standIn->SignIns());

    const QList<TGisMTRequest> signIn = standIn->Requests(QStringLiteral("auth/simpleSignIn"));
    // An assertion that stops the test, because signIn[0] below would be out of range on an empty
    // list.
    ASSERT_EQ(1, signIn.size());
    EXPECT_TRUE(signIn[0].Authorization.isEmpty());
    const QByteArray body = signIn[0].Body;
    // Start and end are compared as raw bytes, which pins the field order and the compact form.
    // The signature between them is checked by openssl instead.
    EXPECT_TRUE(body.startsWith("{\"uuid\":\"uuid-1\",\"data\":\"")) << body.toStdString();
    EXPECT_TRUE(body.endsWith("\",\"inn\":\"7700000001\",\"unitedToken\":true}")) << body.toStdString();
    // The signature of "data" is an attached CMS message over the GOST key.
    const QByteArray signature = QByteArray::fromBase64(GisMTStandIn::Object(body).value(QStringLiteral("data")).toString().toLatin1());
    writeFile(path("sig.der"), signature);
    QProcess openssl;
    // The gost engine supplies the algorithms, and -CAfile makes the test certificate the trust
    // anchor. No separate content is passed, so openssl has to take the signed text from the
    // message itself and write it to content.txt.
    openssl.start(QStringLiteral("openssl"), {"cms", "-verify", "-engine", "gost", "-inform", "DER", "-in", path("sig.der"),
                                              "-CAfile", GostTestKey().CertFile, "-out", path("content.txt")});
    ASSERT_TRUE(openssl.waitForFinished(TestPeerWaitMs));
    EXPECT_EQ(0, openssl.exitCode()) << openssl.readAllStandardError().toStdString();
    // A valid signature over other data would pass the exit code check; this one ties it to the
    // data the server handed out.
    EXPECT_EQ(standIn->KeyData, readFile(path("content.txt")));
}

// Each case adds its fields to the sign-in answer, signs in afresh and compares the stored dt_end
// with the expected lifetime. Missing, unreadable and overflowing expiries all fall back to
// DefaultTokenLifetimeHours.
TEST_F(GisMTTest, ExpiryOfTheSignInAnswer)
{
    struct Case
    {
        const char* Name;
        QJsonObject Extra;
        qint64 SecondsFromNow; // expected DT_END, within a minute
    };
    // In the last case 9999999999999999 seconds times 1000 is about 1.0e19, above the signed
    // 64-bit maximum of about 9.22e18, though the seconds themselves still fit.
    const QList<Case> cases{
        {"expires_in", {{QStringLiteral("expires_in"), 3600}}, 3600},
        {"expireDate", {{QStringLiteral("expireDate"), QDateTime::currentDateTime().addDays(2).toString(Qt::ISODate)}},
         2 * 86400},
        // No expiry: the default lifetime, so that the token is found again.
        {"none", {}, qint64(DefaultTokenLifetimeHours) * 3600},
        {"unreadable", {{QStringLiteral("expires_in"), QStringLiteral("soon")}}, qint64(DefaultTokenLifetimeHours) * 3600},
        // Seconds whose milliseconds leave 64 bits: no expiry.
        {"beyond the dates", {{QStringLiteral("expires_in"), QStringLiteral("9999999999999999")}},
         qint64(DefaultTokenLifetimeHours) * 3600},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        // Without this the token of the previous case, still valid, would be found and the new
        // answer not requested.
        exec(QStringLiteral("delete from orgs_tokens"));
        standIn->SignInExtra = c.Extra;
        // The counter runs on through the cases, so each one compares with its own starting value.
        const int before = standIn->SignIns();
        const QString token = GetToken(Head, true);
        const QDateTime end = value(QStringLiteral("select dt_end from orgs_tokens")).toDateTime();
        // The tolerance covers the time spent since the answer and the whole seconds of the ISO
        // date. For 3600 the stored end may lie 3540 to 3660 seconds from now.
        EXPECT_LE(qAbs(QDateTime::currentDateTime().addSecs(c.SecondsFromNow).secsTo(end)), 60) << end.toString().toStdString();
        EXPECT_EQ(token, GetToken(Head, true));
        EXPECT_EQ(before + 1, standIn->SignIns());
    }
}

TEST_F(GisMTTest, AnExpiredTokenSignsInAnewAndTheCurrentStorageStandsForZero)
{
    // Both dates lie in the past, so the row exists but its token ended an hour ago.
    exec(QStringLiteral("insert into orgs_tokens (id, id_orgs, token, token_type, dt_start, dt_end) values "
                        "(1, 100, 'old', 'GISMT_TOKEN', dateadd(-2 hour to current_timestamp), "
                        "dateadd(-1 hour to current_timestamp))"));
    EXPECT_EQ(QString(), GetToken(Head, false));
    // Organisation 0 has no row of its own; GetToken replaces it with the current storage, here
    // the head.
    AppIniFile().SetCurrentStorage(Head);
    EXPECT_EQ(QStringLiteral("tok-1"), GetToken(0, true));
    // One row after the new sign-in means the expired one did not stay beside it.
    EXPECT_EQ(1, value(QStringLiteral("select count(*) from orgs_tokens")).toInt());
    // A common token serves an organisation without its own.
    exec(QStringLiteral("insert into orgs (id, name, inn) values (300, 'Другая', '7700000003')"));
    // With id_orgs null the row belongs to no organisation, and with dt_end left null it still
    // counts as valid. The lookup below passes false, so its answer cannot come from a sign-in.
    exec(QStringLiteral("insert into orgs_tokens (id, id_orgs, token, token_type) values (2, null, 'common', 'GISMT_TOKEN')"));
    EXPECT_EQ(QStringLiteral("common"), GetToken(300, false));
}

TEST_F(GisMTTest, SignInRefusals)
{
    AppIniFile().SetMDLPThumbPrint(Head, QString());
    // The inner catch checks the text and rethrows, so that EXPECT_THROW can still check the type
    // and fail when nothing is thrown.
    EXPECT_THROW(
        {
            try {
                GetToken(Head, true);
            } catch (const EGISMT& e) {
                EXPECT_TRUE(e.message().startsWith(QStringLiteral("Не указан отпечаток ключа сертификата")));
                throw;
            }
        },
        EGISMT);
    // The head's thumbprint is still empty here, yet the error expected below is about the INN. It
    // names 100, the head, although the branch was asked for.
    exec(QStringLiteral("update orgs set inn = null where id = 100"));
    try {
        GetToken(Branch, true);
        ADD_FAILURE();
    } catch (const EGISMT& e) {
        EXPECT_EQ(QStringLiteral("Не найден ИНН для контрагента 100 (или его головного предприятия) (GisMT.CreateToken)"),
                  e.message());
    }
    // Neither refusal may leave a partly filled token row behind.
    EXPECT_EQ(0, value(QStringLiteral("select count(*) from orgs_tokens")).toInt());
}

// The three numbers are head organisations found, signatures found and tokens generated. The first
// run gives 1/1/1; later runs find the token still valid and give 1/1/0.
TEST_F(GisMTTest, RefreshAllTokensReportsAndIsOneRunAtATime)
{
    EXPECT_EQ(QStringLiteral("Найдено головных предприятий/Найдено ЭЦП/Сгенерировано токенов: 1/1/1"), RefreshAllTokens());
    EXPECT_EQ(QStringLiteral("Найдено головных предприятий/Найдено ЭЦП/Сгенерировано токенов: 1/1/0"), RefreshAllTokens());
    // Another workstation's run holds the lock.
    {
        // A second data module has its own attachment to the same database, so its lock conflicts
        // with the run made through the fixture's module.
        TDM other;
        other.UIBDB()->setDatabaseName(base.path());
        other.FibDB()->setDatabaseName(base.path());
        other.Connect(false);
        ASSERT_TRUE(other.LockParam(QStringLiteral("GISMT_REFRESHALLTOKENS")));
        EXPECT_EQ(QStringLiteral("Процедура RefreshAllTokens уже идет"), RefreshAllTokens());
        // Released before the last run, which must get the lock again and report counts instead of
        // the refusal.
        other.UnLockparam(QStringLiteral("GISMT_REFRESHALLTOKENS"), false);
    }
    EXPECT_EQ(QStringLiteral("Найдено головных предприятий/Найдено ЭЦП/Сгенерировано токенов: 1/1/0"), RefreshAllTokens());
    // Four calls, one of them refused by the lock, made a single sign-in.
    EXPECT_EQ(1, standIn->SignIns());
}

TEST_F(GisMTTest, TransportStatusesEnginesAndHeaders)
{
    const QString token = GetToken(Head, true);
    for (int engine : {0, 1, 2}) {
        SCOPED_TRACE(engine);
        SetHTTPEngineType(engine);
        // The scripted answers are used up in order, one per call: 200 and 201 return their body,
        // while 202 and 204 raise an error although they are 2xx.
        standIn->Script(QStringLiteral("ok"), {{200, "a"}, {201, "b"}, {202, "c"}, {204, ""}});
        EXPECT_EQ(QStringLiteral("a"), HTTPMethod(token, QStringLiteral("ok"), QString()));
        // This overload takes the organisation and finds the token itself; 4 is the API version,
        // and the non-empty body makes the request a POST.
        EXPECT_EQ(QStringLiteral("b"), HTTPMethod(Head, 4, QStringLiteral("ok"), QStringLiteral("{}")));
        for (const char* result : {"c", ""}) {
            try {
                HTTPMethod(token, QStringLiteral("ok"), QString());
                ADD_FAILURE();
            } catch (const EGISMT_HARD& e) {
                EXPECT_EQ(QStringLiteral("Ошибка исполнения запроса"), e.message());
                // The exception keeps the body of the refused answer, and the address split into
                // host and relative path.
                EXPECT_EQ(QLatin1String(result), e.ResultData);
                EXPECT_EQ(GetURL(4), e.Host);
                EXPECT_EQ(QStringLiteral("ok"), e.Url);
            }
        }
        const QList<TGisMTRequest> sent = standIn->Requests(QStringLiteral("/api/v4/true-api/ok"));
        EXPECT_EQ(QStringLiteral("Bearer ") + token, sent.last().Authorization);
        // Counted from the end, since earlier engines' requests may be in the list too: of the
        // last four, size - 3 is the second, the call with a body.
        EXPECT_EQ(QStringLiteral("POST"), sent[sent.size() - 3].Method);
    }
    // An absolute URL, its scheme in capitals, is requested as it is; its error has no host.
    SetHTTPEngineType(0);
    const QString absolute = standIn->Url(QStringLiteral("/elsewhere")).replace(QStringLiteral("https"), QStringLiteral("HTTPS"));
    try {
        // The token "?" means a request without an Authorization header, as checked below; an
        // empty token is refused instead.
        HTTPMethod(QStringLiteral("?"), absolute, QString());
        ADD_FAILURE();
    } catch (const EGISMT_HARD& e) {
        EXPECT_EQ(401, e.Status);
        EXPECT_EQ(QString(), e.Host);
        EXPECT_EQ(absolute, e.Url);
    }
    EXPECT_TRUE(standIn->Requests(QStringLiteral("/elsewhere")).last().Authorization.isEmpty());
    try {
        HTTPMethod(QString(), QStringLiteral("ok"), QString());
        ADD_FAILURE();
    } catch (const EGISMT& e) {
        EXPECT_EQ(QStringLiteral("Токен не указан"), e.message());
    }
    EXPECT_TRUE(allLogs().contains(QStringLiteral("Ошибка: Токен не указан, HttpEngineType = 0")));
}

TEST_F(GisMTTest, AnAnswerAfterTenSecondsIsNoAnswer)
{
    const QString token = GetToken(Head, true);
    SetHTTPEngineType(0);
    // The answer is held for 11000 ms, one second past the limit, so the client gives up first and
    // reports status 0, no HTTP status having arrived.
    standIn->Script(QStringLiteral("slow"), {{200, "late", 11000}});
    try {
        HTTPMethod(token, QStringLiteral("slow"), QString());
        ADD_FAILURE();
    } catch (const EGISMT_HARD& e) {
        EXPECT_EQ(QStringLiteral("Не могу выполнить запрос"), e.message());
        EXPECT_EQ(QStringLiteral("Нет ответа"), e.StatusMessage);
        EXPECT_EQ(0, e.Status);
    }
}

TEST_F(GisMTTest, NoTokenReachesTheLogs)
{
    const QString token = GetToken(Head, true);
    // A single arg() fills both %1 places, so the failing answer carries the token under two
    // names, and the error path has it at hand when it logs.
    standIn->Script(QStringLiteral("echo"),
                    {{500, QStringLiteral("{\"uuidToken\":\"%1\",\"token\":\"%1\"}").arg(token).toUtf8()}});
    EXPECT_THROW(HTTPMethod(Head, QStringLiteral("echo"), QStringLiteral("{}")), EGISMT_HARD);
    const QString logs = allLogs();
    // Checked first: if the error were not logged at all, the missing token below would prove
    // nothing.
    EXPECT_TRUE(logs.contains(QStringLiteral("Ошибка исполнения запроса"))) << logs.toStdString();
    EXPECT_FALSE(logs.contains(token)) << logs.toStdString();
}

TEST_F(GisMTTest, AnUnsetHostIsRefusedNamingTheSetting)
{
    AppIniFile().WriteString(QStringLiteral("HTTP_GISMT"), QStringLiteral("ApiHost"), QString());
    try {
        GetToken(Head, true);
        ADD_FAILURE();
    } catch (const EGISMT& e) {
        EXPECT_EQ(QStringLiteral("Не указан адрес API оператора маркировки ([HTTP_GISMT] ApiHost)"), e.message());
    }
    // The refusal comes before any sign-in request is sent.
    EXPECT_EQ(0, standIn->SignIns());
}
