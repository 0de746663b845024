// Division of a check: by a paid sum (the feature the pay type does not cover moves to another basis
// or to a client prepayment), the groups of rows by basis and tax type that storing and printing
// walk, the switch that makes a client mode and pay type ignore row bases, and the sums over the
// register device groups.
//
// A moved part of a row keeps its batch ID, so the batch it came from is stored and reduced.
// Fractions are exact in 64 bits; when the reduced fraction of the rest over a price does not
// fit a 32-bit denominator, the nearest fitting fraction that is not short of the rest moves.
#ifndef CASH_CASHDIVIDE_H
#define CASH_CASHDIVIDE_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"

#include <QList>
#include <QString>
#include <memory>

class TCashCheck;
class TCashForm;
class TDM;
struct TCashCheckInputs;
class TClientDataSet;
class TMyDBIniFile;

// Rows of Check worth Summary stay with the check's pay type; the rest moves to
// DivideID_DOC_REASONS, or (PID_Payment not 0) is marked as paid by that prepayment. Sets
// FCurrDivideCash. The basis codes are read through Dm.
void DivideCashWithSummary(TDM& Dm, TCashCheck& Check, Currency Summary, qint64 DivideID_DOC_REASONS, qint64 PID_Payment);

// The smallest fraction not below Rest / Price whose denominator is at most MaxDenominator and
// that lies nearest to it (Rest / Price reduced when that fits). Rest and Price are positive.
TRational CashDivideFraction(Currency Rest, Currency Price, qint32 MaxDenominator = INT32_MAX);

// The distinct bases (WithTaxType: pairs of basis and tax type) of the check rows in order of
// first appearance, fields id_doc_reasons and taxtype; one row of nulls when there is none or
// SingleGroup.
std::unique_ptr<TClientDataSet> GetOsnovGroups(TCashCheck& Check, bool WithTaxType, bool SingleGroup);

// Whether the client mode word ("Diskont" ... "Preq", empty without a mode) with the pay-type
// suffix ("", "BN", "BN1", "Sert") ignores row bases: [common] DisableFixOsnFor<Word>Osnov<Suffix>.
bool GetIsDisabledFixOsn(TMyDBIniFile& Shared, const QString& ModeWord, const QString& PayTypeSuffix);
// The same for the client mode and pay type of a check's inputs, or of the cash window's check.
bool GetIsDisabledFixOsn(TMyDBIniFile& Shared, const TCashCheckInputs& Inputs);
bool GetIsDisabledFixOsn(TMyDBIniFile& Shared, const TCashForm& Form);

// One register device group's sums and register answers (filled by printing).
struct SummGr
{
    Currency Summ;
    Currency SummNac;
    QString CashSerialNumber;
    QString CashSession;
    int CashNumberDoc = 0;
    QString CashSerialNumberFN, CashRegNumberFN, CAshNumberDocFN, CashSignDocFN;
};

// Sum of Summ (FieldNum 0) or SummNac (1) over the groups; any other FieldNum gives 0.
Currency GetSummGrAll(const QList<SummGr>& SummGroup, int FieldNum);

#endif // CASH_CASHDIVIDE_H
