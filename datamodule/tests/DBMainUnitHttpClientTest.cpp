#include "datamodule/DBMainUnitHttpClient.h"

#include "core/Application.h"
#include "core/kmStringUtilsCodePage.h"
#include "datamodule/tests/DMLookupTest.h"
#include "services/LogFileUnit.h"
#include "services/MDLPUtilsMarks.h"
#include "testkit/Printers.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestHttpServer.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QMutexLocker>
#include <QTcpServer>
#include <QThread>
#include <atomic>
#include <chrono>
#include <gtest/gtest.h>
#include <thread>

namespace {

// A port on 127.0.0.1 that nobody listens on.
int portNobodyServes()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost);
    return probe.serverPort();
}

// What the stand-in service saw of the last request.
struct TPeerRequest
{
    std::string Method, Path, Body, ContentType, CacheControl, AcceptLanguage, Authorization;
};

// A stand-in of the other workstation's service: records each request, answers Answer on every
// path but "/silent", which answers nothing until the test ends.
class THttpPeer
{
public:
    THttpPeer()
    {
        const auto handler = [this](const httplib::Request& req, httplib::Response& res) {
            if (req.path == "/silent") {
                for (int i = 0; i < 3000 && !m_released; ++i)
                    std::this_thread::sleep_for(std::chrono::milliseconds(10));
                return;
            }
            const QMutexLocker lock(&m_lock);
            m_seen.append({req.method, req.path, req.body, req.get_header_value("Content-type"),
                           req.get_header_value("Cache-Control"), req.get_header_value("Accept-Language"),
                           req.get_header_value("Authorization")});
            res.status = Status;
            res.set_content(Answer, "text/plain; charset=utf-8");
        };
        const char* any = R"(/.*)";
        m_http.server().Get(any, handler);
        m_http.server().Post(any, handler);
        m_http.server().Put(any, handler);
    }
    ~THttpPeer() { m_released = true; }

    bool Start() { return m_http.Start(); }
    int Port() const { return m_http.Port(); }
    QString Url(const QString& Path) const { return m_http.Url(Path); }
    QList<TPeerRequest> Seen()
    {
        const QMutexLocker lock(&m_lock);
        return m_seen;
    }
    void Forget()
    {
        const QMutexLocker lock(&m_lock);
        m_seen.clear();
    }

    std::atomic<int> Status = 200;
    std::string Answer = "{}";

private:
    QMutex m_lock;
    QList<TPeerRequest> m_seen;
    std::atomic<bool> m_released = false;
    TestHttpServer m_http;
};

// The workstation settings, the user's log-in and a program folder of the test's own.
class HttpClientTest : public TempAppFolder
{
protected:
    class THost : public TestDMHost
    {
    public:
        QString UserName = QStringLiteral("кассир"), Password = QStringLiteral("Pa55-секрет");
        void CurrentUserLogin(QString& User, QString& Secret) override
        {
            User = UserName;
            Secret = Password;
        }
    };

    void SetUp() override
    {
        TempAppFolder::SetUp();
        ASSERT_TRUE(service.Start());
        setting(QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        setting(QStringLiteral("Port"), QString::number(service.Port()));
    }
    void setting(const QString& key, const QString& value) { host.Ini.WriteString(QStringLiteral("httpclient"), key, value); }

    // How a call failed.
    struct TFailure
    {
        QString Message;
        bool NoConnect = false;
        bool Common = false;
    };
    template <class F>
    static TFailure failure(F call)
    {
        try {
            call();
        } catch (const Exception& e) {
            return {e.message(), dynamic_cast<const EHTTPNoConnect*>(&e) != nullptr,
                    dynamic_cast<const EHTTPCommon*>(&e) != nullptr};
        }
        return {QStringLiteral("(no failure)")};
    }

    THost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    THttpPeer service;
};

} // namespace

