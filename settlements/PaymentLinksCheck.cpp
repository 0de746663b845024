/*
 * Finds payments whose links disagree with them and repairs them one by one or in a run. The query
 * computes the linked sum and the wrongly linked sum of each payment; the result table is copied
 * into plain records, and these drive the repair. Removing or clearing links happens in short
 * transactions that are committed at once, so a run that stops halfway leaves the payments already
 * cleared as they are. Incoming and outgoing payments go through the same code, with table and
 * column names taken from TPayDirection.
 */
#include "settlements/PaymentLinksCheck.h"

#include "core/Progress.h"
#include "core/ScopedValue.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "settlements/SummaryJoin.h"

#include <QCoreApplication>
#include <QStringList>
#include <QThread>

namespace {

// Builds one direction's half of the list. summary_join adds up all links of a payment,
// summary_join1 only those to documents of another counterparty. HasOrg limits the payments
// themselves, while HasOrg1 only narrows which foreign documents count in summary_join1.
QString checkSelect(bool In, bool HasOrg, bool HasOrg1)
{
    const TPayDirection d = TPayDirection::Of(In);
    const QString pay = d.Payments().toLower();
    const QString joins = d.Joins().toLower();
    const QString payCol = d.JoinPaymentColumn().toLower();
    const QString docs = d.Doc.toLower();
    const QString other = HasOrg1 ? QStringLiteral(" and b.id_orgs =:ID_ORGS1") : QString();
    // The texts go in through a single arg call, in the order %1 to %7: payments table, direction
    // code, its title, links table, the links' payment column, document prefix, extra filter. The
    // code 0 for incoming and 1 for outgoing is what readers of TYPE_PAY test.
    QString sql = QStringLiteral(
                      "select id, date_doc, number_doc, is_without_joins, summary, id_orgs, id_storage,\r"
                      " (select name from orgs where id = %1.id_orgs) as name_org,\r"
                      " (select name from orgs where id = %1.id_storage) as name_storage,\r"
                      " type_doc, %2 as type_pay, cast('%3' as varchar(50)) as type_pay_name,\r"
                      " coalesce((select sum(j.summary) from %4 j where j.%5 = %1.id), 0) as summary_join,\r"
                      " coalesce((select sum(j.summary) from %4 j join %6_orgs_contracts b on b.id = j.id_%6_orgs_contracts"
                      " where j.%5 = %1.id and b.id_orgs <> %1.id_orgs%7), 0)\r"
                      " + coalesce((select sum(j.summary) from %4 j join %6_invoices_rows c on c.id = j.id_%6_invoices_rows"
                      " join %6_invoices b on b.id = c.id_%6_invoices where j.%5 = %1.id and b.id_orgs <> %1.id_orgs%7), 0)\r")
                      .arg(pay, In ? QStringLiteral("0") : QStringLiteral("1"),
                           In ? QStringLiteral("Входящая выплата") : QStringLiteral("Исходящая выплата"), joins, payCol,
                           docs, other);
    // Only incoming payments can be linked to service participations. One that belongs to a
    // contract counts as wrong even for the same counterparty, because the contract is the
    // document to link to.
    if (In)
        sql += QStringLiteral(" + coalesce((select sum(j.summary) from in_payment_joins j join service_job_journal_cl b"
                              " on b.id = j.id_service_job_journal_cl where j.id_in_payments = in_payments.id and"
                              " (b.id_orgs<>in_payments.id_orgs or b.id_out_orgs_contracts is not null)%1), 0)\r")
                   .arg(other);
    // The constant condition lets the optional filter be appended with "and".
    sql += QStringLiteral(" as summary_join1\rfrom ") + pay + QStringLiteral(" where 1=1");
    if (HasOrg)
        sql += QStringLiteral(" and id_orgs =:ID_ORGS\r");
    return sql + u'\r';
}

void execCommitted(TFbDatabase* Db, const QString& SQL, const QVariantList& Values)
{
    // The values are bound by position, so their order must follow that of the parameters in the
    // text. If execution throws, the commit is not reached.
    TFbTransaction tr(Db);
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(SQL);
    for (int i = 0; i < Values.size(); ++i)
        q.setParam(i, Values[i]);
    q.execute();
    scope.commit();
}

} // namespace

