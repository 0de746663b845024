// Connects an object's event to a handler of a script: a notify event through the object's Qt
// signal, an event with parameters through the object's event slot (TfsEventItem::Binder).
#ifndef PLATFORM_SCRIPT_FSEVENTHANDLER_H
#define PLATFORM_SCRIPT_FSEVENTHANDLER_H

#include "platform/script/fsItems.h"

#include <QObject>
#include <functional>

class TfsScript;

// One binding, owned by the script. An error of the handler cannot travel back to the object
// that raised the event: it becomes the script's error and a warning.
class TfsEventHandler : public QObject
{
    Q_OBJECT
public:
    TfsEventHandler(TfsScript* script, std::function<void(QObject*)> handler);
    TfsEventHandler(TfsScript* script, TfsEventCall handler);

    // The event's parameters to the handler, the var ones back.
    void Call(TfsMethodParams& Params);

public slots:
    void Fire();

private:
    TfsScript* m_script;
    std::function<void(QObject*)> m_handler;
    TfsEventCall m_call;
};

// Binds Handler to the object's event: it gets the event's parameters (a notify event's: the
// sender) and may change the var ones. An empty handler unbinds. Throws when the object has no
// such event.
void fsBindEvent(TfsScript* Script, QObject* Obj, const TfsEventItem* Event, TfsEventCall Handler);

#endif // PLATFORM_SCRIPT_FSEVENTHANDLER_H
