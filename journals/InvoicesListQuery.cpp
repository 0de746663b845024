/*
 * Assembles the Firebird select behind an invoice register as a list of text lines, bound
 * parameters and id sets gathered in one TInvoicesListSql. A derived table aliased "a" groups the
 * item rows by document and sums them, and the outer select joins the header and linked names back
 * by id. Build makes the whole list; BuildKeys followed by BuildPage makes it in pages from the
 * same filters. Subclasses supply tables, prices and extra filters through virtual methods, and
 * their text has to fit the aliases "i" (document), "ir" (row) and "a" (aggregate) used here.
 */
#include "journals/InvoicesListQuery.h"

#include "core/Exception.h"
#include "datamodule/TaxSummaryUnit.h"
#include "refbooks/TreeViewUtils.h"

#include <QTime>

namespace invoicesListQuery {
namespace {

// Tries each format in turn and returns the first match: "9:05" fails "hh:mm", which wants two
// hour digits, and passes "h:mm". Blank text matches none, so a ticked time box with nothing typed
// throws with the caller's prefix as the first line of the message.
QTime readTime(const QString& text, const QString& prefix)
{
    const QString t = text.trimmed();
    for (const char* f : {"hh:mm", "h:mm", "hh:mm:ss", "h:mm:ss"}) {
        const QTime v = QTime::fromString(t, QString::fromLatin1(f));
        if (v.isValid())
            return v;
    }
    throw Exception(prefix + QStringLiteral("\r\nсообщение: '") + t + QStringLiteral("' не является допустимым временем"));
}

// {0, 10, 20} becomes "0,10,20", ready for an SQL "in" or "not in" list; no rates give an empty
// string.
QString joinRates(const QList<int>& rates)
{
    QStringList r;
    for (int v : rates)
        r << QString::number(v);
    return r.join(u',');
}

} // namespace
} // namespace invoicesListQuery

// The result is the middle of the column names: 20 gives SUMMARY_NDS20 and the catch-all gives
// SUMMARY_NDSX. AddRateSums and BuildStatement both take it from here, so the aliases and the
// references to them stay equal.
QString InvoicesListRateName(int Rate)
{
    return Rate == kInvoicesListOtherRate ? QStringLiteral("X") : QString::number(Rate);
}

// The cast stands before the division so that the quotient keeps its fraction, and a null
// quantity_dnmr counts as 1: quantity 5 with 2 gives 2.5, with null 5. Works only where the row
// table has the alias "ir".
QString TInvoicesListQuery::Q()
{
    return QStringLiteral("cast(ir.quantity as tdbl)/ coalesce(ir.quantity_dnmr,1)");
}

// Unlike AddRateSums, passes no grouping field and no rate lists, so the expression is not split
// by rate.
QString TInvoicesListQuery::Vat(const TPrice& P) const
{
    return TaxSummary::GetSummarySQL(TSummaryType::stNDS, P.price, Q(), P.rate, QString());
}

// Any item other than 1 or 2, including 0 and negative values, adds no condition.
void TInvoicesListQuery::AddThreeWay(TInvoicesListSql& S, int Item, const QString& First, const QString& Second)
{
    if (Item == 1)
        S.lines << First;
    else if (Item == 2)
        S.lines << Second;
}

// A chosen element wins over a typed text, a typed text over the tree; every leaf checked is
// the same as none.
void TInvoicesListQuery::AddRef(TInvoicesListSql& S, const TInvoicesListRef& R, const QString& Field,
                                const QString& Table, const QString& Param, const QString& Tag) const
{
    // The id is a number, so it can stand in the text without a parameter.
    if (R.id != 0) {
        S.lines << QStringLiteral("and ") + Field + QStringLiteral(" = ") + QString::number(R.id);
        return;
    }
    // Text of spaces only counts as no text and falls through to the tree. Firebird's "containing"
    // finds a substring regardless of case and has no wildcards, so a typed % is matched
    // literally.
    if (!R.text.trimmed().isEmpty()) {
        S.lines << QStringLiteral("and exists(select id from ") + Table + QStringLiteral(" where id = ") + Field
                       + QStringLiteral(" and name containing :") + Param + u')';
        S.Param(Param, R.text.trimmed());
        return;
    }
    // An empty tag marks an edit without a tree (user, manager, goods). With every leaf checked no
    // condition is written at all, which also keeps the documents whose field is null.
    if (Tag.isEmpty() || R.checkedAll || R.checked.isEmpty())
        return;
    const QString cond = TTreeViewHelper::GenSQL(Field, R.checked, Tag).trimmed();
    if (cond.isEmpty())
        return;
    // The set is stored under the same tag GenSQL received; change the two together, since a large
    // set is looked up by its tag and not listed in the text.
    S.ids.Add(0, Tag, R.checked);
    S.lines << QStringLiteral("and  ") + cond;
}

