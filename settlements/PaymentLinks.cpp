/*
 * Builds the list of documents an incoming payment can be linked to, edits the linked sums in the
 * loaded table and writes the changed rows back. The query delivers this payment's share twice, as
 * summary_this and summary_this_old; the row operations change only the first, and a row counts as
 * changed when the two differ. All methods work through the table's own cursor: single-row ones
 * act on the current record, and those that walk the table put the cursor back by record number.
 * The database is written to only when the changes are saved.
 */
#include "settlements/PaymentLinks.h"

#include "core/Exception.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "settlements/SummaryJoin.h"

#include <optional>

QString PaymentLinksSQL(qint64 ThisID)
{
    // The payment's own sum: the id is a number of ours, not outside text.
    auto thisSum = [ThisID](const QString& Column, const QString& Alias) {
        // A payment without an id can have no links yet, so its column is a zero with a fixed
        // numeric type instead of a subquery.
        if (ThisID == 0)
            return QStringLiteral("cast(0 as numeric(18,4))");
        return QStringLiteral("coalesce((select sum(j.summary) from in_payment_joins j where j.%1 = %2.id and "
                              "id_in_payments = %3), 0)")
            .arg(Column, Alias)
            .arg(ThisID);
    };
    auto outer = [](const QString& Inner) {
        // The aliases computed by the inner select can be used in expressions only one level up,
        // hence the wrapping. With summary_doc 100, summary_pay 70 and summary_this 20 the row
        // gets balance 30, summary_pay_other 50 and status '+'. A fully paid document stays listed
        // only if this payment has a share in it.
        return QStringLiteral("select x.*, x.summary_this as summary_this_old, x.summary_doc - x.summary_pay as summary_balance,\n"
                              "  x.summary_pay - x.summary_this as summary_pay_other,\n"
                              "  cast(trim(iif(x.summary_doc = x.summary_pay, 'V', iif(x.summary_this <> 0, '+', ''))) as varchar(1)) as status\n"
                              "from (\n")
               + Inner
               + QStringLiteral(") x\nwhere x.summary_this<>0 or x.summary_doc-x.summary_pay<>0\n");
    };
    // Both halves of the union must give the same columns in the same order and with matching
    // types, which is why texts and nulls are cast. type_doc (2 here, 3 for services) is handed on
    // when a link is saved, so the numbers must stay in step with what SummaryJoinDoc takes.
    const QString contracts =
        QStringLiteral("select a.id, a.id_storage, a.date_doc, cast(a.number_doc as varchar(50)) as number_doc,\n"
                       "  (select name from orgs where id = a.id_storage) as name_storage, 2 as type_doc,\n"
                       "  cast('Договор' as varchar(300)) as type_doc_name, a.summary as summary_doc,\n"
                       "  cast(substring(a.comments from 1 for 4000) as varchar(4000)) as comments, a.pay_deadline,\n"
                       "  coalesce((select sum(j.summary) from in_payment_joins j where j.id_out_orgs_contracts = a.id), 0) as summary_pay,\n"
                       "  %1 as summary_this\n"
                       "from out_orgs_contracts  a where id_orgs = :id_org and summary>0\n")
            .arg(thisSum(QStringLiteral("id_out_orgs_contracts"), QStringLiteral("a")));
    // The id is that of the participation (b), not of the journal entry (a), because links point
    // to participations. Those covered by a contract and those of cancelled entries are left out.
    const QString services =
        QStringLiteral("select b.id, a.id_storage, a.date_doc, cast(null as varchar(50)) as number_doc,\n"
                       "  (select name from orgs where id = a.id_storage) as name_storage, 3 as type_doc,\n"
                       "  cast('Услуга: ' || coalesce((select name from service_jobs where id = a.id_service_jobs), '') as varchar(300))"
                       " as type_doc_name,\n"
                       "  b.summary as summary_doc, cast(null as varchar(4000)) as comments, b.pay_deadline,\n"
                       "  coalesce((select sum(j.summary) from in_payment_joins j where j.id_service_job_journal_cl = b.id), 0)"
                       " as summary_pay,\n"
                       "  %1 as summary_this\n"
                       "from service_job_journal a join service_job_journal_cl b on a.id=b.id_service_job_journal "
                       " where b.id_out_orgs_contracts is null and b.id_orgs=:id_org and a.cancelled_dt is null  and b.summary>0\n")
            .arg(thisSum(QStringLiteral("id_service_job_journal_cl"), QStringLiteral("b")));
    // The sort goes by column position: date_doc, number_doc, id. Inserting a column before these
    // in the halves changes the order of the rows.
    return outer(contracts) + QStringLiteral("union all\n") + outer(services) + QStringLiteral(" order by 3,4,1");
}

