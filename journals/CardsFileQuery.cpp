/*
 * Turns the card file's filter into one Firebird select with its parameters. BuildCardsSQL wraps
 * the result in a TSqlBuilder, then appends the select list, the from clause, "where true", a
 * condition for each filter that is set, and the order. The pieces are tied together by table
 * aliases: ii and iir are the row's own invoice and line, ii_sup and iir_sup those through which
 * the card first came in. Large id sets go to the caller's TIDArray instead of the text. An order
 * can also be read in ranges of its leading column, for which the CardsPart functions build the
 * condition.
 */
#include "journals/CardsFileQuery.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitPrices.h"
#include "dbkit/IDArrayUnit.h"
#include "refbooks/TreeViewUtils.h"
#include "refbooks/r7TreeViewHelpers.h"

namespace cardsFileQuery {
namespace {

// Selected twice, for ii and for ii_sup, so a name added here adds two columns to the result, told
// apart by the alias at the end, as in DATE_DOC_II.
const QStringList invoiceFields = {
    "NUMBER_DOC", "NUMBER_DOC_ORGS", "DATE_DOC", "DATE_DOC_ORGS", "DATE_FACT_ORGS", "NUMBER_FACT_ORGS", "ID_STORAGE",
    "ID_DOC_REASONS", "PAY_DEADLINE", "ID_DB_USERS", "ID_ORGS", "ID_ORGS_CONSIGNOR", "ID_ORGS_SOURCE_OF_FINANCE",
    "ID_ORGS_AGENT", "DATE_SHIPPING", "INFO_ORG", "INFO_STORAGE", "INFO_REASON", "TIME_DOC", "DOC_STATUS",
    "SUMMARY_PRICE", "SUMMARY_PRICE_OUT", "SUMMARY_NDS", "SUMMARY_NDS_OUT", "ID_IN_ORGS_CONTRACTS", "CASH_SERIAL_NUM",
    "CASH_SESSION", "ID_IMPORT_INVOICES", "ID_DB_USERS_CREATE", "CASH_NUMBER_DOC", "REGDT_CREATED", "INFO_PREQ"};

// Columns of the card itself. The row's own PRICE and NDS exist too, so the grid has to name
// PRICE_CARDS and NDS_CARDS to get these.
const QStringList cardFields = {
    "ID_IN_INVOICES_ROWS", "SERIA", "PRICE_FIRST", "PRICE_REGISTRY", "CERTIFICATE", "ANALIZE", "ID_PRODUCERS",
    "ID_CERTIFIERS", "ID_CERTIFIERS_ANALIZE", "DATE_CERTIFICATE", "DATE_ANALIZE", "CUSTOMS_DECLARATION",
    "DATE_PASSPORT", "PASSPORT", "GOST", "GRADE", "ARTICLE_CARD", "REG_NUMBER", "ID_DB_USERS", "ACTION_LAB",
    "SHELF_LIFE", "SHELF_LIFE_CERTIFICATE", "PRICE", "NDS", "BARCODE", "GTIN", "ISMARKING", "INDIVIDUAL_ORDER",
    "DATE_PRODUCER_OUT"};

// Taken from iir_sup, the invoice line that cards.id_in_invoices_rows points to. All of them are
// null for a row without a card, because that join is an outer one.
const QStringList firstRowFields = {
    "ID_IN_INVOICES", "ID_CARDS", "ID_GOODS", "QUANTITY", "QUANTITY_DNMR", "PLACE_CAP", "PRICE", "PRICE_OUT", "NDS",
    "NDS_OUT", "ID_IMPORT_INVOICES_ROWS", "PLACE_CAP1", "COMMENTS", "CASH_SECTION"};

const QStringList goodsFields = {
    "CODE", "NAME", "NAME_NORM", "NDS", "UNITS", "ISLIVENEED", "ISRECEPTED", "MAXPERCENT", "DNMR", "PLACE_CAP",
    "ID_CURRENCIES", "ISPRIL", "ISPROTOCOL", "FORMPOS", "ID_GROUP_BAD_SERIES", "ID_GROUP_ASSORT", "MNN",
    "ISDISABLED", "OKDP", "ARTICLE", "BARCODE", "ISFLOATBARCODE", "ISPARTIAL_DISCOUNT", "ID_PRODUCERS",
    "ISWITHOUTBARCODE", "NAME_SMALL", "ISNARCOTIC", "BOX_TYPE", "MAXDISCOUNT", "VCODE", "EXCISE", "ALCOHOL",
    "LITRES", "PLACE_CAP1", "CODE_FLOAT"};

// Read twice: ga holds the settings for the row's storage, ga_all those with a null id_storage,
// which apply to all storages. Filters on the box look at ga first and fall back to ga_all.
const QStringList attrFields = {"ID_GOODS", "ID_STORAGE", "BOX", "MIN_QUANTITY", "MIN_PRICE",
                                     "MAX_PRICE", "ISREQUIRED", "MIN_LOT", "MIN_LOT_START"};

// Indexed by TCardsFilter::order. CardsOrderCaptions and partColumns follow the same numbering, so
// an entry added, moved or removed here needs the same change in both. Most entries end with
// iir.id, which gives rows with equal keys a fixed order.
const QStringList orderBy = {
    "order by CODE_GOODS,iir.ID_GOODS,date_doc_ii,number_doc_ii,iir.id",
    "order by name_goods,date_doc_ii,number_doc_ii",
    "order by date_doc_ii,time_doc_ii,iir.id",
    "order by date_doc_ii,number_doc_ii,iir.id",
    "order by date_doc_cards,time_doc_ii_sup,iir.ID",
    "order by date_doc_cards,number_doc_cards,iir.id",
    "order by CODE_DOC_REASONS,iir.ID",
    "order by CODE_DOC_REASONS_FIRST,iir.ID",
    "order by iir.ID",
    "order by iir.ID_CARDS,iir.ID",
    "order by SHELF_LIFE_CERTIFICATE_CARDS,iir.ID",
    "order by cards.BARCODE,iir.ID",
    "order by NAME_PRODUCERS,iir.ID",
    "order by CODE_GOODS,NAME_PRODUCERS,iir.ID",
    "order by ARTICLE_GOODS,NAME_GOODS,iir.ID",
    "order by BOX_TYPE_GOODS,NAME_GOODS,iir.ID",
    "order by SHELF_LIFE_CARDS,iir.ID",
    "order by NAME_STORAGE,NAME_GOODS,iir.ID",
    "order by NAME_STORAGE_FIRST,NAME_GOODS,iir.ID",
    "order by iir.REGDT"};

// The leading column of each order of orderBy; nulls sort first in both the whole order and
// the ranges. Left empty, read whole, where the value comes through an outer join or a subselect
// (the first invoice's date, the reasons' codes, the card's shelf lives and barcode, the producer,
// the first storage): the server cannot start from that column's index, so every range would read
// all the rows again.
QList<TCardsPartColumn> partColumns()
{
    // Exact marks a column whose bounds travel as text; see CardsPartValue. Of the columns below
    // only regdt needs it.
    const auto col = [](const char* Table, const char* Column, const char* Expr, bool Exact = false) {
        return TCardsPartColumn{QString::fromLatin1(Table), QString::fromLatin1(Column), QString::fromLatin1(Expr), Exact};
    };
    const TCardsPartColumn whole;
    // One entry per index of orderBy, naming just its first sort key. Orders 2 and 3 differ in the
    // second key, time or number, so both range over ii.date_doc. A wrong column here would make
    // the ranges disagree with the order by.
    return {col("goods", "code", "goods.code"),
            col("goods", "name", "goods.name"),
            col("in_invoices", "date_doc", "ii.date_doc"),
            col("in_invoices", "date_doc", "ii.date_doc"),
            whole,
            whole,
            whole,
            whole,
            col("in_invoices_rows", "id", "iir.id"),
            col("in_invoices_rows", "id_cards", "iir.id_cards"),
            whole,
            whole,
            whole,
            col("goods", "code", "goods.code"),
            col("goods", "article", "goods.article"),
            col("goods", "box_type", "goods.box_type"),
            whole,
            col("orgs", "name", "st.name"),
            whole,
            col("in_invoices_rows", "regdt", "iir.regdt", true)};
}

// Collects text and parameters into the caller's TCardsSql. It holds a reference to that object
// and an unowned pointer to the id array, so both must outlive it. The pointer may be null, in
// which case id sets are written without a tag.
class TSqlBuilder
{
public:
    TSqlBuilder(TCardsSql& Out, TIDArray* IDArr) : out(Out), ids(IDArr) {}
    void line(const QString& Text) { out.sql += Text + QStringLiteral("\r\n"); }
    // Names and values are two parallel lists: entry i of one belongs to entry i of the other, so
    // they are only to be extended together, through here.
    void param(const QString& Name, const QVariant& Value)
    {
        out.paramNames << Name;
        out.paramValues << Value;
    }
    void cond(const QString& Text) { line(Text); }
    void cond(const QString& Text, const QString& Name, const QVariant& Value)
    {
        line(Text);
        param(Name, Value);
    }
    // "like" with the text between "%" when Like, else "=" with the bare text.
    void textCond(const TCardsTextFilter& F, const QString& Before, const QString& After, const QString& Name)
    {
        // An empty filter adds neither text nor parameter. This is the reason callers can pass
        // their text filters without checking them.
        if (F.text.isEmpty())
            return;
        const QString op = F.like ? QStringLiteral(" like ") : QStringLiteral(" = ");
        // Before carries the marker %OP% at its end. For a series "A1" with like on, the line
        // becomes "and cards.seria like :seria" and the parameter "%A1%"; with like off it is "="
        // and "A1".
        QString text = Before;
        text.replace(QStringLiteral("%OP%"), op);
        line(text + After);
        param(Name, F.like ? u'%' + F.text + u'%' : F.text);
    }
    // A tree's id set: inline up to 100 ids, above that TEMP_IDS under the tag.
    QString idSet(const QString& Field, const QList<qint64>& Checked, const QString& Tag)
    {
        // The ids are stored under the same tag that the condition is built with; using different
        // tags would leave the condition looking at an empty set.
        if (ids && Checked.size() > TIDArray::MaxInlineIDs)
            ids->Add(0, Tag, Checked);
        return TTreeViewHelper::GenSQL(Field, Checked, ids ? Tag : QString()).trimmed();
    }
    // Picker id, else the name, else the tree (when checked, and unless SomeNotAll rules it out).
    void refCond(const TCardsRefFilter& F, const QString& IdCond, const QString& NameCond, const QString& NameParam,
                 const QString& TreeField, const QString& Tag, bool SomeNotAll)
    {
        // Exactly one of the three sources is used, in this order, so a picked id hides any text
        // or ticks left in the filter. Ids are written as numbers, while typed text goes in as a
        // parameter.
        if (F.id != 0)
            line(IdCond + QString::number(F.id));
        else if (!F.text.trimmed().isEmpty())
            cond(NameCond, NameParam, F.text);
        else if (!F.checked.isEmpty() && !(SomeNotAll && F.allChecked))
            line(QStringLiteral("and ") + idSet(TreeField, F.checked, Tag));
    }
    static QString yesNo(int Value, const QString& Yes, const QString& No) { return Value == 1 ? Yes : No; }

