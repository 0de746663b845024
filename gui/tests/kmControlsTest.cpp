/*
 * Runs the form, control and menu helpers on live widgets and compares the state they leave
 * behind. Several searches take the previous match as a starting point, so the tests chain results
 * to pin the order as well as the match. Form searches and window lists work on application-wide
 * state, so forms are kept local or deleted before a test ends; one left over could turn up in
 * another test's results.
 */
#include "gui/kmControls.h"

#include "core/CoreHints.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "gui/tests/GuiTestSupport.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"

#include <QAction>
#include <QLineEdit>
#include <QMdiArea>
#include <QMenu>
#include <QPushButton>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

class TFormA : public TForm
{
    Q_OBJECT
public:
    using TForm::TForm;
};

// Derives from TFormA so that a search by class finds it as a TFormA too, while a search by class
// name does not.
class TFormB : public TFormA
{
    Q_OBJECT
public:
    using TFormA::TFormA;
};

// A main window with an MDI area, set as the application's main form for one test.
using MdiMain = MainFormStandIn;

// Writes separators as "-", so that one list comparison covers their number and place along with
// the texts.
QStringList captions(const QMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.actions())
        out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

// Leaves out hidden actions, which stay in the menu's action list and would otherwise be counted.
QStringList visibleCaptions(const QMenu& menu)
{
    QStringList out;
    for (QAction* a : menu.actions())
        if (a->isVisible())
            out.append(a->isSeparator() ? QStringLiteral("-") : a->text());
    return out;
}

} // namespace

TEST(kmControls, FindFormByClassAfterAndVisibility)
{
    TFormA a1;
    TFormB b1;
    TFormA a2;
    b1.show();
    // Matches come in creation order a1, b1, a2, and each call resumes behind the form it is
    // given. The derived b1 counts as a TFormA.
    EXPECT_EQ(FindFormByClass<TFormA>(), &a1);
    EXPECT_EQ(FindFormByClass<TFormA>(&a1), &b1);
    EXPECT_EQ(FindFormByClass<TFormA>(&b1), &a2);
    EXPECT_EQ(FindFormByClass<TFormA>(&a2), nullptr);
    // Only b1 has been shown, so the search limited to visible forms passes over a1.
    EXPECT_EQ(FindFormByClass<TFormA>(nullptr, true), &b1);
    // After that is not among the matching forms.
    EXPECT_EQ(FindFormByClass<TFormA>(&a1, true), nullptr);
    EXPECT_EQ(FindFormByClass<TFormB>(&a1), nullptr);

    // The name search ignores letter case but wants the exact class: after a1 it skips b1 and
    // gives a2, and the base name TForm finds nothing although all three forms derive from it.
    EXPECT_EQ(FindFormByClassName(QStringLiteral("tforma")), &a1);
    EXPECT_EQ(FindFormByClassName(QStringLiteral("TFORMA"), &a1), &a2);
    EXPECT_EQ(FindFormByClassName(QStringLiteral("TFormB")), &b1);
    EXPECT_EQ(FindFormByClassName(QStringLiteral("TForm")), nullptr);
}

