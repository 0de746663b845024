// The query of the retail revenue summary and the totals of its result.
#include "cash/CashRevenue.h"

#include "core/kmMath.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"
#include "shell/MyDBIniUnit.h"

namespace cashRevenue {
namespace {

// Indexed by client mode and used as the settings key in TCashRevenueBases::Read. The order must
// match the other mode tables and the first index of Sale and Boxes.
const char* const modes[] = {"Default", "Diskont", "Diskont1", "Pension", "VIP", "Insurance", "Preq"};
// Same order as the mode names, but with the spelling the box names need: "Vip" here against "VIP"
// above. Mode 0 is empty because BoxName handles it separately.
const char* const modeBoxes[] = {"", "Diskont", "Diskont1", "Pension", "Vip", "Insurance", "Preq"};
const char* const modeCaptions[] = {"", "Ди", "Ди1", "Пн", "Vip", "Ст.", "Зак"};
// Indexed by pay type: 0 cash, 1 cashless, 2 card, 3 certificate. The cash suffix is empty, so
// Read substitutes "Default" where no client mode supplies a name.
const char* const suffixes[] = {"", "BN", "BN1", "Sert"};
const char* const payCaptions[] = {"Нал", "Бн", "Кр", "Се"};

QString idText(qint64 id) { return QString::number(id); }

// ",cast(case when a.id_doc_reasons in (...) then 1 ... end as smallint) as payment_type"; a pay
// type without any configured basis has no branch.
QString paymentType(const QList<QList<qint64>>& lists)
{
    QString branches;
    // Position t becomes payment type t + 1, the number detailColumns translates into a name.
    // Lists {5, 0, 5}, {}, {8}, {} give "when ... in (5) then 1" and "when ... in (8) then 3".
    for (int t = 0; t < lists.size(); ++t) {
        QStringList ids;
        // Zero means that no basis is configured, and several client modes may share one basis, so
        // zeros and repeats are dropped. An id present under two pay types takes the lower one,
        // since the first matching branch of a case wins.
        for (qint64 id : lists[t])
            if (id != 0 && !ids.contains(idText(id)))
                ids << idText(id);
        if (!ids.isEmpty())
            branches += QStringLiteral(" when a.id_doc_reasons in (") + ids.join(u',') + QStringLiteral(") then ") +
                        QString::number(t + 1);
    }
    // A case without any branch is not valid SQL, so the column falls back to a typed null.
    if (branches.isEmpty())
        return QStringLiteral(",cast(null as smallint) as payment_type");
    return QStringLiteral(",cast(case") + branches + QStringLiteral(" end as smallint) as payment_type");
}

// Conditions of period, time, cashier, storage and head organisation for one part.
QString conditions(const TCashRevenueOptions& o, const QString& usersColumn)
{
    // Every piece starts with " and ", so the result can only follow an existing where condition;
    // with no options set it is empty. Dates, times and texts become named parameters, while ids
    // are written in as numbers. bindParams repeats these tests and has to change together with
    // them.
    QString w;
    if (o.MinDate.isValid())
        w += QStringLiteral(" and a.date_doc >= :MIN_DT");
    if (o.MaxDate.isValid())
        w += QStringLiteral(" and a.date_doc <= :MAX_DT");
    if (o.MinTime.isValid())
        w += QStringLiteral(" and a.time_doc>=:p_min_time_interval");
    if (o.MaxTime.isValid())
        w += QStringLiteral(" and a.time_doc<=:p_max_time_interval");
    // A chosen id takes precedence over typed text; the text is searched as a part of the name
    // only while the id is 0. The column differs by table, which is why the caller passes it.
    if (o.IdUser != 0)
        w += QStringLiteral(" and a.") + usersColumn + QStringLiteral(" = ") + idText(o.IdUser);
    else if (!o.UserText.isEmpty())
        w += QStringLiteral(" and exists(select name from db_users where id = a.") + usersColumn +
             QStringLiteral("  and name containing :name_user)");
    if (o.IdStorage != 0)
        w += QStringLiteral(" and a.id_storage = ") + idText(o.IdStorage);
    else if (!o.StorageText.isEmpty())
        w += QStringLiteral(
            " and exists(select name from orgs where id = a.id_storage  and name containing :name_storage)");
    // Accepts the head organisation itself as well as the storages directly below it; deeper
    // levels are not followed.
    if (o.IdParentOrg != 0)
        w += QStringLiteral(" and (a.id_storage = ") + idText(o.IdParentOrg) +
             QStringLiteral(" or exists(select id from orgs where id = a.id_storage and id_parent_org=") +
             idText(o.IdParentOrg) + QStringLiteral("))");
    return w;
}

// The contract lines of a valid contract for the row's goods and card barcode.
const char* const contractLines =
    "from in_orgs_spec a1 join in_orgs_contracts b1 on b1.id = a1.id_in_orgs_contracts"
    " where a1.id_goods = r.id_goods and a1.barcode = c.barcode"
    " and (b1.date_end is null or b1.date_end >= a.date_doc)"
    " and (b1.date_start is null or b1.days_end is null or dateadd(b1.days_end day to b1.date_start) <= a.date_doc)"
    " and (b1.date_start is null or b1.date_start <= a.date_doc)";

// The same three columns in the same order and types as saleContracts produces, because a union
// matches its parts by position.
const char* const noContracts = ",cast(0 as TMONEY) as SUMMARY_CONTRACTS,cast(0 as TDBL) as QNT_CONTRACTS,cast(0 as "
                                  "TMONEY) as SUMMARY_CONTRACTS_BONUS";

// Starts each part of the union with the same ten columns. A column added here appears in all
// three parts, but it also has to go into groupBy, since the sales and returns parts aggregate.
QString header(const TCashRevenueOptions& o, const QString& users, bool payments, const QString& boxColumn,
                 const QString& sectionColumn)
{
    // Whatever the source column is called, it leaves as id_db_users_create, the name the outer
    // select reads.
    QString s = QStringLiteral("select a.id, a.date_doc, a.") + users +
                QStringLiteral(" as id_db_users_create, a.time_doc,"
                               " a.id_doc_reasons, a.id_storage,");
    // Payments get typed nulls for the register number and session, with the casts keeping the
    // union's column types aligned.
    s += payments ? QStringLiteral(
                        " cast(null as varchar(100)) as cash_serial_num, cast(null as varchar(100)) as cash_session,")
                  : QStringLiteral(" a.cash_serial_num, a.cash_session,");
    s += QStringLiteral(" cast(extract(hour from a.time_doc) as smallint) as dt_hour");
    // The box expression may be used only together with its option, because the goods_attributes
    // table behind it is joined under the same option.
    s += o.DetailNNBox ? QStringLiteral(", ") + boxColumn + QStringLiteral(" as box")
                       : QStringLiteral(", cast(null as varchar(50)) as box");
    s += o.DetailCashSection ? QStringLiteral(", ") + sectionColumn + QStringLiteral(" as cash_section")
                             : QStringLiteral(", cast(null as integer) as cash_section");
    return s;
}

// Lists the plain columns of header for the sales and returns, so the sums are per document. With
// box or section detail switched on, a document with goods in two boxes yields two inner rows. The
// payment type needs no entry of its own, as it depends only on id_doc_reasons.
QString groupBy(const TCashRevenueOptions& o, const QString& boxColumn, const QString& sectionColumn)
{
    QString g =
        QStringLiteral(" group by a.id, a.date_doc, a.id_db_users_create, a.time_doc, a.id_doc_reasons, a.id_storage,"
                       " a.cash_serial_num, a.cash_session");
    if (o.DetailNNBox)
        g += QStringLiteral(", ") + boxColumn;
    if (o.DetailCashSection)
        g += QStringLiteral(", ") + sectionColumn;
    return g;
}

// An outer aggregate, or a typed null when the after-noon sums are not asked.
QString pmColumn(const TCashRevenueOptions& o, const QString& expr, const QString& name, const char* type)
{
    // The column stays in the result with its type even when it is not computed, so readers find
    // the same fields whatever the options are. TCashRevenueTotals::Of counts such nulls as 0.
    if (!o.CallSummPM)
        return QStringLiteral(",cast(null as ") + QString::fromLatin1(type) + QStringLiteral(") as ") + name;
    return u',' + expr + QStringLiteral(" as ") + name;
}

// The payment-type column of the sales and payments, and of the returns.
struct TPaymentColumns
{
    QString Sale, Return;
};

// Turns the configured bases into one SQL column for each direction. Both variants must be a
// smallint named payment_type, as they meet in the same union column.
TPaymentColumns paymentColumns(const TCashRevenueOptions& o, const TCashRevenueBases& Bases)
{
    QList<QList<qint64>> saleLists(CashRevenueBases::PayTypeCount), returnLists(CashRevenueBases::PayTypeCount);
    for (int t = 0; t < CashRevenueBases::PayTypeCount; ++t) {
        // A sale's pay type ignores the client mode: the cash bases of all modes end up in list 0,
        // the cashless ones in list 1, and so on. Returns are configured by pay type alone and
        // contribute a single id.
        for (int m = 0; m < CashRevenueBases::ModeCount; ++m)
            saleLists[t] << Bases.Sale[m][t];
        returnLists[t] << Bases.Return[t];
    }
    TPaymentColumns c;
    c.Sale = o.DetailPayment ? paymentType(saleLists) : QStringLiteral(",cast(null as smallint) as payment_type");
    c.Return =
        o.DetailPayment ? paymentType(returnLists) : QStringLiteral(",cast(null as smallint) as payment_type");
    return c;
}

// These expressions rely on the aliases ga and r, which both salesPart and returnsPart have to
// define.
const QString boxField = QStringLiteral("ga.box");
const QString sectionField = QStringLiteral("r.cash_section");
const QString quantity = QStringLiteral("get_rational_dbl(r.quantity, r.quantity_dnmr)");

// The contract sums of a sale, or typed zeros when they are not asked.
QString saleContracts(const TCashRevenueOptions& o)
{
    if (!o.CallSummContracts)
        return QString::fromLatin1(noContracts);
    const QString lines = QString::fromLatin1(contractLines);
    // Yields 1 or 0 through exists, not through a join, so a row covered by two valid contracts is
    // still counted once. With a price sum of 200 it adds 200 or nothing.
    const QString factor = QStringLiteral("iif(exists(select a1.id ") + lines + QStringLiteral("),1,0)");
    QString s = QStringLiteral(",sum(r.summary_price *") + factor + QStringLiteral(") as SUMMARY_CONTRACTS");
    // The cast stands before the division so that the quotient keeps its fraction: quantity 1 with
    // denominator 2 gives 0.5. A null denominator counts as 1.
    s += QStringLiteral(",sum(cast(r.quantity as tdbl)/coalesce(r.quantity_dnmr,1) *") + factor +
         QStringLiteral(") as QNT_CONTRACTS");
    // Of several valid contracts the one with the lowest id supplies the percentage, and a missing
    // one counts as 0. A price sum of 200 at 5 percent gives a bonus of 10.
    s += QStringLiteral(",sum(r.summary_price * coalesce((select first 1 b1.bonus_percent ") + lines +
         QStringLiteral(" order by b1.id), 0) / 100.00) as SUMMARY_CONTRACTS_BONUS");
    return s;
}

// The condition of the ticked basis boxes ("" when none is ticked).
QString basisFilter(const TCashRevenueOptions& o, const TCashRevenueBases& Bases)
{
    // Remembers that something was ticked even if no basis is configured for it, which the text in
    // basis alone could not tell.
    bool anyBox = false;
    QString basis;
    for (int m = 0; m < CashRevenueBases::ModeCount; ++m)
        for (int t = 0; t < CashRevenueBases::PayTypeCount; ++t)
            if (o.Boxes[m][t]) {
                anyBox = true;
                if (Bases.Sale[m][t] != 0)
                    basis += QStringLiteral(" or a.id_doc_reasons = ") + idText(Bases.Sale[m][t]);
            }
    // Starting from false lets every basis be added with "or". Bases 12 and 15 give "(false or ...
    // = 12 or ... = 15)"; ticked boxes without a configured basis leave "(false )", which selects
    // no sales instead of all of them.
    return anyBox ? QStringLiteral(" and (false ") + basis + QStringLiteral(")") : QString();
}

// The part of the sales: outgoing invoices of a cash basis.
QString salesPart(const TCashRevenueOptions& o, const TCashRevenueBases& Bases, const QString& Payment)
{
    QString sales = header(o, QStringLiteral("id_db_users_create"), false, boxField, sectionField);
    // The return columns are null, not 0, because the outer select counts documents by the
    // non-null values of summary and summary_voz. A zero here would make every sale count as a
    // return as well.
    sales += QStringLiteral(
                 ", cast(null as smallint) as summary_type, count(*) as count_rows, sum(r.summary_price) as summary,"
                 " sum(") +
             quantity + QStringLiteral(" * iir.price) as summary_in, sum(") + quantity +
             QStringLiteral(" * iir.price_out) as summary_out, cast(null as integer) as count_rows_voz,"
                            " cast(null as TMONEY) as summary_voz, cast(null as TDBL) as summary_voz_in,"
                            " cast(null as TDBL) as summary_voz_out");
    sales += saleContracts(o);
    sales += Payment;
    // The aliases a, r, iir and c are used by the conditions, the sums and the contract
    // subqueries, so renaming one means changing those texts too.
    sales += QStringLiteral(" from out_invoices a left join doc_reasons o on o.id = a.id_doc_reasons"
                            " left join out_invoices_rows r on r.id_out_invoices = a.id"
                            " left join in_invoices_rows iir on iir.id = r.id_in_invoices_rows"
                            " left join cards c on c.id = iir.id_cards");
    // Joined only for box detail, the one case in which header and groupBy mention ga. The storage
    // is part of the key because a box belongs to goods in a particular storage.
    if (o.DetailNNBox)
        sales += QStringLiteral(
            " left join goods_attributes ga on ga.id_goods = r.id_goods and ga.id_storage = a.id_storage");
    // The condition on o also drops documents without a matching basis, despite the left join,
    // since a null never equals 1.
    sales += QStringLiteral(" where o.is_cash_reason=1") + conditions(o, QStringLiteral("id_db_users_create"));
    // The ticked boxes hold sale bases, so this filter applies to the sales part alone; returns
    // and payments are not narrowed by it.
    sales += basisFilter(o, Bases);
    sales += groupBy(o, boxField, sectionField);
    return sales;
}

// The part of the returns: incoming invoices of a cash basis.
QString returnsPart(const TCashRevenueOptions& o, const QString& Payment)
{
    QString returns = header(o, QStringLiteral("id_db_users_create"), false, boxField, sectionField);
    // Mirrors the sales columns: here the sale values are null and the voz ones filled. The list
    // price comes from the batch originally sold, found through in_invoices_rows_join and the
    // outgoing row; a return without that link adds nothing to summary_voz_out.
    returns +=
        QStringLiteral(
            ", cast(null as smallint) as summary_type, cast(null as integer) as count_rows,"
            " cast(null as TMONEY) as summary, cast(null as TDBL) as summary_in, cast(null as TDBL) as summary_out,"
            " count(*) as count_rows_voz, sum(r.summary_price) as summary_voz, sum(") +
        quantity + QStringLiteral(" * c.price) as summary_voz_in, sum(") + quantity +
        QStringLiteral(" * (select first 1 iir.price_out from in_invoices_rows_join j"
                       " join out_invoices_rows orw on orw.id = j.id_out_invoices_rows"
                       " join in_invoices_rows iir on iir.id = orw.id_in_invoices_rows"
                       " where j.id_in_invoices_rows = r.id)) as summary_voz_out");
    // Returns take no part in the contract sums, but the columns must still be present at this
    // position.
    returns += QString::fromLatin1(noContracts) + Payment;
    returns += QStringLiteral(" from in_invoices a left join doc_reasons o on o.id = a.id_doc_reasons"
                              " left join in_invoices_rows r on r.id_in_invoices = a.id"
                              " left join cards c on c.id = r.id_cards");
    if (o.DetailNNBox)
        returns += QStringLiteral(
            " left join goods_attributes ga on ga.id_goods = r.id_goods and ga.id_storage = a.id_storage");
    returns += QStringLiteral(" where o.is_cash_reason=1") + conditions(o, QStringLiteral("id_db_users_create"));
    returns += groupBy(o, boxField, sectionField);
    return returns;
}

// The part of the client payments: incoming payments of a cash basis.
QString paymentsPart(const TCashRevenueOptions& o, const QString& Payment)
{
    // Payments have no goods rows, so box and section are passed as typed nulls. With the detail
    // options on, these stand in for the ga and r columns, which do not exist in this part.
    QString pays = header(o, QStringLiteral("id_db_users"), true, QStringLiteral("cast(null as varchar(50))"),
                            QStringLiteral("cast(null as integer)"));
    // Each payment is one row without grouping. Summary type 1 separates it from goods, where the
    // type is null, and a null summary_voz keeps it out of the count of returns.
    pays += QStringLiteral(", cast(1 as smallint) as summary_type, 1 as count_rows, a.summary as summary,"
                           " cast(null as TDBL) as summary_in, cast(null as TDBL) as summary_out, 0 as count_rows_voz,"
                           " cast(null as TMONEY) as summary_voz, cast(null as TDBL) as summary_voz_in,"
                           " cast(null as TDBL) as summary_voz_out");
    // Payments share the sales mapping of bases to pay types, as innerSelect passes the Sale
    // column here.
    pays += QString::fromLatin1(noContracts) + Payment;
    pays += QStringLiteral(" from in_payments a left join doc_reasons o on o.id = a.id_doc_reasons"
                           " where o.is_cash_reason=1") +
            conditions(o, QStringLiteral("id_db_users"));
    return pays;
}

// The union of the parts the outer select totals.
QString innerSelect(const TCashRevenueOptions& o, const TCashRevenueBases& Bases)
{
    const TPaymentColumns payment = paymentColumns(o, Bases);
    // Sales and returns are always present; payments are added only on request. The parts are
    // joined with "union all" because a plain union would merge identical rows and lose money from
    // the totals.
    QString inner =
        salesPart(o, Bases, payment.Sale) + QStringLiteral("\nunion all\n") + returnsPart(o, payment.Return);
    if (o.CallPayments)
        inner += QStringLiteral("\nunion all\n") + paymentsPart(o, payment.Sale);
    return inner;
}

// The outer select's detail columns: the chosen ones, typed nulls for the others.
QStringList detailColumns(const TCashRevenueOptions& o)
{
    // Each name always appears in the result, filled or as a typed null, so the set of fields does
    // not depend on the chosen details. A column switched on here needs its source column in
    // groupColumns under the same option.
    auto detail = [](bool on, const QString& expr, const QString& name, const char* type) {
        return on ? expr + QStringLiteral(" as ") + name
                  : QStringLiteral("cast(null as ") + QString::fromLatin1(type) + QStringLiteral(") as ") + name;
    };
    QStringList cols;
    cols << detail(o.DetailDates, QStringLiteral("inv.date_doc"), QStringLiteral("DATE_DOC"), "date");
    cols << detail(o.DetailHours, QStringLiteral("inv.dt_hour"), QStringLiteral("DT_HOUR"), "smallint");
    cols << detail(o.DetailUsers, QStringLiteral("inv.id_db_users_create"), QStringLiteral("ID_DB_USERS_CREATE"),
                   "bigint");
    // The name is looked up by the grouped id, so it needs no grouping entry of its own.
    cols << detail(o.DetailUsers, QStringLiteral("(select name from db_users where id = inv.id_db_users_create)"),
                   QStringLiteral("NAME_DB_USERS_CREATE"), "varchar(255)");
    cols << detail(o.DetailStorages, QStringLiteral("inv.id_storage"), QStringLiteral("ID_STORAGE"), "bigint");
    cols << detail(o.DetailStorages, QStringLiteral("(select name from orgs where id = inv.id_storage)"),
                   QStringLiteral("NAME_STORAGE"), "varchar(255)");
    cols << detail(o.DetailReasons, QStringLiteral("inv.id_doc_reasons"), QStringLiteral("ID_DOC_REASONS"), "bigint");
    cols << detail(o.DetailReasons, QStringLiteral("(select name from doc_reasons where id = inv.id_doc_reasons)"),
                   QStringLiteral("NAME_DOC_REASONS"), "varchar(255)");
    cols << detail(o.DetailPayment, QStringLiteral("inv.payment_type"), QStringLiteral("PAYMENT_TYPE"), "smallint");
    // The numbers are those assigned by paymentType. A document whose basis is not configured has
    // a null type and therefore no name.
    cols << detail(
        o.DetailPayment,
        QStringLiteral("decode(inv.payment_type, 1, cast('Наличный расчет' as varchar(50)),"
                       " 2, cast('Безналичный расчет' as varchar(50)), 3, cast('Платежные карты' as varchar(50)),"
                       " 4, cast('Сертификаты' as varchar(50)))"),
        QStringLiteral("PAYMENT_NAME"), "varchar(50)");
    cols << detail(o.DetailCashSerialNumber, QStringLiteral("inv.cash_serial_num"), QStringLiteral("CASH_SERIAL_NUM"),
                   "varchar(100)");
    cols << detail(o.DetailCashSession, QStringLiteral("inv.cash_session"), QStringLiteral("CASH_SESSION"),
                   "varchar(100)");
    cols << detail(o.DetailNNBox, QStringLiteral("inv.box"), QStringLiteral("BOX"), "varchar(50)");
    cols << detail(o.DetailCashSection, QStringLiteral("inv.cash_section"), QStringLiteral("CASH_SECTION"), "integer");
    // These two are present whatever the options are. Goods carry a null type, and as a comparison
    // with null is not true, they fall into the second branch of the iif.
    cols << QStringLiteral("inv.summary_type as SUMMARY_TYPE")
         << QStringLiteral("iif(inv.summary_type = 1, cast('Выплаты' as varchar(20)), cast('Товары' as varchar(20)))"
                           " as SUMMARY_TYPE_NAME");
    return cols;
}

// The aggregates over the whole day.
QString dayAggregates()
{
    // Counts the inner rows with a sale or payment sum. Rows of returns have a null summary and
    // are skipped, which is how one union can feed both sets of figures.
    const QString docs = QStringLiteral("count(inv.summary)");
    // Divisor for the averages: a group holding only returns has a count of 0, and 1 takes its
    // place to avoid dividing by zero.
    const QString docsDiv = QStringLiteral("iif(count(inv.summary) = 0, 1, count(inv.summary))");
    const QString rows = QStringLiteral("sum(iif(inv.summary is null, null, inv.count_rows))");
    const QString docsVoz = QStringLiteral("count(inv.summary_voz)");
    const QString docsVozDiv = QStringLiteral("iif(count(inv.summary_voz) = 0, 1, count(inv.summary_voz))");
    QString agg;
    agg += u',' + docs + QStringLiteral(" as COUNT_DOCS,") + rows + QStringLiteral(" as COUNT_ROWS");
    // The cast comes before the division to keep the fraction: 10 rows in 4 documents give 2.5,
    // not 2.
    agg += QStringLiteral(",cast(") + rows + QStringLiteral(" as double precision) / ") + docsDiv +
           QStringLiteral(" as AVG_COUNT_ROWS");
    agg += QStringLiteral(",cast(sum(inv.summary) / ") + docsDiv + QStringLiteral(" as TMONEY) as AVG_SUMMARY");
    agg += QStringLiteral(",sum(inv.summary) as SUMMARY");
    // Both sides are coalesced because either may be missing in a group. Returns of 50 without any
    // sale give -50, where a plain subtraction would give null.
    agg += QStringLiteral(",coalesce(sum(inv.summary), 0) - coalesce(sum(inv.summary_voz), 0) as SUMMARY_ITOG");
    // The margin is left without coalesce, so a group lacking either sum gets null. This applies
    // to payments, which have no purchase price.
    agg +=
        QStringLiteral(",sum(inv.summary_in) as SUMMARY_IN,sum(inv.summary) - sum(inv.summary_in) as SUMMARY_MARGIN");
    agg += QStringLiteral(
        ",sum(inv.summary_out) as SUMMARY_OUT,sum(inv.summary) - sum(inv.summary_out) as SUMMARY_DISCOUNT");
    agg += u',' + docsVoz + QStringLiteral(" as COUNT_DOCS_VOZ,sum(inv.count_rows_voz) as COUNT_ROWS_VOZ");
    agg += QStringLiteral(",cast(sum(inv.count_rows_voz) as double precision) / ") + docsVozDiv +
           QStringLiteral(" as AVG_COUNT_ROWS_VOZ");
    agg +=
        QStringLiteral(",cast(sum(inv.summary_voz) / ") + docsVozDiv + QStringLiteral(" as TMONEY) as AVG_SUMMARY_VOZ");
    agg += QStringLiteral(",sum(inv.summary_voz) as SUMMARY_VOZ,sum(inv.summary_voz_in) as SUMMARY_VOZ_IN");
    agg += QStringLiteral(",sum(inv.summary_voz) - sum(inv.summary_voz_in) as SUMMARY_VOZ_MARGIN");
    agg += QStringLiteral(",sum(inv.summary_voz_out) as SUMMARY_VOZ_OUT,sum(inv.summary_voz) - "
                          "sum(inv.summary_voz_out) as SUMMARY_VOZ_DISCOUNT");
    // The days and the time and date limits look only at rows with a sale or payment sum, so a day
    // with nothing but returns does not raise DAYS_COUNT.
    agg += QStringLiteral(",count(distinct iif(inv.summary is null, null, inv.date_doc)) as DAYS_COUNT");
    agg += QStringLiteral(",min(iif(inv.summary is null, null, inv.time_doc)) as MIN_TIME_DOC");
    agg += QStringLiteral(",max(iif(inv.summary is null, null, inv.time_doc)) as MAX_TIME_DOC");
    agg += QStringLiteral(",min(iif(inv.summary is null, null, inv.date_doc)) as MIN_DATE_DOC");
    agg += QStringLiteral(",max(iif(inv.summary is null, null, inv.date_doc)) as MAX_DATE_DOC");
    return agg;
}

// The aggregates after noon: the same over documents from 12 o'clock on (typed nulls when they
// are not asked).
QString pmAggregates(const TCashRevenueOptions& o)
{
    QString agg;
    const QString pm = QStringLiteral("inv.dt_hour >= 12");
    // Moves the after-noon condition inside the aggregate, so both sets of figures come from one
    // pass over the same groups. A document at 11:59 has hour 11 and becomes null, one at 12:00 is
    // kept; a null hour is left out too.
    auto when = [&](const QString& v) {
        return QStringLiteral("iif(") + pm + QStringLiteral(", ") + v + QStringLiteral(", null)");
    };
    const QString docsPm = QStringLiteral("count(") + when(QStringLiteral("inv.summary")) + u')';
    // Repeats the count expression, because an SQL select cannot refer to its own column alias
    // here.
    const QString docsPmDiv = QStringLiteral("iif(") + docsPm + QStringLiteral(" = 0, 1, ") + docsPm + u')';
    const QString rowsPm =
        QStringLiteral("sum(iif(") + pm + QStringLiteral(" and inv.summary is not null, inv.count_rows, null))");
    const QString sumPm = QStringLiteral("sum(") + when(QStringLiteral("inv.summary")) + u')';
    const QString inPm = QStringLiteral("sum(") + when(QStringLiteral("inv.summary_in")) + u')';
    const QString outPm = QStringLiteral("sum(") + when(QStringLiteral("inv.summary_out")) + u')';
    const QString docsVozPm = QStringLiteral("count(") + when(QStringLiteral("inv.summary_voz")) + u')';
    const QString docsVozPmDiv = QStringLiteral("iif(") + docsVozPm + QStringLiteral(" = 0, 1, ") + docsVozPm + u')';
    const QString rowsVozPm = QStringLiteral("sum(") + when(QStringLiteral("inv.count_rows_voz")) + u')';
    const QString vozPm = QStringLiteral("sum(") + when(QStringLiteral("inv.summary_voz")) + u')';
    const QString vozInPm = QStringLiteral("sum(") + when(QStringLiteral("inv.summary_voz_in")) + u')';
    const QString vozOutPm = QStringLiteral("sum(") + when(QStringLiteral("inv.summary_voz_out")) + u')';
    // The columns follow the order and names of dayAggregates with _PM added. All pass through
    // pmColumn, so the type given must suit the expression it replaces.
    agg += pmColumn(o, docsPm, QStringLiteral("COUNT_DOCS_PM"), "bigint");
    agg += pmColumn(o, rowsPm, QStringLiteral("COUNT_ROWS_PM"), "bigint");
    agg += pmColumn(o, QStringLiteral("cast(") + rowsPm + QStringLiteral(" as double precision) / ") + docsPmDiv,
                QStringLiteral("AVG_COUNT_ROWS_PM"), "double precision");
    agg +=
        pmColumn(o, QStringLiteral("cast(") + sumPm + QStringLiteral(" / ") + docsPmDiv + QStringLiteral(" as TMONEY)"),
                 QStringLiteral("AVG_SUMMARY_PM"), "TMONEY");
    agg += pmColumn(o, sumPm, QStringLiteral("SUMMARY_PM"), "TMONEY");
    // As with the whole-day total, both sides are coalesced so that a group with only sales or
    // only returns still has a result.
    agg += pmColumn(
        o, QStringLiteral("coalesce(") + sumPm + QStringLiteral(", 0) - coalesce(") + vozPm + QStringLiteral(", 0)"),
        QStringLiteral("SUMMARY_ITOG_PM"), "TMONEY");
    agg += pmColumn(o, inPm, QStringLiteral("SUMMARY_IN_PM"), "TDBL");
    agg += pmColumn(o, sumPm + QStringLiteral(" - ") + inPm, QStringLiteral("SUMMARY_MARGIN_PM"), "TDBL");
    agg += pmColumn(o, outPm, QStringLiteral("SUMMARY_OUT_PM"), "TDBL");
    agg += pmColumn(o, sumPm + QStringLiteral(" - ") + outPm, QStringLiteral("SUMMARY_DISCOUNT_PM"), "TDBL");
    agg += pmColumn(o, docsVozPm, QStringLiteral("COUNT_DOCS_VOZ_PM"), "bigint");
    agg += pmColumn(o, rowsVozPm, QStringLiteral("COUNT_ROWS_VOZ_PM"), "bigint");
    agg += pmColumn(o, QStringLiteral("cast(") + rowsVozPm + QStringLiteral(" as double precision) / ") + docsVozPmDiv,
                QStringLiteral("AVG_COUNT_ROWS_VOZ_PM"), "double precision");
    agg += pmColumn(
        o, QStringLiteral("cast(") + vozPm + QStringLiteral(" / ") + docsVozPmDiv + QStringLiteral(" as TMONEY)"),
        QStringLiteral("AVG_SUMMARY_VOZ_PM"), "TMONEY");
    agg += pmColumn(o, vozPm, QStringLiteral("SUMMARY_VOZ_PM"), "TMONEY");
    agg += pmColumn(o, vozInPm, QStringLiteral("SUMMARY_VOZ_IN_PM"), "TDBL");
    agg += pmColumn(o, vozPm + QStringLiteral(" - ") + vozInPm, QStringLiteral("SUMMARY_VOZ_MARGIN_PM"), "TDBL");
    agg += pmColumn(o, vozOutPm, QStringLiteral("SUMMARY_VOZ_OUT_PM"), "TDBL");
    agg += pmColumn(o, vozPm + QStringLiteral(" - ") + vozOutPm, QStringLiteral("SUMMARY_VOZ_DISCOUNT_PM"), "TDBL");
    return agg;
}

// The outer grouping: the chosen details, then the kind of sum.
QStringList groupColumns(const TCashRevenueOptions& o)
{
    // Has to name every inv column that detailColumns outputs without an aggregate; one missing
    // here makes the database reject the query.
    QStringList group;
    if (o.DetailDates)
        group << QStringLiteral("inv.date_doc");
    if (o.DetailHours)
        group << QStringLiteral("inv.dt_hour");
    if (o.DetailUsers)
        group << QStringLiteral("inv.id_db_users_create");
    if (o.DetailStorages)
        group << QStringLiteral("inv.id_storage");
    if (o.DetailReasons)
        group << QStringLiteral("inv.id_doc_reasons");
    if (o.DetailPayment)
        group << QStringLiteral("inv.payment_type");
    if (o.DetailCashSerialNumber)
        group << QStringLiteral("inv.cash_serial_num");
    if (o.DetailCashSession)
        group << QStringLiteral("inv.cash_session");
    if (o.DetailNNBox)
        group << QStringLiteral("inv.BOX");
    if (o.DetailCashSection)
        group << QStringLiteral("inv.cash_section");
    // Always part of the grouping, so goods and payments stay on separate rows even with no detail
    // chosen. The list is therefore never empty and "group by" always has something to follow it.
    group << QStringLiteral("inv.summary_type");
    return group;
}

// The bound values of the conditions' parameters, by name.
void bindParams(const TCashRevenueOptions& o, TCashRevenueQuery& q)
{
    // Names and values are added in pairs, so equal positions in the two lists belong together. A
    // name is listed once, although the same parameter can occur in up to three parts of the
    // union.
    auto bind = [&](const char* name, const QVariant& value) {
        q.ParamNames << QString::fromLatin1(name);
        q.ParamValues << value;
    };
    if (o.MinDate.isValid())
        bind("MIN_DT", o.MinDate);
    if (o.MaxDate.isValid())
        bind("MAX_DT", o.MaxDate);
    if (o.MinTime.isValid())
        bind("p_min_time_interval", o.MinTime);
    if (o.MaxTime.isValid())
        bind("p_max_time_interval", o.MaxTime);
    // The same precedence as in conditions: with an id chosen the query contains no :name_user, so
    // no value may be bound for it. The storage below follows the same rule.
    if (o.IdUser == 0 && !o.UserText.isEmpty())
        bind("name_user", o.UserText);
    if (o.IdStorage == 0 && !o.StorageText.isEmpty())
        bind("name_storage", o.StorageText);
}

} // namespace
} // namespace cashRevenue

