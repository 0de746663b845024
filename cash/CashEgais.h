// EGAIS at the cash desk: the check's EGAIS goods, the register that prints them, the QR print-out
// through the user's script, and the retail cheque of a sale (and of its cancellation after a
// failed print). The cheque goes through the marking library's transport, which registers itself
// (TRegistration<ICashEgaisCheques>); closing a check calls the steps below.
#ifndef CASH_CASHEGAIS_H
#define CASH_CASHEGAIS_H

#include <QDateTime>
#include <QList>
#include <QString>
#include <QVariant>

class TCashCheck;
struct TCashEgaisAnswer;
struct TCashNotice;
class TDataSet;
class TDM;

// Rows of the check whose goods is EGAIS goods (or beer as well, WithBeer); 0 without a check.
int GoodsEgaisCnt(TDM& Dm, TCashCheck& Check, bool WithBeer);
// The device number of the register group whose goods share an entry with [egais] EgaisFilterNN;
// -1 when none does.
int GetEgaisDeviceNumber(TDM& Dm);
// Runs the EGAIS QR script ([egais] EgaisQRPrintScript) with the check's last EGAIS answer;
// nothing while the register is autonomous or no script is set. Script errors raise.
// MainDevice: the main register's device object (empty when unknown).
void EgaisPrintBarcode(TDM& Dm, TCashCheck& Check, const QVariant& MainDevice = QVariant());

// One EGAIS cheque of the check: the register's numbers and the check time go in, the answer
// comes back.
struct TCashEgaisCheque
{
    QString Kassa;      // the register's serial number
    QString Shift;
    int Number = 1;     // the register's document number
    QDateTime ChequeTime;
    QString Sign, Url, ChequeData, ResultText;
};

class ICashEgaisCheques
{
public:
    virtual ~ICashEgaisCheques() = default;
    // Sends the cheque of Rows (the check's rows) for the storage; false with ResultText on
    // failure. Never throws.
    virtual bool SendCheque(TDataSet* Rows, bool IsReturn, qint64 Storage, TCashEgaisCheque& Cheque) = 0;
};

// [egais] egaisrtl is on and the check holds alcohol (beer alone does not count).
bool CashEgaisChequeNeeded(TDM& Dm, TCashCheck& Check);
// The sale cheque before printing; a failure tells its error notice (into Notices when given,
// CashTell), logs it and gives false.
bool CashEgaisSendSale(TCashCheck& Check, TCashEgaisCheque& Cheque, QList<TCashNotice>* Notices = nullptr);
// The return cheque of the same rows, numbers and time after a failed print; a failure tells an
// error notice and is logged.
bool CashEgaisSendReturn(TCashCheck& Check, const TCashEgaisCheque& Sale, QList<TCashNotice>* Notices = nullptr);
// Keeps the answer of a printed check (sign, URL, time, numbers, data sent) in the check's inputs.
void CashEgaisKeepAnswer(TCashEgaisAnswer& Answer, const TCashEgaisCheque& Cheque);
// Clears the EGAIS answer (document number 1).
void CashEgaisClearAnswer(TCashEgaisAnswer& Answer);

#endif // CASH_CASHEGAIS_H