Currency TPaymentLinkRows::money(const char* Field) const
{
    // A null amount reads as zero, so sums and comparisons need no null test of their own.
    const TField* f = FTable->FieldByName(QString::fromLatin1(Field));
    return f->IsNull() ? Currency() : f->AsCurrency();
}

void TPaymentLinkRows::setMoney(const char* Field, Currency Value)
{
    FTable->FieldByName(QString::fromLatin1(Field))->SetAsVariant(QVariant::fromValue(Value));
}

TPaymentLinkRows::TTotals TPaymentLinkRows::Totals() const
{
    // A closed or empty table gives zero totals. The method is const but still moves the shared
    // cursor, so it saves the record number and returns to it; PayDoc relies on this to edit the
    // row it started from.
    TTotals t;
    if (!FTable->Active() || FTable->IsEmpty())
        return t;
    const int at = FTable->RecNo();
    FTable->DisableControls();
    for (FTable->First(); !FTable->Eof(); FTable->Next()) {
        t.Balance += money("SUMMARY_BALANCE");
        t.This += money("SUMMARY_THIS");
    }
    FTable->SetRecNo(at);
    FTable->EnableControls();
    return t;
}

void TPaymentLinkRows::PayDoc(int PayType)
{
    if (!FTable->Active() || FTable->IsEmpty())
        return;
    const Currency balance = money("SUMMARY_BALANCE");
    const Currency current = money("SUMMARY_THIS");
    // Paying needs an open balance, removing needs a share of this payment, and the toggle needs
    // either. Mode 2 always passes, since it only recomputes the row.
    const bool applies = (PayType == 1 && balance > Currency()) || (PayType == -1 && current > Currency())
                         || (PayType == 0 && (balance > Currency() || current > Currency())) || PayType == 2;
    if (!applies)
        return;
    const TTotals totals = Totals();
    // What is still free is measured against RequiredSum or, when that is zero, against the open
    // balance of all rows. This includes the current row's share, as the totals are taken before
    // the edit.
    const Currency free = (RequiredSum.isZero() ? totals.Balance : RequiredSum) - totals.This;
    // The toggle becomes a payment only while something is free and the row is either untouched or
    // not yet settled; otherwise it becomes a removal.
    if (PayType == 0)
        PayType = free > Currency() && (current.isZero() || balance > Currency()) ? 1 : -1;
    const Currency doc = money("SUMMARY_DOC");
    const Currency other = money("SUMMARY_PAY_OTHER");
    // The most this payment can put on the document is what other payments leave of it. With
    // document 150, others 30 and 100 free, max is 120 and mode 1 sets 100.
    const Currency max = doc - other;
    Currency value = current;
    if (PayType == 1)
        value = free > Currency() && free < max ? free : max;
    else if (PayType == -1)
        value = Currency();
    // The dependent fields are recomputed by the same formulas as in the query, so the row looks
    // as it would after a reload. Continuing the numbers above: balance 20, paid 130, status '+';
    // a share of 120 would give balance 0 and 'V'.
    FTable->Edit();
    setMoney("SUMMARY_THIS", value);
    setMoney("SUMMARY_BALANCE", doc - other - value);
    setMoney("SUMMARY_PAY", other + value);
    FTable->FieldByName(QStringLiteral("STATUS"))
        ->SetAsVariant(doc == other + value ? QStringLiteral("V") : !value.isZero() ? QStringLiteral("+") : QString());
    FTable->Post();
}