namespace CashRevenueBases {

// The index is not checked: Mode must lie within 0 to 6, and the pay type of the next function
// within 0 to 3.
QString ModeName(int Mode) { return QString::fromLatin1(cashRevenue::modes[Mode]); }
QString PayTypeSuffix(int PayType) { return QString::fromLatin1(cashRevenue::suffixes[PayType]); }

// The caption is built from mode and pay type, and cash is left unsaid when a client mode is
// present: (0, 0) gives "Нал", (1, 0) gives "Ди", (1, 1) gives "Ди Бн".
QString BoxCaption(int Mode, int PayType)
{
    if (Mode == 0)
        return QString::fromUtf8(cashRevenue::payCaptions[PayType]);
    QString c = QString::fromUtf8(cashRevenue::modeCaptions[Mode]);
    if (PayType > 0)
        c += u' ' + QString::fromUtf8(cashRevenue::payCaptions[PayType]);
    return c;
}

// Builds an identifier, not a caption, so the spelling must be kept exactly: (0, 1) gives "Bn",
// (4, 1) gives "VipBn" and (5, 1) gives "InsuranceBN".
QString BoxName(int Mode, int PayType)
{
    if (Mode == 0)
        return QString::fromLatin1(PayType == 0 ? "Nal" : PayType == 1 ? "Bn" : PayType == 2 ? "Bn1" : "Sert");
    // The insurance and customer-order boxes spell the cashless suffixes in capitals.
    const bool capitals = Mode == 5 || Mode == 6;
    const char* suffix = PayType == 0   ? ""
                         : PayType == 1 ? (capitals ? "BN" : "Bn")
                         : PayType == 2 ? (capitals ? "BN1" : "Bn1")
                                        : "Sert";
    return QString::fromLatin1(cashRevenue::modeBoxes[Mode]) + QString::fromLatin1(suffix);
}

// The spelling differs from BoxName, so neither name can be derived from the other: (0, 0) gives
// "VarOsnNal", (1, 0) gives "VarOsnDiskont" and (4, 1) gives "VarOsnVIPBN".
QString VariableName(int Mode, int PayType)
{
    const char* const modes[] = {"", "Diskont", "Diskont1", "Pension", "VIP", "Insurance", "Preq"};
    const char* suffix = PayType == 0 ? (Mode == 0 ? "Nal" : "") : PayType == 1 ? "BN" : PayType == 2 ? "BN1" : "Sert";
    return QStringLiteral("VarOsn") + QString::fromLatin1(modes[Mode]) + QString::fromLatin1(suffix);
}

} // namespace CashRevenueBases