QString PaymentLinksCheckSQL(int PO, bool HasOrg, bool HasOrg1)
{
    QString sql = QStringLiteral(" select a.*,summary-summary_join as summary_bad,summary_join1\r from (\r");
    if (PO == PaymentsChecked::All || PO == PaymentsChecked::Outgoing)
        sql += checkSelect(false, HasOrg, HasOrg1);
    if (PO == PaymentsChecked::All)
        sql += QStringLiteral(" union all\r");
    // The direction filter picks one half or both. Two halves need the union between them, which
    // is added only for All.
    if (PO == PaymentsChecked::All || PO == PaymentsChecked::Incoming)
        sql += checkSelect(true, HasOrg, HasOrg1);
    // A payment marked without joins that has none is in order.
    sql += QStringLiteral(" ) a\r where (round(summary-summary_join,4)<>0 or round(summary_join1,4)<>0)\r"
                          " and not (coalesce(is_without_joins,0) = 1 and summary_join = 0)\r order by name_org\r");
    // The second test catches payments whose sums agree but whose links point elsewhere: 100 paid
    // and 100 linked, 40 of it to another counterparty, is listed through summary_join1. A payment
    // marked without joins is listed only when it does have links.
    return sql;
}

QList<TCheckedPayment> CheckedPayments(TDataSet* Table)
{
    QList<TCheckedPayment> rows;
    // No table, a closed one and an empty one all give an empty list, so callers can pass the
    // table without testing it.
    if (!Table || !Table->Active() || Table->IsEmpty())
        return rows;
    auto money = [Table](const char* name) {
        const TField* f = Table->FieldByName(QString::fromLatin1(name));
        return f->IsNull() ? Currency() : f->AsCurrency();
    };
    const int at = Table->RecNo();
    Table->DisableControls();
    for (Table->First(); !Table->Eof(); Table->Next()) {
        // The records are copies, so a caller can reload the table while still working through the
        // list.
        TCheckedPayment p;
        p.ID = Table->FieldByName(QStringLiteral("ID"))->AsVariant().toLongLong();
        p.IsPayIn = Table->FieldByName(QStringLiteral("TYPE_PAY"))->AsVariant().toInt() == 0;
        p.IDOrgs = Table->FieldByName(QStringLiteral("ID_ORGS"))->AsVariant().toLongLong();
        p.WithoutJoins = Table->FieldByName(QStringLiteral("IS_WITHOUT_JOINS"))->AsVariant().toInt() != 0;
        p.Summary = money("SUMMARY");
        p.SummaryJoin = money("SUMMARY_JOIN");
        p.NameOrg = Table->FieldByName(QStringLiteral("NAME_ORG"))->AsVariant().toString();
        rows << p;
    }
    Table->SetRecNo(at);
    Table->EnableControls();
    return rows;
}

