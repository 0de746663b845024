// The local HTTP service against the data module on its own: 1,000 /GETMARKSTATUS round trips over
// HTTP on 127.0.0.1 through the program's client (HttpClientQueryData: the thread's connection
// kept between calls, the user logging in on every request) against the same 1,000 MarkStatus calls made directly on the
// module's open connection, in the same run. Each side is timed three times and the best time
// counts.
// Usage: httpservice_bench [calls]
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "datamodule/DBMainUnitHttpClient.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "services/kmStringCrypt.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Both timed loops turn the call number into a row with i % kRows + 1, so row ids stay within 1 to
// kRows, the range that fill() inserts. Call 999 asks for row 1000 and call 1000 goes back to row
// 1.
constexpr int kRows = 1000;

// Pads the row number with zeros to seven digits, so row 42 ends in "SERIAL0000042". fill() stores
// this text and both timed loops ask for it, so a change here reaches all three together and the
// marks are still found.
QString markOf(int row) { return QStringLiteral("010460700000000121SERIAL%1").arg(row, 7, 10, QLatin1Char('0')); }

class THost : public TBenchHost
{
public:
    // The name matches the user that fill() inserts, and the password is the plain form of the one
    // stored there encrypted.
    void CurrentUserLogin(QString& UserName, QString& Password) override
    {
        UserName = QStringLiteral("bench");
        Password = QStringLiteral("bench");
    }
};

// Inserts the document reason and the user on the database itself, then the invoice with its rows
// and marks in one transaction. The invoice row comes before the rows that carry its id, and each
// row before its mark.
void fill(TFbDatabase& db)
{
    FibExecSQL(QStringLiteral("insert into doc_reasons (id, code) values (1, '01')"), {}, &db);
    // The password column holds the result of EncryptStr under UserPasswordKey(), so it has to
    // change together with the plain password given by THost.
    FibExecSQL(QStringLiteral("insert into db_users (id, name, pass) values (1, 'bench', ?)"),
               {EncryptStr(QStringLiteral("bench"), UserPasswordKey())}, &db);
    TFbTransaction tr(&db);
    tr.setParams(true, false, false);
    FibExecSQLTr(QStringLiteral("insert into in_invoices (id, id_storage, date_doc, date_shipping, id_doc_reasons) "
                                "values (1, 1, '2024-01-10', '2024-01-10', 1)"),
                 {}, &tr);
    // Each query gets its SQL once and only its parameters change in the loop. Parameter indexes
    // count from 0.
    TFbQuery row(&tr), mark(&tr);
    row.setSQL(QStringLiteral("insert into in_invoices_rows (id, id_in_invoices, id_goods, quantity, balance) "
                              "values (?, 1, 5, 10, 7)"));
    mark.setSQL(QStringLiteral("insert into in_invoices_marks (id, id_in_invoices_rows, barcode) values (?, ?, ?)"));
    for (int r = 1; r <= kRows; ++r) {
        // The same r is the row id, the mark id and the mark's link to its row, which lets the
        // loops pair MarkStatus(r, markOf(r)) without reading any id back.
        row.setParam(0, r);
        row.execute();
        mark.setParam(0, r);
        mark.setParam(1, r);
        mark.setParam(2, markOf(r));
        mark.execute();
    }
    tr.commit();
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int calls = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("httpservice.fdb"));
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db);
        // The filling connection is closed before the data module opens the same file.
        db.disconnect();
    }
    THost host;
    const TRegistration<IDMHost> registration(&host);
    host.Ini.WriteString(QStringLiteral("httpserver"), QStringLiteral("Active"), QStringLiteral("1"));
    // Port 0 leaves the choice of a free port to the system, so the bench does not collide with a
    // service already running. The real number is read back from ListeningPort() and handed to the
    // client settings below.
    host.Ini.WriteString(QStringLiteral("httpserver"), QStringLiteral("Port"), QStringLiteral("0"));
    TDM dm;
    dm.UIBDB()->setDatabaseName(path);
    dm.FibDB()->setDatabaseName(path);
    dm.Connect(false);
    dm.HttpServer().CheckHTTPServer();
    const int port = dm.HttpServer().ListeningPort();
    if (port <= 0) {
        std::printf("the service did not start\n");
        return 1;
    }
    host.Ini.WriteString(QStringLiteral("httpclient"), QStringLiteral("host"), QStringLiteral("127.0.0.1"));
    host.Ini.WriteString(QStringLiteral("httpclient"), QStringLiteral("Port"), QString::number(port));

    // The start values lie far above a real timing, so the first round replaces them through
    // std::min.
    double direct = 1e9, overHttp = 1e9;
    int directReady = 0, httpReady = 0;
    for (int round = 0; round < 3; ++round) {
        QElapsedTimer t;
        t.start();
        // The counters restart each round, so the printed "in stock" figures belong to the last
        // round and not to the sum of three.
        directReady = 0;
        for (int i = 0; i < calls; ++i) {
            const int r = i % kRows + 1;
            directReady += dm.Marks().MarkStatus(r, markOf(r), TMarkType::mtMark, false).Status ==
                           TMarkStatusType::mrsReady;
        }
        direct = std::min(direct, seconds(t));

        t.restart();
        httpReady = 0;
        for (int i = 0; i < calls; ++i) {
            const int r = i % kRows + 1;
            // The mark travels as Base64 of its UTF-8 bytes, while the row id is sent as a quoted
            // decimal number.
            const QString body = QStringLiteral("{\"ID_ROW\":\"%1\",\"MARKTYPE\":\"0\",\"MARK_BARCODE\":\"%2\"}")
                                     .arg(r)
                                     .arg(QString::fromLatin1(markOf(r).toUtf8().toBase64()));
            // Looks for the status text in the raw answer instead of parsing it, so the count
            // depends on the exact spacing of the JSON. It is the counterpart of the mrsReady test
            // in the direct loop, and equal counts show that both ways gave the same answers.
            httpReady += HttpClientQueryData(QStringLiteral("POST"), QStringLiteral("GETMARKSTATUS"), body, 10)
                             .contains(QStringLiteral("\"STATUS\":\"0\""));
        }
        overHttp = std::min(overHttp, seconds(t));
    }
    std::printf("%d MarkStatus calls on the open connection (%d in stock): %.3f s\n", calls, directReady, direct);
    std::printf("%d /GETMARKSTATUS round trips over HTTP (%d in stock): %.3f s\n", calls, httpReady, overHttp);
    std::printf("ratio HTTP / direct %.2f (goal < 2)\n", overHttp / direct);
    dm.HttpServer().Stop();
    return 0;
}
