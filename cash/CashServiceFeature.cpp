/*
 * Builds the cash menu of the check window and carries out its commands. Commands bound through
 * Guarded run only while the menu's button is enabled. The two switches move the cash register and
 * the card terminal between connected and autonomous, and RefreshActions follows that state after
 * each status refresh. A sum without goods borrows the window's check for one row and drops it
 * after printing, while a card return runs in the terminal's script and logs its steps. Extra
 * scripts from an ini file become further menu items.
 */
#include "cash/CashServiceFeature.h"

#include "cash/CashCloseFeature.h"
#include "cash/CashCommands.h"
#include "cash/CashDevice.h"
#include "cash/CashDialogs.h"
#include "cash/CashFeatureOrder.h"
#include "cash/CashHooks.h"
#include "cash/CashPayTypes.h"
#include "cash/CashPrepayForms.h"
#include "cash/CashService.h"
#include "cash/CashUnit.h"
#include "core/Exception.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControlsIni.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "scripting/FastScriptUnit.h"
#include "scripting/dialogs/QueryDialogsUnit.h"
#include "services/IniFiles.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"
#include "shell/IniUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QMenu>
#include <QSpinBox>
#include <QToolButton>
#include <cmath>
#include <optional>

namespace cashServiceFeature {
namespace {

// When no user program interface is found, the answer is true, so a program running without one
// refuses nothing here.
bool access(const QString& Key)
{
    IInterfaceUserProgram* user = nullptr;
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

void log(const QString& Text)
{
    SaveCashLogAdd(Text);
}

} // namespace
} // namespace cashServiceFeature

// The form is the QObject parent and deletes this object with itself. BuildMenu has to come first,
// because both the button's menu and RefreshActions use what it creates.
TCashServiceFeature::TCashServiceFeature(TCashForm& Form) : QObject(&Form), FForm(Form)
{
    // Of finds the feature by this very name; the two literals must stay equal.
    setObjectName(QStringLiteral("CashServiceFeature"));
    BuildMenu();
    FForm.SpButtonDoCash->setText(QStringLiteral("Касса"));
    FForm.SpButtonDoCards->setText(QStringLiteral("Карты"));
    FForm.BtnCashUtils->setToolTip(QStringLiteral("Дополнительные функции с кассой"));
    FForm.BtnCashUtils->setMenu(PopupMenuF11);
    FForm.BtnCashUtils->setPopupMode(QToolButton::InstantPopup);
    connect(FForm.SpButtonDoCash, &QToolButton::clicked, this, [this] { SpButtonDoCashClick(); });
    connect(FForm.SpButtonDoCards, &QToolButton::clicked, this, [this] { SpButtonDoCardsClick(); });
    connect(&FForm, &TCashForm::statusRefreshed, this, [this] { RefreshActions(); });
    // A click on the switches' check marks asks as the buttons do.
    FForm.SetSwitchesAsk(true);
    connect(&FForm, &TCashForm::cashSwitchClicked, this, [this] { SpButtonDoCashClick(); });
    connect(&FForm, &TCashForm::cardsSwitchClicked, this, [this] { SpButtonDoCardsClick(); });
    RefreshActions();
}

// Returns nullptr for a form without the feature. Only direct children are searched, so an object
// nested deeper is not found.
TCashServiceFeature* TCashServiceFeature::Of(const TCashForm& Form)
{
    return Form.findChild<TCashServiceFeature*>(QStringLiteral("CashServiceFeature"), Qt::FindDirectChildrenOnly);
}

// The form owns the action. One with a shortcut is also added to the form itself, so that the key
// works while the menu is closed; the others are reached through the menu.
QAction* TCashServiceFeature::AddAction(const char* Name, const QString& Caption, const QKeySequence& Key)
{
    auto* a = new QAction(Caption, &FForm);
    a->setObjectName(QLatin1String(Name));
    if (!Key.isEmpty()) {
        a->setShortcut(Key);
        a->setShortcutContext(Qt::WindowShortcut);
        FForm.addAction(a);
    }
    return a;
}

// A shortcut belongs to its action and fires even when the button is disabled, so the button's
// state is tested again here.
void TCashServiceFeature::Guarded(void (*Command)())
{
    if (FForm.BtnCashUtils->isEnabled())
        Command();
}

void TCashServiceFeature::BuildMenu()
{
    PopupMenuF11 = new QMenu(&FForm);
    PopupMenuF11->setObjectName(QStringLiteral("PopupMenuF11"));
    ActionSummaWithoutTovar = AddAction("ActionSummaWithoutTovar", QStringLiteral("Пробить чек на сумму"));
    ActionVozvratWithoutTovar = AddAction("ActionVozvratWithoutTovar", QStringLiteral("Пробить Возврат на сумму"));
    ActionCreditCardReturn = AddAction("ActionCreditCardReturn", QStringLiteral("Вернуть деньги на карту покупателя"));
    ActionCreditCardReturn->setToolTip(QStringLiteral("Возврат денежных средств на карту покупателя"));
    NSysAdminCancelCheck = AddAction("NSysAdminCancelCheck", QStringLiteral("Отмена зависшего чека"));
    NContinuePrint = AddAction("NContinuePrint", QStringLiteral("Продолжить печать после зависания"));
    ActionReportKassa = AddAction("ActionReportKassa", QStringLiteral("Полный отчет по кассе и регистры"),
                                  QKeySequence(Qt::CTRL | Qt::Key_R));
    // Two names for one action: RefreshActions disables it as NCashReport, which also stops
    // Ctrl+R.
    NCashReport = ActionReportKassa;
    ActionOpenDraw = AddAction("ActionOpenDraw", QStringLiteral("Открыть ящик"), QKeySequence(Qt::CTRL | Qt::Key_D));
    ActionInputSumma = AddAction("ActionInputSumma", QStringLiteral("Ввести сумму"), QKeySequence(Qt::CTRL | Qt::Key_I));
    ActionOutputSumma = AddAction("ActionOutputSumma", QStringLiteral("Изъять сумму"), QKeySequence(Qt::CTRL | Qt::Key_U));
    ActionUsersReport = AddAction("ActionUsersReport", QStringLiteral("Отчет по кассирам"), QKeySequence(Qt::CTRL | Qt::Key_W));
    ActionSectionsReport = AddAction("ActionSectionsReport", QStringLiteral("Отчет по секциям"),
                                     QKeySequence(Qt::CTRL | Qt::Key_Y));
    ActionXReport = AddAction("ActionXReport", QStringLiteral("X-отчет"), QKeySequence(Qt::CTRL | Qt::Key_X));
    ActionZReport = AddAction("ActionZReport", QStringLiteral("Z-отчет"), QKeySequence(Qt::CTRL | Qt::Key_Z));
    ActionCashCheckShiftState = AddAction("ActionCashCheckShiftState", QStringLiteral("Открыть смену"));
    ActionF11 = AddAction("ActionF11", QStringLiteral("Различные операции с кассой"));

    QMenu* m = PopupMenuF11;
    m->addActions({ActionSummaWithoutTovar, ActionVozvratWithoutTovar, ActionCreditCardReturn});
    m->addSeparator();
    m->addActions({NSysAdminCancelCheck, NContinuePrint});
    m->addSeparator();
    m->addAction(ActionReportKassa);
    m->addSeparator();
    m->addActions({ActionOpenDraw, ActionInputSumma, ActionOutputSumma});
    m->addSeparator();
    m->addActions({ActionUsersReport, ActionSectionsReport, ActionXReport, ActionZReport});
    m->addSeparator();
    m->addAction(ActionCashCheckShiftState);
    m->addSeparator();
    m->addAction(ActionF11);
    // Each item made from the ini file must carry the path of its script in the status tip, since
    // CashAdvScriptExecute loads the file from there.
    TIniFile adv(GetAppLocalDataFolder() + QStringLiteral("cash_adv_scripts.ini"));
    AddMenuItemsFromIni(adv, QStringLiteral("cash_adv_scripts"), m, &FForm, [this](QObject* Sender) {
        try {
            CashAdvScriptExecute(qobject_cast<QAction*>(Sender));
        } catch (const std::exception& e) {
            // Caught here because this runs from a signal, and an exception must not pass through
            // Qt's event loop.
            CreateHint(ExceptionMessage(e), QStringLiteral(" "), -1, mtError);
        }
    });

    // Takes a plain function pointer, so a lambda given here may not capture anything. Commands
    // that need this object are connected directly below.
    const auto on = [this](QAction* A, void (*Command)()) {
        connect(A, &QAction::triggered, this, [this, Command] { Guarded(Command); });
    };
    on(ActionF11, [] { ShowCashUtilsForm(); });
    on(ActionReportKassa, &CashUtilsReport);
    on(ActionOpenDraw, &CashOpenDrawer);
    on(ActionInputSumma, [] { CashMoneyInOut(true); });
    on(ActionOutputSumma, [] { CashMoneyInOut(false); });
    on(ActionXReport, &CashXReport);
    on(ActionZReport, &CashZReport);
    on(ActionSectionsReport, &CashSectionReport);
    on(ActionUsersReport, &CashUsersReport);
    on(ActionCashCheckShiftState, [] { CashCheckShiftState(true, true); });
    connect(NSysAdminCancelCheck, &QAction::triggered, this, [] {
        CashCancelCheck();
        CreateHint(QStringLiteral("Операция завершена"), QStringLiteral(" "), -1, mtCustom);
    });
    connect(NContinuePrint, &QAction::triggered, this, [] { CashRepeatCheck(); });
    connect(ActionSummaWithoutTovar, &QAction::triggered, this, [this] { ActionSummaWithoutTovarExecute(); });
    connect(ActionVozvratWithoutTovar, &QAction::triggered, this, [this] { ActionVozvratWithoutTovarExecute(); });
    connect(ActionCreditCardReturn, &QAction::triggered, this, [this] { ActionCreditCardReturnExecute(); });
}

// The full report, cancel and repeat need a connected register; the card return depends on the
// terminal's state alone.
void TCashServiceFeature::RefreshActions()
{
    const bool connected = !FForm.CashAutonomous();
    for (QAction* a : {NCashReport, NSysAdminCancelCheck, NContinuePrint})
        a->setEnabled(connected);
    ActionCreditCardReturn->setEnabled(!FForm.CardsAutonomous());
}

// Toggles the register after a confirmation, and the terminal follows it. Disconnecting makes both
// autonomous. Connecting brings the terminal back only if a card script is set: with a blank
// script name the register is connected and the cards stay autonomous.
void TCashServiceFeature::SpButtonDoCashClick()
{
    const bool autonomous = FForm.CashAutonomous();
    const QString question = autonomous
        ? QStringLiteral("Вы хотите подключить кассовый аппарат к программе?")
        : QStringLiteral("Вы хотите отключить программу от кассового аппарата и сделать его автономным?");
    if (GetConfirm(question) != 1)
        return;
    const bool nowAutonomous = !autonomous;
    const bool noCardScript = AppIniFile().GetRTLCreditCardScript().trimmed().isEmpty();
    FForm.SetCashAutonomous(nowAutonomous);
    FForm.SetCardsAutonomous(nowAutonomous || noCardScript);
    // The main script is held only while the register is connected: released on the way out, set
    // up again on the way in.
    if (nowAutonomous)
        ReleaseMainCashScript();
    else
        InitMainCashScript();
    FForm.RefreshStatus();
}

// The terminal can't be switched while the register is autonomous or no card script is set; the
// click is then ignored. Only disconnecting asks for confirmation, connecting happens at once.
void TCashServiceFeature::SpButtonDoCardsClick()
{
    if (FForm.CashAutonomous() || AppIniFile().GetRTLCreditCardScript().trimmed().isEmpty())
        return;
    const bool off = FForm.Check()->Inputs.CardsOff;
    if (!off
        && GetConfirm(QStringLiteral("Вы хотите отключить программу от терминала оплаты картами и сделать его автономным?")) != 1)
        return;
    FForm.SetCardsAutonomous(!off);
    FForm.RefreshStatus();
}

void TCashServiceFeature::ActionSummaWithoutTovarExecute()
{
    WithoutGoods(false);
}

void TCashServiceFeature::ActionVozvratWithoutTovarExecute()
{
    WithoutGoods(true);
}

// The dialog lives outside the loop, so after a refused entry it opens again with everything the
// cashier had filled in. Cancel is the way out without printing.
void TCashServiceFeature::WithoutGoods(bool isReturn)
{
    TGetSumCashWithoutGoodsForm dialog(&FForm);
    if (isReturn) {
        dialog.setWindowTitle(QStringLiteral("Вернуть на сумму..."));
        dialog.LabAdvText->setText(QStringLiteral("Внимание! Это возврат."));
    }
    for (;;) {
        if (ShowModal(&dialog) != QDialog::Accepted)
            return;
        // The zero test is made on the Currency value, the same one that is printed, not on the
        // double of the edit box.
        const Currency sum = Currency::fromDouble(dialog.EditSum->value());
        if (sum == 0) {
            CreateHint(QStringLiteral("Нельзя пробить нулевую сумму"), QStringLiteral(" "), isReturn ? 5 : 10, mtWarning);
            continue;
        }
        // Only a sale needs a section; a return goes on with section 0.
        if (!isReturn && dialog.EditSection->value() == 0) {
            CreateHint(QStringLiteral("Необходимо указать отдел"), QStringLiteral(" "), 10, mtWarning);
            continue;
        }
        PrintWithoutGoods(isReturn, sum, dialog.EditSection->value(), dialog.EditCheckType->currentIndex(),
                          dialog.EditTaxTypeNum->currentIndex(), dialog.EditGoodsName->currentText(), dialog.AgentID());
        return;
    }
}

// Puts the sum on a check of its own as a single row of quantity 1, prints it through the
// registered printer and throws the check away. The check open before the call is cancelled, so
// its contents do not survive.
void TCashServiceFeature::PrintWithoutGoods(bool Return, Currency Sum, int Section, int CheckType, int TaxTypeIndex,
                                            const QString& GoodsName, qint64 Agent)
{
    TAppIniFile& ini = AppIniFile();
    // Index 1 takes the default tax type and index 2 the additional one, both from the settings.
    // Index 0 gives 0, and the row's TAXTYPE is then left null.
    const int taxType = TaxTypeIndex == 1 ? ini.GetCashTaxTypeDefault() : TaxTypeIndex == 2 ? ini.GetCashTaxTypeAdv() : 0;
    if (!(Sum > Currency()))
        return;
    TCashCommands* commands = TCashCommands::Of(FForm);
    // Runs twice: before the row, so that the sum stands alone on the check, and after printing,
    // so that the row does not remain. Without the commands object the check is closed and a new
    // one opened directly.
    const auto cancel = [&] {
        if (commands) {
            commands->ActionCancelExecute();
        } else {
            FForm.CloseNaklad();
            FForm.NewOpen();
        }
    };
    cancel();
    // Index 0, like any other not listed, gives no value, and no pay type is pressed. Index 2, for
    // example, presses tcKredit if the form has it enabled. This has to follow the cancel, as a
    // choice made earlier would belong to the check being dropped.
    const std::optional<TTypeClose> payType = CheckType == 1   ? std::optional(TTypeClose::tcBeznal)
                                              : CheckType == 2 ? std::optional(TTypeClose::tcKredit)
                                              : CheckType == 3 ? std::optional(TTypeClose::tcSert)
                                                               : std::nullopt;
    if (payType && FForm.PayTypeEnabled(*payType))
        FForm.PressPayType(*payType);
    FForm.SetClientID(Agent);
    // The name falls back in order: the typed one, then the one from the settings, then a fixed
    // word. A name of spaces counts as empty, so the row is never nameless.
    QString name = GoodsName.trimmed();
    if (name.isEmpty())
        name = ini.GetKKMNullCheckName().trimmed();
    if (name.isEmpty())
        name = QStringLiteral("товары");
    // Paired with EnableBeforePost after the catch. Errors are shown there and not passed on,
    // which is why the pair holds and the return flag is reset when a field or the printer throws.
    FForm.Check()->DisableBeforePost();
    try {
        TDataSet* rows = FForm.MainDS();
        rows->Append();
        rows->FieldByName(QStringLiteral("ID"))->SetAsLargeInt(0);
        rows->FieldByName(QStringLiteral("CODE"))->SetAsString(QStringLiteral("---"));
        rows->FieldByName(QStringLiteral("NAME"))->SetAsString(name);
        // Quantity 1/1 makes the row's total equal to its price: a sum of 150.00 prints as 150.00.
        rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(1);
        rows->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetAsInteger(1);
        rows->FieldByName(QStringLiteral("PRICE"))->SetAsCurrency(Sum);
        rows->FieldByName(QStringLiteral("CASH_SECTION"))->SetAsInteger(Section);
        if (taxType != 0)
            rows->FieldByName(QStringLiteral("TAXTYPE"))->SetAsInteger(taxType);
        else
            rows->FieldByName(QStringLiteral("TAXTYPE"))->Clear();
        rows->Post();
        // Set before CashDeskOf, so that the desk handed to the printer is taken from a form
        // already marked as a return.
        FForm.DeskState.IsVozvrat = Return;
        if (ICashCheckPrinter* printer = Registered<ICashCheckPrinter>()) {
            TCashDesk desk = CashDeskOf(FForm);
            printer->PrintCash(desk, nullptr);
        }
    } catch (const std::exception& e) {
        CreateHint(ExceptionMessage(e), QStringLiteral(" "), -1, mtError);
    }
    // Nothing of a bare sum is stored: the check goes again however printing ended.
    FForm.DeskState.IsVozvrat = false;
    FForm.Check()->EnableBeforePost();
    cancel();
}

// Checks the right, asks for the sum and passes it to CreditCardReturn. A refusal and a cancel are
// logged as well, so the log shows how every attempt ended.
void TCashServiceFeature::ActionCreditCardReturnExecute()
{
    cashServiceFeature::log(QStringLiteral("Возврат средств в скрипте терминала оплаты"));
    // Money leaves the till without goods: the right to print sums without goods is needed too.
    if (!cashServiceFeature::access(QStringLiteral("OPER:CASH_INVOICES:CASH_WITHOUT_GOODS"))) {
        const QString text = QStringLiteral("Нет доступа к операции \"Печать чеков без товара\"");
        cashServiceFeature::log(text);
        CreateHint(text, QStringLiteral("Ошибка"), -1, mtError);
        return;
    }
    double sum = 0;
    if (!QueryFloat(sum, QStringLiteral("Введите сумму возврата"), false, 2)) {
        cashServiceFeature::log(QStringLiteral("Отменено пользователем"));
        return;
    }
    CreditCardReturn(sum);
}

// Runs the return in the terminal's script: the old answer is cleared, the return executed,
// committed if the script asks for it, and the receipt offered for printing. A script without
// RTLCC_ExecuteReturn is reported and nothing is run. Errors end here with a log entry and a hint,
// so the caller learns nothing of them.
void TCashServiceFeature::CreditCardReturn(double Sum)
{
    // The small tolerance lets 0.01 through even when the double falls just short of it, while
    // 0.009 is refused.
    if (Sum < 0.01 - 1e-9) {
        const QString text = QStringLiteral("Слишком маленькая сумма: ") + QString::number(Sum, 'f', 2);
        CreateHint(text, QStringLiteral("Ошибка"), -1, mtError);
        cashServiceFeature::log(text);
        return;
    }
    cashServiceFeature::log(QStringLiteral("Введена сумма: ") + QString::number(Sum, 'f', 2));
    try {
        TMyFastScript* script = GetRtlCreditCardScript();
        if (!script->FindLocal(QStringLiteral("RTLCC_ExecuteReturn"))) {
            const QString text = QStringLiteral("В скрипте для работы с картой не найдена процедура RTLCC_ExecuteReturn");
            CreateHint(text, QStringLiteral(" "), 10, mtWarning);
            cashServiceFeature::log(text);
        } else {
            cashServiceFeature::log(QStringLiteral("Обнуляем ChequeString"));
            // The answer is read back from the script's variables, so they are emptied first;
            // otherwise a receipt or a two-step flag left by an earlier operation could be taken
            // for this one's.
            ClearCardAnswer(*script);
            script->SetVariable(QStringLiteral("Summary"), QStringLiteral("currency"), Sum);
            script->SetVariable(QStringLiteral("ChequeString"), QStringLiteral("string"), QString());
            cashServiceFeature::log(QStringLiteral("Выполнение RTLCC_ExecuteReturn"));
            script->Evaluate(QStringLiteral("RTLCC_ExecuteReturn(False)"));
            // Only the answer to the first call tells whether a second step is needed, so it is
            // read after RTLCC_ExecuteReturn and before the commit.
            if (ReadCardAnswer(*script).ReturnTwoSteps) {
                cashServiceFeature::log(QStringLiteral("Выполнение RTLCC_CommitReturn"));
                script->Evaluate(QStringLiteral("RTLCC_CommitReturn"));
            }
            cashServiceFeature::log(QStringLiteral("ChequeString:"));
            // Read anew after the commit, so that text the second step put there is included.
            const QString cheque = ReadCardAnswer(*script).ChequeString;
            if (!cheque.isEmpty()) {
                cashServiceFeature::log(cheque);
                if (script->FindLocal(QStringLiteral("RTLCC_PrintCheque"))) {
                    // Asks before each attempt. A failed print is caught inside the loop and leads
                    // back to the question, so only the printing is repeated, never the return
                    // itself. The loop ends with a successful print or when the cashier declines.
                    while (GetConfirm(cheque, QString(), QStringLiteral("Распечатать")) == 1) {
                        try {
                            cashServiceFeature::log(QStringLiteral("Проверка подключенной кассы"));
                            // Fetched again on every attempt, so a retry works with the device as
                            // it is at that moment. An error in getting it counts as a print error
                            // and can be retried too.
                            script->SetVariable(QStringLiteral("VarDevice"), QStringLiteral("variant"), GetMainCashDevice());
                            cashServiceFeature::log(QStringLiteral("Выполнение RTLCC_PrintCheque"));
                            script->Evaluate(QStringLiteral("RTLCC_PrintCheque(true)"));
                            break;
                        } catch (const std::exception& e) {
                            cashServiceFeature::log(QStringLiteral("Ошибка печати: ") + ExceptionMessage(e));
                            CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка печати"), 10, mtWarning);
                        }
                    }
                } else {
                    const QString text = QStringLiteral("Не найдена процедура RTLCC_PrintCheque в модуле работы с терминалом "
                                                        "оплаты, распечатать невозможно.");
                    CreateHint(text, QStringLiteral(" "), 10, mtWarning);
                    cashServiceFeature::log(text);
                }
            }
        }
        cashServiceFeature::log(QStringLiteral("Скрипт терминала оплаты завершен"));
    } catch (const std::exception& e) {
        cashServiceFeature::log(QStringLiteral("Ошибка: ") + ExceptionMessage(e));
        CreateHint(ExceptionMessage(e), QStringLiteral("Ошибка исполнения скрипта"), -1, mtError);
    }
}

// Runs the script file named in the item's status tip, with the item's caption as the script's
// name. The script object is local, so variables do not carry over from one run to the next.
// Exceptions are left to the menu handler, which shows them.
void TCashServiceFeature::CashAdvScriptExecute(QAction* Item)
{
    if (!Item)
        return;
    const QVariant device = GetMainCashDevice();
    TMyFastScript script;
    script.LoadFromFile(Item->statusTip());
    script.ScriptVarName = Item->text();
    QString userName;
    qint64 userID = 0;
    CashCurrentUser(userName, userID);
    // Declared before the compilation, so the script may name them.
    script.SetVariable(QStringLiteral("DATASET"), QStringLiteral("TDataset"), QVariant::fromValue<QObject*>(FForm.TaThis()));
    script.SetVariable(QStringLiteral("VarDevice"), QStringLiteral("variant"), device);
    script.SetVariable(QStringLiteral("USER_NAME"), QStringLiteral("string"), userName);
    script.SetVariable(QStringLiteral("USER_ID"), QStringLiteral("integer"), userID);
    if (!script.Compile())
        script.RaiseErrorStr();
    script.Execute();
}

// The static initialiser runs once, so repeated calls do not register the feature twice. The
// object the factory makes is owned by the form it is given, not by the caller.
void RegisterCashServiceFeature()
{
    static const bool registered = [] {
        RegisterCashFormFeature(CashFeatureOrder::Service,
                                [](TCashForm& Form) -> QObject* { return new TCashServiceFeature(Form); });
        return true;
    }();
    Q_UNUSED(registered);
}
