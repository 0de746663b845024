// What the outgoing invoices' library registers: the window by class name and the access rights it checks.
// Called once by the program's wiring and by the tests that need them; a second call does nothing.
#ifndef INVOICES_OUT_INVOICESOUTREGISTRATION_H
#define INVOICES_OUT_INVOICESOUTREGISTRATION_H

void RegisterInvoicesOut();

#endif // INVOICES_OUT_INVOICESOUTREGISTRATION_H
