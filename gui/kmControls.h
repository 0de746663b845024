// The toolbox with which windows find their forms, components and controls, open windows in the
// MDI or single-window interface, disable and restore groups of controls, build menus (default
// items, the window list), and move or size controls with their container. Main thread only.
//
// Classes are given by their meta-objects (&TSomeForm::staticMetaObject); an object is of a class
// when its class is that class or a descendant. The routines of this unit that read ini files
// (script menu items, control-bar bands) are in gui/kmControlsIni.h.
#ifndef GUI_KMCONTROLS_H
#define GUI_KMCONTROLS_H

#include "core/TStringList.h"
#include "gui/Forms.h"

#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <climits>
#include <functional>

class QAction;
class QMenu;
class QToolBar;

using TClassList = QList<const QMetaObject*>;

// --- finders (nullptr or -1 when nothing matches; they never raise) -----------------------------

// The first form of AllForms of the class, visible when VisibleOnly, coming after After among
// the matching forms (the first match when After is nullptr; nullptr when After is not a match).
TForm* FindFormByClass(const QMetaObject* FormClass, const TForm* After = nullptr, bool VisibleOnly = false);
template <class T>
T* FindFormByClass(const TForm* After = nullptr, bool VisibleOnly = false)
{
    return static_cast<T*>(FindFormByClass(&T::staticMetaObject, After, VisibleOnly));
}
// The same by class name, compared without case; the exact class, not descendants.
TForm* FindFormByClassName(const QString& ClassName, const TForm* After = nullptr, bool VisibleOnly = false);
// The first component owned by Owner (OwnedComponents) of one of the classes, named Name (without
// case) when Name is given, coming after After in Owner's list when After is given.
QObject* FindComponentOfClass(const QObject* Owner, const TClassList& Classes, const QObject* After = nullptr,
                              const QString& Name = QString());
// For every component of Root of one of OwnerClasses, in order: the first component it owns of
// one of Classes; the first such hit.
QObject* FindNestedComponent(const QObject* Root, const TClassList& Classes, const TClassList& OwnerClasses);
// Parent's child controls in order, descending when Recursive (a child before its own children):
// the first of one of the classes, with the Tag (any when INT_MAX), named Name (without case) when
// Name is given, after After in the walk when After is given.
QWidget* FindChildControl(const QWidget* Parent, const TClassList& Classes, bool Recursive,
                          const QWidget* After = nullptr, const QString& Name = QString(), qintptr Tag = INT_MAX);
int IndexOfControl(const QWidget* Control, const QList<QWidget*>& Controls);
// Index of the first class the object belongs to.
int IndexOfComponentClass(const QObject* Component, const TClassList& Classes);
QObject* CoalesceComponent(QObject* A, QObject* B);
// The controls placed directly on Parent, in order (child widgets that are not windows).
QList<QWidget*> ChildControls(const QWidget* Parent);
// The main form's MDI children in creation order.
QList<TForm*> MDIChildren();

// --- enabling -------------------------------------------------------------------------------------

// Modes of the enabling routines.
enum TEnableMode {
    emDisable = 0, emEnable = 1, emRememberDisable = 2, emRememberEnable = 3, emRestore = 4
};

// Marks a control whose enabled state was remembered: owned by the control (one at most), the
// state in Tag (1 enabled, 0 disabled).
class TOldEnabledFlag : public QObject
{
    Q_OBJECT
public:
    explicit TOldEnabledFlag(QObject* AOwner) : QObject(AOwner) {}
    int Tag = 0;
};

void SetChildControlsEnabled(QWidget* Parent, int Mode, bool Recursive);
void SetChildControlsEnabledOfClasses(QWidget* Parent, int Mode, const TClassList& Include, bool Recursive);
void SetChildControlsEnabledEx(QWidget* Parent, int Mode, const TClassList& Include, const TClassList& Exclude,
                               bool Recursive);
// Skips (and does not descend into) a child outside Include (when not empty), of a class in
// ExcludeClasses or among ExcludeControls.
void SetChildControlsEnabledCore(QWidget* Parent, int Mode, const TClassList& Include,
                                 const TClassList& ExcludeClasses, const QList<QWidget*>& ExcludeControls,
                                 bool Recursive);

// --- forms and windows ----------------------------------------------------------------------------

using TFormFactory = std::function<TForm*(QWidget* Owner)>;

// Under a wait cursor creates a new form with Owner (nullptr: the application), shows it when Show
// (and it is not visible), minimises it when Minimize, then UpdateVisibleForms.
TForm* CreateAndShowForm(const TFormFactory& Create, QWidget* Owner = nullptr, bool Show = true,
                         bool Minimize = false);
