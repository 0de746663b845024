/*
 * Finds, enables, arranges and lists forms and child controls. The finders walk the forms, owned
 * components or child controls in order, and their After argument resumes a search behind an
 * earlier hit. Window functions branch on IsMDIApplication: in MDI mode they go through the main
 * form's QMdiArea, otherwise they handle the forms directly. Remembered state hangs on the
 * controls as child objects, TOldEnabledFlag for enabling and TControlCoordHelper for geometry.
 * Remembering must therefore come before restoring, and AttachCoordHelpers before
 * ApplyCoordHelper.
 */
#include "gui/kmControls.h"

#include "core/CoreHints.h"
#include "core/Exception.h"
#include "gui/kmCursorUnit.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QLayout>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenu>
#include <QMouseEvent>
#include <QScreen>
#include <QToolBar>
#include <QToolButton>

namespace {

bool isOfClass(const QObject* o, const QMetaObject* cls)
{
    // Derived classes match too; a null object or class does not match.
    return o && cls && o->metaObject()->inherits(cls);
}

bool isOfAny(const QObject* o, const TClassList& classes)
{
    // An empty list matches nothing, so a finder called with no classes finds nothing. Callers
    // that want "no filter" have to test for the empty list themselves.
    for (const QMetaObject* c : classes)
        if (isOfClass(o, c))
            return true;
    return false;
}

// Reads the control's own setting. isEnabled() would also be false for a control that is merely
// inside a disabled parent, and restoring from that would disable it for good.
bool ownEnabled(const QWidget* w) { return !w->testAttribute(Qt::WA_ForceDisabled); }

void setOwnEnabled(QWidget* w, bool enabled)
{
    w->setEnabled(enabled);
    w->update();
}

// Depth-first walk of the child controls; stops when visit returns true.
bool walkControls(const QWidget* parent, bool recursive, const std::function<bool(QWidget*)>& visit)
{
    // A control is visited before its children, and a true result ends the walk at every level of
    // the recursion.
    for (QWidget* child : ChildControls(parent)) {
        if (visit(child))
            return true;
        if (recursive && walkControls(child, true, visit))
            return true;
    }
    return false;
}

bool isMdiChild(const TForm* f) { return f && f->SubWindow(); }

QString windowListTitle(const TForm* f)
{
    QString title;
    // Falls back from the caption to the object name to the class, told apart by brackets:
    // "Orders", "[OrdersForm]" or "{TOrdersForm}". Names made only of blanks count as missing.
    if (!f->Caption().trimmed().isEmpty())
        title = f->Caption();
    else if (!f->objectName().trimmed().isEmpty())
        title = u'[' + f->objectName() + u']';
    else
        title = u'{' + QString::fromLatin1(f->metaObject()->className()) + u'}';
    if (!f->isVisible())
        title += QStringLiteral(" - скрыто");
    return title;
}

QRect workArea()
{
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->availableGeometry() : QRect();
}

} // namespace

// --- finders ------------------------------------------------------------------------------------

TForm* FindFormByClass(const QMetaObject* FormClass, const TForm* After, bool VisibleOnly)
{
    bool passed = After == nullptr;
    for (TForm* f : AllForms()) {
        // The filter stands before the test for After, so After must itself pass it. If After is
        // hidden and VisibleOnly is set, the search never gets past it and returns nullptr.
        if (!isOfClass(f, FormClass) || (VisibleOnly && !f->isVisible()))
            continue;
        if (passed)
            return f;
        if (f == After)
            passed = true;
    }
    return nullptr;
}

TForm* FindFormByClassName(const QString& ClassName, const TForm* After, bool VisibleOnly)
{
    bool passed = After == nullptr;
    for (TForm* f : AllForms()) {
        // Compares the exact class name without case; unlike FindFormByClass, forms of derived
        // classes do not match. After must again pass the filter.
        if (QString::fromLatin1(f->metaObject()->className()).compare(ClassName, Qt::CaseInsensitive) != 0
            || (VisibleOnly && !f->isVisible()))
            continue;
        if (passed)
            return f;
        if (f == After)
            passed = true;
    }
    return nullptr;
}

