/*
 * Builds the contracts query as text with parallel lists of parameter names and values, and sums
 * the money of a loaded list row by row. ContractsListSelect supplies columns and joins up to the
 * where clause; BuildContractsJournalSQL wraps them in an outer select that computes the balances,
 * then appends one condition for each filter that is set. Chosen ids, typed names and dates travel
 * as parameters, while the type tree's condition is inserted as text.
 */
#include "settlements/ContractsJournalQuery.h"

#include "settlements/ClientContract.h"

namespace {

// The id wins over the text, and with neither set nothing is added. For param "name_org" and id 7
// the client condition becomes "a.id_orgs = :name_org_id" with the value 7. The byName text must
// already contain ":" and the same param name, since only the value is added for it here.
void addRefCondition(TContractsSql& s, const TContractFilterRef& ref, const QString& byId, const QString& byName,
                     const QString& param)
{
    if (ref.id != 0) {
        s.sql += byId + u':' + param + QStringLiteral("_id");
        s.add(param + QStringLiteral("_id"), ref.id);
    } else if (!ref.text.isEmpty()) {
        s.sql += byName;
        s.add(param, ref.text);
    }
}

// The condition text must use the same parameter name as param, or the value would be bound to a
// name the query doesn't contain.
void addDate(TContractsSql& s, const QDate& d, const QString& condition, const QString& param)
{
    if (!d.isValid())
        return;
    s.sql += condition;
    s.add(param, d);
}

} // namespace

// The aliases a, b, c, c1, ct and d are part of the contract with callers, whose conditions refer
// to them. Left joins keep contracts that lack a client, account or type. The procedure behind d
// takes its arguments from a, so it has to stay after a in the join order; "on 1=1" is enough
// because the arguments already tie it to the row.
QString ContractsListSelect()
{
    // VISITORS_COUNT_FIXED counts the client's visits from the contract's start up to, but not
    // including, the estimated end, leaving out those during a freeze. A freeze of 5 days from 10
    // March covers the 10th to the 14th, so a visit ending on the 15th counts. Without an
    // estimated end the comparison is null and the count is 0.
    const QStringList lines{
        QStringLiteral("select a.*, b.name as name_org"),
        QStringLiteral(",(select coalesce(bk.name,'') || '/' || coalesce(c.comments,'') from banks bk where bk.id = "
                       "c.id_banks) as name_orgs_accounts, c.account as account_orgs_accounts"),
        QStringLiteral(",(select coalesce(bk.name,'') || '/' || coalesce(c1.comments,'') from banks bk where bk.id = "
                       "c1.id_banks) as name_orgs_accounts_storage, c1.account as account_orgs_accounts_storage"),
        QStringLiteral(",ct.name as name_out_orgs_contract_types"),
        QStringLiteral(",(select name from out_orgs_contract_types_gr where id = ct.id_out_orgs_contract_types_gr) as "
                       "name_out_orgs_contract_types_gr"),
        QStringLiteral(",ct.max_sleep_days, ct.min_sleep_days, ct.iscommon"),
        QStringLiteral(",(select name from orgs where id = a.id_manager) as name_manager"),
        QStringLiteral(",(select name from orgs where id = a.id_storage) as name_storage"),
        QStringLiteral(",d.result_days_sleep as days_sleep, d.result_count_sleep as count_sleep, d.result_last_dt as "
                       "last_dt"),
        QStringLiteral(",(select sum(summary) from in_payment_joins where id_out_orgs_contracts = a.id ) as SUMMARY_PAY"),
        QStringLiteral(",(select count(*) from visitors v where v.id_orgs = a.id_orgs and v.dt_end >= a.date_start and "
                       "v.dt_end < d.result_last_dt and not exists(select s.id from out_orgs_contracts_sleep s where "
                       "s.id_out_orgs_contracts = a.id and v.dt_end >= s.date_start and v.dt_end < dateadd(s.days day "
                       "to s.date_start))) as VISITORS_COUNT_FIXED"),
        u',' + MdlpTextSQL(QStringLiteral("a.mdlp_source_type"), MdlpSourceTypeTexts())
            + QStringLiteral(" as MDLP_SOURCE_TYPE_TEXT"),
        u',' + MdlpTextSQL(QStringLiteral("a.mdlp_contract_type"), MdlpContractTypeTexts())
            + QStringLiteral(" as MDLP_CONTRACT_TYPE_TEXT"),
        QStringLiteral("from out_orgs_contracts a"),
        QStringLiteral("left join orgs b on a.id_orgs = b.id"),
        QStringLiteral("left join orgs_accounts c on a.id_orgs_accounts = c.id"),
        QStringLiteral("left join orgs_accounts c1 on a.id_orgs_accounts_storage = c1.id"),
        QStringLiteral("left join out_orgs_contract_types ct on a.id_out_orgs_contract_types = ct.id"),
        QStringLiteral("left join get_out_orgs_contracts_last_dt(a.id,true,a.date_start,a.date_end,a.days_end) d on 1=1"),
    };
    return lines.join(QStringLiteral("\r\n"));
}

