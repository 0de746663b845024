// The summary price list over many offers: the multi-price window opened until its grid shows the
// first screen, and on until every row is in, against the same EXECUTE BLOCK run by isql-fb with
// its output to /dev/null, and both against the floors of our own layer: the block's rows fetched
// bare (decoded, nothing formatted) and a bare fetch of the offers table, in the same run. Goals:
// the first screen within 2 % of the whole fill, the block within 2 times the table's bare fetch,
// the whole fill within 1.2 times the block's bare fetch. The block's own rows stored in a table and
// fetched bare are printed beside the offers table (they have twice its columns). Figures go out
// line by line.
// Usage: multiprice_bench [offers] [suppliers] [goods] [sort]   (defaults 1000000 50 20000 1; the sort is
// the window's default sort, 0 to 3)
//        multiprice_bench --sql [sort]               (prints the block of that sort)
//        multiprice_bench --fetch file.fdb file.sql [rounds]   (a statement fetched bare, each round)
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "bench/StoredRows.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "grid/kmDBGrid.h"
#include "gui/WindowLayer.h"
#include "platform/dataset/ClientDataSet.h"
#include "prices/MultiPriceQuery.h"
#include "prices/MultiPriceUIUnit.h"
#include "prices/PricesRegistration.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

using THost = TBenchHost;

