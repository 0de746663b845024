// The price cross report over many price lists: BuildPricesCrossQuery (the background query into
// the report's dataset and the percents) against the same EXECUTE BLOCK run by isql-fb with its
// output to /dev/null, in the same run. Goal: ratio below 1.3.
// Usage: price_cross_bench [price lists] [rows per list]   (defaults 20 50000)
#include "bench/BenchSupport.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "gui/WindowLayer.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/PriceCrossQuery.h"
#include "prices/PricesRegistration.h"
#include "refbooks/TreeViewUtils.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <cstdio>

namespace {

// Gives TDM its settings from memory instead of a file. AppIni hands out the address of a member,
// so the host must outlive the TDM; main declares it ahead of the block that holds dm.
class TCrossBenchHost : public IDMHost
{
public:
    TMemIniFile Ini{QString()};
    TCustomIniFile* AppIni() override { return &Ini; }
};

// Lists price lists of one supplier each, every list offering goods 1..rows at its own prices.
void fillCross(TFbDatabase& db, int lists, int rows)
{
    // With the trigger off the rows go in without its work on each insert, which keeps the filling
    // short. It is switched on again at the end, so the report runs against the schema in its
    // usual state.
    FibExecSQL(QStringLiteral("alter trigger PRICES_ROWS_BIU20 inactive"), {}, &db);
    FibExecSQL(QStringLiteral("execute block (s integer = :s, g integer = :g) as declare i integer = 1; begin "
                              "while (i <= s) do begin "
                              "insert into orgs(id, name) values (:i, 'Поставщик ' || :i); "
                              "insert into prices_headers(id, id_orgs, can_use, code) values (:i, :i, 1, 'PL' || :i); "
                              "i = i + 1; end "
                              "i = 1; while (i <= g) do begin "
                              "insert into goods(id, code, name, nds) values (:i, :i, 'ТОВАР ' || lpad(:i, 6, '0'), 10); "
                              "i = i + 1; end end"),
               {lists, rows}, &db);
    // One statement per list. Row ids are h * 10000000 + i, so list 3, row 25 gets 30000025, and
    // lists can't collide up to 10,000,000 rows each. The price moves with both row and list: for
    // goods 25, list 3 has 10 + mod(175 + 39, 500) = 224 and list 4 has 237, so the lists differ
    // on the same goods. Prices run from 10 to 509.
    for (int list = 1; list <= lists; ++list)
        FibExecSQL(QStringLiteral("execute block (h integer = :h, g integer = :g) as declare i integer = 1; begin "
                                  "while (i <= g) do begin "
                                  "insert into prices_rows(id, id_prices_headers, id_goods, name_original, price) values "
                                  "(:h * 10000000 + :i, :h, :i, 'Товар', 10 + mod(:i * 7 + :h * 13, 500)); "
                                  "i = i + 1; end end"),
                   {list, rows}, &db);
    FibExecSQL(QStringLiteral("alter trigger PRICES_ROWS_BIU20 active"), {}, &db);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    RegisterPrices();
    const int lists = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 20;
    const int rows = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50000;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("cross.fdb"));
    QElapsedTimer t;
    t.start();
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fillCross(db, lists, rows);
        // The filling connection is closed before TDM opens the same file.
        db.disconnect();
    }
    std::printf("filled %d price lists of %d rows in %.1f s\n", lists, rows, seconds(t));
    TCrossBenchHost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    // The same ids 1..lists that fillCross gave the price list headers; both sides of the
    // comparison select by them.
    QList<qint64> ids;
    for (int i = 1; i <= lists; ++i)
        ids << i;
    double report = 1e9;
    {
        auto dm = std::make_unique<TDM>(&app);
        dm->UIBDB()->setDatabaseName(path);
        dm->FibDB()->setDatabaseName(path);
        dm->Connect(false);
        // Connecting is already done, so a round times only the query and the percents. Each round
        // fills a new dataset, and the quicker one is kept.
        for (int round = 0; round < 2; ++round) {
            TClientDataSet cds;
            t.restart();
            BuildPricesCrossQuery(*dm, &cds, ids, nullptr, false, nullptr, false, QString(), 0);
            const double s = seconds(t);
            std::printf("round %d: %d rows with their percents after %.3f s\n", round, cds.RecordCount(), s);
            report = std::min(report, s);
        }
    }
    // The options left unset keep their defaults. An argument changed in the BuildPricesCrossQuery
    // call above needs its counterpart here, or the two sides would time different work.
    TPricesCrossOptions o;
    o.PriceListIDs = ids;
    o.PriceListCondition = TTreeViewHelper::GenSQL(QStringLiteral("ph.id"), ids, QString());
    // The block has semicolons inside its body, so isql's terminator is switched to ^ for it;
    // otherwise isql would cut the statement at the first semicolon.
    const QString script = QStringLiteral("set heading off;\nset term ^ ;\n") + PricesCross::ComposeSQL(o) + QStringLiteral("^\nset term ; ^\n");
    TIsqlAndFloor isql;
    for (int round = 0; round < 2; ++round)
        isql.Run(path, script, dir.path());
    std::printf("isql-fb, the same block to /dev/null: %.3f s\n", isql.Isql);
    // Divides our best round by isql's time, so 1.20 means the report took a fifth longer than
    // isql with the same block.
    std::printf("report %.3f s, ratio %.2f (goal < 1.3)\n", report, report / isql.Isql);
    isql.Report("report", report);
    FreeAppIniFile();
    return 0;
}