TEST_F(HttpClientTest, TheUrlFollowsTheSettings)
{
    struct Case
    {
        const char* host;
        const char* port;
        const char* procName;
        const char* url;
    };
    const Case cases[] = {
        {"", "8085", "TEST", "http://:8085/TEST"},
        {"srv", "8085", "TEST", "http://srv:8085/TEST"},
        {"https://srv", "8443", "GETMARKSTATUS", "https://srv:8443/GETMARKSTATUS"},
        {"HTTP://Srv", "8085", "test", "HTTP://Srv:8085/test"},
        {"srv", "8085", "/TEST", "http://srv:8085/TEST"},
        {"srv", "", "TEST", "http://srv/TEST"},
        {"srv", "8085", "https://other:1/x", "https://other:1/x"},
        {"srv", "8085", "Http://other/x", "Http://other/x"},
    };
    for (const Case& c : cases) {
        setting(QStringLiteral("host"), QString::fromUtf8(c.host));
        setting(QStringLiteral("Port"), QString::fromUtf8(c.port));
        EXPECT_EQ(QString::fromUtf8(c.url), HttpClientURL(QString::fromUtf8(c.procName))) << c.host << " " << c.procName;
    }
    // Without a port in the settings the default one.
    host.Ini.EraseSection(QStringLiteral("httpclient"));
    EXPECT_EQ(QStringLiteral("http://:8085/TEST"), HttpClientURL(QStringLiteral("TEST")));

    // An empty host: the URL is refused and the caller told why.
    const QString message =
        failure([] { HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("TEST"), QString(), 5); }).Message;
    EXPECT_TRUE(message.startsWith(QStringLiteral("Ошибка в HttpClientQueryData: "))) << message.toStdString();
    EXPECT_TRUE(service.Seen().isEmpty());
}

TEST_F(HttpClientTest, SendsTheBodyHeadersAndTheUsersLogIn)
{
    service.Answer = "{\"RESULT\":\"SUCCESS\",\"RESULT_TEXT\":\"Тест пройден\"}";
    const QString body = QStringLiteral("{\"MARK\":\"Код\"}");
    EXPECT_EQ(QString::fromStdString(service.Answer),
              HttpClientQueryData(QStringLiteral("POST"), QStringLiteral("GETMARKSTATUS"), body, 5));
    // "/TEST" gets no second slash; a GET without a body sends none.
    EXPECT_EQ(QString::fromStdString(service.Answer), HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("/TEST"), QString(), 5));

    // The stream forms: the whole post stream whatever its position, the answer at the result
    // stream's position, which is at 0 afterwards.
    QBuffer post;
    post.setData(body.toUtf8());
    post.open(QIODevice::ReadOnly);
    post.seek(3);
    QBuffer result;
    result.open(QIODevice::ReadWrite);
    result.write("было:");
    HttpClientQueryData(QStringLiteral("put"), service.Url(QStringLiteral("/full")), post, result, 5);
    EXPECT_EQ(0, result.pos());
    EXPECT_EQ(QByteArray("было:") + QByteArray::fromStdString(service.Answer), result.data());

    const QList<TPeerRequest> seen = service.Seen();
    ASSERT_EQ(3, seen.size());
    const std::string login = "Basic " + QByteArray("кассир:Pa55-секрет").toBase64().toStdString();
    const std::string sent = body.toUtf8().toStdString();
    struct Expected
    {
        std::string method, path, body;
    };
    const Expected expected[] = {{"POST", "/GETMARKSTATUS", sent}, {"GET", "/TEST", ""}, {"PUT", "/full", sent}};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(expected[i].method, seen[i].Method);
        EXPECT_EQ(expected[i].path, seen[i].Path);
        EXPECT_EQ(expected[i].body, seen[i].Body);
        EXPECT_EQ("application/json; charset=UTF-8", seen[i].ContentType);
        EXPECT_EQ("no-cache", seen[i].CacheControl);
        EXPECT_EQ("ru", seen[i].AcceptLanguage);
        EXPECT_EQ(login, seen[i].Authorization);
    }

    // Nobody logged in: no credentials.
    service.Forget();
    host.UserName.clear();
    host.Password.clear();
    HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("TEST"), QString(), 5);
    ASSERT_EQ(1, service.Seen().size());
    EXPECT_EQ("", service.Seen().first().Authorization);
}