QObject* FindComponentOfClass(const QObject* Owner, const TClassList& Classes, const QObject* After,
                              const QString& Name)
{
    bool passed = After == nullptr;
    for (QObject* c : OwnedComponents(Owner)) {
        // Here After is looked for before the class test, so it may be of any class. It is never
        // returned itself.
        if (!passed) {
            passed = c == After;
            continue;
        }
        if (isOfAny(c, Classes) && (Name.isEmpty() || c->objectName().compare(Name, Qt::CaseInsensitive) == 0))
            return c;
    }
    return nullptr;
}

QObject* FindNestedComponent(const QObject* Root, const TClassList& Classes, const TClassList& OwnerClasses)
{
    // Looks exactly two levels down: components owned by Root that match OwnerClasses, then what
    // those own. The first owner with a hit decides.
    for (QObject* owner : OwnedComponents(Root)) {
        if (!isOfAny(owner, OwnerClasses))
            continue;
        if (QObject* hit = FindComponentOfClass(owner, Classes))
            return hit;
    }
    return nullptr;
}

QWidget* FindChildControl(const QWidget* Parent, const TClassList& Classes, bool Recursive, const QWidget* After,
                          const QString& Name, qintptr Tag)
{
    if (!Parent)
        return nullptr;
    bool passed = After == nullptr;
    QWidget* found = nullptr;
    // After is matched in the same depth-first order as the hits. With Recursive, the search goes
    // on into After's own children before its next siblings.
    walkControls(Parent, Recursive, [&](QWidget* c) {
        if (!passed) {
            passed = c == After;
            return false;
        }
        // INT_MAX as Tag stands for any tag, and an empty Name for any name.
        if (isOfAny(c, Classes) && (Tag == INT_MAX || ComponentTag(c) == Tag)
            && (Name.isEmpty() || c->objectName().compare(Name, Qt::CaseInsensitive) == 0)) {
            found = c;
            return true;
        }
        return false;
    });
    return found;
}

int IndexOfControl(const QWidget* Control, const QList<QWidget*>& Controls)
{
    for (qsizetype i = 0; i < Controls.size(); ++i)
        if (Controls.at(i) == Control)
            return int(i);
    return -1;
}

int IndexOfComponentClass(const QObject* Component, const TClassList& Classes)
{
    // The order of the list decides: for a push button, QWidget before QPushButton gives 0. Put
    // derived classes before their bases.
    for (qsizetype i = 0; i < Classes.size(); ++i)
        if (isOfClass(Component, Classes.at(i)))
            return int(i);
    return -1;
}

QObject* CoalesceComponent(QObject* A, QObject* B) { return A ? A : B; }

QList<QWidget*> ChildControls(const QWidget* Parent)
{
    QList<QWidget*> out;
    if (!Parent)
        return out;
    // Dialogs and popups can have a parent widget too, but they are windows of their own and are
    // left out.
    for (QObject* o : Parent->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && !w->isWindow())
            out.append(w);
    return out;
}

QList<TForm*> MDIChildren()
{
    QList<TForm*> out;
    TForm* main = ApplicationMainForm();
    if (!main || !main->MDIArea())
        return out;
    // Creation order keeps the numbering of the window list stable when the user switches between
    // windows.
    for (QMdiSubWindow* sub : main->MDIArea()->subWindowList(QMdiArea::CreationOrder))
        if (auto* f = qobject_cast<TForm*>(sub->widget()))
            out.append(f);
    return out;
}

// --- enabling -------------------------------------------------------------------------------------

void SetChildControlsEnabled(QWidget* Parent, int Mode, bool Recursive)
{
    SetChildControlsEnabledCore(Parent, Mode, {}, {}, {}, Recursive);
}

void SetChildControlsEnabledOfClasses(QWidget* Parent, int Mode, const TClassList& Include, bool Recursive)
{
    SetChildControlsEnabledCore(Parent, Mode, Include, {}, {}, Recursive);
}

void SetChildControlsEnabledEx(QWidget* Parent, int Mode, const TClassList& Include, const TClassList& Exclude,
                               bool Recursive)
{
    SetChildControlsEnabledCore(Parent, Mode, Include, Exclude, {}, Recursive);
}

