// The pop-up menu items and menus that the grid's companions (layout saver, finder, bookmarks,
// table saver) add to a grid, so that they can be told apart from the window's own items.
#ifndef GRID_KMDBGRIDMENU_H
#define GRID_KMDBGRIDMENU_H

#include <QAction>
#include <QList>
#include <QMenu>
#include <QPointer>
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


// What the grid's companions (finder, bookmarks, table saver) share: the grid they serve
// (ThisGrid), whether they add their commands to its pop-up menu (AutoPopup), and the one-time
// loading. Created with a data grid as owner, that grid is ThisGrid.
class TkmGridCompanion : public QObject
{
    Q_OBJECT
public:
    explicit TkmGridCompanion(QObject* AOwner);
    ~TkmGridCompanion() override;

    TkmDBGrid* ThisGrid() const;
    void SetThisGrid(TkmDBGrid* Grid);
    bool AutoPopup() const { return m_autoPopup; }
    void SetAutoPopup(bool Value) { m_autoPopup = Value; }
    bool IsLoaded() const { return m_loaded; }
    // First time only: adds the commands unless another companion of the kind shows them.
    void Loaded();

protected:
    // Whether the commands may be added now (the table saver adds its own conditions).
    virtual bool CanAddCommands() const { return m_autoPopup; }
    // The companion of the same kind that Grid owns; nullptr when none.
    virtual TkmGridCompanion* GridOwnCompanion(TkmDBGrid* Grid) const = 0;
    // Creates the items (owned by this) and adds them by AddItem.
    virtual void AddCommands() = 0;
    // Adds an item to the grid's menu; its short cut works on the grid as well.
    void AddItem(TkmCommonGridMenuItem* Item, const std::function<TkmCommonGridPopupMenu*()>& MakeMenu);
    // A short cut of an item inside a submenu.
    void AddShortcut(QAction* Item);
    void RemoveCommands();

private:
    QPointer<TkmDBGrid> m_grid;
    bool m_autoPopup = true;
    bool m_loaded = false;
    QList<QPointer<QAction>> m_items;
};

#endif // GRID_KMDBGRIDMENU_H
