/*
 * Runs the window in which a cashier takes goods back, while FReturn holds the rows, the totals
 * and the outcome of the device steps. Sold rows arrive through SetRowFromOutJournalGoods,
 * quantities are changed by typing in the grid, and FReturn signals new totals. The edit fields
 * are not bound to FReturn, so ToReturn has to copy them over before printing or storing. Saving
 * prints first unless the register is autonomous, then stores, then opens a new check; a failed
 * print or store leaves the current check in place. SetCaption brings the title, the buttons and
 * the register script in line with the switches.
 */
#include "cash/CashReturnForm.h"

#include "cash/CashCommands.h"
#include "cash/CashDevice.h"
#include "cash/CashReturn.h"
#include "cash/CashReturnPrint.h"
#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "grid/kmDBGridColumns.h"
#include "grid/kmDBGridColumnsUtils.h"
#include "gui/kmComboEdit.h"
#include "gui/kmConfirmUnit.h"
#include "gui/kmFormRegistry.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"
#include "refbooks/GetValUnit1.h"
#include "refbooks/kmRefElementUnit.h"
#include "refbooks/r7RefElementOrgsUnit.h"
#include "reports/RepoManagerUnit.h"
#include "datamodule/DBMainUnit.h"
#include "services/UserProgramInterface.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTime>
#include <QFormLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QScopeGuard>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

namespace cashReturnForm {
namespace {

// The constructor reads and the destructor writes under this section name, so changing it loses
// the settings already saved.
const QString section = QStringLiteral("TCashReturnForm");

// With no user interface object found, the key counts as granted; the short circuit also keeps the
// null pointer from being used.
bool access(const QString& Key)
{
    IInterfaceUserProgram* user = nullptr;
    return !FindUserProgramInterface(nullptr, user) || user->GetAccess(Key);
}

// Gives 0 when the edit has no element behind it, the same value the settings use for "no
// organisation chosen".
qint64 orgID(TkmComboEdit* Edit)
{
    TkmRefElement* e = GetElement(Edit, false);
    return e ? e->IDInt() : 0;
}

// Digits and Backspace typed in the grid edit the quantity.
class TRtfGridKeys : public QObject
{
public:
    TRtfGridKeys(QObject* Owner, std::function<bool(int)> Edit) : QObject(Owner), FEdit(std::move(Edit)) {}

protected:
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        if (Event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent*>(Event)->key();
            // The key is swallowed only when FEdit reports it as handled; otherwise it goes on to
            // the grid, so digits typed outside the quantity column keep their normal effect
            // there.
            if (((key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Backspace) && FEdit(key))
                return true;
        }
        return QObject::eventFilter(Watched, Event);
    }

private:
    std::function<bool(int)> FEdit;
};

} // namespace
} // namespace cashReturnForm

TCashReturnForm::TCashReturnForm(QWidget* Owner) : TForm(Owner)
{
    setObjectName(QStringLiteral("CashReturnForm"));
    // Has to exist before BuildControls, which connects to its summaryChanged signal. The window
    // is its parent and deletes it.
    FReturn = new TCashReturn(DM, this);
    BuildControls();
    TAppIniFile& ini = AppIniFile();
    CheckAutoQuery->setChecked(ini.ReadBool(cashReturnForm::section, QStringLiteral("AutoQuery"), true));
    CheckNotKassa->setChecked(ini.ReadBool(cashReturnForm::section, QStringLiteral("CheckNotKassa"), false));
    CheckNotKassa->setEnabled(cashReturnForm::access(QStringLiteral("OPER:CASH_INVOICES:CASH_DISABLE")));
    const bool cards = cashReturnForm::access(QStringLiteral("OPER:CASH_INVOICES:CARDS_DISABLE"));
    CheckNotCards->setEnabled(cards);
    SpButtonDoCards->setEnabled(cards);
    ActionOutJournalGoods->setEnabled(cashReturnForm::access(QStringLiteral("REPORTS:OUTJOURNALGOODS")));
    // The card switch is not read from the settings but derived: the terminal is off when the
    // register is off or when no card script is configured. With a script set and the register on,
    // it starts connected.
    CheckNotCards->setChecked(CheckNotKassa->isChecked() || ini.GetRTLCreditCardScript().trimmed().isEmpty());
    // 0 stands for no saved organisation and leaves the edit as it is.
    if (const qint64 org = ini.ReadInt64(cashReturnForm::section, QStringLiteral("EditOrg"), 0); org != 0)
        if (TkmRefElement* e = GetElement(EditOrg, false))
            e->SetID(QString::number(org));
    Pager->setCurrentIndex(0);
    // Needs the finished controls and FReturn. No check is open yet, so this call sets the title
    // and the buttons but does not touch the register script.
    SetCaption();
}