    TCardsSql& out;
    TIDArray* ids;
};

// Gives two columns for a quantity stored as numerator and denominator, one as text and one as a
// number. For Name BALANCE they are BALANCE_STRING and BALANCE_DBL. The text starts with a comma,
// so it can't be the first item of the select list.
QString ratioPair(const QString& Q, const QString& D, const QString& Name, bool Pow10)
{
    return QStringLiteral(",get_rational_norm_string(%1,%2,1,%3) as %4_STRING\r\n,get_rational_dbl(%1,%2,-6) as %4_DBL")
        .arg(Q, D, Pow10 ? QStringLiteral("1") : QStringLiteral("0"), Name);
}

// Writes the whole select list. Each piece after the first starts with its own comma, so pieces
// can be moved or dropped freely as long as the iir columns stay in front. The aliases used must
// all be declared in CardsFromClause.
void appendSelect(TSqlBuilder& b, const TCardsFilter& F, TDM* dm)
{
    // The alias serves both to address the table and to end the column names. The order by entries
    // and the grid rely on names made this way, such as DATE_DOC_II or NAME_GOODS.
    auto fields = [dm](const char* Table, const QStringList& Include, const char* Alias) {
        return u',' + dm->GetFieldsSQL(QString::fromLatin1(Table), Include, {}, QString::fromLatin1(Alias),
                                       QString::fromLatin1(Alias), true);
    };
    // Every column of the row except its own balance pair, which the balance columns below name.
    QStringList rowFields = dm->GetFieldsSQL(QStringLiteral("IN_INVOICES_ROWS"), {}, {}, QStringLiteral("iir"),
                                             QStringLiteral(" "), true)
                                .split(u',');
    // removeAll compares whole entries, so removing BALANCE leaves BALANCE_DNMR for the next line.
    // The match is exact, upper case and quotes included. Left in, the two would clash with
    // bal.BALANCE and bal.BALANCE_DNMR.
    rowFields.removeAll(QStringLiteral("IIR.\"BALANCE\""));
    rowFields.removeAll(QStringLiteral("IIR.\"BALANCE_DNMR\""));
    b.line(QStringLiteral("select ") + rowFields.join(u','));
    b.line(ratioPair(QStringLiteral("iir.quantity"), QStringLiteral("iir.quantity_dnmr"), QStringLiteral("QUANTITY"),
                     F.pow10AsDecimal));
    b.line(fields("IN_INVOICES", invoiceFields, "ii"));
    b.line(fields("CARDS", cardFields, "cards"));
    // The card's first invoice stands for the batch's own storage, supplier, basis, number and date.
    b.line(QStringLiteral(",ii_sup.id_orgs as ID_ORGS_CARDS,ii_sup.id_storage as ID_STORAGE_CARDS,"
                          "ii_sup.id_doc_reasons as ID_DOC_REASONS_CARDS,ii_sup.date_doc as DATE_DOC_CARDS,"
                          "ii_sup.number_doc as NUMBER_DOC_CARDS"));
    b.line(QStringLiteral(",rp.PRICE as PRICE_RP,rp.ID as ID_RP,rp.REG_DATE as REG_DATE_RP,rp.INPUT_DATE as INPUT_DATE_RP"));
    b.line(QStringLiteral(",bal.BALANCE,bal.BALANCE_DNMR"));
    b.line(ratioPair(QStringLiteral("bal.balance"), QStringLiteral("bal.balance_dnmr"), QStringLiteral("BALANCE"),
                     F.pow10AsDecimal));
    // The cast makes the division a floating point one: balance 5 with denominator 10 and price 20
    // gives 10, where whole-number division would give 0. A null denominator counts as 1. The next
    // two lines do the same with the selling and the purchase price.
    b.line(QStringLiteral(",cast(bal.BALANCE as double precision)/coalesce(bal.BALANCE_DNMR,1)*iir.price as BALANCE_SUMMARY_IN"));
    b.line(QStringLiteral(",cast(bal.BALANCE as double precision)/coalesce(bal.BALANCE_DNMR,1)*iir.price_out as BALANCE_SUMMARY_OUT"));
    b.line(QStringLiteral(",cast(bal.BALANCE as double precision)/coalesce(bal.BALANCE_DNMR,1)*cards.price as BALANCE_SUMMARY_SUP"));
    b.line(fields("IN_INVOICES", invoiceFields, "ii_sup"));
    b.line(fields("IN_INVOICES_ROWS", firstRowFields, "iir_sup"));
    b.line(fields("GOODS", goodsFields, "goods"));
    b.line(fields("GOODS_ATTRIBUTES", attrFields, "ga"));
    b.line(fields("GOODS_ATTRIBUTES", attrFields, "ga_all"));
    b.line(QStringLiteral(",(select cast(substring(list(ag.name) from 1 for 1000) as varchar(1000)) from assort_groups_goods agg "
                          "join assort_groups ag on agg.id_assort_groups = ag.id where agg.id_goods = goods.id) as ASSORT_GROUPS_LIST"));
    if (F.calcMarks) {
        // One line per mark. Joining text to null gives null, so coalesce drops each missing part
        // along with its comma: a mark with only barcode 123 gives "123," and the trim leaves
        // "123".
        b.line(QStringLiteral(",(select cast(list(trim(trailing ',' from coalesce(m.barcode || ',', '') || coalesce('SGTIN:' || m.sgtin || ',', '') "
                              "|| coalesce('SSCC:' || m.boxnumber, '')), ascii_char(13) || ascii_char(10)) as blob sub_type text) "
                              "from in_invoices_marks m where m.id_in_invoices_rows = iir.id) as MARKS_LIST"));
        // nullif turns a count of 0 into null, so rows without marks show an empty cell instead of
        // a zero.
        b.line(QStringLiteral(",nullif((select count(*) from in_invoices_marks where id_in_invoices_rows = iir.id),0) as MARKS_COUNT"));
    } else {
        // Typed nulls keep both columns in the result when marks aren't wanted, so the fields
        // exist either way and the two subselects per row are saved.
        b.line(QStringLiteral(",cast(null as blob sub_type text) as MARKS_LIST,cast(null as integer) as MARKS_COUNT"));
    }
    b.line(fields("PRODUCERS", {"NAME", "ID_COUNTRIES", "ADDRESS", "CODE", "INN", "KPP"}, "producers"));
    b.line(fields("COUNTRIES", {"CODE", "NAME", "CODE_ISO_NUM", "CODE_ISO_ALPHA2", "CODE_ISO_ALPHA3"}, "countries"));
    b.line(QStringLiteral(",o.name as NAME_ORGS,o.code as CODE_ORGS,o.code1 as CODE1_ORGS"));
    b.line(QStringLiteral(",o_sup.name as NAME_ORGS_FIRST,o_sup.code as CODE_ORGS_FIRST,o_sup.code1 as CODE1_ORGS_FIRST"));
    b.line(QStringLiteral(",st.name as NAME_STORAGE,st.code as CODE_STORAGE,st.code1 as CODE1_STORAGE,"
                          "st.is_wholesale as IS_WHOLESALE_STORAGE,st.id_parent_org as ID_PARENT_ORG_STORAGE"));
    // The storage's own setting wins; only when it is null is that of the parent organisation
    // read. The next line does the same for the formula.
    b.line(QStringLiteral(",coalesce(st.first_nacen_type,(select first_nacen_type from orgs where id = st.id_parent_org)) as FIRST_NACEN_TYPE"));
    b.line(QStringLiteral(",coalesce(st.first_perc_formula_gnvls,(select first_perc_formula_gnvls from orgs where id = st.id_parent_org)) as FIRST_PERC_FORMULA_GNVLS"));
    b.line(QStringLiteral(",st_sup.name as NAME_STORAGE_FIRST,st_sup.code as CODE_STORAGE_FIRST,st_sup.code1 as CODE1_STORAGE_FIRST"));
    const auto orgName = [](const QString& Field, const QString& As) {
        return QStringLiteral(",(select name from orgs where id = %1) as %2").arg(Field, As);
    };
    b.line(orgName(QStringLiteral("ii.id_orgs_source_of_finance"), QStringLiteral("NAME_SOURCE_OF_FINANCE")));
    b.line(orgName(QStringLiteral("ii_sup.id_orgs_source_of_finance"), QStringLiteral("NAME_SOURCE_OF_FINANCE_FIRST")));
    b.line(orgName(QStringLiteral("ii.id_orgs_consignor"), QStringLiteral("NAME_CONSIGNOR")));
    b.line(orgName(QStringLiteral("ii_sup.id_orgs_consignor"), QStringLiteral("NAME_CONSIGNOR_FIRST")));
    b.line(orgName(QStringLiteral("ii.id_orgs_agent"), QStringLiteral("NAME_AGENT")));
    b.line(orgName(QStringLiteral("ii_sup.id_orgs_agent"), QStringLiteral("NAME_AGENT_FIRST")));
    const auto reason = [](const QString& Column, const QString& Field, const QString& As) {
        return QStringLiteral(",(select %1 from doc_reasons where id = %2) as %3").arg(Column, Field, As);
    };
    b.line(reason(QStringLiteral("name"), QStringLiteral("ii.id_doc_reasons"), QStringLiteral("NAME_DOC_REASONS")));
    b.line(reason(QStringLiteral("code"), QStringLiteral("ii.id_doc_reasons"), QStringLiteral("CODE_DOC_REASONS")));
    b.line(reason(QStringLiteral("name"), QStringLiteral("ii_sup.id_doc_reasons"), QStringLiteral("NAME_DOC_REASONS_FIRST")));
    b.line(reason(QStringLiteral("code"), QStringLiteral("ii_sup.id_doc_reasons"), QStringLiteral("CODE_DOC_REASONS_FIRST")));
    b.line(reason(QStringLiteral("in_invoices_color"), QStringLiteral("ii_sup.id_doc_reasons"), QStringLiteral("IN_INVOICES_COLOR")));
    b.line(reason(QStringLiteral("in_invoices_color_font"), QStringLiteral("ii_sup.id_doc_reasons"),
                  QStringLiteral("IN_INVOICES_COLOR_FONT")));
    // Null id_storage selects the grade for all storages, the next line the grade for the row's
    // own storage. "first 1" is needed because a subselect used as a value fails if it returns
    // more than one row.
    b.line(QStringLiteral(",(select first 1 abc from goods_registries where id_goods = iir.id_goods and id_storage is null) as ABC"));
    b.line(QStringLiteral(",(select first 1 abc from goods_registries where id_goods = iir.id_goods and id_storage = ii.id_storage) as ABC_STORAGE"));
    b.line(QStringLiteral(",iir_b.isenabled as BlockIsEnabled,iir_b.regdt as block_regdt"));
    b.line(QStringLiteral(",cards_checked.id as ID_CARDS_CHECKED,cards_checked.regdt as DT_CARDS_CHECKED"));
    b.line(QStringLiteral(",(select name from certifiers where id = cards.id_certifiers) as NAME_CERTIFIERS"));
    b.line(QStringLiteral(",(select name from certifiers where id = cards.id_certifiers_analize) as NAME_CERTIFIERS_ANALIZE"));
    b.line(QStringLiteral(",bs.id as ID_BS,cbs.id as ID_CBS,cbs.bs_type as TYPE_BS,cbs.bs_typename as TYPENAME_BS,bs.seria as SERIA_BS"));
    b.line(QStringLiteral(",bs.name || iif(bs.form is not null,' ' || bs.form, '') as NAME_BS,bs.name_producers as NAME_PRODUCERS_BS"));
    b.line(QStringLiteral(",bsl.name as NAME_BSL,bs.param as PARAM_BS,bsl.date_doc as DATE_DOC_BSL,bsl.date_reg as DATE_REG_BSL,"
                          "bsl.descr as DESCR_BSL"));
    b.line(TDMPrices::GetAdvPricesInSQL(QStringLiteral("iir.id_cards")));
    b.line(TDMGoods::GetGoodsCodeGroupsNMSQL(QStringLiteral("goods.code"), QStringLiteral("goods_groups_code")));
    b.line(dm->Goods().GetGoodsGroupsNMAllSQL(QStringLiteral("goods.id"), QStringLiteral("goods_groups"), false));
    b.line(QStringLiteral(",(select name from orgs_groups where id = st.id_orgs_groups) as NAME_STORAGE_GROUP"));
    b.line(QStringLiteral(",(select name from orgs_groups where id = st.id_orgs_groups1) as NAME_STORAGE_GROUP1"));
    // No value is computed by the query for these columns. The casts fix the type of each field,
    // which a bare null would leave undefined, and the grid's default columns can bind to them.
    b.line(QStringLiteral(",cast(null as double precision) as PERCENT,cast(null as double precision) as PERCENT_FIRST,"
                          "cast(null as double precision) as PERCENT_IN,cast(null as double precision) as PERCENT_REGISTRY,"
                          "cast(null as double precision) as MAXPERCENT,cast(null as double precision) as MAXPERCENT_OPT"));
    b.line(QStringLiteral(",cast(null as numeric(18,4)) as MAXPRICE_OUT,cast(null as numeric(18,4)) as MAXPRICE_OUT_REG,"
                          "cast(null as varchar(50)) as BOX_TYPE_NAME"));
}

// Adds the conditions on the rejected series and on the processed mark. The excluded texts and
// isChecked count only while the block is active, so setting either alone doesn't change the
// query.
void appendBadSeriesBlock(TSqlBuilder& b, const TCardsFilter& F)
{
    if (!CardsBadSeriesBlockActive(F))
        return;
    const QStringList pieces = F.badSeriesNotParam.trimmed().isEmpty()
        ? QStringList()
        : F.badSeriesNotParam.split(QRegularExpression(QStringLiteral("[,;]")), Qt::SkipEmptyParts);
    // Each piece gets a numbered parameter: "письмо;отзыв" gives :bs_not_param0 with "%ПИСЬМО%"
    // and :bs_not_param1 with "%ОТЗЫВ%". Both sides are in upper case, so the comparison ignores
    // case. The conditions are joined by "and", so a row must contain none of the texts.
    for (int i = 0; i < pieces.size(); ++i) {
        const QString name = QStringLiteral("bs_not_param") + QString::number(i);
        b.cond(QStringLiteral("and upper(bs.param) not like :") + name, name, u'%' + pieces[i].toUpper() + u'%');
    }
    // Type 1 compares the letter's registration date, any other value its document date. Both
    // bounds are inclusive.
    const QString column = F.badSeriesDateType == 1 ? QStringLiteral("bsl.date_reg") : QStringLiteral("bsl.date_doc");
    if (F.minDateBadSeries.isValid())
        b.cond(QStringLiteral("and ") + column + QStringLiteral(">=:mindatebadseria"), QStringLiteral("mindatebadseria"),
               F.minDateBadSeries);
    if (F.maxDateBadSeries.isValid())
        b.cond(QStringLiteral("and ") + column + QStringLiteral("<=:maxdatebadseria"), QStringLiteral("maxdatebadseria"),
               F.maxDateBadSeries);
    if (F.isChecked == 1)
        b.cond(QStringLiteral("and cards_checked.id is not null"));
    else if (F.isChecked == 2)
        b.cond(QStringLiteral("and cards_checked.id is null"));
}

// Text that isn't a whole number gives 0, so a filter such as "abc" looks for a rate of 0 and
// raises no error. Callers leave out blank text beforehand.
int toIntOrZero(const QString& Text)
{
    bool ok = false;
    const int v = Text.trimmed().toInt(&ok);
    return ok ? v : 0;
}

} // namespace
} // namespace cardsFileQuery

