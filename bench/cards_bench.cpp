// The batch lists over a database of 1,000,000 movement rows (incoming rows with their balance
// rows), each against the same statement run by isql-fb with output to /dev/null, in turn, best of
// three runs each; the peak memory of the process is printed at the end.
//   1. The batch list query: a name pattern, analogues of a goods-group category on.
// Goal: ratio below 1.5 (measured with 10,000 goods of 100 rows and "товар 12": 37,851 rows,
// ours 33.7 s, isql-fb 34.9 s, ratio 0.96, peak memory 391 MB; the statement's analogue look-ups
// take the time on both sides).
// Usage: cards_bench [goods] [rows per goods] [name pattern]
#include "bench/BenchSupport.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "journals/CardsQuery.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/MyDBIniUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

// Fills the database in two blocks, the goods and invoices first, since the movement rows refer to
// them by number. The index statistics are then recomputed, as they would otherwise not reflect
// the rows just inserted.
void fill(TFbDatabase& db, int goods, int perGoods)
{
    // Goods are paired into analogue groups: an odd i creates group i, and goods i joins group i -
    // 1 + mod(i, 2). Goods 1 and 2 thus share group 1, goods 3 and 4 group 3. The group is
    // inserted before the reference to it.
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n) as declare i integer = 1; begin "
                   "insert into orgs(id, name, is_storage) values (1, 'Склад', 1); "
                   "insert into orgs(id, name, is_in_orgs) values (2, 'Поставщик', 1); "
                   "insert into goods_groups_cat(id, name) values (1, 'Аналоги'); "
                   "while (i <= n) do begin "
                   "insert into goods(id, code, name, dnmr, mnn) values (:i, lpad(:i, 6, '0'), 'Товар ' || :i, 1, 'МНН ' || mod(:i, 100)); "
                   "if (mod(:i, 2) = 1) then insert into goods_groups(id, name, id_goods_groups_cat) values (:i, 'Группа ' || :i, 1); "
                   "insert into goods_groups_ref(id, id_goods_groups, id_goods) values (:i, :i - 1 + mod(:i, 2), :i); "
                   "i = i + 1; end "
                   "i = 1; while (i <= 100) do begin "
                   "insert into in_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (:i, :i, "
                   "dateadd(:i day to date '2025-01-01'), 1, 2); i = i + 1; end end"),
               {goods}, &db);
    // Card, incoming row and balance row share the number i, which starts at 0 here. Goods are
    // dealt in turn, so each gets perGoods rows. Balances run from 0 to 4 by mod(i, 5), with the
    // flag cleared for 0. When the number of goods is a multiple of 5, as by default, the rows of
    // one goods all have the same balance.
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n, g integer = :g) as declare i integer = 0; begin "
                   "while (i < n) do begin "
                   "insert into cards(id, id_goods, seria, barcode, id_in_invoices_rows) values (:i, 1 + mod(:i, :g), "
                   "'S' || mod(:i, 1000), '46' || lpad(:i, 11, '0'), :i); "
                   "insert into in_invoices_rows(id, id_in_invoices, id_goods, id_cards, price, price_out, quantity, quantity_dnmr) "
                   "values (:i, 1 + mod(:i, 100), 1 + mod(:i, :g), :i, 10 + mod(:i, 50), 15 + mod(:i, 70), 10, 1); "
                   "insert into in_invoices_rows_reg(id, id_in_invoices_rows, balance, balance_dnmr, balance_isnot0) "
                   "values (:i, :i, mod(:i, 5), 1, iif(mod(:i, 5) = 0, 0, 1)); "
                   "i = i + 1; end end"),
               {goods * perGoods, goods}, &db);
    // The index statistics of a database in use.
    FibExecSQL(QStringLiteral("execute block as declare n varchar(63); begin "
                              "for select trim(rdb$index_name) from rdb$indices into :n do "
                              "execute statement 'set statistics index \"' || n || '\"'; end"),
               {}, &db);
}

// The block for isql-fb, which binds no parameters: its inputs become variables set to literals.
QString literalBlock(const TCardsQueryStatement& St)
{
    // Relies on the exact layout of the statement: it opens with "execute block (", which is 15
    // characters, and the closing bracket stands right before the line break of "returns (". Hence
    // mid(15, returns - 16), which leaves just the inputs, parted by a comma and a space.
    const QString sql = St.SQL;
    const int returns = sql.indexOf(QStringLiteral("\nreturns ("));
    const int as = sql.indexOf(QStringLiteral("\nas\n"), returns);
    QStringList head = sql.mid(15, returns - 16).split(QStringLiteral(", "));
    QString declarations;
    for (const QString& input : head) {
        // An input such as "n integer = :n" gives the name "n" and the type "integer". The value
        // is looked up under the input's name, not the placeholder's, so Params needs a value for
        // each input name.
        const QString name = input.section(u' ', 0, 0);
        const QString type = input.section(u'=', 0, 0).section(u' ', 1).trimmed();
        const QVariant v = St.Params.value(name);
        // Strings are quoted with inner quotes doubled, so O'Neil becomes 'O''Neil'; other types
        // go in as their plain text.
        const QString literal = v.typeId() == QMetaType::QString
                                    ? u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\''
                                    : v.toString();
        declarations += QStringLiteral("declare variable %1 %2 = %3;\n").arg(name, type, literal);
    }
    // The first piece ends just after the "as" line (4 characters with its line breaks), so the
    // new variables stand before the block's own declarations and body.
    return QStringLiteral("execute block") + sql.mid(returns, as + 4 - returns) + declarations + sql.mid(as + 4);
}