// The controls are children of the window and are deleted later by the base class, so they can
// still be read here. An exception leaving a destructor would end the program, hence the catch of
// everything.
TCashReturnForm::~TCashReturnForm()
{
    try {
        TAppIniFile& ini = AppIniFile();
        ini.WriteBool(cashReturnForm::section, QStringLiteral("AutoQuery"), CheckAutoQuery->isChecked());
        ini.WriteInt64(cashReturnForm::section, QStringLiteral("EditOrg"), cashReturnForm::orgID(EditOrg));
        ini.WriteBool(cashReturnForm::section, QStringLiteral("CheckNotKassa"), CheckNotKassa->isChecked());
    } catch (...) {
        // The window goes in any case; its settings are only a convenience.
    }
}

void TCashReturnForm::BuildControls()
{
    resize(900, 560);
    auto* main = new QVBoxLayout(this);
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar"));
    main->addWidget(tools);
    // Creates an action, stores it in the given member and adds it to the window itself. That last
    // step makes the shortcut work for actions without a toolbar button, such as N2, which
    // otherwise appears just in the context menu.
    const auto act = [this](QAction*& A, const char* Name, const QString& Text, const QString& Hint,
                            const QKeySequence& Key) {
        A = new QAction(Text, this);
        A->setObjectName(QLatin1String(Name));
        A->setToolTip(Hint);
        if (!Key.isEmpty())
            A->setShortcut(Key);
        addAction(A);
    };
    act(ActionSave, "ActionSave", QStringLiteral("Сохранить"), QStringLiteral("Сохранить изменения в чеке возврата, создать новый"),
        QKeySequence(Qt::Key_F3));
    act(ActionNew, "ActionNew", QStringLiteral("Новый чек"), QStringLiteral("Создать новый чек, отменить текущий"),
        QKeySequence(Qt::ALT | Qt::Key_F3));
    act(ActionOutJournalGoods, "ActionOutJournalGoods", QStringLiteral("Журнал продаж"),
        QStringLiteral("Открыть журнал продаж"), QKeySequence(Qt::Key_F6));
    act(ActionPrint, "ActionPrint", QStringLiteral("Печать"), QStringLiteral("Печать"), {});
    act(N2, "N2", QStringLiteral("Удалить строку"), QStringLiteral("Удалить строку"), QKeySequence(Qt::Key_Delete));
    CheckNotKassa = new QAction(QStringLiteral("Касса автономна"), this);
    CheckNotKassa->setObjectName(QStringLiteral("CheckNotKassa"));
    CheckNotKassa->setCheckable(true);
    CheckNotCards = new QAction(QStringLiteral("Терминал оплаты картами автономен"), this);
    CheckNotCards->setObjectName(QStringLiteral("CheckNotCards"));
    CheckNotCards->setCheckable(true);
    for (QAction* a : {ActionSave, ActionNew, ActionOutJournalGoods, ActionPrint})
        tools->addAction(a);
    tools->addSeparator();
    SpButtonDoCash = new QToolButton(tools);
    SpButtonDoCash->setObjectName(QStringLiteral("SpButtonDoCash"));
    SpButtonDoCash->setText(QStringLiteral("Касса"));
    SpButtonDoCards = new QToolButton(tools);
    SpButtonDoCards->setObjectName(QStringLiteral("SpButtonDoCards"));
    SpButtonDoCards->setText(QStringLiteral("Карты"));
    tools->addWidget(SpButtonDoCash);
    tools->addWidget(SpButtonDoCards);

    Pager = new QTabWidget(this);
    Pager->setObjectName(QStringLiteral("Pager"));
    main->addWidget(Pager, 1);
    auto* data = new QWidget(Pager);
    auto* dl = new QVBoxLayout(data);
    auto* head = new QFormLayout;
    EditBN = new QComboBox(data);
    EditBN->setObjectName(QStringLiteral("EditBN"));
    // The order is part of the contract: ToReturn stores the index directly as PayType, so 0 is
    // cash, 1 cashless, 2 bank card and 3 certificates. Inserting or sorting entries would change
    // the meaning of the payment type.
    EditBN->addItems({QStringLiteral("Наличные"), QStringLiteral("Безнал"), QStringLiteral("Банковская карта"),
                      QStringLiteral("Сертификаты")});
    head->addRow(QStringLiteral("Тип оплаты:"), EditBN);
    const auto line = [data, head](QLineEdit*& E, const char* Name, const QString& Label) {
        E = new QLineEdit(data);
        E->setObjectName(QLatin1String(Name));
        head->addRow(Label, E);
    };
    line(EditOrgAdvInfo, "EditOrgAdvInfo", QStringLiteral("Доп.Инфо контрагент:"));
    line(EditAdvInfo, "EditAdvInfo", QStringLiteral("Доп.Инфо:"));
    line(EditInfoPreq, "EditInfoPreq", QStringLiteral("Заказ:"));
    dl->addLayout(head);
    Grid = new TkmDBGrid(data);
    Grid->setObjectName(QStringLiteral("Grid"));
    // Cells are not edited in place; a new quantity comes in through the key filter installed
    // below and the dialog of EditQuantity.
    Grid->SetReadOnly(true);
    Grid->StartLayout();
    const struct
    {
        const char* field;
        const char* title;
        int width;
    } columns[] = {{"CODE_GOODS", "Код", 70},    {"NAME", "Наименование", 300},   {"UNITS", "Ед.", 50},
                   {"QUANTITY_STRING", "Кол-во", 70}, {"PRICE", "Цена", 80}, {"SUMMARY", "Сумма", 90},
                   {"PRICE_OUT", "Цена прод.", 80}, {"SERIA", "Серия", 100}, {"NDS", "НДС", 45}};
    // QUANTITY_STRING is the column EditQuantity tests for by name, so renaming that field here
    // would turn off quantity entry.
    for (const auto& d : columns) {
        TkmColumn* c = Grid->Columns().Add();
        c->SetFieldName(QString::fromLatin1(d.field));
        c->Title().SetCaption(QString::fromUtf8(d.title));
        c->SetWidth(d.width);
    }
    Grid->StopLayout();
    dl->addWidget(Grid, 1);
    PanelSumma = new QLabel(data);
    PanelSumma->setObjectName(QStringLiteral("PanelSumma"));
    PanelSumma->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    QFont f = PanelSumma->font();
    f.setBold(true);
    f.setPointSize(f.pointSize() + 6);
    PanelSumma->setFont(f);
    dl->addWidget(PanelSumma);
    Pager->addTab(data, QStringLiteral("Данные"));

    auto* setup = new QWidget(Pager);
    auto* sl = new QFormLayout(setup);
    EditOrg = new TkmComboEdit(setup);
    EditOrg->setObjectName(QStringLiteral("EditOrg"));
    EditOrg->setToolTip(QStringLiteral("Контрагентов можно выбирать из списка!"));
    InitComboEdit<tr7RefElementOrgs>(EditOrg);
    sl->addRow(QStringLiteral("Контрагент для возврата:"), EditOrg);
    CheckAutoQuery = new QCheckBox(QStringLiteral("Автоматический запрос в журнале продаж"), setup);
    CheckAutoQuery->setObjectName(QStringLiteral("CheckAutoQuery"));
    sl->addRow(CheckAutoQuery);
    Pager->addTab(setup, QStringLiteral("Настройки"));

    auto* popup = new QMenu(this);
    popup->addAction(CheckNotKassa);
    popup->addAction(CheckNotCards);
    popup->addSeparator();
    popup->addAction(N2);
    Grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(Grid, &QWidget::customContextMenuRequested, this, [this, popup](const QPoint& p) {
        popup->popup(Grid->mapToGlobal(p));
    });
    // The grid owns the filter, so it lives as long as the grid whose keys it watches.
    Grid->installEventFilter(new cashReturnForm::TRtfGridKeys(Grid, [this](int Key) { return EditQuantity(Key); }));

    // Wraps a command so that an exception becomes a notice on screen; Qt does not support
    // exceptions that leave a slot. The commands themselves may therefore throw, and a direct
    // caller has to handle that.
    const auto guarded = [this](auto Body) {
        return [this, Body] {
            try {
                Body();
            } catch (const std::exception& e) {
                CreateHint(ExceptionMessage(e), QStringLiteral(" "), -1, mtError);
            }
        };
    };
    connect(ActionSave, &QAction::triggered, this, guarded([this] { ActionSaveExecute(); }));
    connect(ActionNew, &QAction::triggered, this, guarded([this] { ActionNewExecute(); }));
    connect(ActionOutJournalGoods, &QAction::triggered, this, guarded([this] { ActionOutJournalGoodsExecute(); }));
    connect(ActionPrint, &QAction::triggered, this, guarded([this] { PrintExecute(); }));
    connect(N2, &QAction::triggered, this, guarded([this] { DeleteRow(); }));
    connect(SpButtonDoCash, &QToolButton::clicked, this, [this] { SpButtonDoCashClick(); });
    connect(SpButtonDoCards, &QToolButton::clicked, this, [this] { SpButtonDoCardsClick(); });
    // Qt has already flipped a checkable action when triggered arrives. The flip is undone first
    // because SpButtonDoCashClick toggles the switch itself; without this the two changes would
    // cancel out. The setChecked calls emit no triggered signal, so there is no recursion.
    connect(CheckNotKassa, &QAction::triggered, this, [this] {
        CheckNotKassa->setChecked(!CheckNotKassa->isChecked());
        SpButtonDoCashClick();
    });
    // Undone for the same reason. When SpButtonDoCardsClick refuses the change, the switch thus
    // stays as it was before the click.
    connect(CheckNotCards, &QAction::triggered, this, [this] {
        CheckNotCards->setChecked(!CheckNotCards->isChecked());
        SpButtonDoCardsClick();
    });
    // Shows the return total, followed by the total at sale prices when the two differ: 90 against
    // 100 gives both amounts with a slash between them, while equal totals give one amount. The
    // label is blank while no check is open.
    connect(FReturn, &TCashReturn::summaryChanged, this, [this] {
        QString text = AppIniFile().MyCurrToStr(FReturn->Summary);
        if (FReturn->SummaryOut != FReturn->Summary)
            text += QStringLiteral(" / ") + AppIniFile().MyCurrToStr(FReturn->SummaryOut);
        PanelSumma->setText(FReturn->IsOpened() ? text : QString());
    });
}

