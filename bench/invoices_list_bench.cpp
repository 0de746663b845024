// The register of outgoing invoices opened over a year of invoices (each with 5 rows shipped from
// incoming rows with their cards, rates 0, 10, 20 and 18), against isql-fb running the same
// statement (the parameters written in as literals) with its output to /dev/null, best of three
// runs each; the first screen (the first page shown, the rest still coming) beside the whole fill;
// peak memory printed. Run pinned: taskset -c 0,1 build/bin/invoices_list_bench [invoices]
// Goal: ratio below 1.5 (measured with 50,000 invoices of 5 rows: ours 10.0 s, isql-fb 9.2 s,
// ratio 1.09, peak memory 216 MiB); first screen below 2 % of the whole fill (50,000 invoices on a
// machine at load 16: the whole statement at once 18.6 s, 198 MiB; a page at a time first screen
// 0.54 s of a 16.0 s fill, 3.3 %, 130 MiB; at 5,000 invoices the first screen is the same 0.5 s).
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "bench/BenchUser.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "gui/WindowLayer.h"
#include "journals/OutInvoicesListUnit.h"
#include "platform/tables/Table.h"
#include "services/IniFiles.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

void fill(TFbDatabase& db, int invoices)
{
    FibExecSQL(QStringLiteral(
                   "execute block as declare i integer = 1; begin "
                   "delete from enums where upper(name) = 'NDS'; "
                   "insert into enums (name, fvalues) values ('nds', '0,10,20'); "
                   "insert into orgs(id, name, is_storage) values (1, 'Склад А', 1); "
                   "insert into orgs(id, name, is_storage) values (2, 'Склад Б', 1); "
                   "insert into orgs(id, name) values (3, 'Покупатель 1'); "
                   "insert into orgs(id, name) values (4, 'Покупатель 2'); "
                   "insert into doc_reasons(id, code, name) values (1, 'SALE', 'Продажа'); "
                   "insert into in_invoices(id, number_doc, date_doc, id_storage) values (1, '1', '2024-01-01', 1); "
                   "while (i <= 5000) do begin "
                   "insert into goods(id, code, name) values (:i, lpad(:i, 6, '0'), 'Товар ' || :i); "
                   "insert into cards(id, id_goods, price, nds) values (:i, :i, 10 + mod(:i, 50), decode(mod(:i, 4), 0, 0, 1, 10, 2, 20, 18)); "
                   "insert into in_invoices_rows(id, id_in_invoices, id_goods, id_cards, price, price_out, quantity, "
                   "quantity_dnmr, nds, nds_out) values (:i, 1, :i, :i, 12 + mod(:i, 50), 18 + mod(:i, 60), 1000, 1, "
                   "decode(mod(:i, 4), 0, 0, 1, 10, 2, 20, 18), decode(mod(:i, 4), 0, 0, 1, 10, 2, 20, 18)); "
                   "i = i + 1; end end"),
               {}, &db);
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n) as declare i integer = 1; declare j integer; declare g integer; begin "
                   "while (i <= n) do begin "
                   "insert into out_invoices(id, number_doc, date_doc, time_doc, id_storage, id_orgs, id_doc_reasons, "
                   "id_db_users, date_shipping, summary_price) values (:i, :i, dateadd(mod(:i, 365) day to date '2024-01-01'), "
                   "'10:00', 1 + mod(:i, 2), 3 + mod(:i, 2), 1, 1, dateadd(mod(:i, 365) day to date '2024-01-01'), 100); "
                   "j = 0; while (j < 5) do begin g = 1 + mod(:i * 7 + :j, 5000); "
                   "insert into out_invoices_rows(id, id_out_invoices, id_in_invoices_rows, id_goods, quantity, "
                   "quantity_dnmr, price, nds) values (:i * 5 + :j, :i, :g, :g, 1 + :j, 1, 20 + :j, "
                   "decode(mod(:g, 4), 0, 0, 1, 10, 2, 20, 18)); j = j + 1; end "
                   "i = i + 1; end end"),
               {invoices}, &db);
    FibExecSQL(QStringLiteral("execute block as declare n varchar(63); begin "
                              "for select trim(rdb$index_name) from rdb$indices into :n do "
                              "execute statement 'set statistics index \"' || n || '\"'; end"),
               {}, &db);
}

// The statement with its parameters written in as literals, for isql-fb.
QString literalSQL(const TInvoicesListSql& S)
{
    QString sql = S.Text();
    auto params = S.params;
    // Longer names first: p_min_time_interval before p_min_time.
    std::sort(params.begin(), params.end(), [](const auto& a, const auto& b) { return a.first.size() > b.first.size(); });
    for (const auto& [name, v] : params) {
        QString literal = v.typeId() == QMetaType::QDate   ? u'\'' + v.toDate().toString(Qt::ISODate) + u'\''
                          : v.typeId() == QMetaType::QTime ? u'\'' + v.toTime().toString(QStringLiteral("hh:mm:ss")) + u'\''
                          : v.typeId() == QMetaType::QString
                              ? u'\'' + v.toString().replace(u'\'', QStringLiteral("''")) + u'\''
                              : v.toString();
        sql.replace(u':' + name, literal, Qt::CaseInsensitive);
    }
    return sql;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    const int invoices = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("invoices.fdb"));
    QElapsedTimer t;
    t.start();
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, invoices);
        db.disconnect();
    }
    std::printf("invoices: %d x 5 rows, database %lld bytes, filled in %.1f s\n", invoices,
                qint64(QFileInfo(path).size()), seconds(t));
    TBenchHost host;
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
        auto* form = new TOutInvoicesListForm;
        form->NotSave = true;
        form->resize(1200, 800);
        form->show();
        form->EditMinDate->setDate(QDate(2024, 1, 1));
        form->EditMaxDate->setDate(QDate(2024, 12, 31));
        if (round == 0)
            script = QStringLiteral("set heading off;\n")
                     + literalSQL(form->Query().Build(form->Filter(), dm->GetEnumNDSArr(), form->ArrAIT()))
                     + QStringLiteral(";\n");
        t.restart();
        form->Open(false);
        WaitLoaded(form);
        const double screen = seconds(t);
        while (form->LoadingRest()) {
            QThread::msleep(5);
            QCoreApplication::processEvents();
        }
        const double a = seconds(t);
        const int n = form->MainTable() ? form->MainTable()->RecordCount() : -1;
        delete form;
        if (round > 0) {
            ours = std::min(ours, a);
            firstScreen = std::min(firstScreen, screen);
        }
        std::printf("round %d: register first screen %.3f s, whole %.3f s (%d documents), peak memory %.0f MiB\n", round,
                    screen, a, n, peakMiB());
        std::fflush(stdout);
        dm.reset();
    }
    std::printf("outgoing register: ours %.3f s, isql-fb %.3f s, ratio %.2f (goal < 1.5), peak memory %.0f MiB\n", ours,
                isql.Isql, ours / isql.Isql, peakMiB());
    isql.Report("outgoing register", ours);
    std::printf("first screen %.3f s, %.1f %% of the whole fill (goal < 2 %%)\n", firstScreen, 100 * firstScreen / ours);
    FreeAppIniFile();
    return 0;
}

