// The counterparty card opened over 50,000 documents and payments of one counterparty spread over
// five years (client and supplier invoices and contracts, incoming and outgoing payments with their
// links, services), against isql-fb running the same statement with its output to /dev/null, in
// turn, best of three runs each. Run pinned: taskset -c 0,1 build/bin/settlement_card_bench
// Goal: ratio below 1.5 (measured: 0.86 to 0.92, card about 2.0 s against isql-fb 2.2 to 2.4 s for 50,002 rows).
// Also shown: when the grid showed its first rows, and the floors: isql-fb reading the card's document
// tables whole (select * of each, to /dev/null) and our data layer reading them whole into datasets;
// goal: the card within 3 times the floor.
// Measured (50,000 documents, machine under load 20, best of three): sorting the whole wide rows,
// first rows at 3.8 s of 5.5 s, card/read 3.4, 195 MB peak; sorting only each row's order key, first
// rows at 0.45 s of 3.3 s, card/read 1.4, 148 MB peak (5,000 and 25,000 documents: card/read 4.8 and
// 3.6 before, 0.85 and 0.80 after).
// Usage: settlement_card_bench [documents]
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
#include "settlements/OrgCardForm.h"
#include "settlements/SettlementStatement.h"
#include "settlements/SettlementsControls.h"
#include "shell/IniUnit.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDateEdit>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

// Documents of counterparty 1, one a day in turn of kind over five years from 2020.
void fill(TFbDatabase& db, int documents)
{
    FibExecSQL(QStringLiteral(
                   "execute block as begin "
                   "insert into orgs(id, name, is_out_orgs) values (1, 'Контрагент', 1); "
                   "insert into orgs(id, name, is_storage) values (2, 'Склад', 1); "
                   "insert into doc_reasons(id, name, code, is_money_client, is_money_supplier, invoice_type) "
                   "values (1, 'Продажа', 'S', 1, 1, 0); "
                   "insert into doc_reasons(id, name, code, is_money_client, is_money_supplier, invoice_type) "
                   "values (2, 'Возврат', 'R', 1, 1, 2); "
                   "insert into service_jobs(id, name) values (1, 'Тренировка'); end"),
               {}, &db);
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n) as declare i integer = 1; declare k integer; declare d date; begin "
                   "while (i <= n) do begin "
                   "k = mod(i, 10); d = dateadd(mod(i * 7, 1826) day to date '2020-01-01'); "
                   "if (k in (0, 1, 2)) then begin "
                   "  insert into out_invoices(id, id_orgs, id_storage, date_doc, date_shipping, number_doc, summary_price, "
                   "  id_doc_reasons, pay_deadline, info_org, info_storage, info_reason) values (:i, 1, 2, :d, :d, 'Р-' || :i, "
                   "  100 + mod(:i, 900), iif(mod(:i, 50) = 0, 2, 1), dateadd(14 day to :d), 'o', 's', 'r'); "
                   "  insert into out_invoices_rows(id, id_out_invoices) values (:i + 10000000, :i); end "
                   "else if (k in (3, 4)) then begin "
                   "  insert into in_invoices(id, id_orgs, id_storage, date_doc, date_shipping, number_doc, summary_price, "
                   "  id_doc_reasons, pay_deadline) values (:i, 1, 2, :d, :d, 'П-' || :i, 50 + mod(:i, 500), 1, dateadd(30 day to :d)); "
                   "  insert into in_invoices_rows(id, id_in_invoices) values (:i + 10000000, :i); end "
                   "else if (k = 5) then insert into out_orgs_contracts(id, id_orgs, id_storage, date_doc, number_doc, summary, "
                   "  pay_deadline, date_start) values (:i, 1, 2, :d, 'Д-' || :i, 1000, dateadd(10 day to :d), :d); "
                   "else if (k = 6) then insert into in_orgs_contracts(id, id_orgs, id_storage, date_doc, number_doc, summary) "
                   "  values (:i, 1, 2, :d, 'ДП-' || :i, 700); "
                   "else if (k in (7, 8)) then begin "
                   "  insert into in_payments(id, id_orgs, id_storage, date_doc, time_doc, summary, type_doc) "
                   "  values (:i, 1, 2, :d, time '10:00', 800, mod(:i, 2)); "
                   "  insert into in_payment_joins(id_in_payments, id_out_orgs_contracts, summary) values (:i, :i - (:k - 5), 500); "
                   "  insert into in_payment_joins(id_in_payments, id_out_invoices_rows, price, quantity, quantity_dnmr) "
                   "  values (:i, :i - :k + 2 + 10000000, 100, 2, 1); end "
                   "else begin "
                   "  if (mod(i, 20) = 9) then begin "
                   "    insert into out_payments(id, id_orgs, date_doc, summary, type_doc) values (:i, 1, :d, 300, 1); "
                   "    insert into out_payment_joins(id_out_payments, id_in_orgs_contracts, summary) values (:i, :i - 3, 300); end "
                   "  else begin "
                   "    insert into service_job_journal(id, date_doc, id_service_jobs, id_storage) values (:i, :d, 1, 2); "
                   "    insert into service_job_journal_cl(id, id_service_job_journal, id_orgs, summary) values (:i, :i, 1, 150); end "
                   "end "
                   "i = i + 1; end end"),
               {documents}, &db);
}

