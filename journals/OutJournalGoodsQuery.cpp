/*
 * Builds the SQL text of the sales journal by goods, together with the parameters and id sets that
 * the text refers to. BuildOutJournalGoodsSQL appends to one TOutJournalGoodsSql in a fixed
 * sequence: columns, joins, a where clause that is true by itself, the conditions of the active
 * filters, and the order clause. The helpers above it add a condition and its parameter or id set
 * together, so that text and values stay in step. The finished statement is not run here. A time
 * that can't be read throws, so the caller then gets no partial query.
 */
#include "journals/OutJournalGoodsQuery.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7TreeViewHelpers.h"

#include <QTime>

namespace {

const QStringList kOiFields{
    "DATE_DOC", "NUMBER_DOC", "NUMBER_DOC_EXT", "TIME_DOC", "ID_STORAGE", "ID_DOC_REASONS", "DISCOUNT_PERCENT",
    "DATE_SHIPPING", "NUMBER_FACT", "PAY_DEADLINE", "INFO_ORG", "INFO_STORAGE", "INFO_REASON", "ID_ORGS",
    "ID_ORGS_CONSIGNEE", "ID_ORGS_AGENT", "ID_DB_USERS", "CAN_EXPORT", "DOC_STATUS", "SUMMARY_PRICE", "SUMMARY_NDS",
    "ID_ORGS_ACCOUNTS", "ID_OUT_ORGS_CONTRACTS", "CASH_SERIAL_NUM", "CASH_SESSION", "ID_DB_USERS_CREATE", "NAME_ORG",
    "CASH_NUMBER_DOC", "REGDT_CREATED", "INFO_PREQ", "CASH_PAY_TYPE", "CASH_CLIENT_TYPE"};
const QStringList kCardsFields{
    "ID", "ID_IN_INVOICES_ROWS", "SERIA", "PRICE_FIRST", "PRICE_REGISTRY", "CERTIFICATE", "ANALIZE", "ID_PRODUCERS",
    "ID_CERTIFIERS", "ID_CERTIFIERS_ANALIZE", "DATE_CERTIFICATE", "DATE_ANALIZE", "CUSTOMS_DECLARATION",
    "DATE_PASSPORT", "PASSPORT", "GOST", "GRADE", "ARTICLE_CARD", "REG_NUMBER", "ID_DB_USERS", "ACTION_LAB",
    "SHELF_LIFE", "SHELF_LIFE_CERTIFICATE", "PRICE", "ID_ORGS", "NDS", "DATE_DOC", "ID_DOC_REASONS", "BARCODE", "GTIN",
    "NUMBER_DOC", "ID_STORAGE", "ISMARKING", "INDIVIDUAL_ORDER", "DATE_PRODUCER_OUT"};
const QStringList kGoodsFields{
    "CODE", "NAME", "NDS", "UNITS", "ISLIVENEED", "ISRECEPTED", "ISNEEDRECEPT", "MAXPERCENT", "DNMR", "PLACE_CAP",
    "ID_CURRENCIES", "ISPRIL", "ISPROTOCOL", "FORMPOS", "ID_GROUP_BAD_SERIES", "ID_GROUP_ASSORT", "MNN", "ISDISABLED",
    "OKDP", "ARTICLE", "BARCODE", "ISFLOATBARCODE", "ISPARTIAL_DISCOUNT", "ID_PRODUCERS", "ISWITHOUTBARCODE",
    "NAME_SMALL", "ISNARCOTIC", "BOX_TYPE", "MAXDISCOUNT", "VCODE", "EXCISE", "ALCOHOL", "LITRES", "PLACE_CAP1",
    "CODE_FLOAT"};
// Used twice by the builder, for the aliases ii and ii_sup, so a name added or removed here
// changes both sets of columns. kIirFields is shared in the same way by iir and iir_sup.
const QStringList kIiFields{
    "NUMBER_DOC", "NUMBER_DOC_ORGS", "DATE_DOC", "DATE_DOC_ORGS", "DATE_FACT_ORGS", "NUMBER_FACT_ORGS", "ID_STORAGE",
    "ID_DOC_REASONS", "PAY_DEADLINE", "ID_DB_USERS", "ID_ORGS", "ID_ORGS_CONSIGNOR", "ID_ORGS_SOURCE_OF_FINANCE",
    "ID_ORGS_AGENT", "DATE_SHIPPING", "INFO_ORG", "INFO_STORAGE", "INFO_REASON", "TIME_DOC", "DOC_STATUS",
    "SUMMARY_PRICE", "SUMMARY_PRICE_OUT", "SUMMARY_NDS", "SUMMARY_NDS_OUT", "ID_IN_ORGS_CONTRACTS", "CASH_SERIAL_NUM",
    "CASH_SESSION", "ID_IMPORT_INVOICES", "ID_DB_USERS_CREATE", "CASH_NUMBER_DOC", "REGDT_CREATED", "INFO_PREQ"};
const QStringList kIirFields{"ID_IN_INVOICES", "ID_CARDS", "ID_GOODS", "QUANTITY", "QUANTITY_DNMR", "PLACE_CAP",
                             "PRICE", "PRICE_OUT", "NDS", "NDS_OUT", "ID_IMPORT_INVOICES_ROWS", "PLACE_CAP1",
                             "COMMENTS", "CASH_SECTION"};
const QStringList kRpFields{"PRICE", "ID", "REG_DATE", "INPUT_DATE"};

void addFields(TOutJournalGoodsSql& s, TDM* dm, const QString& source, const QStringList& fields, const QString& alias)
{
    // An empty list must add no line at all: the comma put in front of it would otherwise stand
    // alone in the select list and break the statement.
    const QString list = dm->GetFieldsSQL(source, fields, {}, alias, alias, true);
    if (!list.trimmed().isEmpty())
        s.lines << u',' + list;
}

// The edit rule: by the element's id, else by the typed name as a parameter.
void addRef(TOutJournalGoodsSql& s, const TOutJournalRef& ref, const QString& byId, const QString& byName,
            const QString& param)
{
    // A usable id wins over the text. With id "15" and the prefix " and oi.id_orgs = " the line
    // ends in "= 15" and the text is ignored; with an empty id and the text "abc" the name
    // condition is added and "abc" is bound. When both are empty nothing is added.
    const qint64 id = ref.Id();
    if (id != 0)
        s.lines << byId + QString::number(id);
    else if (!ref.text.isEmpty()) {
        // The placeholder inside byName and the name in param have to be the same word, because
        // the value is bound by that name.
        s.lines << byName;
        s.Param(param, ref.text);
    }
}

QString existsName(const QString& table, const QString& column, const QString& param)
{
    // The column belongs to the outer query, which ties the subquery to the current row, while the
    // bare id is the looked-up table's own. Firebird's "containing" finds the text anywhere in the
    // name, ignoring case.
    return QStringLiteral("and exists(select id from ") + table + QStringLiteral(" where id = ") + column
           + QStringLiteral(" and name containing :") + param + u')';
}

void addTree(TOutJournalGoodsSql& s, const QString& prefix, const QString& field, const QList<qint64>& ids,
             const char* tag, const QString& suffix = QString())
{
    // The tag given to GenSQL is the one the ids are stored under below, so the condition and its
    // id set can be matched later. Both calls must keep using the same tag.
    const QString cond = TTreeViewHelper::GenSQL(field, ids, QString::fromLatin1(tag)).trimmed();
    // Leaving here drops the prefix and suffix too. That matters where the prefix opens a bracket
    // that only the suffix closes, as the head-organisation filter does.
    if (cond.isEmpty())
        return;
    s.ids.Add(0, QString::fromLatin1(tag), ids);
    s.lines << prefix + cond + suffix;
}

QTime readTime(const QString& text, const QString& error)
{
    const QString t = text.trimmed();
    // The formats are tried in turn and the whole text has to match one of them, so "9:05" and
    // "09:05:30" are both accepted. Empty text matches none and ends in the exception, which means
    // a ticked time box needs a filled edit.
    for (const char* f : {"hh:mm", "h:mm", "hh:mm:ss", "h:mm:ss"}) {
        const QTime v = QTime::fromString(t, QString::fromLatin1(f));
        if (v.isValid())
            return v;
    }
    throw Exception(error);
}

void addThreeWay(TOutJournalGoodsSql& s, int item, const QString& first, const QString& second)
{
    // Any value other than 1 or 2, such as 0, leaves the query unrestricted.
    if (item == 1)
        s.lines << first;
    else if (item == 2)
        s.lines << second;
}

} // namespace

