#include "settlements/PaymentDocForm.h"
#include "settlements/PaymentLinksForm.h"
#include "settlements/SettlementsControls.h"
#include "settlements/tests/SettlementsFixture.h"

#include "dbkit/FbTransaction.h"
#include "gui/KMCurrencyLabel.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

#include <QLineEdit>
#include <QPushButton>

namespace {

class PaymentLinksTest : public SettlementsWindowTest
{
protected:
    // Payment 10 of 100.00 without links; contract 101 has 30.00 open, contract 102 120.00, and
    // contract 103 is paid in full by payment 11.
    void SetUp() override
    {
        SettlementsWindowTest::SetUp();
        payment(true, 10, 1, day(5), "100");
        payment(true, 11, 1, day(4), "50");
        contract(true, 101, 1, day(1), "30");
        contract(true, 102, 1, day(2), "120");
        contract(true, 103, 1, day(3), "50");
        link(true, 501, 11, 2, 103, "50");
    }
    TPayDocForm* openLinks(qint64 ThisID, Currency Required, QWidget* Owner = nullptr, bool Pending = false)
    {
        auto* form = new TPayDocForm(Owner, Pending);
        if (!Owner)
            windows.emplace_back(form);
        form->SetOrg(1);
        form->ThisID = ThisID;
        form->SetRequiredSum(Required);
        form->Open(true);
        EXPECT_TRUE(form->Table()->Active()) << notices().join(u'\n').toStdString();
        return form;
    }
    static QStringList rows(TPayDocForm* Form)
    {
        QStringList out;
        TClientDataSet* t = Form->Table();
        for (t->First(); !t->Eof(); t->Next())
            out << t->FieldByName(QStringLiteral("ID"))->AsVariant().toString() + u':'
                       + t->FieldByName(QStringLiteral("SUMMARY_THIS"))->AsCurrency().toString() + u':'
                       + t->FieldByName(QStringLiteral("STATUS"))->AsVariant().toString();
        return out;
    }
    static Currency m(const char* text) { return money(text).value<Currency>(); }
    std::vector<std::unique_ptr<TPayDocForm>> windows;
};

TEST_F(PaymentLinksTest, PayAllTwiceAndAcceptWithTheLinkedTotal)
{
    TPayDocForm* form = openLinks(10, m("100"));
    saveShot(form, "s55b-links.png");
    // The contract paid in full elsewhere is not listed.
    EXPECT_EQ((QStringList{"101:0:", "102:0:"}), rows(form));
    form->Rows().PayAll(1);
    EXPECT_EQ((QStringList{"101:30:V", "102:70:+"}), rows(form));
    form->Rows().PayAll(1);
    EXPECT_EQ((QStringList{"101:30:V", "102:120:V"}), rows(form));
    EXPECT_EQ(m("150"), form->Rows().Totals().This);
    EXPECT_EQ(2, form->Rows().ChangedCNT());

    // Typing above what the document takes is cut to it.
    form->Table()->First();
    EXPECT_TRUE(form->Rows().TypeThis(m("50")));
    EXPECT_EQ((QStringList{"101:30:V", "102:120:V"}), rows(form));
    form->Table()->Last();
    EXPECT_FALSE(form->Rows().TypeThis(m("60")));
    EXPECT_EQ(m("90"), form->Rows().Totals().This);

    // Toggling a row this payment pays part of while nothing is free removes it.
    form->Rows().RequiredSum = m("90");
    form->Rows().PayDoc(0);
    EXPECT_EQ((QStringList{"101:30:V", "102:0:"}), rows(form));
    form->Rows().TypeThis(m("60"));

    // 90.00 linked against 100.00: "Принять сумму привязок как итоговую" makes the payment 90.00.
    form->SetRequiredSum(m("100"));
    TModalAnswers answers({[](QDialog*) { return 1; }});
    ASSERT_TRUE(form->Accept());
    EXPECT_EQ(1, answers.Asked);
    EXPECT_EQ((QStringList{"101:30", "102:60"}), links(true, 10));
    EXPECT_EQ(m("90"), value(QStringLiteral("select summary from in_payments where id = 10")).value<Currency>());
}

// Links pending in the payment editor are written in its transaction, or not at all.
TEST_F(PaymentLinksTest, PendingLinksGoWithThePaymentsSave)
{
    TEditInPayForm editor(*dm);
    editor.LoadPayment(10);
    SetSettlementComboID(editor.EditOrg, 1);
    TPayDocForm* pending = openLinks(10, m("100"), &editor, true);
    pending->Table()->First();
    pending->Rows().TypeThis(m("20"));
    editor.thPayForm = pending;

    // A failure at the second link (a check planted for the test) leaves neither the first link
    // nor the header's new amount.
    exec(QStringLiteral("alter table in_payment_joins add constraint test_no_seven check (summary <> 7)"));
    struct TDropCheck
    {
        ~TDropCheck() { exec(QStringLiteral("alter table in_payment_joins drop constraint test_no_seven")); }
    } dropCheck;
    pending->Table()->Last();
    pending->Rows().TypeThis(m("7"));
    editor.EditSumma->setText(QStringLiteral("95"));
    EXPECT_EQ(0, editor.SaveAttempt());
    EXPECT_TRUE(links(true, 10).isEmpty());
    EXPECT_EQ(m("100"), value(QStringLiteral("select summary from in_payments where id = 10")).value<Currency>());

    pending->Rows().TypeThis(m("0"));
    EXPECT_EQ(10, editor.SaveAttempt());
    EXPECT_EQ((QStringList{"101:20"}), links(true, 10));
}

} // namespace