void TPaymentLinkRows::PayAll(int PayType)
{
    if (!FTable->Active())
        throw Exception(QStringLiteral("Таблица не открыта"));
    if (FTable->IsEmpty())
        throw Exception(QStringLiteral("Таблица пуста"));
    const int at = FTable->RecNo();
    // PayDoc takes the totals afresh for each row, so the result depends on the row order and the
    // work grows with the square of the row count.
    for (FTable->First(); !FTable->Eof(); FTable->Next())
        PayDoc(PayType);
    FTable->SetRecNo(at);
}

bool TPaymentLinkRows::TypeThis(Currency Value)
{
    // With document 100 and 30 paid by others, a typed 90 is cut to 70 and true is returned. The
    // share is posted first because PayDoc(2) reads it back from the table to derive balance, paid
    // sum and status.
    const Currency max = money("SUMMARY_DOC") - money("SUMMARY_PAY_OTHER");
    const bool cut = Value > max;
    FTable->Edit();
    setMoney("SUMMARY_THIS", cut ? max : Value);
    FTable->Post();
    PayDoc(2);
    return cut;
}

int TPaymentLinkRows::ChangedCNT() const
{
    if (!FTable->Active())
        return 0;
    int n = 0;
    const int at = FTable->RecNo();
    FTable->DisableControls();
    // The old value is not touched here or by SaveChanges, so saved rows go on counting as changed
    // until the table is loaded again.
    for (FTable->First(); !FTable->Eof(); FTable->Next())
        if (money("SUMMARY_THIS") != money("SUMMARY_THIS_OLD"))
            ++n;
    FTable->SetRecNo(at);
    FTable->EnableControls();
    return n;
}

void TPaymentLinkRows::SaveChanges(TFbDatabase* Db, qint64 ThisID, bool SaveSummary, TFbTransaction* Tr)
{
    // Links need the id of a stored payment, so for an unsaved one the call does nothing and
    // reports no error.
    if (ThisID == 0)
        return;
    // Declared before the scope that refers to it, so the transaction outlives the scope.
    std::optional<TFbTransaction> own;
    if (!Tr) {
        own.emplace(Db);
        own->setParams(true, false, true);
        Tr = &*own;
    }
    TFbTransactionScope scope(*Tr);
    if (SaveSummary) {
        TFbQuery q(Tr);
        // The returning clause makes the update answer with the id; no answer means the payment
        // does not exist, and the exception ends the call before any link is written.
        q.setSQL(QStringLiteral("update in_payments set summary = :summary where id = :id returning (ID)"));
        q.setParam(0, QVariant::fromValue(Totals().This));
        q.setParam(1, ThisID);
        q.execute();
        if (q.eof() || q.value(0).isNull() || !q.value(0).isValid())
            throw Exception(QStringLiteral("Не найдена запись ") + QString::number(ThisID)
                            + QStringLiteral(" в карточке контрагента"));
    }
    const int at = FTable->RecNo();
    FTable->DisableControls();
    try {
        for (FTable->First(); !FTable->Eof(); FTable->Next()) {
            // Only changed rows are written. A share reduced to zero is a change too and is passed
            // on as zero.
            if (money("SUMMARY_THIS") == money("SUMMARY_THIS_OLD"))
                continue;
            SummaryJoinDoc(true, ThisID, FTable->FieldByName(QStringLiteral("TYPE_DOC"))->AsVariant().toInt(),
                           FTable->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong(), money("SUMMARY_THIS"), Tr);
        }
    } catch (...) {
        FTable->SetRecNo(at);
        FTable->EnableControls();
        throw;
    }
    FTable->SetRecNo(at);
    FTable->EnableControls();
    // Committed only when this call started the transaction (the scope knows).
    scope.commit();
}
