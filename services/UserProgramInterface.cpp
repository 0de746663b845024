#include "services/UserProgramInterface.h"

#include "core/Application.h"

bool FindUserProgramInterface(QObject* Component, IInterfaceUserProgram*& Intf)
{
    Intf = nullptr;
    if (Component) {
        Intf = qobject_cast<IInterfaceUserProgram*>(Component);
        return Intf != nullptr;
    }
    for (QObject* c : ApplicationComponents())
        if ((Intf = qobject_cast<IInterfaceUserProgram*>(c)))
            return true;
    return false;
}
