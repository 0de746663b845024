// The editor of the user menus: one variant (main or additional, in the user-menu folder or in the
// file store) as a tree of entries that the administrator adds, edits, deletes and moves, saved
// back to the variant it came from; the menu bar's user menus are rebuilt after each save.
#ifndef SCRIPTING_FORMS_EDITUSRMENUUNIT_H
#define SCRIPTING_FORMS_EDITUSRMENUUNIT_H

#include "gui/Forms.h"
#include "scripting/forms/UsrMenuUnit.h"

#include <QDialog>
#include <QPointer>

class QAction;
class QCheckBox;
class QComboBox;
class QLineEdit;
class QMenu;
class QMenuBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TToolBar;
class TkmFormSaver;

// The dialog of one entry.
class TEditUSRMenuItemForm : public QDialog
{
    Q_OBJECT
public:
    explicit TEditUSRMenuItemForm(QWidget* Parent = nullptr);
    // The fields from an entry and back (an empty name becomes "-"); sub-entries are not touched.
    void SetItem(const TUsrMenuItem& Item);
    void GetItem(TUsrMenuItem& Item) const;

    QLineEdit* EditName = nullptr;
    QLineEdit* EditScript = nullptr;
    QPushButton* BtnScript = nullptr;
    QLineEdit* EditProc = nullptr;
    QLineEdit* EditGroups = nullptr;
    QCheckBox* CheckFreeScript = nullptr;
    QPushButton* BtnAccept = nullptr;
    QPushButton* BtnCancel = nullptr;
};

class TEditUsrMenuForm : public TForm
{
    Q_OBJECT
public:
    // The editor of the user menus of MainMenu (rebuilt after a save before or after Anchor).
    TEditUsrMenuForm(QMenuBar* MainMenu, QAction* Anchor, bool InsertBefore, QWidget* Owner = nullptr);

    QComboBox* VariantBox = nullptr;
    TToolBar* ToolBar1 = nullptr;
    QTreeWidget* Tree = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction* ActionAdd = nullptr;
    QAction* ActionEdit = nullptr;
    QAction* ActionDelete = nullptr;
    QAction* ActionUp = nullptr;
    QAction* ActionDown = nullptr;
    QAction* ActionIn = nullptr;
    QAction* ActionOut = nullptr;
    QAction* ActionSave = nullptr;

    // The sources of the variant choices, in the chooser's order.
    QList<TUsrMenuSource> Variants() const { return FVariants; }
    bool Changed() const { return FChanged; }
    // Loads the variant at that position of the chooser.
    void LoadVariant(int Index);
    // Writes the tree to the variant loaded last and rebuilds the menu bar's user menus.
    void Save();
    // The tree's entries.
    TUsrMenuItems Items() const;

    void ActionAddExecute();
    void ActionEditExecute();
    void ActionDeleteExecute();
    void ActionUpExecute();
    void ActionDownExecute();
    void ActionInExecute();
    void ActionOutExecute();

private:
    void BuildControls();
    void VariantChanged(int Index);
    void FormCloseQuery(bool& CanClose);
    void SetChanged();
    QTreeWidgetItem* AddNode(QTreeWidgetItem* Parent, const TUsrMenuItem& Item);
    void SelectNode(QTreeWidgetItem* Node);

    QPointer<QMenuBar> FMainMenu;
    QPointer<QAction> FAnchor;
    bool FInsertBefore = true;
    QList<TUsrMenuSource> FVariants;
    int FLoaded = -1;
    bool FChanged = false;
    TkmFormSaver* FormSaver = nullptr;
};

// Opens the editor (non-modal, owned by the application) for the menu bar's user menus.
TEditUsrMenuForm* ShowEditUserMenu(QMenuBar* MainMenu, QAction* Anchor, bool InsertBefore);

#endif // SCRIPTING_FORMS_EDITUSRMENUUNIT_H