// Loads every basis once, so the query builder works on plain ids without touching the settings.
// The other functions treat an id of 0 as not configured.
TCashRevenueBases TCashRevenueBases::Read(TMyDBIniFile& Ini)
{
    TCashRevenueBases b;
    for (int m = 0; m < CashRevenueBases::ModeCount; ++m)
        for (int t = 0; t < CashRevenueBases::PayTypeCount; ++t) {
            // Without a client mode the cashless, card and certificate bases are "BNosnov",
            // "BN1osnov" and "Sertosnov", the cash one "Defaultosnov".
            if (m == 0)
                b.Sale[m][t] = Ini.GetDocReasonFor(
                    t == 0 ? QStringLiteral("Default") : CashRevenueBases::PayTypeSuffix(t), QString());
            else
                b.Sale[m][t] = Ini.GetDocReasonFor(CashRevenueBases::ModeName(m), CashRevenueBases::PayTypeSuffix(t));
        }
    // Returns have no client mode, so a single row of bases by pay type is enough.
    for (int t = 0; t < CashRevenueBases::PayTypeCount; ++t)
        b.Return[t] =
            Ini.GetDocReasonReturnFor(t == 0 ? QStringLiteral("Default") : CashRevenueBases::PayTypeSuffix(t));
    return b;
}

