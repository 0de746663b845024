// A stand-in of the marking operator's permissive mode on 127.0.0.1 over HTTPS: the content-
// delivery service ("cdn/info" lists the hosts), hosts answering "cdn/health/check" and
// "codes/check" (one answer object per code sent), and the fixture of the client's tests: a data
// module on a fresh database with a storage and its permissive token, the client's settings
// pointing at the stand-in, and the stand-in's CA trusted.
#ifndef MARKING_TESTS_PERMISSIVESTANDIN_H
#define MARKING_TESTS_PERMISSIVESTANDIN_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "marking/GisMTCashUtilsUnit.h"
#include "services/CurlTransfer.h"
#include "shell/IniUnit.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestHttpServer.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <functional>
#include <memory>

// A request as the host received it, copied into Qt types because the library's request object
// lasts just for the handler call. HasApiKey tells a missing X-API-KEY header from an empty one,
// since ApiKey is empty in both cases.
struct TPermissiveRequest
{
    QString Path;
    QByteArray Body;
    QString ApiKey;
    QString Authorization;
    bool HasApiKey = false;
};

// One host: its health answer and its answers to "codes/check".
class PermissiveHost
{
public:
    // The answer object of one code; by default a mark found, valid and verified.
    using TCodeAnswer = std::function<QJsonObject(const QString& Code)>;

    // One handler takes each GET and POST, so requests to unknown paths are recorded too before
    // they get 404. It captures this, so the object must stay at its address; the fixture holds
    // hosts through unique_ptr.
    explicit PermissiveHost(const TestTlsFiles& Tls) : m_server(Tls.CertFile, Tls.KeyFile)
    {
        auto any = [this](const httplib::Request& q, httplib::Response& a) { dispatch(q, a); };
        m_server.server().Get(R"(/.*)", any);
        m_server.server().Post(R"(/.*)", any);
        // A short keep-alive ends idle connections after a second, so a server being stopped does
        // not wait long for them.
        m_server.server().set_keep_alive_timeout(1);
        // Headers and body leave at once (no 40 ms wait for the client's delayed acknowledgement).
        m_server.server().set_tcp_nodelay(true);
    }
    bool Start() { return m_server.Start(); }
    // "https://127.0.0.1:<port>", as the list gives a host.
    QString Name() const { return m_server.Url(); }

    QByteArray Health = R"({"code":0,"description":"ok","avgTimeMs":12})";
    // Atomic, as the test may change it while server threads are answering.
    std::atomic<int> HealthDelayMs = 0;
    // Set before the first request.
    TCodeAnswer CodeAnswer = [](const QString& Code) {
        return QJsonObject{{QStringLiteral("cis"), Code}, {QStringLiteral("found"), true}, {QStringLiteral("valid"), true},
                           {QStringLiteral("verified"), true}};
    };
    // Sets the status alone: the body with the codes' answers is sent with an error status as
    // well.
    std::atomic<int> CheckStatus = 200;

