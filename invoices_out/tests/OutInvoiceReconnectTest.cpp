// A workstation on a real Firebird server that goes away while the outgoing invoice is saved: the
// loss the window's own transaction meets reaches the connection's supervisor at once, with one
// notice; a save while the server is away is refused at once; once the server is back the module
// connects again by itself and the same invoice is saved whole.
#include "invoices_in/tests/ReconnectTestSupport.h"
#include "invoices_out/tests/OutInvoiceTestSupport.h"
#include "testkit/PumpUntil.h"

#include <gtest/gtest.h>
#include <iostream>

TEST(OutInvoiceReconnect, ASaveCutByTheServersEndReachesTheSupervisorAndIsSavedOnceItIsBack)
{
    FirebirdServer server;
    server.copyTemplateDatabase(QStringLiteral("shop.fdb"));
    const QString name = server.databaseName(QStringLiteral("shop.fdb"));
    TOutTestBase books;
    {
        const std::unique_ptr<TFbDatabase> admin = server.sysdbaDatabase(QStringLiteral("shop.fdb"));
        admin->connect();
        books = SeedOutBooks(*admin);
        HoldRowsWhileFlagged(*admin, QStringLiteral("out_invoices_rows"));
    }

    TReconnectNotices notices;
    TDM dm(QCoreApplication::instance());
    OpenReconnectModule(dm, name);
    TOutInvoiceData d(&dm);
    BeginOutNew(d, books, QStringLiteral("R-1"));
    for (int i = 1; i <= 3; ++i)
        AddOutRow(d, books, i, 110.0);

    // The server ends while the save writes its first row. The save runs on the window's own
    // transaction, not through the module's queries.
    TServerKiller killer(server, name, QStringLiteral("out_invoices_rows"));
    const bool saved = d.SaveInvoice();
    killer.Join();
    ASSERT_TRUE(killer.Killed);
    EXPECT_FALSE(saved);
    EXPECT_EQ(3, d.TaThis()->RecordCount()) << "the rows stay in the window";
    // Nothing else uses the module meanwhile: the save's own failure tells the supervisor.
    EXPECT_TRUE(PumpUntil([&] { return dm.ConnectionLost(); }, 10000));
    EXPECT_EQ(QStringList{QStringLiteral("Подключение к БД (UIB)|") + ReconnectLostNotice}, notices.Texts)
        << notices.Texts.join(u'\n').toStdString();

    // While the server is away a second try is refused at once, with nothing more said.
    PumpEvents(1500);
    EXPECT_FALSE(d.SaveInvoice());
    EXPECT_TRUE(d.MSGResult.contains(QStringLiteral("Нет связи с базой данных"))) << d.MSGResult.toStdString();
    EXPECT_EQ(3, d.TaThis()->RecordCount());

    server.kill();
    server.startAgain();
    QElapsedTimer sinceBack;
    sinceBack.start();
    {
        const std::unique_ptr<TFbDatabase> admin = server.sysdbaDatabase(QStringLiteral("shop.fdb"));
        admin->connect();
        ReleaseHeldRows(*admin);
        EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select count(*) from out_invoices"), {}, admin.get()).toInt())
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
        EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from out_invoices"), {}, admin.get()).toInt());
        EXPECT_EQ(3, FIBQueryValue(QStringLiteral("select count(*) from out_invoices_rows"), {}, admin.get()).toInt());
    }
    std::cout << "reconnection timeline (outgoing invoice): server answering at 0.0 s; workstation connected again at "
              << reconnected / 1000.0 << " s; first save at " << firstSave / 1000.0 << " s; notices "
              << notices.Texts.size() << std::endl;
}