// The captions are matched to orderBy by position alone: index 8, "Хронология оформления", sorts
// by iir.ID. Changing the order here without orderBy would sort by something else than the user
// chose.
QStringList CardsOrderCaptions()
{
    return {QStringLiteral("Код"), QStringLiteral("Наименование"), QStringLiteral("Дата,Время"),
            QStringLiteral("Дата,Номер"), QStringLiteral("Дата,Время первичные"), QStringLiteral("Дата,Номер первичные"),
            QStringLiteral("Основание"), QStringLiteral("Основание первичное"), QStringLiteral("Хронология оформления"),
            QStringLiteral("Номер карточки"), QStringLiteral("Срок действия сертификата"), QStringLiteral("Штрих-код"),
            QStringLiteral("Производитель"), QStringLiteral("Группа товара, производитель"), QStringLiteral("Артикул"),
            QStringLiteral("Ящик"), QStringLiteral("Срок годности на товар"), QStringLiteral("Склад, наименование"),
            QStringLiteral("Склад первичный, наиенование"), QStringLiteral("Последнее изменение")};
}

// Shared test for whether the rejected series filter takes part: either date or the switch is
// enough. The dates alone leave the joins outer, but a comparison with a null date is not true, so
// unmatched cards drop out then too.
bool CardsBadSeriesBlockActive(const TCardsFilter& Filter)
{
    return Filter.minDateBadSeries.isValid() || Filter.maxDateBadSeries.isValid() || Filter.filterBadSeries;
}