// An item's position is its number in Order and in BuildKeys, 0 to 15, where 0 is served by their
// default branch. Inserting or moving a caption means renumbering both switches.
QStringList TInvoicesListQuery::OrderItems()
{
    return {QStringLiteral("Дата,Номер"),
            QStringLiteral("Дата,Номер (по убыванию)"),
            QStringLiteral("Дата отгрузки, Номер"),
            QStringLiteral("Дата отгрузки, Номер (по убыванию)"),
            QStringLiteral("Номер,Дата"),
            QStringLiteral("Номер,Дата (по убыванию)"),
            QStringLiteral("Дата,Время"),
            QStringLiteral("Дата,Время (по убыванию)"),
            QStringLiteral("Основание"),
            QStringLiteral("Хронология оформления"),
            QStringLiteral("Хронология оформления   (по убыванию)"),
            QStringLiteral("Склад"),
            QStringLiteral("Контрагент"),
            QStringLiteral("Суммы (по убыванию)"),
            QStringLiteral("Контрагент (укороченный)"),
            QStringLiteral("Контрагент, договор")};
}

// The counterparty items sort by the book's name (name_orgs); the sums item by the sum the row
// shows, the filtered rows' with a goods filter.
QString TInvoicesListQuery::Order(int Index, bool GoodsFilter) const
{
    // These names are columns of the full statement's outer select. BuildKeys returns only ids and
    // has none of them, so it spells the same items with table aliases; a change to one belongs in
    // the other too, or paged and whole lists sort differently.
    switch (Index) {
    case 1: return QStringLiteral("order by date_doc desc,number_doc desc");
    case 2: return QStringLiteral("order by date_shipping,number_doc");
    case 3: return QStringLiteral("order by date_shipping desc,number_doc desc");
    case 4: return QStringLiteral("order by number_doc,date_doc");
    case 5: return QStringLiteral("order by number_doc desc,date_doc desc");
    case 6: return QStringLiteral("order by date_doc,time_doc");
    case 7: return QStringLiteral("order by date_doc desc,time_doc desc");
    case 8: return QStringLiteral("order by name_doc_reason");
    case 9: return QStringLiteral("order by a.id");
    case 10: return QStringLiteral("order by a.id desc");
    case 11: return QStringLiteral("order by name_storage");
    case 12: return QStringLiteral("order by name_orgs");
    case 13: return QStringLiteral("order by ") + (GoodsFilter ? QStringLiteral("a.") : QStringLiteral("i."))
                    + QStringLiteral("SUMMARY_PRICE desc");
    case 14: return QStringLiteral("order by smallname_orgs");
    case 15: return QStringLiteral("order by name_orgs,number_doc_contract");
    default: return QStringLiteral("order by date_doc,number_doc");
    }
}

// Adds nothing by default. An override writes its columns with a leading comma, since they follow
// the rate sums in the aggregate's select list.
void TInvoicesListQuery::AddAggregateTail(TInvoicesListSql&, const TInvoicesListFilter&) const {}

// Adds nothing by default. An override's lines follow "where 1=1", so each condition begins with
// "and".
void TInvoicesListQuery::AddOuterFilters(TInvoicesListSql&, const TInvoicesListFilter&) const {}

