#include "platform/script/fsEventHandler.h"

#include "platform/script/fsEngine.h"
#include "platform/script/fsScript.h"

#include "core/Exception.h"

#include <QDebug>

TfsEventHandler::TfsEventHandler(TfsScript* script, std::function<void(QObject*)> handler)
    : QObject(script), m_script(script), m_handler(std::move(handler))
{
}

void TfsEventHandler::Fire()
{
    // An error of the handler cannot travel back through the signal: it becomes the script's
    // error and a warning.
    try {
        m_handler(sender());
    } catch (const fs::Terminated&) {
    } catch (const std::exception& e) {
        m_script->SetRuntimeError(ExceptionMessage(e));
        qWarning().noquote() << "Ошибка в обработчике события скрипта:" << ExceptionMessage(e);
    }
}
