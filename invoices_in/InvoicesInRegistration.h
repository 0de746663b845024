// What the incoming invoices' library registers: the window by class name, the access rights it checks, the
// main window's command and the import's script module. Called once by the program's wiring and by the
// tests that need them; a second call does nothing.
#ifndef INVOICES_IN_INVOICESINREGISTRATION_H
#define INVOICES_IN_INVOICESINREGISTRATION_H

void RegisterInvoicesIn();

#endif // INVOICES_IN_INVOICESINREGISTRATION_H
