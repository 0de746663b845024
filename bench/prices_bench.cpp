// Average incoming prices: CheckAVGPrices of the data module over 30 days of incoming invoices
// (rows x goods x 5 storages), against one MERGE doing the same update in isql-fb on a copy of the
// same database, in the same run. Both results are compared row by row.
// Usage: prices_bench [rows] [goods]
#include "bench/BenchSupport.h"
#include "datamodule/DBMainUnitPrices.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"

#include <QCoreApplication>
#include <QDate>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Builds a throw-away database of incoming invoices, lets the data module and one MERGE statement
// compute the same averages, and prints both times and how many results differ. The filled file is
// closed and copied before either side runs, so both start from identical data. The module then
// works on the original and isql-fb on the copy. This date ties the parts together: the fill dates
// its invoices back from it, mergeScript derives its period from it and the module's clock is set
// to it.
const QDate Today(2024, 6, 30);

// The same update as one MERGE: the totals of the period as CheckAVGPrices reads them, and the
// registry rows that hold an average but have no incoming in the period, with 0.
QString mergeScript()
{
    // The first day is inside the period: 29 days back from 2024-06-30 is 2024-06-01, which gives
    // 30 days. The coalesce keeps invoices without a reason, whose joined invoice_type is null.
    // The text ends inside its where clause because mergeScript appends further "and" conditions
    // to it.
    const QString period = QStringLiteral(
        " from in_invoices i join in_invoices_rows ir on ir.id_in_invoices = i.id"
        " left join doc_reasons d on d.id = i.id_doc_reasons"
        " where i.date_doc >= '%1' and coalesce(d.invoice_type, 0) not in (1, 2)")
        .arg(Today.addDays(-29).toString(Qt::ISODate));
    // The two halves of the union cannot return the same goods and storage: one takes pairs with
    // incoming in the period, the other pairs without. This matters because MERGE must not meet
    // two source rows for one target row. A total quantity of 0 gives a null average instead of a
    // division by zero, and "is distinct from" compares such nulls properly, so unchanged rows are
    // not updated.
    return QStringLiteral(
        "merge into goods_registries r using ("
        " select t.id_goods, t.id_storage, kmroundto(iif(t.quantity = 0, null, t.summary / t.quantity), -4) as price_avg"
        " from (select ir.id_goods, i.id_storage,"
        "   sum(get_rational_dbl(ir.quantity, ir.quantity_dnmr, -6)) as quantity, sum(ir.summary_price) as summary")
        + period
        + QStringLiteral(
            "   group by ir.id_goods, i.id_storage) t"
            " union all"
            " select g.id_goods, g.id_storage, 0 from goods_registries g where g.price_avg <> 0 and not exists ("
            "  select 1")
        + period
        + QStringLiteral(
            " and ir.id_goods = g.id_goods and i.id_storage = g.id_storage)) s "
            "on r.id_goods = s.id_goods and r.id_storage = s.id_storage "
            "when matched and r.price_avg is distinct from s.price_avg then update set price_avg = s.price_avg "
            "when not matched then insert (id_goods, id_storage, price_avg) values (s.id_goods, s.id_storage, s.price_avg);\n"
            "commit;\n");
}