void SetChildControlsEnabledCore(QWidget* Parent, int Mode, const TClassList& Include,
                                 const TClassList& ExcludeClasses, const QList<QWidget*>& ExcludeControls,
                                 bool Recursive)
{
    if (!Parent)
        return;
    for (QWidget* child : ChildControls(Parent)) {
        // An empty Include lets every class through. A control that is filtered out is skipped
        // with everything inside it, so buttons on a panel are reached only if the panel itself
        // passes.
        if ((!Include.isEmpty() && !isOfAny(child, Include)) || isOfAny(child, ExcludeClasses)
            || ExcludeControls.contains(child))
            continue;
        switch (Mode) {
        case emDisable:
        case emEnable:
            setOwnEnabled(child, Mode == emEnable);
            break;
        case emRememberDisable:
        case emRememberEnable: {
            // The flag is a child of the control and goes with it. There is one per control, so
            // remembering again overwrites the earlier state; these modes do not nest.
            auto* flag = child->findChild<TOldEnabledFlag*>(QString(), Qt::FindDirectChildrenOnly);
            if (!flag)
                flag = new TOldEnabledFlag(child);
            // The state has to be stored before the next line changes it.
            flag->Tag = ownEnabled(child) ? 1 : 0;
            setOwnEnabled(child, Mode == emRememberEnable);
            break;
        }
        case emRestore:
            // Controls without a flag were never remembered and stay as they are. The flag is
            // kept, so a restore can be repeated.
            if (auto* flag = child->findChild<TOldEnabledFlag*>(QString(), Qt::FindDirectChildrenOnly))
                setOwnEnabled(child, flag->Tag != 0);
            break;
        default:
            break;
        }
        // The children come after their parent. Since ownEnabled looks at a control's own setting
        // only, the parent's new state does not distort what is remembered for them.
        if (Recursive)
            SetChildControlsEnabledCore(child, Mode, Include, ExcludeClasses, ExcludeControls, true);
    }
}

// --- forms and windows ----------------------------------------------------------------------------

TForm* CreateAndShowForm(const TFormFactory& Create, QWidget* Owner, bool Show, bool Minimize)
{
    TWaitCursor wait;
    TForm* form = Create(Owner);
    // The factory may have shown the form already. Minimizing comes after showing, and the repaint
    // last, when the form has its final state.
    if (Show && !form->isVisible())
        form->show();
    if (Minimize)
        form->SetWindowState(wsMinimized);
    UpdateVisibleForms();
    return form;
}

void AdjustMDIChildStyle(TForm* Form)
{
    TForm* main = ApplicationMainForm();
    if (!main || !Form || Form == main)
        return;
    // Works in both directions: forms become MDI children when the program is MDI, and lose only
    // that style when it is not. Other styles in an SDI program stay untouched.
    if (IsMDIApplication()) {
        if (Form->FormStyle() != fsMDIChild)
            Form->SetFormStyle(fsMDIChild);
    } else if (Form->FormStyle() == fsMDIChild) {
        Form->SetFormStyle(fsNormal);
    }
}

void BringFormToFront(TForm* Form)
{
    if (!Form)
        return;
    // A minimized form is restored first; showing or raising it alone would leave it minimized.
    if (Form->WindowState() == wsMinimized)
        Form->SetWindowState(wsNormal);
    Form->show();
    // An MDI child is no top-level window, so it is activated through its area; raise and
    // activateWindow serve the free-standing forms.
    if (QMdiSubWindow* sub = Form->SubWindow()) {
        sub->show();
        if (QMdiArea* area = sub->mdiArea())
            area->setActiveSubWindow(sub);
    } else {
        Form->raise();
        Form->activateWindow();
    }
}

bool IsMDIApplication()
{
    TForm* main = ApplicationMainForm();
    // A true result guarantees a main form with an MDI area, which lets callers use MDIArea()
    // without testing again.
    return main && main->FormStyle() == fsMDIForm && main->MDIArea();
}