// Takes a snapshot of the fields; later edits reach FReturn only with the next call. That is why
// both saving and storing begin with it.
void TCashReturnForm::ToReturn()
{
    FReturn->PayType = EditBN->currentIndex();
    FReturn->OrgID = cashReturnForm::orgID(EditOrg);
    FReturn->OrgName = EditOrg->text();
    FReturn->OrgAdvInfo = EditOrgAdvInfo->text();
    FReturn->AdvInfo = EditAdvInfo->text();
    FReturn->InfoPreq = EditInfoPreq->text();
}

// Takes back the two texts that the print step can change in FReturn. SaveInvoice runs ToReturn
// again, which would otherwise overwrite such a change with the old field contents.
void TCashReturnForm::FromReturn()
{
    EditOrgAdvInfo->setText(FReturn->OrgAdvInfo);
    EditAdvInfo->setText(FReturn->AdvInfo);
}

bool TCashReturnForm::IsOpened()
{
    return FReturn->IsOpened();
}

void TCashReturnForm::ShowForm()
{
    show();
    raise();
    activateWindow();
}

// FReturn takes the quantity by const reference, so the caller's value is unchanged afterwards. A
// refused row raises an exception, which passes through to the caller.
void TCashReturnForm::SetRowFromOutJournalGoods(qint64 ID, TRational& Quantity)
{
    FReturn->SetRowFromOutJournalGoods(ID, Quantity);
}