    // Gives a copy made under the lock, so the test can walk it while requests still arrive. An
    // empty Tail matches every path, because any string ends with the empty one.
    QList<TPermissiveRequest> Requests(const QString& Tail = QString()) const
    {
        const QMutexLocker l(&m_lock);
        QList<TPermissiveRequest> r;
        for (const TPermissiveRequest& q : m_requests)
            if (q.Path.endsWith(Tail))
                r << q;
        return r;
    }
    // The codes of each "codes/check" request in turn.
    QList<QStringList> CheckedBatches() const
    {
        // Parsing works on the copy from Requests, outside the lock. Requests for A and B, then
        // for C, give {{A, B}, {C}}; a body that is not JSON gives an empty batch, so the number
        // of batches still equals the number of requests.
        QList<QStringList> r;
        for (const TPermissiveRequest& q : Requests(QStringLiteral("codes/check"))) {
            QStringList codes;
            for (const QJsonValue& v : QJsonDocument::fromJson(q.Body).object().value(QStringLiteral("codes")).toArray())
                codes << v.toString();
            r << codes;
        }
        return r;
    }

private:
    // Runs on the server's threads, possibly several at once: it records the request under the
    // lock, then answers by exact path.
    void dispatch(const httplib::Request& q, httplib::Response& a)
    {
        // The values follow the field order of TPermissiveRequest, so moving a field there means
        // moving it here. A missing header reads as an empty string.
        TPermissiveRequest r{QString::fromStdString(q.path), QByteArray::fromStdString(q.body),
                             QString::fromStdString(q.get_header_value("X-API-KEY")),
                             QString::fromStdString(q.get_header_value("Authorization")), q.has_header("X-API-KEY")};
        {
            // Recorded before the answer and the delay, so a test sees a slow health check while
            // it is still pending. The block frees the lock before the sleep, which would
            // otherwise hold up Requests and the other handlers.
            const QMutexLocker l(&m_lock);
            m_requests << r;
        }
        if (r.Path == QLatin1String("/api/v4/true-api/cdn/health/check")) {
            if (HealthDelayMs)
                QThread::msleep(HealthDelayMs);
            a.set_content(Health.toStdString(), "application/json");
            return;
        }
        if (r.Path == QLatin1String("/api/v4/true-api/codes/check")) {
            a.status = CheckStatus;
            QJsonArray codes;
            // Answers keep the order of the codes sent, one for each. A test's CodeAnswer runs
            // here on a server thread, not on the test's own.
            for (const QJsonValue& v : QJsonDocument::fromJson(r.Body).object().value(QStringLiteral("codes")).toArray())
                codes << CodeAnswer(v.toString());
            a.set_content(QJsonDocument(QJsonObject{{QStringLiteral("code"), 0},
                                                    {QStringLiteral("codes"), codes},
                                                    {QStringLiteral("reqId"), QStringLiteral("R")}})
                              .toJson(QJsonDocument::Compact)
                              .toStdString(),
                          "application/json");
            return;
        }
        a.status = 404;
    }

    TestHttpServer m_server;
    // Mutable so that the const readers can lock it.
    mutable QMutex m_lock;
    QList<TPermissiveRequest> m_requests;
};

// The content-delivery service: "cdn/info" lists Hosts.
class PermissiveCdn
{
public:
    explicit PermissiveCdn(const TestTlsFiles& Tls) : m_server(Tls.CertFile, Tls.KeyFile)
    {
        // Counting comes before the path check, so a GET to a wrong path also raises Count and
        // replaces the remembered key, although its answer is 404.
        m_server.server().Get(R"(/.*)", [this](const httplib::Request& q, httplib::Response& a) {
            {
                const QMutexLocker l(&m_lock);
                ++m_count;
                m_apiKey = QString::fromStdString(q.get_header_value("X-API-KEY"));
            }
            if (q.path != "/api/v4/true-api/cdn/info") {
                a.status = 404;
                return;
            }
            QJsonArray hosts;
            for (const QString& h : Hosts)
                hosts << QJsonObject{{QStringLiteral("host"), h}};
            // An Answer that is not empty is sent as it stands, which lets a test return a
            // malformed or unusual list. An empty one means the list built from Hosts.
            a.set_content(Answer.isEmpty() ? QJsonDocument(QJsonObject{{QStringLiteral("hosts"), hosts}})
                                                 .toJson(QJsonDocument::Compact)
                                                 .toStdString()
                                           : Answer.toStdString(),
                          "application/json");
        });
        m_server.server().set_keep_alive_timeout(1);
    }
    bool Start() { return m_server.Start(); }
    QString Url() const { return m_server.Url(); }
    int Count() const
    {
        const QMutexLocker l(&m_lock);
        return m_count;
    }
    // The key of the latest request; empty when that request had no such header or none has come
    // yet.
    QString ApiKey() const
    {
        const QMutexLocker l(&m_lock);
        return m_apiKey;
    }

    // The handler reads this without m_lock, so changing it during a request would be a data race.
    QStringList Hosts; // set before requests
    QByteArray Answer; // replaces the list when set

private:
    TestHttpServer m_server;
    mutable QMutex m_lock;
    int m_count = 0;
    QString m_apiKey;
};

