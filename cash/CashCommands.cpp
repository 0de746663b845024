/*
 * Builds the actions of a cash window, ties each to its handler and lays them out on the command
 * bar. Registration gives the cash window a factory; the object it makes puts its actions on the
 * form, where they are looked up by object name. Most triggers go through a wrapper that turns an
 * exception into a hint. The handlers work on the form's check and rows, or open another window by
 * class name and preset it through child names and interfaces. The goods-note pointer is shared by
 * the cash windows of the process, so the window that created the note is the one that feeds it.
 */
#include "cash/CashCommands.h"
#include "cash/CashFeatureOrder.h"
#include "shell/IniUnit.h"

#include "cash/CashDialogs.h"
#include "cash/CashFromInvoiceForm.h"
#include "cash/CashKeys.h"
#include "cash/CashLog.h"
#include "cash/CashMessages.h"
#include "cash/CashPrepayForms.h"
#include "cash/CashReturnForm.h"
#include "cash/CashUnit.h"
#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/ToolbarHelperUnit.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmControls.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7GoodsInfoUnit.h"
#include "refbooks/r7RefGoodsUnit.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "services/LogFileUnit.h"
#include "services/UserProgramInterface.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QToolBar>

namespace cashCommands {
namespace {

// The one goods-note window of the process.
QPointer<TTovarInfoForm> goodsInfo;

// A null field reads as 0, so a caller cannot tell an empty value from a stored zero.
qint64 large(const TDataSet* ds, const char* name)
{
    const TField* f = ds->FieldByName(QLatin1String(name));
    return f->IsNull() ? 0 : f->AsLargeInt();
}

// Without a user service access is granted: the negated lookup ends the condition early, so the
// null pointer is not used. With a service its own answer decides.
bool access(const QString& Key)
{
    IInterfaceUserProgram* user = nullptr;
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

// 0 stands for no user service, the same value a caller would get for a user with ID 0.
qint64 currentUser()
{
    IInterfaceUserProgram* user = nullptr;
    return FindUserProgramInterface(nullptr, user) ? user->GetID() : 0;
}

// Runs a command at the window's action boundary: an error becomes a notice.
template <typename F>
void run(const QString& Header, F&& Command)
{
    // Handlers run inside Qt signal delivery, which an exception must not cross, so the catch
    // takes every type and not just the program's own.
    try {
        Command();
    } catch (...) {
        // The message has to be fetched inside the catch block, while the exception is still the
        // current one.
        CreateHint(CurrentExceptionMessage(), Header, 10, mtError);
    }
}

// These names are compared with the meta-object's class name of open windows and also passed to
// the form registry, so renaming one of the classes means changing its string here.
const QString outJournalClass = QStringLiteral("TOutJournalGoodsForm");
const QString inJournalClass = QStringLiteral("TInJournalGoodsForm");
const QString outListClass = QStringLiteral("TOutInvoicesListForm");
const QString inListClass = QStringLiteral("TInInvoicesListForm");
const QString returnClass = QStringLiteral("TCashReturnForm");
const QString loadClass = QStringLiteral("TLoadCashDocFromInInvoiceForm");
const QString paymentsClass = QStringLiteral("TPaySummForm");

} // namespace
} // namespace cashCommands

void RegisterCashCommandsFeature()
{
    // The static's initialiser runs on the first call and is skipped afterwards, which keeps
    // repeated calls from adding a second set of commands to each window.
    static const bool registered = [] {
        RegisterCashFormFeature(CashFeatureOrder::Commands, [](TCashForm& Form) -> QObject* {
            // The commands come first because the key map takes a reference to them. They are the
            // object handed back as the feature.
            auto* commands = new TCashCommands(Form);
            new TCashKeys(Form, *commands);
            return commands;
        });
        return true;
    }();
    Q_UNUSED(registered);
}

// The form is the Qt parent, so this object does not outlive the window it refers to. All actions
// are created before the connections, the bar layout and CheckActions, because those steps use the
// member pointers without testing them.
TCashCommands::TCashCommands(TCashForm& Form) : QObject(&Form), FForm(Form)
{
    // Of finds the object by exactly this name.
    setObjectName(QStringLiteral("CashCommands"));
    ActionCancel = AddAction("ActionCancel", QStringLiteral("Отмена чека"));
    ActionCancel->setIconText(QStringLiteral("Отмена"));
    Actionvoz = AddAction("Actionvoz", QStringLiteral("Возврат"));
    ActionPayment = AddAction("ActionPayment", QStringLiteral("Выплата"), QStringLiteral("Внести выплату / предварительную оплату"));
    ActionAltStorage = AddAction("ActionAltStorage", QStringLiteral("Склад"));
    // The storage switch: by its right, and only where alternative storages are set.
    connect(&Form, &TCashForm::created, this, [this] {
        ActionAltStorage->setEnabled(cashCommands::access(QStringLiteral("OPER:CASH_INVOICES:ALT_STORAGES"))
                                     && !AppIniFile().GetAdvStorages().isEmpty());
    });
    ActionLoadFromInInvoice = AddAction("ActionLoadFromInInvoice", QStringLiteral("Из прихода"));
    ActionF6 = AddAction("ActionF6", QStringLiteral("Товары"));
    ActionPaymentSummary = AddAction("ActionPaymentSummary", QStringLiteral("Выплаты"),
                                     QStringLiteral("Отчет по внесенным суммам от покупателей"));
    ActionJournal = AddAction("ActionJournal", QStringLiteral("Спис.чек."));
    ActionJournalVoz = AddAction("ActionJournalVoz", QStringLiteral("Возв.чеки"));
    ActionOutJournalGoods = AddAction("ActionOutJournalGoods", QStringLiteral("Журн.прод"));
    ActionInJournalGoods = AddAction("ActionInJournalGoods", QStringLiteral("Журн.Воз."));
    ActionDefect = AddAction("ActionDefect", QStringLiteral("Добавить в дефектуру"));
    ActionEMailOrPhone = AddAction("ActionEMailOrPhone", QString());
    ActionSdacha = AddAction("ActionSdacha", QStringLiteral("ActionSdacha"));
    ActionIncKol = AddAction("ActionIncKol", QStringLiteral("Увеличить кол-во в строке"));
    ActionDecKol = AddAction("ActionDecKol", QStringLiteral("Уменьшить кол-во в строке"));
    ActionGetBarCode = AddAction("ActionGetBarCode", QString());
    NGoodsInfo = AddAction("NGoodsInfo", QStringLiteral("Аннотация (в окне)"));
    ActionCashMessages = AddAction("ActionCashMessages", QStringLiteral("Уведомл."));

    connect(ActionCancel, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Отмена чека"), [this] { ActionCancelExecute(); }); });
    connect(Actionvoz, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Возврат"), [this] { ActionvozExecute(); }); });
    connect(ActionAltStorage, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Склад"), [this] { ActionAltStorageExecute(); }); });
    connect(ActionLoadFromInInvoice, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Из прихода"), [this] { ActionLoadFromInInvoiceExecute(); }); });
    connect(ActionF6, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Товары"), [this] { ActionF6Execute(); }); });
    connect(ActionPaymentSummary, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Выплаты"), [this] { ActionPaymentSummaryExecute(); }); });
    connect(ActionJournal, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Спис.чек."), [this] { ActionJournalExecute(); }); });
    connect(ActionJournalVoz, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Возв.чеки"), [this] { ActionJournalVozExecute(); }); });
    connect(ActionOutJournalGoods, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Журн.прод"), [this] { ActionOutJournalGoodsExecute(); }); });
    connect(ActionInJournalGoods, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Журн.Воз."), [this] { ActionInJournalGoodsExecute(); }); });
    connect(ActionDefect, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Добавить в дефектуру"), [this] { ActionDefectExecute(); }); });
    connect(ActionEMailOrPhone, &QAction::triggered, this, [this] { ActionEMailOrPhoneExecute(); });
    connect(ActionSdacha, &QAction::triggered, this, [this] { ActionSdachaExecute(); });
    connect(ActionIncKol, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Количество"), [this] { ActionIncKolExecute(); }); });
    connect(ActionDecKol, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Количество"), [this] { ActionDecKolExecute(); }); });
    connect(ActionGetBarCode, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Штрихкод"), [this] { ActionGetBarCodeExecute(); }); });
    connect(ActionPayment, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Выплата"), [this] { CashActionPaymentExecute(FForm); }); });
    connect(ActionCashMessages, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("Уведомл."), [this] { ActionCashMessagesExecute(); }); });
    // True lets the command create the note window; the row-change connection further down passes
    // false and merely refreshes an existing one.
    connect(NGoodsInfo, &QAction::triggered, this,
            [this] { cashCommands::run(QStringLiteral("О товаре.."), [this] { ShowGoodsInfo(true); }); });

    // The command bar in its order, again once every feature of the window has added its actions.
    ArrangeCommandBar();
    connect(&FForm, &TCashForm::created, this, &TCashCommands::ArrangeCommandBar);

    // The cashier log: changes and deletions of rows, and the rows left when the window closes.
    FForm.Check()->AddRowHooks(&FLogHooks);
    // The check was given a pointer to a member of this object, so the hooks are taken off while
    // the window is being destroyed, before that member goes. The closing log entry is written
    // first, while the rows are still there.
    connect(&FForm, &TCashForm::formDestroying, this, [this] {
        CheckUserLog(*FForm.Check(), TUserLogSaveType::sulsClose);
        FForm.Check()->RemoveRowHooks(&FLogHooks);
    });

    // The goods note follows the current row while it exists.
    connect(FForm.Check(), &TCashCheck::rowsChanged, this, [this] {
        // With two cash windows open, row changes in the one that did not create the note leave it
        // alone.
        if (cashCommands::goodsInfo && cashCommands::goodsInfo->parent() == &FForm)
            ShowGoodsInfo(false);
    });
    // Both signals repeat the test because a form class may be registered, or the rights may
    // change, after this constructor has run.
    connect(&FForm, &TCashForm::created, this, &TCashCommands::CheckActions);
    connect(&FForm, &TCashForm::checkOpened, this, &TCashCommands::CheckActions);
    CheckActions();
}

void TCashCommands::ActionCashMessagesExecute()
{
    TDataSet* rows = FForm.TaThis();
    TDM* dm = FForm.Dm();
    if (!dm || !rows || !rows->Active())
        return;
    // The window's answer for closing the check closes it without asking again.
    if (ShowCashMessages(*dm, *rows, false, FForm.CurrStorage(), &FForm) == 12) {
        // The flag must be set before the trigger, since trigger() runs the connected handlers at
        // once.
        FForm.Check()->FCAshMessagesAutoChecked = true;
        FForm.ActionNew->trigger();
    }
}

// Gives nullptr for a window that has no commands object. The search stops at direct children,
// which is where the constructor's parent puts it.
TCashCommands* TCashCommands::Of(const TCashForm& Form)
{
    return Form.findChild<TCashCommands*>(QStringLiteral("CashCommands"), Qt::FindDirectChildrenOnly);
}

// The action belongs to the form, not to this object, and its object name is the key by which
// ArrangeCommandBar picks it.
QAction* TCashCommands::AddAction(const char* Name, const QString& Caption, const QString& Hint)
{
    auto* a = new QAction(Caption, &FForm);
    a->setObjectName(QLatin1String(Name));
    if (!Hint.isEmpty())
        a->setToolTip(Hint);
    a->setShortcutContext(Qt::WindowShortcut);
    // A window shortcut works only for an action attached to a widget; adding it to the form
    // covers the actions that are not on the bar.
    FForm.addAction(a);
    return a;
}

// May be called any number of times: it removes its own helper and separators, then places the
// named actions at the front again. A name in the table without an action is passed over.
void TCashCommands::ArrangeCommandBar()
{
    static const char* const order[] = {
        "ActionNew", "ActionCancel", "Actionvoz", "|", "ActionPayment", "|", "ActionAltStorage", "|", "ActionPrint", "|",
        "ActionGoodsJoinCash", "ActionLoadFromInInvoice", "|", "ActionCashMessages", "ActionF6", "|", "ActionCashSummary",
        "ActionPaymentSummary", "ActionJournal", "ActionJournalVoz", "ActionOutJournalGoods", "ActionInJournalGoods", "|"};
    const QString separatorName = QStringLiteral("CashCommandsSeparator");
    TToolBar* bar = FForm.ToolBarButtons;
    // The old helper was built for the previous arrangement; a new one is made at the end.
    delete GetToolBarHelper(bar);
    // actions() returns a copy of the list, so removing from the bar does not upset the loop. The
    // name test spares separators that other units have added.
    for (QAction* a : bar->actions())
        if (a->objectName() == separatorName) {
            bar->removeAction(a);
            delete a;
        }
    // Must follow the deletions above: the separators are children of this object and so
    // descendants of the form, and a list taken earlier would still hold the deleted ones.
    const QList<QAction*> all = FForm.findChildren<QAction*>();
    QList<QAction*> ordered;
    for (const char* name : order) {
        if (qstrcmp(name, "|") == 0) {
            // No separator goes first or directly after another one. If ActionPrint is missing,
            // for example, the two marks around it leave a single separator between
            // ActionAltStorage and ActionGoodsJoinCash.
            if (!ordered.isEmpty() && !ordered.last()->isSeparator()) {
                auto* separator = new QAction(this);
                separator->setObjectName(separatorName);
                separator->setSeparator(true);
                ordered << separator;
            }
            continue;
        }
        for (QAction* a : all)
            if (a->objectName() == QLatin1String(name)) {
                // Taken off its present place first, so that the insertion below moves the action
                // to its position in the order.
                bar->removeAction(a);
                ordered << a;
                break;
            }
    }
    // Everything still on the bar belongs to others and ends up behind the ordered block. On an
    // empty bar the anchor is nullptr, and Qt then appends.
    bar->insertActions(bar->actions().value(0, nullptr), ordered);
    // A narrow window shows the bar in rows: before «Уведомл.» and before the journals.
    QList<TToolButton*> wraps;
    // Starts at 1 because each step looks at the predecessor. The break is tied to the separator's
    // button, so an action that has no separator before it gives no wrap point.
    for (qsizetype i = 1; i < ordered.size(); ++i)
        if (ordered[i - 1]->isSeparator()
            && (ordered[i] == ActionCashMessages || ordered[i]->objectName() == QLatin1String("ActionCashSummary")))
            wraps << bar->ButtonOf(ordered[i - 1]);
    // Drops the places where the bar had no button for the separator.
    wraps.removeAll(nullptr);
    // The pointer is not kept here; the next call gets the helper back through GetToolBarHelper.
    new TToolbarHelper(bar, true, {}, wraps);
}

void TCashCommands::CheckActions()
{
    const std::pair<QAction*, const QString*> openers[] = {
        {ActionJournal, &cashCommands::outListClass},         {ActionJournalVoz, &cashCommands::inListClass},
        {ActionOutJournalGoods, &cashCommands::outJournalClass}, {ActionInJournalGoods, &cashCommands::inJournalClass},
        {Actionvoz, &cashCommands::returnClass},              {ActionLoadFromInInvoice, &cashCommands::loadClass},
        {ActionPaymentSummary, &cashCommands::paymentsClass}};
    // A class missing from the registry disables its action, so the cashier does not press a
    // button that could open nothing.
    for (const auto& [action, cls] : openers)
        action->setEnabled(FindFormClass(*cls) != nullptr);
    ActionPayment->setEnabled(cashCommands::access(QStringLiteral("OPER:CASH_INVOICES:PAYMENT")));
}

// ---- Commands on the check -------------------------------------------------------------------------

void TCashCommands::ChangeKol(int Delta)
{
    // One step of Delta whole units on the current row. A closed check, an empty check or a row
    // without CODE, such as one just appended for a barcode, is left as it is.
    TDataSet* rows = FForm.MainDS();
    if (!FForm.Check()->IsOpen() || rows->RecordCount() == 0)
        return;
    if (rows->FieldByName(QStringLiteral("CODE"))->AsString().isEmpty())
        return;
    // The quantity is a fraction kept in two fields, numerator and denominator. Adding Delta over
    // 1 changes it by a whole unit: 1/2 with Delta 1 becomes 3/2.
    const TRational q(cashCommands::large(rows, "QUANTITY"), qint32(cashCommands::large(rows, "QUANTITY_DNMR")));
    // The denominator does not matter here: a numerator of zero or less already means there is
    // nothing to take away. Steps upward have no limit in this method.
    if (Delta < 0 && q.Numerator <= 0)
        return;
    // Remembered because posting can move the cursor, and repeated key presses should keep hitting
    // the same row.
    const int recNo = rows->RecNo();
    // An edit or insert already under way is continued instead of being started anew.
    if (rows->State() != dsEdit && rows->State() != dsInsert)
        rows->Edit();
    FForm.SetQuantity(q + TRational(qint64(Delta), 1));
    // The state is asked again, since SetQuantity may have posted the row itself, and posting
    // outside an edit would be wrong.
    if (rows->State() == dsEdit || rows->State() == dsInsert)
        rows->Post();
    // The row count may have changed with the post, so the old position is used only if it still
    // exists.
    if (recNo > 0 && recNo <= rows->RecordCount())
        rows->SetRecNo(recNo);
    if (FForm.Check()->AutoshowSummaryEnabled())
        FForm.ShowSumma();
}

void TCashCommands::ActionIncKolExecute()
{
    ChangeKol(1);
}

void TCashCommands::ActionDecKolExecute()
{
    ChangeKol(-1);
}

void TCashCommands::ActionCancelExecute()
{
    // The log needs the rows, so it is written before the check is closed and a new one opened.
    CheckUserLog(*FForm.Check(), TUserLogSaveType::sulsCancel);
    FForm.CloseNaklad();
    FForm.NewOpen();
}

void TCashCommands::ActionAltStorageExecute()
{
    // Refused before the picker opens, so rows already in the check never meet a changed storage
    // through this command.
    if (FForm.Check()->RowCount() > 0) {
        CreateHint(QStringLiteral("Нельзя переключать склады, если в чеке набран товар.\rУдалите товары из чека."),
                   QStringLiteral(" "), 5, mtWarning);
        return;
    }
    const qint64 storage = PickRosnStorage(FForm.Dm(), FForm.CurrStorage());
    FForm.SetCurrStorage(storage);
}

void TCashCommands::ActionDefectExecute()
{
    TDM* dm = FForm.Dm();
    if (!dm || !FForm.Check()->IsOpen())
        return;
    // Works on the current row; an empty ID_GOODS is passed on as 0.
    dm->Goods().AddToManualDefect(cashCommands::large(FForm.MainDS(), "ID_GOODS"), FForm.CurrStorage());
}

void TCashCommands::ActionSdachaExecute()
{
    FForm.TogglePaidSumFocus();
}

void TCashCommands::ActionEMailOrPhoneExecute()
{
    FForm.ToggleEMailFocus();
}

void TCashCommands::ActionGetBarCodeExecute()
{
    if (!FForm.Check()->IsOpen())
        return;
    // The new row comes first, then the focus and the column, so that what is typed or scanned
    // next lands in its BARCODE cell.
    FForm.MainDS()->Append();
    FForm.FocusGrid();
    FForm.SelectGridColumn(QStringLiteral("BARCODE"));
}

bool TCashCommands::PrepareLoadFromInInvoice()
{
    if (FForm.Check()->RowCount() == 0)
        return true;
    const int answer = GetConfirm(QStringLiteral(" Вы хотите добавить данные к текущему содержимому чека?"),
                                  QStringLiteral("Продолжить"), QStringLiteral("Очистить и продолжить"),
                                  QStringLiteral("Отмена"), QStringLiteral("Чек не пуст!"));
    // mrOk is the answer that empties the check and mrIgnore the one that keeps its rows. Any
    // other result, including a dismissed question, counts as cancelled and changes nothing.
    if (answer == mrOk)
        FForm.Check()->ClearRows();
    return answer == mrOk || answer == mrIgnore;
}

void TCashCommands::ActionLoadFromInInvoiceExecute()
{
    // The question comes before the window opens, so a cancelled load leaves both the check and
    // the other windows untouched.
    if (!PrepareLoadFromInInvoice())
        return;
    bool created = false;
    TForm* form = OpenFormByClass(cashCommands::loadClass, created);
    // The known class has its own storage setter; another class registered under this name can
    // take the storage through the interface. A null form fails both casts and nothing happens.
    if (auto* load = qobject_cast<TLoadCashDocFromInInvoiceForm*>(form))
        load->SetID_STORAGE(FForm.CurrStorage());
    else if (auto* target = qobject_cast<IInterfaceCashTarget*>(form))
        target->SetCurrStorage(FForm.CurrStorage());
}

// Null before the first note and again after it is closed, because the guarded pointer clears
// itself when the window is deleted.
TTovarInfoForm* TCashCommands::GoodsInfoForm() const
{
    return cashCommands::goodsInfo.data();
}

// Focus true creates and shows the note; false only updates one that exists, so moving through the
// rows does not open a window.
void TCashCommands::ShowGoodsInfo(bool Focus)
{
    if (!cashCommands::goodsInfo) {
        if (!Focus)
            return;
        // The parent set here decides which cash window's row changes the note follows, and it is
        // destroyed with that window.
        cashCommands::goodsInfo = new TTovarInfoForm(&FForm);
        // Closing deletes the window, which empties the shared pointer; the next request then
        // builds a fresh one.
        cashCommands::goodsInfo->setAttribute(Qt::WA_DeleteOnClose);
    }
    if (FForm.Check()->IsOpen())
        cashCommands::goodsInfo->SetThisID(cashCommands::large(FForm.MainDS(), "ID_GOODS"));
    if (Focus && !cashCommands::goodsInfo->isVisible())
        cashCommands::goodsInfo->show();
}

// ---- Windows ------------------------------------------------------------------------------------------

TForm* TCashCommands::OpenFormByClass(const QString& ClassName, bool& Created)
{
    // Stays false when an open window is reused and turns true only if the registry made a new
    // one.
    Created = false;
    // The class name must match exactly, so a window of a derived class is not taken for its base.
    // The first match wins.
    for (TForm* f : AllForms())
        if (QString::fromLatin1(f->metaObject()->className()) == ClassName) {
            f->show();
            f->raise();
            f->activateWindow();
            return f;
        }
    TForm* form = CreateRegisteredForm(ClassName, nullptr, true);
    Created = form != nullptr;
    BringFormToFront(form);
    return form;
}

void TCashCommands::OpenJournal(const QString& ClassName, bool CashReasons, bool CurrentUser)
{
    bool created = false;
    TForm* form = OpenFormByClass(ClassName, created);
    if (!form)
        return;
    const QDate today = QDate::currentDate();
    // A journal that was already open is set back to today as well, losing the range chosen in it.
    // A window without these editors is simply not preset.
    for (const char* name : {"EditMinDate", "EditMaxDate"})
        if (auto* edit = form->findChild<QDateEdit*>(QLatin1String(name)))
            edit->setDate(today);
    if (auto* reasons = form->findChild<TTreeViewHelperDocReasons*>()) {
        if (CashReasons)
            reasons->SelectCashReasons(true);
        else
            reasons->SelectReturnReasons(true);
    }
    if (CurrentUser)
        if (auto* user = form->findChild<TkmComboEdit*>(QStringLiteral("EditUser")))
            if (TkmRefElement* el = GetElement(user, false))
                el->SetIDInt(cashCommands::currentUser());
    IInterfaceOpen* open = nullptr;
    // Opening comes after dates, reasons and user are set, so that the first load already works
    // with those filters.
    if (GetInterfaceOpen(form, open))
        open->Open(0, 0);
    form->show();
}

void TCashCommands::ActionF6Execute()
{
    FForm.ClearPaidSum();
    ShowRefGoodsForm(FForm.CurrStorage());
}

// The two sales journals preselect cash reasons and the two returns journals return reasons.
void TCashCommands::ActionJournalExecute()
{
    OpenJournal(cashCommands::outListClass, true, false);
}

void TCashCommands::ActionJournalVozExecute()
{
    OpenJournal(cashCommands::inListClass, false, false);
}

void TCashCommands::ActionOutJournalGoodsExecute()
{
    OpenJournal(cashCommands::outJournalClass, true, false);
}

// The only journal that is also narrowed to the current user.
void TCashCommands::ActionInJournalGoodsExecute()
{
    OpenJournal(cashCommands::inJournalClass, false, true);
}

void TCashCommands::ActionvozExecute()
{
    bool created = false;
    TForm* form = OpenFormByClass(cashCommands::returnClass, created);
    if (!form)
        return;
    // The return goes through the same register as the sales of this cash desk.
    if (auto* window = qobject_cast<TCashReturnForm*>(form))
        window->SetCashAutonomous(FForm.CashAutonomous());
    // The storage is set before NewOpen, so the new return starts out on this window's storage.
    if (auto* target = qobject_cast<IInterfaceCashTarget*>(form)) {
        target->SetCurrStorage(FForm.CurrStorage());
        target->NewOpen();
    }
}

void TCashCommands::ActionPaymentSummaryExecute()
{
    // A new list of the customers' payments from today, its kind locked on incoming payments.
    TForm* form = CreateRegisteredForm(cashCommands::paymentsClass, nullptr, true);
    // Unlike the journals, this command does not look for an open window, so each call makes
    // another one.
    if (!form)
        return;
    if (auto* kind = form->findChild<QComboBox*>(QStringLiteral("EditPO"))) {
        kind->setCurrentIndex(0);
        kind->setEnabled(false);
    }
    if (auto* card = form->findChild<QAction*>(QStringLiteral("SpButtonKart")))
        card->setEnabled(false);
    if (auto* from = form->findChild<QDateEdit*>(QStringLiteral("EditMinData")))
        from->setDate(QDate::currentDate());
    // Triggered after the kind and the date are in place, so the list is loaded with them; the
    // window is shown last.
    if (auto* refresh = form->findChild<QAction*>(QStringLiteral("SpButtonRefresh")))
        refresh->trigger();
    form->show();
}
