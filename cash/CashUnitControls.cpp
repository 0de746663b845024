// The controls of the cash window, as designed: the pay-type and client-mode bar with the markup
// panel, the client bar, the prescription bar, the totals panel, the command bar, the row grid
// and the two notes below it.
#include "cash/CashUnit.h"

#include "cash/CashRowsGrid.h"
#include "cash/CashTotals.h"
#include "core/SysUtils.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmDateEdit.h"
#include "platform/dataset/DataSet.h"

#include <QAction>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSplitter>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <functional>

namespace cashUnitControls {
namespace {

// Creates the widgets, actions, layouts and timers of the cash window and connects the handlers
// that belong to the controls themselves. BuildControls drives the other builders in a fixed
// order, because later ones take actions and panels that earlier ones left in the form's members.
// Each builder makes its parts, and BuildControls puts the resulting bars and panels into the main
// layout. Handlers of the totals panel write straight into FCheck->Inputs, while those of the grid
// area read the rows of MainDS(). The size menus come last, since they attach to finished widgets.
QAction* action(QObject* owner, const char* name, const QString& caption, bool checkable)
{
    auto* a = new QAction(caption, owner);
    a->setObjectName(QLatin1String(name));
    a->setCheckable(checkable);
    return a;
}

// The parent owns the label, but the caller still has to put it into a layout.
QLabel* label(QWidget* parent, const char* name, const QString& text = QString())
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QLatin1String(name));
    return l;
}

// The hint serves twice: the placeholder disappears once something is typed, and the tooltip still
// tells what the field is for. The width is only a minimum, so a layout may stretch the field.
QLineEdit* edit(QWidget* parent, const char* name, const QString& hint, int width)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QLatin1String(name));
    e->setToolTip(hint);
    e->setPlaceholderText(hint);
    e->setMinimumWidth(width);
    return e;
}

// The command bar stands beside the totals while it has room for a few buttons a row, and below
// them, the window's whole width, in a narrow window.
class TCommandBarPlace : public QObject
{
public:
    // Being a child of Middle, the object is deleted with it and needs no owner elsewhere. It only
    // borrows Layout and Totals, so both must live as long as Middle does.
    TCommandBarPlace(QWidget* Middle, QBoxLayout* Layout, QWidget* Totals)
        : QObject(Middle), m_middle(Middle), m_layout(Layout), m_totals(Totals)
    {
        Middle->installEventFilter(this);
    }

    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // Qt delivers the resize event after the new geometry is set, so width() below is already
        // the new width.
        if (Watched == m_middle && Event->type() == QEvent::Resize) {
            // The size hint is used and not the current width: once the bar is below, the totals
            // get the whole width, the difference would be about 0, and the bar could not return
            // to the side. With a hint of 600, a width of 1000 leaves 400 and the bar stays
            // beside; 950 leaves 350 and it goes below.
            const bool beside = m_middle->width() - m_totals->sizeHint().width() >= MinBarWidth;
            const auto direction = beside ? QBoxLayout::LeftToRight : QBoxLayout::TopToBottom;
            if (m_layout->direction() != direction)
                m_layout->setDirection(direction);
        }
        // The base method returns false, so the resize event still reaches the panel.
        return QObject::eventFilter(Watched, Event);
    }

private:
    // Pixels that must remain to the right of the totals for the bar to stand there.
    static constexpr int MinBarWidth = 360;
    QWidget* m_middle;
    QBoxLayout* m_layout;
    QWidget* m_totals;
};

} // namespace
} // namespace cashUnitControls