// Writes nine columns per rate: three kinds of sum at three prices. Rates 10 and 20 give 27
// columns, as X is added: rate 20 is summed with in = "20", X with notIn = "10,20". The entries of
// prices and suffixes correspond by index.
void TInvoicesListQuery::AddRateSums(TInvoicesListSql& S, const QList<int>& Rates) const
{
    const QString group = RateGroup();
    const QString all = invoicesListQuery::joinRates(Rates);
    const TPrice prices[3] = {PlainPrice(), OutPrice(), SupPrice()};
    const char* suffixes[3] = {"", "_OUT", "_SUP"};
    QList<int> rates = Rates;
    rates << kInvoicesListOtherRate;
    for (int r : rates) {
        const bool other = r == kInvoicesListOtherRate;
        const QString in = other ? QString() : QString::number(r);
        const QString notIn = other ? all : QString();
        const QString name = InvoicesListRateName(r);
        const auto add = [&](TSummaryType type, const QString& prefix) {
            for (int k = 0; k < 3; ++k)
                S.lines << QStringLiteral(",sum(")
                               + TaxSummary::GetSummarySQL(type, prices[k].price, Q(), prices[k].rate, group, in, notIn)
                               + QStringLiteral(") as ") + prefix + name + QLatin1String(suffixes[k]);
        };
        add(TSummaryType::stNDS, QStringLiteral("SUMMARY_NDS"));
        add(TSummaryType::stSummaryFull, QStringLiteral("SUMMARY_GOODS_NDS"));
        add(TSummaryType::stSummaryNoNDS, QStringLiteral("SUMMARY_GOODS_WO_NDS"));
    }
}

void TInvoicesListQuery::AddPeriod(TInvoicesListSql& S, const TInvoicesListFilter& F) const
{
    // Period with its refining times on the bounding days.
    const QString field = QStringLiteral("i.") + (F.byShipping ? QStringLiteral("date_shipping") : QStringLiteral("date_doc"));
    // Both bounds are inclusive. From 1 March with 08:30, the 1st counts from 08:30 and later days
    // count whole. The refining time is compared with time_doc even when the period runs on
    // date_shipping, and without a valid date it is not even parsed. A null date fails the
    // comparison, so a bounded shipping period leaves out unshipped documents.
    if (F.minDate.isValid()) {
        if (F.minTimeChecked) {
            const QTime t = invoicesListQuery::readTime(F.minTime, QStringLiteral("Указано уточняющее мин.время в недопустимом формате."));
            S.lines << QStringLiteral("and (") + field + QStringLiteral(">:p_min_date or ") + field
                           + QStringLiteral("=:p_min_date   and i.time_doc>=:p_min_time)");
            S.Param(QStringLiteral("p_min_time"), t);
        } else
            S.lines << QStringLiteral("and ") + field + QStringLiteral(">=:p_min_date");
        S.Param(QStringLiteral("p_min_date"), F.minDate);
    }
    if (F.maxDate.isValid()) {
        // Mirrors the lower bound: up to 5 March with 18:00 keeps earlier days whole and the 5th
        // through 18:00:00, so a document at 18:00:30 is left out.
        if (F.maxTimeChecked) {
            const QTime t = invoicesListQuery::readTime(F.maxTime, QStringLiteral("Указано уточняющее макс.время в недопустимом формате."));
            S.lines << QStringLiteral("and (") + field + QStringLiteral("<:p_max_date or ") + field
                           + QStringLiteral("=:p_max_date   and i.time_doc<=:p_max_time)");
            S.Param(QStringLiteral("p_max_time"), t);
        } else
            S.lines << QStringLiteral("and ") + field + QStringLiteral("<=:p_max_date");
        S.Param(QStringLiteral("p_max_date"), F.maxDate);
    }
}

