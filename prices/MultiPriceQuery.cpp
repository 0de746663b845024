/*
 * Builds the text of one Firebird EXECUTE BLOCK that returns suppliers' offers with compared
 * prices, percentages and colour tags. ComposeSQL turns the options into header, variables and
 * WHERE condition, then picks by DefaultSort either one pass over the offers or loops over groups
 * of names or goods codes; each loop carries the same per-offer body from addRowBody. That body
 * keeps state: the current_ and last_ variables remember earlier offers across rows and loops, so
 * its results depend on the order in which offers arrive. Its steps run in a fixed order, and
 * do_suspend collects their verdict for the closing SUSPEND. FilterNameValue makes the pattern for
 * the parameter that the name filter adds.
 */
#include "prices/MultiPriceQuery.h"

namespace {

// Also the unit by which ComposeSQL shortens the body text, so the separator written by
// TLines::text and the length cut off there have to stay the same string.
const QString kCRLF = QStringLiteral("\r\n");

// RETURNS columns up to CODE_GROUP.
const char* const kReturnsHead[] = {
    "ID type of column prices_rows.id",
    "ID_ORG type of column prices_headers.id_orgs",
    "ID_ORG_CITY type of column cities.id",
    "PRICE type of column prices_rows.price",
    "PRICE_DISCOUNT type of column prices_rows.price",
    "PERCENT_PLUS NUMERIC(10,1)",
    "PERCENT_ONE_PLUS NUMERIC(10,1)",
    "PRICE_FIRST type of column prices_rows.price_first",
    "PRICE_RTL type of column prices_rows.price_rtl",
    "ID_GOODS type of column goods.id",
    "ID_PRODUCERS type of column producers.id",
    "NAME type of column prices_rows.name_original",
    "FORM type of column prices_rows.name_original",
    "NAME_NORM type of column prices_rows.name_norm",
    "NAME_NORM_PRODUCER type of column prices_rows.name_norm_producer",
    "NAME_NORM_country type of column prices_rows.name_norm_country",
    "NAME_PRODUCER type of column prices_rows.name_producer_original",
    "NAME_COUNTRY type of column prices_rows.name_country_original",
    "NAME_ORG type of column orgs.name",
    "SMALLNAME_ORG type of column orgs.smallname",
    "NAME_ORG_CITY type of column cities.name",
    "ISLIVENEED type of column goods.isliveneed",
    "ISLIVENEED_ORIGINAL type of column prices_rows.isliveneed",
    "ISMARKING type of column prices_rows.ismarking",
    "GTIN type of column prices_rows.GTIN",
    "COMMENTS type of column prices_rows.COMMENTS",
    "ISRECEPTED type of column goods.isrecepted",
    "ISNEEDRECEPT type of column goods.isneedrecept",
    "MAXPERCENT type of column goods.MAXPERCENT",
    "GOODS_NDS type of column goods.nds",
    "PRICE_NDS type of column prices_rows.nds",
    "UNITS type of column prices_rows.units",
    "PLACE_CAP type of column prices_rows.place_cap",
    "PRICE_REGISTRY type of column prices_rows.price_registry",
    "PRICE_REGISTRY_REF type of column prices_rows.PRICE_REGISTRY",
    "BARCODE type of column prices_rows.barcode",
    "SERIA type of column prices_rows.seria",
    "GOODSCOLORTAG INTEGER",
    "FORMCOLORTAG INTEGER",
    "PRODUCERCOLORTAG INTEGER",
    "MAXPRICE TMONEY",
    "BALANCE type of column prices_rows_registries.balance",
    "BALANCE_DNMR type of column prices_rows_registries.balance_dnmr",
    "BALANCE_DBL TDBL",
    "BALANCE_STR varchar(50)",
    "PERCENT TMONEY",
    "PERCENT_ENDS TMONEY",
    "SHELF_LIFE type of column prices_rows.shelf_life",
    "SHELF_LIFE_DAYS integer",
    "CODE type of column prices_rows.code",
    "CODE_GROUP type of column goods.code",
};

// RETURNS columns from GROUPCOLORTAG on.
const char* const kReturnsTail[] = {
    "GROUPCOLORTAG INTEGER",
    "CODE_original type of column prices_rows.code_goods",
    "CODE_PRODUCER_ORIGINAL type of column prices_rows.code_producer",
    "CODE_country_original type of column prices_rows.code_country",
    "ID_ONE_PRICE type of column prices_rows.id",
    "NAME_ORIGINAL type of column prices_rows.name_original",
    "NAME_PRODUCER_ORIGINAL type of column prices_rows.name_producer_original",
    "NAME_COUNTRY_ORIGINAL type of column prices_rows.name_country_original",
    "REGDT type of column prices_rows.regdt",
    "FORMPOS type of column prices_rows.formpos",
    "MIN_AMOUNT type of column prices_rows.min_amount",
    "DISCOUNT type of column prices_rows.price_discount",
    "MNN type of column goods.mnn",
    "MNN_UPPER type of column goods.mnn",
    "MNN_RP type of column registry_prices.mnn",
    "MNN_RP_UPPER type of column registry_prices.mnn",
    "MNN_P type of column prices_rows.mnn",
    "MNN_P_UPPER type of column prices_rows.mnn",
    "ID_GOODS_OX type of column goods_ox.id",
    "CODE_GOODS_OX type of column goods_ox.code",
    "ID_PRODUCERS_OX type of column producers_ox.id",
    "id_countries_ox type of column countries_ox.id",
    "ID_GOODS_OX_TAG type of column prices_rows.ID_GOODS_OX_TAG",
    "ID_PRODUCERS_OX_TAG type of column prices_rows.ID_PRODUCERS_OX_TAG",
    "ID_COUNTRIES_OX_TAG type of column prices_rows.ID_COUNTRIES_OX_TAG",
    "ID_PRICES_HEADERS type of column prices_headers.id",
    "CODE_PRICES_HEADERS type of column prices_headers.code",
    "REGDT_UPDATE_ORG type of column prices_headers_upd.update_org",
    "REGDT_UPDATE_INTERNAL type of column prices_headers_upd.update_internal",
    "PRICE_CURRENT type of column goods_registries.price_current",
    "PRICE_LAST_PREQ type of column prices_rows.price",
    "DATE_LAST_PREQ DATE",
    "MIN_PRICE_GROUP type of column prices_rows.price",
    "MIN_PRICE_GROUP_OTHER type of column prices_rows.price",
    "PRICE_DIV_GROUP type of column prices_rows.price",
    "PERCENT_PRICE_GROUP NUMERIC(10,1)",
};

// State and work variables of the block, declared before its BEGIN. Firebird ignores the case of
// these names, so CURRENT_Price here and current_price in the lines below are one variable. The
// initial values count: a SELECT INTO that finds no row leaves its targets as they were, and the
// first offer is compared with what is declared here.
const char* const kVariables[] = {
    "declare variable CURRENT_NAME_PRODUCER type of column prices_rows.name_norm_producer = null;",
    "declare variable CURRENT_NAME_COUNTRY type of column prices_rows.name_norm_country = null;",
    "declare variable CURRENT_NAME type of column prices_rows.name_norm = null;",
    "declare variable CURRENT_FORM type of column prices_rows.name_original = '';",
    "declare variable CURRENT_GROUP type of column goods.code = '';",
    "declare variable CURRENT_PROD_COLOR integer = 0;",
    "declare variable CURRENT_COLOR_TAG integer = 0;",
    "declare variable CURRENT_FORM_COLOR_TAG integer = 0;",
    "declare variable CURRENT_PRODUCER_COLOR_TAG integer = 0;",
    "declare variable CURRENT_GROUP_COLOR_TAG integer = 0;",
    "declare variable CURRENT_Price type of column prices_rows.price = null;",
    "declare variable CURRENT_Price1 type of column prices_rows.price = null;",
    "declare variable CURRENT_ID_GOODS TID = null;",
    "declare variable CURRENT_ID_ONE_PRICE TID = null;",
    "declare variable DO_SUSPEND smallint = 1;",
    "declare variable CURRENT_Price_current type of column goods_registries.price_current = null;",
    "declare variable CURRENT_Price_last_preq type of column prices_rows.price = null;",
    "declare variable CURRENT_DATE_last_preq DATE = null;",
    "declare variable CURRENT_BARCODE type of column prices_rows.barcode = null;",
    "declare variable REG_ALGORITHM smallint = 0;",
    "declare variable REG_ONLY_LIVENEED smallint = 0;",
    // The offer's goods, catalogue goods, producers and countries, read once for a run of offers
    // that share them.
    "declare variable ROW_ID_COUNTRIES type of column prices_rows.id_countries = null;",
    "declare variable LAST_ID_GOODS TID = null;",
    "declare variable GOODS_NAME type of column goods.name = null;",
    "declare variable GOODS_FORMPOS type of column goods.formpos = null;",
    "declare variable LAST_ID_GOODS_OX TID = null;",
    "declare variable OX_NAME type of column goods_ox.name = null;",
    "declare variable OX_FORMPOS type of column goods_ox.formpos = null;",
    "declare variable LAST_ID_PRODUCERS TID = null;",
    "declare variable PRODUCER_NAME type of column producers.name = null;",
    "declare variable LAST_ID_PRODUCERS_OX TID = null;",
    "declare variable PRODUCER_OX_NAME type of column producers_ox.name = null;",
    "declare variable LAST_ID_COUNTRIES TID = null;",
    "declare variable COUNTRY_NAME type of column countries.name = null;",
    "declare variable LAST_ID_COUNTRIES_OX TID = null;",
    "declare variable LAST_ID_CITIES TID = null;",
    "declare variable COUNTRY_OX_NAME type of column countries_ox.name = null;",
};

// The FOR SELECT's columns and their INTO targets, in one order; the fourth is the form position
// (ORDER BY "4").
struct TSelectColumn
{
    // A select-list item without its trailing comma, which ComposeSQL puts in when it joins the
    // items.
    const char* Expression;
    // The returned column or block variable that takes the value, written without the colon;
    // ComposeSQL adds it. A target that is in neither RETURNS nor the declared variables makes the
    // whole block fail to prepare.
    const char* Into;
};
// Both the direct and the by-id SELECT are made from this table, so a new column needs one entry
// here plus its target's declaration. For the balance, 7 with a denominator of 2 gives the text
// 7/2 and the quotient of the two; a denominator that is null, 0 or 1 gives plain 7, so there is
// no division by zero. Some targets, such as name, formpos and name_producer, hold the supplier's
// own value only until addLookups replaces them.
const TSelectColumn kSelect[] = {
    {"pr.id", "ID"},
    {"pr.id_GOODS", "ID_GOODS"},
    {"pr.name_original as name", "name"},
    {"pr.formpos as formpos1", "formpos"},
    {"pr.name_norm as name_norm", "name_norm"},
    {"pr.name_norm_producer", "name_norm_producer"},
    {"pr.name_norm_country", "name_norm_country"},
    {"pr.name_producer_original as name_producer", "name_producer"},
    {"pr.name_country_original as name_country", "name_country"},
    {"ph.id_orgs", "id_org"},
    {"o.id_cities", "id_org_city"},
    {"pr.price as price", "price"},
    {"pr.price_discount as price_discount", "price_discount"},
    {"0", "maxprice"},
    {"0", "percent"},
    {"0", "percent_ends"},
    {"pr.price_first", "price_first"},
    {"pr.price_rtl", "price_rtl"},
    {"o.name as name_org", "name_org"},
    {"o.smallname", "smallname_org"},
    {"pr.shelf_life-current_date as SHELF_LIFE_DAYS", "shelf_life_days"},
    {"prg.balance", "balance"},
    {"prg.balance_dnmr", "balance_dnmr"},
    {"cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),cast(prg.balance as varchar(50)),cast(prg.balance as "
     "varchar(50)) || '/' || cast(prg.balance_dnmr as varchar(50) )) as varchar(50))",
     "balance_str"},
    {"cast(iif(coalesce(prg.balance_dnmr,0) in (0,1),prg.balance,cast(prg.balance as tdbl) / prg.balance_dnmr) as "
     "tdbl)",
     "balance_dbl"},
    {"pr.isliveneed", "isliveneed_original"},
    {"pr.ismarking", "ismarking"},
    {"pr.gtin", "gtin"},
    {"pr.comments", "comments"},
    {"pr.nds", "price_nds"},
    {"pr.units", "units"},
    {"pr.place_cap", "place_cap"},
    {"pr.price_registry", "price_registry"},
    {"pr.barcode", "barcode"},
    {"pr.seria", "seria"},
    {"pr.shelf_life", "shelf_life"},
    {"pr.code as code", "code"},
    {"pr.code_goods", "code_original"},
    {"pr.code_producer", "code_producer_original"},
    {"pr.code_country", "code_country_original"},
    {"pr.name_original", "name_original"},
    {"pr.name_producer_original", "name_producer_original"},
    {"pr.name_country_original", "name_country_original"},
    {"pr.regdt", "regdt"},
    {"pr.min_amount", "min_amount"},
    {"ph.discount", "discount"},
    {"pr.mnn", "mnn_p"},
    {"upper(pr.mnn)", "mnn_p_upper"},
    {"pr.id_goods_ox", "id_goods_ox"},
    {"pr.id_producers_ox", "id_producers_ox"},
    {"pr.id_countries_ox", "id_countries_ox"},
    {"pr.id_goods_ox_tag", "id_goods_ox_tag"},
    {"pr.id_producers_ox_tag", "id_producers_ox_tag"},
    {"pr.id_countries_ox_tag", "id_countries_ox_tag"},
    {"pr.id_producers", "id_producers"},
    {"ph.id", "id_prices_headers"},
    {"ph.code", "code_prices_headers"},
    {"pr.id_countries", "row_id_countries"},
    {"phu.update_org", "regdt_update_org"},
    {"phu.update_internal", "regdt_update_internal"},
};

// The offers with the price list, its supplier and what belongs to the offer alone. The price list
// and its supplier are outer joins with the inner join's condition in the WHERE clause, so that the
// offers stay the leading stream and the sorts by name and price read them in the order of an index
// instead of sorting them. The goods, catalogue goods, producers and countries are read in the
// block's body, once for each run of offers that share them (the offers come sorted by name).
const char* const kFrom[] = {
    "from prices_rows pr",
    "left join prices_headers ph on pr.id_prices_headers = ph.id",
    "left join ORGS o on o.id = ph.id_orgs",
    "left join prices_headers_upd phu on pr.id_prices_headers = phu.id",
    "left join prices_rows_registries prg on pr.id = prg.id",
};

// The goods, joined only where a condition names it.
const char* const kGoodsJoin = "left join GOODS tx on tx.id = pr.id_GOODS";

// The tables that the conditions and the sort keys name.
const char* const kKeyFrom[] = {
    "from prices_rows pr",
    "left join prices_headers ph on pr.id_prices_headers = ph.id",
    "left join ORGS o on o.id = ph.id_orgs",
    "left join GOODS tx on tx.id = pr.id_GOODS",
    "left join GOODS_OX tx1 on tx1.id = pr.id_GOODS_ox",
};

// Offers equal in every sort key keep one order from run to run.
const QString kTieBreak = QStringLiteral(",pr.id");

// What the inner joins of the price list and its supplier asked.
const char* const kJoined = "ph.id is not null and o.id is not null";

// Writes an amount in hundredths as an SQL number with a decimal point, whatever the locale: 1205
// becomes 12.05 and -5 becomes -0.05.
QString sumText(qint64 hundredths)
{
    // The sign is handled apart from the digits because -5 / 100 is 0 in C++ and would lose the
    // minus.
    const qint64 a = hundredths < 0 ? -hundredths : hundredths;
    // The remainder is padded to two digits; without that 1205 would come out as 12.5.
    return (hundredths < 0 ? QStringLiteral("-") : QString()) + QString::number(a / 100) + u'.'
           + QStringLiteral("%1").arg(a % 100, 2, 10, QLatin1Char('0'));
}

// The statement grows line by line.
class TLines
{
public:
    void add(const QString& line) { m_lines << line; }
    void add(const char* line) { m_lines << QString::fromUtf8(line); }
    // Every line, the last one included, ends with a line break. Text that is to be added to
    // another TLines as one entry must therefore lose its final break first, as ComposeSQL does
    // with the row body.
    QString text() const { return m_lines.join(kCRLF) + kCRLF; }

private:
    // An entry may itself hold several lines: the select list, the group filters and the row body
    // are each added as one string.
    QStringList m_lines;
};

// "(" + old + ") and " + " " + new, as the main WHERE clause is extended.
void andWhere(QString& where, const QString& condition)
{
    where = QStringLiteral("(") + where + QStringLiteral(") and  ") + condition;
}

// Writes the part that fetches what belongs to the goods and not to the single offer: the current
// price, the last order's price, the groups, the reference supplier's offer and the group
// minimums. The queries run when id_goods differs from the preceding offer's and are reused for
// the run of offers that share it. addComparison and addGroupFilters read the results, so this has
// to come before them.
void addGoodsChange(TLines& s, const TMultiPriceQueryOptions& o)
{
    const QString G = QString::number(o.OrgGroup);
    s.add("  if (id_goods is not null) then");
    s.add("  begin");
    // IS DISTINCT FROM treats null as a value, so the first goods after the initial null, or after
    // an offer without goods, counts as a change; a plain <> would yield unknown and skip the
    // queries.
    s.add("    if (current_id_goods is distinct from id_goods) then");
    s.add("    begin");
    s.add("      current_id_goods = id_goods;");
    // Everything is cleared before the queries, since a query that finds no row does not touch its
    // targets and the previous goods' prices would show on this one.
    s.add("      current_price1 = null; min_price_group = null; min_price_group_other = null;");
    s.add("      price_div_group = null; percent_price_group = null;");
    s.add("      current_price_current = null; current_price_last_preq = null; current_date_last_preq = null;");
    for (const qint64 n : o.GoodsGroupsCats)
        s.add(QStringLiteral("      current_code_group%1 = null;").arg(n));
    if (o.OneSubscr != 0)
        s.add("      current_id_one_price = null;");
    s.add("      select first 1 price_current from goods_registries where id_storage is null and id_goods = "
          ":current_id_goods into :current_price_current;");
    // The newest order document wins through the descending date; its price and date come from the
    // same row, so they belong together.
    if (o.DoLastPreqPrice)
        s.add("      select first 1 opr.price,op.date_doc from out_preq_rows opr join out_preq op on "
              "opr.id_out_preq=op.id where opr.id_goods = :current_id_goods order by op.date_doc desc into "
              ":current_price_last_preq,:current_date_last_preq;");
    // One query per category id. QString::arg replaces each %1 in the text, so category 7 gives
    // both the condition gg.id_goods_groups_cat=7 and the target current_code_group7. When goods
    // belong to several groups of one category, an arbitrary one is taken.
    for (const qint64 n : o.GoodsGroupsCats)
        s.add(QStringLiteral("      select first 1 gg.id from goods_groups gg join goods_groups_ref ggr on "
                             "gg.id=ggr.id_goods_groups where ggr.id_goods = :id_goods and gg.id_goods_groups_cat=%1 "
                             "into :current_code_group%1;")
                  .arg(n));
    // OneSubscr is the id of the supplier whose price the others are measured against. A null
    // current_id_one_price afterwards means that this supplier has no offer for the goods, which
    // addComparison tests.
    if (o.OneSubscr != 0)
        s.add(QStringLiteral("      select first 1 a.id,a.price_discount from prices_rows a join prices_headers b on "
                             "a.id_prices_headers = b.id where b.id_orgs =%1 and a.id_goods = :current_id_goods into "
                             ":current_id_one_price, :current_price1;")
                  .arg(o.OneSubscr));
    // Two minimums in one pass over the goods' offers: IIF turns the prices of the other side into
    // null and MIN ignores nulls. Suppliers without a group compare as unknown and fall on the
    // other side. A side with no offers gives null, and then neither the difference nor the
    // percent is computed.
    if (o.OrgGroup != 0) {
        s.add(QStringLiteral("      select min(iif(c.id_orgs_groups =%1,a.price_discount,null)),min(iif(c.id_orgs_groups "
                             "=%1,null,a.price_discount)) from prices_rows a join prices_headers b on "
                             "a.id_prices_headers = b.id join  orgs c on b.id_orgs = c.id where a.id_goods = "
                             ":current_id_goods into :min_price_group,:min_price_group_other;")
                  .arg(G));
        s.add("      if (min_price_group is not null and min_price_group_other is not null) then");
        s.add("      begin");
        // A zero minimum leaves the percent empty instead of failing the whole query.
        if (o.GroupPercentBase == 0) {
            // With a group minimum of 100 and 120 elsewhere this gives a difference of 20 and 20
            // percent: how much dearer the others are.
            s.add("        price_div_group = min_price_group_other - min_price_group;");
            s.add("        percent_price_group = (:min_price_group_other/nullif(:min_price_group,0)-1)*100;");
        } else {
            // Measured from the other side: 100 in the group against 120 elsewhere gives a
            // difference of -20 and about -16.7 percent. The sign is thus opposite to that of the
            // first variant, which matters for the bounds in addGroupFilters.
            s.add("        price_div_group = min_price_group - min_price_group_other;");
            s.add("        percent_price_group = (:min_price_group/nullif(:min_price_group_other,0)-1)*100;");
        }
        s.add("      end");
    }
    s.add("    end");
    s.add("  end");
    // An offer without goods must not inherit the values of the goods before it. Clearing
    // current_id_goods as well makes the next linked offer run the queries again, even if it has
    // the same goods as before the gap.
    s.add("  else");
    s.add("  begin");
    s.add("    current_id_goods = null;");
    s.add("    current_id_one_price = null; current_price1 = null; current_price_current = null;");
    s.add("    current_price_last_preq = null; current_date_last_preq = null;");
    s.add("    min_price_group = null; min_price_group_other = null; price_div_group = null; percent_price_group = null;");
    for (const qint64 n : o.GoodsGroupsCats)
        s.add(QStringLiteral("    current_code_group%1 = null;").arg(n));
    s.add("  end");
    // Copied to the returned columns for each offer, whether or not the goods changed. A stored
    // price of zero is returned as null, so an empty cell stands for both no price and zero.
    s.add("  price_current = nullif(current_price_current,0);");
    s.add("  price_last_preq = nullif(current_price_last_preq,0);");
    s.add("  date_last_preq = current_date_last_preq;");
    s.add("  id_one_price = current_id_one_price;");
    for (const qint64 n : o.GoodsGroupsCats)
        s.add(QStringLiteral("  code_group%1 = current_code_group%1;").arg(n));
}

// Writes the comparison with the reference supplier's price and the filters that rest on it. It
// relies on current_price1 and current_id_one_price from addGoodsChange and on percent_one_plus
// having been emptied for this offer by addRowBody, because equal or missing prices leave it
// unassigned.
void addComparison(TLines& s, const TMultiPriceQueryOptions& o)
{
    if (o.OneSubscr == 0)
        return;
    const QString S = QString::number(o.OneSubscr);
    // The two modes differ for cheaper offers. Against a reference price of 100, an offer at 110
    // gives 10 in both; an offer at 80 gives -20 here, measured from the reference price, and -25
    // in the other mode, where 100 / 80 - 1 is taken from the offer's own price and negated.
    if (o.PercentBase == 0) {
        s.add("  if (coalesce(current_price1,0) <> 0 and coalesce(price_discount,0) <> coalesce(current_price1,0)) then");
        s.add("    percent_one_plus = round((price_discount  / current_price1 -1) * 100,1);");
    } else {
        s.add("  if (coalesce(current_price1,0) <> 0 and coalesce(price_discount,0) > coalesce(current_price1,0)) then");
        s.add("    percent_one_plus = round((price_discount  / current_price1 -1) * 100,1);");
        s.add("  else if (coalesce(price_discount,0) <> 0 and coalesce(price_discount,0) < coalesce(current_price1,0)) "
              "then");
        s.add("    percent_one_plus = (-1) * round((current_price1 / price_discount  -1) * 100,1);");
    }
    // The limit's sign selects its meaning. A limit of 15 drops offers more than 15 percent dearer
    // than the reference. A limit of -5 keeps offers at least 5 percent cheaper, so one at -3
    // goes, while the reference supplier's own offers are exempt. In both cases an empty percent
    // passes, as a comparison with null is never true.
    const int L = o.OneSubscrMaxPercent;
    if (L > 0)
        s.add(QStringLiteral("  if( percent_one_plus is not null and percent_one_plus > %1) then do_suspend = 0;").arg(L));
    else if (L < 0)
        s.add(QStringLiteral("  if( id_org <>  %1 and percent_one_plus > %2) then do_suspend = 0;").arg(S).arg(L));
    // Drops the goods that the reference supplier does not offer, and with them the offers that
    // have no goods link.
    if (o.SubstrOneSubscrBadPercent)
        s.add("  if(current_id_one_price is null) then do_suspend = 0; ");
    // Drops the reference supplier's own offers from the result; their price still serves as the
    // base, as it was read by a separate query.
    if (o.SubstrOneSubscrSelf)
        s.add(QStringLiteral("  if( id_org = %1) then do_suspend = 0; ").arg(S));
}

// Writes the filters on the group comparison made by addGoodsChange. Nothing is written unless at
// least one bound is set, so the two flags that let incomplete offers through have no effect on
// their own. The values compared are null while OrgGroup is 0; with a bound set, offers then pass
// only if FilterGroupNoPrices is on.
void addGroupFilters(TLines& s, const TMultiPriceQueryOptions& o)
{
    if (!o.FilterGroupMinPrices)
        return;
    struct TBound
    {
        // False for a bound left empty in the options. It is needed because value then holds 0,
        // which is a valid bound too.
        bool set;
        QString operand, comparison, value;
    };
    // The comparisons state when an offer is dropped, so an offer exactly on a bound stays: with a
    // minimum of 5 and a maximum of 20 percent, both 5 and 20 pass. The amount bounds are kept in
    // hundredths and go through sumText, the percent bounds are inserted as they are.
    const TBound bounds[] = {
        {o.FilterGroupMinPercent.has_value(), QStringLiteral("(:percent_price_group)"), QStringLiteral("<"),
         QString::number(o.FilterGroupMinPercent.value_or(0))},
        {o.FilterGroupMaxPercent.has_value(), QStringLiteral("(:percent_price_group)"), QStringLiteral(">"),
         QString::number(o.FilterGroupMaxPercent.value_or(0))},
        {o.FilterGroupMinSummary.has_value(), QStringLiteral("(:price_div_group)"), QStringLiteral("<"),
         sumText(o.FilterGroupMinSummary.value_or(0))},
        {o.FilterGroupMaxSummary.has_value(), QStringLiteral("(:price_div_group)"), QStringLiteral(">"),
         sumText(o.FilterGroupMaxSummary.value_or(0))},
    };
    QString text;
    bool any = false;
    for (const TBound& b : bounds)
        any = any || b.set;
    if (!any)
        return;
    // Unless the option admits them, offers without goods are dropped up front; the same goes for
    // missing minimums below. When admitted, they are instead excluded by the guards added to each
    // bound's condition.
    if (!o.FilterGroupNoID_Goods)
        text += kCRLF + QStringLiteral("   if(do_suspend=1 and id_goods is null) then do_suspend=0;");
    if (!o.FilterGroupNoPrices)
        text += kCRLF
                + QStringLiteral("   if(do_suspend=1 and (min_price_group is null or min_price_group_other is null)) "
                                 "then do_suspend=0;");
    for (const TBound& b : bounds) {
        if (!b.set)
            continue;
        // FilterGroupByABS compares the size without the sign: -16.7 percent meets a minimum of 5
        // with it and is dropped without it. A percent left null by a zero minimum makes the
        // comparison unknown, so the offer stays.
        text += kCRLF + QStringLiteral("    if(:do_suspend=1 ")
                + (o.FilterGroupNoID_Goods ? QStringLiteral(" and :id_goods is not null") : QString())
                + (o.FilterGroupNoPrices
                       ? QStringLiteral(" and :min_price_group is not null and :min_price_group_other is not null")
                       : QString())
                + QStringLiteral(" and ") + (o.FilterGroupByABS ? QStringLiteral("abs") : QString()) + b.operand
                + b.comparison + b.value + QStringLiteral(") then do_suspend=0;");
    }
    // The collected text starts with a line break and goes in as one entry, which leaves an empty
    // line after BEGIN that SQL ignores.
    s.add("  if (do_suspend=1) then begin");
    s.add(text);
    s.add("  end");
}

// Writes the run counters behind the colour tags and percent_plus, the offer's surcharge over a
// base price. All of it compares the offer with the one before it, so it depends on offers of one
// name following one another. The calculation sits in a block of its own because Firebird accepts
// WHEN only at the end of a block; an arithmetic error there empties the percent and the query
// goes on.
void addColourTags(TLines& s, const TMultiPriceQueryOptions& o)
{
    // Percent above the group's base; an offer equal to the base gets 0.
    const char* percent[] = {
        "    if (coalesce(current_price,0) <> 0) then",
        "    begin",
        "      if (coalesce(price_discount,0) <> current_price) then",
        "      begin",
        "        percent_plus = round((price_discount  / current_price -1) * 100,1);",
        "        when any do percent_plus = null;",
        "      end",
        "      else",
        "        percent_plus = 0;",
        "    end",
    };
    // A new name starts all three counters at 0 and makes this offer the base, with an empty
    // percent. This happens even if the offer has been filtered out, so the base may be an offer
    // that is not returned.
    s.add("  if (name_norm is distinct from current_name) then");
    s.add("  begin");
    s.add("    current_color_tag = 0; current_form_color_tag = 0; current_producer_color_tag = 0;");
    s.add("    current_name = name_norm; current_form = form;");
    s.add("    current_name_producer = name_norm_producer; current_name_country = name_norm_country;");
    s.add("    current_price = price_discount; percent_plus = null;");
    s.add("  end");
    s.add("  else");
    s.add("  begin");
    // The counters grow only for offers still to be returned. The remembered form and producer are
    // updated regardless, so that the next offer is compared with its true predecessor.
    s.add("    if (do_suspend = 1) then current_color_tag = current_color_tag + 1;");
    s.add("    if (form is distinct from current_form) then");
    s.add("    begin");
    s.add("      if (do_suspend = 1) then current_form_color_tag = 0;");
    s.add("      current_form = form;");
    s.add("    end");
    s.add("    else if (do_suspend = 1) then current_form_color_tag = current_form_color_tag + 1;");
    s.add("    if (name_norm_producer is distinct from current_name_producer or name_norm_country is distinct from "
          "current_name_country) then");
    s.add("    begin");
    s.add("      if (do_suspend = 1) then current_producer_color_tag = 0;");
    s.add("      current_name_producer = name_norm_producer; current_name_country = name_norm_country;");
    // Offers of one name at 100 and 110 from one producer, then 150 from another, show the
    // difference. With DefaultSort 0 they get empty, 10 and empty, as the base restarts whenever
    // the producer or country changes. In the other sorts they get empty, 10 and 50, all measured
    // from the name's first offer.
    if (o.DefaultSort == 0) {
        // The first offer of a producer is the base of the ones after it.
        s.add("      current_price = price_discount; percent_plus = null;");
        s.add("    end");
        s.add("    else");
        s.add("    begin");
        s.add("      if (do_suspend = 1) then current_producer_color_tag = current_producer_color_tag + 1;");
        for (const char* line : percent)
            s.add(QStringLiteral("  ") + QString::fromUtf8(line));
        s.add("    end");
    } else {
        // Here the producer's IF is closed before the percent lines, so these run for each further
        // offer of the name, also when the producer has just changed.
        s.add("    end");
        s.add("    else if (do_suspend = 1) then current_producer_color_tag = current_producer_color_tag + 1;");
        for (const char* line : percent)
            s.add(line);
    }
    s.add("  end");
    s.add("  goodscolortag = current_color_tag;");
    s.add("  formcolortag = current_form_color_tag;");
    s.add("  producercolortag = current_producer_color_tag;");
    s.add("  if (current_group <> code_group) then");
    s.add("  begin");
    s.add("    current_group_color_tag = 0;");
    s.add("    current_group = code_group;");
    s.add("  end");
    s.add("  else if (do_suspend = 1) then current_group_color_tag = current_group_color_tag + 1;");
    s.add("  groupcolortag = current_group_color_tag;");
}

// The goods, catalogue goods, producers and countries of the offer and its supplier's city, read
// when they differ from the previous offer's, and the names and form position shown: the goods' own, else the catalogue's,
// else the supplier's, else "-".
void addLookups(TLines& s)
{
    // The null-aware comparison skips the query for a run of offers without goods, and the values
    // cleared at the last change stay. Several targets, such as isliveneed, mnn and code_group,
    // are returned columns that keep their values from row to row; a later step that changed them
    // would spoil the following offers of the run.
    s.add("  if (id_goods is distinct from last_id_goods) then");
    s.add("  begin");
    s.add("    last_id_goods = id_goods;");
    s.add("    goods_name = null; goods_formpos = null; isliveneed = null; isrecepted = null; isneedrecept = null;");
    s.add("    maxpercent = null; goods_nds = null; code_group = null; mnn = null; mnn_upper = null;");
    s.add("    if (id_goods is not null) then");
    s.add("      select name, formpos, isliveneed, isrecepted, isneedrecept, maxpercent, nds, code, mnn, upper(mnn) "
          "from goods where id = :id_goods");
    s.add("      into :goods_name, :goods_formpos, :isliveneed, :isrecepted, :isneedrecept, :maxpercent, :goods_nds, "
          ":code_group, :mnn, :mnn_upper;");
    s.add("  end");
    s.add("  if (id_goods_ox is distinct from last_id_goods_ox) then");
    s.add("  begin");
    s.add("    last_id_goods_ox = id_goods_ox;");
    s.add("    ox_name = null; ox_formpos = null; code_goods_ox = null;");
    s.add("    if (id_goods_ox is not null) then");
    s.add("      select name, formpos, code from goods_ox where id = :id_goods_ox into :ox_name, :ox_formpos, "
          ":code_goods_ox;");
    s.add("  end");
    struct TNameLookup
    {
        // key is the variable with the offer's id, last the id looked up before it, name the
        // target that keeps the text, and table the table read by id.
        const char *key, *last, *name, *table;
    };
    const TNameLookup names[] = {
        {"id_producers", "last_id_producers", "producer_name", "producers"},
        {"id_producers_ox", "last_id_producers_ox", "producer_ox_name", "producers_ox"},
        {"row_id_countries", "last_id_countries", "country_name", "countries"},
        {"id_countries_ox", "last_id_countries_ox", "country_ox_name", "countries_ox"},
        // The supplier's city: the suppliers of one city follow one another without a look-up.
        {"id_org_city", "last_id_cities", "name_org_city", "cities"},
    };
    // Each entry writes the same cache: remember the id, clear the name, read it if there is an
    // id. name_org_city is a returned column, so it simply keeps its text while the city stays the
    // same.
    for (const TNameLookup& n : names) {
        s.add(QStringLiteral("  if (%1 is distinct from %2) then").arg(QLatin1String(n.key), QLatin1String(n.last)));
        s.add("  begin");
        s.add(QStringLiteral("    %1 = %2; %3 = null;").arg(QLatin1String(n.last), QLatin1String(n.key), QLatin1String(n.name)));
        // For the first entry this reads: if (id_producers is not null) then select name from
        // producers where id = :id_producers into :producer_name. An id without a row leaves the
        // name null, and the COALESCE below falls to the next source.
        s.add(QStringLiteral("    if (%1 is not null) then select name from %2 where id = :%1 into :%3;")
                  .arg(QLatin1String(n.key), QLatin1String(n.table), QLatin1String(n.name)));
        s.add("  end");
    }
    // The position must come from the same source as the name, because addRowBody cuts the name at
    // it. This line also has to precede the next one's effect on name: both still read the
    // supplier's own values as the last choice.
    s.add("  formpos = iif(goods_name is not null, goods_formpos, iif(ox_name is not null, ox_formpos, formpos));");
    s.add("  name = coalesce(goods_name, ox_name, name, '-');");
    s.add("  name_producer = coalesce(producer_name, producer_ox_name, name_producer, '-');");
    s.add("  name_country = coalesce(country_name, country_ox_name, name_country, '-');");
}

// What the block does with each offer read: the registered price, the form, the goods' look-ups,
// the comparisons, the filters and the colour tags, and the row returned unless filtered out.
void addRowBody(TLines& s, const TMultiPriceQueryOptions& o)
{
    // First, because the registry price needs the goods' isliveneed and the form is cut from the
    // name and position chosen there.
    addLookups(s);
    // No registry price is looked up when the algorithm is 0, or when the setting limits it to
    // goods with the isliveneed flag and this offer's is 0. The goods' flag comes before the
    // supplier's, and neither counts as 0.
    s.add("  if (reg_algorithm = 0 or (reg_only_liveneed = 1 and coalesce(isliveneed, isliveneed_original, 0) = 0)) then");
    s.add("  begin");
    s.add("    price_registry_ref = null; mnn_rp = null; mnn_rp_upper = null;");
    s.add("  end");
    s.add("  else");
    s.add("    select nullif(rp.price,0), rp.mnn, upper(rp.mnn) from get_registry_price(:id_goods, :id_producers, :barcode, "
          "null, null, coalesce(:isliveneed, :isliveneed_original)) rp into :price_registry_ref, :mnn_rp, :mnn_rp_upper;");
    // Characters count from 1: the name ASPIRIN TAB with position 9 gives the form TAB, and with
    // NameStyle 1 the name is cut to the eight characters before it. A position of null, 0 or 1
    // leaves the name whole and the form empty.
    s.add("  if (formpos > 1) then");
    s.add("  begin");
    s.add("    form = substring(name from formpos for 250);");
    if (o.NameStyle == 1)
        s.add("    name = substring(name from 1 for formpos-1); ");
    s.add("  end");
    s.add("  else");
    s.add("    form = '';");
    // Each offer starts as accepted; the steps below can only set this to 0, so the filters add up
    // and their order does not change the verdict.
    s.add("  do_suspend = 1;");
    if (o.OneSubscr != 0)
        s.add("  percent_one_plus = null;");
    addGoodsChange(s, o);
    addComparison(s, o);
    addGroupFilters(s, o);
    addColourTags(s, o);
    // Stands after addColourTags since percent_plus is computed there. An offer dropped here has
    // therefore already advanced the counters. The base offers, whose percent is empty, pass.
    if (o.MaxPercent != 0)
        s.add(QStringLiteral("  if( percent_plus is not null and percent_plus > %1) then do_suspend = 0;").arg(o.MaxPercent));
    s.add("  if(do_suspend=1) then SUSPEND;");
}

// Takes the array by reference so that its length is known to the loop; a plain pointer would not
// compile here.
QStringList lines(const auto& texts)
{
    QStringList out;
    for (const char* t : texts)
        out << QString::fromUtf8(t);
    return out;
}

} // namespace

