/*
 * Gives the cash window its keyboard behaviour. Named actions get shortcuts from a fixed table,
 * while an event filter on the window and its child widgets handles the keys that depend on focus
 * and row state: Enter in the header, Insert and Down in the grid, and the numeric keypad's
 * asterisk. The table is applied in the constructor and again when the form reports that it is
 * created, because some actions appear only in between. A handler that returns true consumes the
 * key; otherwise the focused control gets it as usual.
 */
#include "cash/CashKeys.h"

#include "cash/CashCommands.h"
#include "cash/CashScanner.h"
#include "cash/CashUnit.h"
#include "core/Exception.h"
#include "grid/kmDBGrid.h"
#include "gui/kmComboEdit.h"
#include "gui/kmShowHintUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "refbooks/kmRefElementUnit.h"
#include "services/LogFileUnit.h"

#include <QAction>
#include <QApplication>
#include <QChildEvent>
#include <QDoubleSpinBox>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <algorithm>

namespace cashKeys {
namespace {

struct TCashKey
{
    const char* action;
    const char* keys;   // "; " between the keys of one action
};

// The window's actions and their keys. Actions of other units get their keys once they exist.
const TCashKey keyMap[] = {
    {"ActionCashMessages", "F1"},     {"ActionNew", "F3"},
    {"ActionCancel", "Alt+F3"},       {"ActionPrint", "F4"},
    {"ActionCashSummary", "F5"},      {"ActionF6", "F6"},
    {"ActionJournal", "F7"},          {"ActionDefect", "Alt+F7"},
    {"ActionGoodsJoinCash", "F8"},    {"ActionOutJournalGoods", "F9"},
    {"ActionInJournalGoods", "Alt+F9"}, {"ActionNacenka", "F10"},
    {"ActionNacDef", "Alt+F10"},      {"ActionEMailOrPhone", "F11"},
    {"ActionAltStorage", "Alt+F11"},  {"ActionSdacha", "F12"},
    {"ActionDiskont", "Ctrl+F12"},    {"ActionDiskont1", "Alt+N"},
    {"ActionPension", "Alt+F12; Alt+4"}, {"ActionVip", "Alt+V; Alt+5"},
    {"ActionInsurance", "Alt+I; Alt+6"}, {"ActionBeznal", "Alt+B; Alt+2"},
    {"ActionKredit", "Alt+P; Alt+3"}, {"ActionIncKol", "Shift+Ins"},
    {"ActionDecKol", "Shift+Del"},    {"ActionGetBarCode", "Ctrl+B"},
    {"Actionvoz", "Ctrl+Q"},          {"NGoodsInfo", "Ctrl+F11"},
};

} // namespace
} // namespace cashKeys

TCashKeys::TCashKeys(TCashForm& Form, TCashCommands& Commands) : QObject(&Form), FForm(Form), FCommands(Commands)
{
    // TCashKeys::Of finds the object by this name among the form's direct children, so the name
    // and the parent must both stay.
    setObjectName(QStringLiteral("CashKeys"));
    PopupMenuNakl = new QMenu(&FForm);
    PopupMenuNakl->setObjectName(QStringLiteral("PopupMenuNakl"));
    NDeleteRow = new QAction(QStringLiteral("Удалить строку"), &FForm);
    NDeleteRow->setObjectName(QStringLiteral("NDeleteRow"));
    NDeleteRow->setShortcut(QKeySequence(Qt::Key_Delete));
    // Limits Delete to the widget holding the action and its children, so that the key keeps its
    // editing meaning in the other fields.
    NDeleteRow->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    FForm.AddGridAction(NDeleteRow);
    connect(NDeleteRow, &QAction::triggered, this, [this] {
        // Exceptions must not leave a slot and enter Qt's event loop, so a refused deletion ends
        // as a hint.
        try {
            DeleteRowExecute();
        } catch (...) {
            CreateHint(CurrentExceptionMessage(), QStringLiteral("Удаление строки"), 10, mtError);
        }
    });
    PopupMenuNakl->addAction(NDeleteRow);
    PopupMenuNakl->addAction(FCommands.ActionDefect);
    PopupMenuNakl->addSeparator();
    PopupMenuNakl->addAction(FCommands.NGoodsInfo);
    FCommands.ActionJournalVoz->setToolTip(QStringLiteral("Возв.чеки (Alt+F7 - из меню строк: добавить в дефектуру)"));

    FForm.setContextMenuPolicy(Qt::CustomContextMenu);
    connect(&FForm, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenuNakl->popup(FForm.mapToGlobal(p)); });
    FForm.SetGridPopupMenu(PopupMenuNakl);

    ApplyKeyMap();
    // Covers the widgets that exist now; later ones are picked up through ChildAdded in
    // eventFilter.
    Watch(&FForm);
    // Features made after this one add their actions: their keys follow when creation ends.
    connect(&FForm, &TCashForm::created, this, [this] {
        ApplyKeyMap();
        // Before the clients' chooser that the client field got at creation: a code typed there
        // must reach the scanner, not the chooser.
        FForm.WatchClient(this);
    });
}

