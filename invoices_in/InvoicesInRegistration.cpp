/*
 * A static local's initialiser makes both registrations on the first call; later calls skip it.
 */
#include "invoices_in/InvoicesInRegistration.h"

#include "invoices_in/InvoicesInRegistration_p.h"

void RegisterInvoicesIn()
{
    static const bool registered = [] {
        RegisterInInvoiceUnit();
        RegisterInInvoiceImport();
        return true;
    }();
    Q_UNUSED(registered);
}