TContractsSql BuildContractsJournalSQL(const TContractsJournalFilter& f, qint64 id)
{
    TContractsSql s;
    // The balances need the outer select because they are computed from aliases of the inner one.
    // A missing paid sum counts as 0: 1000 with 300 paid leaves 700, with no payments 1000. A null
    // visitors_count stays null instead of turning into a negative balance.
    s.sql = QStringLiteral("select X.*, coalesce(x.summary,0)-coalesce(x.summary_pay,0) as SUMMARY_BALANCE,case when "
                           "x.visitors_count is null then null else x.visitors_count - coalesce(x.visitors_count_fixed,0) "
                           "end as VISITORS_COUNT_BALANCE from (\r\n")
            + ContractsListSelect() + QStringLiteral("\r\n where ");
    if (id != 0) {
        s.sql += QStringLiteral("a.id = :ID");
        s.add(QStringLiteral("ID"), id);
    } else {
        // A neutral first condition, so that each later one can begin with " and" whether or not
        // an ID was given.
        s.sql += QStringLiteral("true");
    }
    // A contract without a type has a null iscommon and so appears under neither choice.
    if (f.isCommon == 1)
        s.sql += QStringLiteral(" and ct.iscommon=1");
    else if (f.isCommon == 2)
        s.sql += QStringLiteral(" and ct.iscommon=0");
    addRefCondition(s, f.org, QStringLiteral(" and a.id_orgs = "), QStringLiteral(" and b.name containing :name_org"),
                    QStringLiteral("name_org"));
    addRefCondition(s, f.storage, QStringLiteral(" and a.id_storage = "),
                    QStringLiteral(" and exists(select name from orgs where id = a.id_storage  and name containing "
                                   ":name_storage)"),
                    QStringLiteral("name_storage"));
    addRefCondition(s, f.manager, QStringLiteral(" and a.id_manager = "),
                    QStringLiteral(" and exists(select name from orgs where id = a.id_manager  and name containing "
                                   ":name_manager)"),
                    QStringLiteral("name_manager"));
    addRefCondition(s, f.contractType, QStringLiteral(" and a.id_out_orgs_contract_types = "),
                    QStringLiteral(" and exists(select name from out_orgs_contract_types where id = "
                                   "a.id_out_orgs_contract_types and name containing :name_contract_type)"),
                    QStringLiteral("name_contract_type"));
    addRefCondition(s, f.contractTypeGroup, QStringLiteral(" and ct.id_out_orgs_contract_types_gr=  "),
                    QStringLiteral(" and exists(select name from out_orgs_contract_types_gr where id = "
                                   "ct.id_out_orgs_contract_types_gr and name containing :name_contract_type_gr)"),
                    QStringLiteral("name_contract_type_gr"));
    // A chosen or typed contract type replaces the tree's condition; applied together, they could
    // exclude each other and empty the list.
    if (f.contractType.id == 0 && f.contractType.text.isEmpty() && !f.typeTreeCondition.isEmpty())
        s.sql += QStringLiteral(" and  ") + f.typeTreeCondition;
    // date_doc and date_start carry no alias, so a joined table with a column of the same name
    // would make them ambiguous.
    addDate(s, f.minDate, QStringLiteral(" and date_doc>=:p_mindate"), QStringLiteral("p_mindate"));
    addDate(s, f.maxDate, QStringLiteral(" and date_doc<=:p_maxdate"), QStringLiteral("p_maxdate"));
    addDate(s, f.minDateStart, QStringLiteral(" and date_start>=:p_mindate_start"), QStringLiteral("p_mindate_start"));
    addDate(s, f.maxDateStart, QStringLiteral(" and date_start<=:p_maxdate_start"), QStringLiteral("p_maxdate_start"));
    addDate(s, f.minDateEnd, QStringLiteral(" and d.result_last_dt>=:p_mindate_end"), QStringLiteral("p_mindate_end"));
    addDate(s, f.maxDateEnd, QStringLiteral(" and d.result_last_dt<=:p_maxdate_end"), QStringLiteral("p_maxdate_end"));
    // A contract without an estimated end counts as active, and one ending today still does; it is
    // finished from tomorrow on.
    if (f.status == 1)
        s.sql += QStringLiteral(" and (d.result_last_dt is null or  d.result_last_dt >= current_date)");
    else if (f.status == 2)
        s.sql += QStringLiteral(" and (d.result_last_dt < current_date)");
    // The coalesce puts a null flag, and with it a contract without a type, among the active
    // types.
    if (f.typeStatus == 1)
        s.sql += QStringLiteral(" and (coalesce(ct.isdisabled,0) = 0)");
    else if (f.typeStatus == 2)
        s.sql += QStringLiteral(" and (ct.isdisabled = 1)");
    // Ordered inside, where the contracts' (date, number) indexes hand the rows over in order as they
    // are read; the outer select keeps that order.
    s.sql += f.order == 1 ? QStringLiteral("\r\n order by a.date_doc desc,a.number_doc desc")
                          : QStringLiteral("\r\n order by a.date_doc,a.number_doc");
    s.sql += QStringLiteral("\r\n) X");
    return s;
}

// A negative balance lowers the balance total but not the overdue one, so overdue can exceed the
// balance: rows of 500 past the deadline and -200 give a balance of 300 and 500 overdue. A
// deadline of Today is not yet overdue.
void TContractTotals::add(Currency Summary, Currency Balance, Currency Pay, QDate PayDeadline, QDate Today)
{
    summary += Summary;
    balance += Balance;
    pay += Pay;
    if (Balance > Currency() && (!PayDeadline.isValid() || PayDeadline < Today))
        expired += Balance;
}