// Puts the statement together from the outside in: details, aggregates, the union as inv, then the
// grouping. Every aggregate text begins with its own comma, so it can directly follow the joined
// detail columns. The options passed to the parts and to bindParams must be the same object state,
// or parameters and text would no longer match.
TCashRevenueQuery BuildCashRevenueQuery(const TCashRevenueOptions& o, const TCashRevenueBases& Bases)
{
    QString agg = cashRevenue::dayAggregates() + cashRevenue::pmAggregates(o);
    // Added after the after-noon columns and without a _PM variant. When contracts are not asked,
    // the inner zeros make these sums 0 instead of null.
    agg += QStringLiteral(",sum(inv.summary_contracts) as SUMMARY_CONTRACTS,sum(inv.qnt_contracts) as QNT_CONTRACTS"
                          ",sum(inv.summary_contracts_bonus) as SUMMARY_CONTRACTS_BONUS");
    TCashRevenueQuery q;
    q.SQL = QStringLiteral("select ") + cashRevenue::detailColumns(o).join(u',') + agg + QStringLiteral("\nfrom (\n") +
            cashRevenue::innerSelect(o, Bases) + QStringLiteral("\n) inv\ngroup by ") +
            cashRevenue::groupColumns(o).join(u',');
    cashRevenue::bindParams(o, q);
    return q;
}

