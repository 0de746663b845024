/*
 * Puts companions' commands into a grid's pop-up menu and takes them out again. Items and
 * separators have their companion as parent, and a menu made for a companion names it in a
 * property; removal goes by these two marks. A companion adds its commands once in Loaded and
 * again when it is moved to another grid.
 */
#include "grid/kmDBGridMenu.h"

#include "grid/kmDBGrid.h"

#include "gui/Forms.h"

void AddGridMenuItem(TkmDBGrid* Grid, TkmCommonGridMenuItem* Item,
                     const std::function<TkmCommonGridPopupMenu*()>& MakeMenu)
{
    if (!Grid || !Item)
        return;
    QMenu* menu = Grid->PopupMenu();
    if (!menu) {
        menu = MakeMenu();
        // The owner is taken from the item's parent, so items must be created with their companion
        // as parent.
        menu->setProperty("kmGridMenuOwner", QVariant::fromValue<QObject*>(Item->parent()));
        Grid->SetPopupMenu(menu);
    } else if (!qobject_cast<TkmCommonGridPopupMenu*>(menu) && !menu->actions().isEmpty()
               && !qobject_cast<TkmCommonGridMenuItem*>(menu->actions().constLast())) {
        // The window's own menu: the companions' items follow a separator that goes with them.
        auto* separator = new QAction(Item->parent());
        separator->setSeparator(true);
        separator->setProperty("kmGridSeparator", true);
        menu->addAction(separator);
    }
    menu->addAction(Item);
}

void RemoveGridMenuItems(TkmDBGrid* Grid, QObject* Owner)
{
    if (!Grid)
        return;
    QMenu* menu = Grid->PopupMenu();
    if (!menu)
        return;
    if (menu->property("kmGridMenuOwner").value<QObject*>() == Owner) {
        // The grid lets go of the menu before it is freed. The menu does not own the actions added
        // to it, so they outlive it.
        Grid->SetPopupMenu(nullptr);
        delete menu;
        return;
    }
    // The loop runs over a copy of the action list, so removing actions does not disturb it.
    for (QAction* a : menu->actions())
        if (a->parent() == Owner) {
            menu->removeAction(a);
            delete a;
        }
}

// ---- TkmGridCompanion -------------------------------------------------------------------------

TkmGridCompanion::TkmGridCompanion(QObject* AOwner)
    : QObject(AOwner)
{
    if (auto* grid = qobject_cast<TkmDBGrid*>(AOwner))
        m_grid = grid;
}

TkmGridCompanion::~TkmGridCompanion()
{
    if (m_grid && (parent() == m_grid.data() || OwnerForm(this)))
        RemoveCommands();
}

void TkmGridCompanion::Loaded()
{
    if (m_loaded)
        return;
    m_loaded = true;
    if (!m_grid || !CanAddCommands())
        return;
    // A companion placed outside the grid gives way to the one the grid owns, if that one shows
    // its commands.
    if (parent() != m_grid.data()) {
        const TkmGridCompanion* own = GridOwnCompanion(m_grid);
        if (own && own->AutoPopup())
            return;
    }
    AddCommands();
}

TkmDBGrid* TkmGridCompanion::ThisGrid() const { return m_grid; }

void TkmGridCompanion::SetThisGrid(TkmDBGrid* Grid)
{
    if (Grid == m_grid)
        return;
    if (!Grid) {
        m_grid = nullptr;
        return;
    }
    // The old commands must go while m_grid still names the old grid. Before loading, only the
    // pointer changes and Loaded adds the commands later.
    if (Grid != parent() && m_loaded && CanAddCommands()) {
        RemoveCommands();
        m_grid = Grid;
        AddCommands();
    } else {
        m_grid = Grid;
    }
}

void TkmGridCompanion::AddItem(TkmCommonGridMenuItem* Item, const std::function<TkmCommonGridPopupMenu*()>& MakeMenu)
{
    AddGridMenuItem(m_grid, Item, MakeMenu);
    AddShortcut(Item);
    m_items << Item;
}

void TkmGridCompanion::AddShortcut(QAction* Item)
{
    m_items << Item;
    if (!m_grid || Item->shortcut().isEmpty())
        return;
    // The short cut works only while the grid or a child has the focus, so several grids in a
    // window can share it.
    Item->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    m_grid->addAction(Item);
}

void TkmGridCompanion::RemoveCommands()
{
    RemoveGridMenuItems(m_grid, this);
    // An item already deleted with the menu entries, or listed twice, reads as null here, and
    // deleting null does nothing.
    for (const QPointer<QAction>& item : std::as_const(m_items))
        delete item.data();
    m_items.clear();
}