// The logged-in user, with every right.
using THost = TBenchHost;

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    const int documents = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 50000;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("card.fdb"));
    QElapsedTimer t;
    t.start();
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, documents);
        db.disconnect();
    }
    std::printf("documents: %d, database %lld bytes, filled in %.1f s\n", documents, qint64(QFileInfo(path).size()),
                seconds(t));

    THost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    new TBenchUser(&app);
    // The card's statement for the whole history, with its parameter written in for isql-fb.
    // (an input of an EXECUTE BLOCK takes no literal: it becomes a variable of the block)
    const QString isqlScript = QStringLiteral("set heading off;\nset term ^;\n")
                               + SettlementStatementSQL(false, false)
                                     .replace(QStringLiteral("execute block (ID_ORG TID = :ID_ORG)"), QStringLiteral("execute block"))
                                     .replace(QStringLiteral("\nas\n"), QStringLiteral("\nas\ndeclare variable ID_ORG TID = 1;\n"))
                               + QStringLiteral("^\nset term ;^\n");
    // The floor: every row of the card's document tables read whole.
    const QStringList floorTables = {"out_payments",  "in_payments", "out_orgs_contracts",    "in_orgs_contracts",
                                     "out_invoices", "in_invoices", "service_job_journal_cl"};
    QString floorScript = QStringLiteral("set heading off;\n");
    for (const QString& table : floorTables)
        floorScript += QStringLiteral("select * from %1;\n").arg(table);
    double ours = 1e9, firstRows = 1e9, read = 1e9;
    TIsqlAndFloor floor;
    TIsqlAndFloor isql;
    for (int round = 0; round < 4; ++round) {
        if (round > 0) {
            isql.Run(path, isqlScript, dir.path());
            floor.Run(path, floorScript, dir.path());
        }
        auto dm = std::make_unique<TDM>(&app);
        dm->UIBDB()->setDatabaseName(path);
        dm->FibDB()->setDatabaseName(path);
        dm->Connect(false);
        t.restart();
        for (const QString& table : floorTables) {
            TClientDataSet whole;
            dm->ReadQuery(&whole, QStringLiteral("select * from %1").arg(table));
        }
        if (round > 0)
            read = std::min(read, seconds(t));
        auto* card = new TMoneyOrgCardForm;
        SetSettlementComboID(card->EditORG, 1);
        SetSettlementDate(card->EditMindate, {});
        card->resize(1200, 800);
        card->show();
        double first = -1;
        const auto shown = [&] {
            if (first < 0 && card->Grid->DataSet() == card->Table() && !card->Table()->IsEmpty())
                first = seconds(t);
        };
        QObject::connect(card->Grid->model(), &QAbstractItemModel::modelReset, card, shown);
        QObject::connect(card->Grid->model(), &QAbstractItemModel::rowsInserted, card, shown);
        t.restart();
        card->Open(0, -1, true);
        const double a = seconds(t);
        const int rows = card->Table()->Active() ? card->Table()->RecordCount() : -1;
        delete card;
        if (round > 0) {
            ours = std::min(ours, a);
            firstRows = std::min(firstRows, first);
        }
        std::printf("round %d: card %.3f s (%d rows), first rows shown at %.3f s\n", round, a, rows, first);
        dm.reset();
    }
    std::printf("counterparty card: ours %.3f s, isql-fb %.3f s, ratio %.2f (goal < 1.5); first rows at %.3f s\n", ours,
                isql.Isql, ours / isql.Isql, firstRows);
    std::printf("floor, isql-fb select * of the document tables: %.3f s, our read of them whole: %.3f s; "
                "card/floor %.2f, card/read %.2f (goal < 3), first rows/read %.2f\n",
                floor.Isql, read, ours / floor.Isql, ours / read, firstRows / read);
    isql.Report("counterparty card", ours);
    floor.Report("counterparty card against the tables", ours);
    FreeAppIniFile();
    return 0;
}