// Computed from the summed counts, not as a mean of the row averages, which would give small
// groups too much weight. 10 rows in 4 documents give 2.5; without documents the divisor is 1.
double TCashRevenueTotals::AvgRows() const
{
    return kmRoundTo(double(CountRows) / double(CountDocs == 0 ? 1 : CountDocs), -1);
}

double TCashRevenueTotals::AvgRowsPM() const
{
    return kmRoundTo(double(CountRowsPM) / double(CountDocsPM == 0 ? 1 : CountDocsPM), -1);
}

// Walks the whole result once and adds up its groups. A closed result gives the default totals; an
// open one is returned to the row it stood on, so a grid bound to it does not lose its place.
TCashRevenueTotals TCashRevenueTotals::Of(TDataSet& Result)
{
    TCashRevenueTotals t;
    if (!Result.Active())
        return t;
    // A missing field and a null both count as 0, so after-noon columns that were not requested
    // simply add nothing.
    auto f = [&](const char* name) -> double {
        const TField* field = Result.FindField(QString::fromLatin1(name));
        return field && !field->IsNull() ? field->AsFloat() : 0.0;
    };
    auto n = [&](const char* name) -> qint64 {
        const TField* field = Result.FindField(QString::fromLatin1(name));
        return field && !field->IsNull() ? field->AsLargeInt() : 0;
    };
    // The position is saved before the loop moves the cursor, and the controls are disabled so
    // that bound views do not follow each step.
    const TBookmark mark = Result.GetBookmark();
    Result.DisableControls();
    for (Result.First(); !Result.Eof(); Result.Next()) {
        t.Summa += f("SUMMARY");
        t.SummaPM += f("SUMMARY_PM");
        t.SummaVoz += f("SUMMARY_VOZ");
        t.SummaVozPM += f("SUMMARY_VOZ_PM");
        // Groups of payments have a null discount, so they add to Summa but not here.
        t.Discount += f("SUMMARY_DISCOUNT");
        t.DiscountPM += f("SUMMARY_DISCOUNT_PM");
        t.CountDocs += n("COUNT_DOCS");
        t.CountDocsPM += n("COUNT_DOCS_PM");
        t.CountRows += n("COUNT_ROWS");
        t.CountRowsPM += n("COUNT_ROWS_PM");
        t.Contracts += f("SUMMARY_CONTRACTS");
        t.ContractsBonus += f("SUMMARY_CONTRACTS_BONUS");
    }
    // The saved position is used only while it is still valid, and it is restored before the
    // controls are enabled again, so views show the final row at once.
    if (Result.BookmarkValid(mark))
        Result.GotoBookmark(mark);
    Result.EnableControls();
    return t;
}

