// A stand-in MDLP API on 127.0.0.1 over HTTPS, and a fixture with a data module, an organisation
// registered in MDLP, a GOST certificate in the user's store and the client's settings pointing at
// the stand-in.
//
// The stand-in signs in ("auth", "token", "auth/logout"), accepts documents (small, and large by
// the link it gives), serves documents and tickets by links, lists the journals of incoming and
// outgoing documents ("documents/income", "documents/outcome": filter by document_id and
// doc_type, newest first, paged by start_from and count), and refuses a request without a token it issued with
// 401. A test scripts answers of a path in advance (a queue, used up first) or
// takes whole requests over with a handler of its own.
#ifndef MDLP_TESTS_MDLPSTANDIN_H
#define MDLP_TESTS_MDLPSTANDIN_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "mdlp/MDLPUtilsUnit.h"
#include "services/CurlTransfer.h"
#include "services/kmCertificateEngineUnit.h"
#include "services/kmStringCrypt.h"
#include "shell/IniUnit.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestHttpServer.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QProcess>
#include <QSet>
#include <algorithm>
#include <QThread>
#include <functional>
#include <map>
#include <memory>

// Plays the MDLP server inside the test process and prepares the database, certificate and
// settings that lead the client to it. Each GET, POST or PUT enters one dispatcher, which records
// it and then tries a fixed order of sources: scripted sign-in answers, built-in sign-in, file
// links, the token check, other scripted answers, the test's handler and the built-in document
// answers. Server threads and the test thread share the queues, tokens, documents and journals, so
// these are reached under one mutex. The fixture starts the server before writing its address to
// the settings, because the port is part of it.
struct TStandInRequest
{
    QString Method;
    QString Path;
    QByteArray Body;
    QString Authorization;
    QString ContentType;
};

// A default-built answer is a 200 with an empty JSON-typed body. DelayMs is a pause on the
// server's side before a scripted answer that has passed the token check, useful for a slow reply.
struct TStandInAnswer
{
    int Status = 200;
    QByteArray Body;
    QByteArray ContentType = "application/json";
    int DelayMs = 0;
};

class MDLPStandIn
{
public:
    using THandler = std::function<bool(const TStandInRequest& Request, httplib::Response& Answer)>;

    QString ClientId = QStringLiteral("client-1");
    // The quote and the backslash must survive the client's JSON escaping, because auth() compares
    // the decoded value with this one.
    QString ClientSecret = QStringLiteral("se\"cret\\1");

    explicit MDLPStandIn(const TestTlsFiles& Tls) : m_server(Tls.CertFile, Tls.KeyFile)
    {
        // The lambda holds "this", so the object must stay in place while the server runs. The
        // pattern matches every path, which leaves the routing to dispatch(), where requests are
        // also recorded.
        auto any = [this](const httplib::Request& q, httplib::Response& a) { dispatch(q, a); };
        const char* all = R"(/.*)";
        m_server.server().Get(all, any);
        m_server.server().Post(all, any);
        m_server.server().Put(all, any);
        // An idle connection does not keep the server's end waiting.
        m_server.server().set_keep_alive_timeout(1);
        // An answer's header and body leave at once, not 40 ms apart behind the client's delayed ACK.
        m_server.server().set_tcp_nodelay(true);
    }

    // Call this before Host() or Url(), which build addresses from the server's port.
    bool Start() { return m_server.Start(); }
    QString Host() const { return QStringLiteral("127.0.0.1:%1").arg(m_server.Port()); }
    QString Url(const QString& Path) const { return m_server.Url(Path); }

