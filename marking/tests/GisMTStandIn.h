// A stand-in of the GIS MT true API on 127.0.0.1 over HTTPS, and a fixture with a data module, a
// head organisation (with a GOST certificate in the user's store) and its branch, and the client's
// host pointing at the stand-in.
//
// The stand-in signs in ("auth/key" gives a uuid and data, "auth/simpleSignIn" a token whose
// expiry the test chooses) and refuses any other request without a token it issued with 401. A
// test scripts answers of a path (with its query) in turn, or takes requests over with a handler.
#ifndef MARKING_TESTS_GISMTSTANDIN_H
#define MARKING_TESTS_GISMTSTANDIN_H

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "marking/GisMTUtilsUnit.h"
#include "marking/MarkingRegistration.h"
#include "services/CurlTransfer.h"
#include "services/kmCertificateEngineUnit.h"
#include "shell/IniUnit.h"
#include "testkit/GostTestKey.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestHttpServer.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QSet>
#include <QThread>
#include <functional>
#include <map>
#include <memory>

struct TGisMTRequest
{
    QString Method;
    QString Target; // path and query as sent
    QByteArray Body;
    QString Authorization;
};

// The defaults make an empty 200 answer; a test can give just the status and body as a braced
// pair.
struct TGisMTAnswer
{
    int Status = 200;
    QByteArray Body;
    // Sleeps in the thread that serves the request, outside the lock, so other requests can go on.
    int DelayMs = 0;
};

class GisMTStandIn
{
public:
    using THandler = std::function<bool(const TGisMTRequest& Request, TGisMTAnswer& Answer)>;

    // The members of the sign-in answer besides uuidToken ("expireDate", "expires_in").
    QJsonObject SignInExtra{{QStringLiteral("expires_in"), 36000}};
    // Contains quotes, so the client must unescape the JSON to get the exact text to sign.
    QByteArray KeyData = "data-to-sign-\"1\"";

    explicit GisMTStandIn(const TestTlsFiles& Tls) : m_server(Tls.CertFile, Tls.KeyFile)
    {
        // GET and POST of any path reach the same function, so the rules are in one place.
        auto any = [this](const httplib::Request& q, httplib::Response& a) { dispatch(q, a); };
        m_server.server().Get(R"(/.*)", any);
        m_server.server().Post(R"(/.*)", any);
        m_server.server().set_keep_alive_timeout(1);
    }

    bool Start() { return m_server.Start(); }
    QString Url(const QString& Path = QString()) const { return m_server.Url(Path); }

    // Answers of Target (below "/api/v<n>/true-api/" or absolute from "/"), in turn.
    void Script(const QString& Target, const QList<TGisMTAnswer>& Answers)
    {
        const QMutexLocker l(&m_lock);
        // Adds to the answers already waiting for the path; they are not replaced.
        m_script[Target] += Answers;
    }
    void SetHandler(THandler Handler)
    {
        const QMutexLocker l(&m_lock);
        m_handler = std::move(Handler);
    }
    QList<TGisMTRequest> Requests(const QString& Part = QString()) const
    {
        const QMutexLocker l(&m_lock);
        QList<TGisMTRequest> r;
        // An empty Part matches every request. Refused requests are included, since recording
        // comes before the token check.
        for (const TGisMTRequest& q : m_requests)
            if (q.Target.contains(Part))
                r << q;
        return r;
    }
    // Counts the requests to the sign-in path, including those given a scripted answer.
    int SignIns() const { return int(Requests(QStringLiteral("auth/simpleSignIn")).size()); }
    QStringList Issued() const
    {
        const QMutexLocker l(&m_lock);
        // Taken from a set, so the order is not the order of issue.
        return QStringList(m_tokens.begin(), m_tokens.end());
    }

    static QJsonObject Object(const QByteArray& Body) { return QJsonDocument::fromJson(Body).object(); }

private:
    void dispatch(const httplib::Request& q, httplib::Response& a)
    {
        TGisMTRequest r{QString::fromStdString(q.method), QString::fromStdString(q.target),
                        QByteArray::fromStdString(q.body), QString::fromStdString(q.get_header_value("Authorization"))};
        std::optional<TGisMTAnswer> scripted;
        THandler handler;
        {
            // The handler is copied and the lock released before it is called. The mutex is not
            // recursive, so a handler that calls Requests(), or tokenValid() below, would
            // otherwise wait for itself.
            const QMutexLocker l(&m_lock);
            m_requests << r;
            // "/api/v4/true-api/cises/info?pg=milk" becomes "cises/info?pg=milk"; a path without
            // that part gives an empty key.
            const QString below = r.Target.section(QStringLiteral("/true-api/"), 1);
            for (const QString& key : {r.Target, below}) {
                auto it = m_script.find(key);
                // The full target is tried first and one answer at most is taken. This happens
                // before the token check, so a request refused with 401 uses up its answer. An
                // emptied list falls through to the handler.
                if (!scripted && it != m_script.end() && !it->second.isEmpty())
                    scripted = it->second.takeFirst();
            }
            handler = m_handler;
        }
        TGisMTAnswer answer;
        // A scripted answer replaces the built-in sign-in, which lets a test make signing in fail.
        if (r.Target == QLatin1String("/api/v3/true-api/auth/key") && !scripted) {
            answer.Body = QJsonDocument(QJsonObject{{QStringLiteral("uuid"), QStringLiteral("uuid-1")},
                                                    {QStringLiteral("data"), QString::fromUtf8(KeyData)}})
                              .toJson(QJsonDocument::Compact);
        } else if (r.Target == QLatin1String("/api/v3/true-api/auth/simpleSignIn") && !scripted) {
            const QMutexLocker l(&m_lock);
            const QString t = QStringLiteral("tok-%1").arg(++m_issued);
            m_tokens.insert(t);
            QJsonObject o = SignInExtra;
            o.insert(QStringLiteral("uuidToken"), t);
            answer.Body = QJsonDocument(o).toJson(QJsonDocument::Compact);
        } else if (!r.Target.contains(QLatin1String("/auth/")) && !tokenValid(r)) {
            answer.Status = 401;
        } else if (scripted) {
            answer = *scripted;
        } else if (!(handler && handler(r, answer))) {
            // Reached when there is no handler or it returns false, so a handler can leave paths
            // that are not its own.
            answer.Status = 404;
        }
        if (answer.DelayMs)
            QThread::msleep(answer.DelayMs);
        a.status = answer.Status;
        a.set_content(answer.Body.toStdString(), "application/json");
    }