TEST(kmControls, FindComponentsAndControls)
{
    TFormA form;
    auto* panel = new QWidget(&form);
    auto* e1 = new QLineEdit(panel);
    e1->setObjectName(QStringLiteral("EditName"));
    auto* b1 = new QPushButton(&form);
    SetComponentTag(b1, 5);
    auto* e2 = new QLineEdit(&form);
    const TClassList edits{&QLineEdit::staticMetaObject};

    // Without recursion only direct children count, so e1 inside the panel is missed. With
    // recursion the panel's contents come before its later siblings, which gives e1 first and then
    // e2.
    EXPECT_EQ(FindChildControl(&form, edits, false), e2);
    EXPECT_EQ(FindChildControl(&form, edits, true), e1);
    EXPECT_EQ(FindChildControl(&form, edits, true, e1), e2);
    EXPECT_EQ(FindChildControl(&form, edits, true, nullptr, QStringLiteral("editname")), e1);
    // The tag has to match along with the class: 5 finds the button, 6 finds nothing.
    EXPECT_EQ(FindChildControl(&form, {&QPushButton::staticMetaObject}, true, nullptr, QString(), 5), b1);
    EXPECT_EQ(FindChildControl(&form, {&QPushButton::staticMetaObject}, true, nullptr, QString(), 6), nullptr);

    EXPECT_EQ(FindComponentOfClass(&form, edits), e1);
    EXPECT_EQ(FindComponentOfClass(&form, edits, e1), e2);
    EXPECT_EQ(FindComponentOfClass(&form, edits, nullptr, QStringLiteral("EDITNAME")), e1);
    // Inheritance counts here: a QLineEdit is no QPushButton, but it is a QWidget, the entry at
    // index 1.
    EXPECT_EQ(IndexOfComponentClass(e1, {&QPushButton::staticMetaObject, &QWidget::staticMetaObject}), 1);
    EXPECT_EQ(IndexOfControl(e2, {e1, b1, e2}), 2);
    EXPECT_EQ(IndexOfControl(e2, {e1}), -1);
    EXPECT_EQ(CoalesceComponent(nullptr, b1), b1);

    // The forms of the application own their components.
    EXPECT_EQ(FindNestedComponent(qApp, {&QPushButton::staticMetaObject}, {&TFormA::staticMetaObject}), b1);
}

TEST(kmControls, EnablingModes)
{
    QWidget parent;
    auto* a = new QPushButton(&parent);
    auto* b = new QPushButton(&parent);
    // Disabled beforehand, so that a restore can be told apart from plainly enabling everything.
    b->setEnabled(false);
    auto* group = new QWidget(&parent);
    auto* inner = new QLineEdit(group);

    // Restoring controls that were never remembered changes nothing.
    SetChildControlsEnabled(&parent, emRestore, true);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());

    SetChildControlsEnabled(&parent, emRememberDisable, true);
    EXPECT_FALSE(a->isEnabled());
    // The group is disabled itself, which makes isEnabled() false for its contents in any case.
    // isEnabledTo(group) leaves the group out and shows that the recursion reached the inner
    // control.
    EXPECT_FALSE(inner->isEnabledTo(group));
    SetChildControlsEnabled(&parent, emRestore, true);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(b->isEnabled());
    EXPECT_TRUE(inner->isEnabled());

    // Remembering twice remembers the disabled state of the first call.
    SetChildControlsEnabled(&parent, emRememberDisable, true);
    SetChildControlsEnabled(&parent, emRememberDisable, true);
    SetChildControlsEnabled(&parent, emRestore, true);
    EXPECT_FALSE(a->isEnabled());

    SetChildControlsEnabled(&parent, emEnable, true);
    // The second class list holds exceptions: line edits keep their own enabled flag, while the
    // group around them is disabled.
    SetChildControlsEnabledEx(&parent, emDisable, {}, {&QLineEdit::staticMetaObject}, true);
    EXPECT_FALSE(a->isEnabled());
    EXPECT_TRUE(inner->isEnabledTo(group));
    // Only push buttons are enabled, so the group, a plain QWidget, stays disabled until the next
    // call, which names no classes.
    SetChildControlsEnabledOfClasses(&parent, emEnable, {&QPushButton::staticMetaObject}, true);
    EXPECT_TRUE(a->isEnabled());
    EXPECT_FALSE(group->isEnabled());
    SetChildControlsEnabledCore(&parent, emEnable, {}, {}, {a}, false);
    EXPECT_TRUE(group->isEnabled());
}

