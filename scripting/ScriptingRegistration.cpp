/*
 * Runs both registrations in a static's initialiser, so concurrent callers wait for it and an
 * exception lets the next call retry.
 */
#include "scripting/ScriptingRegistration.h"

#include "dbkit/DbkitRegistration.h"
#include "platform/script/fsRTTIModule.h"
#include "scripting/FastScriptUnit.h"

void RegisterScripting()
{
    static const bool registered = [] {
        RegisterDbkit();
        fsRegisterRTTIModule("TCallMethodClassFS", &CreateFastScriptUnitScripts);
        return true;
    }();
    Q_UNUSED(registered);
}
