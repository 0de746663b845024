/*
 * Lists the application's windows from the active one on and searches that list for the first
 * visible window that answers to an interface.
 */
#include "gui/kmDBForms.h"

#include <QApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QWidget>
#include <algorithm>

QList<QWidget*> ScreenForms()
{
    QList<QWidget*> forms;
    if (!qApp)
        return forms;
    QList<QWidget*> windows = QApplication::topLevelWidgets();
    if (QWidget* active = QApplication::activeWindow()) {
        windows.removeAll(active);
        windows.prepend(active);
    }
    for (QWidget* window : std::as_const(windows)) {
        if (!window->isWindow())
            continue;
        for (QMdiArea* area : window->findChildren<QMdiArea*>()) {
            QList<QMdiSubWindow*> subs = area->subWindowList(QMdiArea::ActivationHistoryOrder);
            // Qt gives the activation history with the latest window last, hence the reversal.
            std::reverse(subs.begin(), subs.end());
            for (QMdiSubWindow* sub : std::as_const(subs)) {
                if (QWidget* w = sub->widget())
                    forms << w;
            }
        }
        forms << window;
    }
    return forms;
}

void* FindFormWithInterface(const char* iid)
{
    for (QWidget* form : ScreenForms()) {
        if (!form->isVisible())
            continue;
        // qt_metacast returns a pointer already adjusted to the interface, which is what the
        // templates' static_cast from void* relies on.
        if (void* intf = form->qt_metacast(iid))
            return intf;
    }
    return nullptr;
}