// Made on the first call and shared by all servers of the process, so one CA file covers the
// content-delivery service and the hosts alike. The directory is static too, and declared first,
// because the certificate files must outlast each server and transfer that reads them.
inline const TestTlsFiles& PermissiveTls()
{
    static QTemporaryDir dir;
    static const TestTlsFiles tls = MakeTestTls(dir.path());
    return tls;
}

// SetUp prepares the client's way to a host: the token comes from the database, the service's
// address from the settings, and the hosts from that service's list. The list starts empty; a test
// fills it with StartHosts or DeadHost before its first request.
class PermissiveTest : public TempAppFolder
{
protected:
    static constexpr const char* Token = "perm-token-7f3a";

    void SetUp() override
    {
        TempAppFolder::SetUp();
        // The host table is static and outlives a fixture. Hosts left from an earlier test would
        // point at ports that are closed by now, hence the reset here and again in TearDown.
        TGisMTCashUtils::ResetHostTable();
        ca = std::make_unique<TScopedSetting<QString>>(SetCurlCaFile, PermissiveTls().CaFile);
        // Both connections must name the same file before Connect opens them.
        dm.UIBDB()->setDatabaseName(base.path());
        dm.FibDB()->setDatabaseName(base.path());
        dm.Connect(false);
        Storage = FibExecSQL(QStringLiteral("insert into orgs (name, is_storage, inn) values ('Аптека', 1, '7700000001') "
                                            "returning id"),
                             {}, &base.db())
                      .toLongLong();
        // The end lies a day ahead, so the token stays valid throughout the test.
        FibExecSQL(QStringLiteral("insert into orgs_tokens (id_orgs, token, token_type, dt_end) values (?, ?, "
                                  "'GISMT_CASH', dateadd(1 day to current_timestamp))"),
                   {Storage, QString::fromLatin1(Token)}, &base.db());
        cdn = std::make_unique<PermissiveCdn>(PermissiveTls());
        // Stops SetUp when the server cannot start, as the address written below would lead
        // nowhere.
        ASSERT_TRUE(cdn->Start());
        AppIniFile().WriteString(QStringLiteral("HTTP_GISMT"), QStringLiteral("CdnInfoHost"), cdn->Url());
        AppIniFile().SetCurrentStorage(Storage);
        TGisMTCashUtils::SetServerTimeout(5);
    }

    void TearDown() override
    {
        TGisMTCashUtils::ResetHostTable();
        FreeAppIniFile();
    }

    // Hosts started and listed in order.
    QList<PermissiveHost*> StartHosts(int Count)
    {
        // The pointers returned do not own the hosts. They stay valid when the vector grows,
        // because it moves the unique_ptrs and not the hosts themselves. A second call adds to the
        // hosts already listed.
        QList<PermissiveHost*> r;
        for (int i = 0; i < Count; ++i) {
            hosts.push_back(std::make_unique<PermissiveHost>(PermissiveTls()));
            EXPECT_TRUE(hosts.back()->Start());
            cdn->Hosts << hosts.back()->Name();
            r << hosts.back().get();
        }
        return r;
    }
    // A listed host whose port refuses connections.
    QString DeadHost()
    {
        // Starting the server gives it a real port; destroying it closes that port. The name is
        // taken in between, since it has to be read while the server exists.
        auto h = std::make_unique<PermissiveHost>(PermissiveTls());
        EXPECT_TRUE(h->Start());
        const QString name = h->Name();
        h.reset();
        cdn->Hosts << name;
        return name;
    }
    QString token() const { return QString::fromLatin1(Token); }

    qint64 Storage = 0;
    std::unique_ptr<TScopedSetting<QString>> ca;
    // Declared before dm, so it is destroyed after it: the data module lets go of the database
    // before the temporary database is removed.
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    std::unique_ptr<PermissiveCdn> cdn;
    std::vector<std::unique_ptr<PermissiveHost>> hosts;
};

#endif // MARKING_TESTS_PERMISSIVESTANDIN_H
