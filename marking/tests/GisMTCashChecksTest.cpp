/*
 * Runs the online, ESM and offline mark checks against local HTTP servers and compares the
 * requests sent, the flattened name=value lines and the errors raised. The module addresses, the
 * server timeout and the engine come from stored settings, so a test writes them before the call
 * that depends on them. The server side records each request it is asked about, and the test reads
 * that record once the call has returned. Tests without the fixture cover the text helpers, the
 * flattening of JSON, and the refusal of settings calls while DM is null.
 */
#include "marking/tests/PermissiveStandIn.h"

#include "marking/GisMTCashJson.h"
#include "marking/GisMTCashUtils_p.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/SysUtils.h"
#include "services/LogFileUnit.h"
#include "services/kmStringCrypt.h"
#include "dbkit/kmIniUnitDB.h"
#include "shell/MyDBIniUnit.h"

#include <QElapsedTimer>
#include <QFile>
#include <thread>

namespace cash = TGisMTCashUtils;

namespace {

// Returns the whole text of the log, not one line, or an empty string when the file cannot be
// opened. A contains check therefore matches any entry in it, while endsWith looks at the newest
// one.
QString lastLogLine(const QString& Name)
{
    QFile f(TLogFile(Name).Filename());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

TEST_F(PermissiveTest, OnlineCheckSendsTheMarksAndFlattensTheAnswer)
{
    PermissiveHost* h = StartHosts(1).first();
    QString source;
    QStringList lines;
    // The mark carries a quote and the group separator (character 29), both of which must be
    // escaped inside a JSON string.
    const QString gs = QStringLiteral("010460000000001221ab\"c") + QChar(29) + QStringLiteral("93XYZ");
    cash::QueryMarkInfo(token(), {gs}, source, lines);
    // ASSERT rather than EXPECT, since first() on an empty list is invalid.
    ASSERT_EQ(1, h->Requests(QStringLiteral("codes/check")).size());
    const TPermissiveRequest q = h->Requests(QStringLiteral("codes/check")).first();
    EXPECT_EQ(token(), q.ApiKey);
    EXPECT_EQ(QByteArray(R"({"codes":["010460000000001221ab\u0022c\u001D93XYZ"]})"), q.Body);
    EXPECT_EQ(QStringList({QStringLiteral("Online=1"), QStringLiteral("Host=") + h->Name(), QStringLiteral("code=0"),
                           QStringLiteral("reqId=\"R\""), QStringLiteral("marks_count=1"),
                           QStringLiteral("mark0.cis=\"010460000000001221ab\\\"c\\u001d93XYZ\""), QStringLiteral("mark0.found=true"),
                           QStringLiteral("mark0.valid=true"), QStringLiteral("mark0.verified=true")}),
              lines);
    EXPECT_FALSE(source.isEmpty());

    // 100 marks go in one request; 101 are refused before any request.
    QStringList many;
    for (int i = 0; i < 101; ++i)
        many << QStringLiteral("0104600000000012215MARK%1").arg(i);
    cash::QueryMarkInfo(token(), many.mid(0, 100), source, lines);
    EXPECT_EQ(100, h->CheckedBatches().last().size());
    // Counted over requests of every kind after the accepted batch, so that even a health check
    // sent for the refused list would show.
    const int before = int(h->Requests().size());
    try {
        cash::QueryMarkInfo(token(), many, source, lines);
        ADD_FAILURE();
    } catch (const EGISMT& e) {
        EXPECT_EQ(QStringLiteral("Слишком много элементов (101 в массиве запрашиваемых на сервере марок"), e.message());
    }
    EXPECT_EQ(before, h->Requests().size());
    EXPECT_THROW(cash::QueryMarkInfo(QString(), {gs}, source, lines), EGISMT);
}

TEST_F(PermissiveTest, TransportStatusesTokensAndEngines)
{
    PermissiveHost* h = StartHosts(1).first();
    cash::CheckHosts(token(), false, false);
    h->CheckStatus = 404;
    try {
        cash::HTTPMethod(token(), h->Name(), QStringLiteral("codes/check"), QStringLiteral("{}"));
        ADD_FAILURE();
    } catch (const EGISMT_HARD& e) {
        EXPECT_EQ(QStringLiteral("Ошибка исполнения запроса"), e.message());
        // The status, the host, the relative path and the answer's body travel in fields of their
        // own, because the message is general and names none of them.
        EXPECT_EQ(404, e.Status);
        EXPECT_EQ(h->Name(), e.Host);
        EXPECT_EQ(QStringLiteral("codes/check"), e.Url);
        EXPECT_TRUE(e.ResultData.contains(QStringLiteral("\"reqId\"")));
    }
    EXPECT_TRUE(lastLogLine(QStringLiteral("GISMT_CASH_HTTMMethod")).contains(QStringLiteral(", STATUS: 404")));
    h->CheckStatus = 200;
    // Token "?": no X-API-KEY; every engine sends (2 as 1).
    for (int engine : {0, 1, 2}) {
        AppIniFile().WriteInteger(QStringLiteral("HTTP_GISMT"), QStringLiteral("EngineType"), engine);
        const QString answer = cash::HTTPMethod(QStringLiteral("?"), h->Name(), QStringLiteral("cdn/health/check"), QString());
        EXPECT_TRUE(answer.contains(QStringLiteral("avgTimeMs"))) << engine;
        EXPECT_FALSE(h->Requests().last().HasApiKey) << engine;
    }
    // An empty token is an error, not a request without a key; only "?" asks for that.
    EXPECT_THROW(cash::HTTPMethod(QString(), h->Name(), QStringLiteral("cdn/health/check"), QString()), EGISMT);
}

TEST_F(PermissiveTest, AnAnswerAfterTheServerTimeoutIsNoAnswer)
{
    PermissiveHost* h = StartHosts(1).first();
    h->HealthDelayMs = 3000;
    cash::SetServerTimeout(1);
    QElapsedTimer clock;
    clock.start();
    try {
        cash::HTTPMethod(token(), h->Name(), QStringLiteral("cdn/health/check"), QString());
        ADD_FAILURE();
    } catch (const EGISMT_HARD& e) {
        EXPECT_EQ(QStringLiteral("Не могу выполнить запрос (программа не дождалась ответа)"), e.message());
        // Status 0 means that no HTTP status arrived, which tells a timeout from a refusal such as
        // the 404 above.
        EXPECT_EQ(0, e.Status);
        EXPECT_EQ(QStringLiteral("Нет ответа"), e.StatusMessage);
    }
    // The host holds its answer for 3000 ms, so returning within 2900 ms shows that the call gave
    // up by itself and did not wait for the late answer.
    EXPECT_LT(clock.elapsed(), 2900);
    const QString log = lastLogLine(QStringLiteral("GISMT_CASH_HTTMMethod"));
    EXPECT_TRUE(log.contains(QStringLiteral("Ошибка: Не могу выполнить запрос (программа не дождалась ответа)")));
    EXPECT_TRUE(log.trimmed().endsWith(QStringLiteral(", HttpEngineType = 0")));
    // The search covers the whole log text, so a token written by an earlier entry would fail here
    // as well.
    EXPECT_FALSE(log.contains(token()));
}

TEST_F(PermissiveTest, SettingsDefaultsAndTheStoredOfflinePassword)
{
    // These are the values the getters give before this test writes any setting.
    EXPECT_EQ(24, cash::GetRefreshServersInterval());
    EXPECT_EQ(5, cash::GetESMErrorsTimeout());
    EXPECT_FALSE(cash::GetESMESMNotBlockOldMethods());
    EXPECT_FALSE(cash::GetESMBlockOn203());
    EXPECT_FALSE(cash::GetCheckHostsOnStart());
    EXPECT_FALSE(cash::GetCheckMarksAfterSelect());
    EXPECT_FALSE(cash::GetCheckMarksAfterSelectDelOnError());
    EXPECT_EQ(QString(), cash::GetOfflineAddress());
    EXPECT_EQ(QString(), cash::GetOfflineLoginAndPassword());
    EXPECT_EQ(0, cash::GetOfflineMaxServers());
    EXPECT_EQ(60, cash::GetAutobanInterval());
    EXPECT_EQ(QString(), cash::GetESMAddress());
    // The operator's hosts have no built-in value: unset, a request is refused by name.
    AppIniFile().DeleteKey(QStringLiteral("HTTP_GISMT"), QStringLiteral("ApiHost"));
    AppIniFile().DeleteKey(QStringLiteral("HTTP_GISMT"), QStringLiteral("CdnInfoHost"));
    EXPECT_THROW(cash::GetApiHost(), EGISMT);
    EXPECT_THROW(cash::GetCdnInfoHost(), EGISMT);
    cash::SetAutobanInterval(15);
    // Read from the stored section and key directly, since a setter and getter sharing a wrong key
    // would still agree with each other. The default 0 makes a missing key fail.
    EXPECT_EQ(15, TMyDBIniFile(nullptr, *dm.Ini()).ReadInteger(QStringLiteral("HTTPAlt"), QStringLiteral("AutobanIntervalName"), 0));
    EXPECT_EQ(15, cash::GetAutobanInterval());

    cash::SetOfflineLoginAndPassword(QStringLiteral("kassa:секрет"));
    const QString stored =
        TMyDBIniFile(nullptr, *dm.Ini()).ReadString(QStringLiteral("HTTPAlt"), QStringLiteral("OfflineLoginAndPassword"), QString());
    // The stored text starts with SecretMark and does not contain the password. A value without
    // that prefix is returned as it stands, as the last case shows.
    EXPECT_TRUE(stored.startsWith(QString::fromUtf16(SecretMark))) << stored.toStdString();
    EXPECT_FALSE(stored.contains(QStringLiteral("секрет")));
    EXPECT_EQ(QStringLiteral("kassa:секрет"), cash::GetOfflineLoginAndPassword());
    // A value stored in clear by an older program still reads.
    dm.Ini()->WriteString(QStringLiteral("HTTPAlt"), QStringLiteral("OfflineLoginAndPassword"), QStringLiteral("old:plain"));
    EXPECT_EQ(QStringLiteral("old:plain"), cash::GetOfflineLoginAndPassword());
}

TEST_F(PermissiveTest, TokenOfTheOrganisationItsParentOrTheCommonOne)
{
    // A Parent of 0 is stored as NULL, which makes an organisation without a parent.
    auto org = [&](qint64 Parent) {
        return FibExecSQL(QStringLiteral("insert into orgs (name, id_parent_org) values ('Филиал', ?) returning id"),
                          {Parent ? QVariant(Parent) : QVariant()}, &base.db())
            .toLongLong();
    };
    // Hides the fixture's token() inside this test, hence this->token() below. A null Org stores
    // the common token, and a negative EndDays one that has already expired.
    auto token = [&](QVariant Org, const QString& Value, int EndDays) {
        FibExecSQL(QStringLiteral("insert into orgs_tokens (id_orgs, token, token_type, dt_end) values (?, ?, 'GISMT_CASH', "
                                  "dateadd(? day to current_timestamp))"),
                   {Org, Value, EndDays}, &base.db());
    };
    const qint64 branch = org(Storage), lonely = org(0);
    // The branch has no token yet, so the lookup climbs to its parent, the storage. Once the
    // branch has a valid one of its own, that wins.
    EXPECT_EQ(this->token(), cash::GetToken(branch)); // the parent's
    token(branch, QStringLiteral("own"), 1);
    EXPECT_EQ(QStringLiteral("own"), cash::GetToken(branch));
    token(lonely, QStringLiteral("expired"), -1);
    // The expired token is skipped and there is no parent to ask, so the result is empty and not
    // an error. The common token added next fills exactly this gap.
    EXPECT_EQ(QString(), cash::GetToken(lonely));
    token(QVariant(), QStringLiteral("common"), 1);
    EXPECT_EQ(QStringLiteral("common"), cash::GetToken(lonely));
    // The common token is only the last resort: the storage still gets its own.
    EXPECT_EQ(this->token(), cash::GetToken(0)); // the current storage
}

TEST(GisMTCashUtils, AddressesMarksAndErrorTexts)
{
    // The flag decides the scheme: a missing one is added, a different one is replaced, and outer
    // spaces are trimmed.
    EXPECT_EQ(QStringLiteral("http://127.0.0.1:5995"), cash::CheckHttpPrefix(QStringLiteral("127.0.0.1:5995"), false));
    EXPECT_EQ(QStringLiteral("https://127.0.0.1:5995"), cash::CheckHttpPrefix(QStringLiteral("http://127.0.0.1:5995"), true));
    EXPECT_EQ(QStringLiteral("http://h"), cash::CheckHttpPrefix(QStringLiteral(" https://h "), false));
    EXPECT_EQ(QStringLiteral("https://h/api/v4/true-api/"), cash::GetURL(QStringLiteral("https://h")));
    EXPECT_EQ(QStringLiteral("https://h/api/v4/true-api/"), cash::GetURL(QStringLiteral("https://h/")));
    EXPECT_EQ(QStringLiteral("a\\u001Db\\u0022"), cash::CheckMarkData(QStringLiteral(" a") + QChar(29) + QStringLiteral("b\" ")));
    EXPECT_EQ(QString(), cash::GetErrorMessage(0));
    EXPECT_EQ(QStringLiteral("КМ не найден в ГИС МТ"), cash::GetErrorMessage(10));
    // A code without a text of its own comes back as its number, so it is not lost.
    EXPECT_EQ(QStringLiteral("12 ? "), cash::GetErrorMessage(12));
    EXPECT_EQ(36, cash::GetESMCashID().size());
    EXPECT_FALSE(cash::GetESMClientToken().isEmpty());
}

TEST(GisMTCashUtils, AnswersFlattenedByRoute)
{
    QStringList lines;
    // The members of the info array join the mark directly, giving mark0.a and not mark0.info.a,
    // and an empty array leaves no line.
    cash::FlattenCheckAnswer(QStringLiteral(R"({"results":[{"cis":"X","info":[{"a":1}],"empty":[]}]})"),
                             cash::TAnswerForm::Offline, lines);
    EXPECT_EQ(QStringList({QStringLiteral("marks_count=1"), QStringLiteral("mark0.cis=\"X\""), QStringLiteral("mark0.a=1")}),
              lines);
    lines.clear();
    // The marks sit one level deeper here, inside an item of codesResponse. Its
    // isCheckedOffline=true is copied and also adds Offline=1, ahead of the marks.
    cash::FlattenCheckAnswer(QStringLiteral(R"({"codesResponse":[{"isCheckedOffline":true,"codes":[{"cis":"Y"}]}]})"),
                             cash::TAnswerForm::ESM, lines);
    EXPECT_EQ(QStringList({QStringLiteral("isCheckedOffline=true"), QStringLiteral("Offline=1"),
                           QStringLiteral("marks_count=1"), QStringLiteral("mark0.cis=\"Y\"")}),
              lines);
    // In turn: not an object, no codesResponse, an empty one, an item that is no object, and text
    // that is not JSON. Callers get the same exception type for each.
    for (const char* bad : {"[]", "{}", R"({"codesResponse":[]})", R"({"codesResponse":[1]})", "nonsense"})
        EXPECT_THROW(cash::FlattenCheckAnswer(QString::fromLatin1(bad), cash::TAnswerForm::ESM, lines), EGISMT) << bad;
    EXPECT_THROW(cash::FlattenCheckAnswer(QStringLiteral("[1]"), cash::TAnswerForm::Online, lines), EGISMT);
    // QJsonObject sorts its keys, so the order has to come from the text. Only top-level names
    // count: x and d are skipped, and the brace inside the string "}" does not end the object. The
    // repeated b keeps its first place, and the escaped quote in e"q is decoded.
    EXPECT_EQ(QStringList({QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"), QStringLiteral("e\"q")}),
              cash::JsonMemberOrder(QStringLiteral(R"( {"b":1, "a":{"x":"}"}, "c":[{"d":1}], "b":3, "e\"q":0})")));
    EXPECT_EQ(QStringList(), cash::JsonMemberOrder(QStringLiteral("[1]")));
    // Text that is not a complete object gives an empty list and does not raise.
    EXPECT_EQ(QStringList(), cash::JsonMemberOrder(QStringLiteral("{\"unterminated")));
}

TEST_F(PermissiveTest, EsmAndOfflineModules)
{
    TestHttpServer esm(PermissiveTls().CertFile, PermissiveTls().KeyFile);
    QByteArray esmBody, esmAnswer = R"({"codesResponse":[{"isCheckedOffline":true,"code":0,"codes":[{"cis":"Q"}]}]})";
    // The handler runs on a server thread while the query blocks. It holds references, so esmBody
    // may be read once the query has returned, and a later change of esmAnswer alters the next
    // reply.
    esm.server().Post("/api/v3/codes/check", [&](const httplib::Request& q, httplib::Response& a) {
        esmBody = QByteArray::fromStdString(q.body);
        a.set_content(esmAnswer.toStdString(), "application/json");
    });
    // Idle connections are dropped after a second, which keeps the server's stop from waiting
    // longer on them.
    esm.server().set_keep_alive_timeout(1);
    ASSERT_TRUE(esm.Start());
    // Given without a scheme although this server speaks TLS: the ESM route supplies https itself,
    // while the offline route below uses http.
    cash::SetESMAddress(QStringLiteral("127.0.0.1:%1").arg(esm.Port()));
    QString source;
    QStringList lines;
    const QString drug = QStringLiteral("04600000000012ABCDEFGHIJKLM"); // 14 + 13 characters
    const QString base64 = QStringLiteral("QUJDRA==");
    cash::QueryMarkInfoESM({drug, base64}, source, lines);
    const QJsonObject body = QJsonDocument::fromJson(esmBody).object();
    const QJsonArray codes = body.value(QStringLiteral("codes")).toArray();
    ASSERT_EQ(2, codes.size());
    // A bare 14 + 13 mark is first completed with its prefixes, 01 + 04600000000012 + 21 +
    // ABCDEFGHIJKLM, and then encoded in Base64. The second mark is already Base64 and must not be
    // encoded twice.
    EXPECT_EQ(QString::fromLatin1(QByteArray("010460000000001221ABCDEFGHIJKLM").toBase64()),
              codes[0].toObject().value(QStringLiteral("cis")).toString());
    EXPECT_EQ(base64, codes[1].toObject().value(QStringLiteral("cis")).toString());
    // Compared as raw bytes, because the space after the colon would disappear in the parsed
    // object.
    EXPECT_TRUE(esmBody.startsWith(R"({"codes":[{"cis": ")"));
    EXPECT_TRUE(esmBody.contains(R"(],"client_info": {"name": )"));
    EXPECT_EQ(cash::GetESMCashID(), body.value(QStringLiteral("client_info")).toObject().value(QStringLiteral("id")).toString());
    EXPECT_TRUE(lines.contains(QStringLiteral("ESM=1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Offline=1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("mark0.cis=\"Q\"")));
    esmAnswer = "{}";
    EXPECT_THROW(cash::QueryMarkInfoESM({drug}, source, lines), EGISMT);
    EXPECT_TRUE(lines.contains(QStringLiteral("ESM=1"))); // route lines stay

    TestHttpServer offline;
    QString authorization, offlineBody;
    offline.server().Post("/api/v2/cis/outCheck/", [&](const httplib::Request& q, httplib::Response& a) {
        authorization = QString::fromStdString(q.get_header_value("Authorization"));
        offlineBody = QString::fromStdString(q.body);
        a.set_content(R"({"code":0,"results":[{"cis":"Z","found":true}]})", "application/json");
    });
    offline.server().Get("/api/v2/status/", [&](const httplib::Request& q, httplib::Response& a) {
        authorization = QString::fromStdString(q.get_header_value("Authorization"));
        a.set_content(R"({"status":"READY","requiresDownload":false,"lastSync":1700000000000,"other":[1]})", "application/json");
    });
    offline.server().set_keep_alive_timeout(1);
    ASSERT_TRUE(offline.Start());
    // No offline address is set at this point, and the query refuses to run without one.
    EXPECT_THROW(cash::QueryMarkInfoOffline({drug}, source, lines), EGISMT);
    cash::SetOfflineAddress(QStringLiteral("https://127.0.0.1:%1").arg(offline.Port()));
    // The scheme is forced to http even when https was entered; the port is kept.
    EXPECT_EQ(QStringLiteral("http://127.0.0.1:%1").arg(offline.Port()), cash::OfflineAddressChecked());
    cash::SetOfflineLoginAndPassword(QStringLiteral("user:pass"));
    cash::QueryMarkInfoOffline({QStringLiteral("0104600000000012215abc")}, source, lines);
    // The stored login:password pair goes out as an HTTP Basic header.
    EXPECT_EQ(QStringLiteral("Basic dXNlcjpwYXNz"), authorization);
    EXPECT_TRUE(offlineBody.startsWith(QStringLiteral("{\"cis_list\":[{\"cis\": \"")));
    EXPECT_TRUE(lines.contains(QStringLiteral("Offline=1")));
    EXPECT_TRUE(lines.contains(QStringLiteral("mark0.found=true")));
    const QString status = cash::OfflineCheckStatusText();
    // Each member becomes "name : value : explanation". One without a known explanation, such as
    // other below, stops after the value.
    EXPECT_TRUE(status.contains(QStringLiteral("status : \"READY\" : Сервер готов к работе.\r\n"))) << status.toStdString();
    EXPECT_TRUE(status.contains(QStringLiteral("requiresDownload : false : Загрузка БД не требуется.")));
    // lastSync counts milliseconds since 1970: 1700000000 s is 14.11.2023 22:13:20 UTC. The text
    // shows that UTC clock time without converting it to the local zone.
    EXPECT_TRUE(status.contains(QStringLiteral("lastSync : 1700000000000 : Последняя синхронизация данных: ")
                                + DateTimeToStr(QDateTime(QDate(2023, 11, 14), QTime(22, 13, 20)))));
    EXPECT_TRUE(status.contains(QStringLiteral("other : [1]\r\n")));
    EXPECT_TRUE(status.startsWith(QStringLiteral("status : "))) << status.toStdString(); // in the answer's order
    EXPECT_TRUE(status.endsWith(QStringLiteral("\r\n\r\nСтрока ответа: {\"status\":\"READY\",\"requiresDownload\":false,"
                                               "\"lastSync\":1700000000000,\"other\":[1]}")));
    cash::SetOfflineAddress(QStringLiteral("127.0.0.1"));
    // Port 5995 is added only when the address has none; 6000 below stays.
    EXPECT_EQ(QStringLiteral("http://127.0.0.1:5995"), cash::OfflineAddressChecked());
    cash::SetOfflineAddress(QStringLiteral("http://127.0.0.1:6000"));
    EXPECT_EQ(QStringLiteral("http://127.0.0.1:6000"), cash::OfflineAddressChecked());

    // The module's information never raises.
    cash::SetESMAddress(DeadHost());
    const QString info = cash::ESMInfo(0);
    EXPECT_TRUE(info.startsWith(QStringLiteral("Ошибка: "))) << info.toStdString();
    EXPECT_TRUE(info.endsWith(QStringLiteral(", HttpEngineType = 0")));
}

TEST(GisMTCashUtils, SettingsNeedTheDataModuleAndReleaseTheLock)
{
    // The cases need DM to be null, so no data module may be alive here. With one present the
    // calls would reach real settings and would not raise.
    ASSERT_EQ(nullptr, DM);
    const struct
    {
        std::function<void()> Call;
        QString Error;
    } cases[] = {
        {[] { cash::GetOfflineMaxServers(); }, QStringLiteral("Не проинициализирован модуль DM (GetOfflineMaxServers)")},
        {[] { cash::GetServerTimeout(); }, QStringLiteral("Не проинициализирован модуль DM (GetServerTimeout)")},
        {[] { cash::SetServerTimeout(3); }, QStringLiteral("Не проинициализирован DM (SetServerTimeout)")},
        {[] { cash::SetESMNotBlockOldMethods(true); }, QStringLiteral("Не проинициализирован DM (SetESMNotBlockOldMethods)")},
    };
    for (const auto& c : cases) {
        try {
            c.Call();
            ADD_FAILURE() << c.Error.toStdString();
        } catch (const EGISMT& e) {
            EXPECT_EQ(c.Error, e.message());
        }
    }
    // The lock was released: another thread takes it at once.
    bool taken = false;
    // The mutex is recursive, so this thread could take it again even if a throwing call had left
    // it locked; only another thread can tell. tryLock(0) returns at once where lock() would hang
    // the test, and join makes taken ready to read.
    std::thread other([&] {
        QRecursiveMutex& lock = TGisMTCashUtils::Internal::CashLock();
        taken = lock.tryLock(0);
        if (taken)
            lock.unlock();
    });
    other.join();
    EXPECT_TRUE(taken);
}