    // Answers of Path (below "/api/v1/" or absolute from "/"), given in turn before any other.
    void Script(const QString& Path, const QList<TStandInAnswer>& Answers)
    {
        const QMutexLocker l(&m_lock);
        // Answers are added to the end, so repeated calls for a path extend its queue. The key is
        // the full path and must equal the request's path exactly; it is not a prefix.
        m_script[fullPath(Path)] += Answers;
    }
    void SetHandler(THandler Handler)
    {
        const QMutexLocker l(&m_lock);
        // There is one handler at a time: a new one replaces the last, and an empty one brings
        // back the built-in answers.
        m_handler = std::move(Handler);
    }
    // Every request so far whose path begins with Prefix (below "/api/v1/").
    QList<TStandInRequest> Requests(const QString& Prefix = QString()) const
    {
        const QMutexLocker l(&m_lock);
        QList<TStandInRequest> r;
        for (const TStandInRequest& q : m_requests)
            if (q.Path.startsWith(fullPath(Prefix)))
                r << q;
        return r;
    }
    // Counting is by prefix too: "documents/send" also counts "documents/send_large" and
    // "documents/send_finished".
    int Count(const QString& Path) const { return int(Requests(Path).size()); }
    void ClearRequests()
    {
        const QMutexLocker l(&m_lock);
        m_requests.clear();
    }
    // Documents kept for "documents/download/" + id.
    void PutDocument(const QString& Id, const QByteArray& Content)
    {
        const QMutexLocker l(&m_lock);
        // Content stored under an id already in use replaces the earlier content.
        m_documents[Id] = Content;
    }
    // A ticket kept for "documents/" + id + "/ticket" (a 404 while there is none).
    void PutTicket(const QString& Id, const QByteArray& Content)
    {
        const QMutexLocker l(&m_lock);
        // Tickets share the map with documents and are kept apart by the prefix. The ticket of A
        // is stored as "ticket-A", which is also the name its "/files/" link ends with.
        m_documents[QStringLiteral("ticket-") + Id] = Content;
    }
    // An entry of the incoming (or outgoing) journal; an entry with the same document_id is replaced.
    void PutJournalEntry(bool Income, const QJsonObject& Entry)
    {
        const QMutexLocker l(&m_lock);
        QList<QJsonObject>& list = Income ? m_income : m_outcome;
        const QString id = Entry.value(QStringLiteral("document_id")).toString();
        // A replaced entry keeps its place in the list, which decides the order among equal dates.
        // Entries without a document_id compare as empty strings, so a second such entry replaces
        // the first.
        for (QJsonObject& e : list)
            if (e.value(QStringLiteral("document_id")).toString() == id) {
                e = Entry;
                return;
            }
        list << Entry;
    }
    QByteArray Uploaded(const QString& Id) const
    {
        const QMutexLocker l(&m_lock);
        // An id that was never uploaded gives an empty array, the same as an empty upload.
        return m_uploads.value(Id);
    }
    void RevokeTokens()
    {
        const QMutexLocker l(&m_lock);
        // Tokens the client still holds are answered with 401 from now on, while a new sign-in
        // works as before.
        m_tokens.clear();
    }
    int LifeTime = 30;

    // A body that is not a JSON object gives an empty object, so fields read from it take their
    // defaults.
    static QJsonObject Object(const QByteArray& Body) { return QJsonDocument::fromJson(Body).object(); }
    static QByteArray Json(const QJsonObject& O) { return QJsonDocument(O).toJson(QJsonDocument::Compact); }

private:
    static QString fullPath(const QString& Path)
    {
        // "documents/send" becomes "/api/v1/documents/send", while "/files/A" stays as it is.
        return Path.startsWith(u'/') ? Path : QStringLiteral("/api/v1/") + Path;
    }

    void dispatch(const httplib::Request& q, httplib::Response& a)
    {
        TStandInRequest r{QString::fromStdString(q.method), QString::fromStdString(q.path),
                          QByteArray::fromStdString(q.body), QString::fromStdString(q.get_header_value("Authorization")),
                          QString::fromStdString(q.get_header_value("Content-Type"))};
        THandler handler;
        std::optional<TStandInAnswer> scripted;
        {
            const QMutexLocker l(&m_lock);
            // The request is recorded before anything is decided, so refused and failed requests
            // are counted as well.
            m_requests << r;
            auto it = m_script.find(r.Path);
            if (it != m_script.end() && !it->second.isEmpty())
                scripted = it->second.takeFirst();
            // The handler is copied and later called without the lock. It can therefore call
            // PutTicket() or Requests(), which would deadlock on this non-recursive mutex if it
            // were held.
            handler = m_handler;
        }
        const bool signIn = r.Path == QLatin1String("/api/v1/auth") || r.Path == QLatin1String("/api/v1/token");
        // Scripted sign-in answers come before the token check, since a client that is signing in
        // has no token yet.
        if (scripted && signIn) {
            a.status = scripted->Status;
            a.set_content(scripted->Body.toStdString(), scripted->ContentType.toStdString());
            return;
        }
        if (r.Path == QLatin1String("/api/v1/auth"))
            return auth(r, a);
        if (r.Path == QLatin1String("/api/v1/token"))
            return token(r, a);
        // Links are served without a token, unlike the API paths below.
        if (r.Path.startsWith(QLatin1String("/files/")) || r.Path.startsWith(QLatin1String("/upload/")))
            return links(r, a);
        if (!tokenValid(r)) {
            if (scripted) { // not used up by a refused request
                const QMutexLocker l(&m_lock);
                // The answer goes back to the front, so the queue keeps its order and the retry
                // after a new sign-in receives it.
                m_script[r.Path].prepend(*scripted);
            }
            a.status = 401;
            return;
        }
        if (scripted) {
            // The pause is made without the lock, so other requests are served meanwhile.
            if (scripted->DelayMs)
                QThread::msleep(scripted->DelayMs);
            a.status = scripted->Status;
            a.set_content(scripted->Body.toStdString(), scripted->ContentType.toStdString());
            return;
        }
        // A handler that returns false leaves the request to the built-in answers; one that
        // returns true must have filled in the answer itself.
        if (handler && handler(r, a))
            return;
        documents(r, a);
    }