// Gives nullptr when the form has no such child.
TCashKeys* TCashKeys::Of(const TCashForm& Form)
{
    return Form.findChild<TCashKeys*>(QStringLiteral("CashKeys"), Qt::FindDirectChildrenOnly);
}

// For ActionPension the text "Alt+F12; Alt+4" yields two key sequences. A name not in the table
// gives an empty list.
QList<QKeySequence> TCashKeys::KeysOf(const char* ActionName)
{
    for (const cashKeys::TCashKey& k : cashKeys::keyMap)
        if (qstrcmp(k.action, ActionName) == 0) {
            QList<QKeySequence> keys;
            for (const QString& s : QString::fromLatin1(k.keys).split(QStringLiteral("; ")))
                keys << QKeySequence::fromString(s, QKeySequence::PortableText);
            return keys;
        }
    return {};
}

// Can be run repeatedly: setShortcuts replaces the earlier keys, and names with no matching action
// yet are passed over until the next run.
void TCashKeys::ApplyKeyMap()
{
    const QList<QAction*> actions = FForm.findChildren<QAction*>();
    for (const cashKeys::TCashKey& k : cashKeys::keyMap)
        for (QAction* a : actions)
            if (a->objectName() == QLatin1String(k.action)) {
                a->setShortcuts(KeysOf(k.action));
                // The window's keys, whatever has the focus in it (an MDI child's own window).
                a->setShortcutContext(Qt::WindowShortcut);
                // A shortcut works only while its action belongs to a widget, so actions not yet
                // on the form are added to it.
                if (!FForm.actions().contains(a))
                    FForm.addAction(a);
                break;
            }
}

void TCashKeys::Watch(QObject* Object)
{
    // Installing the same filter again does not double it: Qt moves it to the front, where it sees
    // events before filters installed earlier.
    Object->installEventFilter(this);
    for (QObject* child : Object->children())
        if (child->isWidgetType())
            Watch(child);
}

void TCashKeys::DeleteRowExecute()
{
    if (!FForm.Check()->IsOpen() || FForm.MainDS()->RecordCount() == 0)
        return;
    if (!FForm.GridHasFocus())
        return;
    TDataSet* rows = FForm.MainDS();
    // A row still being inserted is not stored yet, so it is abandoned instead of deleted.
    if (rows->State() == dsInsert)
        rows->Cancel();
    else
        rows->Delete();
}

// The paid sum is cleared for every key that arrives here, even outside the grid, before any test
// can return.
bool TCashKeys::FormKeyDown(QObject* Watched, int Key)
{
    FForm.ClearPaidSum();
    if (!FForm.IsGrid(Watched) || !FForm.Check()->IsOpen())
        return false;
    TDataSet* rows = FForm.MainDS();
    // Down appends only from the last row: with 5 rows, RecNo 5 starts a new one and RecNo 4 just
    // moves. While a row is being inserted, Down adds no further one; Insert has no such limit.
    const bool append = Key == Qt::Key_Insert
                        || (Key == Qt::Key_Down && rows->State() != dsInsert
                            && (rows->RecordCount() == 0 || rows->RecNo() == rows->RecordCount()));
    if (!append)
        return false;
    rows->Append();
    return true;
}

