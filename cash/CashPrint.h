// Printing the open check of a cash desk (CashDesk.h) on the fiscal register through the cash
// script, with the card payment through the card script when the pay type calls for it. Rows of different
// bases and tax types print as one register check per group, in the order basis, tax type; each
// group has its own card payment, CASH_Execute and card commit. A single-step card payment whose
// register check did not complete is kept (the desk state's FLastCreditCardChequeString and its sum)
// and offered again (the host asks the cashier); it stays kept until a group it paid for is
// printed, also once its receipt was printed or skipped (then it is not offered again: the sale
// goes on with it).
//
// Every device step is written to the desk's print-state journal before and after the device is
// asked (CashPrintState.h): a group that was printed is never printed again for the same rows (a
// failed card commit is retried alone); a print or a card payment that never answered is settled
// by the cashier (the host's question): done, not done, or later. Storing
// takes the printed groups with their register answers and print times from CashPrintStateOf and
// the check's GUID from CashCheckGuid. The state goes when the check is closed (stored or
// cancelled) or a new check opens empty. Each step is written to the closing log.
#ifndef CASH_CASHPRINT_H
#define CASH_CASHPRINT_H

#include "cash/CashDesk.h"
#include "cash/CashDivide.h"
#include "cash/CashPrintState.h"

#include <QSet>

class TCashCheck;
class TCashForm;
class TCashSession;
struct TCashDesk;

class TCashCheckPrinter : public ICashCheckPrinter
{
public:
    // True when at least one group printed (also when a later one stopped); false at once when the
    // register is autonomous. Its notices go into Notices (nullptr: shown at once).
    bool PrintCash(TCashDesk& Desk, QList<TCashNotice>* Notices) override;

    // Sums of the register's device groups of the last group printed ([CashDevices]
    // CashCheckDeviceGroupN rules); nothing reads them after printing.
    QList<SummGr> SummGroup;
};

// The print-state file beside a desk's unsaved-check file and its state now (empty when none).
QString CashPrintStateFileName(const TCashSession& Session);
TCashPrintState CashPrintStateOf(const TCashSession& Session);
// The check's GUID, created and kept in the state on first use.
QString CashCheckGuid(const TCashSession& Session);
// Forgets the printing of the desk's check.
void ClearCashPrintState(const TCashSession& Session);
// A sale stored in part: the printed groups and the check's GUID leave the journal (the rest is a
// sale of its own) and the stored rows (IDPRIMARY) leave Check, whose rows then go to Session's
// file when WriteSession (a check without the file of its own). The journal names the stored rows
// before they go and until they are gone, so a crash between the steps leaves them to
// ResolveInterruptedPrint: never printed or stored again.
void CashLeaveStoredRows(const TCashSession& Session, TCashCheck& Check, const QSet<qint64>& Rows, bool WriteSession);
// After a crash, when the window opens: removes what writes cut short left beside the desk's files,
// asks the cashier about each register check that never answered (through the host) and commits
// the card payment of each group printed and not committed, so that the interrupted sale can be
// stored.
void ResolveInterruptedPrint(TCashDesk& Desk);

// The basis and tax type of the rows a group of GetOsnovGroups stands for: a null basis is 0.
struct TCashPrintGroup
{
    qint64 Basis = 0;
    bool BasisNull = true;
    int TaxType = 0;
};
// The groups of the check rows by basis and tax type, ordered by basis and then tax type; one
// empty group when there is no row or SingleGroup.
QList<TCashPrintGroup> CashPrintGroups(TCashCheck& Check, bool SingleGroup);

// "Печать" (F4): the open check as a report of the group "Чек розницы"; "Данные не открыты"
// without a check.
void PrintCashAsReport(TCashForm& Form);

// Registers the printer for the cash windows and joins every new window: the state dropped with
// its check, and the window's "Печать". Idempotent. (CashPrintFeature.cpp)
void RegisterCashPrintFeature();

#endif // CASH_CASHPRINT_H
