// The pop-up menu items and menus that the grid's companions (layout saver, finder, bookmarks,
// table saver) add to a grid, so that they can be told apart from the window's own items.
#ifndef GRID_KMDBGRIDMENU_H
#define GRID_KMDBGRIDMENU_H

#include <QAction>
#include <QMenu>
#include <functional>

class TkmDBGrid;

class TkmCommonGridMenuItem : public QAction
{
    Q_OBJECT
public:
    using QAction::QAction;
    // The help topic of the command.
    int HelpContext = 0;
};

class TkmCommonGridPopupMenu : public QMenu
{
    Q_OBJECT
public:
    using QMenu::QMenu;
};

// Adds a companion's item to the grid's pop-up menu: into a new menu of the companion (owned by
// Owner, made by MakeMenu) when the grid has none, else at the end of the grid's menu, after a
// separator when that menu is the window's own, has items and does not end in a companion item.
void AddGridMenuItem(TkmDBGrid* Grid, TkmCommonGridMenuItem* Item,
                     const std::function<TkmCommonGridPopupMenu*()>& MakeMenu);
// Takes Owner's items (and separators it added) out of the grid's menu, or frees the menu when
// it is Owner's own.
void RemoveGridMenuItems(TkmDBGrid* Grid, QObject* Owner);

#endif // GRID_KMDBGRIDMENU_H
