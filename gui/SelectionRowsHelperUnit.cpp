/*
 * Keeps the set of marked rows of a data grid as a sorted list of key strings, and offers menu
 * items that change it. A key is the text of the key field or, without one, the record number.
 * Single marks go through SetIsSelected, whole-table changes through SetSelectionAll, and both end
 * in RefreshDataset, which repaints the grid. The helper is a child of the grid control, which is
 * how Grid and GetSelectionRowsHelper find their counterparts.
 */
#include "gui/SelectionRowsHelperUnit.h"

#include "core/Exception.h"
#include "gui/Forms.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmDBGridInterface.h"
#include "platform/dataset/DataSet.h"
#include "services/NoticeHook.h"

#include <QMenu>
#include <QWidget>
#include <algorithm>
#include <vector>

namespace {

// The grid companions' items (and the separator that goes with them) stand after the selection
// items.
bool IsCompanionItem(const QAction* a)
{
    // The class is compared by name, so its header is not needed here. An action without the
    // property gives an invalid QVariant, which reads as false.
    return a->inherits("TkmCommonGridMenuItem") || a->property("kmGridSeparator").toBool();
}

template <typename T>
T* FindItemOfClass(const QMenu* Menu)
{
    for (QAction* a : Menu->actions())
        if (auto* item = qobject_cast<T*>(a))
            return item;
    return nullptr;
}

} // namespace

TSelectionRowsHelper::TSelectionRowsHelper(QObject* AOwner, const QString& pKeyFieldName, bool pGenMenu)
    : QObject(AOwner)
{
    // Checked before anything is set up, since the other methods reach the grid through this
    // parent.
    if (!DataGridOf(AOwner))
        throw Exception(QStringLiteral("Owner должен быть элементом класса TCustomDBGrid"));
    FKeyFieldname = pKeyFieldName;
    // Find, used for every lookup, and the set operations in SetSelectionAll depend on the list
    // being sorted.
    FDS.SetSorted(true);
    if (pGenMenu)
        GenPopupMenu();
}

// Looked up from the parent on each call instead of being stored; callers must expect nullptr.
IkmDataGrid* TSelectionRowsHelper::Grid() const
{
    return DataGridOf(parent());
}

// Tells the user why nothing can be done, with separate notices for a missing and a closed table,
// and returns nullptr in both cases.
TDataSet* TSelectionRowsHelper::CheckTable() const
{
    TDataSet* ds = Grid() ? Grid()->GridDataSet() : nullptr;
    if (!ds) {
        ShowNotice(QStringLiteral("Таблица не указана"), QStringLiteral(" "), -1, nkWarning);
        return nullptr;
    }
    if (!ds->Active()) {
        ShowNotice(QStringLiteral("Таблица не открыта"), QStringLiteral(" "), -1, nkWarning);
        return nullptr;
    }
    return ds;
}

// Without a key field the mark belongs to a position, not to a record: after a re-sort the same
// number can stand for another row.
QString TSelectionRowsHelper::CurrentKey(TDataSet* DS, const QString& KeyField) const
{
    if (KeyField.isEmpty())
        return QString::number(DS->RecNo());
    return DS->FieldByName(KeyField)->AsString();
}

// An empty ID means the current row. The answer is false as well when there is no open table.
bool TSelectionRowsHelper::GetIsSelected(const QString& ID)
{
    TDataSet* ds = CheckTable();
    if (!ds)
        return false;
    int index = 0;
    return FDS.Find(ID.isEmpty() ? CurrentKey(ds, FKeyFieldname) : ID, index);
}

void TSelectionRowsHelper::SetIsSelected(const QString& ID, bool Value)
{
    TDataSet* ds = CheckTable();
    if (!ds)
        return;
    const QString key = ID.isEmpty() ? CurrentKey(ds, FKeyFieldname) : ID;
    int index = 0;
    const bool marked = FDS.Find(key, index);
    // Leaving early when the state already fits prevents a second copy of the key, a Delete with
    // an index that matched nothing, and a needless repaint.
    if (marked == Value)
        return;
    if (Value)
        FDS.Add(key);
    else
        FDS.Delete(index);
    RefreshDataset();
}

void TSelectionRowsHelper::InvertSelection(const QString& ID)
{
    SetIsSelected(ID, !GetIsSelected(ID));
}

