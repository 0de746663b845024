// The goods list filled over 300,000 goods with balances over all storages and one storage,
// attributes and two group categories (one column each), storage chosen: the time to its first
// screen and to its last row, against isql-fb running the list's own select (its parameter spliced
// in) with output to /dev/null, and both against the floors of our own layer: the select's rows
// fetched bare (decoded, nothing formatted) and a bare fetch of the goods table. Goals: the first
// screen within 2 % of the whole fill, the whole fill within 1.5 times the select's bare fetch, the
// select within 2 times the table's bare fetch. The select's own rows stored in a table and fetched
// bare are printed beside the goods table (they have more columns). Figures go out line by line.
// Usage: goods_bench [goods]
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "bench/StoredRows.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "grid/kmDBGrid.h"
#include "gui/WindowLayer.h"
#include "platform/dataset/DataSet.h"
#include "refbooks/r7RefGoodsUnit.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

constexpr qint64 kStorage = 1;

void fill(TFbDatabase& db, int goods)
{
    FibExecSQL(QStringLiteral("insert into orgs(id, name, is_storage) values (1, 'Склад 1', 1)"), {}, &db);
    FibExecSQL(QStringLiteral("insert into orgs(id, name, is_storage) values (2, 'Склад 2', 1)"), {}, &db);
    FibExecSQL(QStringLiteral("insert into goods_groups_cat(id, name) values (1, 'Вид')"), {}, &db);
    FibExecSQL(QStringLiteral("insert into goods_groups_cat(id, name) values (2, 'Поставка')"), {}, &db);
    FibExecSQL(QStringLiteral(
                   "execute block as declare i integer = 1; begin "
                   "while (i <= 1000) do begin insert into producers(id, name) values (:i, 'Производитель ' || :i); "
                   "i = i + 1; end "
                   "i = 1; while (i <= 40) do begin insert into goods_groups(id, name, id_goods_groups_cat) "
                   "values (100 + :i, 'Группа ' || :i, 1 + mod(:i, 2)); i = i + 1; end end"),
               {}, &db);
    FibExecSQL(
        QStringLiteral(
            "execute block (n integer = :n) as declare i integer = 1; begin "
            "while (i <= n) do begin "
            "insert into goods(id, code, name, id_producers, barcode, mnn, nds, isliveneed) values (:i, "
            "lpad(:i, 8, '0'), 'Товар номер ' || :i || ' таблетки 10 мг', 1 + mod(:i, 1000), '460' || lpad(:i, 10, "
            "'0'), 'МНН ' || mod(:i, 5000), 10, mod(:i, 7) / 6); "
            "insert into goods_registries(id_goods, id_storage, balance, balance_dnmr, balance_isnot0, price_current, "
            "shelf_life_current) values (:i, null, mod(:i, 50), 1, iif(mod(:i, 50) = 0, 0, 1), 10 + mod(:i, 300), "
            "dateadd(mod(:i, 900) day to date '2026-01-01')); "
            "insert into goods_registries(id_goods, id_storage, balance, balance_dnmr, balance_isnot0, price_current) "
            "values (:i, 1, mod(:i, 20), 1, iif(mod(:i, 20) = 0, 0, 1), 10 + mod(:i, 300)); "
            "insert into goods_attributes(id_goods, id_storage, min_quantity, box) values (:i, null, mod(:i, 10), 'A' "
            "|| mod(:i, 30)); "
            "insert into goods_groups_ref(id_goods, id_goods_groups) values (:i, 101 + 2 * mod(:i, 20)); "
            "insert into goods_groups_ref(id_goods, id_goods_groups) values (:i, 102 + 2 * mod(:i, 20)); "
            "i = i + 1; end end"),
        {goods}, &db);
}

