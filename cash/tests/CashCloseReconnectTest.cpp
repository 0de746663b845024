// A cash desk on a real Firebird server that goes away while the close stores the check on the
// store's own connection and thread (the module's connections idle): the loss reaches the data module's supervisor at once, with
// one notice, though nothing of the module met it; a close while the server is away is refused at
// once; once the server is back the module connects again by itself and the next "ЧЕК" stores the
// same check once, on a store connection opened anew.
#include "cash/tests/CashDeskFixture.h"

#include "invoices_in/tests/ReconnectTestSupport.h"
#include "testkit/PumpUntil.h"

#include <QTemporaryDir>

namespace {

TEST(CashCloseReconnect, AStoreCutByTheServersEndReachesTheSupervisorAndStoresOnceItIsBack)
{
    FirebirdServer server;
    const QString file = QStringLiteral("desk.fdb");
    server.copyTemplateDatabase(file);
    const QString name = server.databaseName(file);
    {
        const std::unique_ptr<TFbDatabase> admin = server.sysdbaDatabase(file);
        admin->connect();
        SeedServerDeskBooks(*admin);
        // The trigger is there from the start (the store's statements are prepared with it); it holds
        // nothing until the flag row is put back.
        HoldRowsWhileFlagged(*admin, QStringLiteral("out_invoices_rows"));
        ReleaseHeldRows(*admin);
    }
    QTemporaryDir folder;
    QDir().mkpath(folder.filePath(QStringLiteral("bin")));
    const TScopedSetting<QString> exe(SetAppExeFileName, folder.filePath(QStringLiteral("bin/ostprice")));
    TestDMHost dmHost;
    const TRegistration<IDMHost> dmHostRegistration(&dmHost);
    TReconnectNotices notices;
    TDM dm(QCoreApplication::instance());
    OpenReconnectModule(dm, name);

    // The desk as the window has it, its register autonomous: the check is stored without printing.
    TMyDBIniFile shared(nullptr, *dm.Ini());
    TServerDeskSale sale(dm, shared, QStringLiteral("ReconnectDesk"), false);
    TCashCheck& check = sale.Check;
    TCashTestHost& host = sale.Host;
    TCashCloser& closer = *sale.Closer;
    const auto sell = [&](int Quantity) {
        TDataSet* rows = check.TaThis();
        rows->Append();
        rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(91);
        rows->FieldByName(QStringLiteral("ID_GOODS"))->SetAsLargeInt(71);
        rows->FieldByName(QStringLiteral("NAME"))->SetAsString(QStringLiteral("Аспирин"));
        rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Currency::fromDouble(100));
        rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(Quantity);
        rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(1);
        rows->FieldByName(QStringLiteral("NDS"))->SetAsInteger(10);
        rows->Post();
    };
    // A first sale opens the store's connection.
    sell(1);
    ASSERT_TRUE(closer.CloseCheck().IsStored());
    ASSERT_EQ(1, host.NewChecks);
    sell(2);
    {
        const std::unique_ptr<TFbDatabase> admin = server.sysdbaDatabase(file);
        admin->connect();
        FibExecSQL(QStringLiteral("insert into db_generators (name, fvalue) values ('hold rows', '1')"), {}, admin.get());
    }

    // The server ends while the store writes the check's row, on the store's own connection.
    TServerKiller killer(server, name, QStringLiteral("out_invoices_rows"));
    const TCashCloseResult cut = closer.CloseCheck();
    killer.Join();
    ASSERT_TRUE(killer.Killed);
    EXPECT_FALSE(cut.IsStored());
    EXPECT_EQ(1, check.RowCount()) << "the check stays open";
    const QString lost = QStringLiteral("Подключение к БД (сохранение чека)|") + ReconnectLostNotice;
    EXPECT_TRUE(PumpUntil([&] { return dm.ConnectionLost(); }, 10000));
    EXPECT_EQ(QStringList{lost}, notices.Texts) << notices.Texts.join(u'\n').toStdString();

    // While the server is away a second "ЧЕК" is refused, with nothing more said.
    PumpEvents(1500);
    const TCashCloseResult away = closer.CloseCheck();
    EXPECT_FALSE(away.IsStored());
    EXPECT_EQ(1, check.RowCount());
    EXPECT_EQ(QStringList{lost}, notices.Texts) << notices.Texts.join(u'\n').toStdString();

    server.kill();
    server.startAgain();
    {
        const std::unique_ptr<TFbDatabase> admin = server.sysdbaDatabase(file);
        admin->connect();
        ReleaseHeldRows(*admin);
        EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from out_invoices"), {}, admin.get()).toInt())
            << "nothing of the cut store was kept";
    }
    ASSERT_TRUE(PumpUntil([&] { return !dm.ConnectionLost(); },
                          TDMReconnect::MaxDelayMs + TDMReconnect::ProbeTimeoutSeconds * 1000 + 60000));
    const TCashCloseResult stored = closer.CloseCheck();
    ASSERT_TRUE(stored.IsStored()) << stored.Message.toStdString();
    EXPECT_EQ((QStringList{lost, ReconnectRestoredNotice}), notices.Texts) << notices.Texts.join(u'\n').toStdString();
    const std::unique_ptr<TFbDatabase> admin = server.sysdbaDatabase(file);
    admin->connect();
    EXPECT_EQ(2, FIBQueryValue(QStringLiteral("select count(*) from out_invoices where doc_status = 1"), {}, admin.get()).toInt());
    EXPECT_EQ(3, FIBQueryValue(QStringLiteral("select sum(quantity) from out_invoices_rows"), {}, admin.get()).toInt());
    EXPECT_EQ(2, host.NewChecks);
}

} // namespace
