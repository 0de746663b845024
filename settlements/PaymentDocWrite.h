// Reading and writing a payment document: the header of an incoming (IN_PAYMENTS) or outgoing
// (OUT_PAYMENTS) payment and, for an incoming one, its links, in one transaction.
#ifndef SETTLEMENTS_PAYMENTDOCWRITE_H
#define SETTLEMENTS_PAYMENTDOCWRITE_H

#include "core/Currency.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class TFbDatabase;
class TFbTransaction;

struct TPaymentValues
{
    qint64 ID = 0; // 0 for a new payment
    int TypeDoc = 0;
    QDate DateDoc;
    QString NumberDoc;
    Currency Summary;
    qint64 IDStorage = 0;
    qint64 IDOrgs = 0;
    QString Comments;
    bool WithoutJoins = false;
};

// What happens to the links of an incoming payment when it is saved, the first that applies:
// without joins every link goes; pending links of the links window are written; NotAuto leaves
// them; a document (TypeDoc, DocID) gets the whole amount; else the unassigned part is allocated.
struct TInPaymentLinking
{
    std::function<void(qint64 ID, TFbTransaction& Tr)> Pending;
    bool NotAuto = false;
    int TypeDoc = 0;
    qint64 DocID = 0;
};

// The warning that refuses the input, empty when it may be saved.
QString PaymentInputError(const TPaymentValues& V);
// The header, inserted or updated; returns the payment's id.
qint64 WritePaymentHeader(TFbTransaction& Tr, bool IsPayIn, const TPaymentValues& V);
// Header and links in one write transaction of Db, committed; raises with nothing written.
qint64 SaveInPayment(TFbDatabase* Db, const TPaymentValues& V, const TInPaymentLinking& Linking);
qint64 SaveOutPayment(TFbDatabase* Db, const TPaymentValues& V);
// The stored payment ID, nullopt when there is no such row.
std::optional<TPaymentValues> ReadPayment(TFbDatabase* Db, bool IsPayIn, qint64 ID);
// Deletes an incoming or outgoing payment, committed.
void DeletePayment(TFbDatabase* Db, bool IsPayIn, qint64 ID);

// The names of the payment types, position = type number, from get_payment_type_doc_name until it
// gives no name (or only the number back).
QStringList PaymentTypeNames(TFbDatabase* Db);

#endif // SETTLEMENTS_PAYMENTDOCWRITE_H
