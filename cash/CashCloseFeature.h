// The cash window as the desk of its closes: its check, unsaved-check file and desk state, the
// features joined to it, and the host of what only the window does (the wait window over it, the
// cashier's questions as its dialogs, the grid's focus, the next check). Its "ЧЕК" closes through
// TCashCloser.
#ifndef CASH_CASHCLOSEFEATURE_H
#define CASH_CASHCLOSEFEATURE_H

#include "cash/CashDesk.h"

class TCashCloser;
class TCashForm;

// The desk of a window now (its host is made on first use and lives with the window).
TCashDesk CashDeskOf(TCashForm& Form);
// The closer of a window (nullptr without the close feature).
TCashCloser* CashCloserOf(const TCashForm& Form);

// Joins every new cash window: its "ЧЕК" closes through TCashCloser, and printed groups an
// interrupted close did not store are stored when it opens. Idempotent.
void RegisterCashCloseFeature();

#endif // CASH_CASHCLOSEFEATURE_H