    bool tokenValid(const TStandInRequest& r)
    {
        const QMutexLocker l(&m_lock);
        // The header has to read "token " followed by an issued token; mid(6) skips those six
        // characters.
        return r.Authorization.startsWith(QLatin1String("token ")) && m_tokens.contains(r.Authorization.mid(6));
    }

    void auth(const TStandInRequest& r, httplib::Response& a)
    {
        const QJsonObject o = Object(r.Body);
        if (o.value(QStringLiteral("client_id")).toString() != ClientId
            || o.value(QStringLiteral("client_secret")).toString() != ClientSecret) {
            // A wrong client gets an error description and no code, and the status is not set to
            // an error here. The client has to notice this from the body.
            a.set_content(R"({"error_description":"Неверный клиент"})", "application/json");
            return;
        }
        const QMutexLocker l(&m_lock);
        const QString code = QStringLiteral("code-%1").arg(++m_codes);
        a.set_content(Json({{QStringLiteral("code"), code}}).toStdString(), "application/json");
    }

    void token(const TStandInRequest& r, httplib::Response& a)
    {
        const QJsonObject o = Object(r.Body);
        const QMutexLocker l(&m_lock);
        // The process id and a counter keep tokens distinct between calls and between test
        // processes running at once: process 4242 issues tok-4242-1, then tok-4242-2.
        const QString t = QStringLiteral("tok-%1-%2").arg(QCoreApplication::applicationPid()).arg(++m_issued);
        m_tokens.insert(t);
        a.set_content(Json({{QStringLiteral("token"), t}, {QStringLiteral("life_time"), LifeTime}}).toStdString(),
                      "application/json");
    }

    void links(const TStandInRequest& r, httplib::Response& a)
    {
        const QMutexLocker l(&m_lock);
        // Section 2 onwards is what follows the second slash: "/files/ticket-A" gives "ticket-A"
        // and "/upload/DOC-L" gives "DOC-L".
        const QString id = r.Path.section(u'/', 2);
        // Only a PUT to "/upload/" stores a body, and it goes to a separate map, so an uploaded
        // document cannot be downloaded through "/files/".
        if (r.Method == QLatin1String("PUT") && r.Path.startsWith(QLatin1String("/upload/"))) {
            m_uploads[id] = r.Body;
            return;
        }
        if (!m_documents.contains(id)) {
            a.status = 404;
            return;
        }
        a.set_content(m_documents.value(id).toStdString(), "application/xml");
    }