bool RemoveForeignPaymentLinks(TFbDatabase* Db, bool IsPayIn, qint64 Payment, qint64 Org)
{
    const TPayDirection d = TPayDirection::Of(IsPayIn);
    {
        // The count runs in a transaction of its own, and the block ends it before the deletion
        // opens the next one.
        TFbTransaction tr(Db);
        TFbTransactionScope scope(tr);
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("select count(*) from ") + d.Joins() + QStringLiteral(" where ") + d.JoinPaymentColumn()
                 + QStringLiteral(" = :id"));
        q.setParam(0, Payment);
        q.execute();
        if (q.value(0).toLongLong() == 0)
            return false;
    }
    const QString x = d.Pay.toLower();
    const QString y = d.Doc.toLower();
    // Contracts carry the counterparty themselves; an invoice link points to an invoice row, so
    // the counterparty is reached through the invoice. The conditions mirror those of
    // summary_join1 in the check, and the two should be changed together.
    QString sql = QStringLiteral("delete from %1_payment_joins a where a.id_%1_payments=:id_pay and ("
                                 " exists(select id from %2_orgs_contracts b where a.id_%2_orgs_contracts=b.id and b.id_orgs<>:id_org)"
                                 " or exists(select b.id from %2_invoices b join %2_invoices_rows c on b.id=c.id_%2_invoices"
                                 " where a.id_%2_invoices_rows=c.id and b.id_orgs<>:id_org)")
                      .arg(x, y);
    if (IsPayIn)
        sql += QStringLiteral(" or exists(select id from service_job_journal_cl b where a.id_service_job_journal_cl=b.id"
                              " and (b.id_orgs<>:id_org or b.id_out_orgs_contracts is not null ))");
    sql += QStringLiteral(" )");
    execCommitted(Db, sql, {Payment, Org});
    // True means the payment had links when counted, even if none of them was foreign and nothing
    // was deleted.
    return true;
}

void ClearPaymentLinks(TFbDatabase* Db, bool IsPayIn, qint64 Payment)
{
    const TPayDirection d = TPayDirection::Of(IsPayIn);
    execCommitted(Db, QStringLiteral("delete from ") + d.Joins() + QStringLiteral(" where ") + d.JoinPaymentColumn()
                          + QStringLiteral(" = :id"),
                  {Payment});
}

bool RepairAllPaymentLinks(TFbDatabase* Db, QList<TCheckedPayment> Rows,
                           const std::function<QList<TCheckedPayment>()>& Reload, IProgress* Progress, int PauseMs)
{
    // SummaryJoin takes no database argument, so the one to use is set for the whole run.
    const TScopedSetting<TFbDatabase*> joinDatabase{SetSummaryJoinDatabase, Db};
    const QString passes[] = {QStringLiteral(" 1/3: Идет исправление привязок с оплат, где привязки не требуются"),
                              QStringLiteral(" 2/3: Идет согласование переплат"),
                              QStringLiteral("3/3: Идет согласование недоплат")};
    bool changed = false;
    for (int pass = 0; pass < 3; ++pass) {
        // The list is reloaded only if the previous pass changed something; otherwise its sums
        // still hold. Overpayments come before underpayments, so what is taken back from documents
        // is free when the last pass places the remainders.
        if (pass > 0 && changed) {
            Rows = Reload();
            changed = false;
        }
        if (Progress) {
            Progress->setMax(Rows.size());
            Progress->setText(passes[pass]);
        }
        for (int i = 0; i < Rows.size(); ++i) {
            const TCheckedPayment& p = Rows[i];
            bool act = false;
            // A payment of 100 with 130 linked is handled in the second pass, one with 60 linked
            // in the third, and one with exactly 100 in neither. Payments marked without joins are
            // handled in the first pass only.
            if (pass == 0)
                act = p.WithoutJoins && !p.SummaryJoin.isZero();
            else if (pass == 1)
                act = !p.WithoutJoins && p.Summary < p.SummaryJoin;
            else
                act = !p.WithoutJoins && p.Summary > p.SummaryJoin;
            if (act) {
                if (pass == 0)
                    ClearPaymentLinks(Db, p.IsPayIn, p.ID);
                else
                    SummaryJoin(p.IsPayIn, p.ID);
                changed = true;
                if (Progress)
                    Progress->setText(passes[pass], p.NameOrg);
            }
            // Pumping events lets the window repaint and a press on its stop button arrive. The
            // stop is looked at after each row, so the row in progress is finished first. Without
            // a Progress object there is neither a pause nor a way to stop.
            if (Progress) {
                Progress->setPosition(i + 1);
                QCoreApplication::processEvents();
                if (PauseMs > 0)
                    QThread::msleep(PauseMs);
                if (Progress->stopRequested())
                    return false;
            }
        }
    }
    Reload();
    return true;
}
