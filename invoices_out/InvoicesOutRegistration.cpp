/*
 * Runs the unit's registration on the first call only, through a static initializer.
 */
#include "invoices_out/InvoicesOutRegistration.h"

#include "invoices_out/InvoicesOutRegistration_p.h"

void RegisterInvoicesOut()
{
    static const bool registered = [] {
        RegisterOutInvoiceUnit();
        return true;
    }();
    Q_UNUSED(registered);
}
