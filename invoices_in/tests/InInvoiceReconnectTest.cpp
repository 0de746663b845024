// Two workstations on a real Firebird server that goes away in the middle of a save and comes
// back: the save fails with the invoice's rows kept, each workstation says so once, connects again
// by itself within its growing pause, and the same invoice is saved whole.
#include "invoices_in/tests/InInvoiceTestSupport.h"
#include "invoices_in/tests/ReconnectTestSupport.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestPeer.h"

#include <gtest/gtest.h>
#include <iostream>

namespace {

// The other workstation: it waits idle through the outage, then answers how many invoices it
// reads and how many notices it showed.
int reconnectingWorkstation(const QStringList& Args)
{
    TReconnectNotices notices;
    TDM dm(QCoreApplication::instance());
    OpenReconnectModule(dm, Args.value(0));
    TestPeerIO::WriteLine(QStringLiteral("connected"));
    for (;;) {
        const QString command = TestPeerIO::ReadLine();
        if (command == QStringLiteral("end"))
            return 0;
        QString answer = QStringLiteral("no answer");
        PumpUntil([&] {
            try {
                answer = dm.QueryValue(QStringLiteral("select count(*) from in_invoices")).toString();
                return true;
            } catch (const std::exception&) {
                return false;
            }
        }, 120000);
        TestPeerIO::WriteLine(answer + u' ' + QString::number(notices.Texts.size()));
    }
}

[[maybe_unused]] const bool reconnectRoleRegistered = RegisterTestPeerRole(QStringLiteral("in-invoice-other"), reconnectingWorkstation);

} // namespace

TEST(InInvoiceReconnect, ASaveCutByTheServersEndIsSavedWholeOnceItIsBack)
{
    FirebirdServer server;
    server.copyTemplateDatabase(QStringLiteral("shop.fdb"));
    const QString name = server.databaseName(QStringLiteral("shop.fdb"));
    TInTestBase books;
    {
        const std::unique_ptr<TFbDatabase> admin = server.sysdbaDatabase(QStringLiteral("shop.fdb"));
        admin->connect();
        books = SeedBooks(*admin);
        HoldRowsWhileFlagged(*admin, QStringLiteral("in_invoices_rows"));
    }

    TReconnectNotices notices;
    TDM dm(QCoreApplication::instance());
    OpenReconnectModule(dm, name);
    auto other = std::make_unique<TestPeer>(QStringLiteral("in-invoice-other"), QStringList{name});
    ASSERT_EQ(QStringLiteral("connected"), other->receive());

    TInInvoiceData d(&dm);
    BeginNew(d, books, QStringLiteral("R-1"));
    for (int i = 1; i <= 3; ++i)
        AddRow(d, books.Goods, i, QStringLiteral("S%1").arg(i), QStringLiteral("20;30"), 1);

    // The server ends (as a crash would) while the save writes its first row.
    TServerKiller killer(server, name, QStringLiteral("in_invoices_rows"));
    const bool saved = d.SaveInvoice();
    killer.Join();
    ASSERT_TRUE(killer.Killed);
    EXPECT_FALSE(saved);
    EXPECT_EQ(3, d.TaThis()->RecordCount()) << "the rows stay in the window";
    EXPECT_TRUE(dm.ConnectionLost());

    // While the server is away a second try fails at once, with nothing more said.
    PumpEvents(1500);
    EXPECT_FALSE(d.SaveInvoice());
    EXPECT_EQ(3, d.TaThis()->RecordCount());

    server.kill();
    server.startAgain();
    QElapsedTimer sinceBack;
    sinceBack.start();
    {
        const std::unique_ptr<TFbDatabase> admin = server.sysdbaDatabase(QStringLiteral("shop.fdb"));
        admin->connect();
        ReleaseHeldRows(*admin);
        EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select count(*) from in_invoices"), {}, admin.get()).toInt())
            << "nothing of the cut save was kept";
    }
    // The retry period: the longest pause between two attempts and the probe's wait.
    ASSERT_TRUE(PumpUntil([&] { return !dm.ConnectionLost(); },
                          TDMReconnect::MaxDelayMs + TDMReconnect::ProbeTimeoutSeconds * 1000 + 60000));
    const qint64 reconnected = sinceBack.elapsed();
    ASSERT_TRUE(d.SaveInvoice()) << d.MSGResult.toStdString();
    const qint64 firstSave = sinceBack.elapsed();

    EXPECT_EQ((QStringList{QStringLiteral("Подключение к БД (UIB)|") + ReconnectLostNotice, ReconnectRestoredNotice}), notices.Texts)
        << notices.Texts.join(u'\n').toStdString();
    {
        const std::unique_ptr<TFbDatabase> admin = server.sysdbaDatabase(QStringLiteral("shop.fdb"));
        admin->connect();
        EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from in_invoices"), {}, admin.get()).toInt());
        EXPECT_EQ(3, FIBQueryValue(QStringLiteral("select count(*) from in_invoices_rows"), {}, admin.get()).toInt());
    }
    // The other workstation came back by itself too: it reads the invoice, having said so twice.
    other->send(QStringLiteral("count"));
    EXPECT_EQ(QStringLiteral("1 2"), other->receive());
    other->send(QStringLiteral("end"));
    EXPECT_EQ(0, other->finish());

    std::cout << "reconnection timeline: server answering at 0.0 s; workstation connected again at "
              << reconnected / 1000.0 << " s; first save at " << firstSave / 1000.0 << " s; notices "
              << notices.Texts.size() << std::endl;
}