// Serves two places: the where clause of the aggregate and the exists test of BuildKeys. The
// latter has only "i" and "ir" for certain, without RowJoins, so AddOwnFilters, PartnerField and
// FacturaField can rely on those two aliases alone. Each line begins with "and" because a
// condition always precedes it.
void TInvoicesListQuery::AddFilters(TInvoicesListSql& S, const TInvoicesListFilter& F) const
{
    // Unlike the period's refining times, these limits hold on every day: 09:00 to 18:00 over a
    // week keeps those hours of each day. Both must hold at once, so an interval from 22:00 to
    // 06:00 finds nothing.
    if (F.minIntervalChecked) {
        S.Param(QStringLiteral("p_min_time_interval"),
                invoicesListQuery::readTime(F.minInterval, QStringLiteral("Указано мин.время в недопустимом формате.")));
        S.lines << QStringLiteral("and i.time_doc>=:p_min_time_interval");
    }
    if (F.maxIntervalChecked) {
        S.Param(QStringLiteral("p_max_time_interval"),
                invoicesListQuery::readTime(F.maxInterval, QStringLiteral("Указано макс.время в недопустимом формате.")));
        S.lines << QStringLiteral("and i.time_doc<=:p_max_time_interval");
    }
    AddThreeWay(S, F.shippingStatus, QStringLiteral("and i.date_shipping is not null"),
                QStringLiteral("and i.date_shipping is null"));
    AddRef(S, F.user, QStringLiteral("i.id_db_users"), QStringLiteral("db_users"), QStringLiteral("p_username"), {});
    AddRef(S, F.manager, QStringLiteral("i.id_orgs_agent"), QStringLiteral("orgs"), QStringLiteral("p_manager_name"), {});
    // The leading space matters: the text is also appended directly to "and not".
    const QString waybill = QStringLiteral(" exists(select first 1 id from waybill_rows where id_") + Table()
                            + QStringLiteral(" = i.id)");
    AddThreeWay(S, F.wayBill, QStringLiteral("and ") + waybill, QStringLiteral("and not") + waybill);
    // Boolean additional fields, joined by or / and into one condition.
    QStringList adv;
    // Off requires a stored '0' or 'False'. A document with no value for the field therefore
    // matches neither on nor off.
    for (const TInvoicesListAdvChoice& c : F.advChoices) {
        if (c.item <= 0)
            continue;
        adv << QStringLiteral("exists(select id from ") + Table() + QStringLiteral("_adv_values where id_") + Table()
                   + QStringLiteral("= i.id and id_") + Table() + QStringLiteral("_adv_names=") + QString::number(c.id)
                   + QStringLiteral(" and ( fvalue in (")
                   + (c.item == 1 ? QStringLiteral("'1','True'") : QStringLiteral("'0','False'")) + QStringLiteral(")))");
    }
    // The brackets keep an "or" between the fields from bypassing the filters before and after it.
    if (!adv.isEmpty())
        S.lines << QStringLiteral("and (") + adv.join(F.advWithOr ? QStringLiteral(" or ") : QStringLiteral(" and "))
                       + u')';
    // This tests the row, not the document: in the aggregate only the matching rows are summed,
    // while in BuildKeys one matching row is enough to list the document.
    AddRef(S, F.goods, QStringLiteral("ir.id_goods"), QStringLiteral("goods"), QStringLiteral("p_goods_name"), {});
    AddOwnFilters(S, F);
    if (!F.cashSerial.trimmed().isEmpty()) {
        S.lines << QStringLiteral("and i.cash_serial_num = :p_cash_serial_num");
        S.Param(QStringLiteral("p_cash_serial_num"), F.cashSerial.trimmed());
    }
    if (!F.cashSession.trimmed().isEmpty()) {
        S.lines << QStringLiteral("and i.cash_session = :p_cash_session");
        S.Param(QStringLiteral("p_cash_session"), F.cashSession.trimmed());
    }
    AddThreeWay(S, F.factura, QStringLiteral("and ") + FacturaField() + QStringLiteral(" is not null"),
                QStringLiteral("and ") + FacturaField() + QStringLiteral(" is  null"));
    AddThreeWay(S, F.infoPreq, QStringLiteral("and i.info_preq is not null"), QStringLiteral("and i.info_preq is  null"));
    AddRef(S, F.storage, QStringLiteral("i.id_storage"), QStringLiteral("orgs"), QStringLiteral("p_nm_st"),
           QString::fromLatin1(kInvoicesListStoragesTag));
    // Goes through orgs because the head organisation belongs to the storage, not the document. It
    // adds to the storage filter above, so both must hold.
    if (!F.parentOrgs.isEmpty()) {
        const QString tag = QString::fromLatin1(kInvoicesListParentOrgsTag);
        const QString cond = TTreeViewHelper::GenSQL(QStringLiteral("id_parent_org"), F.parentOrgs, tag).trimmed();
        S.ids.Add(0, tag, F.parentOrgs);
        S.lines << QStringLiteral("and i.id_storage in (select id from orgs where ") + cond + u')';
    }
    AddRef(S, F.org, QStringLiteral("i.id_orgs"), QStringLiteral("orgs"), QStringLiteral("p_nm_org"),
           QString::fromLatin1(kInvoicesListOrgsTag));
    AddRef(S, F.partner, PartnerField(), QStringLiteral("orgs"), PartnerParam(), PartnerTag());
    AddRef(S, F.docReason, QStringLiteral("i.id_doc_reasons"), QStringLiteral("doc_reasons"),
           QStringLiteral("p_nm_doc_reason"), QString::fromLatin1(kInvoicesListDocReasonsTag));
}

