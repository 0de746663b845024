// The close without a window: a check with its unsaved-check file and desk state, the data module,
// the stand-in register and a host whose answers are the cashier's. What only a window does is
// asked of the host; the check is stored, refused or divided as in the window.
#include "cash/tests/CashDeviceFixture.h"
#include "cash/tests/CashFixture.h"

#include "cash/CashClose.h"
#include "cash/CashCloseState.h"
#include "cash/CashPayTypes.h"
#include "cash/CashPricing.h"
#include "cash/CashPrint.h"
#include "cash/CashSession.h"
#include "gui/kmWaitUnit1.h"
#include "shell/MyDBIniUnit.h"

#include <QFile>

namespace {

// The cashier's answers and what the close asked of the window.
class TTestHost : public ICashCloseHost
{
public:
    TCashCheck* Check = nullptr;
    int DividePayType = -1;
    qint64 TopUpPayment = 0;
    QStringList Asked;
    int NewChecks = 0, Focused = 0;
    bool Running = false;
    Currency StoredTotal;

    std::unique_ptr<TMyWait> OpenWait(const QString& Caption) override
    {
        Asked << QStringLiteral("wait: ") + Caption;
        return nullptr;
    }
    bool CloseAllowed() override { return !Running; }
    void SetCloseRunning(bool Value) override { Running = Value; }
    QDateTime Now() override { return QDateTime(QDate(2026, 12, 16), QTime(12, 0)); }
    bool CheckModes(QList<TCashNotice>*) override { return true; }
    bool CheckMarks(QList<TCashNotice>*) override { return true; }
    void CloseEnded(QList<TCashNotice>*) override {}
    int AskDividePayType(const TCashModes&) override
    {
        Asked << QStringLiteral("divide");
        return DividePayType;
    }
    qint64 AskTopUp(qint64, Currency) override
    {
        Asked << QStringLiteral("top-up");
        return TopUpPayment;
    }
    int AskMessages(TDM&, TDataSet&, qint64) override
    {
        Asked << QStringLiteral("messages");
        return 0;
    }
    int AskKeptReceipt(const QString&, bool) override
    {
        Asked << QStringLiteral("kept receipt");
        return 2;
    }
    int AskDoubt(int, Currency, const QDateTime&) override
    {
        Asked << QStringLiteral("doubt");
        return 0;
    }
    void InputsChanged() override {}
    void FocusGrid() override { ++Focused; }
    void CheckStored(Currency Total) override { StoredTotal = Total; }
    void NewCheck() override
    {
        ++NewChecks;
        Check->Close();
        Check->OpenEmpty();
    }
};

class CashCloseDeskTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        QDir(GetAppLocalDataFolder() + QStringLiteral("cashtmp")).removeRecursively();
        RegisterCashDeviceScripts();
        AppIniFile().SetCashPrintDelay(0);
        for (const char* table : {"OUT_INVOICES_MARKS", "IN_PAYMENT_JOINS", "IN_PAYMENTS"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        exec("delete from doc_reasons where id between 601 and 605");
        for (const char* sql : {"insert into doc_reasons (id, code, name) values (601, 'N', 'Наличные')",
                                "insert into doc_reasons (id, code, name) values (603, 'K', 'Карта')"})
            exec(sql);
        shared = std::make_unique<TMyDBIniFile>(nullptr, *dm->Ini());
        shared->WriteString(QStringLiteral("common"), QStringLiteral("Defaultosnov"), QStringLiteral("601"));
        shared->WriteString(QStringLiteral("common"), QStringLiteral("BN1osnov"), QStringLiteral("603"));
        shared->WriteString(QStringLiteral("cash"), QStringLiteral("rosndividebyosn"), QStringLiteral("1"));
        check = std::make_unique<TCashCheck>();
        check->SetSession(&session);
        check->CurrStorage = 11;
        check->OpenEmpty();
        check->Inputs.KassaOff = false;
        host.Check = check.get();
        modes = std::make_unique<TCashModes>(*shared, AppIniFile(), *check);
        pricing = std::make_unique<TCashPricing>(*modes, *shared, &dm->Discounts());
        TCashDesk desk;
        desk.Check = check.get();
        desk.Session = &session;
        desk.State = &state;
        desk.Dm = dm.get();
        desk.Host = &host;
        desk.Modes = modes.get();
        desk.Pricing = pricing.get();
        closer = std::make_unique<TCashCloser>(desk, &printer);
    }
    void TearDown() override
    {
        closer.reset();
        pricing.reset();
        modes.reset();
        check.reset();
        shared.reset();
        CashTest::TearDown();
    }
    static qint64 count(const char* sql) { return FIBQueryValue(QString::fromUtf8(sql), QVariantList{}, &db()).toLongLong(); }

    TTestHost host;
    TCashSession session{QStringLiteral("CashDeskTest")};
    TCashDeskState state;
    TCashCheckPrinter printer;
    std::unique_ptr<TMyDBIniFile> shared;
    std::unique_ptr<TCashCheck> check;
    std::unique_ptr<TCashModes> modes;
    std::unique_ptr<TCashPricing> pricing;
    std::unique_ptr<TCashCloser> closer;
};

// Printed on the stand-in register and stored with its answer; the desk state keeps the register's
// numbers, the host is asked for the wait window, the sound and the next check, and the files of
// the sale go with it.
TEST_F(CashCloseDeskTest, ACheckClosesWithoutAWindow)
{
    TDeviceScripts scripts("cash_device.pas");
    addRow(*check, 91, 71, "1201", 100, 100, 1);
    addRow(*check, 92, 72, "2001", 50, 50, 2);
    check->Inputs.ClientName = QStringLiteral("Петров");
    const TCashCloseResult r = closer->CloseCheck();
    ASSERT_EQ(TCashCloseResult::Stored, r.Kind) << r.Message.toStdString();
    EXPECT_TRUE(r.Notices.isEmpty());
    EXPECT_EQ(1, scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).size());
    EXPECT_EQ(1, count("select count(*) from out_invoices where name_org = 'Петров' and doc_status = 1"));
    EXPECT_EQ(2, count("select count(*) from out_invoices_rows"));
    EXPECT_EQ(Currency::fromInt(200), host.StoredTotal);
    EXPECT_EQ(1, host.NewChecks);
    EXPECT_EQ(1, host.Focused) << "the grid has the focus after the print";
    EXPECT_FALSE(host.Running);
    EXPECT_EQ(QStringList{QStringLiteral("wait: Идет оформление чека")}, host.Asked);
    EXPECT_FALSE(state.CashSerialNumber.isEmpty()) << "the register's answer stays in the desk state";
    EXPECT_EQ(0, state.FCashPrinting);
    EXPECT_EQ(0, state.FInvoiceSaving);
    EXPECT_EQ(0, check->RowCount());
    EXPECT_FALSE(QFile::exists(closer->HeaderFileName()));
    EXPECT_TRUE(CashPrintStateOf(session).IsEmpty());
}

