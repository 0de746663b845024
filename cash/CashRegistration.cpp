/*
 * Runs the cash library's registrations in one fixed sequence, mixing plain functions, form
 * classes registered by type and one access right.
 */
#include "cash/CashRegistration.h"

#include "cash/CashReceiptOrderForm.h"
#include "cash/CashRegistration_p.h"
#include "cash/CashReturnForm.h"
#include "cash/CashRevenueForm.h"
#include "cash/CashServiceFeature.h"
#include "cash/CashServiceForm.h"
#include "gui/kmFormRegistry.h"
#include "shell/PoliciesUnit.h"

void RegisterCash()
{
    // The initialiser of a static local runs on the first call only, and C++ makes concurrent
    // first callers wait for it, so nothing here is registered twice.
    static const bool registered = [] {
        RegisterCashUnit();
        RegisterCashServiceFeature();
        RegisterFormClass<TCashUtilsForm>();
        RegisterCashSoundsFeature();
        RegisterFormClass<TPrihOrdForm>();
        RegisterAccessRight(QStringLiteral("OPER:CASH_INVOICES:CASH_RETURN"), QStringLiteral("Чек возврата"),
                            QStringLiteral("Доступ к операции \"Чек возврата\""), true, true, 0);
        RegisterFormClass<TCashReturnForm>();
        RegisterCashRevenueFeature();
        RegisterFormClass<TShowRosnSummaryForm>();
        RegisterCashDeviceModule();
        return true;
    }();
    Q_UNUSED(registered);
}
