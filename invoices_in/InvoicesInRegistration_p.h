// The registrations of the invoices_in library's units that need names private to their unit, in the
// order RegisterInvoicesIn() makes them.
#ifndef INVOICES_IN_INVOICESINREGISTRATION_P_H
#define INVOICES_IN_INVOICESINREGISTRATION_P_H

void RegisterInInvoiceUnit();
void RegisterInInvoiceImport();

#endif // INVOICES_IN_INVOICESINREGISTRATION_P_H