// The tables of the query and their aliases. Order matters, since a join may refer only to aliases
// already declared: cards before iir_sup, that before ii_sup, producers before countries. With
// BalanceOnDate the text contains :max_date, which the caller has to supply.
QString CardsFromClause(bool BalanceOnDate, bool InnerBadSeries)
{
    // Empty text leaves a plain "join" in the three lines below, so only cards linked to a
    // rejected series and its letter remain. With "left" the other rows stay and show nulls.
    const QString bsJoin = InnerBadSeries ? QString() : QStringLiteral("left");
    // The two procedures are joined with "left join ... on 1=1" because their arguments already
    // tie them to the row. The outer join keeps the row when a procedure returns nothing. The
    // registry price takes the first known date of production, first receipt and own invoice.
    QStringList l{
        QStringLiteral("from in_invoices_rows iir"),
        QStringLiteral("join in_invoices ii on iir.id_in_invoices = ii.id"),
        QStringLiteral("join goods on iir.id_goods = goods.id"),
        BalanceOnDate ? QStringLiteral("left join get_balances(iir.id,:max_date) bal on 1=1")
                      : QStringLiteral("left join in_invoices_rows_reg bal on iir.id=bal.id_in_invoices_rows"),
        QStringLiteral("left join cards on iir.id_cards = cards.id"),
        QStringLiteral("left join in_invoices_rows iir_sup on cards.id_in_invoices_rows = iir_sup.id"),
        QStringLiteral("left join in_invoices ii_sup on iir_sup.id_in_invoices = ii_sup.id"),
        QStringLiteral("join orgs st on ii.id_storage = st.id"),
        QStringLiteral("left join orgs o on ii.id_orgs = o.id"),
        QStringLiteral("left join orgs o_sup on ii_sup.id_orgs = o_sup.id"),
        QStringLiteral("left join orgs st_sup on ii_sup.id_storage = st_sup.id"),
        QStringLiteral("left join cards_checked on cards.id = cards_checked.id"),
        QStringLiteral("left join goods_attributes ga_all on iir.id_goods = ga_all.id_goods and ga_all.id_storage is null"),
        QStringLiteral("left join goods_attributes ga on iir.id_goods = ga.id_goods and ii.id_storage = ga.id_storage"),
        QStringLiteral("left join producers on cards.id_producers = producers.id"),
        QStringLiteral("left join countries on producers.id_countries = countries.id"),
        bsJoin + QStringLiteral(" join cards_bs cbs on cards.id = cbs.id_cards"),
        bsJoin + QStringLiteral(" join bad_series bs on bs.id = cbs.id_bad_series"),
        bsJoin + QStringLiteral(" join bad_s_letters bsl on bsl.id = bs.id_bad_s_letters"),
        QStringLiteral("left join Get_Registry_price(iir.id_goods,cards.id_producers,cards.barcode,cards.gtin,"
                       "coalesce(cards.date_producer_out,ii_sup.date_doc,ii.date_doc),goods.isliveneed) rp on 1=1"),
        QStringLiteral("left join in_invoices_rows_block iir_b on iir.id = iir_b.id")};
    return l.join(QStringLiteral("\r\n"));
}