using THost = TBenchHost;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    unbufferedOutput();
    printLoad("at the start");
    const TWindowLayer windowLayer;
    const int goods = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 300000;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("goods.fdb"));
    QElapsedTimer t;
    t.start();
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, goods);
        db.disconnect();
    }
    std::printf("goods: %d, database %lld bytes, filled in %.1f s\n", goods, qint64(QFileInfo(path).size()), seconds(t));

    THost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    double ours = 1e9, first = 1e9, isql = 1e9, isqlEmpty = 1e9, floor = 1e9;
    int rows = 0, columns = 0, firstRows = 0;
    QString sql;
    // The first round gives the list's select; the three after it are timed against isql-fb.
    for (int round = 0; round < 4; ++round) {
        if (!sql.isEmpty()) {
            // The embedded engine lets one process at a time open the file: isql-fb without us.
            isqlEmpty = std::min(isqlEmpty, runIsql(path, QStringLiteral("select 1 from rdb$database;\n"), dir.path()));
            isql = std::min(isql, runIsql(path, QStringLiteral("set heading off;\n") + sql + QStringLiteral(";\n"),
                                          dir.path()));
            floor = std::min(floor, runIsql(path, QStringLiteral("set heading off;\nselect * from goods;\n"), dir.path()));
        }
        auto dm = std::make_unique<TDM>(&app);
        dm->UIBDB()->setDatabaseName(path);
        dm->FibDB()->setDatabaseName(path);
        dm->Connect(false);
        auto* form = CreateRefForm<tR7RefGoodsForm>(nullptr);
        form->SetStorageID(kStorage);
        form->resize(1200, 800);
        form->show();
        t.restart();
        form->Open();
        form->Grid->viewport()->repaint();
        const double f = seconds(t);
        firstRows = form->Table()->RecordCount();
        // The list's select with its parameters as literals, for isql-fb (before the balances'
        // refresh of the rows in sight reads one record on its own).
        sql = form->PreparedSQL();
        sql.replace(QStringLiteral(":ID_STORAGE"), QString::number(kStorage), Qt::CaseInsensitive);
        while (form->LoadingRest()) {
            QThread::msleep(5);
            QCoreApplication::processEvents();
        }
        const double a = seconds(t);
        rows = form->Table()->RecordCount();
        columns = form->Table()->FieldCount();
        if (round > 0) {
            ours = std::min(ours, a);
            first = std::min(first, f);
        }
        std::printf("round %d: first screen (%d rows) %.3f s, list filled %.3f s, %d rows x %d columns\n", round,
                    firstRows, f, a, rows, columns);
        delete form;
        dm.reset();
    }
    // Our layer's floors, the list's select and the goods table fetched bare; best of two.
    const TBareFetch select = bestBareFetch(path, QStringLiteral("the list's select"), sql);
    const TBareFetch table = bestBareFetch(path, QStringLiteral("select * from goods"), QStringLiteral("select * from goods"));
    // The select's own rows (more columns than the goods table has), stored in a table and fetched bare.
    const TBareFetch stored = bareFetchOfStoredRows(path, QStringLiteral("the select's rows stored in a table"), sql);
    std::printf("select bare CPU %.3f s / table bare CPU %.3f s = %.2f; / its own rows stored, bare %.3f s (CPU %.3f s) = "
                "%.2f (CPU %.2f)\n",
                select.Cpu, table.Cpu, ratioTo(select.Cpu, table.Cpu), stored.Seconds, stored.Cpu,
                ratioTo(select.Seconds, stored.Seconds), ratioTo(select.Cpu, stored.Cpu));
    std::printf("isql-fb, the same select: %.3f s (%.3f s without its start-up); isql-fb select * from goods %.3f s\n", isql,
                isql - isqlEmpty, floor);
    std::printf("goods %d: select bare %.3f s (%lld rows), table bare %.3f s, select / table %.2f (goal < 2)\n", goods,
                select.Seconds, select.Rows, table.Seconds, ratioTo(select.Seconds, table.Seconds));
    std::printf("list, whole fill %.3f s: / select bare %.2f (goal < 1.5), / isql-fb select %.2f\n", ours,
                ratioTo(ours, select.Seconds), ratioTo(ours, isql));
    std::printf("first screen %.3f s, %.2f %% of the whole fill (goal < 2 %%)\n", first, 100 * first / ours);
    std::printf("peak memory %.1f MiB\n", peakMiB());
    printLoad("at the end");
    FreeAppIniFile();
    return 0;
}
