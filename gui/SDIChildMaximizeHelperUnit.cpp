#include "gui/SDIChildMaximizeHelperUnit.h"

#include "core/Exception.h"
#include "gui/kmControls.h"

#include <QGuiApplication>
#include <QScreen>

// The handler the helper puts on the form, recognisable when it is given back.
struct TSDIChildMaximizeHelper::Hook
{
    TSDIChildMaximizeHelper* helper;
    void operator()(QObject* Sender) const
    {
        helper->FormResize();
        if (helper->FOldOnFormResize)
            helper->FOldOnFormResize(Sender);
    }
};

TSDIChildMaximizeHelper::TSDIChildMaximizeHelper(QObject* AOwner) : QObject(AOwner), m_owner(AOwner)
{
    TForm* form = qobject_cast<TForm*>(AOwner);
    if (!form)
        throw Exception(QStringLiteral("Родителем для ") + QString::fromLatin1(metaObject()->className())
                        + QStringLiteral(" должен быть объект класса TForm"));
    FOldOnFormResize = form->OnResize;
    form->OnResize = Hook{this};
}

TSDIChildMaximizeHelper::~TSDIChildMaximizeHelper()
{
    // A form being destroyed has left the list already, and deletes its children (this helper)
    // when it is no TForm any more: then it is left alone.
    TForm* form = Form();
    if (!form)
        return;
    if (const Hook* h = form->OnResize.target<Hook>(); h && h->helper == this)
        form->OnResize = FOldOnFormResize;
}

TForm* TSDIChildMaximizeHelper::Form() const
{
    // The owner is compared as a QObject: a cast of a form in destruction would be undefined.
    const QObject* owner = m_owner;
    for (TForm* form : AllForms())
        if (form == owner)
            return form;
    return nullptr;
}

void TSDIChildMaximizeHelper::FormResize()
{
    TForm* form = Form();
    TForm* main = ApplicationMainForm();
    if (!form || !main || form == main || IsMDIApplication() || form->WindowState() != wsMaximized)
        return;
    if (QGuiApplication::screens().size() > 1 && form->screen() != main->screen())
        return;
    QScreen* screen = form->screen();
    if (!screen)
        return;
    const QRect mainFrame = main->frameGeometry();
    const int e = mainFrame.y() + mainFrame.height();
    const int workHeight = screen->availableGeometry().height();
    if (e > screen->geometry().height() / 4)
        return;
    if (form->y() < e || form->y() + form->height() > workHeight - e) {
        // A maximised window's bounds belong to the window manager: the window takes the area
        // below the main window as a normal window instead.
        const QRect r(form->x(), e, form->width(), workHeight - e);
        form->SetWindowState(wsNormal);
        form->setGeometry(r);
    }
}