// Firebird timestamps have four decimals of a second, QDateTime only three, so an exact bound is
// read as text. "2024-01-02 03:04:05.1234" is exactly 24 characters long, which is where
// varchar(24) comes from.
QString CardsPartValue(const TCardsPartColumn& Part, const QString& Value)
{
    return Part.exact ? QStringLiteral("cast(%1 as varchar(24))").arg(Value) : Value;
}

// The way back for CardsPartValue: the text bound is turned into a timestamp on the server, with
// all four decimals. The inner cast gives the parameter its text type. The two functions must keep
// the same length.
QString CardsPartBound(const TCardsPartColumn& Part, const QString& Param)
{
    return Part.exact ? QStringLiteral("cast(cast(%1 as varchar(24)) as timestamp)").arg(Param) : Param;
}

// Rows with a null in the leading column satisfy no "between", so a full read needs the Nulls form
// as well. The ranges include both ends, so neighbouring ones must not share a bound or its rows
// would come twice.
QString CardsPartCondition(const TCardsPartColumn& Part, bool Nulls)
{
    // Two statements rather than an "or", which would keep the server off the column's index.
    return Nulls ? QStringLiteral("and %1 is null").arg(Part.expr)
                 : QStringLiteral("and %1 between %2 and %3")
                       .arg(Part.expr, CardsPartBound(Part, QStringLiteral(":part_lo")),
                            CardsPartBound(Part, QStringLiteral(":part_hi")));
}