namespace MultiPriceQuery {

// True for the sorts composed as a single FOR SELECT. ComposeSQL gives 0 its loop over names and
// treats any remaining value as the sort by goods code, so a new sort value has to be placed here
// or there.
bool NavigatedSort(int DefaultSort)
{
    return DefaultSort == 1 || DefaultSort == 2;
}

// ComposeSQL takes its order from here for sorts 1 and 2 alone; for the others it writes the keys
// inside its group loops, so a change to those orders must be made there too.
QString OrderByList(int DefaultSort)
{
    switch (DefaultSort) {
    case 0:
        return QStringLiteral("name_norm,4,price");
    case 2:
        return QStringLiteral("name_norm,price_discount");
    case 3:
        return QStringLiteral("tx.code,name_norm,price_discount");
    default:
        return QStringLiteral("name_norm,price");
    }
}

// Turns the typed text into a LIKE pattern in which the words must occur in the given order with
// anything between: asp 500 becomes %ASP%500%. It is upper-cased to match the UPPER calls in the
// condition. Empty text gives %%, which matches any name that is not null. The result, percent
// signs included, has to fit the parameter's varchar(100).
QString FilterNameValue(const QString& SearchText)
{
    QString t = SearchText.toUpper();
    t.replace(u' ', u'%');
    return u'%' + t + u'%';
}

// Returns the complete statement and runs nothing. The caller binds P1 and, if UsesNameFilter is
// true, FILTER_NAME. The two condition options are inserted as SQL text and must use the aliases
// joined here, such as pr and ph. Each id in GoodsGroupsCats makes a returned column and a
// variable of its own, so the ids must be distinct.
QString ComposeSQL(const TMultiPriceQueryOptions& o)
{
    TLines s;
    s.add(QStringLiteral("EXECUTE BLOCK( P1 integer = :P1")
          + (o.UsesNameFilter() ? QStringLiteral(", FILTER_NAME varchar(100) = :FILTER_NAME ") : QString()) + u')');
    s.add("RETURNS (");
    for (const char* c : kReturnsHead)
        s.add(QString::fromUtf8(c) + u',');
    for (const qint64 n : o.GoodsGroupsCats)
        s.add(QStringLiteral("code_group%1 TID,").arg(n));
    // The last returned column goes without a comma; the head and group columns can all have one
    // because the tail always follows them.
    const int tail = int(std::size(kReturnsTail));
    for (int i = 0; i < tail; ++i)
        s.add(QString::fromUtf8(kReturnsTail[i]) + (i + 1 < tail ? QStringLiteral(",") : QString()));
    s.add(")");
    s.add("AS");
    for (const char* v : kVariables)
        s.add(v);
    for (const qint64 n : o.GoodsGroupsCats)
        s.add(QStringLiteral("declare variable current_code_group%1 TID = null;").arg(n));
    if (!NavigatedSort(o.DefaultSort)) {
        // The group of offers being read: a name, or a goods code.
        s.add("declare variable SORT_MORE smallint = 0;");
        if (o.DefaultSort == 0)
            s.add("declare variable SORT_NAME type of column prices_rows.name_norm = null;");
        else {
            s.add("declare variable SORT_CODE type of column goods.code = null;");
            s.add("declare variable SORT_LAST_CODE type of column goods.code = null;");
            s.add("declare variable SORT_GOODS TID = null;");
            // The largest signed 64-bit value serves as no start found: if all linked goods have a
            // code, the variable keeps it and the condition id_goods >= sort_goods_from brings in
            // no linked offers.
            s.add("declare variable SORT_GOODS_FROM TID = 9223372036854775807;");
        }
    }
    s.add("begin");
    s.add("  GOODSCOLORTAG = 0; FORMCOLORTAG = 0; PRODUCERCOLORTAG = 0; GROUPCOLORTAG = 0;");
    s.add("  CURRENT_ID_GOODS = NULL; ID_ONE_PRICE = NULL; CURRENT_ID_ONE_PRICE = NULL;");
    s.add("  CURRENT_COLOR_TAG = GOODSCOLORTAG; CURRENT_FORM_COLOR_TAG = FORMCOLORTAG;");
    s.add("  CURRENT_PRODUCER_COLOR_TAG = PRODUCERCOLORTAG; CURRENT_GROUP_COLOR_TAG = GROUPCOLORTAG;");
    s.add("  current_barcode = null;");
    // The registered price needs the procedure only where its setting looks one up.
    s.add("  select first 1 coalesce(registrypricesalgorithm,0), coalesce(checkreestronlyforliveneed,0) from db_vars "
          "into :reg_algorithm, :reg_only_liveneed;");
    // Columns and targets are split from the same entries in the same pass, so their positions
    // cannot drift apart.
    QStringList columns, into;
    for (const TSelectColumn& c : kSelect) {
        columns << QStringLiteral("    ") + QString::fromUtf8(c.Expression);
        into << u':' + QString::fromUtf8(c.Into);
    }
    // The conditions are added by AND without parentheses around the new part, so one containing
    // OR at its top level must bring its own, as the name filter does below. Otherwise an offer
    // could pass on the OR alone, past the can_use test.
    QString where = QStringLiteral("ph.can_use=1 and ") + QString::fromUtf8(kJoined);
    if (!o.PriceListCondition.trimmed().isEmpty())
        where += QStringLiteral(" and  ") + o.PriceListCondition.trimmed();
    if (!o.GoodsGroupCondition.trimmed().isEmpty())
        andWhere(where, o.GoodsGroupCondition.trimmed());
    if (o.UsesNameFilter())
        andWhere(where, QStringLiteral("(upper(tx.name) LIKE  :FILTER_NAME or  upper(pr.name_original) like "
                                       ":FILTER_NAME) "));
    TLines body;
    addRowBody(body, o);
    // Composed once and inserted into each loop, so all loops treat an offer alike. The final line
    // break is cut off because adding the text as an entry supplies one.
    const QString bodyText = body.text().chopped(kCRLF.size());
    const QString selectList = columns.join(QStringLiteral(",") + kCRLF);
    const QString selectInto = QStringLiteral("    into ") + into.join(u',');
    // A FOR SELECT of the offers' rows in the given order with the per-row logic as its body.
    const auto forRows = [&](const QStringList& from, const QString& condition, const QString& order) {
        s.add("  FOR select");
        s.add(selectList);
        for (const QString& f : from)
            s.add(QStringLiteral("    ") + f);
        s.add(QStringLiteral("    where ") + condition);
        s.add(QStringLiteral("    order by ") + order);
        s.add(selectInto);
        s.add("  DO");
        s.add("  begin");
        s.add(bodyText);
        s.add("  end");
    };
    // A FOR SELECT of the offers' ids in the given order, each offer's row read by its id: a sort
    // holds the ids and keys only.
    const auto forKeys = [&](const QStringList& from, const QString& condition, const QString& order) {
        // The ids are sorted first and the inner SELECT then reads the whole row. That SELECT has
        // to yield a single row per offer: a join matching twice would make Firebird raise an
        // error for multiple rows in a singleton select.
        s.add("  FOR select pr.id");
        for (const QString& f : from)
            s.add(QStringLiteral("    ") + f);
        s.add(QStringLiteral("    where ") + condition);
        s.add(QStringLiteral("    order by ") + order);
        s.add("    into :id");
        s.add("  DO");
        s.add("  begin");
        s.add("  select");
        s.add(selectList);
        for (const char* f : kFrom)
            s.add(QStringLiteral("    ") + QString::fromUtf8(f));
        s.add("    where pr.id = :id");
        s.add(selectInto + u';');
        s.add(bodyText);
        s.add("  end");
    };
    // The parentheses make the group's condition apply to the whole filter, whatever operators it
    // contains.
    const QString inGroup = QStringLiteral("(") + where + QStringLiteral(") and ");
    if (NavigatedSort(o.DefaultSort)) {
        // One pass over the offers in index order; the goods joined only for a condition on them.
        QStringList from = lines(kFrom);
        // PriceListCondition does not bring in the goods join, so in these sorts it cannot name tx
        // unless one of the other two conditions is present.
        if (!o.GoodsGroupCondition.trimmed().isEmpty() || o.UsesNameFilter())
            from << QString::fromUtf8(kGoodsJoin);
        forRows(from, where, OrderByList(o.DefaultSort) + kTieBreak);
    } else if (o.DefaultSort == 0) {
        // Name by name in index order, each name's offers sorted by form and price: the first rows
        // come without a sort of all the offers.
        const QString order = QStringLiteral("iif(tx.name is not null,tx.formpos,iif(tx1.name is not null,tx1.formpos,"
                                             "pr.formpos)),pr.price")
                              + kTieBreak;
        // Null names need a loop of their own, as neither = nor > in the walk below ever matches
        // null. They come first, where Firebird puts nulls in an ascending order.
        forKeys(lines(kKeyFrom), inGroup + QStringLiteral("pr.name_norm is null"), order);
        // The constant 1 is read along with the name as a found mark. When no row is left, SELECT
        // INTO changes nothing, so the mark must be set to 0 before each read or the loop would
        // never end.
        s.add("  sort_more = 0;");
        s.add("  select first 1 pr.name_norm, 1 from prices_rows pr where pr.name_norm is not null order by pr.name_norm "
              "into :sort_name, :sort_more;");
        s.add("  while (sort_more = 1) do");
        s.add("  begin");
        forKeys(lines(kKeyFrom), inGroup + QStringLiteral("pr.name_norm = :sort_name"), order);
        s.add("  sort_more = 0;");
        // Strictly greater, so each distinct name is visited once however many offers have it.
        // Names are taken from all offers; one whose offers all fail the filter just gives an
        // empty pass.
        s.add("  select first 1 pr.name_norm, 1 from prices_rows pr where pr.name_norm > :sort_name order by "
              "pr.name_norm into :sort_name, :sort_more;");
        s.add("  end");
    } else {
        // The offers without a goods code first (the price key is an expression, so that no index
        // walk stands in for the sort): the offers without goods and, from the first goods link
        // whose goods is missing or has no code on, the linked offers whose goods has none; the
        // links are walked once each through the index.
        s.add("  sort_more = 0;");
        s.add("  select first 1 pr.id_goods, 1 from prices_rows pr where pr.id_goods is not null order by pr.id_goods "
              "into :sort_goods, :sort_more;");
        s.add("  while (sort_more = 1) do");
        s.add("  begin");
        // Both ways out rely on this reset: a goods without a code is found and no further link is
        // read, or no greater link exists. With links 5, 8 and 12 where 8 has no code, the walk
        // checks 5, moves to 8, sets sort_goods_from to 8 and stops.
        s.add("    sort_more = 0;");
        s.add("    if (not exists (select 1 from goods g where g.id = :sort_goods and g.code is not null)) then");
        s.add("      sort_goods_from = sort_goods;");
        s.add("    else");
        s.add("      select first 1 pr.id_goods, 1 from prices_rows pr where pr.id_goods > :sort_goods order by "
              "pr.id_goods into :sort_goods, :sort_more;");
        s.add("  end");
        // The lower bound only narrows the search; tx.code is null still decides. In the example
        // above the offers of 8 are taken, and those of 12 are left out if it has a code.
        forKeys(lines(kKeyFrom),
                inGroup + QStringLiteral("tx.code is null and (pr.id_goods is null or pr.id_goods >= :sort_goods_from)"),
                QStringLiteral("pr.name_norm,pr.price_discount+0") + kTieBreak);
        // From here on the flag means that a code has been handled. It is needed for the first
        // one, when sort_last_code is still null and the <> comparison would be unknown.
        s.add("  sort_more = 0;");
        s.add("  FOR select tx.code from goods tx where tx.code is not null and exists (select 1 from prices_rows p "
              "where p.id_goods = tx.id) order by tx.code into :sort_code");
        s.add("  DO");
        // Several goods can share a code and follow one another in this order. The body handles
        // all offers of a code at once, so a repeated code is skipped; otherwise its offers would
        // be returned once per goods.
        s.add("  if (sort_more = 0 or sort_code <> sort_last_code) then");
        s.add("  begin");
        s.add("  sort_more = 1;");
        s.add("  sort_last_code = sort_code;");
        // The goods lead (an outer join keeps them first whatever the index statistics say), so that
        // a code's offers are found through the goods code and the offers' goods link.
        QStringList byCode{QStringLiteral("from GOODS tx"),
                           QStringLiteral("left join prices_rows pr on pr.id_goods = tx.id")};
        // Takes over the remaining joins of kKeyFrom except the leading table and the goods join,
        // which byCode already has in reverse order. The match is on the text, so the spelling of
        // those lines matters: tx1 passes because the search is for tx between spaces.
        for (const QString& f : lines(kKeyFrom))
            if (!f.startsWith(QStringLiteral("from ")) && !f.contains(QStringLiteral(" tx on ")))
                byCode << f;
        // The outer join also yields goods of this code that have no offers; the test on pr.id
        // removes them.
        forKeys(byCode, inGroup + QStringLiteral("tx.code = :sort_code and pr.id is not null"),
                QStringLiteral("pr.name_norm,pr.price_discount") + kTieBreak);
        s.add("  end");
    }
    s.add("end");
    return s.text();
}

} // namespace MultiPriceQuery
