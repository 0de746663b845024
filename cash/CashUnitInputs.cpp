// The cash window's controls bound to the check's header inputs (TCashCheck::Inputs): every edit
// of a control goes to the inputs at once, and a change of the inputs by the logic goes back to
// the controls.
#include "cash/CashUnit.h"

#include "cash/CashPayTypes.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QLineEdit>
#include <QToolBar>

namespace cashUnitInputs {
namespace {

// The prescription bar shown or hidden, whether or not the window is on screen.
class TCashReceptWatch : public QObject
{
public:
    // The panel owns the watcher, which holds the check only by reference, so the check must
    // outlive the panel.
    TCashReceptWatch(QWidget* Panel, TCashCheck& Check) : QObject(Panel), FCheck(Check) { Panel->installEventFilter(this); }
    bool eventFilter(QObject* Watched, QEvent* Event) override
    {
        // These two events tell of the panel being shown or hidden within its parent. Plain Show
        // and Hide also come when the whole window appears or disappears, which would clear the
        // flag for a panel that is still in use.
        if (Event->type() == QEvent::ShowToParent)
            FCheck.Inputs.ReceptShown = true;
        else if (Event->type() == QEvent::HideToParent)
            FCheck.Inputs.ReceptShown = false;
        return QObject::eventFilter(Watched, Event);
    }

private:
    TCashCheck& FCheck;
};

// Equal text is left alone, because setText moves the caret to the end and would disturb someone
// typing in the field.
void setEditText(QLineEdit* Edit, const QString& Value)
{
    if (Edit && Edit->text() != Value)
        Edit->setText(Value);
}

} // namespace
} // namespace cashUnitInputs

// Reads the ID and the name together, so the inputs do not pair one client's ID with another's
// text.
void TCashForm::ReadClientInput()
{
    FCheck->Inputs.ClientID = ClientID();
    FCheck->Inputs.ClientName = EditAgent->text();
}

// Returns 0 when the field has no reference element, so 0 stands for no client.
qint64 TCashForm::ClientID() const
{
    const TkmRefElement* client = GetElement(EditAgent, false);
    return client ? client->IDInt() : 0;
}

// Does nothing when the field has no element to take the ID.
void TCashForm::SetClientID(qint64 ID)
{
    if (TkmRefElement* client = GetElement(EditAgent, false))
        client->SetIDInt(ID);
}

void TCashForm::ClearClient()
{
    if (TkmRefElement* client = GetElement(EditAgent, false))
        client->SetID(QStringLiteral("0"));
    else
        EditAgent->clear();
}

// isVisible is also false while the window itself is hidden, so the focus is not moved then.
void TCashForm::FocusClient()
{
    if (ToolBarClient && ToolBarClient->isVisible())
        EditAgent->setFocus();
}

void TCashForm::ReadPayInputs()
{
    TCashCheckInputs& in = FCheck->Inputs;
    // The order decides when several are checked: with ActionNal and ActionBeznal both on, the
    // result is tcBeznal. Cash is the fallback, also when none is checked.
    in.PayType = ActionBeznal->isChecked()   ? TTypeClose::tcBeznal
                 : ActionKredit->isChecked() ? TTypeClose::tcKredit
                 : ActionSert->isChecked()   ? TTypeClose::tcSert
                                             : TTypeClose::tcNal;
    in.Mode = TClientMode::cmNone;
    const std::pair<QAction*, TClientMode> modes[] = {
        {ActionDiskont, TClientMode::cmDiskont}, {ActionDiskont1, TClientMode::cmDiskont1},
        {ActionPension, TClientMode::cmPension}, {ActionVip, TClientMode::cmVIP},
        {ActionInsurance, TClientMode::cmInsurance}, {ActionPreq, TClientMode::cmPreq}};
    // There is no early exit, so the last checked mode wins: ActionDiskont and ActionPreq together
    // give cmPreq. With none checked, cmNone stays.
    for (const auto& [action, mode] : modes)
        if (action->isChecked())
            in.Mode = mode;
    // Sent on every read, even if nothing changed, and only after both fields are set.
    emit payInputsChanged();
}

QAction* TCashForm::PayTypeAction(TTypeClose Type) const
{
    switch (Type) {
    case TTypeClose::tcNal: return ActionNal;
    case TTypeClose::tcKredit: return ActionKredit;
    case TTypeClose::tcBeznal: return ActionBeznal;
    case TTypeClose::tcSert: return ActionSert;
    }
    // Keeps the result non-null for a value outside the list, as callers use it without a check.
    return ActionNal;
}

