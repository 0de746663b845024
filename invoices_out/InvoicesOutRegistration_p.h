// The registrations of the invoices_out library's units that need names private to their unit, in the
// order RegisterInvoicesOut() makes them.
#ifndef INVOICES_OUT_INVOICESOUTREGISTRATION_P_H
#define INVOICES_OUT_INVOICESOUTREGISTRATION_P_H

void RegisterOutInvoiceUnit();

#endif // INVOICES_OUT_INVOICESOUTREGISTRATION_P_H
