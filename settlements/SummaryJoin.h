// Automatic allocation of a payment over the counterparty's open documents (SummaryJoin) and the
// total one payment assigns to one document (SummaryJoinDoc), for both directions: an incoming
// payment (IN_PAYMENTS) pays client documents (OUT_ORGS_CONTRACTS, service participations), an
// outgoing one (OUT_PAYMENTS) supplier contracts (IN_ORGS_CONTRACTS).
//
// Both run in the given transaction and never end it; each first locks the payment's row there, so
// that two workstations allocating one payment take turns (a lock conflict is retried for a while,
// then raised). Without a transaction each runs in a write transaction of its own, committed when
// the run ends without error.
#ifndef SETTLEMENTS_SUMMARYJOIN_H
#define SETTLEMENTS_SUMMARYJOIN_H

#include "core/Currency.h"

#include <QString>
#include <QtGlobal>

class TFbDatabase;
class TFbTransaction;
class TfsRTTIModule;
class TfsScript;

// Kinds of the document a payment link names.
namespace PayDocKind {
constexpr int Goods = 1;    // goods of an invoice
constexpr int Contract = 2; // a contract
constexpr int Service = 3;  // a service-job participation
} // namespace PayDocKind

// Table prefixes of a direction: the payment's and the documents' it pays.
struct TPayDirection
{
    QString Pay; // "IN" or "OUT"
    QString Doc; // the other one

    static TPayDirection Of(bool IsPayIn);
    QString Payments() const { return Pay + QStringLiteral("_PAYMENTS"); }
    QString Joins() const { return Pay + QStringLiteral("_PAYMENT_JOINS"); }
    QString JoinPaymentColumn() const { return QStringLiteral("ID_") + Pay + QStringLiteral("_PAYMENTS"); }
    QString Contracts() const { return Doc + QStringLiteral("_ORGS_CONTRACTS"); }
    QString JoinContractColumn() const { return QStringLiteral("ID_") + Doc + QStringLiteral("_ORGS_CONTRACTS"); }
};

// A money value rounded to hundredths by kmRoundTo in the default mode.
Currency RoundToCents(Currency Value);

void SummaryJoin(bool IsPayIn, qint64 ID_PAYMENT, TFbTransaction* Transaction = nullptr);
void SummaryJoinDoc(bool IsPayIn, qint64 ID_PAYMENT, int TYPE_DOC, qint64 ID_DOC, Currency SUMMARY,
                    TFbTransaction* Transaction = nullptr);

// The database SummaryJoin uses without a transaction: the data module's main connection unless a
// test sets one; returns the one it replaces.
TFbDatabase* SetSummaryJoinDatabase(TFbDatabase* Database);

// The script module of the two (SummaryJoinScript.cpp).
TfsRTTIModule* CreateSummaryJoinScripts(TfsScript* Script);

#endif // SETTLEMENTS_SUMMARYJOIN_H
