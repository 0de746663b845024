// Firebird access layer against the engine on its own, on a table of 1,000,000 rows x 8 columns:
//   (a) fetching every row into a dataset, against isql-fb printing the same select to /dev/null;
//   (b) inserting every row through one prepared statement in one transaction, against one
//       EXECUTE BLOCK that generates and inserts the same rows on the server. Both in wall time and
//       in the process's CPU time (the engine is embedded), which a busy machine disturbs less.
// Measured (load 50-55 on 8 cores, 300,000 rows): prepared 1.30-1.59 s CPU, engine alone 0.61-0.70 s.
// The client's own part is ~3 % (perf: the rest is in the engine taking the values of each row
// from the message). Batches of 101 rows in one EXECUTE BLOCK of inserts, prepared once, took
// more CPU (1.49-1.80 s), and a transaction without its undo log changed nothing: on this server
// version the client's floor is the engine's per-message work, about twice the engine alone.
// Usage: fb_bench [rows]
#include "bench/BenchSupport.h"
#include "core/Currency.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmUIB.h"
#include "platform/dataset/ClientDataSet.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <ctime>

namespace {

const char* kColumns = "(ID BIGINT, CODE VARCHAR(30), NAME VARCHAR(100), PRICE NUMERIC(15,4), "
                       "QTY INTEGER, DT DATE, TS TIMESTAMP, AMOUNT DOUBLE PRECISION)";

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.fdb"));
    TFbDatabase db;
    CreateBenchDatabase(db, path);
    FibExecSQL(QStringLiteral("create table bench_client ") + QLatin1String(kColumns), {}, &db);
    FibExecSQL(QStringLiteral("create table bench_server ") + QLatin1String(kColumns), {}, &db);
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("rows: %d x 8 columns; load average %s", rows, loadavg.readAll().constData());

    // (b) the engine inserting by itself
    const auto cpu = [] { return double(std::clock()) / CLOCKS_PER_SEC; };
    QElapsedTimer t;
    t.start();
    double c0 = cpu();
    FibExecSQL(QStringLiteral(
        "execute block (n integer = :n) as declare i integer = 0; begin "
        "while (i < n) do begin "
        "insert into bench_server values (:i, 'C' || :i, 'Товар номер ' || :i, :i * 0.01, mod(:i, 1000), "
        "dateadd(mod(:i, 365) day to date '2024-01-01'), "
        "dateadd(mod(:i, 86400) second to timestamp '2024-01-01 00:00:00'), :i * 1.5); "
        "i = i + 1; end end"),
        {rows}, &db);
    const double serverInsert = seconds(t);
    const double serverCpu = cpu() - c0;

    // (b) through one prepared statement in one transaction
    t.restart();
    c0 = cpu();
    {
        TFbTransaction tr(&db);
        tr.setParams(true, false, false);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("insert into bench_client values (:id, :code, :name, :price, :qty, :dt, :ts, :amount)"));
        const QDate day0(2024, 1, 1);
        const QDateTime stamp0(day0, QTime(0, 0));
        for (int i = 0; i < rows; ++i) {
            q.setParam(0, qint64(i));
            q.setParam(1, QStringLiteral("C%1").arg(i));
            q.setParam(2, QStringLiteral("Товар номер %1").arg(i));
            q.setParam(3, QVariant::fromValue(Currency::fromRaw(qint64(i) * 100)));
            q.setParam(4, i % 1000);
            q.setParam(5, day0.addDays(i % 365));
            q.setParam(6, stamp0.addSecs(i % 86400));
            q.setParam(7, i * 1.5);
            q.execute();
        }
        tr.commit();
    }
    const double clientInsert = seconds(t);
    const double clientCpu = cpu() - c0;
    std::printf("(b) insert: prepared statement %.2f s (CPU %.2f s), peer: engine alone (EXECUTE BLOCK) %.2f s (CPU %.2f s)\n",
                clientInsert, clientCpu, serverInsert, serverCpu);
    std::printf("    ratio %.2f, in CPU time %.2f (goal < 1.5)\n", clientInsert / serverInsert, clientCpu / serverCpu);

    // (a) isql-fb, then the layer; the engine holds the file while attached, so one at a time.
    // Each is timed three times and the best time counts (the machine's noise is large).
    db.disconnect();
    double isqlEmpty = 1e9, bare = 1e9, dataSet = 1e9, clientDataSet = 1e9;
    TIsqlAndFloor isqlAll;
    int fetched = 0, copied = 0;
    for (int round = 0; round < 3; ++round) {
        isqlEmpty = std::min(isqlEmpty, runIsql(path, QStringLiteral("select 1 from rdb$database;\n"), dir.path()));
        isqlAll.Run(path, QStringLiteral("select * from bench_client;\n"), dir.path());
    }
    db.connect();
    for (int round = 0; round < 3; ++round) {
        // The engine's own part: every row fetched and dropped.
        t.restart();
        {
            TFbTransaction tr(&db);
            TFbQuery q(&tr);
            q.setSQL(QStringLiteral("select * from bench_client"));
            q.execute();
            while (!q.eof())
                q.next();
        }
        bare = std::min(bare, seconds(t));
        t.restart();
        {
            TFbTransaction tr(&db);
            TFbDataSet ds(&tr);
            ds.SetSQL(QStringLiteral("select * from bench_client"));
            ds.Open();
            ds.FetchAll();
            fetched = ds.RecordCount();
        }
        dataSet = std::min(dataSet, seconds(t));
        t.restart();
        {
            TClientDataSet cds;
            UIBReadQuery(&cds, QStringLiteral("select * from bench_client"), QStringList(), {}, &db);
            copied = cds.RecordCount();
        }
        clientDataSet = std::min(clientDataSet, seconds(t));
    }
    const double isqlNet = isqlAll.Isql - isqlEmpty;
    std::printf("(a) fetch: dataset %.2f s (%d rows), client dataset %.2f s (%d rows), rows fetched and "
                "dropped %.2f s; isql-fb %.2f s (%.2f s without its start-up)\n",
                dataSet, fetched, clientDataSet, copied, bare, isqlAll.Isql, isqlNet);
    std::printf("    ratio dataset / isql-fb %.2f, without its start-up %.2f (goal < 0.4)\n",
                dataSet / isqlAll.Isql, dataSet / isqlNet);
    isqlAll.Report("dataset", dataSet);
    return 0;
}