TEST_F(HttpClientTest, AnAnswerOtherThan200Fails)
{
    service.Status = 400;
    service.Answer = "Тело запроса пусто";
    TFailure f = failure([] { HttpClientQueryData(QStringLiteral("POST"), QStringLiteral("GETMARKSTATUS"), QString(), 5); });
    EXPECT_EQ(QStringLiteral("Ошибка в HttpClientQueryData: Ошибка: 400: Bad Request"), f.Message);
    EXPECT_TRUE(f.Common);
    service.Status = 404;
    f = failure([] { HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("NONE"), QString(), 5); });
    EXPECT_EQ(QStringLiteral("Ошибка в HttpClientQueryData: Ошибка: 404: Not Found"), f.Message);
    EXPECT_TRUE(f.Common);
}

TEST_F(HttpClientTest, NoAnswerWithinTheTimeOut)
{
    struct Case
    {
        const char* what;
        unsigned argument;
        const char* setting;
    };
    const Case cases[] = {{"the argument", 1, "60"}, {"the setting", 0, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        setting(QStringLiteral("Timeout"), QString::fromUtf8(c.setting));
        QElapsedTimer clock;
        clock.start();
        const TFailure f =
            failure([&] { HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("silent"), QString(), c.argument); });
        EXPECT_EQ(QStringLiteral("Ошибка в HttpClientQueryData: Нет подключения к серверу"), f.Message);
        EXPECT_TRUE(f.NoConnect);
        EXPECT_GE(clock.elapsed(), 1000);
        EXPECT_LT(clock.elapsed(), 3000);
    }

    // Both 0: the default of 60 s, so the call still waits when the application ends after 2 s.
    setting(QStringLiteral("Timeout"), QStringLiteral("0"));
    const TScopedSetting<bool> running(SetApplicationTerminated, false);
    std::thread closer([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(2000));
        SetApplicationTerminated(true);
    });
    QElapsedTimer clock;
    clock.start();
    const TFailure f = failure([] { HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("silent"), QString(), 0); });
    closer.join();
    EXPECT_TRUE(f.NoConnect) << f.Message.toStdString();
    EXPECT_GE(clock.elapsed(), 2000);
    EXPECT_LT(clock.elapsed(), 3500);
}

TEST_F(HttpClientTest, TheWaitEndsWithTheApplicationOrTheThread)
{
    // The application closes while the main thread waits.
    {
        const TScopedSetting<bool> running(SetApplicationTerminated, false);
        QElapsedTimer clock;
        std::thread closer([&] {
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
            clock.start();
            SetApplicationTerminated(true);
        });
        const TFailure f =
            failure([] { HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("silent"), QString(), 30); });
        const qint64 after = clock.elapsed();
        closer.join();
        EXPECT_EQ(QStringLiteral("Ошибка в HttpClientQueryData: Нет подключения к серверу"), f.Message);
        EXPECT_TRUE(f.NoConnect);
        EXPECT_LT(after, 1200);
    }
    EXPECT_FALSE(ApplicationTerminated());

    // A worker thread asked to stop.
    QString message;
    std::unique_ptr<QThread> worker(QThread::create([&] {
        message = failure([] { HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("silent"), QString(), 30); })
                      .Message;
    }));
    worker->start();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    QElapsedTimer clock;
    clock.start();
    worker->requestInterruption();
    ASSERT_TRUE(worker->wait(5000));
    EXPECT_LT(clock.elapsed(), 1200);
    EXPECT_EQ(QStringLiteral("Ошибка в HttpClientQueryData: Нет подключения к серверу"), message);
}

TEST_F(HttpClientTest, TheDebugLogHoldsNoSecret)
{
    writeFile(path("bin/DEBUG.flag"), "");
    HttpClientQueryData(QStringLiteral("POST"), QStringLiteral("GETMARKSTATUS"), QStringLiteral("{}"), 5);
    const QString refused =
        QStringLiteral("http://admin:urlSecret@127.0.0.1:%1/x").arg(portNobodyServes());
    EXPECT_FALSE(failure([&] { HttpClientQueryData(QStringLiteral("GET"), refused, QString(), 5); }).NoConnect);

    const QString log = QString::fromUtf8(readFile(GetLogFilesDir() + QStringLiteral("httpclientquerydata.log")));
    EXPECT_TRUE(log.contains(QStringLiteral("Старт: METHOD: POST, PROCNAME: GETMARKSTATUS"))) << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("exception: Exception: Ошибка в HttpClientQueryData: "))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("urlSecret"))) << log.toStdString();
    EXPECT_FALSE(log.contains(QStringLiteral("Pa55"))) << log.toStdString();
}

