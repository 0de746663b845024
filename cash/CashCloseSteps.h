// Steps of closing a check around the register and the store: the pay type and client mode chosen,
// a received sum short of the check
// (refused, topped up by a client payment or divided), the cashier messages of the goods, the
// alcohol sale hours, the discount coupon the check earns and its print-out, and what follows a
// stored check (the after-save script, the internet order's status). Each step logs why it stops
// the close and puts what it tells into the close's result; the hooks after the store only warn.
#ifndef CASH_CASHCLOSESTEPS_H
#define CASH_CASHCLOSESTEPS_H

#include "core/Currency.h"

#include <QString>

class TMyDBIniFile;
struct TCashDesk;
struct TCashCloseResult;
struct TCashSaleHeader;

// The check's pay type and client mode may be used: the desk offers each (TCashDeskState) and the
// other has a basis with it. Otherwise told with the button's caption and false.
bool CashCloseModesUsable(TCashDesk& Desk, TCashCloseResult& Result);

// Paid above 0 and below Total: refused unless the settings allow it ([common]
// CashDivideSertMethod for the certificate pay type, CashCanDivideOther for the others); then
// topped up by a client payment (certificate, method 2) or divided by the pay type the cashier
// chooses. False when the close stops.
bool CashCloseShortPayment(TCashDesk& Desk, TCashCloseResult& Result, TMyDBIniFile& Shared, Currency Paid, Currency Total);

// The cashier messages of the check's goods, once a check ([common] cashmessagesauto); false when
// the cashier stopped (the next close does not ask again).
bool CashCloseMessages(TCashDesk& Desk, TMyDBIniFile& Shared);

// False (told and logged) when the check holds alcohol or beer outside [egais] egaismintime ..
// egaismaxtime at the host's time.
bool CashCloseAlcoholHours(TCashDesk& Desk, TCashCloseResult& Result, TMyDBIniFile& Shared);

// The coupon a check earns: with no coupon used and the coupon print script set, the type of the
// check's sum, basis and storage and a new code go into the check; otherwise none.
void CashCloseIssueCoupon(TCashDesk& Desk, Currency Total, qint64 Basis);
// Prints the issued coupon through the coupon print script; a failure is a warning.
void CashClosePrintCoupon(TCashDesk& Desk, TCashCloseResult& Result);

// After the whole check was stored, with its rows still in the check: the after-save script
// ([Retail] AfterSaveScript) and, for a check of a client's internet order, the sale status sent
// to the supplier. Failures are warnings.
void CashCloseAfterStore(TCashDesk& Desk, TCashCloseResult& Result, const TCashSaleHeader& Header, Currency Total,
                         Currency Discount);

#endif // CASH_CASHCLOSESTEPS_H
