// The client contracts journal and the contract choice opened over N contracts (default 30,000) of
// N / 3 clients over five years, with freezes, paid links and visits, against the floor: isql-fb
// reading out_orgs_contracts whole (select *, to /dev/null) and our data layer reading it whole into a
// dataset, best of three runs each. Shown: when the grid showed its first rows, the whole, their
// ratios to the floors (goal: the whole within 3 times).
// Measured (30,000 contracts, machine under load 20, best of three): sorted whole, journal 5.2 s with
// first rows at 4.2 s (whole/read 8.8), choice 2.1 s (3.5), 200 MB peak; read in the order of the
// contracts' (date, number) index, journal 3.0 s with first rows at 0.18 s (whole/read 3.1), choice
// 1.5 s with first rows at 0.07 s (1.5), 140 MB peak.
// Run pinned: taskset -c 0,1 build/bin/contracts_bench
// Usage: contracts_bench [contracts]
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "bench/BenchUser.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "grid/kmDBGrid.h"
#include "gui/WindowLayer.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/IniFiles.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "settlements/ContractsControls.h"
#include "settlements/ContractsJournalForm.h"
#include "settlements/SelectContractOut.h"
#include "shell/IniUnit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Contract i of client 1000 + i mod (N / 3), dated one a day in turn over five years from 2020, a
// year long; every 7th frozen for 10 days, every 3rd paid in part; four visits of its client in its year.
void fill(TFbDatabase& db, int contracts)
{
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n) as declare i integer = 0; begin "
                   "insert into orgs(id, name, is_storage) values (2, 'Склад', 1); "
                   "insert into out_orgs_contract_types_gr(id, name) values (1, 'Абонементы'); "
                   "insert into out_orgs_contract_types(id, name, id_out_orgs_contract_types_gr, iscommon) "
                   "values (1, 'Годовой', 1, 0); "
                   "insert into in_payments(id, id_orgs, date_doc, summary, type_doc) values (1, 1000, '2020-01-01', 0, 0); "
                   "while (i < n) do begin "
                   "  insert into orgs(id, name, is_out_orgs) values (1000 + :i, 'Клиент ' || :i, 1); "
                   "  i = i + 1; end end"),
               {std::max(1, contracts / 3)}, &db);
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n, c integer = :c) as declare i integer = 1; declare d date; declare o integer; "
                   "declare k integer; begin "
                   "while (i <= n) do begin "
                   "  d = dateadd(mod(i * 7, 1826) day to date '2020-01-01'); o = 1000 + mod(i, :c); "
                   "  insert into out_orgs_contracts(id, id_orgs, id_storage, id_manager, id_out_orgs_contract_types, "
                   "  date_doc, number_doc, summary, date_start, days_end, pay_deadline) values (:i, :o, 2, 2, 1, :d, "
                   "  'Д-' || :i, 12000, :d, 365, dateadd(10 day to :d)); "
                   "  if (mod(i, 7) = 0) then insert into out_orgs_contracts_sleep(id_out_orgs_contracts, date_start, days) "
                   "    values (:i, dateadd(30 day to :d), 10); "
                   "  if (mod(i, 3) = 0) then insert into in_payment_joins(id_in_payments, id_out_orgs_contracts, summary) "
                   "    values (1, :i, 4000); "
                   "  k = 0; while (k < 4) do begin "
                   "    insert into visitors(id_orgs, dt_start, dt_end) values (:o, dateadd(:k * 90 day to :d), "
                   "    dateadd(:k * 90 day to :d)); k = k + 1; end "
                   "  i = i + 1; end end"),
               {contracts, std::max(1, contracts / 3)}, &db);
}

using THost = TBenchHost;

