/*
 * Runs the cash token refresh of TGisMTCashUtils against a local HTTPS server that plays the
 * authorisation endpoint, with organisations and tokens kept in the test database. The first test
 * takes one head organisation through a bulk refresh, a repeated one and two direct token
 * requests, and each step relies on the state left by the step before. The second test holds the
 * named database lock on another connection and expects a report instead of a refresh.
 */
#include "marking/tests/PermissiveStandIn.h"

#include "dbkit/kmDBUnify.h"
#include "services/kmCertificateEngineUnit.h"
#include "testkit/GostTestKey.h"

namespace cash = TGisMTCashUtils;

TEST_F(PermissiveTest, ATokenAnswerWithoutExpiryGetsTheDefaultLifetime)
{
    TestHttpServer api(PermissiveTls().CertFile, PermissiveTls().KeyFile);
    QMutex lock;
    QList<QByteArray> bodies;
    // The handler captures this by reference, so assigning another text later changes what the
    // running server replies.
    QByteArray answer = R"({"access_token":"new-token"})";
    api.server().Post("/api/v3/true-api/auth/permissive-access", [&](const httplib::Request& q, httplib::Response& a) {
        const QMutexLocker l(&lock);
        bodies << QByteArray::fromStdString(q.body);
        a.set_content(answer.toStdString(), "application/json");
    });
    api.server().set_keep_alive_timeout(1);
    ASSERT_TRUE(api.Start());
    AppIniFile().WriteString(QStringLiteral("HTTP_GISMT"), QStringLiteral("ApiHost"), api.Url());
    // A head organisation with a branch, a certificate and no token of its own.
    const qint64 head = FibExecSQL(QStringLiteral("insert into orgs (name, is_storage, inn) values ('Сеть', 1, '7700000002') "
                                                  "returning id"),
                                   {}, &base.db())
                            .toLongLong();
    // The branch must not add to the counts below, where one head organisation is expected.
    FibExecSQL(QStringLiteral("insert into orgs (name, id_parent_org) values ('Филиал', ?)"), {head}, &base.db());
    const TGostTestKey& k = GostTestKey();
    // Certificate and key go into one PEM file; the thumbprint set on the head organisation
    // selects it.
    writeFile(CurrentUserCertificateStore() + QStringLiteral("kassa.pem"), readFile(k.CertFile) + readFile(k.KeyFile));
    AppIniFile().SetMDLPThumbPrint(head, k.Thumb);

    const QDateTime before = QDateTime::currentDateTime();
    const QString report = cash::RefreshAllTokens();
    EXPECT_TRUE(report.contains(QStringLiteral("Найдено головных предприятий/Найдено ЭЦП/Проверено/сгенерировано токенов: 1/1/1/1")))
        << report.toStdString();
    ASSERT_EQ(1, bodies.size());
    const QString signature = QJsonDocument::fromJson(bodies[0]).object().value(QStringLiteral("data")).toString();
    EXPECT_FALSE(signature.isEmpty());
    EXPECT_EQ(QStringLiteral("new-token"), cash::GetToken(head));
    const QDateTime end = FIBQueryValue(QStringLiteral("select dt_end from orgs_tokens where token = 'new-token'"), {}, &base.db())
                              .toDateTime();
    // With no expires_in in the answer, the end is the current time plus the default lifetime. The
    // bounds use the clock before and after the call, with five seconds of slack.
    EXPECT_GE(end, before.addSecs(cash::DefaultTokenLifetimeHours * 3600 - 5));
    EXPECT_LE(end, QDateTime::currentDateTime().addSecs(cash::DefaultTokenLifetimeHours * 3600 + 5));

    // A valid token is not asked for again; an answer with expires_in counts from the answer.
    EXPECT_TRUE(cash::RefreshAllTokens().contains(QStringLiteral(": 1/1/0/0")));
    // The lifetime arrives as a string and still has to be read as 3600 seconds.
    answer = R"({"access_token":"t2","expires_in":"3600"})";
    QString token;
    QDateTime expire;
    cash::CreateToken(head, token, expire);
    EXPECT_EQ(QStringLiteral("t2"), token);
    EXPECT_LE(qAbs(expire.secsTo(QDateTime::currentDateTime().addSecs(3600))), 5);
    // Without access_token the call throws, and the message quotes the raw answer, here {}.
    answer = "{}";
    try {
        cash::CreateToken(head, token, expire);
        ADD_FAILURE();
    } catch (const EGISMT& e) {
        EXPECT_EQ(QStringLiteral("Неожиданный ответ назапрос токена: {} (MDLPCreateToken)"), e.message());
    }
}

TEST_F(PermissiveTest, ASecondBulkRefreshWhileOneRunsReportsIt)
{
    // Another workstation holds the named lock.
    const std::unique_ptr<TFbDatabase> other = base.connect();
    ASSERT_TRUE(TDBUnify::LockParam(other.get(), QStringLiteral("GISMT_CASH_REFRESHALLTOKENS")));
    const QString report = cash::RefreshAllTokens();
    EXPECT_EQ(QStringLiteral("Процедура RefreshAllTokens уже идет\r\n"), report);
    TDBUnify::UnLockparam(other.get(), QStringLiteral("GISMT_CASH_REFRESHALLTOKENS"), false);
    // Once the lock is released the procedure runs normally; this test has created no
    // organisations, so the counts are zero.
    EXPECT_TRUE(cash::RefreshAllTokens().contains(QStringLiteral("/сгенерировано токенов: 0/0/0/0")));
}
