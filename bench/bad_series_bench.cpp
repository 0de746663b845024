// The scan of incoming batches against the book of rejected series (the EXECUTE BLOCK of
// TScanBSThread: the batches matched in one pass of FIND_IN_BAD_SERIES_CARDS, each result saved
// in CARDS_BS), against the same match of batch and series (registered goods and normal series)
// as one join run by isql-fb on the same database in the same run, and the floor, the same join
// fetched bare through our layer. Goal: ratio below 2. 100,000 batches (half of them rejected) against 200,000 series of 20,000
// goods (ten registrations a goods), pinned to two cores of a shared machine whose timings swing
// by half from run to run. A look-up procedure called per batch took 17.6 to 19.5 s (ratio about
// 7) while it read the wide row of every registered series, then 5.6 to 6.5 s (ratio 1.7 to 2.2)
// once registrations carried the normal series. One pass over the batches gave ratio 1.4 to 2.4;
// a third of the pass was the per-character normalisation of each batch's series, which it now
// skips for a series of Latin letters, digits, blanks and dashes: scan 3.8 to 7.1 s, join 2.9 to
// 5.8 s, ratio 0.9 to 1.8 (scan again, over the saved results: 0.7 to 1.6). Counted in
// instructions on the first 10,000 batches the pass takes 2.5e9 against 2.7e9 for the join; the
// first scan adds the insertion of 50,000 results through the table's triggers (3.5e9 in all).
// Usage: bad_series_bench [batches] [series]   (defaults 100,000 and 200,000); BAD_SERIES_BENCH_DB
// keeps the database at that path.
#include "bench/BenchSupport.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "registers/BadSeriesThreads.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

void fill(TFbDatabase& db, int batches, int series)
{
    const int goods = 20000;
    FibExecSQL(QStringLiteral(
                   "execute block (g integer = :g) as declare i integer = 1; begin "
                   "insert into orgs(id, name, is_storage) values (1, 'Склад', 1); "
                   "insert into producers(id, name) values (1, 'Производитель'); "
                   "insert into bad_s_letters(id, name, date_doc) values (1, 'Письмо', '2026-01-01'); "
                   "insert into in_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (1, '1', '2026-01-01', 1, 1); "
                   "while (i <= g) do begin "
                   "insert into goods(id, name, id_producers) values (:i, 'Товар ' || :i || ' таблетки', 1); "
                   "i = i + 1; end end"),
               {goods}, &db);
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n, g integer = :g) as declare i integer = 1; begin "
                   "while (i <= n) do begin "
                   "insert into bad_series(id, id_bad_s_letters, name, seria, barcode) values (:i, 1, 'Товар ' || mod(:i, :g), "
                   "'S-' || :i, '46' || lpad(:i, 11, '0')); "
                   "insert into bad_series_reg(id, id_bad_series, id_goods, id_producers) values (:i, :i, 1 + mod(:i, :g), 1); "
                   "i = i + 1; end end"),
               {series, goods}, &db);
    // Every other batch carries a rejected series of its goods.
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n, g integer = :g, s integer = :s) as declare i integer = 1; declare k integer; begin "
                   "while (i <= n) do begin "
                   "k = 1 + mod(:i * 2, :s); "
                   "insert into cards(id, id_goods, seria, id_producers) values (:i, 1 + mod(:k, :g), "
                   "iif(mod(:i, 2) = 0, 'S-' || :k, 'X-' || :i), 1); "
                   "insert into in_invoices_rows(id, id_in_invoices, id_goods, id_cards, price, price_out, quantity, quantity_dnmr) "
                   "values (:i, 1, 1 + mod(:k, :g), :i, 10, 15, 10, 1); "
                   "insert into in_invoices_rows_reg(id, id_in_invoices_rows, balance, balance_dnmr, balance_isnot0) "
                   "values (:i, :i, 5, 1, 1); "
                   "i = i + 1; end end"),
               {batches, goods, series}, &db);
    FibExecSQL(QStringLiteral("execute block as declare n varchar(63); begin "
                              "for select trim(rdb$index_name) from rdb$indices into :n do "
                              "execute statement 'set statistics index \"' || n || '\"'; end"),
               {}, &db);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    unbufferedOutput();
    printLoad("at the start");
    const int batches = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    const int series = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 200000;
    QTemporaryDir dir;
    const QString path = qEnvironmentVariableIsSet("BAD_SERIES_BENCH_DB") ? qEnvironmentVariable("BAD_SERIES_BENCH_DB")
                                                                          : dir.filePath(QStringLiteral("bs.fdb"));
    QElapsedTimer t;
    t.start();
    TFbDatabase db;
    CreateBenchDatabase(db, path);
    fill(db, batches, series);
    std::printf("filled %d batches, %d series in %.1f s\n", batches, series, seconds(t));

    // Ours: the scan's block, every counters row fetched, committed; run twice, the second time
    // over the results of the first (the usual case of a scan).
    const auto scan = [&db](const char* what) {
        QElapsedTimer t;
        t.start();
        QString last;
        int rows = 0;
        TFbTransaction tr(&db);
        tr.setParams(true, false, false);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(BuildScanBadSeriesSQL(0, true));
        for (q.execute(); !q.eof(); q.next()) {
            last = q.value(0).toString();
            ++rows;
        }
        q.close();
        scope.commit();
        const double s = seconds(t);
        std::printf("%s: %.2f s, %d rows, %s\n", what, s, rows, last.toUtf8().constData());
        return s;
    };
    const double ours = scan("scan");
    const double again = scan("scan again");
    const qint64 found = FIBQueryValue(QStringLiteral("select count(*) from cards_bs"), QVariantList{}, &db).toLongLong();
    db.disconnect();

    // isql-fb: the same batches matched to the series of their registered goods and normal series.
    const QString join = QStringLiteral(
        "select count(distinct c.id) from in_invoices_rows iir "
        "join cards c on iir.id_cards = c.id "
        "join in_invoices_rows_reg bal on bal.id_in_invoices_rows = iir.id "
        "join bad_series_reg r on r.id_goods = iir.id_goods "
        "join bad_series b on b.id = r.id_bad_series and b.serianorm = get_normalize_series(c.seria) "
        "where c.seria is not null and bal.balance > 0");
    const double isql = runIsql(path, join + QStringLiteral(";\n"), dir.path());
    std::printf("isql-fb join: %.2f s; cards found by the scan: %lld\n", isql, found);
    const TBareFetch bare = bestBareFetch(path, QStringLiteral("the join"), join);
    std::printf("ratio to isql-fb: %.2f (scan again: %.2f); to the bare fetch of the join: %.2f (scan again: %.2f)\n",
                isql > 0 ? ours / isql : 0.0, isql > 0 ? again / isql : 0.0, ours / bare.Seconds, again / bare.Seconds);
    printLoad("at the end");
    return 0;
}
