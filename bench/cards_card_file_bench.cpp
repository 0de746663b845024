// The card file loaded with its default filters (balances not zero, by name) over a database of
// movement rows (incoming rows with their cards and balance records, a fifth of them with stock),
// against isql-fb running the same statement with its output to /dev/null, best of three runs each;
// peak memory printed, and the time to the first screen (the window open on the first rows while the
// rest come). Run pinned: taskset -c 0,1 build/bin/cards_card_file_bench [rows [database kept [order]]]
// (order: the sort box's item index, the window's own by default).
// Goal: ratio below 1.5 (measured with 1,000,000 rows: 81.7 s against isql-fb 66.3 s for 200,000 rows
// listed, ratio 1.23, peak memory 939 MiB; with 200,000 rows ratio 1.29, 338 MiB).
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "bench/BenchUser.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "gui/WindowLayer.h"
#include "journals/CardsFileQuery.h"
#include "journals/CardsUnit.h"
#include "platform/dataset/DataSet.h"
#include "services/IniFiles.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>

namespace {

void fill(TFbDatabase& db, int rows)
{
    FibExecSQL(QStringLiteral(
                   "execute block as declare i integer = 1; begin "
                   "insert into orgs(id, name, is_storage) values (1, 'Склад А', 1); "
                   "insert into orgs(id, name, is_storage) values (2, 'Склад Б', 1); "
                   "insert into orgs(id, name, is_in_orgs) values (3, 'Поставщик', 1); "
                   "insert into producers(id, name) values (1, 'Производитель'); "
                   "while (i <= 5000) do begin "
                   "insert into goods(id, code, name, box_type, isliveneed) values (:i, lpad(:i, 6, '0'), 'Товар ' || :i, mod(:i, 3), mod(:i, 2)); "
                   "i = i + 1; end "
                   "i = 1; while (i <= 1000) do begin "
                   "insert into in_invoices(id, number_doc, date_doc, id_storage, id_orgs) values (:i, :i, "
                   "dateadd(mod(:i, 700) day to date '2024-01-01'), 1 + mod(:i, 2), 3); i = i + 1; end end"),
               {}, &db);
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n) as declare i integer = 1; begin "
                   "while (i <= n) do begin "
                   "insert into cards(id, id_goods, seria, barcode, id_producers, id_in_invoices_rows, price, nds) "
                   "values (:i, 1 + mod(:i, 5000), 'S' || mod(:i, 97), '46' || :i, 1, :i, 10, 10); "
                   "insert into in_invoices_rows(id, id_in_invoices, id_goods, id_cards, price, price_out, quantity, "
                   "quantity_dnmr, nds, nds_out) values (:i, 1 + mod(:i, 1000), 1 + mod(:i, 5000), :i, 12, 18, 10, 1, 10, 10); "
                   "insert into in_invoices_rows_reg(id, id_in_invoices_rows, balance, balance_dnmr, balance_isnot0) "
                   "values (:i, :i, iif(mod(:i, 5) = 0, 3, 0), 1, iif(mod(:i, 5) = 0, 1, 0)); "
                   "i = i + 1; end end"),
               {rows}, &db);
}

using THost = TBenchHost;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 1000000;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    // A database path given is kept after the run (to read the statement's plan in isql-fb).
    const QString path = argc > 2 && argv[2][0] != 0 ? QString::fromLocal8Bit(argv[2]) : dir.filePath(QStringLiteral("cards.fdb"));
    const int order = argc > 3 ? QString::fromLocal8Bit(argv[3]).toInt() : -1;
    QFile::remove(path);
    QElapsedTimer t;
    t.start();
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, rows);
        db.disconnect();
    }
    std::printf("movement rows: %d, database %lld bytes, filled in %.1f s\n", rows, qint64(QFileInfo(path).size()),
                seconds(t));
    THost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    new TBenchUser(&app);
    double ours = 1e9, firstScreen = 1e9;
    TIsqlAndFloor isql;
    QString script;
    for (int round = 0; round < 4; ++round) {
        // The embedded engine takes the file for one process at a time: isql-fb runs between our rounds.
        if (round > 0)
            isql.Run(path, script, dir.path());
        auto dm = std::make_unique<TDM>(&app);
        dm->UIBDB()->setDatabaseName(path);
        dm->FibDB()->setDatabaseName(path);
        dm->Connect(false);
        auto* form = new TCardsForm;
        form->resize(1200, 800);
        form->show();
        if (order >= 0)
            form->EditOrder->setCurrentIndex(order);
        if (round == 0)
            script = QStringLiteral("set heading off;\n") + BuildCardsSQL(form->Filter(), dm.get(), nullptr).sql
                     + QStringLiteral(";\n");
        t.restart();
        form->Open(0, 0);
        double first = -1;
        while (form->Loading()) {
            if (first < 0 && form->IsOpened())
                first = seconds(t);
            QThread::msleep(1);
            QCoreApplication::processEvents();
        }
        const double a = seconds(t);
        if (first < 0)
            first = a;
        const int n = form->IsOpened() ? form->MainDS()->RecordCount() : -1;
        delete form;
        if (round > 0) {
            ours = std::min(ours, a);
            firstScreen = std::min(firstScreen, first);
        }
        std::printf("round %d: card file %.3f s (%d rows), first screen %.3f s, peak memory %.0f MiB\n", round, a, n,
                    first, peakMiB());
        std::fflush(stdout);
        dm.reset();
    }
    std::printf("card file: ours %.3f s, isql-fb %.3f s, ratio %.2f (goal < 1.5), peak memory %.0f MiB\n", ours, isql.Isql,
                ours / isql.Isql, peakMiB());
    isql.Report("card file", ours);
    std::printf("first screen %.3f s of the whole fill %.3f s: %.2f %% (goal < 2 %%)\n", firstScreen, ours,
                100.0 * firstScreen / ours);
    FreeAppIniFile();
    return 0;
}