bool TCashKeys::FormKeyUp(int Key, Qt::KeyboardModifiers Modifiers)
{
    // The keypad modifier tells this asterisk from the one typed with Shift on the main keys,
    // which stays ordinary text.
    if (!FForm.F3Alternative || Key != Qt::Key_Asterisk || !(Modifiers & Qt::KeypadModifier)
        || (Modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)))
        return false;
    if (!FForm.ActionNew->isEnabled())
        return false;
    FForm.ActionNew->trigger();
    return true;
}

// Enter in a header field moves on to the grid and, if no row is being edited, opens a new one.
// Returning false leaves the key to the field itself.
bool TCashKeys::EnterKey(QObject* Watched)
{
    if (!FForm.IsHeaderInput(Watched))
        return false;
    // A code in the client field is scanned; a name opens the clients' chooser (the field's own Enter).
    const bool client = FForm.IsClientInput(Watched);
    const bool scanned = client && ClientFieldCode();
    if (client && !scanned)
        return false;
    if (FForm.isVisible() && FForm.FocusGrid()) {
        TDataSet* rows = FForm.MainDS();
        // After a scanned code no row is appended here, since the scanner has already handled the
        // input.
        if (!scanned && FForm.Check()->IsOpen() && rows->State() != dsEdit && rows->State() != dsInsert) {
            try {
                rows->Append();
            } catch (...) {
                // An append refused by the row checks leaves the grid as it is.
                LogCurrentException(QStringLiteral("appending a row after Enter"));
            }
        }
    }
    return true;
}

bool TCashKeys::ClientFieldCode()
{
    QString code = FForm.ClientTypedText().trimmed();
    const bool hasDigit = std::any_of(code.cbegin(), code.cend(), [](QChar c) { return c.isDigit(); });
    const bool oneWord = std::none_of(code.cbegin(), code.cend(), [](QChar c) { return c.isSpace(); });
    TCashScanner* scanner = TCashScanner::Of(FForm);
    // Counts as a code from 6 characters on, with at least one digit and no space: "A12345"
    // passes, while "12345" is too short and "Name 1985" has two words.
    if (!scanner || code.size() < 6 || !hasDigit || !oneWord)
        return false;
    // The field keeps no code: a client card sets the client itself.
    FForm.ClearClientText();
    scanner->TypedCode(code);
    return true;
}

bool TCashKeys::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::ChildAdded:
        // Watch also descends into the new widget's own children, so a panel added with its
        // contents is covered whole.
        if (QObject* child = static_cast<QChildEvent*>(Event)->child(); child && child->isWidgetType())
            Watch(child);
        break;
    case QEvent::KeyPress: {
        // Dialogs owned by the window keep their keys.
        if (auto* w = qobject_cast<QWidget*>(Watched); w && w->window() != FForm.window())
            break;
        auto* key = static_cast<QKeyEvent*>(Event);
        // Enter is tried first, so one consumed in a header field never reaches FormKeyDown and
        // leaves the paid sum alone.
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && EnterKey(Watched))
            return true;
        // Each key press is seen once, by the control that has it first.
        if (Watched == QApplication::focusWidget() || Watched == &FForm)
            return FormKeyDown(Watched, key->key());
        break;
    }
    case QEvent::KeyRelease: {
        if (auto* w = qobject_cast<QWidget*>(Watched); w && w->window() != FForm.window())
            break;
        auto* key = static_cast<QKeyEvent*>(Event);
        // Holding a key down produces repeated releases; skipping those starts one new check per
        // press.
        if (!key->isAutoRepeat() && (Watched == QApplication::focusWidget() || Watched == &FForm))
            return FormKeyUp(key->key(), key->modifiers());
        break;
    }
    case QEvent::MouseButtonPress:
        // Only clicks on the form's own surface count here; those on child controls have another
        // Watched.
        if (Watched == &FForm)
            FForm.ClearPaidSum();
        break;
    default:
        break;
    }
    return QObject::eventFilter(Watched, Event);
}