// ---- MarkStatus asked of the service -------------------------------------------------------------

namespace {

const QString MarkGs = QString(TMDLPUtils::GS);
const QString MarkOfRow = QStringLiteral("010460702839428721SERIAL0000001") + MarkGs + QStringLiteral("91EE07") + MarkGs
    + QStringLiteral("92") + QString(44, u'Q');

} // namespace

// Row 1000 of a shipped invoice holds mark 1 (in stock); the client is on and asks the stand-in.
class HttpMarkStatusTest : public DMLookupTest
{
protected:
    void SetUp() override
    {
        DMLookupTest::SetUp();
        clear({QStringLiteral("out_invoices_marks"), QStringLiteral("out_invoices_rows"), QStringLiteral("out_invoices"),
               QStringLiteral("in_invoices_marks"), QStringLiteral("in_invoices_rows_block"),
               QStringLiteral("in_invoices_rows"), QStringLiteral("in_invoices"), QStringLiteral("doc_reasons"),
               QStringLiteral("cards")});
        exec(QStringLiteral("insert into doc_reasons (id, code) values (1, '01')"));
        exec(QStringLiteral("insert into in_invoices (id, id_storage, date_shipping, id_doc_reasons) values (10, 100, ?, 1)"),
             {QDate(2024, 1, 10)});
        exec(QStringLiteral("insert into cards (id, id_goods, ismarking) values (1, 5, 1)"));
        exec(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, id_cards, balance) "
                            "values (1000, 10, 5, 1, 3)"));
        exec(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, barcode, sgtin, io_status) "
                            "values (1, 1000, ?, ?, 2)"),
             {MarkOfRow, QStringLiteral("04607028394287SERIAL0000001")});
        ASSERT_TRUE(service.Start());
        host.UserName = QStringLiteral("кассир");
        host.Password = QStringLiteral("pw");
        workstation(QStringLiteral("httpclient"), QStringLiteral("active"), QStringLiteral("1"));
        workstation(QStringLiteral("httpclient"), QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        workstation(QStringLiteral("httpclient"), QStringLiteral("Port"), QString::number(service.Port()));
    }
    void directAccess(bool on)
    {
        workstation(QStringLiteral("httpclient"), QStringLiteral("CanUseDirectAccess"), on ? QStringLiteral("1") : QStringLiteral("0"));
    }
    TMarkStatus ask() { return dm->Marks().MarkStatus(1000, MarkOfRow, TMarkType::mtMark, true); }

    THttpMarkStatusService client;
    const TRegistration<IMarkStatusService> clientRegistration{&client};
    THttpPeer service;
};

TEST_F(HttpMarkStatusTest, TheServiceDownFallsBackToTheDatabaseWhenAllowed)
{
    workstation(QStringLiteral("httpclient"), QStringLiteral("Port"), QString::number(portNobodyServes()));
    directAccess(true);
    TMarkStatus s = ask();
    EXPECT_EQ(int(TMarkStatusType::mrsReady), int(s.Status));
    EXPECT_EQ(1, s.ID_MARK);
    EXPECT_EQ(2, s.IO_STATUS);
    ASSERT_EQ(1, notices.size());
    EXPECT_EQ(QStringLiteral("Запрос серверу"), notices[0].Header);
    EXPECT_EQ(int(nkError), notices[0].Kind);
    EXPECT_TRUE(notices[0].Text.startsWith(QStringLiteral("Ошибка в HttpClientQueryData: "))) << notices[0].Text.toStdString();

    directAccess(false);
    s = ask();
    EXPECT_EQ(int(TMarkStatusType::mrsNotFound), int(s.Status));
    EXPECT_EQ(0, s.ID_MARK);
    EXPECT_EQ(1000, s.ID_ROW);
    EXPECT_EQ(2, notices.size());
}

