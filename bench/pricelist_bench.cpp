// A supplier's price list of 100,000 rows in an .xlsx workbook loaded by TPriceLoader and matched
// against 50,000 goods (half of the rows name one of them), against LibreOffice headless converting
// the same workbook to CSV in the same run; then the same workbook loaded again, with the inserts,
// updates and deletes of PRICES_ROWS and PRICES_ROWS_REGISTRIES that each load made (MON$TABLE_STATS
// of the loading attachment). Goal: ratio below 1.0; the reload writes no row. Then the floor of the
// store: the engine's own copy of the loaded rows (with indexes active, and inactive then activated).
// Measured at load 38-40 on 8 cores: the first load (without reading the workbook) 1.8-1.9 x the
// engine's own copy at 10,000, 50,000 and 100,000 rows; the copy with the secondary indexes inactive
// and activated after is no faster (2.02 / 7.15 / 17.58 s against 2.27 / 4.62 / 16.00 s).
// Usage: pricelist_bench [rows] [goods] [folder]; with a folder, the database and files stay in a new
// folder under it, for a look with isql-fb.
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbSchema.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBImport.h"
#include "dbkit/kmFib.h"
#include "gui/WindowLayer.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/r7PriceLoaderUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMap>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>

namespace {

using THost = TBenchHost;

// Per table: natural reads, indexed reads, inserts, updates and deletes by this attachment so far.
using TTableStats = QMap<QString, QList<qint64>>;

// Reads the counters of the connection it is given, by way of current_connection. They add up from
// the moment of connecting, so one result means little alone; callers take two and subtract.
// Firebird freezes the MON$ tables at their first read in a transaction, so each call opens a
// transaction of its own; reusing one would return the old figures.
TTableStats tableStats(TFbDatabase* db)
{
    TTableStats out;
    TFbTransaction tr(db);
    tr.setParams(false, false, false);
    tr.start();
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral(
        "select trim(t.mon$table_name), s.mon$record_seq_reads, s.mon$record_idx_reads, s.mon$record_inserts, "
        "s.mon$record_updates, s.mon$record_deletes "
        "from mon$table_stats t join mon$record_stats s on s.mon$stat_id = t.mon$record_stat_id "
        "join mon$attachments a on a.mon$stat_id = t.mon$stat_id "
        "where a.mon$attachment_id = current_connection"));
    // Appends the five counters in the order of the select, which fixes the index used by
    // statDelta and printStats: 0 natural reads, 1 indexed reads, 2 inserts, 3 updates, 4 deletes.
    for (q.execute(); !q.eof(); q.next()) {
        QList<qint64>& v = out[q.value(0).toString()];
        for (int k = 0; k < 5; ++k)
            v << q.value(1 + k).toLongLong();
    }
    q.close();
    tr.commit();
    return out;
}

// What counter k of a table gained between two snapshots. A table missing from a snapshot counts
// as five zeros, so one first touched in between gets its full figure, and one never touched gives
// 0. With 40 inserts before and 100040 after, the result is 100000. k must be 0 to 4.
qint64 statDelta(const TTableStats& before, const TTableStats& after, const QString& table, int k)
{
    return after.value(table, QList<qint64>(5, 0))[k] - before.value(table, QList<qint64>(5, 0))[k];
}

void printStats(const char* what, const TTableStats& before, const TTableStats& after)
{
    const auto d = [&](const char* table, int k) { return statDelta(before, after, QString::fromLatin1(table), k); };
    std::printf("%s: PRICES_ROWS ins %lld upd %lld del %lld; PRICES_ROWS_REGISTRIES ins %lld upd %lld del %lld\n", what,
                d("PRICES_ROWS", 2), d("PRICES_ROWS", 3), d("PRICES_ROWS", 4), d("PRICES_ROWS_REGISTRIES", 2),
                d("PRICES_ROWS_REGISTRIES", 3), d("PRICES_ROWS_REGISTRIES", 4));
    // Where the reads went: the tables read most (natural / indexed).
    QList<std::pair<qint64, QString>> reads;
    // Walking the later snapshot is enough: the counters only grow while the connection lasts, so
    // a table that was read in between is in it. Tables without new reads are dropped.
    for (auto it = after.begin(); it != after.end(); ++it) {
        const qint64 n = statDelta(before, after, it.key(), 0) + statDelta(before, after, it.key(), 1);
        if (n > 0)
            reads.append({n, it.key()});
    }
    // Pairs compare by count first, so descending order puts the most-read tables in front; the
    // loop below prints six at most.
    std::sort(reads.begin(), reads.end(), std::greater<>());
    std::printf("  reads (natural/indexed):");
    for (int i = 0; i < reads.size() && i < 6; ++i)
        std::printf(" %s %lld/%lld", qPrintable(reads[i].second), statDelta(before, after, reads[i].second, 0),
                    statDelta(before, after, reads[i].second, 1));
    std::printf("\n");
}

