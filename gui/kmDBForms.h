// The look-ups of windows by interface of the database library's tools (dbkit/kmDB.h).
#ifndef GUI_KMDBFORMS_H
#define GUI_KMDBFORMS_H

#include <QList>
#include <QObject>

class QWidget;

// The application's windows in front-to-back order: the active window first, and in a window with
// a multi-document area its child windows (the most recently active first) before the window itself.
QList<QWidget*> ScreenForms();

// The first visible window that implements the interface of the identifier (Q_DECLARE_INTERFACE);
// nullptr when none or when there is no application object.
void* FindFormWithInterface(const char* iid);

template <class I>
bool FindFormWithInterface(I*& intf)
{
    intf = static_cast<I*>(FindFormWithInterface(qobject_interface_iid<I*>()));
    return intf != nullptr;
}

template <class I>
I* FindFormWithInterface()
{
    return static_cast<I*>(FindFormWithInterface(qobject_interface_iid<I*>()));
}

#endif // GUI_KMDBFORMS_H