TInvoicesListSql TInvoicesListQuery::Build(const TInvoicesListFilter& F, const QList<int>& Rates,
                                           const ArrAdvInfoTypes& Adv) const
{
    return BuildStatement(F, Rates, Adv, false);
}

// Applies the row filters again, so it needs the same filter as the BuildKeys call: with a goods
// filter the sums must still cover only the passing rows. A document changed in between so that it
// no longer passes drops out of the page.
TInvoicesListSql TInvoicesListQuery::BuildPage(const TInvoicesListFilter& F, const QList<int>& Rates,
                                               const ArrAdvInfoTypes& Adv) const
{
    return BuildStatement(F, Rates, Adv, true);
}

// The documents' own columns and the names they link to serve every item but the sums of a goods
// filter; the period stands outside the test of the rows so that the index of the order reads it.
TInvoicesListSql TInvoicesListQuery::BuildKeys(const TInvoicesListFilter& F) const
{
    TInvoicesListSql s;
    QString order;
    // Set only when the sort column lies in a linked table, so the other orders avoid the joins.
    // OuterJoins must then define dr, s, o and oc, and may neither drop nor repeat a document, or
    // the list of ids changes with the order.
    bool names = false;
    switch (F.order) {
    case 1: order = QStringLiteral("i.date_doc desc,i.number_doc desc"); break;
    case 2: order = QStringLiteral("i.date_shipping,i.number_doc"); break;
    case 3: order = QStringLiteral("i.date_shipping desc,i.number_doc desc"); break;
    case 4: order = QStringLiteral("i.number_doc,i.date_doc"); break;
    case 5: order = QStringLiteral("i.number_doc desc,i.date_doc desc"); break;
    case 6: order = QStringLiteral("i.date_doc,i.time_doc"); break;
    case 7: order = QStringLiteral("i.date_doc desc,i.time_doc desc"); break;
    case 8: order = QStringLiteral("dr.name"), names = true; break;
    case 9: order = QStringLiteral("i.id"); break;
    case 10: order = QStringLiteral("i.id desc"); break;
    case 11: order = QStringLiteral("s.name"), names = true; break;
    case 12: order = QStringLiteral("o.name"), names = true; break;
    case 13:
        // The filtered sum exists only after the rows are aggregated, so nothing is written and
        // the caller sees empty lines.
        if (F.GoodsFilter())
            return s;
        order = QStringLiteral("i.summary_price desc");
        break;
    case 14: order = QStringLiteral("o.smallname"), names = true; break;
    case 15: order = QStringLiteral("o.name,oc.number_doc"), names = true; break;
    default: order = QStringLiteral("i.date_doc,i.number_doc"); break;
    }
    s.lines << QStringLiteral("select i.id from ") + Table() + QStringLiteral(" i");
    if (names)
        s.lines << OuterJoins();
    s.lines << QStringLiteral("where 1=1");
    AddPeriod(s, F);
    // With exists a document appears once however many rows pass, and one without rows is left
    // out, as the inner join in BuildStatement does. The bracket opened here closes after
    // AddFilters, whose conditions need "ir" in scope.
    s.lines << QStringLiteral("and exists(select 1 from ") + RowsTable() + QStringLiteral(" ir where ir.id_") + Table()
                   + QStringLiteral("=i.id");
    AddFilters(s, F);
    s.lines << QStringLiteral(")") << QStringLiteral("order by ") + order;
    return s;
}