// A short payment is divided by the pay type the cashier gives through the host, or refused when he
// gives none: the rows stay, nothing is printed or stored.
TEST_F(CashCloseDeskTest, AShortPaymentIsDividedByTheCashiersAnswer)
{
    TDeviceScripts scripts("cash_device.pas");
    shared->SetCashCanDivideOther(true);
    addRow(*check, 91, 71, "1201", 100, 100, 1);
    addRow(*check, 92, 72, "2001", 40, 40, 1);
    check->Inputs.Paid = Currency::fromInt(100);

    TCashCloseResult r = closer->CloseCheck();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    EXPECT_EQ(QStringLiteral("Чек отменен: сумма оплаты меньше сумы чека!"), r.Message);
    EXPECT_EQ(2, check->RowCount());
    EXPECT_TRUE(scripts.Recorder().CallsOf(QStringLiteral("CASH_Execute")).isEmpty());
    EXPECT_EQ(0, count("select count(*) from out_invoices"));

    host.DividePayType = int(TTypeClose::tcKredit);
    r = closer->CloseCheck();
    ASSERT_EQ(TCashCloseResult::Divided, r.Kind) << r.Message.toStdString();
    EXPECT_EQ(2, host.Asked.count(QStringLiteral("divide")));
    EXPECT_EQ(100, count("select cast(sum(r.price * r.quantity) as integer) from out_invoices_rows r join out_invoices i on "
                         "i.id = r.id_out_invoices where i.id_doc_reasons = 601"));
    EXPECT_EQ(40, count("select cast(sum(r.price * r.quantity) as integer) from out_invoices_rows r join out_invoices i on "
                        "i.id = r.id_out_invoices where i.id_doc_reasons = 603"));
    EXPECT_EQ(0, check->RowCount());
}

// The register refusing the print: refused with the script's notice, nothing stored, the check open
// with its rows for the next close; then the check closes.
TEST_F(CashCloseDeskTest, ARefusedPrintLeavesTheCheckOpen)
{
    TDeviceScripts scripts("cash_device.pas");
    addRow(*check, 91, 71, "1201", 100, 100, 1);
    scripts.Recorder().Fails << QStringLiteral("CASH_Execute");
    TCashCloseResult r = closer->CloseCheck();
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
    ASSERT_EQ(1, r.Notices.size());
    EXPECT_EQ(QStringLiteral("Ошибка исполнения скрипта работы с кассой"), r.Notices[0].Header);
    EXPECT_TRUE(r.Notices[0].Text.contains(QStringLiteral("refused CASH_Execute")));
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    EXPECT_TRUE(check->IsOpen());
    EXPECT_EQ(1, check->RowCount());
    EXPECT_EQ(0, host.NewChecks);
    EXPECT_FALSE(host.Running);
    EXPECT_EQ(0, state.FCashPrinting);

    scripts.Recorder().Fails.clear();
    r = closer->CloseCheck();
    EXPECT_EQ(TCashCloseResult::Stored, r.Kind) << r.Message.toStdString();
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
}

} // namespace
