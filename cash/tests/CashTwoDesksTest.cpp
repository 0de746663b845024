// Two cash desks, two processes on one real Firebird server, each with its data module, row fill
// and closer as the cash window has them (the register autonomous: nothing to print): both put 7
// packages of batch 91 (10 in stock) on a check and press "ЧЕК" at the same instant. Where the
// settings forbid negative stock, one sale is stored and the other refused with the balance left,
// whether the close's check of the balances or the store meets it; where they allow it, both are
// stored and the batch goes to -4.
#include "cash/tests/CashDeskFixture.h"

#include "cash/CashRowFill.h"
#include "services/NoticeHook.h"
#include "testkit/FirebirdServer.h"
#include "testkit/TestPeer.h"

#include <QDir>
#include <QRegularExpression>
#include <iostream>

namespace {

const QString kDeskDatabase = QStringLiteral("desks.fdb");

// One desk: "sell <n>" puts n packages of batch 91 on a new check, "close" presses "ЧЕК" and
// answers "<kind>|<message>|<notices>", "quit" ends it.
int cashDesk(const QStringList& Args)
{
    // Args holds the database name first and the desk's name second. The desk's name makes a
    // folder of its own, DeskA/bin or DeskB/bin, so the executable name set below differs between
    // the two processes.
    const QString folder = QDir(qEnvironmentVariable("OST_TEST_PROCESS_DIR")).filePath(Args.value(1) + QStringLiteral("/bin"));
    QDir().mkpath(folder);
    const TScopedSetting<QString> exe(SetAppExeFileName, folder + QStringLiteral("/ostprice"));
    // The host is registered before the data module is made, and since locals go in reverse order
    // the module is destroyed before the host and the notice hook it may call.
    TestDMHost dmHost;
    const TRegistration<IDMHost> dmHostRegistration(&dmHost);
    QStringList notices;
    // The hook writes to notices by reference, so the list is declared first and outlives it.
    // simplified() turns line breaks into spaces: an answer to the test has to fit on one line.
    const TScopedSetting<NoticeFunc> hook{SetNoticeFunc, [&](const QString& msg, const QString& header, int, int) {
                                              notices << (header.trimmed() + QStringLiteral(": ") + msg).simplified();
                                          }};
    TDM dm(QCoreApplication::instance());
    for (TFbDatabase* d : {dm.UIBDB(), dm.FibDB()}) {
        d->setDatabaseName(Args.value(0));
        d->setUserName(QStringLiteral("SYSDBA"));
        d->setPassword(FirebirdServer::sysdbaPassword());
    }
    dm.Connect(false);
    TMyDBIniFile shared(nullptr, *dm.Ini());
    std::unique_ptr<TServerDeskSale> sale;
    int sales = 0;
    // Sent only once the connection is made, so a test that has received it from both desks knows
    // that neither still has to connect when the first round begins.
    TestPeerIO::WriteLine(QStringLiteral("ready"));
    for (;;) {
        const QStringList command = TestPeerIO::ReadLine().split(u' ');
        if (command.value(0) == QStringLiteral("sell")) {
            // The old sale is destroyed before the next is built; assigning straight from
            // make_unique would have both alive for a moment. Clearing the notices after that also
            // drops whatever the destruction reported.
            sale.reset();
            notices.clear();
            // The counter gives each sale of a desk its own name: DeskA1, DeskA2, DeskA3 over
            // three rounds.
            sale = std::make_unique<TServerDeskSale>(dm, shared, Args.value(1) + QString::number(++sales), true);
            const bool added = sale->Fill->AddRow(91, 71, TRational(command.value(1).toLongLong()));
            TestPeerIO::WriteLine(QStringLiteral("row %1 %2").arg(added ? 1 : 0).arg(notices.join(u';')));
        } else if (command.value(0) == QStringLiteral("close") && sale) {
            notices.clear();
            // Notices reach the answer by two ways: those raised during the close come through the
            // hook, those returned in the result are added after them in the same form.
            const TCashCloseResult r = sale->Closer->CloseCheck();
            for (const TCashNotice& n : r.Notices)
                notices << (n.Header.trimmed() + QStringLiteral(": ") + n.Text).simplified();
            // The three values are put in by one arg() call, so a "%1" inside a message is left as
            // it is instead of being taken for a place to fill.
            TestPeerIO::WriteLine(QStringLiteral("%1|%2|%3").arg(r.IsStored() ? QStringLiteral("stored") : QStringLiteral("not stored"),
                                                                 r.Message.simplified(), notices.join(u';')));
        } else {
            // Not only "quit" lands here: an unknown or empty command does, and so does "close"
            // before any "sell". The exit code is 0 in each case.
            return 0;
        }
    }
}

// The initializer runs before main() for its side effect alone, so the role is known by the time a
// process is asked to play it. The name must match the one given to TestPeer.
[[maybe_unused]] const bool registered = RegisterTestPeerRole(QStringLiteral("cash-desk"), cashDesk);

class CashTwoDesks : public ::testing::Test
{
protected:
    void SetUp() override
    {
        server.copyTemplateDatabase(kDeskDatabase);
        books = server.sysdbaDatabase(kDeskDatabase);
        books->connect();
        SeedServerDeskBooks(*books);
    }

