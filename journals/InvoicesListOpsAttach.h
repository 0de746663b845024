// The operations on chosen invoices joined to a register window: its print, packet, automation,
// export and cash-receipt menus, the EGAIS data view and "Отправить в документ".
#ifndef JOURNALS_INVOICESLISTOPSATTACH_H
#define JOURNALS_INVOICESLISTOPSATTACH_H

class TInvoicesListForm;

// Fills the register's menus and connects its operation items; called once while it is built.
void AttachInvoicesListOps(TInvoicesListForm* Form);

#endif // JOURNALS_INVOICESLISTOPSATTACH_H
