// A saving process killed at random moments never leaves an invoice half written.
#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "invoices_in/tests/InvoiceCrashRounds.h"
#include "testkit/TestPeer.h"

#include <gtest/gtest.h>

namespace {

// Saves new invoices and edits of the first stored one in a loop, reporting each commit as
// "saved <id> <rows>". Arguments: database, storage, supplier, basis, goods.
int saver(const QStringList& a)
{
    TDM dm{QCoreApplication::instance()};
    OpenModule(dm, a.value(0));
    // The values are placed by position as storage, supplier, basis and goods; the test below must
    // pass them in the same order.
    const TInTestBase b{a.value(1).toLongLong(), a.value(2).toLongLong(), a.value(3).toLongLong(), a.value(4).toLongLong()};
    // There is no normal end: the loop runs until the process is killed or a save is refused. A
    // new document on each pass keeps any state from leaking into the next.
    for (int n = 0;; ++n) {
        TInInvoiceData d(&dm);
        const qint64 stored = dm.QueryValue(QStringLiteral("select min(id) from in_invoices")).toLongLong();
        // Even passes create invoices and odd ones edit the oldest. With an empty table the
        // minimum is null, read as 0, and the pass creates one instead.
        if (n % 2 == 0 || stored == 0) {
            BeginNew(d, b, QString::number(100 + n));
            for (int i = 0; i <= n % 4; ++i)
                AddRow(d, b.Goods, i + 1, QStringLiteral("N%1").arg(i), QStringLiteral("20;30"), 2);
        } else {
            d.Load(stored);
            d.NoDialog = true;
            // An edit adds one row, so without this the invoice would grow for ever. At six rows
            // one is deleted before the new one is added, which also puts deletions under the
            // kills.
            if (d.TaThis()->RecordCount() > 5) {
                d.TaThis()->First();
                d.DeleteCurrentRow();
            }
            d.TaThis()->First();
            d.TaThis()->Edit();
            d.TaThis()->FieldByName(QStringLiteral("SERIA"))->SetValue(QStringLiteral("E%1").arg(n));
            d.TaThis()->Post();
            AddRow(d, b.Goods, 2, QStringLiteral("A%1").arg(n), QStringLiteral("20;30"), 2);
        }
        if (!d.SaveInvoice()) {
            TestPeerIO::WriteLine(QStringLiteral("failed ") + d.MSGResult);
            return 1;
        }
        // Written after the save has returned, so a reported invoice is a committed one. A kill
        // between the two leaves a committed invoice that was not reported.
        TestPeerIO::WriteLine(QStringLiteral("saved %1 %2").arg(d.ActiveID()).arg(d.TaThis()->RecordCount()));
    }
}

// Runs during static initialization, so the role is known before main starts.
const bool registered = RegisterTestPeerRole(QStringLiteral("in-invoice-saver"), saver);

} // namespace

TEST(InInvoiceCrashTest, AKilledSaverLeavesEveryInvoiceWhole)
{
    TempDatabase base;
    const TInTestBase books = SeedBooks(base.db());
    base.db().disconnect();
    // The queries count broken rows: no card of its own, not exactly two marks or two extra
    // prices, a card without a row, a sum other than 10.5 * quantity (21 for 2), an invoice
    // without rows. They mirror the saver's AddRow arguments, so change both together.
    RunKilledSaverRounds(base, QStringLiteral("in-invoice-saver"),
                         {QString::number(books.Storage), QString::number(books.Org), QString::number(books.Reason),
                          QString::number(books.Goods)},
                         QStringLiteral("in"), 20261214,
                         {"select count(*) from in_invoices_rows r where not exists (select 1 from cards c where c.id = r.id_cards and c.id_in_invoices_rows = r.id)",
                          "select count(*) from in_invoices_rows r where (select count(*) from in_invoices_marks m where m.id_in_invoices_rows = r.id) <> 2",
                          "select count(*) from cards c where (select count(*) from cards_prices_in p where p.id_cards = c.id) <> 2",
                          "select count(*) from cards c where not exists (select 1 from in_invoices_rows r where r.id = c.id_in_invoices_rows)",
                          "select count(*) from in_invoices_rows where summary_price is distinct from 10.5 * quantity",
                          "select count(*) from in_invoices i where not exists (select 1 from in_invoices_rows r where r.id_in_invoices = i.id)"});
}