// Does not refresh the title; call it before NewOpen, whose SetCaption then shows the name of the
// new storage.
void TCashReturnForm::SetCurrStorage(qint64 Value)
{
    FReturn->CurrStorage = Value;
}

// The result is true whenever it returns; a failure to open the check comes out as an exception
// instead.
bool TCashReturnForm::NewOpen()
{
    ActionNewExecute();
    return true;
}

void TCashReturnForm::SetAddInfo(const QString& Value)
{
    EditAdvInfo->setText(Value);
}

void TCashReturnForm::SetInfoPreq(const QString& Value)
{
    EditInfoPreq->setText(Value);
}

// Null until the first new check has been opened, so callers have to test the result.
TDataSet* TCashReturnForm::Rows()
{
    return FReturn->TableMain();
}

// Drops the rows of the current check without asking. NewCheck comes first because the table is
// null before its first call, and SetCaption comes last because it acts on the opened state. The
// focus goes to the grid so that typed digits reach the quantity filter.
void TCashReturnForm::ActionNewExecute()
{
    FReturn->NewCheck();
    Grid->SetDataSet(FReturn->TableMain());
    Pager->setCurrentIndex(0);
    Grid->setFocus();
    SetCaption();
}

// Sets the switch to a given state, unlike the button, which toggles it. The card switch follows
// by the same rule as in the constructor.
void TCashReturnForm::SetCashAutonomous(bool Value)
{
    CheckNotKassa->setChecked(Value);
    CheckNotCards->setChecked(Value || AppIniFile().GetRTLCreditCardScript().trimmed().isEmpty());
    SetCaption();
}

