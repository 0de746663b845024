// The prepayment windows offscreen: "Оплата" with an autonomous register and with a printer that
// fails or prints the hidden window's row; the chooser's "Выбрать" on an empty list and binding
// the chosen payment to the check; the combo box bound to ids.
#include "cash/tests/CashFixture.h"

#include "cash/CashCommands.h"
#include "cash/CashPayTypes.h"
#include "cash/CashPrepayCombo.h"
#include "cash/CashPrepayForms.h"
#include "cash/CashUnit.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"
#include "shell/MyDBIniUnit.h"
#include "testkit/ScriptedQuestions.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

namespace {

// Stands in for the receipt printer. It notes what the check held at the moment of printing and
// then answers with `ok`, so a test can make the printing fail.
class TRecordingPrinter : public ICashCheckPrinter
{
public:
    bool PrintCash(TCashDesk& Desk, QList<TCashNotice>*) override
    {
        TDataSet* rows = Desk.Check->TaThis();
        rows->First();
        // One entry per call, such as "--- 300 Бн": the code and price of the first row, then the
        // pay type. It is added before `ok` is returned, so failed attempts are recorded too.
        seen << rows->FieldByName(QStringLiteral("CODE"))->AsString() + u' '
                    + QString::number(rows->FieldByName(QStringLiteral("PRICE"))->AsCurrency().toDouble()) + u' '
                    + (Desk.Check->Inputs.PayType == TTypeClose::tcBeznal ? QStringLiteral("Бн") : QStringLiteral("-"));
        return ok;
    }
    bool ok = true;
    QStringList seen;
};

class CashPrepayFormsTest : public CashTest
{
protected:
    void SetUp() override
    {
        CashTest::SetUp();
        RegisterCashCommandsFeature();
        // Joins go before payments because they refer to them through id_in_payments.
        exec("delete from in_payment_joins");
        exec("delete from in_payments");
        // Only the pay forms of the test: the starter books' ones are taken out.
        exec("delete from doc_reasons where id between 601 and 603 or is_pay = 1");
        exec("insert into doc_reasons (id, code, name, is_pay) values (601, 'N', 'Наличные', 1)");
        exec("insert into doc_reasons (id, code, name, is_pay) values (602, 'B', 'Безнал', 1)");
        // Has is_pay = 0 and so must not be offered: the window's list is expected to hold 2
        // forms, not 3.
        exec("insert into doc_reasons (id, code, name, is_pay) values (603, 'X', 'Прочее', 0)");
        exec("insert into orgs (id, name) values (31, 'Иванов')");
        TMyDBIniFile shared(nullptr, *dm->Ini());
        shared.SetDocReasonFor(QStringLiteral("Default"), QString(), 601);
        // Ties form 602 to cashless payment. This is why a payment entered with 602 reaches the
        // printer as "Бн".
        shared.SetDocReasonFor(QStringLiteral("BN"), QString(), 602);
        AppIniFile().SetCurrentStorage(11);
        cash = std::make_unique<TCashForm>();
        cash->SetStopRestoreCashSession(true);
        cash->NewOpen();
    }
    void TearDown() override
    {
        // The cash window is destroyed before the base fixture is torn down, the reverse of the
        // order in SetUp.
        cash.reset();
        CashTest::TearDown();
    }

    // Fills the window and presses "Пробить чек в кассе и принять".
    static void payIn(TCashAddMoneyClientForm& form, double sum)
    {
        form.EditSumma->setValue(sum);
        form.SetClientID(31);
        // The form of payment is chosen by its id through the helper attached to the combo box.
        // The `true` makes a missing helper an exception rather than a silent miss.
        TComboBoxHelper::GetHelper(form.EditPayForm, true)->SetID(602);
        form.BtnPrintClick();
    }

    static int payments() { return FIBQueryValue(QStringLiteral("select count(*) from in_payments"), {}, &db()).toInt(); }

    std::unique_ptr<TCashForm> cash;
};

} // namespace

TEST_F(CashPrepayFormsTest, AutonomousRegisterSavesAfterTheOperatorsConsent)
{
    cash->SetCashAutonomous(true);
    TCashAddMoneyClientForm form(cash.get());
    EXPECT_EQ(form.EditPayForm->count(), 2);
    // The single scripted answer, 1, agrees to saving without a receipt; no printer is registered
    // in this test.
    TScriptedQuestions answers({1});
    TRegistration<IQuestions> asked(&answers);
    payIn(form, 250);
    EXPECT_GT(form.ResultID_Payment, 0);
    EXPECT_EQ(form.result(), QDialog::Accepted);
    EXPECT_EQ(payments(), 1);
    // On a string list, contains compares whole entries, so both the header and the text of the
    // hint must match exactly.
    EXPECT_TRUE(HintTexts().contains(QStringLiteral("Внесение оплаты: Сумма сохранена")));
}