    // Batch 91 back at 10 packages, nothing sold and nothing pending.
    void restock() const
    {
        // Each round needs this, as a finished one leaves the batch at 3 or -4. Rows go before
        // their invoices, so none is left without its header. "matching" treats two nulls as
        // equal, so the row with no storage is updated on later rounds and not inserted again.
        for (const char* sql : {"delete from out_invoices_rows", "delete from out_invoices",
                                "update in_invoices_rows set balance = 10, balance_dnmr = 1 where id = 91",
                                "update or insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) "
                                "values (71, 11, 10, 1) matching (id_goods, id_storage)",
                                "update or insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) "
                                "values (71, null, 10, 1) matching (id_goods, id_storage)",
                                "delete from goods_reg_curr"})
            FibExecSQL(QString::fromUtf8(sql), {}, books.get());
    }
    qint64 number(const char* sql) const { return FIBQueryValue(QString::fromUtf8(sql), {}, books.get()).toLongLong(); }

    // Declared before the connection, so that books is closed and destroyed while the server still
    // exists.
    FirebirdServer server;
    std::unique_ptr<TFbDatabase> books;
};

TEST_F(CashTwoDesks, ClosingChecksOfOneBatchAtOnceNeverGoBelowZeroUnlessAllowed)
{
    constexpr int kRounds = 3;
    for (const bool forbidden : {true, false}) {
        SCOPED_TRACE(forbidden ? "negative stock forbidden" : "negative stock allowed");
        // Written before the desks of this pass are started, so both find the setting in place
        // from their first reading. The second pass turns the same row from 1 to 0.
        FibExecSQL(QStringLiteral("update or insert into ini (fsection, ident, fvalue) values ('COMMON', 'CANNOTMINUSOSTAT', ?) "
                                  "matching (fsection, ident)"),
                   {forbidden ? QStringLiteral("1") : QStringLiteral("0")}, books.get());
        TestPeer first(QStringLiteral("cash-desk"), {server.databaseName(kDeskDatabase), QStringLiteral("DeskA")});
        TestPeer second(QStringLiteral("cash-desk"), {server.databaseName(kDeskDatabase), QStringLiteral("DeskB")});
        TestPeer* desks[] = {&first, &second};
        for (TestPeer* d : desks)
            ASSERT_EQ(QStringLiteral("ready"), d->receive()) << d->errors().toStdString();
        for (int round = 1; round <= kRounds; ++round) {
            restock();
            // Each desk confirms its row before anything is closed. 7 fits in 10 for either desk
            // alone; only both together, 14, exceed the stock.
            for (TestPeer* d : desks) {
                d->send(QStringLiteral("sell 7"));
                ASSERT_TRUE(d->receive().startsWith(QStringLiteral("row 1"))) << d->errors().toStdString();
            }
            // Both commands are sent before either answer is read. Reading inside this loop would
            // let the first close finish before the second began, and the desks would never
            // compete.
            for (TestPeer* d : desks)
                d->send(QStringLiteral("close"));
            QStringList outcomes;
            for (TestPeer* d : desks)
                outcomes << d->receive();
            // Read through the test's own connection after both answers are in. One sale gives 10
            // - 7 = 3, two give 10 - 14 = -4.
            const qint64 balance = number("select balance from get_balances(91, null, 1)");
            const qint64 sales = number("select count(*) from out_invoices");
            std::cout << "[ two desks ] " << (forbidden ? "forbidden" : "allowed") << ", round " << round << ": "
                      << outcomes.join(QStringLiteral(" / ")).toStdString() << "; batch " << balance << ", sales " << sales
                      << std::endl;
            // The anchor matters: without it "not stored|" would be counted as "stored|" too.
            const int stored = int(outcomes.filter(QRegularExpression(QStringLiteral("^stored\\|"))).size());
            if (forbidden) {
                EXPECT_EQ(1, stored);
                EXPECT_EQ(1, sales);
                EXPECT_EQ(3, balance);
                const QStringList refused = outcomes.filter(QRegularExpression(QStringLiteral("^not stored\\|")));
                // An assertion that stops the test, because first() below must not be called on an
                // empty list.
                ASSERT_EQ(1, refused.size());
                EXPECT_TRUE(refused.first().contains(QStringLiteral("Запрещены отрицательные остатки!"))) << refused.first().toStdString();
                EXPECT_TRUE(refused.first().contains(QStringLiteral("остаток 3"))) << refused.first().toStdString();
            } else {
                EXPECT_EQ(2, stored);
                EXPECT_EQ(2, sales);
                EXPECT_EQ(-4, balance);
            }
        }
        for (TestPeer* d : desks) {
            d->send(QStringLiteral("quit"));
            EXPECT_EQ(0, d->finish()) << d->errors().toStdString();
        }
    }
}

} // namespace
