#include "services/UserProgramInterface.h"

#include "gui/Forms.h"

#include <QCoreApplication>

bool FindUserProgramInterface(QObject* Component, IInterfaceUserProgram*& Intf)
{
    Intf = nullptr;
    if (Component) {
        Intf = qobject_cast<IInterfaceUserProgram*>(Component);
        return Intf != nullptr;
    }
    for (QObject* c : OwnedComponents(QCoreApplication::instance()))
        if ((Intf = qobject_cast<IInterfaceUserProgram*>(c)))
            return true;
    return false;
}