// Combines the keys of all rows with the existing marks. With 2 and 5 marked and rows 1, 2, 3 in
// the table, stAll gives 1, 2, 3, 5, stNone leaves 5, and stInvert gives 1, 3, 5: marks of keys
// absent from the table survive each time. A missing or closed table changes no marks and shows no
// notice.
void TSelectionRowsHelper::SetSelectionAll(TSelectionType SelType, const QString& pKeyFieldName)
{
    TDataSet* ds = Grid() ? Grid()->GridDataSet() : nullptr;
    if (ds && ds->Active()) {
        ds->DisableControls();
        try {
            // The field passed in replaces the helper's own key field for this call only;
            // GetIsSelected goes on using FKeyFieldname for the current row.
            const QString keyField = pKeyFieldName.isEmpty() ? FKeyFieldname : pKeyFieldName;
            TField* field = keyField.isEmpty() ? nullptr : ds->FieldByName(keyField);
            // Must come before RecordCount, so that rows not yet fetched are counted and read too.
            ds->FetchAll();
            // The keys of every row, read without moving the cursor (the cursor stays where it is,
            // as the remembered record number would put it back).
            const int rows = ds->RecordCount();
            std::vector<QString> keys;
            keys.reserve(size_t(rows));
            for (int row = 0; row < rows; ++row) {
                if (!field) {
                    // Rows are counted from 0 here, while CurrentKey uses RecNo; adding 1 makes
                    // the first row "1" in this list.
                    keys.push_back(QString::number(row + 1));
                    continue;
                }
                TDataSet::TRowScope scope(ds, row);
                keys.push_back(field->AsString());
            }
            // The set algorithms need both ranges ordered by the same comparison, so the list's
            // own CompareStrings is used instead of QString's operator.
            const auto less = [this](const QString& a, const QString& b) { return FDS.CompareStrings(a, b) < 0; };
            std::sort(keys.begin(), keys.end(), less);
            // Repeated keys would spoil the inversion: with 7 marked and two rows of key 7, the
            // symmetric difference would keep one 7, and the mark would stay.
            keys.erase(std::unique(keys.begin(), keys.end(),
                                   [this](const QString& a, const QString& b) { return FDS.CompareStrings(a, b) == 0; }),
                       keys.end());
            std::vector<QString> marked;
            marked.reserve(size_t(FDS.Count()));
            for (int i = 0; i < FDS.Count(); ++i)
                marked.push_back(FDS[i]);
            std::vector<QString> result;
            switch (SelType) {
            case TSelectionType::stAll:
                std::set_union(marked.begin(), marked.end(), keys.begin(), keys.end(), std::back_inserter(result), less);
                break;
            case TSelectionType::stNone:
                std::set_difference(marked.begin(), marked.end(), keys.begin(), keys.end(), std::back_inserter(result),
                                    less);
                break;
            case TSelectionType::stInvert:
                std::set_symmetric_difference(marked.begin(), marked.end(), keys.begin(), keys.end(),
                                              std::back_inserter(result), less);
                break;
            }
            // Added in order, each key goes to the end of the sorted list.
            FDS.Clear();
            for (const QString& key : result)
                FDS.Add(key);
        } catch (...) {
            // Every DisableControls needs its EnableControls, or the grid would stay frozen after
            // an error. An error while the keys are being read leaves the old marks intact, as the
            // list is replaced only at the end.
            ds->EnableControls();
            throw;
        }
        // Has to precede RefreshDataset, which does nothing while the controls are disabled.
        ds->EnableControls();
    }
    RefreshDataset();
}

// Drops every mark, including those of keys absent from the table, which SetSelectionAll with
// stNone keeps. It does not repaint the grid.
void TSelectionRowsHelper::Clear()
{
    FDS.Clear();
}

QStringList TSelectionRowsHelper::GetSelectionIDArray() const
{
    QStringList result;
    result.reserve(FDS.Count());
    for (int i = 0; i < FDS.Count(); ++i)
        result << FDS[i];
    return result;
}

// Has one entry for each mark, in the order of GetSelectionIDArray. Text that is no 64-bit integer
// becomes 0 instead of being left out: " 42 " gives 42, "A7" gives 0.
QVector<qint64> TSelectionRowsHelper::GetSelectionIDInt64Arr() const
{
    QVector<qint64> result;
    result.reserve(FDS.Count());
    for (int i = 0; i < FDS.Count(); ++i) {
        bool ok = false;
        const qint64 v = FDS[i].trimmed().toLongLong(&ok);
        result << (ok ? v : 0);
    }
    return result;
}

