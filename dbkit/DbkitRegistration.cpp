/*
 * A function-local static runs the registration on the first call, services first, and makes later
 * calls do nothing.
 */
#include "dbkit/DbkitRegistration.h"

#include "dbkit/SynapseAdvUnit.h"
#include "platform/script/fsRTTIModule.h"
#include "services/ServicesRegistration.h"

void RegisterDbkit()
{
    static const bool registered = [] {
        RegisterServices();
        fsRegisterRTTIModule("TCallMethodSynapse", &CreateSynapseScriptModule);
        return true;
    }();
    Q_UNUSED(registered);
}
