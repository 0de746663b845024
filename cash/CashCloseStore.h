// Storing the printed part of a check: the rows of every group the register printed (found by the
// fingerprint the printer kept), split into basis groups, stored in one transaction with the
// check's GUID at the print time and with the register's answer. The rows of groups not printed
// are left for the next close.
#ifndef CASH_CASHCLOSESTORE_H
#define CASH_CASHCLOSESTORE_H

#include "cash/CashCloseState.h"
#include "cash/CashStore.h"

#include <QSet>
#include <memory>
#include <vector>

class TCashCheck;
class TClientDataSet;
class TFbDatabase;
struct TCashPrintState;

struct TCashPrintedStore
{
    TCashStoreResult Stored;
    QSet<qint64> Rows;        // IDPRIMARY of the rows stored
    bool Nothing = false;     // nothing was printed: nothing stored
};

// The printed part of a check ready to be stored: the rows, and per basis group a copy of its rows
// with its header, so that the store may run away from the check (on another thread).
struct TCashPrintedGroups
{
    QSet<qint64> Rows;        // IDPRIMARY of the rows to store
    bool Nothing = false;     // nothing was printed: nothing to store
    QList<TCashStoreGroup> Groups;
    TCashStoreOptions Options;
    std::vector<std::shared_ptr<TClientDataSet>> Copies; // the groups' rows
};

// AllRows: the register is autonomous, every row counts as printed (no register answer).
// DivideByOsn: [cash] rosndividebyosn. RosnJournal: [common] RosnJournal. EgaisRtl: [egais] egaisrtl.
TCashPrintedGroups PreparePrintedRows(TCashCheck& Check, const TCashSaleHeader& Header, const TCashPrintState& State,
                                      bool AllRows, bool DivideByOsn, const TCashStoreOptions& Options);
// PreparePrintedRows and the store of its groups.
TCashPrintedStore StorePrintedRows(TFbDatabase& DB, TCashCheck& Check, const TCashSaleHeader& Header,
                                   const TCashPrintState& State, bool AllRows, bool DivideByOsn,
                                   const TCashStoreOptions& Options, TCashStoreCache* Cache = nullptr);

// Deletes the rows of Check whose IDPRIMARY is in Rows.
void DeleteCheckRows(TCashCheck& Check, const QSet<qint64>& Rows);

#endif // CASH_CASHCLOSESTORE_H