TEST(kmControls, DefaultMenuItems)
{
    QMenu empty;
    EXPECT_EQ(GetDefaultMenuItemIndex(&empty, true), -1);
    QMenu menu;
    QAction* one = menu.addAction(QStringLiteral("1"));
    QAction* two = menu.addAction(QStringLiteral("2"));
    // With the flag true the first item stands in when no default is set; with false the answer is
    // -1. An empty menu gives -1 either way.
    EXPECT_EQ(GetDefaultMenuItemIndex(&menu, true), 0);
    EXPECT_EQ(GetDefaultMenuItemIndex(&menu, false), -1);
    SetMenuItemDefault(two);
    EXPECT_EQ(GetDefaultMenuItemIndex(&menu, false), 1);
    SetDefaultMenuItemIndex(&menu, 0, false);
    EXPECT_EQ(menu.defaultAction(), one);
    // Index 9 is out of range for two items. With false the present default stays; with true the
    // first item takes its place.
    SetDefaultMenuItemIndex(&menu, 9, false);
    EXPECT_EQ(menu.defaultAction(), one);
    SetMenuItemDefault(two);
    SetDefaultMenuItemIndex(&menu, 9, true);
    EXPECT_EQ(menu.defaultAction(), one);

    EXPECT_FALSE(HasCheckedItem(&menu, false));
    two->setCheckable(true);
    two->setChecked(true);
    // A hidden item still counts as checked unless the caller asks for visible items only.
    two->setVisible(false);
    EXPECT_TRUE(HasCheckedItem(&menu, false));
    EXPECT_FALSE(HasCheckedItem(&menu, true));
}

TEST(kmControls, ClickDropdownBtn)
{
    QToolButton button;
    int buttonClicks = 0, itemClicks = 0;
    QObject::connect(&button, &QToolButton::clicked, [&] { ++buttonClicks; });
    // Without a menu the call amounts to a click on the button itself.
    ClickDropdownBtn(&button);
    EXPECT_EQ(buttonClicks, 1);
    QMenu menu;
    QAction* item = menu.addAction(QStringLiteral("x"));
    QObject::connect(item, &QAction::triggered, [&] { ++itemClicks; });
    button.setMenu(&menu);
    // No default item: the menu opens for the user to pick one, the button is not clicked (a button
    // whose own click comes here would never end).
    ClickDropdownBtn(&button);
    EXPECT_EQ(buttonClicks, 1);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    // The button's own handler now calls back into the function. The count rising by exactly one,
    // from 1 to 2, shows that no second click is made.
    QObject::connect(&button, &QToolButton::clicked, [&] { ClickDropdownBtn(&button); });
    button.click();
    EXPECT_EQ(buttonClicks, 2);
    EXPECT_TRUE(menu.isVisible());
    menu.hide();
    // With a default item set, that item is triggered instead of the menu being opened.
    menu.setDefaultAction(item);
    ClickDropdownBtn(&button);
    EXPECT_EQ(itemClicks, 1);
    QPushButton other;
    try {
        ClickDropdownBtn(&other);
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Функция ClickDropdownBtn может выполняться только на объектах класса TToolButton"));
    }
}

TEST(kmControls, HideRedundantSeparators)
{
    // The submenu holds only a hidden item and a separator, so nothing in it is left to show and
    // its entry is hidden. That leaves the separator before it at the end of the menu, so it goes
    // too, as does one of the adjacent pair: A, -, B remain.
    QMenu menu;
    menu.addAction(QStringLiteral("A"));
    menu.addSeparator();
    menu.addSeparator();
    menu.addAction(QStringLiteral("B"));
    menu.addSeparator();
    QMenu* sub = menu.addMenu(QStringLiteral("Sub"));
    QAction* hidden = sub->addAction(QStringLiteral("h"));
    hidden->setVisible(false);
    sub->addSeparator();
    HideRedundantSeparators(&menu);
    EXPECT_EQ(visibleCaptions(menu), (QStringList{QStringLiteral("A"), QStringLiteral("-"), QStringLiteral("B")}));
    EXPECT_FALSE(sub->menuAction()->isVisible());

    QMenu leading;
    leading.addSeparator();
    leading.addAction(QStringLiteral("X"));
    HideRedundantSeparators(&leading);
    EXPECT_EQ(visibleCaptions(leading), QStringList{QStringLiteral("X")});
}