// Runs one headless conversion and returns its wall time, process start included. The result takes
// the source's base name inside outDir, so price.csv becomes price.xlsx there. The profile folder
// of its own keeps the run apart from a LibreOffice the user may have open, which would otherwise
// take over the job. Options in extra go ahead of --convert-to.
double convert(const QString& soffice, const QString& source, const QString& format, const QString& outDir,
               const QString& profile, const QStringList& extra = {})
{
    QProcess lo;
    QElapsedTimer t;
    t.start();
    lo.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
                                  QStringLiteral("--norestore")}
                          + extra
                          + QStringList{QStringLiteral("--convert-to"), format, QStringLiteral("--outdir"), outDir, source});
    // Waits without limit, as a large workbook can take longer than the default 30 seconds.
    lo.waitForFinished(-1);
    return seconds(t);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int goods = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50000;
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // Without LibreOffice there is neither a workbook to load nor a time to compare with, so the
    // run ends before creating anything.
    if (soffice.isEmpty()) {
        std::printf("LibreOffice (soffice) is not installed\n");
        return 1;
    }
    const QString keep = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QString();
    // QTemporaryDir replaces the X's with random characters, so repeated runs with the same folder
    // don't meet. The folder itself has to exist already.
    const auto tempDir = keep.isEmpty() ? std::make_unique<QTemporaryDir>()
                                        : std::make_unique<QTemporaryDir>(keep + QStringLiteral("/pricelist-XXXXXX"));
    QTemporaryDir& dir = *tempDir;
    if (!keep.isEmpty()) {
        // Without this the destructor would delete the folder at exit, and nothing would be left
        // to look at.
        dir.setAutoRemove(false);
        std::printf("kept in %s\n", qPrintable(dir.path()));
    }
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("prices.fdb"));
    QElapsedTimer t;
    t.start();
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        FibExecSQL(QStringLiteral("insert into orgs(id, name) values (1, 'Поставщик')"), {}, &db);
        FibExecSQL(QStringLiteral("insert into prices_headers(id, id_orgs, can_use) values (1, 1, 1)"), {}, &db);
        // The name has to stay the same text as in the CSV rows written below, since the price
        // list carries no barcode and the name is what links a row to its goods. Goods 25 is
        // 'Товар номер 25 таблетки 10 мг' with the barcode 4600000000025.
        FibExecSQL(QStringLiteral("execute block (n integer = :n) as declare i integer = 1; begin "
                                  "while (i <= n) do begin insert into goods(id, name, barcode) values (:i, "
                                  "'Товар номер ' || :i || ' таблетки 10 мг', '460' || lpad(:i, 10, '0')); "
                                  "i = i + 1; end end"),
                   {goods}, &db);
        db.disconnect();
    }
    std::printf("goods: %d, filled in %.1f s\n", goods, seconds(t));

    // The price list: every second row names a goods (by name only, no barcode).
    QFile csv(dir.filePath(QStringLiteral("price.csv")));
    csv.open(QIODevice::WriteOnly);
    csv.write("code;name_goods;name_producer;price;amount;nds\n");
    for (int i = 1; i <= rows; ++i) {
        // Odd rows name goods 1, 2, 3 and so on: row 1 gives 1, row 3 gives 2, row 99999 gives
        // 50000. Even rows point past the last goods: row 2 gives 50002 with 50,000 goods. The
        // half-and-half split holds while rows is at most twice goods; beyond that the odd rows
        // run past the last goods too, as row 100001 gives 50001.
        const int n = i % 2 ? (i + 1) / 2 : goods + i;
        // The kopecks are padded to two digits: row 905 costs 15.05, where an unpadded 5 would
        // read as 15.5. Names, prices and amounts depend on the row number alone, so two runs with
        // the same arguments load the same list.
        csv.write(QStringLiteral("%1;Товар номер %2 таблетки 10 мг;Завод %3;%4.%5;%6;10\n")
                      .arg(i)
                      .arg(n)
                      .arg(i % 300)
                      .arg(10 + i % 900)
                      .arg(i % 100, 2, 10, QLatin1Char('0'))
                      .arg(i % 50)
                      .toUtf8());
    }
    // Closing flushes the buffered rows; LibreOffice opens the file next and would otherwise miss
    // the tail.
    csv.close();
    const QString profile = dir.filePath(QStringLiteral("profile"));
    // Only makes the workbook, so the returned time is dropped. The filter option tells
    // LibreOffice how to read this semicolon-separated text.
    convert(soffice, csv.fileName(), QStringLiteral("xlsx"), dir.filePath(QStringLiteral("xlsx")), profile,
            {QStringLiteral("--infilter=CSV:59,34,76,1")});
    const QString xlsx = dir.filePath(QStringLiteral("xlsx/price.xlsx"));
    std::printf("price list: %d rows, %lld bytes of xlsx\n", rows, qint64(QFileInfo(xlsx).size()));

    // LibreOffice reading the same workbook and writing CSV.
    const double lo = convert(soffice, xlsx, QStringLiteral("csv"), dir.filePath(QStringLiteral("back")), profile);

    THost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    auto dm = std::make_unique<TDM>(&app);
    dm->UIBDB()->setDatabaseName(path);
    dm->FibDB()->setDatabaseName(path);
    dm->Connect(false);
    TPriceLoader loader;
    loader.ShowWait = false;
    // These names must match the header line written to price.csv, which travels into the
    // workbook. The price id 1 is the row put into prices_headers above.
    loader.Field_Code = QStringLiteral("code");
    loader.Field_Name_Goods = QStringLiteral("name_goods");
    loader.Field_Name_Producer = QStringLiteral("name_producer");
    loader.Field_NDS = QStringLiteral("nds");
    loader.SetField_Price(QStringLiteral("price"));
    loader.SetField_Quantity(QStringLiteral("amount"));
    loader.SetID_Price(1);

    // The part of a load that reads the workbook into a dataset.
    double readSeconds = 0;
    {
        // Reads the workbook once apart from the loads, so that its time can be taken off the
        // first load at the end. The dataset is freed with the block, before the loads start.
        t.restart();
        TClientDataSet data;
        ReadXLS(&data, xlsx, false, true, 0, false, QString(), QString(), false, nullptr, false, xfcDefault);
        readSeconds = seconds(t);
        std::printf("reading the workbook: %.2f s, %d rows\n", readSeconds, data.RecordCount());
    }

    double first = 0;
    // The first round loads into an empty price list, the second meets the rows the first one
    // left. Both snapshots are taken outside the timed stretch, and through the connection of dm,
    // whose counters are the ones wanted.
    for (int round = 0; round < 2; ++round) {
        const TTableStats before = tableStats(dm->FibDB());
        t.restart();
        loader.LoadFromXLS(xlsx);
        const double s = seconds(t);
        // Only the first load enters the ratios; the reload is there for its time and its write
        // counts.
        if (round == 0)
            first = s;
        const TTableStats after = tableStats(dm->FibDB());
        std::printf("load %d: %.2f s; added %d, prices %d, balances %d, deleted %d, rows %d\n", round + 1, s,
                    loader.ResultCntAdd(), loader.ResultCntPrices(), loader.ResultCntBalances(), loader.ResultCntDel(),
                    loader.ResultCnt());
        printStats(round == 0 ? "load 1 writes" : "reload writes", before, after);
    }
    // With the default sizes 50,000 of the 100,000 rows name an existing goods, which is the
    // figure to hold this count against.
    const qint64 matched =
        FIBQueryValue(QStringLiteral("select count(*) from prices_rows where id_goods is not null"), {}, dm->FibDB())
            .toLongLong();
    std::printf("matched rows: %lld of %d\n", matched, rows);
    std::printf("LibreOffice xlsx -> csv: %.2f s\n", lo);
    // Below 1 means the first load, matching and storing included, took less time than LibreOffice
    // needed to turn the same workbook into CSV.
    std::printf("ratio load / LibreOffice: %.2f (goal < 1.0)\n", first / lo);
    // Destroys the data module before the floor opens its own connection, so that it isn't around
    // while the indexes of PRICES_ROWS are altered.
    dm.reset();

    // The engine's best bulk path for the same rows, the floor of the store: the loaded rows copied
    // on the server into a new price list with the writes of the load's procedure (PRICES_ROWS with
    // every trigger, the balance into PRICES_ROWS_REGISTRIES), once with the indexes of PRICES_ROWS
    // active, once with its secondary indexes inactive during the copy and activated after it.
    // (An external table would need ExternalFileAccess in the server's configuration.)
    double floorActive = 0, floorInactive = 0;
    {
        TFbDatabase db;
        db.setDatabaseName(path);
        db.connect();
        QStringList indexes;
        {
            TFbTransaction tr(&db);
            tr.start();
            TFbQuery q(&tr);
            // Leaves out the indexes behind primary, unique and foreign keys, as Firebird refuses
            // to deactivate those. The names are trimmed because the system tables pad them with
            // spaces.
            q.setSQL(QStringLiteral("select trim(i.rdb$index_name) from rdb$indices i where i.rdb$relation_name = 'PRICES_ROWS' and "
                                    "not exists (select 1 from rdb$relation_constraints c where c.rdb$index_name = i.rdb$index_name)"));
            for (q.execute(); !q.eof(); q.next())
                indexes << q.value(0).toString();
            q.close();
            // The names are in the list by now, so the reading transaction ends before any ALTER
            // INDEX.
            tr.commit();
        }
        // Copies price list 1 under a new header. Header must be unused and not 1, or the insert
        // into prices_headers collides with an existing row. The insert names no id and reads the
        // new one back through returning, since the balance row has to carry the same id. The left
        // join keeps rows without a balance; for those both values are null and no
        // PRICES_ROWS_REGISTRIES row is written. A further column has to be added in five places:
        // declare, select, into, the insert's columns and its values, in matching order.
        const auto copy = [&](int Header) {
            FibExecSQL(QStringLiteral("insert into prices_headers(id, id_orgs, can_use) values (?, 1, 1)"), {Header}, &db);
            FibExecSQL(QStringLiteral(
                "execute block (h bigint = ?) as declare nid bigint; declare b double precision; declare bd double precision; "
                "declare v_code type of column prices_rows.code; declare v_cg type of column prices_rows.code_goods; "
                "declare v_cp type of column prices_rows.code_producer; declare v_cc type of column prices_rows.code_country; "
                "declare v_n type of column prices_rows.name_original; declare v_p type of column prices_rows.name_producer_original; "
                "declare v_c type of column prices_rows.name_country_original; declare v_price type of column prices_rows.price; "
                "declare v_pf type of column prices_rows.price_first; declare v_nds type of column prices_rows.nds; "
                "declare v_sl type of column prices_rows.shelf_life; declare v_rtl type of column prices_rows.price_rtl; "
                "declare v_er type of column prices_rows.ex_rate; declare v_ma type of column prices_rows.min_amount; "
                "declare v_u type of column prices_rows.units; declare v_pc type of column prices_rows.place_cap; "
                "declare v_il type of column prices_rows.isliveneed; declare v_pr type of column prices_rows.price_registry; "
                "declare v_bc type of column prices_rows.barcode; declare v_s type of column prices_rows.seria; "
                "declare v_mnn type of column prices_rows.mnn; declare v_hash type of column prices_rows.hashcode; "
                "declare v_im type of column prices_rows.ismarking; declare v_gtin type of column prices_rows.gtin; "
                "declare v_com type of column prices_rows.comments; declare v_fp type of column prices_rows.formpos; "
                "begin for select r.code, r.code_goods, r.code_producer, r.code_country, r.name_original, r.name_producer_original, "
                "r.name_country_original, r.price, r.price_first, r.nds, r.shelf_life, r.price_rtl, r.ex_rate, r.min_amount, r.units, "
                "r.place_cap, r.isliveneed, r.price_registry, r.barcode, r.seria, r.mnn, r.hashcode, r.ismarking, r.gtin, r.comments, "
                "r.formpos, g.balance, g.balance_dnmr from prices_rows r left join prices_rows_registries g on g.id = r.id "
                "where r.id_prices_headers = 1 into v_code, v_cg, v_cp, v_cc, v_n, v_p, v_c, v_price, v_pf, v_nds, v_sl, v_rtl, "
                "v_er, v_ma, v_u, v_pc, v_il, v_pr, v_bc, v_s, v_mnn, v_hash, v_im, v_gtin, v_com, v_fp, b, bd do begin "
                "insert into prices_rows (code, id_prices_headers, code_goods, code_producer, code_country, name_original, "
                "name_producer_original, name_country_original, price, price_first, nds, shelf_life, price_rtl, ex_rate, min_amount, "
                "units, place_cap, isliveneed, price_registry, barcode, seria, mnn, hashcode, ismarking, gtin, comments, formpos) "
                "values (:v_code, :h, :v_cg, :v_cp, :v_cc, :v_n, :v_p, :v_c, :v_price, :v_pf, :v_nds, :v_sl, :v_rtl, :v_er, :v_ma, "
                ":v_u, :v_pc, :v_il, :v_pr, :v_bc, :v_s, :v_mnn, :v_hash, :v_im, :v_gtin, :v_com, :v_fp) returning id into nid; "
                "if (b is not null or bd is not null) then insert into prices_rows_registries (id, balance, balance_dnmr) "
                "values (:nid, :b, :bd); end end"),
                       {Header}, &db);
        };
        t.restart();
        copy(2);
        floorActive = seconds(t);
        // Switching the indexes off and on again is inside the timed stretch, because activating
        // builds each index anew and that is the price of this way. By then the table holds lists
        // 1, 2 and 3, so the rebuild goes over all of them. The names are joined into the text, as
        // an identifier can't be a parameter.
        t.restart();
        for (const QString& i : indexes)
            FibExecSQL(QStringLiteral("alter index ") + i + QStringLiteral(" inactive"), {}, &db);
        copy(3);
        for (const QString& i : indexes)
            FibExecSQL(QStringLiteral("alter index ") + i + QStringLiteral(" active"), {}, &db);
        floorInactive = seconds(t);
        // Counts list 3, the last copy made, to show how many rows the floor figures stand for.
        const qint64 copied =
            FIBQueryValue(QStringLiteral("select count(*) from prices_rows where id_prices_headers = 3"), {}, &db).toLongLong();
        std::printf("floor, the engine's own copy of the %lld rows: %.2f s with the indexes active, %.2f s with %lld secondary "
                    "indexes inactive and activated after\n",
                    copied, floorActive, floorInactive, qint64(indexes.size()));
    }
    // The quicker way counts as the floor, so the ratios below compare with the engine at its
    // best.
    const double floor = std::min(floorActive, floorInactive);
    // The line in /proc/loadavg brings its own line end, so the format below has none. It is
    // printed because a busy machine shifts all the times above.
    QFile loadavg(QStringLiteral("/proc/loadavg"));
    loadavg.open(QIODevice::ReadOnly);
    std::printf("load average %s", loadavg.readAll().constData());
    // The second ratio takes off the separate reading measured earlier. A first load of 20 s with
    // 4 s of reading against a floor of 8 s would print 2.50 and 2.00.
    std::printf("ratio load / floor %.2f, (load without reading the workbook) / floor %.2f\n", first / floor,
                (first - readSeconds) / floor);
    FreeAppIniFile();
    return 0;
}
