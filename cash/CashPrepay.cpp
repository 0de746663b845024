/*
 * Takes client prepayments at the cash desk, lists them with their unspent balance and ties one to
 * a check. Acceptance goes from the input checks through the receipt to the insert, and each
 * refusal is an exception that stops it before the insert. The saved row carries is_cash = 1, the
 * mark by which the list finds it. The query text and its parameters are built by two functions
 * that must test the filter in the same way.
 */
#include "cash/CashPrepay.h"

#include "cash/CashCheck.h"
#include "core/Exception.h"
#include "core/Questions.h"
#include "datamodule/DBMainUnit.h"
#include "platform/dataset/ClientDataSet.h"
#include "shell/MyDBIniUnit.h"

// Zero goes straight to the exception, so a missing form of payment cannot match a basis that
// reads as 0. The first match wins: a basis set for both "Default" and "BN" gives ppNal.
TPrepayPayType PrepayPayTypeFor(TMyDBIniFile& Shared, qint64 ID_PayForm)
{
    if (ID_PayForm != 0) {
        if (Shared.GetDocReasonFor(QStringLiteral("Default"), QString()) == ID_PayForm)
            return TPrepayPayType::ppNal;
        if (Shared.GetDocReasonFor(QStringLiteral("BN"), QString()) == ID_PayForm)
            return TPrepayPayType::ppBeznal;
        if (Shared.GetDocReasonFor(QStringLiteral("BN1"), QString()) == ID_PayForm)
            return TPrepayPayType::ppKredit;
    }
    throw Exception(QStringLiteral("Неправильно указана форма оплаты. Обратитесь в техподдержку за уточнениями."));
}

qint64 AcceptCashPrepayment(TDM& Dm, const TCashPrepaymentInput& Input, TMyDBIniFile& Shared, ICashPrepaymentRegister& Register,
                            const std::function<void(const QString&)>& Step)
{
    if (Input.Summa.isZero())
        throw Exception(QStringLiteral("Сумма не указана"));
    if (Input.ID_Client == 0)
        throw Exception(QStringLiteral("Необходимо указать покупателя"));
    if (Input.ID_PayForm == 0)
        throw Exception(QStringLiteral("Необходимо указать форму оплаты"));
    // An empty std::function throws when called, so Step is tested before each use.
    if (Step)
        Step(QStringLiteral("Печать чека"));
    if (Register.Autonomous()) {
        // Any answer but 1 refuses. On this path the form of payment is not compared with the
        // bases, as no receipt needs a pay type.
        if (AskConfirm(QStringLiteral("Касса не активизирована.\nПродолжить сохранение без печати кассового чека?")) != 1)
            throw Exception(QStringLiteral("Касса не настроена или не активизирована"));
    } else {
        // Resolved before printing, so an unknown form of payment raises while no receipt exists
        // yet.
        const TPrepayPayType payType = PrepayPayTypeFor(Shared, Input.ID_PayForm);
        // A receipt that was not printed leaves no payment behind.
        if (!Register.PrintCash(payType, Input.Summa))
            throw Exception(QStringLiteral("Чек не напечатан, сумма не сохранена"));
    }
    if (Step)
        Step(QStringLiteral("Сохранение суммы"));
    return SaveCashPrepayment(Dm, Input);
}

// Checks nothing itself; AcceptCashPrepayment does that beforehand. Date and time come from the
// database server. A storage of 0 and a blank comment are stored as NULL, and the values must keep
// the order of the placeholders.
qint64 SaveCashPrepayment(TDM& Dm, const TCashPrepaymentInput& Input)
{
    const QString comment = Input.Comment.trimmed();
    const QVariant id = Dm.ExecSQL(
        QStringLiteral("insert into in_payments (time_doc, date_doc, summary, id_storage, id_orgs, id_doc_reasons, comments, "
                       "is_cash) values (CAST(CURRENT_TIMESTAMP AS TIME), current_date, :summary, :id_storage, :id_orgs, "
                       ":id_doc_reasons, :comments, 1) returning id"),
        {Input.Summa.toDouble(), Input.ID_Storage == 0 ? QVariant() : QVariant(Input.ID_Storage), Input.ID_Client,
         Input.ID_PayForm, comment.isEmpty() ? QVariant() : QVariant(comment)});
    return id.toLongLong();
}

QString CashPaymentsSQL(const TCashPaymentsFilter& Filter)
{
    // The outer select lets the balance and the filter use summary_payments by name. A denominator
    // of 0 or NULL counts as 1, and a payment without joins as 0 spent. For example, quantity 3
    // over 10 at price 50 spends 15, so a payment of 100 has 85 left.
    QString sql = QStringLiteral(
        "select r.*\n"
        ",coalesce(r.summary,0)-coalesce(r.summary_payments,0) as summary_balance\n"
        "from (select a.id, a.date_doc, a.time_doc, a.id_orgs, o.name as NAME_ORG, a.id_storage, s.name as name_storage,\n"
        "a.comments, a.summary, d.code as code_doc_reason, d.name as name_doc_reason,\n"
        "(select sum(cast(quantity as TDBL)/coalesce(nullif(quantity_dnmr,0),1) * price) from in_payment_joins\n"
        "where id_in_payments = a.id) as summary_payments\n"
        "from in_payments a\n"
        "left join orgs o on o.id = a.id_orgs\n"
        "left join orgs s on s.id = a.id_storage\n"
        "left join doc_reasons d on d.id = a.id_doc_reasons\n"
        "where a.is_cash = 1");
    if (Filter.Days != 0)
        sql += QStringLiteral(" and a.date_doc >= :DT1");
    if (Filter.ID_Org != 0)
        sql += QStringLiteral(" and a.id_orgs = :id_org");
    // "where true" lets the next condition be appended with "and" whether or not it is there.
    sql += QStringLiteral(") r\nwhere true");
    if (Filter.OnlyOpen)
        sql += QStringLiteral("\nand coalesce(r.summary,0)-coalesce(r.summary_payments,0) > 0");
    sql += QStringLiteral("\norder by r.date_doc,r.time_doc");
    return sql;
}

// Adds a name and value under the same conditions as CashPaymentsSQL adds the placeholder; a new
// filter has to go into both.
std::unique_ptr<TClientDataSet> ReadCashPayments(TDM& Dm, const TCashPaymentsFilter& Filter)
{
    QStringList names;
    QVariantList values;
    if (Filter.Days != 0) {
        const QDate today = Filter.Today.isValid() ? Filter.Today : QDate::currentDate();
        names << QStringLiteral("DT1");
        // The current day counts as one: 1 starts today, 7 starts six days ago.
        values << today.addDays(-(qint64(Filter.Days) - 1));
    }
    if (Filter.ID_Org != 0) {
        names << QStringLiteral("id_org");
        values << Filter.ID_Org;
    }
    return Dm.ReadQuery(CashPaymentsSQL(Filter), names, values);
}

// Without a prepayment the amounts passed in are ignored and zeroed, so a check never keeps sums
// that belong to no payment.
void BindPaymentToCheck(TCashCheck& Check, qint64 ID_Payment, Currency Summary, Currency Balance)
{
    Check.FID_Payment = ID_Payment;
    Check.FSummary_Payment = ID_Payment == 0 ? Currency() : Summary;
    Check.FSummary_Payment_Balance = ID_Payment == 0 ? Currency() : Balance;
}
