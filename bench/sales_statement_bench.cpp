// The sales statement over outgoing rows (5,000 goods, one batch each, 10 rows per invoice), loaded by
// its window into the local table with no detail switch and with full detail, against isql-fb
// running the same statement with its output to /dev/null, best of three runs each.
// Run pinned: taskset -c 0,1 build/bin/sales_statement_bench [rows]
// Goal: ratio below 1.5 for each (measured with 500,000 rows, 5,000 lines each: no switch 4.9 s against
// isql-fb 5.5 s, ratio 0.90; full detail 14.7 s against 14.6 s, ratio 1.01).
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "bench/BenchUser.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmFib.h"
#include "gui/WindowLayer.h"
#include "journals/SalesStatementForm.h"
#include "journals/SalesStatementQuery.h"
#include "platform/tables/Table.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Fills a database with goods, batches and sales, then times the sales statement window loading it
// and isql-fb running the same statement. The SQL is taken from the window's own filter, so both
// sides answer the same question. The two sides take turns on one database file, and each round
// therefore builds its data module and window anew and destroys them before isql-fb starts. The
// fill works in two steps, because the sales refer to the goods, batches and organisations of the
// first.
void fill(TFbDatabase& db, int rows)
{
    // Goods, card and incoming row share one number, so batch i always belongs to goods i. The
    // sales below depend on this when they use a single formula for both ids.
    FibExecSQL(QStringLiteral(
                   "execute block as declare i integer = 1; begin "
                   "insert into orgs(id, name, is_storage) values (1, 'Склад А', 1); "
                   "insert into orgs(id, name, is_storage) values (2, 'Склад Б', 1); "
                   "insert into orgs(id, name, is_in_orgs) values (3, 'Поставщик', 1); "
                   "insert into orgs(id, name) values (4, 'Покупатель 1'); "
                   "insert into orgs(id, name) values (5, 'Покупатель 2'); "
                   "insert into in_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (1, 1, '2024-01-01', 1, 3); "
                   "while (i <= 5000) do begin "
                   "insert into goods(id, code, name, isliveneed) values (:i, lpad(:i, 6, '0'), 'Товар ' || :i, mod(:i, 2)); "
                   "insert into cards(id, id_goods, seria, barcode, id_in_invoices_rows, price, price_first, nds, id_orgs) "
                   "values (:i, :i, 'S' || mod(:i, 97), '46' || :i, :i, 10, 8, 10, 3); "
                   "insert into in_invoices_rows(id, id_in_invoices, id_goods, id_cards, price, price_out, quantity, "
                   "quantity_dnmr, nds, nds_out) values (:i, 1, :i, :i, 12, 18, 1000, 1, 10, 10); "
                   "i = i + 1; end end"),
               {}, &db);
    // Row 5003 goes to invoice 1 + 5003 / 10 = 501 and sells goods and batch 1 + mod(5003, 5000) =
    // 4. The last row of 500000 needs invoice 50001, which is why the first loop runs to n / 10 +
    // 1. The 5000 must match the count of goods in the first block. Storages alternate between 1
    // and 2, buyers between 4 and 5.
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n) as declare i integer = 1; begin "
                   "while (i <= n / 10 + 1) do begin "
                   "insert into out_invoices(id, date_doc, time_doc, id_storage, id_orgs, id_db_users) values (:i, "
                   "dateadd(mod(:i, 300) day to date '2024-01-01'), '10:00', 1 + mod(:i, 2), 4 + mod(:i, 2), 1); "
                   "i = i + 1; end "
                   "i = 1; while (i <= n) do begin "
                   "insert into out_invoices_rows(id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, "
                   "quantity_dnmr, price, summary_price, nds) values (:i, 1 + :i / 10, 1 + mod(:i, 5000), "
                   "1 + mod(:i, 5000), 2, 1, 18, 36, 10); "
                   "i = i + 1; end end"),
               {rows}, &db);
}

} // namespace

int main(int argc, char** argv)
{
    // Must be set before the application object is built, as Qt picks its platform plugin there.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 500000;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("sales.fdb"));
    QElapsedTimer t;
    t.start();
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, rows);
        db.disconnect();
    }
    std::printf("outgoing rows: %d, database %lld bytes, filled in %.1f s\n", rows, qint64(QFileInfo(path).size()),
                seconds(t));
    TBenchHost host;
    // Holds a pointer to host, which is declared first and so outlives the registration.
    const TRegistration<IDMHost> hostRegistration{&host};
    new TBenchUser(&app);
    for (const bool full : {false, true}) {
        // A start value above real timings, so the first counted round replaces it. It is set
        // again for each of the two detail settings.
        double ours = 1e9;
        TIsqlAndFloor isql;
        QString script;
        // Round 0 warms up and supplies the script, and its time is not counted. Rounds 1 to 3
        // each begin with an isql-fb run, which gives three counted runs on both sides.
        for (int round = 0; round < 4; ++round) {
            // The embedded engine takes the file for one process at a time: isql-fb runs between our rounds.
            if (round > 0)
                isql.Run(path, script, dir.path());
            auto dm = std::make_unique<TDM>(&app);
            dm->UIBDB()->setDatabaseName(path);
            dm->FibDB()->setDatabaseName(path);
            dm->Connect(false);
            auto* form = new TOutSummaryGoodsForm;
            form->NotSave = true;
            // 1899-12-30 is day zero of Delphi's TDateTime and stands for an empty date here. The
            // sales themselves are dated from 2024-01-01 on.
            form->EditMinDate->setDate(QDate(1899, 12, 30));
            form->EditMaxDate->setDate(QDate(1899, 12, 30));
            form->CheckDetailFull->setChecked(full);
            // Built after the dates and the detail switch are set, because the statement comes
            // from the form's filter. It is reused for the later rounds of the same setting.
            if (round == 0)
                script = QStringLiteral("set heading off;\n") + BuildSalesStatementSQL(form->Filter(), dm.get()).Text()
                         + QStringLiteral(";\n");
            // Restarted only now, so connecting, creating the window and building the script stay
            // out of the figure.
            t.restart();
            form->Open(false);
            // The clock is read only after this wait, so the time covers the loading and not just
            // the call to Open.
            WaitLoaded(form);
            const double a = seconds(t);
            // A printed count of -1 means that the table was not open after the wait.
            const int n = form->TableOpen() ? form->Table()->RowCount() : -1;
            // The window goes before the data module it was working with.
            delete form;
            if (round > 0)
                ours = std::min(ours, a);
            std::printf("%s round %d: %.3f s (%d lines)\n", full ? "full" : "none", round, a, n);
            std::fflush(stdout);
            // Releases the database file; otherwise the isql-fb run at the start of the next round
            // could not open it.
            dm.reset();
        }
        std::printf("sales statement %s: ours %.3f s, isql-fb %.3f s, ratio %.2f (goal < 1.5)\n",
                    full ? "full detail" : "no switch", ours, isql.Isql, ours / isql.Isql);
        isql.Report(full ? "sales statement, full detail" : "sales statement, no switch", ours);
    }
    FreeAppIniFile();
    return 0;
}

