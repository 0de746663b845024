// The fixture of the local HTTP service's tests: a data module connected to the suite's database
// with the service listening on 127.0.0.1 at a port the system gives, users of DB_USERS to log in
// with, and requests sent by a real HTTP client or by curl.
#ifndef DATAMODULE_TESTS_DMHTTPSERVERTEST_H
#define DATAMODULE_TESTS_DMHTTPSERVERTEST_H

#include "datamodule/DBMainUnitHttpServer.h"
#include "datamodule/DBMainUnitHttpTls.h"

#include "core/ScopedValue.h"
#include "core/kmVariants.h"
#include "datamodule/tests/DMLookupTest.h"
#include "dbkit/kmUtilsDataSet.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "services/kmStringCrypt.h"
#include "testkit/Printers.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <gtest/gtest.h>
#include <httplib.h>
#include <atomic>
#include <thread>

namespace HttpServerTest {

// Users: 3000000001 "Кассир" of group 10, which holds the cash right; 3000000002 "Гость" of group
// 11, which holds none; "Бездомный" without a group; "Отключённый" switched off; "Заблокированный"
// of the disabled group 12.
constexpr qint64 Cashier = 3000000001LL;
const QString CashierName = QStringLiteral("Кассир");
const QString Password = QStringLiteral("пароль \"1\"");

struct TAnswer
{
    int status = 0;
    QString body;
    std::string authenticate;
    QJsonObject json() const { return QJsonDocument::fromJson(body.toUtf8()).object(); }
    QString text() const { return json().value(QStringLiteral("RESULT_TEXT")).toString(); }
};

inline QString toBase64(const QString& text) { return QString::fromLatin1(text.toUtf8().toBase64()); }

// The retail check writer as the cash desk registers it: what it was handed and what it answers.
struct TCashWriter : ICashDocWriter
{
    std::atomic<int> calls{0};
    TCashDocParams params;
    int rows = 0;
    TCashDocResult result{4000000007LL, false, 0};
    TCashDocResult SaveCashDoc(TClientDataSet& Rows, const TCashDocParams& Params) override
    {
        ++calls;
        params = Params;
        rows = Rows.RecordCount();
        return result;
    }
};

// A check's row: goods, batch (0: none), quantity and its denominator.
struct TCheckRow
{
    qint64 goods = 5, batch = 3000000100LL;
    double quantity = 1;
    qint64 denominator = 1;
};

struct TCardsQuery : ICardsQuery
{
    TCardsQueryParams params;
    QString fail;
    void LoadCardsQuery(TDM&, TClientDataSet& Destination, const TCardsQueryParams& Params) override
    {
        if (!fail.isEmpty())
            throw Exception(fail);
        params = Params;
        Destination.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
        Destination.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        Destination.CreateDataSet();
        Destination.AppendRecord({qlonglong(5000000001LL), QStringLiteral("Анальгин")});
        Destination.AppendRecord({qlonglong(5000000002LL), QStringLiteral("Аспирин")});
    }
};

} // namespace HttpServerTest

using namespace HttpServerTest;

class DMHttpServerTest : public DMLookupTest
{
protected:
    void SetUp() override
    {
        DMLookupTest::SetUp();
        clear({QStringLiteral("db_users"), QStringLiteral("db_users_groups")});
        for (const QVariantList& g : QList<QVariantList>{{10, 0}, {11, 0}, {12, 1}})
            exec(QStringLiteral("insert into db_users_groups (id, isdisabled) values (?, ?)"), g);
        addUser(Cashier, CashierName, Password, 10);
        addUser(3000000002LL, QStringLiteral("Гость"), Password, 11);
        addUser(3000000003LL, QStringLiteral("Бездомный"), Password, VarNull());
        addUser(3000000004LL, QStringLiteral("Отключённый"), Password, 10, 1);
        addUser(3000000005LL, QStringLiteral("Заблокированный"), Password, 12);
        addUser(3000000006LL, QStringLiteral("Архив"), Password, 10);
        host.Rights.insert(10, QStringLiteral("OPER:CASH_INVOICES"));
        host.ArchiveOperator = QStringLiteral("Архив");
        // Failed log-ins cost no pause here; the pause has a test of its own.
        workstation(QStringLiteral("httpserver"), QStringLiteral("LoginDelayMs"), QStringLiteral("0"));
        // The certificate and key of HTTPS, made here as the service makes them on first use.
        ASSERT_TRUE(tlsDir.isValid());
        tls = HttpService::LoadTlsIdentity(QString(), QString(), tlsDir.path());
        workstation(QStringLiteral("httpserver"), QStringLiteral("CertFile"), tlsDir.filePath(QStringLiteral("httpserver.crt")));
        workstation(QStringLiteral("httpserver"), QStringLiteral("KeyFile"), tlsDir.filePath(QStringLiteral("httpserver.key")));
        switchTo(true, QStringLiteral("0"));
        port = dm->HttpServer().ListeningPort();
        ASSERT_GT(port, 0);
    }