    bool tokenValid(const TGisMTRequest& r)
    {
        const QMutexLocker l(&m_lock);
        // 7 is the length of "Bearer " with its space.
        return r.Authorization.startsWith(QLatin1String("Bearer ")) && m_tokens.contains(r.Authorization.mid(7));
    }

    TestHttpServer m_server;
    mutable QMutex m_lock;
    QList<TGisMTRequest> m_requests;
    std::map<QString, QList<TGisMTAnswer>> m_script;
    THandler m_handler;
    QSet<QString> m_tokens;
    int m_issued = 0;
};

// What the client journals, as the program's journal receives it.
class TRecordedMarksJournal : public TGisMTUtils::IGisMTMarksJournal
{
public:
    struct TEntry
    {
        bool IsOut;
        qint64 ID_MARK;
        QString DOC_ID, DOC_TYPE, OPER_TEXT;
        int OPER_RESULT;
        QString OPER_RESULT_TEXT;
    };
    void CheckMarksIO(bool IsOut, qint16, qint64 ID_MARK, const QString& DOC_ID, const QString&, const QDateTime&,
                      const QString& DOC_TYPE, const QDateTime&, const QString& OPER_TEXT, qint16 OPER_RESULT,
                      const QString& OPER_RESULT_TEXT) override
    {
        // Filled by position, so the order must match the members of TEntry; the unnamed
        // parameters are dropped.
        Entries << TEntry{IsOut, ID_MARK, DOC_ID, DOC_TYPE, OPER_TEXT, OPER_RESULT, OPER_RESULT_TEXT};
    }
    QList<TEntry> Entries;
};

class GisMTTest : public TempAppFolder
{
protected:
    // The same ids are written out in the inserts of SetUp, so the two must change together.
    static constexpr qint64 Head = 100, Branch = 101, Other = 200;

    void SetUp() override
    {
        RegisterMarking();
        TempAppFolder::SetUp();
        // Static, so the certificates are made once for the whole run and their folder stays until
        // the program ends. The folder must come first, as the files are written into it.
        static QTemporaryDir tlsDir;
        static const TestTlsFiles shared = MakeTestTls(tlsDir.path());
        ca = std::make_unique<TScopedSetting<QString>>(SetCurlCaFile, shared.CaFile);
        standIn = std::make_unique<GisMTStandIn>(shared);
        ASSERT_TRUE(standIn->Start());
        // Both database objects must name the temporary database before the connection is made.
        dm.UIBDB()->setDatabaseName(base.path());
        dm.FibDB()->setDatabaseName(base.path());
        dm.Connect(false);
        exec(QStringLiteral("insert into orgs (id, name, is_storage, inn) values (100, 'Головная', 1, '7700000001')"));
        // The branch has no INN of its own, just a link to its head organisation.
        exec(QStringLiteral("insert into orgs (id, name, is_storage, id_parent_org) values (101, 'Филиал', 1, 100)"));
        exec(QStringLiteral("insert into orgs (id, name, inn) values (200, 'Покупатель', '7700000002')"));
        const TGostTestKey& k = GostTestKey();
        // Certificate and key go into one file of the store; the thumbprint written below ties
        // that certificate to the head organisation.
        writeFile(CurrentUserCertificateStore() + QStringLiteral("gismt.pem"), readFile(k.CertFile) + readFile(k.KeyFile));
        AppIniFile().WriteString(QStringLiteral("HTTP_GISMT"), QStringLiteral("ApiHost"), standIn->Url(QStringLiteral("/")));
        AppIniFile().SetMDLPThumbPrint(Head, k.Thumb);
    }

    void TearDown() override
    {
        FreeAppIniFile();
        standIn.reset();
    }

    void exec(const QString& SQL, const QVariantList& Values = {}) { FibExecSQL(SQL, Values, &base.db()); }
    QVariant value(const QString& SQL, const QVariantList& Values = {}) { return dm.QueryValue(SQL, Values); }

    std::unique_ptr<TScopedSetting<QString>> ca;
    std::unique_ptr<GisMTStandIn> standIn;
    TempDatabase base;
    // Declared after the database, so it is destroyed while the database still exists.
    TDM dm{QCoreApplication::instance()};
    TRecordedMarksJournal journal;
    // Must follow journal, whose address it holds: members are destroyed in reverse order, so the
    // registration goes first.
    const TRegistration<TGisMTUtils::IGisMTMarksJournal> journalRegistration{&journal};
};

#endif // MARKING_TESTS_GISMTSTANDIN_H
