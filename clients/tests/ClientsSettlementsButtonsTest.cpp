// "Взаиморасчеты" and "Оплата" of the clients list open the settlements' card and payment editor for
// the current client.
#include "clients/r7RefClubMansUnit.h"
#include "clients/tests/ClientsFixture.h"
#include "gui/kmComboEdit.h"
#include "gui/kmControls.h"
#include "platform/dataset/ClientDataSet.h"
#include "settlements/OrgCardForm.h"
#include "settlements/PaymentDocForm.h"
#include "settlements/SettlementsControls.h"
#include "settlements/SettlementsLoad.h"
#include "settlements/SettlementsRegistration.h"

#include <QLineEdit>

namespace {

// The program's link of the clients list to the payment editor (app/main.cpp).
class TTestInPaymentEditor final : public IInPaymentEditor
{
public:
    // The two functions take their arguments in opposite order: the interface has the payment
    // first, the free function the client. The leading :: is needed because the method's own name
    // hides the free function inside the class.
    bool EditInPayment(qint64 ID, qint64 ID_ORG) override { return ::EditInPayment(*DM, ID_ORG, ID) != 0; }
};

class ClientsSettlementsButtonsTest : public ClientsTest
{
protected:
    void SetUp() override
    {
        ClientsTest::SetUp();
        RegisterSettlements();
        exec(QStringLiteral("delete from in_payments"));
        // The fixture has emptied orgs, so this is the sole client and the list opens with 7 as
        // its current one.
        exec(QStringLiteral("insert into orgs (id, name, is_out_orgs, isdisabled) values (7, 'Анна', 1, 0)"));
    }
    TTestInPaymentEditor editor;
    // Declared after editor so that it is destroyed first: the registration ends while the object
    // it points to still exists.
    const TRegistration<IInPaymentEditor> editorRegistration{&editor};
};

TEST_F(ClientsSettlementsButtonsTest, CardAndPaymentOpenForTheCurrentClient)
{
    std::unique_ptr<tR7RefClubMansForm> list(CreateRefForm<tR7RefClubMansForm>(nullptr));
    list->setAttribute(Qt::WA_DeleteOnClose, false);
    list->Open();
    ASSERT_EQ(7, list->CurrentClientID());
    ASSERT_TRUE(list->BtnCard->isEnabled());
    ASSERT_TRUE(list->BtnPayDoc->isEnabled());

    list->BtnCardClick();
    QPointer<TMoneyOrgCardForm> card = qobject_cast<TMoneyOrgCardForm*>(FindFormByClassName(QStringLiteral("TMoneyOrgCardForm")));
    ASSERT_TRUE(card);
    EXPECT_EQ(7, SettlementComboID(card->EditORG));
    // The card fills itself in the background, so its table is looked at only once InRefresh() is
    // false.
    WaitForSettlementsLoad(card, [&card] { return card->InRefresh(); });
    EXPECT_TRUE(card->Table()->Active());
    delete card.data();

    QStringList seen;
    TModalAnswers answers({[&](QDialog* d) {
        auto* f = static_cast<TEditPayForm*>(d);
        // The values are noted as text and compared after the click: "7" is the client filled in
        // beforehand, "0" means that the client field is locked.
        seen << QString::number(SettlementComboID(f->EditOrg)) << QString::number(f->EditOrg->isEnabled());
        f->EditSumma->setText(QStringLiteral("25"));
        return int(QDialog::Accepted);
    }});
    list->BtnPayDocClick();
    EXPECT_EQ((QStringList{QStringLiteral("7"), QStringLiteral("0")}), seen);
    // The sum goes through Currency before it becomes text, so the check does not depend on how
    // many decimals the column returns.
    EXPECT_EQ(QStringLiteral("25"),
              value(QStringLiteral("select summary from in_payments where id_orgs = 7")).value<Currency>().toString());
}

} // namespace
