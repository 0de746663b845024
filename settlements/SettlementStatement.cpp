/*
 * Builds the text of one Firebird EXECUTE BLOCK and runs nothing itself. sources() describes nine
 * kinds of document as sets of SQL fragments, which the helpers turn into selects of equal shape.
 * SettlementStatementSQL then strings together opening sums over the documents before the start, a
 * sorted pass over the period's keys that reads each row by its id, and closing totals. Client
 * documents and outgoing payments are debits, supplier documents and incoming payments credits, so
 * a positive balance is owed by the counterparty. The column order of sourceColumns is repeated in
 * the opening query and the main loop, so all three change together.
 */
#include "settlements/SettlementStatement.h"

#include <QStringList>

namespace {

// The amount of a link: its sum, else goods price times the rational quantity.
const QString linkAmount =
    QStringLiteral("coalesce(j.summary, j.price*j.quantity/coalesce(j.quantity_dnmr, 1))");

// Total of the links of the payment direction Pay chosen by Where (over the joins j, and rows r
// when From names them); with an end date only links of payments dated up to it count.
QString paidSum(const QString& Pay, const QString& From, const QString& Where, bool HasMaxDate)
{
    // A link with its own sum counts by that sum; otherwise price 90, quantity 5 and denominator 3
    // give 90*5/3 = 150. From has to supply the alias j that the amount reads.
    QString sql = QStringLiteral("coalesce((select sum(") + linkAmount + QStringLiteral(") from ") + From;
    if (HasMaxDate)
        sql += QStringLiteral(" join %1_payments p on p.id = j.id_%1_payments and p.date_doc <= :MAX_DATE").arg(Pay);
    // A sum over no rows is null in SQL, so the outer coalesce makes a document without links paid
    // 0; a null here would make its unpaid part null as well.
    return sql + QStringLiteral(" where ") + Where + QStringLiteral("), 0)");
}

// One source: the columns in the order the loop reads them.
struct TSource
{
    // Each member is an SQL expression or clause pasted in as it stands, with a as the alias of
    // the main table. sort is 100 for sources that fill debet and 200 for those that fill kredit,
    // and the opening sums rely on that split. where must not be empty, because date conditions
    // are appended to it beginning with " and ".
    QString code, sort, name, id, date, time, number, reasonId, reasonName, shipping, comments, storage, debet,
        kredit, deadline, paid, withoutJoins, payJoined, from, where, dateColumn;
};

// The columns of a source's row, in the order the loop reads them.
QString sourceColumns(const TSource& s)
{
    // The casts give every select of the union the same column types, although some sources put a
    // bare null in a place where others have text or a date. Number and comments are cut first
    // because Firebird raises an error when a cast would lose characters. The first arg call fills
    // %1 to %9 and the second %10 to %18, so no fragment may contain a percent sign followed by a
    // digit.
    return QStringLiteral("cast(%1 as smallint), %2, cast(%3 as varchar(300)), %4, %5, cast(%6 as time), "
                          "cast(substring(%7 from 1 for 1000) as varchar(1000)), cast(%8 as bigint), cast(%9 as varchar(1000)), cast(%10 as date), "
                          "cast(substring(%11 from 1 for 1000) as varchar(1000)), cast(%12 as bigint), cast(%13 as numeric(18,4)), "
                          "cast(%14 as numeric(18,4)), cast(%15 as date), cast(%16 as numeric(18,4)), "
                          "cast(%17 as smallint), cast(%18 as numeric(18,4))")
        .arg(s.code, s.sort, s.name, s.id, s.date, s.time, s.number, s.reasonId, s.reasonName)
        .arg(s.shipping, s.comments, s.storage, s.debet, s.kredit, s.deadline, s.paid, s.withoutJoins, s.payJoined);
}

QString sourceSelect(const TSource& s, const QString& DateCondition)
{
    // DateCondition is a template: " and $d < :MIN_DATE" becomes " and a.date_doc < :MIN_DATE". It
    // is copied first because replace changes the string in place. The newline at the end keeps
    // the clause apart from a following "union all".
    return QStringLiteral("select ") + sourceColumns(s) + QStringLiteral("\nfrom ") + s.from + QStringLiteral("\nwhere ")
           + s.where + QString(DateCondition).replace(QStringLiteral("$d"), s.dateColumn) + u'\n';
}

// The order key of a source's rows: the source's number, date, time, sort group and id.
QString keySelect(const TSource& s, int Source, const QString& DateCondition)
{
    return QStringLiteral("select cast(%1 as smallint), %2, cast(%3 as time), %4, %5\nfrom ")
               .arg(QString::number(Source), s.date, s.time, s.sort, s.id)
           + s.from + QStringLiteral("\nwhere ") + s.where + QString(DateCondition).replace(QStringLiteral("$d"), s.dateColumn)
           + u'\n';
}

QList<TSource> sources(bool HasMaxDate)
{
    const QString null = QStringLiteral("null");
    const QString zero = QStringLiteral("0");
    auto payment = [&](bool In) {
        const QString p = In ? QStringLiteral("in") : QStringLiteral("out");
        TSource s;
        // type_doc has to stay below 100 for the code ranges to hold: an outgoing payment of type
        // 3 becomes 103, but type 100 would give 200 and read as incoming. The coalesce keeps the
        // code from being null, which the main loop takes as a missing row.
        s.code = (In ? QStringLiteral("200") : QStringLiteral("100")) + QStringLiteral("+coalesce(a.type_doc, 0)");
        s.sort = In ? QStringLiteral("200") : QStringLiteral("100");
        s.name = In ? QStringLiteral("'Входящая выплата'") : QStringLiteral("'Исходящая выплата '");
        s.id = QStringLiteral("a.id");
        s.date = QStringLiteral("a.date_doc");
        s.time = QStringLiteral("a.time_doc");
        s.number = QStringLiteral("a.number_doc");
        s.reasonId = null;
        s.reasonName = QStringLiteral("get_payment_type_doc_name(a.type_doc)");
        s.shipping = null;
        s.comments = QStringLiteral("a.comments");
        s.storage = QStringLiteral("a.id_storage");
        s.debet = In ? zero : QStringLiteral("coalesce(a.summary, 0)");
        s.kredit = In ? QStringLiteral("coalesce(a.summary, 0)") : zero;
        s.deadline = null;
        s.paid = zero;
        s.withoutJoins = QStringLiteral("coalesce(a.is_without_joins, 0)");
        s.payJoined = QStringLiteral("coalesce((select sum(") + linkAmount
                      + QStringLiteral(") from %1_payment_joins j where j.id_%1_payments = a.id), 0)").arg(p);
        s.from = p + QStringLiteral("_payments a");
        s.where = QStringLiteral("a.id_orgs = :ID_ORG");
        s.dateColumn = QStringLiteral("a.date_doc");
        return s;
    };
    // A client contract lies in out_orgs_contracts but is paid by incoming payments, so table and
    // payment direction are opposite: in_payment_joins is searched by id_out_orgs_contracts. For a
    // supplier contract both are swapped.
    auto contract = [&](bool Client) {
        TSource s;
        s.code = Client ? QStringLiteral("300") : QStringLiteral("400");
        s.sort = Client ? QStringLiteral("100") : QStringLiteral("200");
        s.name = Client ? QStringLiteral("'Договор с покупателем'") : QStringLiteral("'Договор с поставщиком'");
        s.id = QStringLiteral("a.id");
        s.date = QStringLiteral("a.date_doc");
        s.time = null;
        s.number = QStringLiteral("a.number_doc");
        s.reasonId = null;
        s.reasonName = null;
        s.shipping = QStringLiteral("a.date_start");
        s.comments = QStringLiteral("a.comments");
        s.storage = QStringLiteral("a.id_storage");
        s.debet = Client ? QStringLiteral("a.summary") : zero;
        s.kredit = Client ? zero : QStringLiteral("a.summary");
        s.deadline = QStringLiteral("a.pay_deadline");
        const QString pay = Client ? QStringLiteral("in") : QStringLiteral("out");
        s.paid = paidSum(pay, pay + QStringLiteral("_payment_joins j"),
                         QStringLiteral("j.id_%1_orgs_contracts = a.id").arg(Client ? u"out" : u"in"), HasMaxDate);
        s.withoutJoins = zero;
        s.payJoined = zero;
        s.from = (Client ? QStringLiteral("out") : QStringLiteral("in")) + QStringLiteral("_orgs_contracts a");
        // A null sum fails this comparison just as zero does, so the summary needs no coalesce in
        // the debit and credit columns.
        s.where = QStringLiteral("a.id_orgs = :ID_ORG and a.summary <> 0");
        s.dateColumn = QStringLiteral("a.date_doc");
        return s;
    };
    // A return stays in the debit or credit column of its side and has paid 0. Its code, 550 or
    // 650, is not among docCodes, so it moves the running balance but shows no unpaid part.
    auto invoice = [&](bool Client, bool Return) {
        const QString d = Client ? QStringLiteral("out") : QStringLiteral("in");
        const QString pay = Client ? QStringLiteral("in") : QStringLiteral("out");
        TSource s;
        s.code = Client ? (Return ? QStringLiteral("550") : QStringLiteral("500"))
                        : (Return ? QStringLiteral("650") : QStringLiteral("600"));
        s.sort = Client ? QStringLiteral("100") : QStringLiteral("200");
        s.name = Client ? (Return ? QStringLiteral("'Расходная накладная - возврат'") : QStringLiteral("'Расходная накладная'"))
                        : (Return ? QStringLiteral("'Приходная накладная - возврат'") : QStringLiteral("'Приходная накладная'"));
        s.id = QStringLiteral("a.id");
        s.date = QStringLiteral("a.date_doc");
        s.time = null;
        s.number = QStringLiteral("a.number_doc");
        s.reasonId = QStringLiteral("a.id_doc_reasons");
        s.reasonName = QStringLiteral("r.name");
        s.shipping = QStringLiteral("a.date_shipping");
        s.comments = QStringLiteral("a.info_org ||','||a.info_storage||','||a.info_reason");
        s.storage = QStringLiteral("a.id_storage");
        s.debet = Client ? QStringLiteral("coalesce(a.summary_price, 0)") : zero;
        s.kredit = Client ? zero : QStringLiteral("coalesce(a.summary_price, 0)");
        s.deadline = QStringLiteral("a.pay_deadline");
        // Links to an invoice hang on its rows, so the sum goes from the invoice through its rows
        // to the links: rows linked for 300 and 200 give 500 paid.
        s.paid = Return ? zero
                        : paidSum(pay,
                                  QStringLiteral("%1_invoices_rows r1 join %2_payment_joins j on j.id_%1_invoices_rows = r1.id")
                                      .arg(d, pay),
                                  QStringLiteral("r1.id_%1_invoices = a.id").arg(d), HasMaxDate);
        s.withoutJoins = zero;
        s.payJoined = zero;
        s.from = d + QStringLiteral("_invoices a join doc_reasons r on r.id = a.id_doc_reasons");
        // The document reason decides what is listed. Type 2 is a return; an ordinary invoice
        // needs the money flag of its side and a type other than 1 or 2, so type 1 appears in
        // neither. Without the coalesce a null type would make the "not in" test unknown and drop
        // the invoice.
        s.where = QStringLiteral("a.id_orgs = :ID_ORG and ")
                  + (Return ? QStringLiteral("r.invoice_type = 2")
                            : QStringLiteral("r.%1 = 1 and coalesce(r.invoice_type, 0) not in (1, 2)")
                                  .arg(Client ? u"is_money_client" : u"is_money_supplier"));
        s.dateColumn = QStringLiteral("a.date_doc");
        return s;
    };
    TSource service;
    service.code = QStringLiteral("700");
    service.sort = QStringLiteral("100");
    service.name = QStringLiteral("'Услуга: '||coalesce(sj.name, '')");
    service.id = QStringLiteral("b.id");
    service.date = QStringLiteral("a.date_doc");
    service.time = null;
    service.number = null;
    service.reasonId = null;
    service.reasonName = null;
    service.shipping = null;
    service.comments = QStringLiteral("coalesce(b.info,a.info)");
    service.storage = QStringLiteral("a.id_storage");
    service.debet = QStringLiteral("b.summary");
    service.kredit = zero;
    service.deadline = QStringLiteral("b.pay_deadline");
    service.paid = paidSum(QStringLiteral("in"), QStringLiteral("in_payment_joins j"),
                           QStringLiteral("j.id_service_job_journal_cl = b.id"), HasMaxDate);
    service.withoutJoins = zero;
    service.payJoined = zero;
    service.from = QStringLiteral("service_job_journal a join service_job_journal_cl b on b.id_service_job_journal = a.id "
                                  "left join service_jobs sj on sj.id = a.id_service_jobs");
    // Lines tied to a client contract are left out, since the contract is listed by its own source
    // with its own sum; lines of cancelled entries are dropped too.
    service.where = QStringLiteral("b.id_orgs = :ID_ORG and b.id_out_orgs_contracts is null and a.cancelled_dt is null "
                                   "and b.summary <> 0");
    service.dateColumn = QStringLiteral("a.date_doc");
    // The index in this list becomes the source number in the sort keys: 0 is an outgoing payment,
    // 5 a client return, 8 a service line. Keys and branches are built from one list, so they
    // agree whatever its order.
    return {payment(false), payment(true),         contract(true),       contract(false), invoice(true, false),
            invoice(true, true), invoice(false, false), invoice(false, true), service};
}

QString unionOf(const QList<TSource>& Sources, const QString& DateCondition)
{
    QStringList parts;
    for (const TSource& s : Sources)
        parts << sourceSelect(s, DateCondition);
    return parts.join(QStringLiteral("union all\n"));
}

// Codes of the rows that carry a document balance.
const QString docCodes = QStringLiteral("(300, 400, 500, 600, 700)");

} // namespace