// cmNone has no action and gives null, so callers must test the result.
QAction* TCashForm::ModeAction(TClientMode Mode) const
{
    switch (Mode) {
    case TClientMode::cmNone: return nullptr;
    case TClientMode::cmDiskont: return ActionDiskont;
    case TClientMode::cmDiskont1: return ActionDiskont1;
    case TClientMode::cmPension: return ActionPension;
    case TClientMode::cmVIP: return ActionVip;
    case TClientMode::cmInsurance: return ActionInsurance;
    case TClientMode::cmPreq: return ActionPreq;
    }
    return nullptr;
}

// Goes the way of a click, so the toggled handler from BindInputs updates the inputs before this
// returns.
void TCashForm::PressPayType(TTypeClose Type)
{
    PayTypeAction(Type)->trigger();
}

// cmNone presses nothing; it does not clear a mode that is already checked.
void TCashForm::PressMode(TClientMode Mode)
{
    if (QAction* a = ModeAction(Mode))
        a->trigger();
}

bool TCashForm::PayTypeEnabled(TTypeClose Type) const
{
    return PayTypeAction(Type)->isEnabled();
}

bool TCashForm::ModeEnabled(TClientMode Mode) const
{
    const QAction* a = ModeAction(Mode);
    return a && a->isEnabled();
}

// Call it once, after BuildControls: a second call would connect every handler twice. Signals
// report only later changes, so starting values are copied here by hand.
void TCashForm::BindInputs()
{
    TCashCheckInputs& in = FCheck->Inputs;
    connect(EditAgent, &QLineEdit::textChanged, this, [this] { ReadClientInput(); });
    const std::pair<QLineEdit*, QString TCashCheckInputs::*> texts[] = {
        {EditAddInfo, &TCashCheckInputs::AddInfo},         {EditEMail, &TCashCheckInputs::EMail},
        {EditInfoPreq, &TCashCheckInputs::InfoPreq},       {EditReceptSeria, &TCashCheckInputs::ReceptSeria},
        {EditReceptNumber, &TCashCheckInputs::ReceptNumber}};
    for (const auto& [edit, field] : texts)
        connect(edit, &QLineEdit::textChanged, this, [this, field](const QString& Value) { FCheck->Inputs.*field = Value; });
    // Connected after the loop above, because handlers run in the order of connection: InfoPreq is
    // already written when this one goes out.
    connect(EditInfoPreq, &QLineEdit::textChanged, this, &TCashForm::infoPreqChanged);
    in.ReceptDate = EditReceptDate->date();
    connect(EditReceptDate, &QDateEdit::dateChanged, this, [this](QDate Value) { FCheck->Inputs.ReceptDate = Value; });
    new cashUnitInputs::TCashReceptWatch(PanelRecept, *FCheck);
    // isHidden tells the panel's own state. isVisible would be false for any panel until the
    // window is on screen.
    in.ReceptShown = !PanelRecept->isHidden();
    // The received sum and the two switches are written by the controls' own handlers, before the
    // totals and the status read them (CashUnitControls.cpp).
    in.Paid = Currency::fromDouble(CurrencySum->value());
    in.KassaOff = CheckNotKassa->isChecked();
    in.CardsOff = CheckNotCards->isChecked();
    // toggled also catches checks set by code. Switching from one action to another may change two
    // of them and so run the read twice.
    for (QAction* a : {ActionNal, ActionKredit, ActionBeznal, ActionSert, ActionDiskont, ActionDiskont1, ActionPension,
                       ActionVip, ActionInsurance, ActionPreq})
        connect(a, &QAction::toggled, this, [this] { ReadPayInputs(); });
    ReadPayInputs();
    connect(FCheck, &TCashCheck::inputsChanged, this, &TCashForm::ShowInputs);
}

