#include "grid/kmDBGridMenu.h"

#include "grid/kmDBGrid.h"

void AddGridMenuItem(TkmDBGrid* Grid, TkmCommonGridMenuItem* Item,
                     const std::function<TkmCommonGridPopupMenu*()>& MakeMenu)
{
    if (!Grid || !Item)
        return;
    QMenu* menu = Grid->PopupMenu();
    if (!menu) {
        menu = MakeMenu();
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
        Grid->SetPopupMenu(nullptr);
        delete menu;
        return;
    }
    for (QAction* a : menu->actions())
        if (a->parent() == Owner) {
            menu->removeAction(a);
            delete a;
        }
}