    void documents(const TStandInRequest& r, httplib::Response& a)
    {
        const QString p = r.Path.mid(8); // below "/api/v1/"
        if (p == QLatin1String("auth/logout")) {
            const QMutexLocker l(&m_lock);
            // dispatch() has already checked this token, so the header is known to have the "token
            // " form.
            m_tokens.remove(r.Authorization.mid(6));
            return;
        }
        // Sending always gives the same id, DOC-S here and DOC-L for large documents. Tests that
        // send several documents can tell them apart by their recorded bodies, not by id.
        if (p == QLatin1String("documents/send")) {
            a.set_content(R"({"document_id":"DOC-S"})", "application/json");
            return;
        }
        if (p == QLatin1String("documents/send_large")) {
            a.set_content(Json({{QStringLiteral("document_id"), QStringLiteral("DOC-L")},
                                {QStringLiteral("link"), Url(QStringLiteral("/upload/DOC-L"))}})
                              .toStdString(),
                          "application/json");
            return;
        }
        if (p == QLatin1String("documents/send_finished")) {
            a.set_content(R"({"request_id":"REQ-1"})", "application/json");
            return;
        }
        if (p == QLatin1String("documents/income") || p == QLatin1String("documents/outcome"))
            return journal(p == QLatin1String("documents/income"), Object(r.Body), a);
        if (p.startsWith(QLatin1String("documents/")) && p.endsWith(QLatin1String("/ticket"))) {
            // Section 1 alone is the id: "documents/A/ticket" gives "A".
            const QString id = p.section(u'/', 1, 1);
            const QMutexLocker l(&m_lock);
            if (!m_documents.contains(QStringLiteral("ticket-") + id)) {
                a.status = 404;
                a.set_content(R"({"error_description":"Квитанция не найдена"})", "application/json");
                return;
            }
            a.set_content(Json({{QStringLiteral("link"), Url(QStringLiteral("/files/ticket-") + id)}}).toStdString(),
                          "application/json");
            return;
        }
        if (p.startsWith(QLatin1String("documents/download/"))) {
            const QString id = p.section(u'/', 2);
            // The link is given without looking the document up, so an unknown id fails only when
            // the link is followed, with a 404 from links().
            a.set_content(Json({{QStringLiteral("link"), Url(QStringLiteral("/files/") + id)}}).toStdString(),
                          "application/json");
            return;
        }
        a.status = 404;
    }

    void journal(bool Income, const QJsonObject& Body, httplib::Response& a)
    {
        const QJsonObject filter = Body.value(QStringLiteral("filter")).toObject();
        const QMutexLocker l(&m_lock);
        QJsonArray found;
        for (const QJsonObject& e : Income ? m_income : m_outcome) {
            bool fits = true;
            // Values are compared as text, so a doc_type of 416 matches "416" whichever side holds
            // the number. Other filter fields are ignored, and an absent one does not restrict the
            // result.
            for (const QString& key : {QStringLiteral("document_id"), QStringLiteral("doc_type")})
                if (filter.contains(key) && filter.value(key).toVariant().toString() != e.value(key).toVariant().toString())
                    fits = false;
            if (fits)
                found << e;
        }
        // Newest first, as MDLP lists them.
        QList<QJsonValue> sorted(found.begin(), found.end());
        // Dates are compared as strings, which orders them correctly when they share one ISO-like
        // format. The stable sort keeps entries of equal date in the order they were added.
        std::stable_sort(sorted.begin(), sorted.end(), [](const QJsonValue& A, const QJsonValue& B) {
            return A[QStringLiteral("date")].toString() > B[QStringLiteral("date")].toString();
        });
        found = QJsonArray();
        for (const QJsonValue& v : sorted)
            found << v;
        const int from = Body.value(QStringLiteral("start_from")).toInt();
        const int count = Body.value(QStringLiteral("count")).toInt(100);
        QJsonArray page;
        // With five matches, start_from 2 and count 2 the page holds the entries at 2 and 3. A
        // start beyond the end gives an empty page.
        for (int i = from; i < found.size() && i < from + count; ++i)
            page << found.at(i);
        // The total is the number of matches before paging, 5 in that case, so the client can tell
        // that more pages follow.
        a.set_content(Json({{QStringLiteral("documents"), page}, {QStringLiteral("total"), int(found.size())}}).toStdString(),
                      "application/json");
    }

    TestHttpServer m_server;
    // Mutable, because const readers such as Requests() and Uploaded() have to lock it too.
    mutable QMutex m_lock;
    QList<TStandInRequest> m_requests;
    std::map<QString, QList<TStandInAnswer>> m_script;
    THandler m_handler;
    QSet<QString> m_tokens;
    QMap<QString, QByteArray> m_documents, m_uploads;
    QList<QJsonObject> m_income, m_outcome;
    int m_codes = 0, m_issued = 0;
};

// The openssl program with its exit code and error output.
inline int RunOpenssl(const QStringList& Arguments, QByteArray* Err = nullptr)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("openssl"), Arguments);
    p.waitForFinished(60000);
    if (Err)
        *Err = p.readAllStandardError();
    // A crashed openssl has no meaningful exit code, so it is reported as -1, which callers
    // comparing with 0 see as a failure.
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

// A GOST key and its certificate, made once per test process.
struct TMDLPTestKey
{
    QString KeyFile, CertFile, Thumb;
};