// Only the order of the loaded rows changes, and the query is not run again. A number outside 1 to
// 4 selects the order by date.
void SortCashRevenue(TDataSet& Result, int Order)
{
    if (!Result.Active())
        return;
    switch (Order) {
    case 1:
        Result.SetIndexFieldNames(QStringLiteral("name_db_users_create;date_doc;min_time_doc"));
        break;
    case 2:
        Result.SetIndexFieldNames(QStringLiteral("name_storage"));
        break;
    case 3:
        Result.SetIndexFieldNames(QStringLiteral("summary;date_doc;min_time_doc"));
        break;
    case 4:
        // Descending order cannot be expressed by the plain field list of the other cases, so it
        // needs a named index with summary as its descending field; date and time stay ascending.
        // The index is created on first use and found by name afterwards.
        if (!Result.GetIndexNames().contains(QStringLiteral("summary_index"), Qt::CaseInsensitive))
            Result.AddIndex(QStringLiteral("summary_index"), QStringLiteral("summary;date_doc;min_time_doc"), {},
                            QStringLiteral("summary"));
        Result.SetIndexName(QStringLiteral("summary_index"));
        break;
    default:
        Result.SetIndexFieldNames(QStringLiteral("date_doc;min_time_doc;summary"));
        break;
    }
}