// One of the three conditions is enough: the card switch, the register switch, or a blank card
// script. A terminal is thus not used while the register is off, whatever its own switch shows.
bool TCashReturnForm::CardsAutonomous() const
{
    return CheckNotCards->isChecked() || CheckNotKassa->isChecked()
        || AppIniFile().GetRTLCreditCardScript().trimmed().isEmpty();
}

// The order matters: the check is printed before it is stored, and the rows are cleared only after
// the storing succeeded. If storing fails, the check stays open and the command can be repeated;
// FReturn remembers the device steps already done.
bool TCashReturnForm::ActionSaveExecute()
{
    ToReturn();
    if (!CheckNotKassa->isChecked()) {
        const bool printed = PrintReturnCheck(*FReturn, CheckNotCards->isChecked(), this);
        // Runs before the result is tested, so the texts are kept after a failed print too.
        FromReturn();
        if (!printed)
            return false;
    }
    if (!SaveInvoice())
        return false;
    ActionNewExecute();
    return true;
}

// Can be called without ActionSaveExecute, so it copies the fields itself. It turns exceptions
// into a notice and false, leaving the check open for another try.
bool TCashReturnForm::SaveInvoice()
{
    ToReturn();
    try {
        TMyWait wait(QStringLiteral("Идет сохранение чека"));
        Grid->setEnabled(false);
        // Enables the grid again on both ways out, after success and after an exception. While the
        // check is being stored the grid stays disabled, so its rows cannot be edited there. Both
        // the guard and the wait notice are gone before the catch block shows the error.
        const auto enable = qScopeGuard([this] { Grid->setEnabled(true); });
        FReturn->StoreInvoice();
        return true;
    } catch (const std::exception& e) {
        CreateHint(QStringLiteral("Ошибка при сохранении накладной!\r") + ExceptionMessage(e), QStringLiteral(" "), 10,
                   mtError);
        return false;
    }
}

