/*
 * Registers a factory for the report manager's script module; the static's one-time initialisation
 * keeps later calls from repeating it.
 */
#include "reports/ReportsRegistration.h"

#include "platform/script/fsRTTIModule.h"
#include "reports/RepoScriptModule.h"

void RegisterReports()
{
    static const bool registered = [] {
        fsRegisterRTTIModule("TCallMethodRepoManager", [](TfsScript* S) -> TfsRTTIModule* { return new TCallMethodRepoManager(S); });
        return true;
    }();
    Q_UNUSED(registered);
}