    static void addUser(qint64 id, const QString& name, const QString& password, const QVariant& group,
                        int disabled = 0)
    {
        exec(QStringLiteral("insert into db_users (id, name, pass, id_db_users_groups, isdisabled) values (?, ?, ?, ?, ?)"),
             {id, name, EncryptStr(password, UserPasswordKey()), group, disabled});
    }

    void switchTo(bool active, const QString& portText, const QString& address = QString())
    {
        workstation(QStringLiteral("httpserver"), QStringLiteral("Active"), active ? QStringLiteral("1") : QStringLiteral("0"));
        workstation(QStringLiteral("httpserver"), QStringLiteral("Port"), portText);
        if (!address.isEmpty())
            workstation(QStringLiteral("httpserver"), QStringLiteral("Address"), address);
        dm->HttpServer().CheckHTTPServer();
    }

    TAnswer call(const QString& path, const std::optional<QString>& body, const QString& user = CashierName,
                 const QString& password = Password, const std::string& method = "POST") const
    {
        httplib::Client client("127.0.0.1", port);
        // A guard against a hang only: a busy machine may answer late.
        client.set_connection_timeout(120, 0);
        client.set_read_timeout(300, 0);
        client.set_write_timeout(300, 0);
        if (!user.isEmpty())
            client.set_basic_auth(user.toStdString().c_str(), password.toStdString().c_str());
        const std::string p = path.toStdString();
        const std::string b = body ? body->toStdString() : std::string();
        httplib::Result r = method == "GET"      ? client.Get(p.c_str())
                            : method == "PUT"    ? client.Put(p.c_str(), b, "application/json")
                            : method == "DELETE" ? client.Delete(p.c_str(), b, "application/json")
                                                 : client.Post(p.c_str(), b, "application/json");
        TAnswer a;
        if (!r)
            return a;
        a.status = r->status;
        a.body = QString::fromStdString(r->body);
        a.authenticate = r->get_header_value("WWW-Authenticate");
        return a;
    }

    // A POST whose headers announce a body of Length bytes, sent without the body; the answer as
    // the service gives it before it reads any of the body.
    TAnswer headersOnly(const QString& path, qint64 Length) const
    {
        QTcpSocket socket;
        socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(port));
        TAnswer a;
        // Long guards: a busy machine may take its time, the answer comes all the same.
        if (!socket.waitForConnected(120000))
            return a;
        const QByteArray login = (CashierName + u':' + Password).toUtf8().toBase64();
        socket.write("POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Basic " + login
                     + "\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(Length) + "\r\n\r\n");
        QByteArray answer;
        int headerEnd = -1;
        qint64 bodyLength = -1;
        while (socket.waitForReadyRead(120000) || socket.bytesAvailable() > 0) {
            answer += socket.readAll();
            if (headerEnd < 0 && (headerEnd = int(answer.indexOf("\r\n\r\n"))) >= 0) {
                for (const QByteArray& line : answer.left(headerEnd).split('\n'))
                    if (line.toLower().startsWith("content-length:"))
                        bodyLength = line.mid(15).trimmed().toLongLong();
            }
            if (headerEnd >= 0 && bodyLength >= 0 && answer.size() >= headerEnd + 4 + bodyLength)
                break;
        }
        if (headerEnd < 0)
            return a;
        a.status = answer.left(answer.indexOf("\r\n")).split(' ').value(1).toInt();
        a.body = QString::fromUtf8(answer.mid(headerEnd + 4, bodyLength < 0 ? -1 : bodyLength));
        return a;
    }

