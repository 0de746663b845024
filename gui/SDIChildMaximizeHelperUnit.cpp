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

TSDIChildMaximizeHelper::TSDIChildMaximizeHelper(QObject* AOwner) : QObject(AOwner)
{
    m_form = qobject_cast<TForm*>(AOwner);
    if (!m_form)
        throw Exception(QStringLiteral("Родителем для ") + QString::fromLatin1(metaObject()->className())
                        + QStringLiteral(" должен быть объект класса TForm"));
    FOldOnFormResize = m_form->OnResize;
    m_form->OnResize = Hook{this};
    // The form's destruction runs its OnDestroy before its children go: give the handler back then.
    connect(m_form, &QObject::destroyed, this, [this] { m_destroying = true; });
}

TSDIChildMaximizeHelper::~TSDIChildMaximizeHelper()
{
    TForm* form = m_form;
    if (!form || m_destroying || !AllForms().contains(form))
        return;
    if (const Hook* h = form->OnResize.target<Hook>(); h && h->helper == this)
        form->OnResize = FOldOnFormResize;
}

void TSDIChildMaximizeHelper::FormResize()
{
    TForm* form = m_form;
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