// Ordering by both keys lets main compare the two databases by list position. Main also relies on
// price_avg being the third column, index 2.
QList<QVariantList> registries(TFbDatabase& db)
{
    TFbTransaction tr(&db);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id_goods, id_storage, price_avg from goods_registries order by id_goods, id_storage"));
    QList<QVariantList> out;
    for (q.execute(); !q.eof(); q.next())
        out << q.row();
    return out;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 200000;
    const int goods = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 20000;
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("prices.fdb"));
    const QString copy = dir.filePath(QStringLiteral("prices_merge.fdb"));
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        // Started after the schema is created, so the printed time covers the fill alone. Row 250,
        // for example, belongs to the invoice opened at row 200: 200 / 100 = 2, so it is dated
        // 2024-06-28 in storage 3. Its quantity is 1 + mod(250, 7) = 6 with denominator 2. With
        // 20000 goods the factor 7919 shares no divisor with the count, so each run of 20000 rows
        // meets every goods once, and the next run is shifted by 37.
        QElapsedTimer t;
        t.start();
        // Invoices of 100 rows, storage by invoice, the day by invoice over 30 days; every goods
        // and storage holds a registry row with an average of 1 (every total differs, and the
        // pairs without incoming are cleared).
        FibExecSQL(QStringLiteral(
                       "execute block (n_rows integer = :n_rows, n_goods integer = :n_goods, today date = :today) as "
                       "declare i bigint = 0; declare g bigint; declare inv bigint; declare q integer; "
                       "declare d integer; declare gid bigint; declare first_goods bigint; declare cnt integer; begin "
                       "  select cnt_storages from db_vars into :cnt; "
                       "  while (i < n_goods) do begin "
                       "    insert into goods (name) values ('Товар ' || :i) returning id into gid; "
                       "    if (i = 0) then first_goods = gid; "
                       "    i = i + 1; end "
                       "  i = 0; "
                       "  while (i < n_goods * 5) do begin "
                       "    insert into goods_registries (id_goods, id_storage, price_avg) "
                       "    values (:first_goods + (:i / 5) * :cnt, mod(:i, 5) + 1, 1); "
                       "    i = i + 1; end "
                       "  i = 0; "
                       "  while (i < n_rows) do begin "
                       "    if (mod(i, 100) = 0) then "
                       "      insert into in_invoices (date_doc, id_storage) "
                       "      values (dateadd(-mod(:i / 100, 30) day to :today), mod(:i / 100, 5) + 1) returning id into inv; "
                       "    g = first_goods + mod(i * 7919 + (i / n_goods) * 37, n_goods) * cnt; "
                       "    q = 1 + mod(i, 7); d = iif(mod(i, 10) = 0, 2, 1); "
                       "    insert into in_invoices_rows (id_in_invoices, id_goods, quantity, quantity_dnmr, summary_price) "
                       "    values (:inv, :g, :q, :d, :q * (10 + mod(:g, 500) + mod(:i, 3) * 0.5) / :d); "
                       "    i = i + 1; end "
                       "end"),
                   {QStringLiteral("n_rows"), QStringLiteral("n_goods"), QStringLiteral("today")}, {rows, goods, Today}, &db);
        std::printf("data: %d incoming rows, %d goods x 5 storages, 30 days (made in %.1f s)\n", rows, goods, seconds(t));
        db.disconnect();
    }
    // A plain file copy, possible here because the filling connection is already closed.
    QFile::copy(path, copy);

    // The data module's CheckAVGPrices.
    TFbDatabase db;
    db.setDatabaseName(path);
    db.connect();
    TUIBDBIniFile ini(&db, QStringLiteral("INI"));
    TDMPrices prices(&db, &ini);
    // The clock stands at noon of the last invoice day. With the real date, the 30 days would not
    // be those of the data and of mergeScript.
    prices.SetClock([] { return QDateTime(Today, QTime(12, 0)); });
    QElapsedTimer t;
    t.start();
    prices.CheckAVGPrices(30, nullptr);
    const double module = seconds(t);
    t.restart();
    // The second call finds the averages already written, so it times the reading and comparing
    // without the updates.
    prices.CheckAVGPrices(30, nullptr);
    const double again = seconds(t);
    const QList<QVariantList> moduleRows = registries(db);
    db.disconnect();

    // One MERGE in isql-fb on the copy; its start-up measured by an empty script.
    double isqlEmpty = 1e9;
    // The lowest of three runs is taken as the start-up cost. The MERGE itself is timed once,
    // since it changes the copy and a repeat would have nothing left to update.
    for (int round = 0; round < 3; ++round)
        isqlEmpty = std::min(isqlEmpty, runIsql(copy, QStringLiteral("select 1 from rdb$database;\n"), dir.path()));
    const double merge = runIsql(copy, mergeScript(), dir.path());
    TFbDatabase other;
    other.setDatabaseName(copy);
    other.connect();
    const QList<QVariantList> mergeRows = registries(other);
    other.disconnect();

    int differ = 0;
    // Only the common length is compared here; the difference in length is added when printing. A
    // row missing in the middle shifts the later ones, so they can count as different too.
    for (int i = 0; i < std::min(moduleRows.size(), mergeRows.size()); ++i)
        differ += moduleRows[i] != mergeRows[i] ? 1 : 0;
    // A null average converts to 0 and is therefore counted as no average.
    int nonZero = 0;
    for (const QVariantList& r : moduleRows)
        nonZero += r.value(2).toDouble() != 0 ? 1 : 0;
    std::printf("registry rows: %lld (%d with an average); the two results differ in %d rows%s\n",
                qlonglong(moduleRows.size()), nonZero, differ + int(std::abs(moduleRows.size() - mergeRows.size())),
                moduleRows.size() == mergeRows.size() ? "" : " (row counts differ)");
    // With a MERGE run of 1.2 s and an empty script of 0.2 s, the net time is 1.0 s. A module time
    // of 2.4 s then gives the ratios 2.00 and 2.40.
    const double mergeNet = merge - isqlEmpty;
    std::printf("CheckAVGPrices %.2f s (run again, nothing to change: %.2f s); MERGE in isql-fb %.2f s "
                "(%.2f s without its start-up)\n",
                module, again, merge, mergeNet);
    std::printf("ratio CheckAVGPrices / MERGE %.2f, without its start-up %.2f (goal < 3)\n", module / merge,
                module / mergeNet);
    // The exit code is 0 even when rows differ; the comparison shows only in the printed text.
    return 0;
}