// Knows the journal window only by its class name and the object names of its controls. A control
// that is not found is skipped, so a renamed one quietly loses its preset.
void TCashReturnForm::ActionOutJournalGoodsExecute()
{
    bool created = false;
    TForm* journal = TCashCommands::OpenFormByClass(QStringLiteral("TOutJournalGoodsForm"), created);
    if (!journal)
        return;
    // Read once so that both limits come from the same day even around midnight. The range covers
    // yesterday and today: on 10 March it runs from 9 to 10 March.
    const QDate today = QDate::currentDate();
    if (auto* e = journal->findChild<QDateEdit*>(QStringLiteral("EditMinDate")))
        e->setDate(today.addDays(-1));
    if (auto* e = journal->findChild<QDateEdit*>(QStringLiteral("EditMaxDate")))
        e->setDate(today);
    if (auto* e = journal->findChild<TkmComboEdit*>(QStringLiteral("EditStorage")))
        if (TkmRefElement* el = GetElement(e, false))
            el->SetID(QString::number(FReturn->CurrStorage));
    journal->show();
    // Comes after the dates and the storage are filled in, so that the query runs with these
    // filters.
    if (CheckAutoQuery->isChecked())
        if (auto* refresh = journal->findChild<QAction*>(QStringLiteral("SpButtonRefresh")))
            refresh->trigger();
}

// The card switch is worked out anew, which overrides an earlier separate choice: switching the
// register off takes the terminal off as well, and switching it on connects the terminal again if
// a script is configured.
void TCashReturnForm::SpButtonDoCashClick()
{
    CheckNotKassa->setChecked(!CheckNotKassa->isChecked());
    CheckNotCards->setChecked(CheckNotKassa->isChecked() || AppIniFile().GetRTLCreditCardScript().trimmed().isEmpty());
    SetCaption();
}

// The terminal can be switched separately only while the register is on and a card script exists;
// otherwise it stays autonomous and the click does nothing.
void TCashReturnForm::SpButtonDoCardsClick()
{
    if (CheckNotKassa->isChecked() || AppIniFile().GetRTLCreditCardScript().trimmed().isEmpty())
        return;
    CheckNotCards->setChecked(!CheckNotCards->isChecked());
    SetCaption();
}

void TCashReturnForm::DeleteRow()
{
    TDataSet* rows = FReturn->TableMain();
    // The null test covers the time before the first check, when there is no table yet.
    if (!rows || !rows->Active() || rows->IsEmpty()) {
        CreateHint(QStringLiteral("Удалять нечего"), QStringLiteral(" "), -1, mtWarning);
        return;
    }
    if (GetConfirm(QStringLiteral("Удалить запись")) == 1)
        rows->Delete();
}

// Takes the organisation and the payment type straight from the controls, so the report shows the
// current choice without ToReturn.
void TCashReturnForm::PrintExecute()
{
    if (!FReturn->IsOpened()) {
        CreateHint(QStringLiteral("Данные не открыты"), QStringLiteral(" "), -1, mtWarning);
        return;
    }
    TRepoManager manager(this);
    manager.GroupName = QStringLiteral("Чек возврата");
    manager.SetDataSet(FReturn->TableMain());
    manager.SetVariable(QStringLiteral("VARORG"), cashReturnForm::orgID(EditOrg));
    manager.SetVariable(QStringLiteral("VARORG_Name"), EditOrg->text());
    // True for every payment type but cash: index 0 gives false, 1 to 3 give true. VARBN carries
    // the exact type.
    manager.SetVariable(QStringLiteral("VARISBN"), EditBN->currentIndex() != 0);
    manager.SetVariable(QStringLiteral("VARBN"), EditBN->currentIndex());
    manager.Execute(0);
}

void TCashReturnForm::ShowSummary()
{
    FReturn->ShowSummary();
}

