// Exchange packets: a trade point's packet of N outgoing invoice rows (default 100,000) built
// from one database and loaded into a second one with the same books, against gbak backing up
// and restoring the database that holds those rows, in the same run. Each side runs R rounds
// (default 3; each round's packet goes into a database of its own); the best and the median
// rounds are compared. Run by hand:
//   build/bin/exchange_packet_bench [rows [rounds]]
//
// 100,000 rows on 2 shared cores, seconds (one round a run until the third tuning):
//                      build       load        gbak backup + restore   ratio
//   first tuning       2.6-2.8     2.3-2.5     0.4 + 1.2-1.5           2.7-3.2
//   second tuning      0.95-1.0    1.85-1.95   0.4 + 1.25-1.45         1.6-1.7
//   third, load avg. 1 0.9-1.4     2.2-3.0     0.65-0.95 + 1.85-2.8    0.85-1.72
//   now, load avg. 1   0.6-1.1     1.5-1.6     0.65-1.0 + 1.8-2.8      best 0.75-0.83, median 0.65-0.97
// The machine's load moves both sides by a third from run to run: gbak's two processes (each
// starting the embedded server, writing a backup and a new database) slow down more than our one
// on a busy machine. The first round's build pays about 0.2 s more than the next ones.
// Since the third tuning: pxlib reads a table from memory (it seeked before every record, and a
// seek is a system call: 0.8 s of the load's 2.3 went into reading the packet) and writes the blob
// file in memory, blobs are read from the whole blob file, the rounding takes its powers of ten
// from a table and rint instead of nearbyint (pow and the floating-point environment were 9 % of
// the merge), the table layer copies a rewritten table over the open one in the kernel.
// What is left is mostly the server's: gbak restores without triggers and sorts each index once,
// the load inserts row by row into tables in use. Filling the same 100,000 rows inside the server
// in one block takes about 1.0 s of the load's 1.5. Per loaded row the server spends about
// 137,000 instructions: the index on ID_IN_INVOICES_ROWS 30,000 (all Null here: Firebird walks
// the duplicates in a leaf page to place each one), the standard trigger 13,000, the row sums'
// and the goods register's triggers 12,000, the record, its key, the index on ID_OUT_INVOICES and
// the statement the rest. Reading the rows back for the build costs about 19,000 a row in the
// server; in the build, page faults of this virtual machine take a fifth of the time.
// The line "processor" gives processor seconds besides the wall times.
#include "bench/BenchSupport.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "exchange/r7CreateBDEPacketsUnit.h"
#include "exchange/r7LoadBDEPacketsUnit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <vector>
#include <sys/resource.h>