bool IsTopLevelCaptionedForm(const TForm* Form)
{
    // Decides which forms count as separate windows when cascading, closing and listing; the main
    // form, embedded forms and forms without a caption do not.
    return Form && Form != ApplicationMainForm() && !Form->ParentControl() && !Form->Caption().isEmpty();
}

bool IsMDIChildMaximized()
{
    if (!IsMDIApplication())
        return false;
    // The first child in creation order that is not minimized answers for all of them.
    for (TForm* f : MDIChildren())
        if (f->WindowState() != wsMinimized)
            return f->WindowState() == wsMaximized;
    return false;
}

int GetMDIClientHeight()
{
    TForm* main = ApplicationMainForm();
    // While the main form is hidden its viewport is no useful measure, so the screen's work area
    // is taken, as in SDI mode.
    if (IsMDIApplication() && main->isVisible())
        return main->MDIArea()->viewport()->height();
    return workArea().height();
}

int GetMDIClientWidth()
{
    TForm* main = ApplicationMainForm();
    if (IsMDIApplication() && main->isVisible())
        return main->MDIArea()->viewport()->width();
    return workArea().width();
}

void UpdateVisibleForms()
{
    // repaint draws at once instead of queueing like update, so the windows look right even if the
    // caller then keeps the thread busy. MDI children are not painted separately.
    for (TForm* f : AllForms())
        if (f->isVisible() && !isMdiChild(f))
            f->repaint();
}

void CascadeForms()
{
    TForm* main = ApplicationMainForm();
    if (!main)
        return;
    if (IsMDIApplication()) {
        main->MDIArea()->cascadeSubWindows();
        return;
    }
    const QRect screen = workArea();
    // The first form goes 30 pixels below the main window and each further one 30 lower and to the
    // right. With the main window at 0 and 100 high, tops run 130, 160, 190 and lefts 0, 30, 60.
    int top = main->Frame()->y() + main->Frame()->height() + 30;
    int left = 0;
    for (TForm* f : AllForms()) {
        if (!f->isVisible() || !IsTopLevelCaptionedForm(f))
            continue;
        f->move(left, top);
        f->resize(screen.width() / 2, screen.height() / 2);
        f->raise();
        top += 30;
        left += 30;
    }
}

void TileForms()
{
    if (IsMDIApplication()) {
        ApplicationMainForm()->MDIArea()->tileSubWindows();
        return;
    }
    CoreCreateHint(QStringLiteral("Не реализовано в SDI-интерфейсе"), QStringLiteral(" "), -1, mtWarning);
}

void CloseAllForms()
{
    if (!ApplicationMainForm())
        return;
    if (IsMDIApplication()) {
        const QList<TForm*> children = MDIChildren();
        // The newest child is closed first, as MDIChildren lists them in creation order. A form
        // that refuses to close does not stop the loop.
        for (qsizetype i = children.size() - 1; i >= 0; --i) {
            QPointer<TForm> f = children.at(i);
            if (f)
                f->close();
        }
        return;
    }
    const QList<TForm*> all = AllForms();
    for (qsizetype i = all.size() - 1; i >= 0; --i) {
        QPointer<TForm> f = all.at(i);
        if (f && IsTopLevelCaptionedForm(f))
            f->close();
    }
}

