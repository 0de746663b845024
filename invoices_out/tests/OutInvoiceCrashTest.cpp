// A process saving outgoing invoices, killed at random moments, never leaves one half written.
#include "invoices_out/tests/OutInvoiceTestSupport.h"

#include "testkit/TestPeer.h"

#include <QRandomGenerator>
#include <QThread>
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
    for (int n = 0;; ++n) {
        TOutInvoiceData d(&dm);
        const qint64 stored = dm.QueryValue(QStringLiteral("select min(id) from out_invoices")).toLongLong();
        if (n % 2 == 0 || stored == 0) {
            BeginOutNew(d, b, QString::number(100 + n));
            for (int i = 0; i <= n % 4; ++i)
                AddOutRow(d, b, 2, 110.0, 2, true);
        } else {
            d.Load(stored);
            d.NoDialog = true;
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
    QMap<qint64, int> reported;  // new invoices: rows as saved
    int saves = 0;
    QRandomGenerator random(20261215);
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        {
            TestPeer peer(QStringLiteral("out-invoice-saver"),
                          {base.path(), QString::number(books.Storage), QString::number(books.Customer),
                           QString::number(books.Sale), QString::number(books.Goods), QString::number(books.Batch)});
            const int lines = 1 + int(random.bounded(4));
            for (int i = 0; i < lines; ++i) {
                const QStringList line = peer.receive().split(u' ');
                ASSERT_EQ(QStringLiteral("saved"), line.value(0)) << line.join(u' ').toStdString();
                ++saves;
                reported.insert(line.value(1).toLongLong(), line.value(2).toInt());
            }
            QThread::msleep(random.bounded(40));
            peer.kill();
        }
        base.db().connect();
        TFbDatabase& db = base.db();
        // The first invoice is the one edited over and over; the others are saved once.
        const qint64 stored = OutSqlValue(db, QStringLiteral("select min(id) from out_invoices"));
        EXPECT_EQ(0, OutSqlValue(db, QStringLiteral("select count(*) from out_invoices where doc_status is distinct from 1")));
        for (auto it = reported.cbegin(); it != reported.cend(); ++it) {
            if (it.key() != stored) {
                EXPECT_EQ(it.value(), OutSqlValue(db, QStringLiteral("select count(*) from out_invoices_rows where id_out_invoices = ?"),
                                                  {it.key()}))
                    << it.key();
            }
        }
        EXPECT_GE(OutSqlValue(db, QStringLiteral("select count(*) from out_invoices_rows where id_out_invoices = ?"), {stored}), 1);
        for (const char* broken : {
                 "select count(*) from out_invoices_rows r where (select count(*) from out_invoices_marks m where m.id_out_invoices_rows = r.id) <> 2",
                 "select count(*) from out_invoices_marks m where not exists (select 1 from out_invoices_rows r where r.id = m.id_out_invoices_rows)",
                 "select count(*) from out_invoices_rows where summary_price is distinct from 110 * quantity",
                 "select count(*) from out_invoices i where not exists (select 1 from out_invoices_rows r where r.id_out_invoices = i.id)"})
            EXPECT_EQ(0, OutSqlValue(db, QString::fromLatin1(broken))) << broken;
        db.disconnect();
    }
    EXPECT_GT(saves, 20);
}