TEST_F(HttpMarkStatusTest, TheServicesAnswer)
{
    directAccess(true);
    service.Answer = R"({"RESULT":"SUCCESS","STATUS":"1","QUANTITY_OUT":"1/2","ID_MARK":"3000000000",)"
                     R"("IO_STATUS":"-4","ID_GOODS":"5000000001"})";
    const TMarkStatus s = ask();
    EXPECT_TRUE(notices.isEmpty());
    EXPECT_EQ(int(TMarkStatusType::mrsReadyPartial), int(s.Status));
    EXPECT_EQ(TRational(1, 2), s.QUANTITY_OUT);
    EXPECT_EQ(3000000000LL, s.ID_MARK);
    EXPECT_EQ(-4, s.IO_STATUS);
    EXPECT_EQ(5000000001LL, s.ID_GOODS);
    EXPECT_EQ(1000, s.ID_ROW);

    // The probe first, then the question with every value a string and the code in Base64.
    const QList<TPeerRequest> seen = service.Seen();
    ASSERT_EQ(2, seen.size());
    EXPECT_EQ("GET", seen[0].Method);
    EXPECT_EQ("/TEST", seen[0].Path);
    EXPECT_EQ("POST", seen[1].Method);
    EXPECT_EQ("/GETMARKSTATUS", seen[1].Path);
    const QJsonObject body = QJsonDocument::fromJson(QByteArray::fromStdString(seen[1].Body)).object();
    EXPECT_EQ(QStringLiteral("1000"), body.value(QStringLiteral("ID_ROW")).toString());
    EXPECT_EQ(QStringLiteral("0"), body.value(QStringLiteral("MARKTYPE")).toString());
    EXPECT_EQ(MarkOfRow, QString::fromUtf8(QByteArray::fromBase64(body.value(QStringLiteral("MARK_BARCODE")).toString().toLatin1())));

    // Without direct access the service is not probed.
    service.Forget();
    directAccess(false);
    EXPECT_EQ(3000000000LL, ask().ID_MARK);
    ASSERT_EQ(1, service.Seen().size());
    EXPECT_EQ("/GETMARKSTATUS", service.Seen().first().Path);
}

TEST_F(HttpMarkStatusTest, AFailedAnswerCountsForNothing)
{
    struct Case
    {
        std::string answer;
        QString notice;
    };
    const QList<Case> cases = {
        {"не JSON", QStringLiteral("Ошибка: JSON ответа не распознан: не JSON")},
        {R"({"RESULT":"ERROR","RESULT_TEXT":"Нет \"строки\"\nв базе"})",
         QStringLiteral("Ошибка запроса к серверу: ERROR: Нет \"строки\"\nв базе")},
        // STATUS and QUANTITY_OUT were read before the failure.
        {R"({"RESULT":"SUCCESS","STATUS":"0","QUANTITY_OUT":"0","IO_STATUS":"1","ID_GOODS":"5"})",
         QStringLiteral("Не найден тэг \"ID_MARK\"")},
        {R"({"RESULT":"SUCCESS","STATUS":"0","QUANTITY_OUT":"0","ID_MARK":"9","IO_STATUS":"40000","ID_GOODS":"5"})",
         QStringLiteral("Range check error")},
    };
    for (const bool direct : {false, true}) {
        directAccess(direct);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.answer + (direct ? " direct" : ""));
            notices.clear();
            service.Answer = c.answer;
            const TMarkStatus s = ask();
            ASSERT_EQ(1, notices.size());
            EXPECT_EQ(c.notice, notices[0].Text);
            EXPECT_EQ(QStringLiteral("Запрос серверу"), notices[0].Header);
            // The database's answer, or not found.
            EXPECT_EQ(int(direct ? TMarkStatusType::mrsReady : TMarkStatusType::mrsNotFound), int(s.Status));
            EXPECT_EQ(direct ? 1 : 0, s.ID_MARK);
            EXPECT_EQ(direct ? 5 : 0, s.ID_GOODS);
        }
    }
}