namespace {

// Processor seconds (user and system) of this process (the embedded server's threads included)
// or of its finished children (gbak): on a shared machine they move less than the wall times.
double CpuSeconds(int Who)
{
    rusage u{};
    getrusage(Who, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

void Books(TFbDatabase& db)
{
    const char* const sql[] = {
        "update db_vars set stid = 1, stid_main = 1, cnt_storages = 1000",
        "insert into stid (id, name, is_old) values (7, 'Точка', 1)",
        "insert into orgs (id, name, is_storage) values (5001, 'Склад точки', 1)",
        "insert into orgs (id, name, is_out_orgs) values (9001, 'Клиент', 1)",
        "insert into stid_storages (id, id_stid, id_storage) values (1, 7, 5001)",
        "insert into doc_reasons (id, code, name, is_out) values (8002, 'Р01', 'Расход', 1)",
        "insert into ini (fsection, ident, fvalue) values ('COMMON', 'INOUTPACKAGEPREFIXBDE', 'OP_')",
        "execute block as declare i integer = 0; begin while (i < 1000) do begin "
        "insert into goods (id, code, name) values (:i * 1000 + 100001, 'G' || :i, 'Товар ' || :i); i = i + 1; end end",
    };
    for (const char* s : sql)
        FibExecSQL(QString::fromUtf8(s), {}, &db);
}

TFbDatabase* Create(const QString& path, std::unique_ptr<TFbDatabase>& holder)
{
    holder = std::make_unique<TFbDatabase>();
    holder->setDatabaseName(path);
    TFbCreateOptions options;
    options.forcedWrites = false;
    CreateDatabase(*holder, options);
    Books(*holder);
    return holder.get();
}

double Gbak(const QStringList& args)
{
    QProcess p;
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("gbak"), QStringList{QStringLiteral("-user"), QStringLiteral("SYSDBA")} + args);
    p.waitForFinished(-1);
    if (p.exitCode() != 0)
        std::printf("gbak: %s\n", p.readAllStandardError().constData());
    return seconds(t);
}

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int rounds = argc > 2 ? std::max(1, QString::fromLocal8Bit(argv[2]).toInt()) : 3;
    QTemporaryDir dir;
    // The database of the rows, and one with the same books to load each round's packet into.
    std::unique_ptr<TFbDatabase> a;
    Create(dir.filePath(QStringLiteral("a.fdb")), a);
    std::vector<std::unique_ptr<TFbDatabase>> targets(static_cast<size_t>(rounds));
    for (int r = 0; r < rounds; ++r)
        Create(dir.filePath(QStringLiteral("b%1.fdb").arg(r)), targets[size_t(r)]);
    // 100 rows an invoice.
    FibExecSQL(QStringLiteral(
        "execute block (n integer = :n) as declare i integer = 0; declare d bigint; begin "
        "while (i < n) do begin "
        "if (mod(i, 100) = 0) then insert into out_invoices (date_doc, number_doc, id_storage, id_doc_reasons, id_orgs, "
        "date_shipping) values (dateadd(mod(:i / 100, 300) day to date '2024-01-01'), 'Р-' || (:i / 100), 5001, 8002, "
        "9001, date '2024-12-31') returning id into :d; "
        "insert into out_invoices_rows (id_out_invoices, id_goods, quantity, quantity_dnmr, price, nds) "
        "values (:d, mod(:i, 1000) * 1000 + 100001, mod(:i, 7) + 1, 1, 10 + mod(:i, 50), 10); "
        "i = i + 1; end end"),
        {rows}, a.get());
    std::printf("rows: %d outgoing invoice rows in %d invoices, %d rounds\n", rows, rows / 100, rounds);

    std::vector<double> packet, packetCpu;
    for (int r = 0; r < rounds; ++r) {
        TFbDatabase* b = targets[size_t(r)].get();
        QElapsedTimer t;
        t.start();
        const double cpu0 = CpuSeconds(RUSAGE_SELF);
        TBDEPacketParams p;
        p.STID = 7;
        p.ExportDir = dir.filePath(QStringLiteral("export%1").arg(r));
        const QString zip = CreateBDEPacket(*a, p);
        const double build = seconds(t);
        t.restart();
        LoadBDEPacket(*b, 7, zip);
        const double load = seconds(t);
        packetCpu.push_back(CpuSeconds(RUSAGE_SELF) - cpu0);
        packet.push_back(build + load);
        const int loaded = FIBQueryValue(QStringLiteral("select count(*) from out_invoices_rows"), {}, b).toInt();
        std::printf("packet: build %.2f s, load %.2f s (%d rows loaded), zip %lld bytes\n", build, load, loaded,
                    qint64(QFileInfo(zip).size()));
    }

    a->disconnect();
    std::vector<double> gbak, gbakCpu;
    for (int r = 0; r < rounds; ++r) {
        const QString fbk = dir.filePath(QStringLiteral("a%1.fbk").arg(r));
        const double cpu0 = CpuSeconds(RUSAGE_CHILDREN);
        const double backup = Gbak({QStringLiteral("-b"), dir.filePath(QStringLiteral("a.fdb")), fbk});
        const double restore = Gbak({QStringLiteral("-c"), fbk, dir.filePath(QStringLiteral("r%1.fdb").arg(r))});
        gbakCpu.push_back(CpuSeconds(RUSAGE_CHILDREN) - cpu0);
        gbak.push_back(backup + restore);
        std::printf("gbak:   backup %.2f s, restore %.2f s\n", backup, restore);
    }

    const double bestPacket = *std::min_element(packet.begin(), packet.end());
    const double bestGbak = *std::min_element(gbak.begin(), gbak.end());
    std::printf("ratio (packet / gbak): best %.2f (%.2f s / %.2f s), median %.2f\n", bestPacket / bestGbak, bestPacket,
                bestGbak, Median(packet) / Median(gbak));
    std::printf("processor: packet %.2f s, gbak %.2f s (medians), ratio %.2f\n", Median(packetCpu), Median(gbakCpu),
                Median(packetCpu) / Median(gbakCpu));
    return 0;
}