// Does more than set the title: with a check open it moves to the first row and starts or releases
// the register script. Call it after a change of the switches or of the opened state. The time in
// the title is that of the latest call.
void TCashReturnForm::SetCaption()
{
    QString caption;
    const bool cashOff = CheckNotKassa->isChecked();
    if (FReturn->IsOpened()) {
        caption = QStringLiteral("Чек возврата (") + QDateTime::currentDateTime().toString(QStringLiteral("dd/MM/yyyy hh:mm"))
            + u')';
        if (!FReturn->TableMain()->IsEmpty())
            FReturn->TableMain()->First();
        // An autonomous register gives the script up; otherwise it is started, provided a script
        // name is configured.
        if (cashOff)
            ReleaseMainCashScript();
        else if (!AppIniFile().GetCashScriptName().trimmed().isEmpty())
            InitMainCashScript();
    }
    const bool off = !FReturn->IsOpened() || cashOff;
    SpButtonDoCash->setToolTip(off ? QStringLiteral("Касса работает автономно либо отключена") : QStringLiteral("Касса активна!"));
    // The pressed look marks an active device, so it is the reverse of the off state. Without an
    // open check both buttons appear released, whatever the switches say.
    SpButtonDoCash->setDown(!off);
    const bool cardsOff = !FReturn->IsOpened() || CardsAutonomous();
    SpButtonDoCards->setToolTip(cardsOff ? QStringLiteral("Терминал оплаты картами работает автономно либо отключен")
                                         : QStringLiteral("Терминал оплаты картами подключен"));
    SpButtonDoCards->setDown(!cardsOff);
    if (caption.trimmed().isEmpty())
        caption = QStringLiteral("Возврат товара в торговом зале");
    // The qualified name is needed because the method without parameters hides the one of the base
    // class.
    TForm::SetCaption(caption + QStringLiteral(", Склад: ") + FReturn->StorageName());
}

// The result tells the key filter whether the key was used up. False means that this is not a
// quantity cell of a filled row and the grid gets the key; from there on the result is true, even
// after a refusal, a cancelled dialog or an error.
bool TCashReturnForm::EditQuantity(int Key)
{
    TDataSet* rows = FReturn->TableMain();
    TkmColumn* column = Grid->SelectedField();
    if (!rows || !rows->Active() || rows->IsEmpty() || !column || column->FieldName() != u"QUANTITY_STRING"
        || rows->FieldByName(QStringLiteral("ID_GOODS"))->IsNull())
        return false;
    // Once the money was refunded or the check printed, the rows must keep matching what the
    // device has processed.
    if (FReturn->StepsDone()) {
        CreateHint(QStringLiteral("Возврат уже проведен через терминал или кассу: строки чека менять нельзя"),
                   QStringLiteral(" "), -1, mtWarning);
        return true;
    }
    TGetVal1Form dialog(this);
    // The typed digit becomes the first value of the dialog, so pressing 7 opens it with 7.
    // Backspace opens it without a preset.
    if (Key != Qt::Key_Backspace)
        dialog.SetValue(Key - Qt::Key_0);
    if (ShowModal(&dialog) != QDialog::Accepted)
        return true;
    try {
        rows->Edit();
        rows->FieldByName(QStringLiteral("QUANTITY"))->SetAsLargeInt(qint64(dialog.Value()));
        TField* dnmr = rows->FieldByName(QStringLiteral("QUANTITY_DNMR"));
        // A denominator of 1 or less adds nothing and is cleared, leaving a whole quantity. A
        // larger one stays: entering 3 in a row with denominator 10 means 3/10.
        if (!dnmr->IsNull() && dnmr->AsInteger() <= 1)
            dnmr->Clear();
        // Posting runs the before-post handler, which completes the row from its sold row and may
        // raise. Cancel then drops the edit, so the row keeps its old quantity.
        rows->Post();
    } catch (const std::exception& e) {
        rows->Cancel();
        CreateHint(ExceptionMessage(e), QStringLiteral(" "), -1, mtError);
        return true;
    }
    // The key that closed the dialog also moves the cursor, so that several quantities can be
    // entered in a row: Enter or Down goes to the next row, Up to the previous one.
    if (dialog.LastKey() == Qt::Key_Return || dialog.LastKey() == Qt::Key_Enter || dialog.LastKey() == Qt::Key_Down)
        rows->Next();
    else if (dialog.LastKey() == Qt::Key_Up)
        rows->Prior();
    return true;
}
