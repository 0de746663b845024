// The close of a check with the program's permissive-mode check registered, its hosts the stand-ins:
// the marks of the check are asked before anything is stored, the cashier's stop or the block
// refuses the close with the rows kept at every try, his go-ahead stores the check with the answer.
#include "cash/tests/CashDeskFixture.h"
#include "marking/tests/PermissiveStandIn.h"

#include "cash/CashUnit.h"
#include "marking/GisMTCashSale.h"
#include "testkit/ModalAnswers.h"

namespace {

class GisMTCashCloseTest : public CashDeskFixture
{
protected:
    void SetUp() override
    {
        CashDeskFixture::SetUp();
        TGisMTCashUtils::ResetHostTable();
        ca = std::make_unique<TScopedSetting<QString>>(SetCurlCaFile, PermissiveTls().CaFile);
        exec("insert into goods_groups (id, name, gismt_group, gismt_check) values (50, 'Обувь', 'shoes', 1)");
        exec("insert into goods_groups_ref (id_goods, id_goods_groups) values (71, 50)");
        exec("insert into orgs_tokens (id_orgs, token, token_type, dt_end) values (11, 'perm-token-7f3a', 'GISMT_CASH', "
             "dateadd(1 day to current_timestamp))");
        cdn = std::make_unique<PermissiveCdn>(PermissiveTls());
        ASSERT_TRUE(cdn->Start());
        ASSERT_TRUE(host1.Start());
        cdn->Hosts << host1.Name();
        AppIniFile().WriteString(QStringLiteral("HTTP_GISMT"), QStringLiteral("CdnInfoHost"), cdn->Url());
        AppIniFile().SetCurrentStorage(11);
        TGisMTCashUtils::SetServerTimeout(5);
        shared->SetGISMT_CHECK_METHOD(2);
        TCashForm::SetGisMTActive(true);
    }
    void TearDown() override
    {
        TGisMTCashUtils::ResetHostTable();
        for (const char* table : {"ORGS_TOKENS", "GOODS_GROUPS_REF", "GOODS_GROUPS"})
            exec(QStringLiteral("delete from ") + QString::fromLatin1(table));
        CashDeskFixture::TearDown();
    }

    const TGisMTCashSaleRegistration registration;
    std::unique_ptr<TScopedSetting<QString>> ca;
    std::unique_ptr<PermissiveCdn> cdn;
    PermissiveHost host1{PermissiveTls()};
};

TEST_F(GisMTCashCloseTest, TheCloseAsksEveryMarkBeforeStoring)
{
    host1.CodeAnswer = [](const QString& Code) {
        return QJsonObject{{QStringLiteral("cis"), Code},        {QStringLiteral("found"), true},
                           {QStringLiteral("valid"), true},      {QStringLiteral("verified"), true},
                           {QStringLiteral("realizable"), true}, {QStringLiteral("utilised"), true},
                           {QStringLiteral("sold"), true},       {QStringLiteral("isOwner"), true},
                           {QStringLiteral("reqTimestamp"), QJsonValue(qint64(1765000000000))}};
    };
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

} // namespace
