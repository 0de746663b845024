/*
 * Makes the marking library's script modules and its access right known to the program, in one
 * function that callers may repeat.
 */
#include "marking/MarkingRegistration.h"

#include "marking/LoadMarksFromOtherInvoicesUnit.h"
#include "marking/MarkingRegistration_p.h"
#include "platform/script/fsRTTIModule.h"
#include "shell/PoliciesUnit.h"

void RegisterMarking()
{
    // A local static is initialised once, even with several threads calling; if a registration
    // throws, the next call runs the whole list again.
    static const bool registered = [] {
        fsRegisterRTTIModule("TFunctions_LoadMarksToInInvoices", [](TfsScript* S) -> TfsRTTIModule* { return new TFunctions_LoadMarksToInInvoices(S); });
        RegisterAccessRight(QStringLiteral("МАРКИРОВКА:LOADMARKSFROMOTHERINVOICES"), QStringLiteral("Маркировки"),
                            QStringLiteral("Доступ к меню автоматической подгрузки марок в приходную накладную из "
                                           "вторичных документов"),
                            true, true, 0);
        RegisterEgaisScripts();
        RegisterGISMTUtilsFSUnit();
        return true;
    }();
    Q_UNUSED(registered);
}
