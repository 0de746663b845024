// The commands a window shows its user, for the tests that look over every window: its actions (in
// its menus and tool bars, its own and its widgets') and its push and tool buttons that carry no
// action or menu of their own, in the order the window made them. Not commands: separators,
// sub-menus, check marks, what is both hidden and disabled, hidden buttons, the parts of Qt's
// composite widgets (tab scrolling, calendar paging, a line edit's icons, a dock's title, spin and
// combo boxes, scroll bars) and widgets placed on tool bars.
#ifndef APP_TESTS_WINDOWCOMMANDS_H
#define APP_TESTS_WINDOWCOMMANDS_H

#include "gui/Forms.h"
#include "gui/ToolBars.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCalendarWidget>
#include <QComboBox>
#include <QDockWidget>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSet>
#include <QTabBar>
#include <QToolButton>
#include <QWidgetAction>

// A widget of Qt's composite widgets, From or one of its parents below the window.
inline bool InsideQtComposite(const QWidget* From, const QWidget* Window)
{
    for (const QWidget* w = From; w && w != Window; w = w->parentWidget())
        if (qobject_cast<const QTabBar*>(w) || qobject_cast<const QCalendarWidget*>(w) || qobject_cast<const QLineEdit*>(w)
            || qobject_cast<const QDockWidget*>(w) || qobject_cast<const QAbstractSpinBox*>(w)
            || qobject_cast<const QComboBox*>(w) || qobject_cast<const QScrollBar*>(w))
            return true;
    return false;
}

// A button that is part of such a widget, not a command of the window.
inline bool IsPartOfQtWidget(const QWidget* Button, const QWidget* Window)
{
    return Button->objectName().startsWith(QLatin1String("qt_")) || InsideQtComposite(Button->parentWidget(), Window);
}

struct TWindowCommands
{
    QList<QAction*> Actions;
    QList<QAbstractButton*> Buttons;
};

inline TWindowCommands WindowCommands(TForm* Window)
{
    TWindowCommands out;
    QList<QAction*> actions;
    QSet<QAction*> seen;
    const auto add = [&](QAction* a) {
        if (!seen.contains(a)) {
            seen.insert(a);
            actions << a;
        }
    };
    for (QAction* a : Window->findChildren<QAction*>())
        add(a);
    for (QWidget* w : Window->findChildren<QWidget*>())
        for (QAction* a : w->actions())
            add(a);
    for (QAction* a : Window->actions())
        add(a);
    for (QAction* a : std::as_const(actions)) {
        if (qobject_cast<QWidgetAction*>(a))
            continue;
        if (a->isSeparator() || a->menu() || a->isCheckable() || (!a->isVisible() && !a->isEnabled())
            || a->objectName().startsWith(QLatin1String("qt_")) || a->objectName().startsWith(QLatin1String("_q_")))
            continue;
        if (auto* owner = qobject_cast<QWidget*>(a->parent()); owner && InsideQtComposite(owner, Window))
            continue;
        out.Actions << a;
    }
    for (QAbstractButton* b : Window->findChildren<QAbstractButton*>()) {
        if (!qobject_cast<QPushButton*>(b) && !qobject_cast<QToolButton*>(b))
            continue;
        if (b->isCheckable() || !b->isVisibleTo(Window) || IsPartOfQtWidget(b, Window))
            continue;
        if (auto* bar = qobject_cast<TToolButton*>(b); bar && bar->Style() == tbsSeparator)
            continue;
        // Its action or its menu is the command; but a button that has its own click beside its
        // menu is a command of its own.
        if (auto* tool = qobject_cast<QToolButton*>(b); tool && (tool->defaultAction() || tool->menu())
            && (tool->defaultAction() || tool->popupMode() != QToolButton::MenuButtonPopup))
            continue;
        if (auto* push = qobject_cast<QPushButton*>(b); push && push->menu())
            continue;
        out.Buttons << b;
    }
    return out;
}

// "Class / objectName «text»" of a command, for the messages.
inline QString CommandName(const QObject* Window, const QObject* Control)
{
    QString text;
    if (const auto* a = qobject_cast<const QAction*>(Control))
        text = a->text();
    else if (const auto* b = qobject_cast<const QAbstractButton*>(Control))
        text = b->text();
    text.remove(u'&');
    return QString::fromLatin1(Window->metaObject()->className()) + QStringLiteral(" / ") + Control->objectName()
           + QStringLiteral(" «") + text + QStringLiteral("»");
}

#endif // APP_TESTS_WINDOWCOMMANDS_H