// Only controls that differ are written. Client, pay type, mode and prescription visibility go the
// other way, from the controls into the inputs.
void TCashForm::ShowInputs()
{
    // Copies: a control's own change writes the inputs again while they are being shown.
    const TCashCheckInputs in = FCheck->Inputs;
    cashUnitInputs::setEditText(EditAddInfo, in.AddInfo);
    cashUnitInputs::setEditText(EditEMail, in.EMail);
    cashUnitInputs::setEditText(EditInfoPreq, in.InfoPreq);
    cashUnitInputs::setEditText(EditReceptSeria, in.ReceptSeria);
    cashUnitInputs::setEditText(EditReceptNumber, in.ReceptNumber);
    // An invalid date is not shown; the editor keeps its own, which is copied back to the inputs
    // below.
    if (in.ReceptDate.isValid() && EditReceptDate->date() != in.ReceptDate)
        EditReceptDate->setDate(in.ReceptDate);
    // Compared as Currency, so a rounding difference of the double does not count as a change.
    if (Currency::fromDouble(CurrencySum->value()) != in.Paid)
        CurrencySum->setValue(in.Paid.toDouble());
    // Must precede the cards switch. With KassaOff true and CardsOff false, this check also turns
    // CheckNotCards on, and the next test turns it off again.
    if (CheckNotKassa->isChecked() != in.KassaOff)
        CheckNotKassa->setChecked(in.KassaOff);
    if (CheckNotCards->isChecked() != in.CardsOff)
        CheckNotCards->setChecked(in.CardsOff);
    // Undoes what the handlers wrote on the way. The lines after it then take from the controls
    // the fields that only they decide.
    FCheck->Inputs = in;
    FCheck->Inputs.ReceptDate = EditReceptDate->date();
    FCheck->Inputs.ReceptShown = !PanelRecept->isHidden();
    ReadClientInput();
    // Emits payInputsChanged, so a receiver that raises inputsChanged in turn would start this
    // method again.
    ReadPayInputs();
}

// ReceptShown is not set here; the panel's event filter does it when the visibility really
// changes.
void TCashForm::SetReceptShown(bool Value)
{
    PanelRecept->setVisible(Value);
}

bool TCashForm::IsHeaderInput(const QObject* Object) const
{
    const QObject* fields[] = {EditAgent, EditAddInfo, EditEMail, EditInfoPreq, CurrencySum};
    for (const QObject* f : fields)
        if (Object == f)
            return true;
    return false;
}

// With the grid disabled, the focus stays in the e-mail field.
void TCashForm::ToggleEMailFocus()
{
    if (EditEMail->hasFocus()) {
        if (Grid->isEnabled())
            Grid->setFocus();
    } else {
        EditEMail->setFocus();
    }
}

void TCashForm::FocusAddInfo()
{
    EditAddInfo->setFocus();
    // Puts the caret at the end without selecting, so typing adds to the text.
    EditAddInfo->end(false);
}

void TCashForm::WatchClient(QObject* Filter)
{
    EditAgent->installEventFilter(Filter);
}

// The null test keeps a missing object from matching a field that is not built yet.
bool TCashForm::IsClientInput(const QObject* Object) const
{
    return Object && Object == EditAgent;
}

// Typed text counts only while no element with an ID is chosen; otherwise the result is empty.
QString TCashForm::ClientTypedText() const
{
    if (const TkmRefElement* chosen = GetElement(EditAgent, false); chosen && !chosen->ID().isEmpty())
        return QString();
    return EditAgent->text();
}

void TCashForm::ClearClientText()
{
    EditAgent->clear();
}

// ---- The rows grid ---------------------------------------------------------------------------------

void TCashForm::AddGridAction(QAction* Action)
{
    Grid->addAction(Action);
}

void TCashForm::SetGridPopupMenu(QMenu* Menu)
{
    Grid->SetPopupMenu(Menu);
}

void TCashForm::WatchGrid(QObject* Filter)
{
    Grid->installEventFilter(Filter);
}

// Children count too, since events and focus often belong to the grid's viewport or an editor
// inside it.
bool TCashForm::IsGrid(const QObject* Object) const
{
    const auto* w = qobject_cast<const QWidget*>(Object);
    return w && (w == Grid || Grid->isAncestorOf(w));
}

bool TCashForm::GridHasFocus() const
{
    return Grid->hasFocus() || Grid->isAncestorOf(QApplication::focusWidget());
}

// False tells the caller that the focus has not moved, so it can choose another place.
bool TCashForm::FocusGrid()
{
    if (!Grid->isVisible() || !Grid->isEnabled())
        return false;
    Grid->setFocus();
    return true;
}

QString TCashForm::GridSelectedField() const
{
    const TkmColumn* column = Grid->SelectedField();
    return column ? column->FieldName() : QString();
}

// An unknown field name leaves the selected column as it is.
void TCashForm::SelectGridColumn(const QString& Field)
{
    if (TkmColumn* column = Grid->Columns().FindColumnByFieldName(Field))
        Grid->SetSelectedIndex(column->Index());
}
