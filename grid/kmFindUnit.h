// The grid's finder: searches the grid's dataset for a text, column by column and record by
// record, in the non-modal find dialog, continuing from the other end of the table on request.
#ifndef GRID_KMFINDUNIT_H
#define GRID_KMFINDUNIT_H

#include "grid/kmDBGrid.h"
#include "grid/kmDBGridMenu.h"
#include "grid/kmFindDialogUnit.h"

#include <QPointer>

class TkmFinderMenuItem : public TkmCommonGridMenuItem
{
    Q_OBJECT
public:
    using TkmCommonGridMenuItem::TkmCommonGridMenuItem;
};

class TkmFinderPopupMenu : public TkmCommonGridPopupMenu
{
    Q_OBJECT
public:
    using TkmCommonGridPopupMenu::TkmCommonGridPopupMenu;
};

class TkmFinder : public TkmGridCompanion
{
    Q_OBJECT
public:
    explicit TkmFinder(QObject* AOwner);
    ~TkmFinder() override;

    // Opens the find dialog for the grid.
    void Execute();
    TkmFindDialogForm* Dialog() const { return FDialog; }
    // The grid's options when the dialog was opened.
    TDBGridOptions OldOptions;

protected:
    TkmGridCompanion* GridOwnCompanion(TkmDBGrid* Grid) const override;
    void AddCommands() override;

private:
    friend class TkmFindDialogForm;
    void DialogGone();
    QPointer<TkmFindDialogForm> FDialog;
};

#endif // GRID_KMFINDUNIT_H