// Meant to run once per form, as a widget can hold only one layout. MainDS() must already return a
// dataset, because the grid area connects to its signals at once.
void TCashForm::BuildControls()
{
    auto* main = new QVBoxLayout(this);
    main->setContentsMargins(2, 2, 2, 2);
    main->setSpacing(2);
    auto* top = new QWidget(this);
    top->setObjectName(QStringLiteral("PanelTop"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->setContentsMargins(0, 0, 0, 0);
    // Has to come before the panels below: besides the two widgets placed next, it creates
    // ActionNew for the command bar and ActionGISMTActive for the totals panel.
    BuildTypesBar();
    topLayout->addWidget(ToolBarTypes);
    topLayout->addSpacing(5);
    topLayout->addWidget(PanelNacenka);
    topLayout->addStretch(1);
    main->addWidget(top);
    BuildClientBar();
    main->addWidget(ToolBarClient);
    // PanelRecept is made by BuildClientBar and starts hidden. A layout gives hidden widgets no
    // space, so the row appears only when the panel is shown.
    main->addWidget(PanelRecept);

    auto* middle = new QWidget(this);
    middle->setObjectName(QStringLiteral("PanelSummary"));
    // Starts as a horizontal row; TCommandBarPlace below turns the same layout vertical when the
    // width runs short.
    auto* middleLayout = new QHBoxLayout(middle);
    middleLayout->setContentsMargins(0, 0, 0, 0);
    BuildSummaryPanel(middle);
    middleLayout->addWidget(PanelSummaryOwn);
    // The command bar wraps into rows in its own panel: the panel's width is what the bar has.
    auto* buttons = new QWidget(middle);
    buttons->setObjectName(QStringLiteral("PanelButtons"));
    auto* buttonsLayout = new QVBoxLayout(buttons);
    buttonsLayout->setContentsMargins(0, 0, 0, 0);
    ToolBarButtons = new TToolBar(buttons);
    ToolBarButtons->setObjectName(QStringLiteral("ToolBarButtons"));
    ToolBarButtons->addAction(ActionNew);
    buttonsLayout->addWidget(ToolBarButtons);
    // Takes up the spare height, so the bar stays at the top of its panel when the totals beside
    // it are taller.
    buttonsLayout->addStretch(1);
    // The stretch of 1 hands the bar the width that the totals leave free.
    middleLayout->addWidget(buttons, 1);
    // The pointer is not kept, because middle owns the object.
    new cashUnitControls::TCommandBarPlace(middle, middleLayout, PanelSummaryOwn);
    main->addWidget(middle);

    BuildGridArea(this);
    // The only row with a stretch factor, so extra window height goes to the grid and the notes,
    // and the bars keep their own height.
    main->addWidget(SplitterBottom, 1);
    BuildSizeMenus();

    // Both timers are created stopped and without an interval. A QTimer started with its default
    // interval of 0 fires on every pass of the event loop, so an interval must be set before or at
    // the start.
    TimerClearSumma = new QTimer(this);
    TimerClearSumma->setObjectName(QStringLiteral("TimerClearSumma"));
    connect(TimerClearSumma, &QTimer::timeout, this, &TCashForm::ClearPaidSum);
    TimerBalances = new QTimer(this);
    TimerBalances->setObjectName(QStringLiteral("TimerBalances"));
    connect(TimerBalances, &QTimer::timeout, this, [this] { RefreshBalancesGoods(); });
}

// Makes more than the bar: the markup panel, ActionNew and ActionGISMTActive are created here too
// and are placed by other builders.
void TCashForm::BuildTypesBar()
{
    ToolBarTypes = new QToolBar(this);
    ToolBarTypes->setObjectName(QStringLiteral("ToolBarTypes"));
    ToolBarTypes->setToolButtonStyle(Qt::ToolButtonTextOnly);
    // Nothing in this method makes the checkable actions exclude each other. ReadPayInputs decides
    // which one counts when several are checked.
    ActionNal = cashUnitControls::action(this, "ActionNal", PayTypeCaption(TTypeClose::tcNal), true);
    ActionKredit = cashUnitControls::action(this, "ActionKredit", PayTypeCaption(TTypeClose::tcKredit), true);
    ActionBeznal = cashUnitControls::action(this, "ActionBeznal", PayTypeCaption(TTypeClose::tcBeznal), true);
    ActionSert = cashUnitControls::action(this, "ActionSert", PayTypeCaption(TTypeClose::tcSert), true);
    ActionDiskont = cashUnitControls::action(this, "ActionDiskont", ClientModeCaption(TClientMode::cmDiskont), true);
    ActionDiskont1 = cashUnitControls::action(this, "ActionDiskont1", ClientModeCaption(TClientMode::cmDiskont1), true);
    ActionPension = cashUnitControls::action(this, "ActionPension", ClientModeCaption(TClientMode::cmPension), true);
    ActionVip = cashUnitControls::action(this, "ActionVip", ClientModeCaption(TClientMode::cmVIP), true);
    ActionInsurance =
        cashUnitControls::action(this, "ActionInsurance", ClientModeCaption(TClientMode::cmInsurance), true);
    ActionPreq = cashUnitControls::action(this, "ActionPreq", ClientModeCaption(TClientMode::cmPreq), true);
    // BindInputs connects the toggled handlers later, since it needs these actions to exist, so
    // this check runs none of them. The ReadPayInputs call at the end of BindInputs picks it up.
    ActionNal->setChecked(true);
    for (QAction* a : {ActionNal, ActionKredit, ActionBeznal, ActionSert})
        ToolBarTypes->addAction(a);
    ToolBarTypes->addSeparator();
    for (QAction* a : {ActionDiskont, ActionDiskont1, ActionPension, ActionVip, ActionInsurance, ActionPreq})
        ToolBarTypes->addAction(a);

    PanelNacenka = new QWidget(this);
    PanelNacenka->setObjectName(QStringLiteral("PanelNacenka"));
    auto* nac = new QHBoxLayout(PanelNacenka);
    nac->setContentsMargins(0, 0, 0, 0);
    nac->setSpacing(0);
    ActionNacenka = cashUnitControls::action(this, "ActionNacenka", QStringLiteral("СК. %"), false);
    ActionNacDef = cashUnitControls::action(this, "ActionNacDef", QStringLiteral("-%"), false);
    BtnNacenka = new QToolButton(PanelNacenka);
    BtnNacenka->setObjectName(QStringLiteral("BtnNacenka"));
    // With a default action the button takes its text and enabled state from the action. To change
    // or disable the button, change the action.
    BtnNacenka->setDefaultAction(ActionNacenka);
    BtnNacDef = new QToolButton(PanelNacenka);
    BtnNacDef->setObjectName(QStringLiteral("BtnNacDef"));
    BtnNacDef->setDefaultAction(ActionNacDef);
    // A click on this button leaves the keyboard focus in the field where the cashier was typing.
    BtnNacDef->setFocusPolicy(Qt::NoFocus);
    LabSummaNacen = cashUnitControls::label(PanelNacenka, "LabSummaNacen");
    nac->addWidget(BtnNacenka);
    nac->addWidget(BtnNacDef);
    nac->addSpacing(1);
    nac->addWidget(LabSummaNacen);

    ActionNew = cashUnitControls::action(this, "ActionNew", QStringLiteral("ЧЕК"), false);
    ActionNew->setShortcut(QKeySequence(Qt::Key_F3));
    ActionNew->setShortcutContext(Qt::WindowShortcut);
    // A shortcut works only through a widget that holds the action. Adding it to the form as well
    // keeps F3 from depending on the command bar alone.
    addAction(ActionNew);
    connect(ActionNew, &QAction::triggered, this, [this] { NewOpen(); });
    // Left out of this bar on purpose of layout: BuildSummaryPanel gives it to BtnGisMTUTils.
    ActionGISMTActive =
        cashUnitControls::action(this, "ActionGISMTActive", QStringLiteral("Разрешительный режим"), true);
}

// Builds two separate rows, the client bar and the prescription panel, and leaves placing them to
// BuildControls.
void TCashForm::BuildClientBar()
{
    ToolBarClient = new QToolBar(this);
    ToolBarClient->setObjectName(QStringLiteral("ToolBarClient"));
    // Besides its text, this field may carry a reference element that holds the client's ID;
    // ClientID and ReadClientInput get both from here.
    EditAgent = new TkmComboEdit(ToolBarClient);
    EditAgent->setObjectName(QStringLiteral("EditAgent"));
    EditAgent->setToolTip(QStringLiteral("Номер дисконта, имя покупателя"));
    EditAgent->setMinimumWidth(220);
    ToolBarClient->addWidget(EditAgent);
    LabCashSummary = cashUnitControls::label(ToolBarClient, "LabCashSummary");
    ToolBarClient->addWidget(LabCashSummary);
    EditAddInfo =
        cashUnitControls::edit(ToolBarClient, "EditAddInfo", QStringLiteral("Дополнительная информация"), 160);
    ToolBarClient->addWidget(EditAddInfo);
    EditEMail =
        cashUnitControls::edit(ToolBarClient, "EditEMail", QStringLiteral("E-mail или телефон покупателя"), 140);
    ToolBarClient->addWidget(EditEMail);
    ToolBarClient->addWidget(cashUnitControls::label(ToolBarClient, "LabInfoPreq", QStringLiteral(" Заказ:")));
    EditInfoPreq = cashUnitControls::edit(ToolBarClient, "EditInfoPreq", QStringLiteral("Заказ"), 100);
    ToolBarClient->addWidget(EditInfoPreq);

    PanelRecept = new QWidget(this);
    PanelRecept->setObjectName(QStringLiteral("PanelRecept"));
    auto* r = new QHBoxLayout(PanelRecept);
    r->setContentsMargins(0, 0, 0, 0);
    r->addWidget(cashUnitControls::label(PanelRecept, "LabRecept", QStringLiteral("Рецепт:")));
    r->addSpacing(10);
    EditReceptSeria = cashUnitControls::edit(PanelRecept, "EditReceptSeria", QStringLiteral("Серия"), 60);
    r->addWidget(EditReceptSeria);
    r->addSpacing(3);
    r->addWidget(cashUnitControls::label(PanelRecept, "LabReceptSeria", QStringLiteral("серия")));
    r->addSpacing(10);
    EditReceptNumber = cashUnitControls::edit(PanelRecept, "EditReceptNumber", QStringLiteral("Номер"), 80);
    r->addWidget(EditReceptNumber);
    r->addSpacing(3);
    r->addWidget(cashUnitControls::label(PanelRecept, "LabReceptNumber", QStringLiteral("номер")));
    r->addSpacing(10);
    EditReceptDate = new TkmDateEdit(PanelRecept);
    EditReceptDate->setObjectName(QStringLiteral("EditReceptDate"));
    EditReceptDate->setCalendarPopup(true);
    r->addWidget(EditReceptDate);
    r->addSpacing(3);
    r->addWidget(cashUnitControls::label(PanelRecept, "LabReceptDate", QStringLiteral("дата")));
    r->addStretch(1);
    // An explicit hide also holds when the form itself is shown later. The panel then waits for
    // SetReceptShown, and BindInputs takes this state as the first value of ReceptShown.
    PanelRecept->hide();
}

// Needs ActionGISMTActive from BuildTypesBar. The controls are added from left to right in the
// order of the calls to captioned, with the switches last.
void TCashForm::BuildSummaryPanel(QWidget* Parent)
{
    PanelSummaryOwn = new QWidget(Parent);
    PanelSummaryOwn->setObjectName(QStringLiteral("PanelSummaryOwn"));
    auto* l = new QHBoxLayout(PanelSummaryOwn);
    l->setContentsMargins(2, 0, 2, 0);
    l->setSpacing(4);
    // Puts the value under its caption in a box of its own and appends the box to the row. Adding
    // the value to the box's layout also makes the box its parent. The caption is returned for
    // callers that want to keep it.
    auto captioned = [this, l](const char* name, const QString& caption, QWidget* value) {
        auto* box = new QWidget(PanelSummaryOwn);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        v->setSpacing(0);
        QLabel* cap = cashUnitControls::label(box, name, caption);
        v->addWidget(cap);
        v->addWidget(value);
        l->addWidget(box);
        return cap;
    };
    CurrencySum = new QDoubleSpinBox(PanelSummaryOwn);
    CurrencySum->setObjectName(QStringLiteral("CurrencySum"));
    CurrencySum->setDecimals(2);
    // The spin box clamps to this range, so a negative sum can neither be typed nor set by code.
    CurrencySum->setRange(0, 999999999.99);
    CurrencySum->setButtonSymbols(QAbstractSpinBox::NoButtons);
    CurrencySum->setToolTip(QStringLiteral("(F12) - Сколько дали денег?"));
    CurrencySum->setGroupSeparatorShown(true);
    CurrencySum->setMinimumWidth(120);
    // The same decimal separator as the totals beside it.
    CurrencySum->setLocale(FormatFloat(QStringLiteral("0.0"), 0.5).contains(QLatin1Char(',')) ? QLocale(QLocale::Russian)
                                                                                             : QLocale::c());
    captioned("LabCurrencySum", QStringLiteral("оплачено:"), CurrencySum);
    // The check's inputs follow the controls before anything reads them (CashUnitInputs.cpp).
    connect(CurrencySum, &QDoubleSpinBox::valueChanged, this, [this](double Value) {
        // Runs for typed digits as well as for setValue calls, such as the one in ShowInputs. Paid
        // is written first, so that the totals shown next are worked out from the new sum.
        FCheck->Inputs.Paid = Currency::fromDouble(Value);
        // By default a spin box reports every keystroke, so with this option on, typing 150
        // refreshes the totals for 1, 15 and 150.
        if (FCheck->AutoshowSummaryEnabled())
            ShowSumma(false, QString());
    });
    LabItogNal = cashUnitControls::label(PanelSummaryOwn, "LabItogNal");
    captioned("LabItogNalCap", QStringLiteral("сдача:"), LabItogNal);
    LabSumma = cashUnitControls::label(PanelSummaryOwn, "LabSumma");
    captioned("LabSummaCap", QStringLiteral("сумма:"), LabSumma);
    LabSummaAdv = cashUnitControls::label(PanelSummaryOwn, "LabSummaAdv");
    // Unlike the other captions, this one is kept in a member, so it can be reached together with
    // its value.
    LabSumAdv = captioned("LabSumAdv", QStringLiteral("сумма 1:"), LabSummaAdv);
    for (QLabel* lab : {LabItogNal, LabSumma, LabSummaAdv}) {
        lab->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        lab->setMinimumWidth(120);
        QFont f = lab->font();
        f.setBold(true);
        f.setPointSize(14);
        lab->setFont(f);
    }
    // One palette copy serves both labels. setPalette stores its own copy, so changing p
    // afterwards leaves LabItogNal green while LabSumma gets dark blue; LabSummaAdv keeps the
    // default colour.
    QPalette p = LabItogNal->palette();
    p.setColor(QPalette::WindowText, QColor(0, 128, 0));
    LabItogNal->setPalette(p);
    p.setColor(QPalette::WindowText, QColor(0, 0, 128));
    LabSumma->setPalette(p);

    CheckNotKassa = new QCheckBox(QStringLiteral("Касса автономна"), PanelSummaryOwn);
    CheckNotKassa->setObjectName(QStringLiteral("CheckNotKassa"));
    CheckNotCards = new QCheckBox(QStringLiteral("Терминал оплаты картами автономен"), PanelSummaryOwn);
    CheckNotCards->setObjectName(QStringLiteral("CheckNotCards"));
    auto* switches = new QWidget(PanelSummaryOwn);
    auto* sw = new QVBoxLayout(switches);
    sw->setContentsMargins(0, 0, 0, 0);
    SpButtonDoCash = new QToolButton(switches);
    SpButtonDoCash->setObjectName(QStringLiteral("SpButtonDoCash"));
    SpButtonDoCash->setText(QStringLiteral("ККМ"));
    SpButtonDoCards = new QToolButton(switches);
    SpButtonDoCards->setObjectName(QStringLiteral("SpButtonDoCards"));
    SpButtonDoCards->setText(QStringLiteral("Терм."));
    BtnCashUtils = new QToolButton(switches);
    BtnCashUtils->setObjectName(QStringLiteral("BtnCashUtils"));
    BtnCashUtils->setText(QStringLiteral("Касса-доп."));
    BtnGisMTUTils = new QToolButton(switches);
    BtnGisMTUTils->setObjectName(QStringLiteral("BtnGisMTUTils"));
    BtnGisMTUTils->setText(QStringLiteral("ГИС МТ"));
    // The button takes its caption and checkable state from the action, so a click on it toggles
    // ActionGISMTActive.
    BtnGisMTUTils->setDefaultAction(ActionGISMTActive);
    auto* buttons = new QHBoxLayout;
    for (QToolButton* b : {SpButtonDoCash, SpButtonDoCards, BtnCashUtils, BtnGisMTUTils})
        buttons->addWidget(b);
    sw->addWidget(CheckNotKassa);
    sw->addWidget(CheckNotCards);
    sw->addLayout(buttons);
    l->addWidget(switches);
    // toggled comes for clicks and for setChecked calls alike, so the input follows the box
    // whoever changes it.
    connect(CheckNotKassa, &QCheckBox::toggled, this, [this](bool Value) {
        FCheck->Inputs.KassaOff = Value;
        // Works one way only: switching the register off also switches the card terminal off, but
        // switching it on again leaves the terminal's box alone. The nested setChecked runs the
        // handler below at once, so CardsOff is already written when the status is refreshed here.
        if (Value)
            CheckNotCards->setChecked(true);
        RefreshStatus();
    });
    connect(CheckNotCards, &QCheckBox::toggled, this, [this](bool Value) {
        FCheck->Inputs.CardsOff = Value;
        RefreshStatus();
    });
    // A click that asks first leaves the switch as it was.
    const std::pair<QCheckBox*, void (TCashForm::*)()> asking[] = {{CheckNotKassa, &TCashForm::cashSwitchClicked},
                                                                  {CheckNotCards, &TCashForm::cardsSwitchClicked}};
    for (const auto& switchAsk : asking) {
        QCheckBox* box = switchAsk.first;
        const auto ask = switchAsk.second;
        // clicked is sent for the user's clicks and not for setChecked, so changes made by code
        // never ask. It arrives after toggled, which means the handlers above have already stored
        // the new value.
        connect(box, &QCheckBox::clicked, this, [this, box, ask](bool Checked) {
            // Without asking, the click simply stands as the toggled handler recorded it.
            if (!FSwitchesAsk)
                return;
            {
                // Keeps the reversal from running the toggled handler, which is why the input has
                // to be put back by hand below. The braces end the blocking before the signal goes
                // out, so a receiver that sets the box gets the normal handling.
                const QSignalBlocker block(box);
                // Checked is the state after the click. A click on an empty box gives true, so the
                // box and its input both return to false.
                box->setChecked(!Checked);
                (box == CheckNotKassa ? FCheck->Inputs.KassaOff : FCheck->Inputs.CardsOff) = !Checked;
            }
            // The pointer picks the form's signal that belongs to this box; whoever receives it
            // decides whether the switch really changes.
            emit(this->*ask)();
        });
    }
    AddColorMenus();
}

// Nests two splitters: the vertical one holds the grid box above a horizontal one with the two
// notes.
void TCashForm::BuildGridArea(QWidget* Parent)
{
    SplitterBottom = new QSplitter(Qt::Vertical, Parent);
    SplitterBottom->setObjectName(QStringLiteral("Splitter2"));
    // A widget created with a splitter as its parent joins it at once, so the order of creation is
    // the order on screen. The grid box must come before SplitterNotes to stay on top.
    auto* gridBox = new QWidget(SplitterBottom);
    auto* g = new QVBoxLayout(gridBox);
    g->setContentsMargins(0, 0, 0, 0);
    g->setSpacing(0);
    Grid = new TkmDBGrid(gridBox);
    Grid->setObjectName(QStringLiteral("Grid"));
    SetupCashGrid(Grid);
    Grid->SetDataSet(MainDS());
    g->addWidget(Grid, 1);
    DBStatusLabel = cashUnitControls::label(gridBox, "DBStatusLabel", CashStatusText(MainDS()));
    g->addWidget(DBStatusLabel);
    SplitterNotes = new QSplitter(Qt::Horizontal, SplitterBottom);
    SplitterNotes->setObjectName(QStringLiteral("SplitterGJC"));
    MemoInfo = new QPlainTextEdit(SplitterNotes);
    MemoInfo->setObjectName(QStringLiteral("MemoInfo"));
    MemoInfo->setReadOnly(true);
    MemoGoodsJoinCodes = new QPlainTextEdit(SplitterNotes);
    MemoGoodsJoinCodes->setObjectName(QStringLiteral("MemoGoodsJoinCodes"));
    MemoGoodsJoinCodes->setReadOnly(true);
    // Index 0 is the grid box. The notes keep the factor 0, so added height goes to the rows.
    SplitterBottom->setStretchFactor(0, 1);
    SplitterBottom->setSizes({400, 80});
    // The signals are tied to the dataset that MainDS() returns now, while the handlers ask for it
    // again on each run. If MainDS() came to return another object, these connections would have
    // to be made anew.
    TDataSet* rows = MainDS();
    connect(rows, &TDataSet::currentRowChanged, this, [this] {
        DBStatusLabel->setText(CashStatusText(MainDS()));
        TDataSet* ds = MainDS();
        // INFO is read only with an open dataset that has rows; otherwise the note is emptied, so
        // no text of an earlier row stays behind.
        MemoInfo->setPlainText(ds->Active() && !ds->IsEmpty() ? ds->FieldByName(QStringLiteral("INFO"))->AsString()
                                                              : QString());
    });
    // A reset, a removal or an insertion may leave the current row where it is, so the status line
    // is also rebuilt on these three. The note follows only the change of row.
    connect(rows, &TDataSet::dataSetReset, this, [this] { DBStatusLabel->setText(CashStatusText(MainDS())); });
    connect(rows, &TDataSet::rowsRemoved, this, [this] { DBStatusLabel->setText(CashStatusText(MainDS())); });
    connect(rows, &TDataSet::rowsInserted, this, [this] { DBStatusLabel->setText(CashStatusText(MainDS())); });
}

void TCashForm::BuildSizeMenus()
{
    // A menu of its own per widget: a tool bar shows the actions added to it as buttons.
    auto menu = [this](QWidget* w, const QList<std::pair<QString, std::function<void()>>>& items) {
        // The widget owns its menu, so the two are deleted together.
        auto* m = new QMenu(w);
        for (const auto& [caption, run] : items)
            connect(m->addAction(caption), &QAction::triggered, this, run);
        // Qt sends customContextMenuRequested only under this policy. It also means that the two
        // notes show this menu in place of their standard one.
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, m, [m, w](const QPoint& at) { m->popup(w->mapToGlobal(at)); });
    };
    // The size never goes below 8: 9 with a step of -2 would be 7 and becomes 8. A font set in
    // pixels reports a point size of -1, so its first step also gives 8.
    auto grow = [](QWidget* w, int d) {
        QFont f = w->font();
        f.setPointSize(qMax(8, f.pointSize() + d));
        w->setFont(f);
    };
    menu(PanelSummaryOwn, {{QStringLiteral("Увеличить шрифт"), [this] { SetIncPanelSummarySizes(FIncPanelSummarySizes + 2); }},
                           {QStringLiteral("Уменьшить шрифт"), [this] { SetIncPanelSummarySizes(FIncPanelSummarySizes - 2); }}});
    // Shrinking stops at 6, as 6 - 1 = 5 is raised back to 6. The third item returns to
    // StdToolBtnFontSize whatever the current size.
    menu(ToolBarTypes, {{QStringLiteral("Увеличить"), [this] { SetToolBtnSize(ToolBtnFontSize() + 1); }},
                        {QStringLiteral("Уменьшить"), [this] { SetToolBtnSize(qMax(6, ToolBtnFontSize() - 1)); }},
                        {QStringLiteral("По-умолчанию"), [this] { SetToolBtnSize(StdToolBtnFontSize); }}});
    // grow is captured by copy, because the handlers run long after this method and its locals are
    // gone.
    menu(DBStatusLabel, {{QStringLiteral("Увеличить шрифт"), [this, grow] { grow(DBStatusLabel, 2); }},
                         {QStringLiteral("Уменьшить шрифт"), [this, grow] { grow(DBStatusLabel, -2); }}});
    // Each memo is captured by its own pointer, so its menu changes that note's font and not the
    // other's.
    for (QPlainTextEdit* memo : {MemoInfo, MemoGoodsJoinCodes})
        menu(memo, {{QStringLiteral("Увеличить шрифт"), [memo, grow] { grow(memo, 2); }},
                    {QStringLiteral("Уменьшить шрифт"), [memo, grow] { grow(memo, -2); }}});
}