qint64 TOutJournalRef::Id() const
{
    bool ok = false;
    // Empty, non-numeric or overflowing text leaves ok false and yields 0. Callers read 0 as "no
    // element chosen" and fall back to the typed text, so an element whose real ID is 0 can't be
    // selected this way.
    const qint64 v = id.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

QString OutJournalGoodsOrder(int Index)
{
    // Each order ends with the row id, so rows that are equal in the main key keep a repeatable
    // sequence between runs.
    switch (Index) {
    case 0: return QStringLiteral("order by goods.code,a.id");
    case 1: return QStringLiteral("order by goods.name,a.id");
    case 2: return QStringLiteral("order by cards.shelf_life nulls last,a.id");
    case 3: return QStringLiteral("order by oi.date_doc,oi.number_doc,a.id");
    case 4: return QStringLiteral("order by p.name,a.id");
    case 5: return QStringLiteral("order by oi.date_doc,oi.time_doc,a.id");
    case 6: return QStringLiteral("order by oi.date_doc desc,oi.time_doc desc,a.id desc");
    case 8: return QStringLiteral("order by a.id desc");
    // Takes index 7 as well as any index outside the list, so an unexpected value still gives a
    // valid clause.
    default: return QStringLiteral("order by a.id");
    }
}

TOutJournalGoodsSql BuildOutJournalGoodsSQL(const TOutJournalGoodsFilter& f, TDM* dm)
{
    TOutJournalGoodsSql s;
    s.lines << QStringLiteral(
        "select a.id,a.id_out_invoices,a.id_goods,a.quantity,a.quantity_dnmr,a.id_in_invoices_rows,a.nds,a.id_db_users,"
        "a.regdt,a.place_cap,a.price,a.summary_price,a.summary_NDS,a.summary_price_manual,a.summary_nds_manual,"
        "a.cash_section,a.id_in_preq_rows,a.place_cap1,a.comments");
    // From here to the from clause each added column line brings its own leading comma. A new
    // column can therefore go anywhere in between, but needs that comma.
    addFields(s, dm, QStringLiteral("OUT_INVOICES"), kOiFields, QStringLiteral("oi"));
    addFields(s, dm, QStringLiteral("CARDS"), kCardsFields, QStringLiteral("cards"));
    addFields(s, dm, QStringLiteral("GOODS"), kGoodsFields, QStringLiteral("goods"));
    addFields(s, dm, QStringLiteral("IN_INVOICES"), kIiFields, QStringLiteral("ii"));
    addFields(s, dm, QStringLiteral("IN_INVOICES"), kIiFields, QStringLiteral("ii_sup"));
    addFields(s, dm, QStringLiteral("IN_INVOICES_ROWS"), kIirFields, QStringLiteral("iir"));
    addFields(s, dm, QStringLiteral("IN_INVOICES_ROWS"), kIirFields, QStringLiteral("iir_sup"));
    addFields(s, dm, QStringLiteral("GET_REGISTRY_PRICE"), kRpFields, QStringLiteral("rp"));
    // The flag is written into the text as the literal 1 or 0, not bound, so the statement text
    // differs between the two settings.
    s.lines << QStringLiteral(",get_rational_norm_string(a.quantity,a.quantity_dnmr,1,")
                   + (f.pow10AsDecimal ? QStringLiteral("1") : QStringLiteral("0"))
                   + QStringLiteral(") as QUANTITY_STRING");
    s.lines << QStringLiteral(",bs.id as ID_BS") << QStringLiteral(",cbs.id as ID_CBS")
            << QStringLiteral(",cbs.bs_type as TYPE_BS") << QStringLiteral(",cbs.bs_typename as TYPENAME_BS")
            << QStringLiteral(",bs.seria as SERIA_BS") << QStringLiteral(",bs.name as NAME_BS")
            << QStringLiteral(",bs.name_producers as NAME_PRODUCERS_BS") << QStringLiteral(",bsl.name as NAME_BSL")
            << QStringLiteral(",bs.param as PARAM_BS") << QStringLiteral(",bsl.date_doc as DATE_DOC_BSL")
            << QStringLiteral(",bsl.date_reg as DATE_REG_BSL") << QStringLiteral(",bsl.descr as DESCR_BSL");
    // The storage's own first_nacen_type and first_perc_formula_gnvls win; only when one is null
    // is the parent organisation's value read. A stored 0 counts as a value and does not fall
    // through to the parent.
    s.lines << QStringLiteral(",st.is_wholesale as IS_WHOLESALE_STORAGE")
            << QStringLiteral(",st.id_parent_org as ID_PARENT_ORG_STORAGE")
            << QStringLiteral(",coalesce(st.first_nacen_type,(select first_nacen_type from orgs where id = "
                              "st.id_parent_org)) as FIRST_NACEN_TYPE")
            << QStringLiteral(",coalesce(st.first_perc_formula_gnvls,(select first_perc_formula_gnvls from orgs "
                              "where id = st.id_parent_org)) as FIRST_PERC_FORMULA_GNVLS")
            << QStringLiteral(",st.name as name_storage");
    // Names come from scalar subqueries, so a missing organisation, reason or user gives a null
    // column and does not remove the sold row. The abc value is read twice: once from the registry
    // line without a storage, once for the storage of the incoming invoice.
    s.lines << QStringLiteral(",(select name from orgs where id = oi.id_orgs) as name_org")
            << QStringLiteral(",(select name from orgs where id = oi.id_orgs_consignee) as name_consignee")
            << QStringLiteral(",(select name from orgs where id = ii.id_orgs) as name_org_ii")
            << QStringLiteral(",(select name from doc_reasons where id = oi.id_doc_reasons) as name_doc_reason")
            << QStringLiteral(",p.name as name_producer")
            << QStringLiteral(",(select abc from goods_registries where id_goods=goods.id and id_storage is null) as abc")
            << QStringLiteral(",(select abc from goods_registries where id_goods = goods.id and id_storage = "
                              "ii.id_storage) as abc_storage")
            << QStringLiteral(",(select name from db_users where id = oi.id_db_users) as name_user");
    // The same sold quantity is valued at three prices: the card's, the incoming row's and the
    // incoming row's outgoing price. TOutJournalGoodsThread looks up these three aliases by name
    // for its totals, and a name it can't find counts as zero there, so rename them in both
    // places.
    s.lines << QStringLiteral(",(get_rational_dbl(a.quantity,a.quantity_dnmr) * cards.price) as SUMMARY_SUP")
            << QStringLiteral(",(get_rational_dbl(a.quantity,a.quantity_dnmr) * iir.price) as SUMMARY_IN")
            << QStringLiteral(",(get_rational_dbl(a.quantity,a.quantity_dnmr) * iir.price_out) as SUMMARY_OUT");
    s.lines << TDMGoods::GetGoodsCodeGroupsNMSQL(QStringLiteral("goods.code"), QStringLiteral("goods_groups_code"));
    const QString groups = dm->Goods().GetGoodsGroupsNMAllSQL(QStringLiteral("goods.id"), QStringLiteral("goods_groups"),
                                                              false);
    if (!groups.trimmed().isEmpty())
        s.lines << groups;
    // The coalesce calls keep a null number or date from turning the whole contract text null. For
    // the volume, a null denominator counts as 1: quantity 3 over 2 with 0.5 litres gives 3/2 *
    // 0.5 = 0.75. The cast stands before the division so that the fraction is not lost to integer
    // arithmetic.
    s.lines << QStringLiteral(",cast((select coalesce(NUMBER_DOC,'') || ' от ' || coalesce(DATE_DOC,'') from "
                              "out_orgs_contracts where id = oi.id_out_orgs_contracts) as varchar(300)) as "
                              "OUT_CONTRACT_TEXT")
            << QStringLiteral(",cast(a.quantity as tdbl)/coalesce(a.quantity_dnmr,1) * goods.litres as LITRES_VOLUME");

    // Only the invoice, its row and the goods are required; the left joins keep sold rows that
    // lack a storage, incoming row or card. The alias iir is the incoming row the sale points to,
    // while iir_sup is the one its card points to. Get_Registry_price takes its arguments from
    // iir, cards, ii and goods, so it must follow them, and "on 1=1" is enough because those
    // arguments already tie it to the row. "where 1=1" lets every later condition start with
    // "and".
    s.lines << QStringLiteral("from out_invoices oi") << QStringLiteral("join out_invoices_rows a on a.id_out_invoices = oi.id")
            << QStringLiteral("join goods on  a.id_goods = goods.id")
            << QStringLiteral("left join orgs st on oi.id_storage = st.id")
            << QStringLiteral("left join in_invoices_rows iir on  iir.id = a.id_in_invoices_rows")
            << QStringLiteral("left join in_invoices ii on  ii.id = iir.id_in_invoices")
            << QStringLiteral("left join cards on  cards.id = iir.id_cards")
            << QStringLiteral("left join in_invoices_rows iir_sup on  iir_sup.id = cards.id_in_invoices_rows")
            << QStringLiteral("left join in_invoices ii_sup on  ii_sup.id = iir_sup.id_in_invoices")
            << QStringLiteral("left join cards_bs cbs on cbs.id_cards=cards.id ")
            << QStringLiteral("left join bad_series bs on bs.id = cbs.id_bad_series")
            << QStringLiteral("left join bad_s_letters bsl on bsl.id = bs.id_bad_s_letters")
            << QStringLiteral("left join Get_Registry_price(iir.id_goods,cards.id_producers,cards.barcode,cards.gtin,"
                              "coalesce(cards.date_producer_out,cards.date_doc,ii.date_doc),goods.isliveneed) rp on 1=1")
            << QStringLiteral("left join producers p on p.id = cards.id_producers") << QStringLiteral(" where 1=1");

    // 1. VAT rates.
    const auto addText = [&s](const QString& text, const QString& cond, const QString& param) {
        // Text made only of spaces counts as no filter, and the bound value is trimmed just like
        // the tested one.
        if (text.trimmed().isEmpty())
            return;
        s.lines << cond;
        s.Param(param, text.trimmed());
    };
    addText(f.nds, QStringLiteral("and a.nds = :NDS"), QStringLiteral("NDS"));
    addText(f.ndsOut, QStringLiteral("and iir.nds_out = :NDS_OUT"), QStringLiteral("NDS_OUT"));
    addText(f.ndsIn, QStringLiteral("and cards.nds = :NDS_IN"), QStringLiteral("NDS_IN"));
    // 2. Head organisations.
    addTree(s, QStringLiteral("and oi.id_storage in (select id from orgs where "), QStringLiteral("id_parent_org"),
            f.parentOrgs, kOutJournalParentOrgsTag, QStringLiteral(")"));
    // 3. Contract.
    if (f.contract != 0)
        s.lines << QStringLiteral("and oi.id_out_orgs_contracts=") + QString::number(f.contract);
    // 4. Organisation, consignee, storage.
    addRef(s, f.org, QStringLiteral(" and oi.id_orgs = "), existsName(QStringLiteral("orgs"), QStringLiteral("oi.id_orgs"),
                                                                      QStringLiteral("name_org")),
           QStringLiteral("name_org"));
    addRef(s, f.consignee, QStringLiteral(" and oi.id_orgs_consignee = "),
           existsName(QStringLiteral("orgs"), QStringLiteral("oi.id_orgs_consignee"), QStringLiteral("name_consignee")),
           QStringLiteral("name_consignee"));
    addRef(s, f.storage, QStringLiteral(" and oi.id_storage = "),
           existsName(QStringLiteral("orgs"), QStringLiteral("oi.id_storage"), QStringLiteral("name_storage")),
           QStringLiteral("name_storage"));
    // The checked storages matter only while the storage edit is empty, so the edit overrides the
    // tree. With all of them checked no condition is written, which also avoids sending a long id
    // set.
    if (f.storage.IsEmpty() && !f.storagesAll)
        addTree(s, QStringLiteral("and  "), QStringLiteral("oi.id_storage"), f.storages, kOutJournalStoragesTag);
    // 5. User.
    addRef(s, f.user, QStringLiteral(" and oi.id_db_users = "),
           existsName(QStringLiteral("db_users"), QStringLiteral("oi.id_db_users"), QStringLiteral("name_user")),
           QStringLiteral("name_user"));
    // 6. Requests.
    addThreeWay(s, f.infoPreq, QStringLiteral("and oi.info_preq is not null"), QStringLiteral("and oi.info_preq is  null"));
    // Looks first at the incoming invoice of the sold row and, if its info_preq is null, at the
    // invoice behind the card. The "is null" choice therefore needs both to be null.
    addThreeWay(s, f.infoPreqIn, QStringLiteral("and coalesce(ii.info_preq,ii_sup.info_preq) is not null"),
                QStringLiteral("and coalesce(ii.info_preq,ii_sup.info_preq) is  null"));
    // 7. Dates with their times.
    if (f.minDate.isValid()) {
        if (f.minTimeChecked) {
            // Read before any line of this bound is added; a bad time leaves the function by
            // exception.
            const QTime t = readTime(f.minTime, QStringLiteral("Указано уточняющее минимальное время в недопустимом формате"));
            // For 1 March and 10:00 this keeps sales of 1 March from 10:00 on and all sales of
            // later days. The outer brackets are essential: "and" binds tighter than "or", so
            // without them the second branch would bypass the conditions around it. p_mindate
            // appears twice in the text but is bound once, by name.
            s.lines << QStringLiteral("and (oi.date_doc>:p_mindate")
                    << QStringLiteral("or oi.date_doc=:p_mindate  and oi.time_doc>=:p_mintime)");
            s.Param(QStringLiteral("p_mintime"), t);
        } else
            s.lines << QStringLiteral("and oi.date_doc>=:p_mindate");
        s.Param(QStringLiteral("p_mindate"), f.minDate);
    }
    if (f.maxDate.isValid()) {
        if (f.maxTimeChecked) {
            const QTime t = readTime(f.maxTime, QStringLiteral("Указано уточняющее максимальное время в недопустимом формате"));
            // Mirrors the lower bound: for 5 March and 18:00 it keeps all earlier days and, on 5
            // March, sales up to and including 18:00:00. A sale at 18:00:30 is already outside.
            s.lines << QStringLiteral("and (oi.date_doc<:p_maxdate")
                    << QStringLiteral("or oi.date_doc=:p_maxdate  and oi.time_doc<=:p_maxtime)");
            s.Param(QStringLiteral("p_maxtime"), t);
        } else
            s.lines << QStringLiteral("and oi.date_doc<=:p_maxdate");
        s.Param(QStringLiteral("p_maxdate"), f.maxDate);
    }
    // 8. Hour window.
    if (f.minIntervalChecked) {
        // Unlike the time attached to a date bound, this applies to every day of the period. From
        // 09:00 to 12:00 over a week keeps the sales of each morning. It works without any date
        // set, and either end may be used alone.
        s.lines << QStringLiteral("and oi.time_doc>=:p_min_time_interval");
        s.Param(QStringLiteral("p_min_time_interval"),
                readTime(f.minInterval, QStringLiteral("Указано минимальное время в почасовом интервале в недопустимом формате")));
    }
    if (f.maxIntervalChecked) {
        s.lines << QStringLiteral("and oi.time_doc<=:p_max_time_interval");
        s.Param(QStringLiteral("p_max_time_interval"),
                readTime(f.maxInterval, QStringLiteral("Указано максимальное время в почасовом интервале в недопустимом формате")));
    }
    // 9. Shipping.
    addThreeWay(s, f.status, QStringLiteral("and oi.date_shipping is not NULL"), QStringLiteral("and oi.date_shipping is NULL"));
    // 10. Card.
    if (f.kart != 0)
        s.lines << QStringLiteral("and cards.id = ") + QString::number(f.kart);
    // 11. Three-way boxes.
    addThreeWay(s, f.liveneed, QStringLiteral("and goods.isliveneed = 1"), QStringLiteral("and goods.isliveneed = 0"));
    addThreeWay(s, f.narcotic, QStringLiteral("and goods.isnarcotic = 1"), QStringLiteral("and goods.isnarcotic = 0"));
    // Tested by null, not by 1 and 0: the first choice means goods without a denominator, the
    // second goods that have one.
    addThreeWay(s, f.divNum, QStringLiteral("and goods.dnmr is null"), QStringLiteral("and goods.dnmr is not null"));
    addThreeWay(s, f.recepted, QStringLiteral("and goods.isrecepted = 1"), QStringLiteral("and goods.isrecepted = 0"));
    addThreeWay(s, f.needRecept, QStringLiteral("and goods.isneedrecept = 1"), QStringLiteral("and goods.isneedrecept = 0"));
    addThreeWay(s, f.floatBarcode, QStringLiteral("and goods.isfloatbarcode = 1"),
                QStringLiteral("and goods.isfloatbarcode = 0"));
    // The card comes from a left join, so a sold row without one has null here and satisfies
    // neither choice. Such rows appear only while the filter is at 0; the individual-order filter
    // behaves the same.
    addThreeWay(s, f.marking, QStringLiteral("and cards.ismarking = 1"), QStringLiteral("and cards.ismarking = 0"));
    addThreeWay(s, f.individualOrder, QStringLiteral("and cards.individual_order = 1"),
                QStringLiteral("and cards.individual_order = 0"));
    // Null litres are treated as 0, so each row falls under exactly one of the two choices.
    addThreeWay(s, f.litres, QStringLiteral("and coalesce(goods.litres,0) <> 0"),
                QStringLiteral("and coalesce(goods.litres,0) = 0"));
    // 12. Reasons: checking every node keeps the condition.
    addRef(s, f.docReason, QStringLiteral(" and oi.id_doc_reasons = "),
           existsName(QStringLiteral("doc_reasons"), QStringLiteral("oi.id_doc_reasons"), QStringLiteral("name_doc_reason")),
           QStringLiteral("name_doc_reason"));
    // As with storages, the tree is used only when the edit has neither an id nor text.
    if (f.docReason.IsEmpty())
        addTree(s, QStringLiteral("and  "), QStringLiteral("oi.id_doc_reasons"), f.docReasons, kOutJournalDocReasonsTag);
    // 13, 14. Producer and its head.
    addRef(s, f.producer, QStringLiteral(" and cards.id_producers = "),
           existsName(QStringLiteral("producers"), QStringLiteral("cards.id_producers"), QStringLiteral("name_producer")),
           QStringLiteral("name_producer"));
    // Written out in place of addRef because a closing bracket has to follow the number, and
    // addRef can only end with the id.
    if (const qint64 head = f.producerParent.Id(); head != 0)
        s.lines << QStringLiteral("and exists(select id from producers where id=cards.id_producers and id_parent = ")
                       + QString::number(head) + u')';
    else if (!f.producerParent.text.isEmpty()) {
        // Inside this subquery a is the producer and b its parent, which hides the outer a, the
        // sold row. Only the direct parent's name is compared, not higher levels.
        s.lines << QStringLiteral("and exists(select a.id from producers a join producers b on a.id_parent = b.id where "
                                  "a.id = cards.id_producers and b.name containing :name_producer_parent)");
        s.Param(QStringLiteral("name_producer_parent"), f.producerParent.text);
    }
    // 15. Goods groups.
    if (f.goodsGroups.Count() > 0) {
        // The condition can work on both the goods id and the goods code, and may still come back
        // empty although records exist.
        const QString cond = TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(QStringLiteral("goods.id"),
                                                                                 QStringLiteral("goods.code"),
                                                                                 f.goodsGroups, false);
        if (!cond.trimmed().isEmpty()) {
            s.lines << QStringLiteral("and ") + cond.trimmed();
            // The records are registered only along with the condition that refers to them.
            s.ids.Add(&f.goodsGroups);
        }
    }
    // 16. Saved code sets.
    if (!f.codeSetsCondition.trimmed().isEmpty()) {
        // The caller supplies this text ready made. It may use only aliases of this query, must be
        // bracketed if it has an "or" at its top level, and its parameter names must not clash
        // with those bound above, such as p_mindate or name_org.
        s.lines << QStringLiteral("and ") + f.codeSetsCondition.trimmed();
        s.params += f.codeSetsParams;
    }
    // Has to be the last line, since no condition may follow an order clause.
    s.lines << OutJournalGoodsOrder(f.order);
    return s;
}
