// Storing the printed part of a check: the rows of every group the register printed (found by the
// fingerprint the printer kept), split into basis groups, stored in one transaction with the
// check's GUID at the print time and with the register's answer. The rows of groups not printed
// are left for the next close.
#ifndef CASH_CASHCLOSESTORE_H
#define CASH_CASHCLOSESTORE_H

#include "cash/CashCloseState.h"
#include "cash/CashStore.h"

#include <QSet>

class TCashCheck;
class TFbDatabase;
struct TCashPrintState;

struct TCashPrintedStore
{
    TCashStoreResult Stored;
    QSet<qint64> Rows;        // IDPRIMARY of the rows stored
    bool Nothing = false;     // nothing was printed: nothing stored
};

// AllRows: the register is autonomous, every row counts as printed (no register answer).
// DivideByOsn: [cash] rosndividebyosn. RosnJournal: [common] RosnJournal. EgaisRtl: [egais] egaisrtl.
TCashPrintedStore StorePrintedRows(TFbDatabase& DB, TCashCheck& Check, const TCashSaleHeader& Header,
                                   const TCashPrintState& State, bool AllRows, bool DivideByOsn,
                                   const TCashStoreOptions& Options, TCashStoreCache* Cache = nullptr);

// Deletes the rows of Check whose IDPRIMARY is in Rows.
void DeleteCheckRows(TCashCheck& Check, const QSet<qint64>& Rows);

#endif // CASH_CASHCLOSESTORE_H