// Only schedules a repaint; no data is read again.
void TSelectionRowsHelper::RefreshDataset()
{
    IkmDataGrid* grid = Grid();
    if (!grid || !grid->GridDataSet() || grid->GridDataSet()->ControlsDisabled())
        return;
    if (QWidget* w = grid->GridControl()) {
        w->update();
        // In a Qt scroll area the contents are shown by the viewport, a child of the control, so
        // the direct children are updated as well.
        for (QWidget* child : w->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
            child->update();
    }
}

// Adds the selection items to the grid's popup menu, making the menu first when there is none. A
// handler passed in replaces the built-in action of its item. The call can be repeated: the
// delimiter and items already there are kept, with the handlers they have.
void TSelectionRowsHelper::GenPopupMenu(TSelectionNotifyEvent MethodSelect, TSelectionNotifyEvent MethodSelectAll,
                                        TSelectionNotifyEvent MethodDeSelect,
                                        TSelectionNotifyEvent MethodInvertSelection)
{
    IkmDataGrid* grid = Grid();
    if (!grid)
        return;
    QMenu* menu = grid->GridPopupMenu();
    if (!menu) {
        menu = new QMenu(grid->GridControl());
        grid->SetGridPopupMenu(menu);
    }
    auto* delimiter = FindItemOfClass<TNSelectionDelimiterMenuItem>(menu);
    if (!delimiter) {
        delimiter = new TNSelectionDelimiterMenuItem(QStringLiteral("-"), menu);
        delimiter->setSeparator(true);
        QAction* before = nullptr;
        for (QAction* a : menu->actions())
            if (IsCompanionItem(a)) {
                before = a;
                break;
            }
        // With no companion item in the menu, before is nullptr and insertAction appends the
        // delimiter at the end.
        menu->insertAction(before, delimiter);
    }
    // Moves p to the last selection item behind the delimiter. In a menu of Copy, delimiter, one
    // selection item and a companion, the delimiter is at 1 and p becomes 2, so new items go in at
    // 3, before the companion.
    int p = int(menu->actions().indexOf(delimiter));
    while (p + 1 < menu->actions().size() && qobject_cast<TNSelectionRowsHelper*>(menu->actions().at(p + 1)))
        ++p;

    // The built-in actions begin with the table check.
    auto builtIn = [this](std::function<void()> Work) {
        return [this, Work](QObject*) {
            if (!CheckTable())
                return;
            Work();
        };
    };
    auto wholeSet = [this, builtIn](TSelectionType Type) {
        return builtIn([this, Type] {
            TWaitCursor wait;
            SetSelectionAll(Type);
        });
    };
    struct ItemDef
    {
        const QMetaObject* Class;
        QString Caption;
        QString Shortcut;
        TSelectionNotifyEvent Handler;
        TSelectionNotifyEvent Default;
    };
    const ItemDef defs[] = {
        {&TNSelectMenuItem::staticMetaObject, QStringLiteral("Выделить позицию"), QStringLiteral("Alt+S"),
         MethodSelect, builtIn([this] { InvertSelection(QString()); })},
        {&TNSelectAllMenuItem::staticMetaObject, QStringLiteral("Выделить все"), QStringLiteral("Ctrl+A"),
         MethodSelectAll, wholeSet(TSelectionType::stAll)},
        {&TNDeSelectAllMenuItem::staticMetaObject, QStringLiteral("Снять пометки с выделенных"), QString(),
         MethodDeSelect, wholeSet(TSelectionType::stNone)},
        {&TNInvertSelectionMenuItem::staticMetaObject, QStringLiteral("Инвертировать выделенные"), QString(),
         MethodInvertSelection, wholeSet(TSelectionType::stInvert)},
    };
    for (const ItemDef& def : defs) {
        bool owned = false;
        // The exact class is compared, so an item of a derived class does not count as present.
        for (QObject* child : menu->children())
            if (child->metaObject() == def.Class) {
                owned = true;
                break;
            }
        if (owned)
            continue;
        QAction* item = nullptr;
        if (def.Class == &TNSelectMenuItem::staticMetaObject)
            item = new TNSelectMenuItem(def.Caption, menu);
        else if (def.Class == &TNSelectAllMenuItem::staticMetaObject)
            item = new TNSelectAllMenuItem(def.Caption, menu);
        else if (def.Class == &TNDeSelectAllMenuItem::staticMetaObject)
            item = new TNDeSelectAllMenuItem(def.Caption, menu);
        else
            item = new TNInvertSelectionMenuItem(def.Caption, menu);
        if (!def.Shortcut.isEmpty()) {
            item->setShortcut(QKeySequence(def.Shortcut));
            // The shortcut works only while the grid or one of its children has the focus, so
            // grids in the same window do not compete for it. For this the action must also be
            // added to the grid control, not just to the menu.
            item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
            if (QWidget* w = grid->GridControl())
                w->addAction(item);
        }
        // The table check is part of the default only; a handler passed in has to make its own.
        const TSelectionNotifyEvent handler = def.Handler ? def.Handler : def.Default;
        // With the helper as context, the connection ends when the helper is destroyed, so the
        // captured this is not used after that. Exceptions are caught here because Qt does not
        // support them leaving a slot.
        connect(item, &QAction::triggered, this, [this, handler, item] {
            try {
                handler(item);
            } catch (const std::exception& e) {
                ApplicationHandleException(this, e);
            }
        });
        const QList<QAction*> actions = menu->actions();
        // Inserts right behind p, and p then moves on to the new item, so the items keep the order
        // of defs.
        menu->insertAction(p + 1 < actions.size() ? actions.at(p + 1) : nullptr, item);
        ++p;
    }
}

// Searches direct children only, so a helper belonging to a grid nested inside Control is not
// returned. A null Control counts as not found: it gives nullptr, or the exception when
// RaiseIfMissing is set.
TSelectionRowsHelper* GetSelectionRowsHelper(QObject* Control, bool RaiseIfMissing)
{
    TSelectionRowsHelper* helper =
        Control ? Control->findChild<TSelectionRowsHelper*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
    if (!helper && RaiseIfMissing)
        throw Exception(QStringLiteral("GetSelectionRowsHelper: искомый объект типа TSelectionRowsHelper не найден"));
    return helper;
}