QString SettlementStatementSQL(bool HasMinDate, bool HasMaxDate)
{
    const QString money = QStringLiteral("TMONEY_NULL");
    QString sql = QStringLiteral("execute block (ID_ORG TID = :ID_ORG");
    // A bound is declared under the same flag that puts its name into the conditions below, so the
    // text never refers to an undeclared variable. The name on the right is the query parameter,
    // the one on the left the block's own variable.
    if (HasMinDate)
        sql += QStringLiteral(",MIN_DATE DATE = :MIN_DATE");
    if (HasMaxDate)
        sql += QStringLiteral(",MAX_DATE DATE = :MAX_DATE");
    sql += QStringLiteral(")\nreturns (TYPE_DOC smallint, TYPE_DOC_NAME varchar(300), DATE_DOC date, DATE_SHIPPING date, "
                          "TIME_DOC time, NUMBER_DOC varchar(1000), NAME_DOC_REASON varchar(1000), ID_DOC_REASONS TID, "
                          "ID TID, DEBET_SUMMARY %1, KREDIT_SUMMARY %1, DEBET_BALANCE %1, KREDIT_BALANCE %1, BALANCE %1, "
                          "DEBET_BALANCE_PRIOR %1, KREDIT_BALANCE_PRIOR %1, BALANCE_PRIOR %1, ID_STORAGE TID, "
                          "NAME_STORAGE varchar(1000), COMMENTS varchar(1000), PAY_DEADLINE date, DOC_SUMMARY_JOIN %1, "
                          "DOC_BALANCE %1, DEBET_DOC_BALANCE %1, KREDIT_DOC_BALANCE %1, PAY_SUMMARY_JOIN %1, "
                          "PAY_SUMMARY_JOIN_BAD %1, IS_WITHOUT_JOINS smallint, DEBET_DOC_BALANCE_DEADLINE %1, "
                          "KREDIT_DOC_BALANCE_DEADLINE %1)\nas\n")
               .arg(money);
    // DEBET and KREDIT take the opening sums, and the _ALL pair adds up the period's turnover. The
    // names ending in 1 accumulate unpaid and overdue parts, kept apart from the output columns of
    // the same name because the loop overwrites those for each document.
    for (const char* v : {"DEBET", "KREDIT", "DEBET_DOC_BALANCE1", "KREDIT_DOC_BALANCE1", "DEBET_DOC_BALANCE_DEADLINE1",
                          "KREDIT_DOC_BALANCE_DEADLINE1", "DEBET_ALL", "KREDIT_ALL"})
        sql += QStringLiteral("declare variable %1 %2;\n").arg(QString::fromLatin1(v), money);
    sql += QStringLiteral("declare variable F_SORT integer;\n");
    sql += QStringLiteral("declare variable K_SOURCE smallint;\ndeclare variable K_STORAGE TID;\n");
    sql += QStringLiteral("declare variable D date;\nbegin\n");
    // D is the day that deadlines are compared with. The tests are strict, so a document due on D
    // itself is not yet overdue.
    sql += HasMaxDate ? QStringLiteral("  D = :MAX_DATE;\n") : QStringLiteral("  D = current_date;\n");

    const QList<TSource> all = sources(HasMaxDate);
    // Opening sums: the documents before the start.
    if (HasMinDate) {
        // Unpaid parts are split by x_sort: debit documents add x_debet - x_paid, credit ones
        // x_kredit - x_paid. An earlier contract of 1000 with 400 paid adds 600, even if that
        // payment falls within the period, because x_paid is bounded by the end date and not by
        // the start. A null deadline fails the comparison and adds 0 to the overdue sums. Payments
        // and returns enter only the first two sums.
        sql += QStringLiteral(
                   "  select coalesce(sum(x_debet), 0), coalesce(sum(x_kredit), 0),\n"
                   "    coalesce(sum(iif(x_code in %1 and x_sort = 100, x_debet - x_paid, 0)), 0),\n"
                   "    coalesce(sum(iif(x_code in %1 and x_sort = 200, x_kredit - x_paid, 0)), 0),\n"
                   "    coalesce(sum(iif(x_code in %1 and x_sort = 100 and x_deadline < :D, x_debet - x_paid, 0)), 0),\n"
                   "    coalesce(sum(iif(x_code in %1 and x_sort = 200 and x_deadline < :D, x_kredit - x_paid, 0)), 0)\n"
                   "  from (\n")
                   .arg(docCodes)
               + unionOf(all, QStringLiteral(" and $d < :MIN_DATE"))
               + QStringLiteral("  ) x (x_code, x_sort, x_name, x_id, x_date, x_time, x_number, x_reason_id, x_reason, "
                                "x_shipping, x_comments, x_storage, x_debet, x_kredit, x_deadline, x_paid, x_without, "
                                "x_joined)\n"
                                "  into :DEBET, :KREDIT, :DEBET_DOC_BALANCE, :KREDIT_DOC_BALANCE, "
                                ":DEBET_DOC_BALANCE_DEADLINE, :KREDIT_DOC_BALANCE_DEADLINE;\n");
    } else {
        sql += QStringLiteral("  DEBET = 0; KREDIT = 0; DEBET_DOC_BALANCE = 0; KREDIT_DOC_BALANCE = 0;\n"
                              "  DEBET_DOC_BALANCE_DEADLINE = 0; KREDIT_DOC_BALANCE_DEADLINE = 0;\n");
    }
    // Opening row.
    sql += QStringLiteral(
        "  BALANCE = DEBET - KREDIT;\n"
        "  if (BALANCE > 0) then begin DEBET_BALANCE = BALANCE; KREDIT_BALANCE = 0; end\n"
        "  else begin DEBET_BALANCE = 0; KREDIT_BALANCE = -BALANCE; end\n"
        "  BALANCE_PRIOR = BALANCE; DEBET_BALANCE_PRIOR = DEBET_BALANCE; KREDIT_BALANCE_PRIOR = KREDIT_BALANCE;\n"
        "  DEBET_DOC_BALANCE1 = DEBET_DOC_BALANCE; KREDIT_DOC_BALANCE1 = KREDIT_DOC_BALANCE;\n"
        "  DEBET_DOC_BALANCE_DEADLINE1 = DEBET_DOC_BALANCE_DEADLINE;\n"
        "  KREDIT_DOC_BALANCE_DEADLINE1 = KREDIT_DOC_BALANCE_DEADLINE;\n"
        "  DEBET_ALL = 0; KREDIT_ALL = 0;\n"
        "  TYPE_DOC = 0; TYPE_DOC_NAME = 'Остаток на начало периода';\n");
    sql += HasMinDate ? QStringLiteral("  DATE_DOC = :MIN_DATE;\n") : QStringLiteral("  DATE_DOC = null;\n");
    // Columns not assigned so far, such as the number and storage, are still null here, because
    // the block's variables start as null and no document has been read.
    sql += QStringLiteral(
        "  DEBET_SUMMARY = 0; KREDIT_SUMMARY = 0; DOC_SUMMARY_JOIN = 0; DOC_BALANCE = 0; PAY_SUMMARY_JOIN = 0;\n"
        "  PAY_SUMMARY_JOIN_BAD = 0; IS_WITHOUT_JOINS = 0;\n"
        "  suspend;\n");

    // Rows of the period.
    QString period;
    // The start date is included here, while the opening sums use a strict "less than", so a
    // document dated on MIN_DATE is counted once, as a row of the period.
    if (HasMinDate)
        period += QStringLiteral(" and $d>=:MIN_DATE");
    if (HasMaxDate)
        period += QStringLiteral(" and $d<=:MAX_DATE");
    // The order key of every row first, sorted while narrow; then each row's columns by its id.
    QStringList keys;
    for (int i = 0; i < all.size(); ++i)
        keys << keySelect(all[i], i, period);
    // Firebird sorts null lowest, so within a day documents without a time come before payments
    // that have one. TYPE_DOC is cleared for each key because a "select into" that finds no row
    // leaves its targets unchanged, and the previous document would be shown again.
    sql += QStringLiteral("  for select x_source, x_id from (\n") + keys.join(QStringLiteral("union all\n"))
           + QStringLiteral("  ) x (x_source, x_date, x_time, x_sort, x_id)\n"
                            "  order by x_date, x_time, x_sort, x_id\n"
                            "  into :K_SOURCE, :ID\n"
                            "  do begin\n"
                            "    TYPE_DOC = null;\n");
    for (int i = 0; i < all.size(); ++i) {
        const TSource& s = all[i];
        // The source's where is not repeated, since the key has already passed it and the id alone
        // picks the row. The into list follows sourceColumns place by place: paid lands in
        // DOC_SUMMARY_JOIN and payJoined in PAY_SUMMARY_JOIN.
        sql += QStringLiteral("    %1if (K_SOURCE = %2) then\n      select ").arg(i > 0 ? QStringLiteral("else ") : QString()).arg(i)
               + sourceColumns(s) + QStringLiteral("\n      from ") + s.from + QStringLiteral(" where ") + s.id
               + QStringLiteral(" = :ID\n"
                                "      into :TYPE_DOC, :F_SORT, :TYPE_DOC_NAME, :ID, :DATE_DOC, :TIME_DOC, :NUMBER_DOC,\n"
                                "        :ID_DOC_REASONS, :NAME_DOC_REASON, :DATE_SHIPPING, :COMMENTS, :ID_STORAGE, :DEBET_SUMMARY,\n"
                                "        :KREDIT_SUMMARY, :PAY_DEADLINE, :DOC_SUMMARY_JOIN, :IS_WITHOUT_JOINS, :PAY_SUMMARY_JOIN;\n");
    }
    // A row gone since its key was read (another user's delete, read committed) is left out.
    sql += QStringLiteral("    if (TYPE_DOC is not null) then begin\n");
    // Rows mostly share a few storages: the name is read again only when the storage changes.
    sql += QStringLiteral("    if (ID_STORAGE is distinct from K_STORAGE) then begin\n"
                          "      K_STORAGE = ID_STORAGE; NAME_STORAGE = (select name from orgs o where o.id = :ID_STORAGE);\n"
                          "    end\n");
    // From a balance of 200, a credit of 500 leads to -300, shown as KREDIT_BALANCE 300 and
    // DEBET_BALANCE 0. A client invoice of 1000 with 400 linked has 600 unpaid, which is also
    // overdue if its deadline is before D. A payment of 1000 with 700 linked has
    // PAY_SUMMARY_JOIN_BAD 300. The PRIOR columns are set after suspend, so the next row shows the
    // balance before it. All of this lies inside the TYPE_DOC test, so a vanished row changes no
    // total.
    sql += QStringLiteral(
                 "    DEBET_ALL = DEBET_ALL + DEBET_SUMMARY; KREDIT_ALL = KREDIT_ALL + KREDIT_SUMMARY;\n"
                 "    BALANCE = BALANCE + DEBET_SUMMARY - KREDIT_SUMMARY;\n"
                 "    if (BALANCE > 0) then begin DEBET_BALANCE = BALANCE; KREDIT_BALANCE = 0; end\n"
                 "    else begin DEBET_BALANCE = 0; KREDIT_BALANCE = -BALANCE; end\n"
                 "    if (TYPE_DOC in %1) then begin\n"
                 "      if (DEBET_SUMMARY > 0) then begin\n"
                 "        DEBET_DOC_BALANCE = DEBET_SUMMARY - DOC_SUMMARY_JOIN; KREDIT_DOC_BALANCE = 0; end\n"
                 "      else begin KREDIT_DOC_BALANCE = KREDIT_SUMMARY - DOC_SUMMARY_JOIN; DEBET_DOC_BALANCE = 0; end\n"
                 "      DOC_BALANCE = DEBET_DOC_BALANCE + KREDIT_DOC_BALANCE;\n"
                 "      if (PAY_DEADLINE is not null and PAY_DEADLINE < D) then begin\n"
                 "        DEBET_DOC_BALANCE_DEADLINE = DEBET_DOC_BALANCE; KREDIT_DOC_BALANCE_DEADLINE = KREDIT_DOC_BALANCE; end\n"
                 "      else begin DEBET_DOC_BALANCE_DEADLINE = 0; KREDIT_DOC_BALANCE_DEADLINE = 0; end\n"
                 "    end else begin\n"
                 "      DEBET_DOC_BALANCE = 0; KREDIT_DOC_BALANCE = 0; DOC_BALANCE = 0;\n"
                 "      DEBET_DOC_BALANCE_DEADLINE = 0; KREDIT_DOC_BALANCE_DEADLINE = 0;\n"
                 "    end\n"
                 "    DEBET_DOC_BALANCE1 = DEBET_DOC_BALANCE1 + DEBET_DOC_BALANCE;\n"
                 "    KREDIT_DOC_BALANCE1 = KREDIT_DOC_BALANCE1 + KREDIT_DOC_BALANCE;\n"
                 "    DEBET_DOC_BALANCE_DEADLINE1 = DEBET_DOC_BALANCE_DEADLINE1 + DEBET_DOC_BALANCE_DEADLINE;\n"
                 "    KREDIT_DOC_BALANCE_DEADLINE1 = KREDIT_DOC_BALANCE_DEADLINE1 + KREDIT_DOC_BALANCE_DEADLINE;\n"
                 "    if (TYPE_DOC between 100 and 299) then\n"
                 "      PAY_SUMMARY_JOIN_BAD = iif(DEBET_SUMMARY > 0, DEBET_SUMMARY, KREDIT_SUMMARY) - PAY_SUMMARY_JOIN;\n"
                 "    else PAY_SUMMARY_JOIN_BAD = 0;\n"
                 "    suspend;\n"
                 "    BALANCE_PRIOR = BALANCE; DEBET_BALANCE_PRIOR = DEBET_BALANCE; KREDIT_BALANCE_PRIOR = KREDIT_BALANCE;\n"
                 "    end\n"
                 "  end\n")
                 .arg(docCodes);
    // Closing row.
    sql += QStringLiteral("  TYPE_DOC = 1; TYPE_DOC_NAME = 'Итоги на конец периода';\n");
    sql += HasMaxDate ? QStringLiteral("  DATE_DOC = :MAX_DATE;\n") : QStringLiteral("  DATE_DOC = null;\n");
    // The debit and credit sums are the period's turnover without the opening sums, whereas the
    // unpaid and overdue totals include the opening ones. BALANCE is not assigned, so it keeps its
    // value after the last document, or the opening balance if there was none. Output variables
    // hold their values between suspends, so the document columns are cleared to keep the last
    // row's data out of the totals.
    sql += QStringLiteral(
        "  DEBET_SUMMARY = DEBET_ALL; KREDIT_SUMMARY = KREDIT_ALL;\n"
        "  DEBET_DOC_BALANCE = DEBET_DOC_BALANCE1; KREDIT_DOC_BALANCE = KREDIT_DOC_BALANCE1;\n"
        "  DEBET_DOC_BALANCE_DEADLINE = DEBET_DOC_BALANCE_DEADLINE1; KREDIT_DOC_BALANCE_DEADLINE = KREDIT_DOC_BALANCE_DEADLINE1;\n"
        "  DOC_BALANCE = 0; DOC_SUMMARY_JOIN = 0; IS_WITHOUT_JOINS = 0; PAY_SUMMARY_JOIN = 0; PAY_SUMMARY_JOIN_BAD = 0;\n"
        "  ID = null; ID_DOC_REASONS = null; ID_STORAGE = null; NAME_STORAGE = null; NAME_DOC_REASON = null;\n"
        "  NUMBER_DOC = null; COMMENTS = null; DATE_SHIPPING = null; TIME_DOC = null; PAY_DEADLINE = null;\n"
        "  suspend;\nend");
    return sql;
}