void FillWindowListMenu(QMenu* MenuItem)
{
    if (!MenuItem)
        return;
    const QList<QAction*> items = MenuItem->actions();
    for (qsizetype i = items.size() - 1; i >= 0; --i) {
        QAction* a = items.at(i);
        // The name prefix marks the entries made by an earlier call. Only these are removed, so
        // items placed in the menu by others survive each refill.
        if (a->objectName().startsWith(QStringLiteral("NAUTO_"))) {
            MenuItem->removeAction(a);
            delete a;
        }
    }
    auto addNamed = [MenuItem](QAction* a) {
        // The number is the menu's size before adding: after three fixed items the first entry
        // becomes NAUTO_3.
        a->setObjectName(QStringLiteral("NAUTO_") + QString::number(MenuItem->actions().size()));
        MenuItem->addAction(a);
    };
    auto addSeparator = [&] {
        auto* sep = new QAction(MenuItem);
        sep->setSeparator(true);
        addNamed(sep);
    };
    auto addForm = [&](TForm* f, int number) {
        auto* a = new QAction(MenuItem);
        QString title = windowListTitle(f);
        // No automatic hot keys: an "&" of the title is shown as it is.
        title.replace(u'&', QStringLiteral("&&"));
        a->setText(QString::number(number) + QStringLiteral(": ") + title);
        a->setStatusTip(f->objectName());
        // The entry keeps the window handle, not a pointer to the form. If the form is gone at the
        // time of the click, the lookup finds nothing and the click has no effect.
        SetComponentTag(a, qintptr(f->Handle()));
        QObject::connect(a, &QAction::triggered, a, [a] { TClickHelper::ShowEvent(a); });
        addNamed(a);
    };
    // An MDI program gets two groups, its children first and then the free-standing windows, and
    // each group is numbered from 1.
    if (IsMDIApplication()) {
        addSeparator();
        int n = 0;
        for (TForm* f : MDIChildren())
            addForm(f, ++n);
    }
    addSeparator();
    int n = 0;
    for (TForm* f : AllForms())
        if (!isMdiChild(f) && IsTopLevelCaptionedForm(f))
            addForm(f, ++n);
}

void TClickHelper::ShowEvent(QObject* Sender)
{
    // BringFormToFront ignores null, so a handle that no longer belongs to a form needs no test
    // here.
    BringFormToFront(FindFormByHandle(HWND(ComponentTag(Sender))));
}

TForm* FindFormByHandle(HWND Handle)
{
    if (!Handle)
        return nullptr;
    for (TForm* f : AllForms())
        if (f->Handle() == Handle)
            return f;
    return nullptr;
}

// --- menus, actions and buttons ---------------------------------------------------------------

void SetMenuItemDefault(QAction* Item)
{
    if (!Item)
        return;
    // One action can sit in several menus and becomes the default in each of them. Other
    // associated objects, such as tool bars, are passed over.
    for (QObject* o : Item->associatedObjects())
        if (auto* menu = qobject_cast<QMenu*>(o))
            menu->setDefaultAction(Item);
}

int GetDefaultMenuItemIndex(const QMenu* MenuItem, bool FirstWhenNone)
{
    if (!MenuItem)
        return -1;
    const QList<QAction*> items = MenuItem->actions();
    // The index counts all actions, separators and hidden ones included, just as
    // SetDefaultMenuItemIndex does, so the two can be used as a pair.
    if (QAction* d = MenuItem->defaultAction(); d && items.contains(d))
        return int(items.indexOf(d));
    return FirstWhenNone && !items.isEmpty() ? 0 : -1;
}

void SetDefaultMenuItemIndex(QMenu* MenuItem, int Index, bool FirstWhenOutOfRange)
{
    if (!MenuItem)
        return;
    const QList<QAction*> items = MenuItem->actions();
    // An index out of range, such as a stored -1, selects the first item on request and otherwise
    // leaves the current default alone.
    if (Index >= 0 && Index < items.size())
        MenuItem->setDefaultAction(items.at(Index));
    else if (FirstWhenOutOfRange && !items.isEmpty())
        MenuItem->setDefaultAction(items.first());
}

bool HasCheckedItem(const QMenu* MenuItem, bool VisibleOnly)
{
    if (!MenuItem)
        return false;
    // Looks at this menu's own items only; checked items in submenus do not count.
    for (QAction* a : MenuItem->actions())
        if (a->isChecked() && (!VisibleOnly || a->isVisible()))
            return true;
    return false;
}

void ClickDropdownBtn(QObject* Button)
{
    auto* button = qobject_cast<QToolButton*>(Button);
    if (!button)
        throw Exception(QStringLiteral("Функция ClickDropdownBtn может выполняться только на объектах класса TToolButton"));
    if (QMenu* menu = button->menu()) {
        if (QAction* d = menu->defaultAction())
            d->trigger();
        else
            // No item chosen yet: the user picks one. (Clicking the button would come back here
            // from its own click handler without end.)
            menu->popup(button->mapToGlobal(QPoint(0, button->height())));
        return;
    }
    button->click();
}

