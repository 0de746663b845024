// The close of a check with the program's permissive-mode check registered, its hosts the stand-ins:
// the marks of the check are asked before anything is stored, the cashier's stop or the block
// refuses the close with the rows kept at every try, his go-ahead stores the check with the answer.
#include "cash/tests/CashCloseFixture.h"
#include "cash/tests/CashDeskFixture.h"
#include "marking/tests/PermissiveCashHosts.h"

#include "cash/CashUnit.h"
#include "testkit/ModalAnswers.h"

// The cash tests' stand-in register: its script records every entry point the program calls.
FS_REGISTER_RTTI_MODULE(TFunctions_DeviceStandIn)

namespace {

class GisMTCashCloseTest : public CashDeskFixture
{
protected:
    void SetUp() override
    {
        CashDeskFixture::SetUp();
        AppIniFile().SetCurrentStorage(11);
        hosts = std::make_unique<PermissiveCashHosts>(db(), 11, 71);
        shared->SetGISMT_CHECK_METHOD(2);
    }
    void TearDown() override
    {
        hosts.reset();
        CashDeskFixture::TearDown();
    }

    std::unique_ptr<PermissiveCashHosts> hosts;
};

// The same through the cash window's "ЧЕК".
class GisMTCashWindowCloseTest : public CashCloseFixture
{
protected:
    void SetUp() override
    {
        CashCloseFixture::SetUp();
        hosts = std::make_unique<PermissiveCashHosts>(db(), 11, 71);
        TMyDBIniFile(nullptr, *dm->Ini()).SetGISMT_CHECK_METHOD(3);
    }
    void TearDown() override
    {
        hosts.reset();
        CashCloseFixture::TearDown();
    }

    std::unique_ptr<PermissiveCashHosts> hosts;
};

TEST_F(GisMTCashCloseTest, TheCloseAsksEveryMarkBeforeStoring)
{
    PermissiveHost& host1 = hosts->Host;
    host1.CodeAnswer = PermissiveCashHosts::SoldAnswer;
    autonomousCheck();
    row(91, 100);
    check->TaThis()->Edit();
    check->TaThis()->FieldByName(QStringLiteral("MARKS_BARCODES"))->SetAsString(QStringLiteral("MARK-SOLD"));
    check->TaThis()->Post();
    row(92, 50); // goods whose group asks no check

    TCashCloseResult r;
    {
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Rejected); }});
        r = closer->CloseCheck();
        EXPECT_EQ(1, answers.Asked) << "the cashier is asked whether to sell the sold mark";
    }
    EXPECT_EQ(TCashCloseResult::Refused, r.Kind) << texts(r).toStdString();
    ASSERT_EQ(1, host1.CheckedBatches().size());
    EXPECT_EQ(QStringList{QStringLiteral("MARK-SOLD")}, host1.CheckedBatches().first());
    EXPECT_EQ(0, count("select count(*) from out_invoices"));
    EXPECT_EQ(2, check->RowCount());

    // The mark is not asked again, but its kept answer decides every close: blocked, then let go.
    shared->SetGISMT_CHECK_METHOD(3);
    for (int close = 0; close < 2; ++close) {
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Accepted); }});
        r = closer->CloseCheck();
        EXPECT_EQ(1, answers.Asked) << "the error box";
        EXPECT_EQ(TCashCloseResult::Refused, r.Kind) << close;
    }
    shared->SetGISMT_CHECK_METHOD(2);
    {
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Accepted); }});
        r = closer->CloseCheck();
        EXPECT_EQ(1, answers.Asked);
    }
    EXPECT_EQ(TCashCloseResult::Stored, r.Kind) << texts(r).toStdString();
    EXPECT_EQ(1, host1.CheckedBatches().size());
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
    // The mark is stored with the host's answer.
    EXPECT_EQ(1, count("select count(*) from out_invoices_marks where barcode = 'MARK-SOLD' and gismt_checkdata "
                       "containing '.sold=true'"));
}

// The check's refusal by the permissive mode stops the close before anything is printed: a blocked
// sale stays blocked at the next press; let go, the check is printed and stored.
TEST_F(GisMTCashWindowCloseTest, ARefusalStopsTheCloseBeforeThePrint)
{
    hosts->Host.CodeAnswer = PermissiveCashHosts::SoldAnswer;
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    TDeviceRecorder& r = scripts.Recorder();
    row(91, 100, 0, 0);
    TDataSet* rows = form->MainDS();
    rows->Edit();
    rows->FieldByName(QStringLiteral("MARKS_BARCODES"))->SetAsString(QStringLiteral("MARK-SOLD"));
    rows->Post();
    for (int press = 0; press < 2; ++press) {
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Accepted); }});
        pressCheck();
        EXPECT_EQ(1, answers.Asked) << "the error box";
        EXPECT_EQ(0, r.CallsOf(QStringLiteral("CASH_Execute")).size());
        EXPECT_EQ(0, count("select count(*) from out_invoices"));
        EXPECT_EQ(1, form->Check()->RowCount());
    }
    EXPECT_EQ(1, hosts->Host.CheckedBatches().size()) << "the mark is asked once";

    TMyDBIniFile(nullptr, *dm->Ini()).SetGISMT_CHECK_METHOD(2);
    {
        TModalAnswers answers({[](QDialog*) { return int(QDialog::Accepted); }});
        pressCheck();
        EXPECT_EQ(1, answers.Asked) << "the cashier lets the sold mark go";
    }
    EXPECT_EQ(1, r.CallsOf(QStringLiteral("CASH_Execute")).size()) << hints().toStdString();
    EXPECT_EQ(1, count("select count(*) from out_invoices"));
}

} // namespace
