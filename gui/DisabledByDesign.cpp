/*
 * Gives disabled commands a reason and makes that reason visible. The marking functions store the
 * text as tool tip, status tip and dynamic property. An event filter on the application object, in
 * place as long as a TDisabledReasonTips lives, looks up the menu item under the mouse and sends
 * its status tip to the window above the menus. FShown carries the state from one mouse move to
 * the next, so repeated moves over the same item send nothing.
 */
#include "gui/DisabledByDesign.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QMouseEvent>
#include <QStatusTipEvent>
#include <QWidget>

namespace {

const char* const disabledByDesignProperty = "ostDisabledByDesign";

} // namespace

void SetDisabledByDesign(QAction* Action, const QString& Reason)
{
    Action->setEnabled(false);
    Action->setToolTip(Reason);
    Action->setStatusTip(Reason);
    Action->setProperty(disabledByDesignProperty, Reason);
}

void SetDisabledByDesign(QWidget* Control, const QString& Reason)
{
    Control->setEnabled(false);
    Control->setToolTip(Reason);
    Control->setStatusTip(Reason);
    Control->setProperty(disabledByDesignProperty, Reason);
}

QString DisabledByDesignReason(const QObject* Control)
{
    return Control ? Control->property(disabledByDesignProperty).toString() : QString();
}

TDisabledReasonTips::TDisabledReasonTips()
{
    if (qApp)
        qApp->installEventFilter(this);
}

TDisabledReasonTips::~TDisabledReasonTips()
{
    if (qApp)
        qApp->removeEventFilter(this);
}

bool TDisabledReasonTips::eventFilter(QObject* Watched, QEvent* Event)
{
    switch (Event->type()) {
    case QEvent::Polish:
        // QMenu hides its items' tool tips by default; Polish reaches a menu before it is first
        // shown, wherever it was created.
        if (auto* menu = qobject_cast<QMenu*>(Watched))
            menu->setToolTipsVisible(true);
        break;
    case QEvent::MouseMove:
        if (auto* menu = qobject_cast<QMenu*>(Watched))
            hover(menu, menu->actionAt(static_cast<QMouseEvent*>(Event)->position().toPoint()));
        break;
    case QEvent::Hide:
        // A menu that closes under the mouse is treated as leaving the item, otherwise the reason
        // would stay on the status line.
        if (auto* menu = qobject_cast<QMenu*>(Watched))
            hover(menu, nullptr);
        break;
    default:
        break;
    }
    // Events are only observed, so their normal handling goes on.
    return false;
}

void TDisabledReasonTips::hover(QMenu* Menu, QAction* Action)
{
    const bool reason = Action && !Action->isEnabled() && !Action->isSeparator() && !Action->statusTip().isEmpty();
    if (!reason && !FShown)
        return;
    if (reason && FShown == Action)
        return;
    // The status line of the window the menu was opened from: the first widget above the menus.
    QWidget* target = Menu->parentWidget();
    while (qobject_cast<QMenu*>(target))
        target = target->parentWidget();
    if (!target)
        target = QApplication::activeWindow();
    FShown = reason ? Action : nullptr;
    // An enabled item shows its own tip through Qt; leaving a disabled one clears the line.
    if (!target || (!reason && Action && Action->isEnabled()))
        return;
    QStatusTipEvent tip(reason ? Action->statusTip() : QString());
    QCoreApplication::sendEvent(target, &tip);
}