// The peak resident memory of this process from Linux's procfs, filling the database included.
// Gives 0 when the file can't be opened or has no such line.
qint64 peakMemoryKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    return 0;
}

// One comparison: Ours and IsqlScript must do the same work, or their ratio means nothing.
struct TMeasure
{
    const char* Name;
    std::function<int()> Ours; // rows loaded
    QString IsqlScript;
};

} // namespace

// Fills a database, closes it, then times each measure in alternating rounds. The isql-fb text is
// built once, outside the timed part.
int main(int argc, char** argv)
{
    // Must be set before QApplication is made, which picks the platform plugin; offscreen needs no
    // display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int goods = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    const int perGoods = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 100;
    const QString pattern = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral("товар 12");
    QTemporaryDir dir;
    // A path from the environment lies outside the temporary folder, so that database stays after
    // the run; the default one goes with the folder.
    const QString path = qEnvironmentVariableIsSet("CARDS_BENCH_DB") ? qEnvironmentVariable("CARDS_BENCH_DB")
                                                                     : dir.filePath(QStringLiteral("cards.fdb"));
    QElapsedTimer t;
    t.start();
    {
        // This connection is closed before the measuring, where both sides are given the path and
        // open the database themselves.
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, goods, perGoods);
        TMyDBIniFile ini(nullptr, &db);
        // CardsQuery below is not handed the settings object, while the isql-fb text is built from
        // it. Keep this 1 equal to AnalogueGroupCategory and to the category number that fill
        // inserts.
        ini.WriteInt64(QStringLiteral("cashAnalogue"), QStringLiteral("groupcategory"), 1);
        db.disconnect();
    }
    std::printf("goods: %d, movement rows: %d, database %lld bytes, filled in %.1f s\n", goods, goods * perGoods,
                qint64(QFileInfo(path).size()), seconds(t));

    TDBLoginParams login;
    login.DatabaseName = path;
    login.UserName = QStringLiteral("SYSDBA");
    TCardsQueryArgs args;
    args.FilterCode = pattern;
    args.FilterType = int(TCodeTypeEnum::ctNameLike);
    TCardsQuerySettings settings;
    settings.AnalogueGroupCategory = 1;
    const QString block = literalBlock(BuildCardsQuery(args, settings));
    if (qEnvironmentVariableIsSet("CARDS_BENCH_SQL"))
        std::printf("%s\n", qPrintable(block));

    std::vector<TMeasure> measures;
    // The lambda holds login and args by reference, so both must outlive the measures. The script
    // switches the terminator to ^ because the block itself contains semicolons.
    measures.push_back({"batch list query",
                        [&] {
                            // A new dataset for each call, so no round starts with loaded rows;
                            // its destruction falls within the timed span.
                            TClientDataSet cds;
                            CardsQuery(cds, login, args);
                            return cds.RecordCount();
                        },
                        QStringLiteral("set heading off;\nset term ^;\n") + block + QStringLiteral("^\nset term ;^\n")});

    for (const TMeasure& m : measures) {
        double ours = 1e9;
        // Made anew for each measure, so its best times belong to one statement.
        TIsqlAndFloor isql;
        int rows = 0;
        // The two sides take turns, so a slow spell of the machine is less likely to hit just one
        // of them.
        for (int round = 0; round < 3; ++round) {
            t.restart();
            rows = m.Ours();
            ours = std::min(ours, seconds(t));
            std::printf("%s, round %d: ours %.3f s, %d rows\n", m.Name, round + 1, seconds(t), rows);
            isql.Run(path, m.IsqlScript, dir.path());
        }
        // Best against best: 30 s against 40 s gives 0.75, and below 1 ours is the faster.
        std::printf("%s: %d rows, ours %.3f s, isql-fb %.3f s, ratio %.2f (goal < 1.5)\n", m.Name, rows, ours, isql.Isql,
                    ours / isql.Isql);
        isql.Report(m.Name, ours);
    }
    // Printed last, as the peak only grows and so covers all the rounds.
    std::printf("peak memory: %lld KB\n", peakMemoryKb());
    return 0;
}