TEST(kmControls, WindowListMenuWithMdiChildren)
{
    MdiMain mdi;
    auto* child = new TFormA;
    child->SetCaption(QStringLiteral("Накладная & Ко"));
    child->SetFormStyle(fsMDIChild);
    child->show();
    ASSERT_NE(child->SubWindow(), nullptr);
    TFormA tool;
    tool.setObjectName(QStringLiteral("ToolForm"));
    tool.SetCaption(QStringLiteral(" "));
    TFormB named;
    named.SetCaption(QStringLiteral("Справка"));
    named.show();

    QMenu menu;
    QAction* fixed = menu.addAction(QStringLiteral("Каскадом"));
    FillWindowListMenu(&menu);
    // The second fill has to replace the items of the first. If it appended, there would be more
    // than two separators.
    FillWindowListMenu(&menu);
    EXPECT_EQ(menu.actions().first(), fixed);
    const QStringList items = captions(menu);
    EXPECT_EQ(items.count(QStringLiteral("-")), 2);
    // A single ampersand in menu text marks a shortcut letter, so the one in the caption is
    // doubled to be displayed.
    EXPECT_TRUE(items.contains(QStringLiteral("1: Накладная && Ко")));
    // A blank caption is replaced by the object name in brackets, and a hidden window gets a
    // suffix. Numbering starts again for the windows outside the MDI area: the child is 1, then
    // the tool form is 1 and the next one 2.
    EXPECT_TRUE(items.contains(QStringLiteral("1: [ToolForm] - скрыто")));
    EXPECT_TRUE(items.contains(QStringLiteral("2: Справка")));
    for (QAction* a : menu.actions()) {
        if (a != fixed) {
            EXPECT_TRUE(a->objectName().startsWith(QStringLiteral("NAUTO_")));
        }
    }

    // The item brings its window up.
    tool.SetCaption(QStringLiteral("Инструмент"));
    // The menu has to be filled again, since its items carry the captions read at the previous
    // fill.
    FillWindowListMenu(&menu);
    for (QAction* a : menu.actions()) {
        if (a->text() == QStringLiteral("1: Инструмент - скрыто"))
            a->trigger();
    }
    EXPECT_TRUE(tool.isVisible());

    EXPECT_TRUE(IsMDIApplication());
    EXPECT_FALSE(IsMDIChildMaximized());
    child->SetWindowState(wsMaximized);
    EXPECT_TRUE(IsMDIChildMaximized());
    EXPECT_EQ(GetMDIClientWidth(), mdi.area->viewport()->width());

    CloseAllForms();
    EXPECT_FALSE(child->isVisible());
    // Closing hid the child but left the object alive, so the test deletes it, while the main
    // window still exists.
    delete child;
}

TEST(kmControls, AdjustMDIChildStyleFollowsTheMainForm)
{
    TFormA form;
    AdjustMDIChildStyle(&form);
    EXPECT_EQ(form.FormStyle(), fsNormal);
    {
        MdiMain mdi;
        AdjustMDIChildStyle(&form);
        EXPECT_EQ(form.FormStyle(), fsMDIChild);
        EXPECT_EQ(form.SubWindow()->mdiArea(), mdi.area);
        mdi.main.SetMDIArea(nullptr);
        // With the area detached the form becomes a top-level window again. This also takes it out
        // of the area before mdi is destroyed; a Qt parent deletes its children, and this form
        // lives on the stack.
        AdjustMDIChildStyle(&form);
        EXPECT_EQ(form.FormStyle(), fsNormal);
        EXPECT_TRUE(form.isWindow());
    }
}

