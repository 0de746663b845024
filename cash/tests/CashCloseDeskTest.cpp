// The close without a window: a check with its unsaved-check file and desk state, the data module,
// the stand-in register and a host whose answers are the cashier's. What only a window does is
// asked of the host; the check is stored, refused or divided as in the window.
#include "cash/tests/CashDeskFixture.h"

#include <QFile>

namespace {

using CashCloseDeskTest = CashDeskFixture;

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

// The pay type and client mode of the check are checked against what the desk offers and the bases
// of the pair: refused with the button's caption before anything is printed or stored.
TEST_F(CashCloseDeskTest, APayTypeOrModeTheDeskCannotUseRefusesTheClose)
{
    TDeviceScripts scripts("cash_device.pas");
    shared->WriteString(QStringLiteral("common"), QStringLiteral("Pensionosnov"), QStringLiteral("601"));
    state.PayTypes[size_t(TTypeClose::tcKredit)] = {false, QStringLiteral("Кредит")};
    struct TCase
    {
        TTypeClose Pay;
        TClientMode Mode;
        bool PensionOffered;
        const char* Caption;  // nullptr: closes
    };
    const TCase cases[] = {
        {TTypeClose::tcKredit, TClientMode::cmNone, true, "Кредит"},          // not offered
        {TTypeClose::tcBeznal, TClientMode::cmPension, true, "Бн"},           // no basis for the pair
        {TTypeClose::tcNal, TClientMode::cmPension, false, "Пн"},             // the mode not offered
        {TTypeClose::tcNal, TClientMode::cmPension, true, nullptr},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(int(c.Pay) * 10 + int(c.Mode));
        autonomousCheck();
        row(91, 100);
        check->Inputs.PayType = c.Pay;
        check->Inputs.Mode = c.Mode;
        state.ClientModes[size_t(TClientMode::cmPension) - 1].Offered = c.PensionOffered;
        const TCashCloseResult r = closer->CloseCheck();
        if (!c.Caption) {
            EXPECT_EQ(TCashCloseResult::Stored, r.Kind) << texts(r).toStdString();
            continue;
        }
        const QString text = QStringLiteral("Использование \"%1\" сейчас невозможно.\nЧек не будет сохранен")
                                 .arg(QString::fromUtf8(c.Caption));
        EXPECT_EQ(TCashCloseResult::Refused, r.Kind);
        EXPECT_EQ(text, r.Message);
        EXPECT_EQ(QStringLiteral(" : ") + text, texts(r));
        EXPECT_EQ(1, check->RowCount());
        EXPECT_EQ(0, count("select count(*) from out_invoices"));
    }
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
}

} // namespace
