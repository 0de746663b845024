/*
 * Checks the two windows that go with a counterparty's card: one lists the payments made for the
 * document on the card's current row, the other the documents which the payment on that row pays.
 * The fixture plants payments and links, the test moves the card by document code and id, and both
 * windows have to reload by themselves. Loading is asynchronous, so their tables are read only
 * through a helper that waits first.
 */
#include "settlements/DocPayments.h"
#include "settlements/OrgCardForm.h"
#include "settlements/SettlementsControls.h"
#include "settlements/SettlementsLoad.h"
#include "settlements/tests/SettlementsFixture.h"

#include "gui/KMCurrencyLabel.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QAction>

namespace {

class DocPaymentsTest : public SettlementsWindowTest
{
protected:
    void SetUp() override
    {
        SettlementsWindowTest::SetUp();
        plantEverySource();
        payment(true, 12, 2, day(6), "10");
        link(true, 503, 12, 2, 101, "10");
        payment(false, 21, 1, day(6), "70");
        link(false, 701, 21, 2, 201, "30");
        // The link names 401, a goods row, while the window shows its invoice: the test expects
        // "400:40".
        link(false, 702, 21, 1, 401, "40");
    }
    void TearDown() override
    {
        // The two windows follow the card, so they go before it, and all three go before the base
        // class clears up. Deleting a null pointer does nothing.
        delete SeeOplatForNaklForm();
        delete SeeOplatNakladForm();
        delete card.data();
        SettlementsWindowTest::TearDown();
    }
    static QStringList rows(TDocPaymentsView* View)
    {
        // NeedNewRefresh counts as busy too: a reload that is requested but not yet started would
        // otherwise let the old rows be read.
        WaitForSettlementsLoad(View, [View] { return View->Loading() || View->NeedNewRefresh; });
        QStringList out;
        TClientDataSet* t = View->Table();
        for (t->First(); !t->Eof(); t->Next())
            out << t->FieldByName(QStringLiteral("ID"))->AsVariant().toString() + u':'
                       + t->FieldByName(QStringLiteral("SUMMARY_PAY"))->AsCurrency().toString();
        return out;
    }
    QPointer<TMoneyOrgCardForm> card;
};

TEST_F(DocPaymentsTest, ViewsFollowTheCardsRow)
{
    card = new TMoneyOrgCardForm;
    SetSettlementComboID(card->EditORG, 1);
    SetSettlementDate(card->EditMindate, {});
    card->show();
    card->Open(0, -1, true);
    TSeeOplatForNaklForm* pays = ShowSeeOplatForNaklForm();
    TSeeOplatNakladForm* docs = ShowSeeOplatNakladForm();

    // A contract paid by three payments, one of another counterparty.
    ASSERT_TRUE(card->Table()->Locate(QStringLiteral("TYPE_DOC;ID"), QVariantList{300, 101}));
    EXPECT_EQ((QStringList{"10:60", "12:10", "11:20"}), rows(pays));
    // The total is that of the listed rows: 60 + 10 + 20 = 90.
    EXPECT_EQ(QStringLiteral("90"), Currency::fromDouble(pays->LabSummaryPay->Value()).toString());
    saveShot(pays, "s55b-docpayments.png");

    // An outgoing payment pays only supplier documents.
    ASSERT_TRUE(card->Table()->Locate(QStringLiteral("TYPE_DOC;ID"), QVariantList{100, 21}));
    EXPECT_EQ((QStringList{"201:30", "400:40"}), rows(docs));
    EXPECT_EQ(QStringLiteral("70"), Currency::fromDouble(docs->LabSummaryPay->Value()).toString());

    // The opening and closing rows: nothing.
    card->Table()->First();
    EXPECT_TRUE(rows(pays).isEmpty());
    EXPECT_TRUE(rows(docs).isEmpty());
    // Scrolling quickly leaves the last row shown.
    for (const auto& [code, id] : QList<std::pair<int, int>>{{300, 101}, {500, 300}, {200, 10}, {300, 101}})
        card->Table()->Locate(QStringLiteral("TYPE_DOC;ID"), QVariantList{code, id});
    EXPECT_EQ((QStringList{"10:60", "12:10", "11:20"}), rows(pays));
}

} // namespace