void HideRedundantSeparators(QMenu* MenuItem)
{
    if (!MenuItem)
        return;
    const QList<QAction*> items = MenuItem->actions();
    // Submenus come first: one left with no visible item hides its own entry, and the pass below
    // then treats that entry as hidden.
    for (QAction* a : items)
        if (QMenu* sub = a->menu(); sub && !sub->actions().isEmpty())
            HideRedundantSeparators(sub);
    // Hides leading and doubled separators: from "sep, A, sep, sep, B, sep" the loop leaves "A,
    // sep, B, sep". The last one is known only at the end and goes after the loop.
    bool seenItem = false;
    bool openSeparator = false;
    QAction* lastVisible = nullptr;
    for (QAction* a : items) {
        if (!a->isVisible())
            continue;
        if (a->isSeparator()) {
            if (!seenItem || openSeparator) {
                a->setVisible(false);
                continue;
            }
            openSeparator = true;
        } else {
            seenItem = true;
            openSeparator = false;
        }
        lastVisible = a;
    }
    if (lastVisible && lastVisible->isSeparator())
        lastVisible->setVisible(false);
    bool anyVisible = false;
    for (QAction* a : items)
        anyVisible = anyVisible || a->isVisible();
    // A menu with nothing left to show disappears from its parent. The function only hides, so
    // items made visible again later need their separators shown by the caller.
    if (!anyVisible)
        MenuItem->menuAction()->setVisible(false);
}

void AddActionsToActionToolBar(QToolBar* Bar, const QList<QAction*>& Actions)
{
    if (!Bar)
        return;
    for (QAction* a : Actions) {
        // A null action in the list stands for a separator.
        if (a)
            Bar->addAction(a);
        else
            Bar->addSeparator();
    }
}

// --- geometry ---------------------------------------------------------------------------------

TControlCoordHelper::TControlCoordHelper(QObject* AOwner) : QObject(AOwner)
{
    // SaveParams casts the parent to QWidget without a test and relies on this check.
    if (!qobject_cast<QWidget*>(AOwner))
        throw Exception(QStringLiteral("AOwner для TControlCoordHelper может быть только объект типа TControl"));
    SaveParams();
}

void TControlCoordHelper::SaveParams()
{
    auto* w = static_cast<QWidget*>(parent());
    FFirstLeft = w->x();
    FFirstTop = w->y();
    FFirstWidth = w->width();
    FFirstHeight = w->height();
    // The client size is the area inside the contents margins; ApplyCoordHelper must measure the
    // container the same way for the difference to be right.
    FFirstClientWidth = w->contentsRect().width();
    FFirstClientHeight = w->contentsRect().height();
}