TEST_F(CashPrepayFormsTest, ReceiptThatIsNotPrintedLeavesNoPayment)
{
    cash->SetCashAutonomous(false);
    TRecordingPrinter printer;
    // The refused print must leave neither a row in in_payments nor an id in the window. The same
    // input is then repeated with a working printer.
    printer.ok = false;
    TRegistration<ICashCheckPrinter> registered(&printer);
    {
        TCashAddMoneyClientForm form(cash.get());
        payIn(form, 300);
        EXPECT_EQ(form.ResultID_Payment, 0);
        EXPECT_EQ(payments(), 0);
        EXPECT_TRUE(HintTexts().join(u'\n').contains(QStringLiteral("Ошибка при пробитии и сохранении выплаты")));
    }
    printer.ok = true;
    TCashAddMoneyClientForm form(cash.get());
    payIn(form, 300);
    EXPECT_GT(form.ResultID_Payment, 0);
    // Two equal entries: the failed attempt and the successful one each reached the printer,
    // though just one payment was stored.
    EXPECT_EQ(printer.seen, QStringList({"--- 300 Бн", "--- 300 Бн"}));
    EXPECT_EQ(payments(), 1);

    // Outside a cash window the window refuses before anything else.
    TCashAddMoneyClientForm orphan(nullptr);
    // The printer is still registered and willing here, so the refusal comes from the absent cash
    // window.
    payIn(orphan, 10);
    EXPECT_EQ(orphan.ResultID_Payment, 0);
    EXPECT_TRUE(HintTexts().join(u'\n').contains(
        QStringLiteral("Данная форма вызывается только из формы розницы. Обратитесь в техподдержку.")));
}

TEST_F(CashPrepayFormsTest, ChooserWarnsOnAnEmptyListAndBindsTheChosenPayment)
{
    TSelectPaymentForm chooser(dm.get());
    int selected = 0;
    // Called when a payment is really chosen. The counter proves that pressing the button on an
    // empty list does not get this far.
    chooser.FOnSelect = [&](TSelectPaymentForm* f) {
        ++selected;
        CashPaymentSelected(*cash, f);
    };
    chooser.Open();
    chooser.BtnEnterClick();
    EXPECT_EQ(selected, 0);
    EXPECT_NE(chooser.result(), QDialog::Accepted);
    EXPECT_TRUE(HintTexts().join(u'\n').contains(QStringLiteral("Необходимо выбрать выплату, к которой будет привязываться наш чек")));

    exec("insert into in_payments (id, id_orgs, summary, date_doc, is_cash, comments) values (801, 31, 1000, current_date, 1, 'карта 5')");
    // Uses up 3 * 100 = 300 of the 1000 paid, so the check below is offered the remaining 700 as
    // its paid sum.
    exec("insert into in_payment_joins (id_in_payments, quantity, quantity_dnmr, price) values (801, 3, 1, 100)");
    chooser.Open();
    chooser.BtnEnterClick();
    EXPECT_EQ(selected, 1);
    EXPECT_EQ(chooser.result(), QDialog::Accepted);
    EXPECT_EQ(cash->Check()->FID_Payment, 801);
    EXPECT_EQ(cash->Check()->FSummary_Payment, Currency::fromInt(1000));
    EXPECT_EQ(cash->PaidSum(), Currency::fromInt(700));
    // With a payment bound, the paid sum comes from its balance and can't be typed over.
    EXPECT_FALSE(cash->findChild<QDoubleSpinBox*>(QStringLiteral("CurrencySum"))->isEnabled());
    EXPECT_EQ(cash->Check()->Inputs.AddInfo, QStringLiteral("карта 5"));
    EXPECT_EQ(GetElement(CashClientField(*cash), false)->IDInt(), 31);
}

TEST_F(CashPrepayFormsTest, ComboBoxBoundToIds)
{
    QComboBox box;
    auto* helper = new TR7ComboBoxHelper(dm.get(), &box, QStringLiteral("select id,name from doc_reasons where id in (601, 602) order by id"), true);
    // Two rows from the query plus one blank entry, asked for by the last argument. The blank one
    // is current at first and reads as id 0.
    ASSERT_EQ(box.count(), 3);
    EXPECT_EQ(helper->GetID(), 0);
    helper->SetID(602);
    EXPECT_EQ(box.currentText(), QStringLiteral("Безнал"));
    EXPECT_EQ(helper->GetID(), 602);
    // An id that is not in the list clears the selection instead of keeping 602, and no selection
    // reads as 0.
    helper->SetID(999);
    EXPECT_EQ(box.currentIndex(), -1);
    EXPECT_EQ(helper->GetID(), 0);
    EXPECT_EQ(TComboBoxHelper::GetHelper(&box, false), helper);

    QObject notACombo;
    // A wrong owner is reported by a hint and not by an exception, unlike the lookup on a box
    // without a helper below.
    new TComboBoxHelper(&notACombo, true);
    EXPECT_TRUE(HintTexts().join(u'\n').contains(QStringLiteral("Owher должен быть класса TCombobox")));
    QComboBox empty;
    EXPECT_THROW(TComboBoxHelper::GetHelper(&empty, true), Exception);
}
