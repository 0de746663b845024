// The consistency check of payment links: the payments whose links do not add up to them or point
// to documents of another counterparty, and their repair by the allocation.
#ifndef SETTLEMENTS_PAYMENTLINKSCHECK_H
#define SETTLEMENTS_PAYMENTLINKSCHECK_H

#include "core/Currency.h"

#include <QList>
#include <QString>
#include <functional>

class IProgress;
class TDataSet;
class TFbDatabase;

// Which payments the check lists ("PO"): all, outgoing or incoming.
namespace PaymentsChecked {
constexpr int All = 0;
constexpr int Outgoing = 1;
constexpr int Incoming = 2;
} // namespace PaymentsChecked

// The list's query; parameters ID_ORGS and ID_ORGS1 when those filters are set.
QString PaymentLinksCheckSQL(int PO, bool HasOrg, bool HasOrg1);

// One listed payment as the repair sees it.
struct TCheckedPayment
{
    qint64 ID = 0;
    bool IsPayIn = false;
    qint64 IDOrgs = 0;
    bool WithoutJoins = false;
    Currency Summary;
    Currency SummaryJoin;
    QString NameOrg;
};
// The listed payments of a result table (its cursor comes back where it stood).
QList<TCheckedPayment> CheckedPayments(TDataSet* Table);

// Removes the payment's links to documents of other counterparties (and, for incoming payments,
// to participations a client contract covers) in a committed transaction of its own; false when
// the payment has no links at all.
bool RemoveForeignPaymentLinks(TFbDatabase* Db, bool IsPayIn, qint64 Payment, qint64 Org);
// Removes every link of the payment, committed.
void ClearPaymentLinks(TFbDatabase* Db, bool IsPayIn, qint64 Payment);

// "Привяз.все": pass 1 clears the links of payments marked without joins, pass 2 takes back what
// exceeds a payment, pass 3 places what a payment leaves unassigned; Reload gives the list again
// (between passes when the one before changed anything, and at the end). A stop ends it at once,
// without reloading, keeping what was done; returns false then.
bool RepairAllPaymentLinks(TFbDatabase* Db, QList<TCheckedPayment> Rows,
                           const std::function<QList<TCheckedPayment>()>& Reload, IProgress* Progress,
                           int PauseMs = 50);

#endif // SETTLEMENTS_PAYMENTLINKSCHECK_H
