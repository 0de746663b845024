// Linking an incoming payment to the open documents of its counterparty by hand: the rows (client
// contracts and service participations with what is paid on them and by this payment), what a
// change of one row does to it, and writing the changed rows as links.
#ifndef SETTLEMENTS_PAYMENTLINKS_H
#define SETTLEMENTS_PAYMENTLINKS_H

#include "core/Currency.h"

#include <QString>

class TDataSet;
class TFbDatabase;
class TFbTransaction;

// The rows' query for the payment ThisID (0: not saved yet); parameter ID_ORG.
QString PaymentLinksSQL(qint64 ThisID);

// The rows of a loaded table and the payment's required sum ("Оплата здесь", 0 when none).
class TPaymentLinkRows
{
public:
    explicit TPaymentLinkRows(TDataSet* Table) : FTable(Table) {}

    struct TTotals
    {
        Currency Balance; // "Остаток:"
        Currency This;    // "Привязано здесь:"
    };
    TTotals Totals() const;
    // Changes the current row: 1 pay, -1 remove, 0 toggle, 2 keep the typed summary_this.
    void PayDoc(int PayType);
    // Pay (1) or remove (-1) on every row in order, each row seeing what the rows before it took.
    void PayAll(int PayType);
    // Typing into summary_this: a value above what the document takes is cut to it (true then).
    bool TypeThis(Currency Value);
    int ChangedCNT() const;
    // The changed rows as links of payment ThisID, in Tr (or a write transaction of Db's own,
    // committed); with SaveSummary the payment's amount becomes "Привязано здесь:".
    void SaveChanges(TFbDatabase* Db, qint64 ThisID, bool SaveSummary, TFbTransaction* Tr = nullptr);

    Currency RequiredSum;

private:
    Currency money(const char* Field) const;
    void setMoney(const char* Field, Currency Value);
    TDataSet* FTable;
};

#endif // SETTLEMENTS_PAYMENTLINKS_H