// Suppliers with one usable price list each, goods, and offers spread over them; the names are
// written normalised (the matching trigger is off while filling).
void fill(TFbDatabase& db, int offers, int suppliers, int goods)
{
    FibExecSQL(QStringLiteral("alter trigger PRICES_ROWS_BIU20 inactive"), {}, &db);
    FibExecSQL(QStringLiteral("execute block (s integer = :s, g integer = :g) as declare i integer = 1; begin "
                              "while (i <= s) do begin "
                              "insert into orgs(id, name, smallname) values (:i, 'Поставщик ' || :i, 'П' || :i); "
                              "insert into prices_headers(id, id_orgs, can_use, code) values (:i, :i, 1, 'PL' || :i); "
                              "i = i + 1; end "
                              "i = 1; while (i <= g) do begin "
                              "insert into goods(id, code, name, nds) values (:i, :i, 'ТОВАР ' || lpad(:i, 6, '0'), 10); "
                              "i = i + 1; end end"),
               {suppliers, goods}, &db);
    const int step = 100000;
    for (int from = 0; from < offers; from += step)
        FibExecSQL(QStringLiteral("execute block (a integer = :a, b integer = :b, s integer = :s, g integer = :g) as "
                                  "declare i integer; declare k integer; begin i = a; "
                                  "while (i < b) do begin k = 1 + mod(i, g); "
                                  "insert into prices_rows(id, id_prices_headers, id_goods, name_original, name_norm, "
                                  "name_norm_producer, price, price_discount, nds, code) values (:i + 1, 1 + mod(:i / :g, :s), "
                                  ":k, 'Товар ' || lpad(:k, 6, '0') || ' таб', 'ТОВАР ' || lpad(:k, 6, '0'), 'ЗАВОД', "
                                  "10 + mod(:i * 7, 500), 10 + mod(:i * 7, 500), 10, :i); "
                                  "i = i + 1; end end"),
                   {from, std::min(from + step, offers), suppliers, goods}, &db);
    FibExecSQL(QStringLiteral("alter trigger PRICES_ROWS_BIU20 active"), {}, &db);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    unbufferedOutput();
    if (argc > 1 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--sql")) {
        TMultiPriceQueryOptions o;
        o.DefaultSort = argc > 2 ? atoi(argv[2]) : 1;
        std::printf("%s", MultiPriceQuery::ComposeSQL(o).toUtf8().constData());
        return 0;
    }
    if (argc > 3 && QString::fromLocal8Bit(argv[1]) == QStringLiteral("--fetch")) {
        QFile f(QString::fromLocal8Bit(argv[3]));
        f.open(QIODevice::ReadOnly);
        const QString text = QString::fromUtf8(f.readAll());
        bestBareFetch(QString::fromLocal8Bit(argv[2]), QStringLiteral("the statement"), text, argc > 4 ? atoi(argv[4]) : 2,
                      text.contains(QStringLiteral(":P1")) ? QVariantList{0} : QVariantList{});
        return 0;
    }
    printLoad("at the start");
    const TWindowLayer windowLayer;
    RegisterPrices();
    const int offers = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    const int suppliers = argc > 2 ? QString::fromLocal8Bit(argv[2]).toInt() : 50;
    const int goods = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : 20000;
    const int sort = argc > 4 ? std::clamp(QString::fromLocal8Bit(argv[4]).toInt(), 0, 3) : 1;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("multiprice.fdb"));
    QElapsedTimer t;
    t.start();
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, offers, suppliers, goods);
        db.disconnect();
    }
    std::printf("filled %d offers of %d suppliers for %d goods in %.1f s; sort %d\n", offers, suppliers, goods, seconds(t),
                sort);
    THost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    double window = 1e9, first = 1e9;
    int rows = 0, firstRows = 0;
    QString sql;
    {
        auto dm = std::make_unique<TDM>(&app);
        dm->UIBDB()->setDatabaseName(path);
        dm->FibDB()->setDatabaseName(path);
        dm->Connect(false);
        for (int round = 0; round < 2; ++round) {
            auto* form = new TMultiPriceUIForm();
            form->resize(1280, 800);
            form->EditDefaultSort->setCurrentIndex(sort);
            form->show();
            QCoreApplication::processEvents();
            sql = MultiPriceQuery::ComposeSQL(form->QueryOptions());
            t.restart();
            form->OpenMultiPrice(false, false);
            while (form->Opening())
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            form->GridMain3->viewport()->repaint();
            const double f = seconds(t);
            firstRows = form->MainDS()->RecordCount();
            while (form->LoadingRest()) {
                QThread::msleep(5);
                QCoreApplication::processEvents();
            }
            form->GridMain3->viewport()->repaint();
            QCoreApplication::processEvents();
            const double s = seconds(t);
            rows = form->MainDS()->RecordCount();
            std::printf("round %d: window shows the first screen (%d rows) after %.3f s, all %d rows after %.3f s\n",
                        round, firstRows, f, rows, s);
            window = std::min(window, s);
            first = std::min(first, f);
            delete form;
            QCoreApplication::processEvents();
        }
    }
    // Our layer's floors: the block's rows and the offers table, each fetched bare; best of two.
    const TBareFetch blockBare = bestBareFetch(path, QStringLiteral("the block"), sql, 2, {0});
    const TBareFetch table = bestBareFetch(path, QStringLiteral("select * from prices_rows"),
                                           QStringLiteral("select * from prices_rows"));
    // The block's own rows (more columns than the offers table has), stored in a table and fetched bare.
    QString procedure = sql;
    procedure.replace(QStringLiteral("EXECUTE BLOCK( P1 integer = :P1)"),
                      QStringLiteral("create or alter procedure BENCH_BLOCK_ROWS (P1 integer)"));
    const TBareFetch stored = bareFetchOfStoredRows(path, QStringLiteral("the block's rows stored in a table"),
                                                    QStringLiteral("select * from BENCH_BLOCK_ROWS(0)"), procedure);
    // isql-fb: the same block, its rows formatted to /dev/null; best of two.
    QString block = sql;
    block.replace(QStringLiteral("EXECUTE BLOCK( P1 integer = :P1)"), QStringLiteral("EXECUTE BLOCK"));
    const QString script = QStringLiteral("set heading off;\nset term ^ ;\n") + block + QStringLiteral("^\nset term ; ^\n");
    double isql = 1e9;
    for (int round = 0; round < 2; ++round) {
        const double r = runIsql(path, script, dir.path());
        std::printf("isql-fb, the same block formatted to /dev/null: %.3f s\n", r);
        isql = std::min(isql, r);
    }
    std::printf("offers %d: block bare %.3f s (%lld rows), table bare %.3f s, block / table %.2f (goal < 2)\n", offers,
                blockBare.Seconds, blockBare.Rows, table.Seconds, ratioTo(blockBare.Seconds, table.Seconds));
    std::printf("block bare CPU %.3f s / table bare CPU %.3f s = %.2f; / its own rows stored, bare %.3f s (CPU %.3f s) = %.2f "
                "(CPU %.2f)\n",
                blockBare.Cpu, table.Cpu, ratioTo(blockBare.Cpu, table.Cpu), stored.Seconds, stored.Cpu,
                ratioTo(blockBare.Seconds, stored.Seconds), ratioTo(blockBare.Cpu, stored.Cpu));
    std::printf("window, whole fill %.3f s: / block bare %.2f (goal < 1.2), / table bare %.2f, / isql-fb block %.2f\n",
                window, ratioTo(window, blockBare.Seconds), ratioTo(window, table.Seconds), ratioTo(window, isql));
    std::printf("window, first screen %.3f s, %.2f %% of the whole fill (goal < 2 %%)\n", first, 100 * first / window);
    std::printf("peak memory %.1f MiB\n", peakMiB());
    printLoad("at the end");
    FreeAppIniFile();
    return 0;
}