TInvoicesListSql TInvoicesListQuery::BuildStatement(const TInvoicesListFilter& F, const QList<int>& Rates,
                                                    const ArrAdvInfoTypes& Adv, bool Page) const
{
    TInvoicesListSql s;
    const bool goods = F.GoodsFilter();
    // With a goods filter the document sums come from the aggregate of passing rows, otherwise
    // from the columns stored in the document.
    const QString P = goods ? QStringLiteral("a.") : QStringLiteral("i.");
    s.lines << QStringLiteral("select a.*,i.*")
            << QStringLiteral(",wb.date_doc as date_doc_waybill,wb.number_doc as number_doc_waybill")
            << QStringLiteral(",wb.id_std_waybills,(select name from std_waybills where id = wb.id_std_waybills) as "
                              "name_std_waybill");
    AddComputed(s, P);
    QList<int> rates = Rates;
    rates << kInvoicesListOtherRate;
    // A missing side counts as 0: _OUT of 100 with a null _SUP gives a _DIFF of 100 instead of
    // null. The rates must be the ones passed to AddRateSums, or the columns named here do not
    // exist in "a".
    for (int r : rates) {
        const QString n = InvoicesListRateName(r);
        s.lines << QStringLiteral(",coalesce(a.SUMMARY_NDS") + n + QStringLiteral("_OUT,0)-coalesce(a.SUMMARY_NDS") + n
                       + QStringLiteral("_SUP,0) as SUMMARY_NDS") + n + QStringLiteral("_DIFF");
    }
    AddNames(s);
    // Field 7 becomes column AdvInfo7. The subselect has to yield at most one row per document and
    // field, since Firebird raises an error on more.
    for (const TAdvInfoTypes& t : Adv)
        s.lines << QStringLiteral(",(select fvalue from ") + Table() + QStringLiteral("_adv_values where id_") + Table()
                       + QStringLiteral(" = i.id and id_") + Table() + QStringLiteral("_adv_names=")
                       + QString::number(t.ID) + QStringLiteral(") as AdvInfo") + QString::number(t.ID);
    // ROW_CNT counts the joined rows that pass, so a RowJoins line that multiplies rows would
    // inflate it and the sums. Only one waybill row is taken per document, which keeps the later
    // join to waybills from duplicating the line.
    s.lines << QStringLiteral("from (select i.id") << QStringLiteral(",count(*) as ROW_CNT")
            << QStringLiteral(",(select first 1 id from waybill_rows where id_") + Table()
                   + QStringLiteral(" = i.id) as id_waybill_rows");
    AddDocumentSums(s, goods);
    AddRateSums(s, Rates);
    AddAggregateTail(s, F);
    // A page's documents come from their ids, and they passed the period already.
    if (Page)
        s.lines << QStringLiteral("from TEMP_IDS pg") << QStringLiteral("join ") + Table() + QStringLiteral(" i on i.id = pg.id");
    else
        s.lines << QStringLiteral("from ") + Table() + QStringLiteral(" i");
    s.lines << QStringLiteral("join ") + RowsTable() + QStringLiteral(" ir on ir.id_") + Table() + QStringLiteral("=i.id");
    s.lines << RowJoins(F);
    s.lines << QStringLiteral("where 1=1");
    // TEMP_IDS can also hold the large id sets of the tree filters, so the tag picks out the
    // page's own ids.
    if (Page)
        s.lines << QStringLiteral("and pg.tagvalue = '") + QLatin1String(kInvoicesListPageTag) + u'\'';
    else
        AddPeriod(s, F);
    AddFilters(s, F);
    // Grouping is by id alone, so the document table is joined a second time outside to bring in
    // the header columns.
    s.lines << QStringLiteral("group by i.id") << QStringLiteral(") a")
            << QStringLiteral("left join ") + Table() + QStringLiteral(" i on a.id = i.id");
    s.lines << OuterJoins();
    s.lines << QStringLiteral("left join waybill_rows wbr on wbr.id = a.id_waybill_rows")
            << QStringLiteral("left join waybills wb on wb.id = wbr.id_waybills") << QStringLiteral("where 1=1");
    // Stands outside the aggregate, so an override can test its finished sums. BuildKeys does not
    // apply these conditions, so a page may return fewer documents than it has ids.
    AddOuterFilters(s, F);
    if (!Page)
        s.lines << Order(F.order, goods);
    return s;
}