    // What a check refers to: storage 100, goods 5 and 6, basis 1, batch 3000000100 of goods 5 and
    // 3000000101 of goods 6, coupon 601, coupon type 701, payment 801.
    static void addCheckReferences()
    {
        clear({QStringLiteral("out_invoices_marks"), QStringLiteral("out_invoices_rows"), QStringLiteral("discount_coupons"),
               QStringLiteral("out_invoices"), QStringLiteral("in_invoices_marks"), QStringLiteral("in_invoices_rows"),
               QStringLiteral("in_payments"), QStringLiteral("in_invoices"), QStringLiteral("discount_coupon_types"),
               QStringLiteral("doc_reasons"), QStringLiteral("cards"), QStringLiteral("goods"), QStringLiteral("orgs")});
        exec(QStringLiteral("insert into orgs (id, name, is_storage) values (100, 'Склад', 1)"));
        exec(QStringLiteral("insert into doc_reasons (id, code, name) values (1, '01', 'Розница')"));
        exec(QStringLiteral("insert into goods (id, code, name) values (5, 'G5', 'Анальгин')"));
        exec(QStringLiteral("insert into goods (id, code, name) values (6, 'G6', 'Аспирин')"));
        exec(QStringLiteral("insert into in_invoices (id, date_doc, number_doc, id_storage, doc_status) "
                            "values (3000000010, current_date, '1', 100, 1)"));
        for (const QVariantList& row : QList<QVariantList>{{3000000100LL, 5}, {3000000101LL, 6}})
            exec(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, price) "
                                "values (?, 3000000010, ?, 10, 12.5)"),
                 row);
        exec(QStringLiteral("insert into discount_coupons (id, guid) values (601, 'C-601')"));
        exec(QStringLiteral("insert into discount_coupon_types (id, min_summary) values (701, 0)"));
        exec(QStringLiteral("insert into in_payments (id, date_doc, id_storage) values (801, current_date, 100)"));
    }

    static QString checkPacket(const QList<TCheckRow>& Rows = {TCheckRow()})
    {
        TClientDataSet rows;
        rows.FieldDefs().Add(QStringLiteral("ID"), ftLargeint);
        rows.FieldDefs().Add(QStringLiteral("ID_GOODS"), ftLargeint);
        rows.FieldDefs().Add(QStringLiteral("QUANTITY"), ftFloat);
        rows.FieldDefs().Add(QStringLiteral("QUANTITY_DNMR"), ftLargeint);
        rows.CreateDataSet();
        for (const TCheckRow& r : Rows)
            rows.AppendRecord({r.batch == 0 ? QVariant() : QVariant(qlonglong(r.batch)), qlonglong(r.goods), r.quantity,
                               qlonglong(r.denominator)});
        return DataSetToBase64(&rows);
    }
    // A check body of the rows at storage 100 with the further members given.
    static QString checkBody(const QString& Extra = QString(), const QList<TCheckRow>& Rows = {TCheckRow()})
    {
        return QStringLiteral("{\"DataSet\":\"%1\",\"STORAGE\":100%2}").arg(checkPacket(Rows), Extra);
    }

    // curl (the program) with the cashier's log-in; the answer's body.
    QByteArray curl(const QString& path, const QString& body) const
    {
        QProcess p;
        p.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-u"), CashierName + u':' + Password,
                                          QStringLiteral("--data-binary"), body,
                                          QStringLiteral("http://127.0.0.1:%1%2").arg(port).arg(path)});
        p.waitForFinished(30000);
        return p.readAllStandardOutput();
    }

    int port = 0;
    QTemporaryDir tlsDir;
    HttpService::TTlsIdentity tls;
};


#endif // DATAMODULE_TESTS_DMHTTPSERVERTEST_H
