/*
 * Registers the library's script module at most once per process.
 */
#include "mdlp/MdlpRegistration.h"

#include "mdlp/MdlpRegistration_p.h"

void RegisterMdlp()
{
    static const bool registered = [] {
        RegisterMDLPUtilsFSUnit();
        return true;
    }();
    Q_UNUSED(registered);
}