inline const TMDLPTestKey& MDLPTestKey()
{
    static const TMDLPTestKey key = [] {
        // Static, so the directory and the key files in it outlast this initializer and serve
        // every later test of the process.
        static QTemporaryDir dir;
        TMDLPTestKey k{dir.filePath(QStringLiteral("gost.key")), dir.filePath(QStringLiteral("gost.pem")), {}};
        const QStringList gost{QStringLiteral("-engine"), QStringLiteral("gost")};
        EXPECT_EQ(0, RunOpenssl(QStringList{QStringLiteral("genpkey")} + gost
                                + QStringList{"-algorithm", "gost2012_256", "-pkeyopt", "paramset:A", "-out", k.KeyFile}));
        EXPECT_EQ(0, RunOpenssl(QStringList{QStringLiteral("req")} + gost
                                + QStringList{"-new", "-x509", "-key", k.KeyFile, "-subj", "/CN=mdlp", "-days", "30",
                                              "-out", k.CertFile}));
        // The thumbprint is the SHA-1 of the certificate's DER bytes, so the PEM file is converted
        // first; hashing the PEM text would give another value. It is kept as upper-case hex.
        const QString der = k.CertFile + QStringLiteral(".der");
        EXPECT_EQ(0, RunOpenssl({"x509", "-in", k.CertFile, "-outform", "DER", "-out", der}));
        k.Thumb = QString::fromLatin1(
            QCryptographicHash::hash(TempAppFolder::readFile(der), QCryptographicHash::Sha1).toHex().toUpper());
        return k;
    }();
    return key;
}

class MDLPTest : public TempAppFolder
{
protected:
    static constexpr qint64 Org = 501;

    void SetUp() override
    {
        TempAppFolder::SetUp();
        TMDLPUtils::FreeMDLPTokensDataSet();
        static QTemporaryDir tlsDir;
        // The TLS files are made once and shared by all tests of the process; only the server is
        // new for each test.
        static const TestTlsFiles shared = MakeTestTls(tlsDir.path());
        tls = shared;
        ca = std::make_unique<TScopedSetting<QString>>(SetCurlCaFile, tls.CaFile);
        standIn = std::make_unique<MDLPStandIn>(tls);
        ASSERT_TRUE(standIn->Start());
        dm.UIBDB()->setDatabaseName(base.path());
        dm.FibDB()->setDatabaseName(base.path());
        dm.Connect(false);
        FibExecSQL(QStringLiteral("insert into orgs (id, name, mdlp_sys_id, mdlp_storage_id, mdlp_client_id, "
                                  "mdlp_client_secret) values (?, 'Аптека', 'SYS-1', 'STORE-1', ?, ?)"),
                   {Org, standIn->ClientId, EncryptStr(standIn->ClientSecret, ProgramPasswordKey())}, &base.db());
        const TMDLPTestKey& k = MDLPTestKey();
        // The store gets one PEM file with the certificate followed by its private key. The
        // thumbprint set below for the organisation names this certificate.
        writeFile(CurrentUserCertificateStore() + QStringLiteral("mdlp.pem"),
                  readFile(k.CertFile) + readFile(k.KeyFile));
        AppIniFile().WriteString(QStringLiteral("mdlp"), TMDLPUtils::ApiHostKey, standIn->Host());
        AppIniFile().SetMDLPThumbPrint(Org, k.Thumb);
        AppIniFile().SetMDLPTimeout(10);
    }

    void TearDown() override
    {
        TMDLPUtils::FreeMDLPTokensDataSet();
        FreeAppIniFile();
        standIn.reset();
    }

    // Requests of a kind, counted.
    int Count(const QString& Path) const { return standIn->Count(Path); }

    TestTlsFiles tls;
    std::unique_ptr<TScopedSetting<QString>> ca;
    std::unique_ptr<MDLPStandIn> standIn;
    // Both timings are 50 for as long as the fixture lives, which keeps tests that wait for the
    // server short.
    const TScopedSetting<TMDLPUtils::TMDLPTimings> timings{TMDLPUtils::SetMDLPTimings, {50, 50}};
    TempDatabase base;
    // Declared after the temporary database, so it is destroyed first and does not outlive the
    // database it is connected to.
    TDM dm{QCoreApplication::instance()};
};

#endif // MDLP_TESTS_MDLPSTANDIN_H