template <class T>
T* CreateAndShowForm(QWidget* Owner = nullptr, bool Show = true, bool Minimize = false)
{
    return static_cast<T*>(CreateAndShowForm([](QWidget* o) -> TForm* { return new T(o); }, Owner, Show, Minimize));
}
// With a main form: an MDI child in an MDI application, a window of its own otherwise.
void AdjustMDIChildStyle(TForm* Form);
// Shows the form (restoring it when minimised) and makes it the active window: the active child of
// its MDI area, or the active window of its own.
void BringFormToFront(TForm* Form);
bool IsMDIApplication();
// Not nullptr, not the main form, not placed in a host, with a caption.
bool IsTopLevelCaptionedForm(const TForm* Form);
// The first MDI child that is not minimised decides.
bool IsMDIChildMaximized();
// The MDI area's height (width) in an MDI application with a visible main form, else the work
// area's.
int GetMDIClientHeight();
int GetMDIClientWidth();
// Every visible form that is not an MDI child paints itself at once.
void UpdateVisibleForms();
void CascadeForms();
void TileForms();
void CloseAllForms();
// Rebuilds the items named "NAUTO_..." of MenuItem: the MDI children, then the other captioned
// windows, numbered.
void FillWindowListMenu(QMenu* MenuItem);
struct TClickHelper
{
    // The click of a window-list item: brings its form up.
    static void ShowEvent(QObject* Sender);
};
// (PostMessageToAllForms is in core/WinMessages.h.)
// The live form with the handle; nullptr when none.
TForm* FindFormByHandle(HWND Handle);

// --- menus, actions and buttons ---------------------------------------------------------------

// The item becomes the default item of the menus it is in.
void SetMenuItemDefault(QAction* Item);
int GetDefaultMenuItemIndex(const QMenu* MenuItem, bool FirstWhenNone);
void SetDefaultMenuItemIndex(QMenu* MenuItem, int Index, bool FirstWhenOutOfRange);
bool HasCheckedItem(const QMenu* MenuItem, bool VisibleOnly);
// A tool button: its menu's default item, its menu opened below it when the menu has none, or the
// button itself when it has no menu. Anything else raises.
void ClickDropdownBtn(QObject* Button);
void HideRedundantSeparators(QMenu* MenuItem);
// Appends the actions to the tool bar; a nullptr element adds a separator.
void AddActionsToActionToolBar(QToolBar* Bar, const QList<QAction*>& Actions);

// --- geometry ---------------------------------------------------------------------------------

// Bits of What and Halves.
constexpr int chLeft = 1, chTop = 2, chWidth = 4, chHeight = 8;

// A control's geometry when it was attached.
class TControlCoordHelper : public QObject
{
    Q_OBJECT
public:
    // AOwner must be a control.
    explicit TControlCoordHelper(QObject* AOwner);
    void SaveParams();

    int FirstWidth() const { return FFirstWidth; }
    int FirstTop() const { return FFirstTop; }
    int FirstHeight() const { return FFirstHeight; }
    int FirstLeft() const { return FFirstLeft; }
    int FirstClientWidth() const { return FFirstClientWidth; }
    int FirstClientHeight() const { return FFirstClientHeight; }

private:
    int FFirstWidth = 0, FFirstTop = 0, FFirstHeight = 0, FFirstLeft = 0;
    int FFirstClientWidth = 0, FFirstClientHeight = 0;
};

// A layout of the control's parent (or one nested in it) places the control: it is aligned.
bool PlacedByLayout(const QWidget* Control);
// Attaches (or refreshes) a helper on the control and, depth first, on every child control.
void AttachCoordHelpers(QWidget* Control);
// Moves or sizes Control by the growth of Container (its parent when nullptr) since both got
// their helpers; a bit in Halves halves that move.
void ApplyCoordHelper(QWidget* Control, QWidget* Container = nullptr, int What = 0, int Halves = 0);
void ApplyCoordHelperToChildren(QWidget* Parent, const QList<QWidget*>& Exclude, QWidget* Container, int What,
                                int Halves);

// Drags a control with the left mouse button: Attach makes the two methods its mouse handlers.
class TMoverMouse : public QObject
{
    Q_OBJECT
public:
    int OldX = 0, OldY = 0;

    void GetMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::MouseButtons Buttons, int X, int Y);
    void GetMouseMove(QObject* Sender, Qt::MouseButtons Buttons, int X, int Y);
    void Attach(QWidget* Control);

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;
};
TMoverMouse* MoverMouse();

// --- timing ---------------------------------------------------------------------------------------

// The current tick count, as decimal text, under Name in TickCounts.
void RememberTickCount(const QString& Name);
TStringList& TickCounts();

#endif // GUI_KMCONTROLS_H
