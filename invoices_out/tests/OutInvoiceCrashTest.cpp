// A process saving outgoing invoices, killed at random moments, never leaves one half written.
#include "invoices_out/tests/OutInvoiceTestSupport.h"

#include "invoices_in/tests/InvoiceCrashRounds.h"
#include "testkit/TestPeer.h"

#include <gtest/gtest.h>

namespace {

// Saves new outgoing invoices and edits of the first stored one in a loop, reporting each commit
// as "saved <id> <rows>". Arguments: database, storage, customer, sale basis, goods, batch.
int outSaver(const QStringList& a)
{
    TDM dm{QCoreApplication::instance()};
    OpenOutModule(dm, a.value(0));
    TOutTestBase b;
    b.Storage = a.value(1).toLongLong();
    b.Customer = a.value(2).toLongLong();
    b.Sale = a.value(3).toLongLong();
    b.Goods = a.value(4).toLongLong();
    b.Batch = a.value(5).toLongLong();
    // The loop has no end of its own: the process stops when it is killed or when a save fails.
    // The document is built anew on each pass, so no rows or header values carry over in memory.
    for (int n = 0;; ++n) {
        TOutInvoiceData d(&dm);
        const qint64 stored = dm.QueryValue(QStringLiteral("select min(id) from out_invoices")).toLongLong();
        // Even passes, and a pass that finds nothing stored, write a new invoice; the remaining
        // odd passes edit. After pass 0, a new invoice gets 1 row when n % 4 is 0 and 3 rows when
        // it is 2.
        if (n % 2 == 0 || stored == 0) {
            BeginOutNew(d, b, QString::number(100 + n));
            for (int i = 0; i <= n % 4; ++i)
                AddOutRow(d, b, 2, 110.0, 2, true);
        } else {
            d.Load(stored);
            d.NoDialog = true;
            // Dropping a row first keeps the edited invoice bounded: created with 1 row, it grows
            // to 6 and from then on swaps its first row for a new one.
            if (d.TaThis()->RecordCount() > 5) {
                d.TaThis()->First();
                d.DeleteCurrentRow();
            }
            d.Header.InfoOrg = QStringLiteral("E%1").arg(n);
            AddOutRow(d, b, 2, 110.0, 2, true);
        }
        if (!d.SaveInvoice()) {
            TestPeerIO::WriteLine(QStringLiteral("failed ") + d.MSGResult);
            return 1;
        }
        TestPeerIO::WriteLine(QStringLiteral("saved %1 %2").arg(d.ActiveID()).arg(d.TaThis()->RecordCount()));
    }
}

const bool outSaverRegistered = RegisterTestPeerRole(QStringLiteral("out-invoice-saver"), outSaver);

} // namespace

TEST(OutInvoiceCrashTest, AKilledSaverLeavesEveryOutgoingInvoiceWhole)
{
    TempDatabase base;
    const TOutTestBase books = SeedOutBooks(base.db());
    base.db().disconnect();
    // The queries count what a half-done save would leave: a row without exactly two marks, a mark
    // without its row, a total other than 110 times the quantity (a null total counts too), an
    // invoice without rows. They fit the saver's rows of 2 units at 110 with 2 marks, so both must
    // change together.
    RunKilledSaverRounds(base, QStringLiteral("out-invoice-saver"),
                         {QString::number(books.Storage), QString::number(books.Customer), QString::number(books.Sale),
                          QString::number(books.Goods), QString::number(books.Batch)},
                         QStringLiteral("out"), 20261215,
                         {"select count(*) from out_invoices_rows r where (select count(*) from out_invoices_marks m where m.id_out_invoices_rows = r.id) <> 2",
                          "select count(*) from out_invoices_marks m where not exists (select 1 from out_invoices_rows r where r.id = m.id_out_invoices_rows)",
                          "select count(*) from out_invoices_rows where summary_price is distinct from 110 * quantity",
                          "select count(*) from out_invoices i where not exists (select 1 from out_invoices_rows r where r.id_out_invoices = i.id)"});
}