TEST(kmControls, CreateAndShowFormAndTileInSdi)
{
    TForm main;
    // Declared after main, so it is destroyed first and does not outlast the form it points to.
    const TScopedSetting mainForm(SetApplicationMainForm, &main);
    auto* f = CreateAndShowForm<TFormB>(nullptr, true, false);
    EXPECT_TRUE(f->isVisible());
    EXPECT_EQ(FindFormByClass<TFormB>(nullptr, true), f);
    EXPECT_EQ(ScreenCursor(), Qt::ArrowCursor);

    QStringList hints;
    {
        const TScopedSetting<TCoreHintFunc> coreHints(
            SetCoreHintFunc,
            [&](const QString& msg, const QString&, int, TMsgDlgType kind) { hints.append(msg + QString::number(kind)); });
        TileForms();
    }
    EXPECT_EQ(hints, QStringList{QStringLiteral("Не реализовано в SDI-интерфейсе0")});
    delete f;
}

TEST(kmControls, CoordHelperKeepsCentredControlsCentred)
{
    QWidget container;
    container.resize(300, 200);
    auto* c = new QPushButton(&container);
    c->setGeometry(100, 50, 80, 20);
    // Records the geometry that later calls measure from, so it has to run before the container is
    // resized.
    AttachCoordHelpers(&container);
    container.resize(401, 200);
    // The container grew from 300 to 401. A side named in the last argument moves by half the
    // difference: 101 div 2 = 50, so 100 becomes 150.
    ApplyCoordHelper(c, nullptr, chLeft, chLeft);
    EXPECT_EQ(c->x(), 150);
    // Without halving, the width takes the whole difference: 80 + 101 = 181. It is still measured
    // from 300, although a call at 401 has already been made. The height did not change, so the
    // top stays at 50.
    ApplyCoordHelper(c, nullptr, chWidth | chTop, 0);
    EXPECT_EQ(c->width(), 181);
    EXPECT_EQ(c->y(), 50);
    container.resize(250, 200);
    ApplyCoordHelperToChildren(&container, {}, nullptr, chLeft, chLeft);
    EXPECT_EQ(c->x(), 75); // -50 div 2 = -25

    QObject notAControl;
    EXPECT_THROW(TControlCoordHelper helper(&notAControl), Exception);
    QPushButton bare;
    ApplyCoordHelper(&bare, &container, chLeft, 0); // no helper: nothing
    EXPECT_EQ(bare.x(), 0);
}

TEST(kmControls, MoverMouseFollowsTheMouse)
{
    QWidget w;
    w.move(10, 10);
    // Pressed at 5,5 and dragged to 25,15, the widget moves by 20,10, from 10,10 to 30,20. A move
    // with no button held leaves it there.
    MoverMouse()->GetMouseDown(&w, Qt::LeftButton, Qt::LeftButton, 5, 5);
    MoverMouse()->GetMouseMove(&w, Qt::LeftButton, 25, 15);
    EXPECT_EQ(w.pos(), QPoint(30, 20));
    MoverMouse()->GetMouseMove(&w, Qt::NoButton, 50, 50);
    EXPECT_EQ(w.pos(), QPoint(30, 20));
}

TEST(kmControls, ToolBarSeparatorsAndTickCounts)
{
    QToolBar bar;
    QAction a(QStringLiteral("a")), b(QStringLiteral("b"));
    // A null entry in the list stands for a separator.
    AddActionsToActionToolBar(&bar, {&a, nullptr, &b});
    ASSERT_EQ(bar.actions().size(), 3);
    EXPECT_TRUE(bar.actions().at(1)->isSeparator());

    RememberTickCount(QStringLiteral("старт"));
    bool ok = false;
    EXPECT_GT(TickCounts().Values(QStringLiteral("старт")).toLongLong(&ok), 0);
    EXPECT_TRUE(ok);
}

#include "kmControlsTest.moc"
