// The register's service functions against the stand-in register and terminal: each routine calls
// its entry point, a missing one is warned, the money sum goes to the script, the terminal's report
// follows the register's; the "Функции ККМ" window's registers report; the cash window's service
// commands (guarded while the register is autonomous) and the refund to a card without a check.
#include "cash/tests/CashDeviceFixture.h"
#include "cash/tests/CashFixture.h"

#include "cash/CashDialogs.h"
#include "cash/CashPrepayForms.h"
#include "cash/CashService.h"
#include "cash/CashServiceFeature.h"
#include "cash/CashServiceForm.h"
#include "cash/CashUnit.h"
#include "testkit/ModalAnswers.h"
#include "testkit/ScriptedQuestions.h"
#include "testkit/TestUser.h"
#include "testkit/WindowShots.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>

namespace {

// Joining the hint texts with "|" lets shown() find a message in whichever hint holds it, so these
// tests do not depend on the order or number of hints.
class CashServiceTest : public CashTest
{
protected:
    void TearDown() override
    {
        // The answerer is emptied before the base teardown, so a dialog opened while the windows
        // close cannot reach a lambda of the finished test.
        SetModalAnswerer({});
        CashTest::TearDown();
    }
    static bool shown(const QString& Text) { return HintTexts().join(u'|').contains(Text); }
};

TEST_F(CashServiceTest, RoutinesCallTheirEntryPointsAndWarnOfMissingOnes)
{
    TDeviceScripts scripts("cash_device.pas", "card_terminal.pas");
    CashOpenDrawer();
    CashXReport();
    // Two register calls give a single "main": the script's main part runs before the first entry
    // point and is not repeated. The drawer leaves the terminal alone; the X report goes on to it.
    EXPECT_EQ(scripts.Recorder().Entries(),
              QStringList({"main", "CASH_OpenDrawer", "CASH_XReport", "card main", "RTLCC_XReport"}));

    // The stand-in has no CASH_ZReport: the warning, then the failed evaluation's error.
    TScriptedQuestions yes({1});
    // One call must leave all three messages, so the register's failure does not stop the routine
    // from trying the terminal.
    CashZReport();
    EXPECT_TRUE(shown(QStringLiteral("Функция открытия ящика CASH_ZReport не прописана в скрипте, работающем с кассой")));
    EXPECT_TRUE(shown(QStringLiteral("Ошибка исполнения скрипта работы с кассой")));
    // The terminal has no Z report either.
    EXPECT_TRUE(shown(QStringLiteral("Ошибка исполнения скрипта работы с картой - Z-Отчет: Не найдена функция RTLCC_ZReport")));

    QStringList names, values;
    // The two lists run in parallel: names[0] belongs to values[0], and the value arrives as text.
    EXPECT_TRUE(CashRegistersReport(names, values));
    EXPECT_EQ(names, QStringList({"Cash"}));
    EXPECT_EQ(values, QStringList({"1500.00"}));
}

TEST_F(CashServiceTest, MoneyInGivesTheSumAndAZeroSumRunsNothing)
{
    TDeviceScripts scripts("cash_device.pas");
    // The recorder keeps the value of a watched script variable with each call, so the name has to
    // be set before the routine runs.
    scripts.Recorder().Watched = {QStringLiteral("Summary")};
    // Builds an answerer that types the sum and accepts the dialog. Value is captured by copy
    // because the inner lambda outlives this call.
    const auto sum = [](double Value) {
        return [Value](QDialog* d) {
            auto* money = qobject_cast<TGetMoneyForm*>(d);
            money->EditSumma->setValue(Value);
            return int(QDialog::Accepted);
        };
    };
    {
        // Each answerer lives in its own block, so the first is gone before the second is
        // installed.
        TModalAnswers answers({sum(0)});
        CashMoneyInOut(true);
    }
    // Not even "main" is recorded: an accepted dialog with a zero sum ends the routine before the
    // script starts.
    EXPECT_TRUE(scripts.Recorder().Calls.isEmpty());
    {
        TModalAnswers answers({sum(150.25)});
        CashMoneyInOut(true);
    }
    const QList<TDeviceCall> calls = scripts.Recorder().CallsOf(QStringLiteral("Cash_DoSummaryIn"));
    ASSERT_EQ(calls.size(), 1);
    EXPECT_DOUBLE_EQ(calls[0].Vars.value(QStringLiteral("Summary")).toDouble(), 150.25);
}

TEST_F(CashServiceTest, WithoutACashScriptOnlyTheWarningShows)
{
    TDeviceScripts scripts("");
    CashOpenDrawer();
    EXPECT_TRUE(shown(QStringLiteral("Не указан скрипт для работы с кассой")));
    EXPECT_TRUE(scripts.Recorder().Calls.isEmpty());
}

TEST_F(CashServiceTest, TheWindowShowsTheRegisters)
{
    TDeviceScripts scripts("cash_device.pas");
    TCashUtilsForm* form = ShowCashUtilsForm();
    EXPECT_EQ(ShowCashUtilsForm(), form);   // one at a time
    ASSERT_NE(form->Button(QStringLiteral("Открыть ящик")), nullptr);
    form->Button(QStringLiteral("Открыть ящик"))->click();
    // Called directly, without a click; the single register of the script's report becomes the one
    // top-level item, with its name in column 0.
    form->ReportExecute();
    ASSERT_EQ(form->ListRegisters->topLevelItemCount(), 1);
    EXPECT_EQ(form->ListRegisters->topLevelItem(0)->text(0), QStringLiteral("Cash"));
    saveShot(form, "c49d-cash-utils-registers.png");
    form->Pager->setCurrentIndex(0);
    saveShot(form, "c49d-cash-utils.png");
    // The list also shows that opening the window, and asking for it a second time, runs no script
    // entry.
    EXPECT_EQ(scripts.Recorder().Entries(), QStringList({"main", "CASH_OpenDrawer", "Cash_RegistersReport"}));
    // Instance() must be null after the delete, or the next ShowCashUtilsForm() would hand out a
    // destroyed window.
    delete form;
    EXPECT_EQ(TCashUtilsForm::Instance(), nullptr);
}

class CashServiceFeatureTest : public CashServiceTest
{
protected:
    void SetUp() override
    {
        CashServiceTest::SetUp();
        AppIniFile().SetCurrentStorage(11);
        // Registration has to come before newCash(), since the tests take the feature from the
        // window as soon as it is open.
        RegisterCashServiceFeature();
    }
    std::unique_ptr<TCashForm> newCash()
    {
        auto cash = std::make_unique<TCashForm>();
        // The flag is set before NewOpen() so that it already holds while the window opens. The
        // caller owns the returned window.
        cash->SetStopRestoreCashSession(true);
        cash->NewOpen();
        return cash;
    }
};

TEST_F(CashServiceFeatureTest, RegisterCommandsWaitForAConnectedRegister)
{
    TDeviceScripts scripts("cash_device.pas");
    auto cash = newCash();
    TCashServiceFeature* f = TCashServiceFeature::Of(*cash);
    ASSERT_NE(f, nullptr);
    cash->SetCashAutonomous(true);
    EXPECT_FALSE(cash->BtnCashUtils->isEnabled());
    EXPECT_FALSE(f->NSysAdminCancelCheck->isEnabled());
    // The command is triggered in code, past any button, and still must not reach the script.
    f->ActionXReport->trigger();
    EXPECT_TRUE(scripts.Recorder().Calls.isEmpty());

    // Connecting without a card script leaves the terminal autonomous.
    TModalAnswers yes({[](QDialog*) { return 1; }});
    f->SpButtonDoCashClick();
    EXPECT_FALSE(cash->CashAutonomous());
    EXPECT_TRUE(cash->Check()->Inputs.CardsOff);
    EXPECT_TRUE(cash->BtnCashUtils->isEnabled());
    f->ActionCashCheckShiftState->trigger();
    // The recorder writes arguments after the entry's name, separated by spaces. Connecting added
    // no entry point of its own to this list.
    EXPECT_EQ(scripts.Recorder().Entries(), QStringList({"main", "Cash_CheckShiftState True True"}));
}

TEST_F(CashServiceFeatureTest, CardRefundWithoutACheck)
{
    TDeviceScripts scripts("cash_device.pas", "card_refund.pas");
    auto cash = newCash();
    TCashServiceFeature* f = TCashServiceFeature::Of(*cash);
    // Half a kopeck lies on the rounding border, so it may print as 0.01 or 0.00; either text is
    // accepted below.
    f->CreditCardReturn(0.005);
    EXPECT_TRUE(shown(QStringLiteral("Слишком маленькая сумма: 0.01")) || shown(QStringLiteral("Слишком маленькая сумма: 0.00")));
    EXPECT_TRUE(scripts.Recorder().Calls.isEmpty());

    // Without the right to print sums without goods no money goes to a card.
    {
        TestUser user(qApp);
        user.Refused << QStringLiteral("OPER:CASH_INVOICES:CASH_WITHOUT_GOODS");
        TModalAnswers sum({[](QDialog*) { return int(QDialog::Accepted); }});
        // The action is enabled by hand and its handler called directly, so only the check of the
        // right can stop the refund. Asked staying 0 shows that it comes before the sum dialog.
        f->ActionCreditCardReturn->setEnabled(true);
        f->ActionCreditCardReturnExecute();
        EXPECT_EQ(sum.Asked, 0);
        EXPECT_TRUE(scripts.Recorder().Calls.isEmpty());
    }

    TModalAnswers print({[](QDialog*) { return 1; }});
    f->CreditCardReturn(10);
    // The terminal executes and commits the return before the register is touched, and its cheque
    // is printed last. The two refused attempts above left nothing in the list.
    EXPECT_EQ(scripts.Recorder().Entries(),
              QStringList({"RTLCC_ExecuteReturn False 10", "RTLCC_CommitReturn", "main", "CASH_CheckDevice",
                           "RTLCC_PrintCheque True"}));
}

TEST_F(CashServiceFeatureTest, ABareSumCheckPrintsOneRowAndLeavesAnEmptyCheck)
{
    TDeviceScripts scripts("", "");
    auto cash = newCash();
    TCashServiceFeature* f = TCashServiceFeature::Of(*cash);
    // The row's TAXTYPE must come from this default: no argument of the PrintWithoutGoods call
    // below is 3.
    AppIniFile().SetCashTaxTypeDefault(3);
    // Starts at -1, so a printer that was never called differs from one that got an empty check.
    int rows = -1;
    struct TProbe : ICashCheckPrinter
    {
        std::function<bool(TCashDesk&)> Print;
        bool PrintCash(TCashDesk& Desk, QList<TCashNotice>*) override { return Print(Desk); }
    } probe;
    // The row and the refund flag are examined during printing because both are gone afterwards:
    // the window's check is empty again and IsVozvrat is back to false.
    probe.Print = [&](TCashDesk& Desk) {
        TDataSet* ds = Desk.Check->TaThis();
        rows = ds->RecordCount();
        EXPECT_EQ(ds->FieldByName(QStringLiteral("NAME"))->AsString(), QStringLiteral("товары"));
        EXPECT_EQ(ds->FieldByName(QStringLiteral("PRICE"))->AsCurrency(), Currency::fromInt(100));
        EXPECT_EQ(ds->FieldByName(QStringLiteral("CASH_SECTION"))->AsInteger(), 2);
        EXPECT_EQ(ds->FieldByName(QStringLiteral("TAXTYPE"))->AsInteger(), 3);
        EXPECT_TRUE(Desk.State->IsVozvrat);
        return true;
    };
    // Declared after the probe, so it is destroyed first and the registration never points to a
    // dead printer.
    TRegistration<ICashCheckPrinter> registered(&probe);
    f->PrintWithoutGoods(true, Currency::fromInt(100), 2, 0, 1, QString(), 0);
    EXPECT_EQ(rows, 1);
    EXPECT_FALSE(cash->DeskState.IsVozvrat);
    EXPECT_TRUE(cash->MainDS()->IsEmpty());
}

} // namespace
