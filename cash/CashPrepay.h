// Client prepayments at the cash desk without their windows: the form of payment's pay type, the
// acceptance of a prepayment (printed first, recorded in IN_PAYMENTS only when the receipt was
// printed or the operator waived it for an autonomous register), the list of cash prepayments
// with their unspent balances, and binding a chosen prepayment to a check.
#ifndef CASH_CASHPREPAY_H
#define CASH_CASHPREPAY_H

#include "core/Currency.h"

#include <QDate>
#include <functional>
#include <QString>
#include <memory>

class TCashCheck;
class TClientDataSet;
class TMyDBIniFile;

// The pay-type button a prepayment receipt is printed with.
enum class TPrepayPayType { ppNal, ppBeznal, ppKredit };

// By the shared bases: "Defaultosnov" gives ppNal, "BNosnov" ppBeznal, "BN1osnov" ppKredit; any
// other form of payment raises "Неправильно указана форма оплаты. ...".
TPrepayPayType PrepayPayTypeFor(TMyDBIniFile& Shared, qint64 ID_PayForm);

struct TCashPrepaymentInput
{
    Currency Summa;
    qint64 ID_Client = 0;
    qint64 ID_PayForm = 0;
    QString Comment;
    qint64 ID_Storage = 0;
};

// The register that prints a prepayment's receipt: one row "---" of the amount.
class ICashPrepaymentRegister
{
public:
    virtual ~ICashPrepaymentRegister() = default;
    // "Касса автономна".
    virtual bool Autonomous() = 0;
    // Prints the receipt; false when it was not printed (the device told the cashier why).
    virtual bool PrintCash(TPrepayPayType PayType, Currency Summa) = 0;
};

// Checks the amount, the customer and the form of payment, prints the receipt (an autonomous
// register asks whether to save without one), then records the payment: the new IN_PAYMENTS id.
// Raises with the text to show on every refusal; nothing is recorded unless the receipt was
// printed or waived.
// Step: told "Печать чека" and "Сохранение суммы" as the work goes on.
qint64 AcceptCashPrepayment(TDM& Dm, const TCashPrepaymentInput& Input, TMyDBIniFile& Shared, ICashPrepaymentRegister& Register,
                            const std::function<void(const QString&)>& Step = {});

// Inserts the IN_PAYMENTS row of a cash prepayment dated now; its id.
qint64 SaveCashPrepayment(TDM& Dm, const TCashPrepaymentInput& Input);

// The chooser's filter: days back (0: all; 1: today only), a customer (0: any), only payments
// with an unspent balance.
struct TCashPaymentsFilter
{
    int Days = 0;
    qint64 ID_Org = 0;
    bool OnlyOpen = false;
    QDate Today;
};

// The cash prepayments with their unspent balance (SUMMARY_BALANCE), oldest first.
QString CashPaymentsSQL(const TCashPaymentsFilter& Filter);
std::unique_ptr<TClientDataSet> ReadCashPayments(TDM& Dm, const TCashPaymentsFilter& Filter);

// Binds a prepayment (0: none) to the check with its amount and unspent balance.
void BindPaymentToCheck(TCashCheck& Check, qint64 ID_Payment, Currency Summary, Currency Balance);

#endif // CASH_CASHPREPAY_H
