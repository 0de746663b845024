/*
 * Stores, reads and deletes payments, choosing the incoming or outgoing table through
 * TPayDirection. Both save functions go through savePayment, which writes the header first and
 * then, for incoming payments only, settles the links with the id it got back. Each public
 * function that takes a database opens its own transaction, while WritePaymentHeader works inside
 * the caller's and leaves the commit to it.
 */
#include "settlements/PaymentDocWrite.h"

#include "core/kmVariants.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "settlements/SummaryJoin.h"

namespace {

// Zero stands for "no reference" in TPaymentValues, while the database gets null.
QVariant nullIfZero(qint64 v) { return v == 0 ? QVariant::fromValue(nullptr) : QVariant(v); }
QVariant nullIfEmpty(const QString& v) { return v.isEmpty() ? QVariant::fromValue(nullptr) : QVariant(v); }

qint64 savePayment(TFbDatabase* Db, bool IsPayIn, const TPaymentValues& V, const TInPaymentLinking* Linking)
{
    TFbTransaction tr(Db);
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    // The header comes first because every link step needs the payment's id, and a new payment
    // gets one only here.
    const qint64 id = WritePaymentHeader(tr, IsPayIn, V);
    // Linking is null for outgoing payments, which skip all link handling.
    if (Linking) {
        if (V.WithoutJoins) {
            TFbQuery q(&tr);
            q.setSQL(QStringLiteral("delete from in_payment_joins where id_in_payments=:ID"));
            q.setParam(0, id);
            q.execute();
        } else if (Linking->Pending) {
            Linking->Pending(id, tr);
        } else if (Linking->NotAuto) {
            // the links stay as they are
        } else if (Linking->TypeDoc != 0 && Linking->DocID != 0) {
            // The document gets V.Summary, the amount being saved now, not one read back from the
            // database.
            SummaryJoinDoc(true, id, Linking->TypeDoc, Linking->DocID, V.Summary, &tr);
        } else {
            SummaryJoin(true, id, &tr);
        }
    }
    // Reached only when header and links both went through; an exception from either leaves before
    // the commit.
    scope.commit();
    return id;
}

} // namespace

QString PaymentInputError(const TPaymentValues& V)
{
    // The checks run in a fixed order and only the first failure is reported: with both amount and
    // counterparty missing, the user is asked for the amount.
    if (V.Summary.isZero())
        return QStringLiteral("Необходимо указать сумму");
    if (V.IDOrgs == 0)
        return QStringLiteral("Необходимо указать клиента");
    if (!V.DateDoc.isValid())
        return QStringLiteral("Необходимо указать дату");
    return {};
}

qint64 WritePaymentHeader(TFbTransaction& Tr, bool IsPayIn, const TPaymentValues& V)
{
    TFbQuery q(&Tr);
    // One statement covers both cases: an id that matches a row updates it, otherwise a row is
    // inserted. The returning clause hands back the id either way.
    q.setSQL(QStringLiteral("update or insert into ") + TPayDirection::Of(IsPayIn).Payments()
             + QStringLiteral(" (id,type_doc,date_doc,number_doc,summary,id_storage,id_orgs,comments,is_without_joins) "
                              "values (:id,:type_doc,:date_doc,:number_doc,:summary,:id_storage,:id_orgs,:comments,"
                              ":is_without_joins) matching(id) returning (ID)"));
    // Parameters are set by position, so this list must keep the order of the placeholders above.
    // IDOrgs is passed even when zero, since PaymentInputError refuses that earlier in the dialog.
    const QVariantList values{nullIfZero(V.ID), V.TypeDoc, V.DateDoc, nullIfEmpty(V.NumberDoc),
                              QVariant::fromValue(V.Summary), nullIfZero(V.IDStorage), V.IDOrgs,
                              nullIfEmpty(V.Comments), V.WithoutJoins ? 1 : 0};
    for (int i = 0; i < values.size(); ++i)
        q.setParam(i, values[i]);
    q.execute();
    return q.value(0).toLongLong();
}

qint64 SaveInPayment(TFbDatabase* Db, const TPaymentValues& V, const TInPaymentLinking& Linking)
{
    return savePayment(Db, true, V, &Linking);
}

qint64 SaveOutPayment(TFbDatabase* Db, const TPaymentValues& V) { return savePayment(Db, false, V, nullptr); }

std::optional<TPaymentValues> ReadPayment(TFbDatabase* Db, bool IsPayIn, qint64 ID)
{
    TFbTransaction tr(Db);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select * from ") + TPayDirection::Of(IsPayIn).Payments() + QStringLiteral(" where id = :id"));
    q.setParam(QStringLiteral("id"), ID);
    q.execute();
    // Distinguishes a missing row from a payment whose fields are empty.
    if (q.eof())
        return std::nullopt;
    auto val = [&q](const char* name) { return q.value(QString::fromLatin1(name)); };
    TPaymentValues v;
    v.ID = ID;
    v.TypeDoc = AsInteger(val("TYPE_DOC"));
    v.DateDoc = val("DATE_DOC").toDate();
    v.NumberDoc = AsString(val("NUMBER_DOC"));
    v.Summary = AsCurrency(val("SUMMARY"));
    v.IDStorage = AsInt64(val("ID_STORAGE"));
    v.IDOrgs = AsInt64(val("ID_ORGS"));
    v.Comments = AsString(val("COMMENTS"));
    v.WithoutJoins = AsInteger(val("IS_WITHOUT_JOINS")) != 0;
    return v;
}

void DeletePayment(TFbDatabase* Db, bool IsPayIn, qint64 ID)
{
    TFbTransaction tr(Db);
    tr.setParams(true, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("delete from ") + TPayDirection::Of(IsPayIn).Payments() + QStringLiteral(" where id = :id"));
    q.setParam(QStringLiteral("id"), ID);
    q.execute();
    scope.commit();
}

QStringList PaymentTypeNames(TFbDatabase* Db)
{
    TFbTransaction tr(Db);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select get_payment_type_doc_name(:ID) from db_vars"));
    QStringList names;
    // The function names every number; a name that is only the number is no type.
    for (int id = 0; id < 1000; ++id) {
        q.setParam(0, id);
        q.execute();
        const QString name = q.eof() ? QString() : q.value(0).toString();
        // Closed before the loop goes on, because the same query is executed again with the next
        // number.
        q.close();
        if (name.isEmpty() || name == QString::number(id))
            break;
        names << name;
    }
    return names;
}
