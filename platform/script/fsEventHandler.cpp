#include "platform/script/fsEventHandler.h"

#include "platform/script/fsEngine.h"
#include "platform/script/fsScript.h"

#include "core/Exception.h"

#include <QDebug>
#include <QPointer>
#include <memory>

TfsEventHandler::TfsEventHandler(TfsScript* script, std::function<void(QObject*)> handler)
    : QObject(script), m_script(script), m_handler(std::move(handler))
{
}

TfsEventHandler::TfsEventHandler(TfsScript* script, TfsEventCall handler)
    : QObject(script), m_script(script), m_call(std::move(handler))
{
}

void TfsEventHandler::Call(TfsMethodParams& Params)
{
    const TfsRunningScript running(m_script);
    try {
        if (m_call)
            m_call(Params);
        else if (m_handler)
            m_handler(qvariant_cast<QObject*>(Params.Value(0)));
    } catch (const fs::Terminated&) {
    } catch (const std::exception& e) {
        m_script->SetRuntimeError(ExceptionMessage(e));
        qWarning().noquote() << "Ошибка в обработчике события скрипта:" << ExceptionMessage(e);
    }
}

void TfsEventHandler::Fire()
{
    TfsMethodParams params;
    params.Append(QVariant::fromValue<QObject*>(sender()));
    Call(params);
}

void fsBindEvent(TfsScript* Script, QObject* Obj, const TfsEventItem* Event, TfsEventCall Handler)
{
    if (!Event->Binder) {
        if (!Handler)
            return Script->BindEvent(Obj, Event->Name, {});
        return Script->BindEvent(Obj, Event->Name, [Handler = std::move(Handler)](QObject* Sender) {
            TfsMethodParams params;
            params.Append(QVariant::fromValue<QObject*>(Sender));
            Handler(params);
        });
    }
    if (!Handler)
        return Event->Binder(Obj, {});
    // The slot keeps the binding alive: when the slot lets the caller go (another handler, nil,
    // the object gone) the binding goes too. When the script goes first, the caller does nothing.
    struct Binding
    {
        QPointer<TfsEventHandler> Handler;
        ~Binding()
        {
            if (Handler)
                Handler->deleteLater();
        }
    };
    auto binding = std::make_shared<Binding>();
    Event->Binder(Obj, [binding](TfsMethodParams& Params) {
        // Held here: the handler may replace the slot that holds this caller.
        const std::shared_ptr<Binding> keep = binding;
        if (keep->Handler)
            keep->Handler->Call(Params);
    });
    binding->Handler = new TfsEventHandler(Script, std::move(Handler));
}