namespace {

TControlCoordHelper* helperOf(const QWidget* w)
{
    // Only direct children are searched, as a deeper search could return the helper of a nested
    // control.
    return w ? w->findChild<TControlCoordHelper*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

} // namespace

void AttachCoordHelpers(QWidget* Control)
{
    if (!Control)
        return;
    // A second call makes the present geometry the new starting point instead of adding another
    // helper.
    if (TControlCoordHelper* h = helperOf(Control))
        h->SaveParams();
    else
        new TControlCoordHelper(Control);
    for (QWidget* child : ChildControls(Control))
        AttachCoordHelpers(child);
}

namespace {

bool layoutHolds(const QLayout* layout, const QWidget* w)
{
    for (int i = 0; i < layout->count(); ++i) {
        QLayoutItem* item = layout->itemAt(i);
        if (item->widget() == w)
            return true;
        // Goes into nested layouts, but not into the layouts of child widgets, whose controls have
        // another parent.
        if (const QLayout* inner = item->layout(); inner && layoutHolds(inner, w))
            return true;
    }
    return false;
}

} // namespace

bool PlacedByLayout(const QWidget* Control)
{
    const QWidget* parent = Control ? Control->parentWidget() : nullptr;
    return parent && parent->layout() && layoutHolds(parent->layout(), Control);
}

void ApplyCoordHelper(QWidget* Control, QWidget* Container, int What, int Halves)
{
    if (!Control)
        return;
    if (!Container)
        Container = Control->parentWidget();
    TControlCoordHelper* ch = helperOf(Control);
    TControlCoordHelper* kh = helperOf(Container);
    // Both control and container need a recorded geometry. This also covers a control without a
    // parent, for which Container is still null.
    if (!ch || !kh)
        return;
    // Growth is counted from the recorded size and added to the recorded position, so repeated
    // calls do not add up. A control recorded at left 10 in a container grown from 400 to 450 goes
    // to 60 with chLeft, or to 35 if Halves has that bit too.
    const int dW = Container->contentsRect().width() - kh->FirstClientWidth();
    const int dH = Container->contentsRect().height() - kh->FirstClientHeight();
    auto part = [Halves](int d, int bit) { return (Halves & bit) ? d / 2 : d; }; // truncates toward zero
    // Moving an edge keeps the size and setting a size keeps the position, so the four parts
    // combine freely; parts not asked for keep their current values.
    QRect g = Control->geometry();
    if (What & chLeft)
        g.moveLeft(ch->FirstLeft() + part(dW, chLeft));
    if (What & chTop)
        g.moveTop(ch->FirstTop() + part(dH, chTop));
    if (What & chWidth)
        g.setWidth(ch->FirstWidth() + part(dW, chWidth));
    if (What & chHeight)
        g.setHeight(ch->FirstHeight() + part(dH, chHeight));
    Control->setGeometry(g);
}

void ApplyCoordHelperToChildren(QWidget* Parent, const QList<QWidget*>& Exclude, QWidget* Container, int What,
                                int Halves)
{
    for (QWidget* child : ChildControls(Parent)) {
        // Controls placed by a layout are aligned: the layout moves them.
        if (PlacedByLayout(child))
            continue;
        // Only direct children are handled. A null Container lets each child be measured against
        // its own parent.
        if (!Exclude.contains(child))
            ApplyCoordHelper(child, Container, What, Halves);
    }
}

void TMoverMouse::GetMouseDown(QObject* Sender, Qt::MouseButton Button, Qt::MouseButtons Buttons, int X, int Y)
{
    // A press of another button while the left one is held also resets the anchor.
    if (Button != Qt::LeftButton && !(Buttons & Qt::LeftButton))
        return;
    OldX = X;
    OldY = Y;
    if (auto* w = qobject_cast<QWidget*>(Sender))
        w->update();
}

void TMoverMouse::GetMouseMove(QObject* Sender, Qt::MouseButtons Buttons, int X, int Y)
{
    if (!(Buttons & Qt::LeftButton))
        return;
    // X and Y are relative to the control, which moves along with the mouse. Pressed at 5 and
    // dragged to 12, a control at 100 goes to 107, and the pointer is over its point 5 again, so
    // the anchor stays valid.
    if (auto* w = qobject_cast<QWidget*>(Sender))
        w->move(w->x() + X - OldX, w->y() + Y - OldY);
}

void TMoverMouse::Attach(QWidget* Control)
{
    if (Control)
        Control->installEventFilter(this);
}

bool TMoverMouse::eventFilter(QObject* watched, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonPress) {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        GetMouseDown(watched, me->button(), me->buttons(), p.x(), p.y());
    } else if (e->type() == QEvent::MouseMove) {
        auto* me = static_cast<QMouseEvent*>(e);
        const QPoint p = me->position().toPoint();
        GetMouseMove(watched, me->buttons(), p.x(), p.y());
    }
    // The event is passed on, so an attached control still reacts to its own clicks.
    return QObject::eventFilter(watched, e);
}

TMoverMouse* MoverMouse()
{
    // All attached controls share this one object and its single anchor, which is enough because
    // only one control is dragged at a time.
    static TMoverMouse mover;
    return &mover;
}

// --- timing ---------------------------------------------------------------------------------------

TStringList& TickCounts()
{
    // Created on first use, so other static objects may call this during start-up.
    static TStringList list;
    return list;
}

// The milliseconds are stored as decimal text under the name; a reader has to turn them back into
// a number before subtracting.
void RememberTickCount(const QString& Name) { TickCounts().SetValues(Name, QString::number(GetTickCount64())); }
