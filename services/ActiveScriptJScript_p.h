// The script host's JScript engine: our JScript dialect (platform/script) behind the Active
// Scripting interfaces. A named item is an object whose members the script reaches by name through
// the site's dispatch object, looked up when the script calls them.
#ifndef SERVICES_ACTIVESCRIPTJSCRIPT_P_H
#define SERVICES_ACTIVESCRIPTJSCRIPT_P_H

#include "services/ActiveScriptInterfaces.h"

#include <QObject>
#include <memory>

std::unique_ptr<ActiveScripting::IActiveScript> CreateJScriptEngine();

// What the script holds of a named item.
class TActiveScriptItem : public QObject
{
    Q_OBJECT
public:
    TActiveScriptItem(std::shared_ptr<ActiveScripting::IDispatch> Dispatch, QObject* Parent)
        : QObject(Parent), Dispatch(std::move(Dispatch)) {}
    const std::shared_ptr<ActiveScripting::IDispatch> Dispatch;
};

#endif // SERVICES_ACTIVESCRIPTJSCRIPT_P_H
