// An incoming invoice of 5,000 rows opened (every row through SetRecord) and saved with every row
// changed, against isql-fb inserting the same rows with their cards in one transaction and reading
// them back, in the same run; and the time of one totals pass. Goal: ratio below 3.
// Usage: in_invoice_bench [rows]
#include "bench/BenchHost.h"
#include "bench/BenchSupport.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmFib.h"
#include "gui/WindowLayer.h"
#include "invoices_in/InInvoiceData.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceTotals.h"
#include "invoices_in/InvoicesInRegistration.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

namespace {

using THost = TBenchHost;

// Inserts the storage (1), the supplier (2), the document reason and the country before the
// generated rows that refer to them. main() puts the same ids into the invoice header, so they
// must change together.
void fill(TFbDatabase& db, int goods)
{
    FibExecSQL(QStringLiteral("insert into orgs(id, name, is_storage) values (1, 'Склад 1', 1)"), {}, &db);
    FibExecSQL(QStringLiteral("insert into orgs(id, name) values (2, 'Поставщик')"), {}, &db);
    FibExecSQL(QStringLiteral("insert into doc_reasons(id, code, name, invoice_type) values (1, '01', 'Покупка', 0)"), {}, &db);
    FibExecSQL(QStringLiteral("insert into countries(id, name, code) values (1, 'Россия', '643')"), {}, &db);
    FibExecSQL(QStringLiteral("insert into goods_groups_cat(id, name) values (1, 'Вид')"), {}, &db);
    // The block runs inside the server, with n bound to the number of items. Each item gets two
    // balances, one with a null storage and one for storage 1: item 25 has 25 and mod(25, 20) = 5.
    // The integer division mod(i, 7) / 6 sets isliveneed to 1 only where the remainder is 6, so
    // for items 6, 13, 20 and so on, and to 0 elsewhere.
    FibExecSQL(QStringLiteral(
                   "execute block (n integer = :n) as declare i integer = 1; begin "
                   "while (i <= 200) do begin insert into producers(id, name, id_countries) values (:i, 'Производитель ' || :i, 1); "
                   "i = i + 1; end i = 1; "
                   "while (i <= n) do begin "
                   "insert into goods(id, code, name, id_producers, barcode, nds, isliveneed) values (:i, :i, "
                   "'Товар номер ' || :i, 1 + mod(:i, 200), '460' || lpad(:i, 10, '0'), 10, mod(:i, 7) / 6); "
                   "insert into goods_registries(id_goods, id_storage, balance, balance_dnmr) values (:i, null, mod(:i, 50), 1); "
                   "insert into goods_registries(id_goods, id_storage, balance, balance_dnmr) values (:i, 1, mod(:i, 20), 1); "
                   "i = i + 1; end end"),
               {goods}, &db);
}

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which picks its platform while being constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const TWindowLayer windowLayer;
    RegisterInvoicesIn();
    const int rows = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5000;
    QTemporaryDir dir;
    SetAppExeFileName(dir.filePath(QStringLiteral("ostprice")));
    const QString path = dir.filePath(QStringLiteral("invoice.fdb"));
    {
        TFbDatabase db;
        CreateBenchDatabase(db, path);
        fill(db, rows);
        db.disconnect();
    }
    THost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    // The invoice id and the times are declared outside the block because the isql-fb part needs
    // them after the data module is gone.
    qint64 id = 0;
    QElapsedTimer t;
    double open = 0, save = 0, totals = 0;
    {
        auto dm = std::make_unique<TDM>(&app);
        dm->UIBDB()->setDatabaseName(path);
        dm->FibDB()->setDatabaseName(path);
        dm->Connect(false);
        {
            // This first object only creates the invoice that the rounds below load. Its scope
            // ends before they start, so they work from what was saved and not from rows left in
            // memory.
            TInInvoiceData d(dm.get());
            d.Header.IdStorage = 1;
            d.Header.IdOrgs = 2;
            d.Header.IdDocReasons = 1;
            d.NewOpen(1, 0);
            d.Header.NumberDoc = QStringLiteral("1");
            d.Header.DateShipping = QDate::currentDate();
            d.NoDialog = true;
            TClientDataSet* ds = d.TaThis();
            ds->DisableControls();
            // Fills the rows by formula. Row 200 gets producer 1, quantity 1 + 200 % 9 = 3, price
            // 210 and selling price 212.5; the two prices differ by 2.5 in each row. The barcode
            // is "460" and ten digits, the same as fill() gave the item with that id. Building the
            // rows is not timed.
            for (int i = 1; i <= rows; ++i) {
                ds->Append();
                ds->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(i);
                ds->FieldByName(QStringLiteral("ID_PRODUCERS"))->SetValue(1 + i % 200);
                ds->FieldByName(QStringLiteral("QUANTITY"))->SetValue(1 + i % 9);
                ds->FieldByName(QStringLiteral("PRICE"))->SetValue(10.0 + i % 300);
                ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(12.5 + i % 300);
                ds->FieldByName(QStringLiteral("NDS"))->SetValue(10);
                ds->FieldByName(QStringLiteral("NDS_OUT"))->SetValue(10);
                ds->FieldByName(QStringLiteral("SERIA"))->SetValue(QStringLiteral("S%1").arg(i));
                ds->FieldByName(QStringLiteral("BARCODE"))->SetValue(QStringLiteral("460%1").arg(i, 10, 10, QLatin1Char('0')));
                ds->Post();
            }
            ds->EnableControls();
            t.start();
            // The invoice has to exist for the rounds to have something to load, so a failed save
            // ends the bench with its message.
            if (!d.SaveInvoice()) {
                std::printf("first save failed: %s\n", qPrintable(d.MSGResult));
                return 1;
            }
            // The first save is printed for information and does not enter the ratio, which uses
            // saves of an existing invoice.
            std::printf("first save of %d rows: %.3f s\n", rows, seconds(t));
            // Taken after the save, and used both by Load() and by the rows that isql-fb adds.
            id = d.ActiveID();
        }
        for (int round = 0; round < 3; ++round) {
            // A new object in each round means Load() starts without data from the round before.
            TInInvoiceData d(dm.get());
            d.NoDialog = true;
            t.restart();
            d.Load(id);
            const double a = seconds(t);
            TClientDataSet* ds = d.TaThis();
            ds->DisableControls();
            // Each row really changes in each round, so the save cannot find rows equal to the
            // stored ones. Row 1 starts with selling price 13.5 and "S1"; the third round saves it
            // as 16.5 and "S1xxx". The loop runs between the two timings and counts in neither.
            for (ds->First(); !ds->Eof(); ds->Next()) {
                ds->Edit();
                ds->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(ds->FieldByName(QStringLiteral("PRICE_OUT"))->AsFloat() + 1);
                ds->FieldByName(QStringLiteral("SERIA"))->SetValue(ds->FieldByName(QStringLiteral("SERIA"))->AsString() + u'x');
                // Called between Edit and Post while the row is current, so whatever it writes to
                // the row goes in with the same Post.
                d.Rows()->SetRecordSummary();
                ds->Post();
            }
            ds->EnableControls();
            t.restart();
            if (!d.SaveInvoice()) {
                std::printf("save failed: %s\n", qPrintable(d.MSGResult));
                return 1;
            }
            const double b = seconds(t);
            // The summary object is made before the clock restarts, so the figure covers the
            // Compute call alone.
            TSummary summary(nullptr, QString(), dm.get());
            t.restart();
            const TInInvoiceTotals sums = InInvoiceTotals::Compute(ds, d.CDSMarks(), summary, true, {});
            const double c = seconds(t);
            std::printf("round %d: open %d rows (SetRecord each, balances) %.3f s, save with every row changed %.3f s, "
                        "one totals pass %.4f s (supplier's total %s)\n",
                        round, rows, a, b, c, qPrintable(sums.Sup.toString()));
            // Keeps open and save from the same round, the one with the smallest sum, instead of
            // mixing two minima. Times of 1.0 + 2.0 lose to 1.2 + 1.7, although the first open was
            // faster. Round 0 is always taken, because both values start at 0 and no sum could be
            // below that.
            if (round == 0 || a + b < open + save) {
                open = a;
                save = b;
            }
            // The totals time has its own minimum, independent of the round chosen for open and
            // save.
            totals = round == 0 ? c : std::min(totals, c);
            d.Close();
        }
    }
    // isql-fb: the same rows and their cards inserted in one transaction, then read back; best of three.
    TIsqlAndFloor isql;
    for (int round = 0; round < 3; ++round) {
    // Gives each round its own range of ids, since the rows of earlier rounds stay committed. With
    // 5,000 rows, round 0 uses 100000001 to 100005000 and round 1 starts at 200000001.
    const qint64 base = 100000000LL * (round + 1);
    QString script = QStringLiteral("set heading off;\n");
    // The card is inserted before the invoice row that names it, and both share one id. In round
    // 0, i = 7 gives card 100000007 for item 7, series "S7y", barcode "4600000000007", producer 8,
    // price 17, quantity 8 and selling price 20.5. The rows join the invoice saved above, which is
    // harmless to the other timings because those rounds are over.
    for (int i = 1; i <= rows; ++i)
        script += QStringLiteral("insert into cards(id, id_goods, seria, barcode, id_producers, price, nds) values (%1, %2, 'S%2y', "
                                 "'460%3', %4, %5, 10);\n"
                                 "insert into in_invoices_rows(id, id_in_invoices, id_cards, id_goods, quantity, quantity_dnmr, price, "
                                 "price_out, nds, nds_out) values (%1, %6, %1, %2, %7, 1, %5, %8, 10, 10);\n")
                      .arg(base + i)
                      .arg(i)
                      .arg(i, 10, 10, QLatin1Char('0'))
                      .arg(1 + i % 200)
                      .arg(10.0 + i % 300)
                      .arg(id)
                      .arg(1 + i % 9)
                      .arg(13.5 + i % 300);
    // The commit closes the single transaction of inserts before the read. The id range picks only
    // this round's rows, leaving out those from our own saves and from earlier rounds.
    script += QStringLiteral("commit;\nselect r.*, c.* from in_invoices_rows r join cards c on c.id = r.id_cards "
                             "where r.id > %1 and r.id <= %2;\n").arg(base).arg(base + rows);
    isql.Run(path, script, dir.path());
    }
    // Both parts come from the one round chosen above, so this sum was really measured and not put
    // together from separate bests.
    const double ours = open + save;
    std::printf("best: open %.3f s, save %.3f s; one totals pass %.4f s\n", open, save, totals);
    std::printf("isql-fb, the same rows inserted and read: %.3f s\n", isql.Isql);
    std::printf("open + save %.3f s, ratio %.2f (goal < 3)\n", ours, ours / isql.Isql);
    isql.Report("open + save", ours);
    FreeAppIniFile();
    return 0;
}