// Opens the window and waits for its load: the whole time, and in first when the grid showed rows.
template <class TForm, class TOpen>
double whenShown(TForm* Form, TkmDBGrid* Grid, TClientDataSet* Table, QElapsedTimer& t, double& first, TOpen Open)
{
    first = -1;
    const auto shown = [&, Grid, Table] {
        if (first < 0 && Grid->DataSet() == Table && Table->Active() && !Table->IsEmpty())
            first = seconds(t);
    };
    QObject::connect(Grid->model(), &QAbstractItemModel::modelReset, Form, shown);
    QObject::connect(Grid->model(), &QAbstractItemModel::rowsInserted, Form, shown);
    t.restart();
    Open();
    WaitLoaded(Form);
    return seconds(t);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    const int contracts = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 30000;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("contracts.fdb"));
    QElapsedTimer t;
    t.start();
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, contracts);
        db.disconnect();
    }
    std::printf("contracts: %d, database %lld bytes, filled in %.1f s\n", contracts, qint64(QFileInfo(path).size()),
                seconds(t));

    THost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    new TBenchUser(&app);
    const QString floorScript = QStringLiteral("set heading off;\nselect * from out_orgs_contracts;\n");
    double journal = 1e9, journalFirst = 1e9, choice = 1e9, choiceFirst = 1e9, read = 1e9;
    TIsqlAndFloor floor;
    int journalRows = -1, choiceRows = -1;
    for (int round = 0; round < 4; ++round) {
        if (round > 0)
            floor.Run(path, floorScript, dir.path());
        auto dm = std::make_unique<TDM>(&app);
        dm->UIBDB()->setDatabaseName(path);
        dm->FibDB()->setDatabaseName(path);
        dm->Connect(false);
        {
            TClientDataSet whole;
            t.restart();
            dm->ReadQuery(&whole, QStringLiteral("select * from out_orgs_contracts"));
            if (round > 0)
                read = std::min(read, seconds(t));
        }
        double first = -1;
        {
            auto* form = new TContractsOutForm;
            form->resize(1400, 800);
            form->show();
            SetContractDate(form->EditMindate, {});
            const double whole = whenShown(form, form->Grid, form->Table(), t, first, [form] { form->Open(0, true); });
            journalRows = form->Table()->Active() ? form->Table()->RecordCount() : -1;
            delete form;
            std::printf("round %d: journal %.3f s (%d rows), first rows at %.3f s\n", round, whole, journalRows, first);
            if (round > 0) {
                journal = std::min(journal, whole);
                journalFirst = std::min(journalFirst, first);
            }
        }
        {
            auto* form = new TSelectContractOutForm;
            form->show();
            SetContractDate(form->EditMindate, {});
            const double whole = whenShown(form, form->Grid, form->Contracts(), t, first, [form] { form->Open(); });
            choiceRows = form->Contracts()->Active() ? form->Contracts()->RecordCount() : -1;
            delete form;
            std::printf("round %d: choice %.3f s (%d rows), first rows at %.3f s\n", round, whole, choiceRows, first);
            if (round > 0) {
                choice = std::min(choice, whole);
                choiceFirst = std::min(choiceFirst, first);
            }
        }
        dm.reset();
    }
    std::printf("floor, isql-fb select * from out_orgs_contracts: %.3f s; our read of it whole: %.3f s\n", floor.Isql, read);
    std::printf("contracts journal: %.3f s (%d rows), first rows at %.3f s; whole/floor %.2f, whole/read %.2f "
                "(goal < 3), first/read %.2f\n",
                journal, journalRows, journalFirst, journal / floor.Isql, journal / read, journalFirst / read);
    std::printf("contract choice: %.3f s (%d rows), first rows at %.3f s; whole/floor %.2f, whole/read %.2f "
                "(goal < 3), first/read %.2f\n",
                choice, choiceRows, choiceFirst, choice / floor.Isql, choice / read, choiceFirst / read);
    floor.Report("contracts journal against the table", journal);
    floor.Report("contract choice against the table", choice);
    std::printf("peak memory %.0f MiB\n", peakMiB());
    FreeAppIniFile();
    return 0;
}