// Builds the complete statement for a filter. Every filter that isn't set adds nothing, so an
// empty one selects all rows. dm is used for the column lists; IDArr may be null. An internal
// invoice number that isn't a whole number ends the call with an exception; other unreadable
// numbers are skipped or taken as 0.
TCardsSql BuildCardsSQL(const TCardsFilter& F, TDM* dm, TIDArray* IDArr, bool ByParts)
{
    TCardsSql out;
    cardsFileQuery::TSqlBuilder b(out, IDArr);
    cardsFileQuery::appendSelect(b, F, dm);
    b.line(CardsFromClause(F.balanceDate.isValid(), F.filterBadSeries));
    // Same test as in the CardsFromClause call above, so the parameter exists exactly when the
    // text mentions it. The end of the day is passed so that movements during that day are
    // included in the balance.
    if (F.balanceDate.isValid())
        b.param(QStringLiteral("max_date"), F.balanceDate.endOfDay());
    // Gives every later condition something to follow, so each can start with "and" without
    // knowing whether it is the first.
    b.line(QStringLiteral("where true"));

    if (F.idInvoice != 0)
        b.cond(QStringLiteral("and ii.id=") + QString::number(F.idInvoice));
    static const char* const balances[] = {nullptr, "and bal.balance<>0", "and bal.balance=0", "and bal.balance<0"};
    // The range check keeps the null at index 0, which means "any balance", and values outside the
    // table from being used.
    if (F.balance >= 1 && F.balance <= 3)
        b.cond(QString::fromLatin1(balances[F.balance]));
    // The card's primary invoice: its internal or its supplier's dates and numbers.
    const QString dateCol = F.periodKind == 1 ? QStringLiteral("ii_sup.date_doc_orgs") : QStringLiteral("ii_sup.date_doc");
    if (F.minDate.isValid())
        b.cond(QStringLiteral("and ") + dateCol + QStringLiteral(">=:min_date_invoices"), QStringLiteral("min_date_invoices"), F.minDate);
    if (F.maxDate.isValid())
        b.cond(QStringLiteral("and ") + dateCol + QStringLiteral("<=:max_date_invoices"), QStringLiteral("max_date_invoices"), F.maxDate);
    // The supplier's number is text and compared as typed. The internal one is a whole number, so
    // "12a" is reported to the user here rather than failing on the server.
    if (!F.numberDoc.isEmpty()) {
        if (F.periodKind == 1) {
            b.cond(QStringLiteral("and ii_sup.number_doc_orgs=:number_doc_invoice"), QStringLiteral("number_doc_invoice"),
                   F.numberDoc);
        } else {
            const QString t = F.numberDoc.trimmed();
            // Starts as true because blank text takes 0 without calling toInt, which would
            // otherwise set it.
            bool ok = true;
            const int n = t.isEmpty() ? 0 : t.toInt(&ok);
            if (!ok)
                throw Exception(QStringLiteral("Номер внутренней накладной в фильтре указан некорректно (некорректное целое число)"));
            b.cond(QStringLiteral("and ii_sup.number_doc=:number_doc_invoice"), QStringLiteral("number_doc_invoice"), n);
        }
    }
    if (F.notPerebros)
        b.cond(QStringLiteral("and ii_sup.id_doc_reasons not in (select id from doc_reasons where invoice_type=1)"));
    // The financing source of the first invoice counts, and that of the row's own invoice only
    // when the first has none. The name search below uses the same order.
    if (F.finance.id != 0)
        b.cond(QStringLiteral("and coalesce(ii_sup.id_orgs_source_of_finance,ii.id_orgs_source_of_finance) = :id_finance"),
               QStringLiteral("id_finance"), F.finance.id);
    else if (!F.finance.text.trimmed().isEmpty())
        b.cond(QStringLiteral("and exists(select id from orgs where id = coalesce(ii_sup.id_orgs_source_of_finance,"
                              "ii.id_orgs_source_of_finance) and name containing :name_finance)"),
               QStringLiteral("name_finance"), F.finance.text);
    if (F.infoPreq == 1 || F.infoPreq == 2)
        b.cond(QStringLiteral("and coalesce(ii.info_preq,ii_sup.info_preq) is ") + (F.infoPreq == 1 ? QStringLiteral("not null") : QStringLiteral("null")));
    // Asking for a missing shelf life leaves out the range, since a null can't lie between two
    // dates and both together would find nothing. The certificate's shelf life below works the
    // same way.
    if (F.nullShelfLife)
        b.cond(QStringLiteral("and cards.shelf_life is null"));
    else {
        if (F.shelfFrom.isValid())
            b.cond(QStringLiteral("and cards.shelf_life >= :min_shelf_life"), QStringLiteral("min_shelf_life"), F.shelfFrom);
        if (F.shelfTo.isValid())
            b.cond(QStringLiteral("and cards.shelf_life <= :max_shelf_life"), QStringLiteral("max_shelf_life"), F.shelfTo);
    }
    if (F.nullShelfLifeCert)
        b.cond(QStringLiteral("and cards.shelf_life_certificate is null"));
    else {
        if (F.shelfCertFrom.isValid())
            b.cond(QStringLiteral("and cards.shelf_life_certificate >= :min_shelf_life_certificate"),
                   QStringLiteral("min_shelf_life_certificate"), F.shelfCertFrom);
        if (F.shelfCertTo.isValid())
            b.cond(QStringLiteral("and cards.shelf_life_certificate <= :max_shelf_life_certificate"),
                   QStringLiteral("max_shelf_life_certificate"), F.shelfCertTo);
    }
    b.textCond(F.codeGoods, QStringLiteral("and iir.id_goods in (select id from goods where code %OP%"), QStringLiteral(":code_goods)"),
               QStringLiteral("code_goods"));
    if (F.goods.id != 0)
        b.cond(QStringLiteral("and iir.id_goods = ") + QString::number(F.goods.id));
    else if (!F.goods.text.trimmed().isEmpty())
        b.cond(QStringLiteral("and goods.name containing :name_goods"), QStringLiteral("name_goods"), F.goods.text);
    if (F.producer.id != 0)
        b.cond(QStringLiteral("and cards.id_producers = ") + QString::number(F.producer.id));
    else if (!F.producer.text.trimmed().isEmpty())
        b.cond(QStringLiteral("and producers.name containing :name_producer"), QStringLiteral("name_producer"), F.producer.text);
    // The id form compares the parent directly. The name form needs the alias a for the parent, so
    // that producers.id_parent still means the joined producer of the row.
    if (F.producerParent.id != 0)
        b.cond(QStringLiteral("and exists(select id from producers where id=cards.id_producers and id_parent = ") +
               QString::number(F.producerParent.id) + u')');
    else if (!F.producerParent.text.trimmed().isEmpty())
        b.cond(QStringLiteral("and exists(select a.id from producers a where a.id = producers.id_parent and a.name containing "
                              ":name_producer_parent)"),
               QStringLiteral("name_producer_parent"), F.producerParent.text);
    if (F.producerCountry.id != 0)
        b.cond(QStringLiteral("and countries.id = ") + QString::number(F.producerCountry.id));
    else if (!F.producerCountry.text.trimmed().isEmpty())
        b.cond(QStringLiteral("and countries.name containing :name_country"), QStringLiteral("name_country"),
               F.producerCountry.text);
    b.textCond(F.seria, QStringLiteral("and cards.seria %OP%"), QStringLiteral(":seria"), QStringLiteral("seria"));
    // One scanned or typed code is looked for in three columns. The parameter is added once and
    // its name used three times; the parentheses keep the "or" from taking in the other
    // conditions.
    if (!F.barcode.text.isEmpty()) {
        const QString op = F.barcode.like ? QStringLiteral(" like ") : QStringLiteral(" = ");
        b.cond(QStringLiteral("and (cards.barcode%1:barcode or cards.GTIN%1:barcode or goods.barcode%1:barcode)").arg(op),
               QStringLiteral("barcode"), F.barcode.like ? u'%' + F.barcode.text + u'%' : F.barcode.text);
    }
    // The card filter takes digits only; compared as text so that "Похожее" can match a part.
    TCardsTextFilter card = F.card;
    // "№ 12-34" becomes "1234". If no digit is left the text is empty and textCond adds no
    // condition.
    card.text.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    b.textCond(card, QStringLiteral("and cast(iir.id_cards as varchar(20)) %OP%"), QStringLiteral(":id_cards"),
               QStringLiteral("id_cards"));
    // "Без ящиков": rows whose goods lie in no box.
    if (F.boxIndex == 1)
        b.cond(QStringLiteral("and coalesce(ga.box,ga_all.box) is null"));
    else if (F.boxIndex > 1)
        b.textCond(F.box, QStringLiteral("and coalesce(ga.box,ga_all.box) %OP%"), QStringLiteral(":nnbox"), QStringLiteral("nnbox"));
    // Value 1 accepts a mark set for the storage or for all storages. Value 2 needs both to be
    // unset; coalesce counts a missing settings row as 0, which a plain "=0" would not match.
    if (F.isRequired == 1)
        b.cond(QStringLiteral("and (ga.isrequired=1 or ga_all.isrequired=1)"));
    else if (F.isRequired == 2)
        b.cond(QStringLiteral("and (coalesce(ga.isrequired,0)=0 and coalesce(ga_all.isrequired,0)=0)"));
    if (F.boxType > 0)
        b.cond(QStringLiteral("and goods.box_type = ") + QString::number(F.boxType));
    // Filter values follow one scheme here and in flag: 1 means yes, 2 means no, anything else
    // leaves the condition out. This one tests whether a column is filled, flag whether it holds 1
    // or 0.
    const auto isNull = [&b](int Value, const QString& Column) {
        if (Value == 1 || Value == 2)
            b.cond(QStringLiteral("and ") + Column + (Value == 1 ? QStringLiteral(" is not null") : QStringLiteral(" is null")));
    };
    const auto flag = [&b](int Value, const QString& Column) {
        if (Value == 1 || Value == 2)
            b.cond(QStringLiteral("and ") + Column + (Value == 1 ? QStringLiteral(" = 1") : QStringLiteral(" = 0")));
    };
    isNull(F.sertif, QStringLiteral("cards.certificate"));
    flag(F.recepted, QStringLiteral("goods.isrecepted"));
    flag(F.needRecept, QStringLiteral("goods.isneedrecept"));
    isNull(F.analize, QStringLiteral("cards.analize"));
    isNull(F.regNumber, QStringLiteral("cards.reg_number"));
    flag(F.floatBarcode, QStringLiteral("goods.isfloatbarcode"));
    flag(F.liveNeed, QStringLiteral("goods.isliveneed"));
    flag(F.narcotic, QStringLiteral("goods.isnarcotic"));
    // A registry price counts if it was entered on the card or found by the registry procedure;
    // "no" therefore needs both to be missing.
    if (F.reestr == 1)
        b.cond(QStringLiteral("and (cards.price_registry is not NULL or rp.id is not null)"));
    else if (F.reestr == 2)
        b.cond(QStringLiteral("and cards.price_registry is null and rp.id is NULL"));
    flag(F.marking, QStringLiteral("cards.ismarking"));
    flag(F.individualOrder, QStringLiteral("cards.individual_order"));
    isNull(F.divNum, QStringLiteral("iir.quantity_dnmr"));
    // A decimal comma is accepted: "12,5" becomes 12.5. Unlike the price filters below, unreadable
    // text is not ignored but compared as 0.
    if (F.maxPercentIndex > 0) {
        bool ok = false;
        const double v = QString(F.maxPercent).replace(u',', u'.').trimmed().toDouble(&ok);
        b.cond(QStringLiteral("and goods.maxpercent = :maxpercent"), QStringLiteral("maxpercent"), ok ? v : 0.0);
    }
    if (!F.nds.trimmed().isEmpty())
        b.cond(QStringLiteral("and iir.NDS = :NDS"), QStringLiteral("NDS"), cardsFileQuery::toIntOrZero(F.nds));
    if (!F.ndsOut.trimmed().isEmpty())
        b.cond(QStringLiteral("and iir.NDS_out = :NDS_out"), QStringLiteral("NDS_out"), cardsFileQuery::toIntOrZero(F.ndsOut));
    // The helper returns one condition on id and code together. The checked groups are handed to
    // the id array only if a condition came back, as nothing would refer to them otherwise.
    if (F.goodsGroups.Count() > 0) {
        const QString groups = TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(
            QStringLiteral("goods.id"), QStringLiteral("goods.code"), F.goodsGroups, IDArr == nullptr);
        if (!groups.trimmed().isEmpty()) {
            b.cond(QStringLiteral("and ") + groups.trimmed());
            if (IDArr)
                IDArr->Add(&F.goodsGroups);
        }
    }
    // Ready-made text from the filter, placed after "and" without parentheses, so one containing
    // "or" has to bring its own. Its parameter names must differ from those used in this function.
    if (!F.codeSetsCondition.trimmed().isEmpty()) {
        b.cond(QStringLiteral("and ") + F.codeSetsCondition.trimmed());
        for (const auto& [name, value] : F.codeSetsParams)
            b.param(name, value);
    }
    // With every storage ticked the condition is left out, since the last argument is true and
    // each row has a storage through the inner join.
    b.refCond(F.storage, QStringLiteral("and ii.id_storage = "),
              QStringLiteral("and ii.id_storage in (select id from orgs where name containing :name_storage)"),
              QStringLiteral("name_storage"), QStringLiteral("ii.id_storage"), QStringLiteral("ListStorages"), true);
    if (!F.parentOrgs.isEmpty())
        b.cond(QStringLiteral("and ii.id_storage in (select id from orgs where ") +
               TTreeViewHelper::GenSQL(QStringLiteral("id_parent_org"), F.parentOrgs, QString()).trimmed() + u')');
    // Here the last argument is false, so a fully ticked tree still gives a condition. It leaves
    // out rows that have no first invoice, where ii_sup.id_storage is null.
    b.refCond(F.storageFirst, QStringLiteral("and ii_sup.id_storage = "),
              QStringLiteral("and exists(select id from orgs where id = ii_sup.id_storage and name containing :name_storage_first)"),
              QStringLiteral("name_storage_first"), QStringLiteral("ii_sup.id_storage"), QStringLiteral("ListStoragesFirst"), false);
    b.refCond(F.orgLast, QStringLiteral("and ii.id_orgs = "),
              QStringLiteral("and exists(select id from orgs where id = ii.id_orgs and name containing :name_org_last)"),
              QStringLiteral("name_org_last"), QStringLiteral("ii.id_orgs"), QStringLiteral("ListOrgsLast"), true);
    b.refCond(F.orgFirst, QStringLiteral("and ii_sup.id_orgs = "),
              QStringLiteral("and exists(select id from orgs where id = ii_sup.id_orgs and name containing :name_org_first)"),
              QStringLiteral("name_org_first"), QStringLiteral("ii_sup.id_orgs"), QStringLiteral("ListOrgsFirst"), false);
    b.refCond(F.docReasonFirst, QStringLiteral("and ii_sup.id_doc_reasons = "),
              QStringLiteral("and exists(select id from doc_reasons where id = ii_sup.id_doc_reasons and name containing :name_doc_reason_first)"),
              QStringLiteral("name_doc_reason_first"), QStringLiteral("ii_sup.id_doc_reasons"), QStringLiteral("ListDocReasonsSup"), false);
    b.refCond(F.docReasonLast, QStringLiteral("and ii.id_doc_reasons = "),
              QStringLiteral("and exists(select id from doc_reasons where id = ii.id_doc_reasons and name containing :name_doc_reason_last)"),
              QStringLiteral("name_doc_reason_last"), QStringLiteral("ii.id_doc_reasons"), QStringLiteral("ListDocReasonsLast"), true);
    // Goods can belong to several assortment groups, hence exists rather than a join, which would
    // repeat the row for each group. %s marks the place of the id list. The tag is used only when
    // there is an array to hold the ids.
    if (!F.assortGroups.isEmpty()) {
        const QString tag = QStringLiteral("ListAssortGroups");
        if (IDArr && F.assortGroups.size() > TIDArray::MaxInlineIDs)
            IDArr->Add(0, tag, F.assortGroups);
        b.cond(QStringLiteral("and ") +
               TTreeViewHelper::GenSQL(QStringLiteral("exists(select id_assort_groups from assort_groups_goods where "
                                                      "id_goods=goods.id and id_assort_groups %s)"),
                                       QString(), F.assortGroups, IDArr ? tag : QString())
                   .trimmed());
    }
    cardsFileQuery::appendBadSeriesBlock(b, F);
    // Empty or unreadable text adds no condition, so one of the two limits can be left blank.
    // "99,90" is read as 99.9. Both limits are inclusive.
    const auto price = [&b](const QString& Text, const QString& Cond, const QString& Name) {
        bool ok = false;
        const double v = QString(Text).replace(u',', u'.').trimmed().toDouble(&ok);
        if (ok)
            b.cond(Cond, Name, v);
    };
    price(F.minPriceOut, QStringLiteral("and iir.price_out >= :min_price_out"), QStringLiteral("min_price_out"));
    price(F.maxPriceOut, QStringLiteral("and iir.price_out <= :max_price_out"), QStringLiteral("max_price_out"));
    // An index out of range is moved to the nearest valid one, -1 to 0 and 50 to 19, so the
    // lookups below find an entry.
    const int order = qBound(0, F.order, int(cardsFileQuery::orderBy.size()) - 1);
    if (ByParts) {
        // Returned in out.part so that the caller knows which column to split. An empty part means
        // this order is read whole and the statement has no range, even though ByParts was asked
        // for.
        out.part = cardsFileQuery::partColumns().value(order);
        if (!out.part.isEmpty())
            b.line(CardsPartCondition(out.part, false));
    }
    // Kept in a ranged read as well: each range comes sorted, so ranges taken in ascending order
    // give the same sequence as the whole query.
    b.line(cardsFileQuery::orderBy.value(order));
    return out;
}
