// The windows the program registers, each opened on the test's database as a user opens it: made
// by its registered factory, shown at a working size, and left until it has opened the data of its
// visible grids or has nothing more in hand. For the tests that look over every window.
#ifndef APP_TESTS_OPENWINDOWS_H
#define APP_TESTS_OPENWINDOWS_H

#include "core/Exception.h"
#include "dbkit/DBThreadUnit.h"
#include "grid/kmDBGrid.h"
#include "gui/Forms.h"
#include "gui/kmFormRegistry.h"
#include "platform/dataset/DataSet.h"
#include "testkit/PumpUntil.h"

#include <QPointer>
#include <QStringList>
#include <QTimer>
#include <functional>

// Waits until the window has opened the data of its visible grids (their columns follow the
// fields of the data), or has nothing more in hand: no background query of DataModule and no
// short timer of its own running (a window that opens nothing before the user asks).
inline void SettleWindow(TForm* Form, QObject* DataModule)
{
    PumpEvents(300);
    if (!Form)
        return;
    QPointer<TForm> form(Form);
    const auto opened = [&] {
        if (!form)
            return true;
        for (TkmDBGrid* grid : form->findChildren<TkmDBGrid*>())
            if (grid->isVisibleTo(form) && (!grid->DataSet() || !grid->DataSet()->Active()))
                return false;
        return true;
    };
    const auto idle = [&] {
        if (!TDBThreads::Of(DataModule)->Threads().isEmpty())
            return false;
        if (!form)
            return true;
        for (const QTimer* timer : form->findChildren<QTimer*>())
            if (timer->isActive() && timer->interval() <= 2000)
                return false;
        return true;
    };
    PumpUntil([&] { return idle() && (opened() || (PumpEvents(200), idle())); }, 15000);
    PumpEvents(50);
}

// Each registered window but the embedded browser (its engine needs a real display and it holds
// no command of ours), opened and settled, handed to Look, then closed and deleted. The windows that
// failed to open come back as "class: message".
inline QStringList OpenEachRegisteredWindow(QObject* DataModule, const std::function<void(TForm*)>& Look)
{
    QStringList unopened;
    for (const TFormClass& cls : FormClasses()) {
        const QString name = QString::fromLatin1(cls.MetaObject->className());
        if (name == u"TMyWebBrowserForm")
            continue;
        QPointer<TForm> form;
        try {
            form = cls.Create(nullptr);
            if (!form)
                continue;
            form->resize(1200, 800);
            form->show();
            SettleWindow(form, DataModule);
        } catch (const std::exception& e) {
            unopened << name + QStringLiteral(": ") + ExceptionMessage(e);
            delete form.data();
            continue;
        }
        if (!form)
            continue;
        Look(form);
        if (form) {
            form->close();
            delete form.data();
        }
        PumpEvents();
    }
    return unopened;
}

#endif // APP_TESTS_OPENWINDOWS_H
