/*
 * Finds goods batches by a typed code and fills a client dataset with them, together with
 * analogues from the same goods group. CardsQuery opens its own connection, reads the settings and
 * lets BuildCardsQuery assemble one Firebird execute block from a column list, a filter and a
 * shared set of joins. The fetched rows are held in memory until numberRows has given them their
 * ORDER_FIELD. They are then stored in the order fetched, so the wanted order lies in that field
 * alone. The optional control object carries the connection's ID and row count out to the caller
 * and the stop request in.
 */
#include "journals/CardsQuery.h"

#include "core/Exception.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFibMeta.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "shell/MyDBIniUnit.h"

#include <QFile>

#include <QDateTime>
#include <QElapsedTimer>
#include <QStringList>
#include <algorithm>
#include <limits>
#include <numeric>
#include <vector>

namespace cardsQuery {
namespace {

// One output column of the block: its name, declared type and selected expression (empty for
// the columns the body sets). Names are cut to 31 characters, as the column lists name them.
struct TColumn
{
    QString Name;
    QString Type;
    // Must use the table aliases set up in fromClause, since it is pasted into the select list of
    // the main and the analogue query alike.
    QString Expr;
};

using TColumns = std::vector<TColumn>;

// Adds columns that keep the table's own type, so a changed column width in the database carries
// over to the block's output. The suffix keeps equal names from different tables apart, and the
// result is cut to 31 characters: ID_ORGS_SOURCE_OF_FINANCE with II_SUP would have 32 and becomes
// ID_ORGS_SOURCE_OF_FINANCE_II_SU. Two long names that differ just at the end could therefore
// collide.
void tableColumns(TColumns& Out, const QString& Table, const QString& Alias, const QString& Suffix,
                    const QStringList& Columns)
{
    for (const QString& c : Columns)
        Out.push_back({(Suffix.isEmpty() ? c : c + u'_' + Suffix).left(31), QStringLiteral("type of column %1.%2").arg(Table, c),
                       Alias + u'.' + c});
}

// Used twice, for the batch's own invoice (suffix II) and for the supply invoice behind its card
// (suffix II_SUP), so one name added here gives two output columns. NUMBER_FACT_ORGS stays out of
// the list because the batch's own invoice returns it without a suffix.
const QStringList& invoiceColumns()
{
    static const QStringList list = {
        QStringLiteral("ID"), QStringLiteral("NUMBER_DOC_ORGS"), QStringLiteral("ID_STORAGE"),
        QStringLiteral("ID_DOC_REASONS"), QStringLiteral("ID_ORGS"), QStringLiteral("ID_ORGS_CONSIGNOR"),
        QStringLiteral("ID_ORGS_SOURCE_OF_FINANCE"), QStringLiteral("ID_ORGS_AGENT"),
        QStringLiteral("ID_IN_ORGS_CONTRACTS"), QStringLiteral("NUMBER_DOC"), QStringLiteral("DATE_DOC"),
        QStringLiteral("DATE_DOC_ORGS"), QStringLiteral("DATE_FACT_ORGS"), QStringLiteral("PAY_DEADLINE"),
        QStringLiteral("DATE_SHIPPING"), QStringLiteral("INFO_ORG"), QStringLiteral("INFO_STORAGE"),
        QStringLiteral("INFO_REASON"), QStringLiteral("INFO_PREQ"), QStringLiteral("DOC_STATUS")};
    return list;
}

// Relies on the denominator's column being named after the quantity's with _dnmr added: bal and
// balance give get_rational_norm_string(bal.balance,bal.balance_dnmr,1,0), with the last argument
// 1 when Pow10 is set.
QString rationalString(const QString& Alias, const QString& Quantity, bool Pow10)
{
    return QStringLiteral("get_rational_norm_string(%1.%2,%1.%2_dnmr,1,%3)")
        .arg(Alias, Quantity, Pow10 ? QStringLiteral("1") : QStringLiteral("0"));
}

// A subquery by id instead of one more join: an empty or unknown id gives a null name and the
// batch stays in the result.
QString nameOf(const QString& Table, const QString& Column, const QString& Id)
{
    return QStringLiteral("(select %1 from %2 where id = %3)").arg(Column, Table, Id);
}

// Groups 2 to 15 of the list: the selected columns.
TColumns selectedColumns(bool Pow10)
{
    // The order of the pushes is the order of the output columns. Names must be unique, as they
    // become the block's output variables, and some are relied on elsewhere: numberRows sorts by
    // NAME_GOODS, PRICE_OUT, DATE_DOC_II and ID, the contract test reads ID_GOODS and
    // BARCODE_CARDS, and the free-choice row fills NAME_GOODS and DNMR_GOODS.
    TColumns c;
    const QString iir = QStringLiteral("in_invoices_rows");
    tableColumns(c, iir, QStringLiteral("iir"), QString(),
                   {QStringLiteral("ID"), QStringLiteral("ID_IN_INVOICES"), QStringLiteral("ID_CARDS"),
                    QStringLiteral("ID_GOODS"), QStringLiteral("QUANTITY"), QStringLiteral("QUANTITY_DNMR")});
    c.push_back({QStringLiteral("QUANTITY_STRING"), QStringLiteral("varchar(100)"),
                 rationalString(QStringLiteral("iir"), QStringLiteral("quantity"), Pow10)});
    tableColumns(c, iir, QStringLiteral("iir"), QString(),
                   {QStringLiteral("PLACE_CAP"), QStringLiteral("PLACE_CAP1"), QStringLiteral("PRICE")});
    // Price of one part of a divisible pack: a price of 100 with a denominator of 10 gives 10. The
    // nullif and coalesce pair turns a zero or null denominator into 1, which avoids a division by
    // zero and leaves the price whole.
    c.push_back({QStringLiteral("PRICE_DNMR"), QStringLiteral("numeric(18,4)"),
                 QStringLiteral("iir.price_out / coalesce(nullif(goods.dnmr, 0), 1)")});
    tableColumns(c, iir, QStringLiteral("iir"), QString(),
                   {QStringLiteral("PRICE_OUT"), QStringLiteral("NDS"), QStringLiteral("NDS_OUT"),
                    QStringLiteral("COMMENTS")});

    const QString ii = QStringLiteral("in_invoices");
    tableColumns(c, ii, QStringLiteral("ii"), QStringLiteral("II"), invoiceColumns());
    c.push_back({QStringLiteral("NUMBER_FACT_ORGS"), QStringLiteral("type of column in_invoices.NUMBER_FACT_ORGS"),
                 QStringLiteral("ii.NUMBER_FACT_ORGS")});

    tableColumns(
        c, QStringLiteral("cards"), QStringLiteral("cards"), QStringLiteral("CARDS"),
        {QStringLiteral("ID_IN_INVOICES_ROWS"), QStringLiteral("PRICE_FIRST"), QStringLiteral("PRICE_REGISTRY"),
         QStringLiteral("ID_PRODUCERS"), QStringLiteral("ID_CERTIFIERS"), QStringLiteral("ID_CERTIFIERS_ANALIZE"),
         QStringLiteral("PRICE"), QStringLiteral("ID_ORGS"), QStringLiteral("ID_DOC_REASONS"),
         QStringLiteral("ID_STORAGE"), QStringLiteral("CERTIFICATE"), QStringLiteral("ANALIZE"),
         QStringLiteral("DATE_CERTIFICATE"), QStringLiteral("DATE_ANALIZE"), QStringLiteral("CUSTOMS_DECLARATION"),
         QStringLiteral("DATE_PASSPORT"), QStringLiteral("PASSPORT"), QStringLiteral("GRADE"),
         QStringLiteral("ARTICLE_CARD"), QStringLiteral("REG_NUMBER"), QStringLiteral("ACTION_LAB"),
         QStringLiteral("SHELF_LIFE"), QStringLiteral("DATE_DOC"), QStringLiteral("NUMBER_DOC"),
         QStringLiteral("DATE_PRODUCER_OUT"), QStringLiteral("GTIN"), QStringLiteral("GOST"), QStringLiteral("SERIA"),
         QStringLiteral("NAME_PRODUCER_ORIGINAL"), QStringLiteral("NAME_CERTIFIER_ORIGINAL"),
         QStringLiteral("NAME_ANALIZER_ORIGINAL"), QStringLiteral("NAME_COUNTRY_ORIGINAL"), QStringLiteral("NDS"),
         QStringLiteral("BARCODE")});
    c.push_back({QStringLiteral("ISMARKING_CARDS"), QStringLiteral("smallint"), QStringLiteral("cards.ISMARKING")});
    tableColumns(c, QStringLiteral("cards"), QStringLiteral("cards"), QStringLiteral("CARDS"),
                   {QStringLiteral("INDIVIDUAL_ORDER")});
    tableColumns(c, QStringLiteral("cards"), QStringLiteral("cards"), QString(),
                   {QStringLiteral("SHELF_LIFE_CERTIFICATE"), QStringLiteral("NAME_ORIGINAL")});

    // The registry procedure's outputs (no "type of column" for a procedure).
    const QString s = QStringLiteral("varchar(1000)");
    const std::vector<std::pair<QString, QString>> rp = {
        {QStringLiteral("PRICE"), QStringLiteral("numeric(18,4)")}, {QStringLiteral("NAME"), s},
        {QStringLiteral("FORM"), s}, {QStringLiteral("NAME_PRODUCER"), s}, {QStringLiteral("NAME_PRODUCER_COUNTRY"), s},
        {QStringLiteral("NAME_OWNER"), s}, {QStringLiteral("NAME_OWNER_COUNTRY"), s}, {QStringLiteral("NAME_PACKER"), s},
        {QStringLiteral("NAME_PACKER_COUNTRY"), s}, {QStringLiteral("NAME_ISSUING_CONTROL"), s},
        {QStringLiteral("NAME_ISSUING_CONTROL_COUNTRY"), s}, {QStringLiteral("MNN"), s},
        {QStringLiteral("ID"), QStringLiteral("bigint")}, {QStringLiteral("PLACE_CAP"), QStringLiteral("integer")},
        {QStringLiteral("CODE"), QStringLiteral("varchar(100)")}, {QStringLiteral("REG_DATE"), QStringLiteral("date")},
        {QStringLiteral("INPUT_DATE"), QStringLiteral("date")}, {QStringLiteral("ISPRIMARY_PACK"), QStringLiteral("smallint")},
        {QStringLiteral("NAME_SOURCE"), s}, {QStringLiteral("REG_NUMBER"), QStringLiteral("varchar(100)")},
        {QStringLiteral("ORDER_NUMBER"), QStringLiteral("varchar(100)")}, {QStringLiteral("DATE_START"), QStringLiteral("date")},
        {QStringLiteral("DATE_END"), QStringLiteral("date")}};
    // The outputs take the suffix _RP, with one exception in the naming: the procedure's FORM
    // comes out as FOR_RP, so readers of the dataset must ask for that name.
    for (const auto& [name, type] : rp)
        c.push_back({(name == QStringLiteral("FORM") ? QStringLiteral("FOR") : name) + QStringLiteral("_RP"), type,
                     QStringLiteral("rp.") + name});

    tableColumns(c, QStringLiteral("in_invoices_rows_reg"), QStringLiteral("bal"), QString(),
                   {QStringLiteral("BALANCE"), QStringLiteral("BALANCE_DNMR")});
    c.push_back({QStringLiteral("BALANCE_STRING"), QStringLiteral("varchar(100)"),
                 rationalString(QStringLiteral("bal"), QStringLiteral("balance"), Pow10)});

    tableColumns(c, iir, QStringLiteral("iir_sup"), QStringLiteral("IIR_SUP"),
                   {QStringLiteral("ID"), QStringLiteral("ID_IN_INVOICES"), QStringLiteral("ID_CARDS"),
                    QStringLiteral("ID_GOODS"), QStringLiteral("QUANTITY"), QStringLiteral("QUANTITY_DNMR")});
    c.push_back({QStringLiteral("QUANTITY_STRING_IIR_SUP"), QStringLiteral("varchar(100)"),
                 rationalString(QStringLiteral("iir_sup"), QStringLiteral("quantity"), Pow10)});
    tableColumns(c, iir, QStringLiteral("iir_sup"), QStringLiteral("IIR_SUP"),
                   {QStringLiteral("PRICE"), QStringLiteral("PRICE_OUT"), QStringLiteral("PLACE_CAP"),
                    QStringLiteral("PLACE_CAP1"), QStringLiteral("NDS"), QStringLiteral("NDS_OUT"),
                    QStringLiteral("COMMENTS")});

    tableColumns(c, ii, QStringLiteral("ii_sup"), QStringLiteral("II_SUP"), invoiceColumns());
    tableColumns(c, ii, QStringLiteral("ii_sup"), QStringLiteral("II_SUP"), {QStringLiteral("NUMBER_FACT_ORGS")});

    const QString goods = QStringLiteral("goods");
    tableColumns(c, goods, goods, QStringLiteral("GOODS"),
                   {QStringLiteral("INFO"), QStringLiteral("ARTICLE"), QStringLiteral("ID_PRODUCERS"),
                    QStringLiteral("UNITS"), QStringLiteral("MAXPERCENT"), QStringLiteral("DNMR"),
                    QStringLiteral("PLACE_CAP"), QStringLiteral("PLACE_CAP1")});
    c.push_back({QStringLiteral("MAX_DISCOUNT_GOODS"), QStringLiteral("type of column goods.MAXDISCOUNT"),
                 QStringLiteral("goods.MAXDISCOUNT")});
    tableColumns(c, goods, goods, QStringLiteral("GOODS"),
                   {QStringLiteral("VCODE"), QStringLiteral("CODE"), QStringLiteral("EXCISE"), QStringLiteral("ALCOHOL"),
                    QStringLiteral("LITRES"), QStringLiteral("CODE_FLOAT"), QStringLiteral("NAME"),
                    QStringLiteral("NAME_ENGLISH"), QStringLiteral("NDS")});
    for (const QString& flag : {QStringLiteral("ISLIVENEED"), QStringLiteral("ISRECEPTED"), QStringLiteral("ISPRIL"),
                                QStringLiteral("ISPROTOCOL")})
        c.push_back({flag + QStringLiteral("_GOODS"), QStringLiteral("smallint"), QStringLiteral("goods.") + flag});
    tableColumns(c, goods, goods, QStringLiteral("GOODS"),
                   {QStringLiteral("FORMPOS"), QStringLiteral("MNN")});
    c.push_back({QStringLiteral("ISDISABLED_GOODS"), QStringLiteral("smallint"), QStringLiteral("goods.ISDISABLED")});
    tableColumns(c, goods, goods, QStringLiteral("GOODS"), {QStringLiteral("OKDP"), QStringLiteral("BARCODE")});
    for (const QString& flag : {QStringLiteral("ISFLOATBARCODE"), QStringLiteral("ISPARTIAL_DISCOUNT"),
                                QStringLiteral("ISWITHOUTBARCODE")})
        c.push_back({flag + QStringLiteral("_GOODS"), QStringLiteral("smallint"), QStringLiteral("goods.") + flag});
    tableColumns(c, goods, goods, QStringLiteral("GOODS"), {QStringLiteral("NAME_SMALL")});
    c.push_back({QStringLiteral("ISNARCOTIC_GOODS"), QStringLiteral("smallint"), QStringLiteral("goods.ISNARCOTIC")});
    tableColumns(c, goods, goods, QStringLiteral("GOODS"), {QStringLiteral("BOX_TYPE"), QStringLiteral("TAG1162")});
    for (const QString& flag : {QStringLiteral("ISNEEDRECEPT"), QStringLiteral("ISPRECURSOR")})
        c.push_back({flag + QStringLiteral("_GOODS"), QStringLiteral("smallint"), QStringLiteral("goods.") + flag});

    const QStringList gaColumns = {QStringLiteral("ID"), QStringLiteral("ID_STORAGE"), QStringLiteral("MIN_QUANTITY"),
                                   QStringLiteral("MIN_PRICE"), QStringLiteral("MAX_PRICE"), QStringLiteral("BOX"),
                                   QStringLiteral("MIN_LOT"), QStringLiteral("MIN_LOT_START"),
                                   QStringLiteral("ISREQUIRED")};
    tableColumns(c, QStringLiteral("goods_attributes"), QStringLiteral("ga"), QStringLiteral("GA"), gaColumns);
    tableColumns(c, QStringLiteral("goods_attributes"), QStringLiteral("ga_all"), QStringLiteral("GA_ALL"), gaColumns);
    // Shows the storage's own box, a slash, then the box set for all storages. In SQL, joining
    // text with a null gives null, hence the coalesce on both sides: A1 with no general box gives
    // "A1/", and no box at all gives "/".
    c.push_back({QStringLiteral("BOX_TEXT"), QStringLiteral("varchar(50)"),
                 QStringLiteral("coalesce(ga.box,'')||'/'||coalesce(ga_all.box,'')")});

    tableColumns(c, QStringLiteral("producers"), QStringLiteral("producers"), QStringLiteral("PRODUCERS"),
                   {QStringLiteral("ID"), QStringLiteral("ID_COUNTRIES"), QStringLiteral("INN"), QStringLiteral("KPP"),
                    QStringLiteral("ID_PARENT"), QStringLiteral("NAME"), QStringLiteral("ADDRESS"),
                    QStringLiteral("ISPARENT")});
    c.push_back({QStringLiteral("NAME_COUNTRIES"), QStringLiteral("type of column countries.NAME"),
                 QStringLiteral("countries.NAME")});

    const QString orgName = QStringLiteral("type of column orgs.NAME");
    c.push_back({QStringLiteral("NAME_ORGS"), orgName, nameOf(QStringLiteral("orgs"), QStringLiteral("name"), QStringLiteral("ii.id_orgs"))});
    c.push_back({QStringLiteral("NAME_ORGS_SUP"), orgName,
                 nameOf(QStringLiteral("orgs"), QStringLiteral("name"), QStringLiteral("ii_sup.id_orgs"))});
    c.push_back({QStringLiteral("NAME_STORAGE_SUP"), orgName,
                 nameOf(QStringLiteral("orgs"), QStringLiteral("name"), QStringLiteral("ii_sup.id_storage"))});
    c.push_back({QStringLiteral("NAME_SOURCE_OF_FINANCE"), orgName,
                 nameOf(QStringLiteral("orgs"), QStringLiteral("name"), QStringLiteral("ii.id_orgs_source_of_finance"))});
    c.push_back({QStringLiteral("NAME_SOURCE_OF_FINANCE_SUP"), orgName,
                 nameOf(QStringLiteral("orgs"), QStringLiteral("name"), QStringLiteral("ii_sup.id_orgs_source_of_finance"))});
    // Two invoices times two columns make four outputs: NAME_DOC_REASONS, CODE_DOC_REASONS and the
    // same pair with _SUP.
    for (const auto& [suffix, alias] : {std::pair{QString(), QStringLiteral("ii")}, std::pair{QStringLiteral("_SUP"), QStringLiteral("ii_sup")}}) {
        for (const QString& col : {QStringLiteral("NAME"), QStringLiteral("CODE")})
            c.push_back({col + QStringLiteral("_DOC_REASONS") + suffix, QStringLiteral("type of column doc_reasons.") + col,
                         nameOf(QStringLiteral("doc_reasons"), col, alias + QStringLiteral(".id_doc_reasons"))});
    }

    // The storage's own setting wins, and its parent organisation's value is taken when that is
    // null. If neither is set the output stays null. The single arg call fills both places where
    // the column name stands.
    for (const QString& col : {QStringLiteral("FIRST_NACEN_TYPE"), QStringLiteral("FIRST_PERC_FORMULA_GNVLS")})
        c.push_back({col, QStringLiteral("type of column orgs.") + col,
                     QStringLiteral("coalesce(st.%1,(select %1 from orgs where id = st.id_parent_org))").arg(col)});
    c.push_back({QStringLiteral("NAME_STORAGE"), orgName, QStringLiteral("st.NAME")});
    c.push_back({QStringLiteral("CODE_STORAGE"), QStringLiteral("type of column orgs.CODE"), QStringLiteral("st.CODE")});
    c.push_back({QStringLiteral("CODE1_STORAGE"), QStringLiteral("type of column orgs.CODE1"), QStringLiteral("st.CODE1")});
    c.push_back({QStringLiteral("IS_WHOLESALE_STORAGE"), QStringLiteral("smallint"), QStringLiteral("st.IS_WHOLESALE")});
    c.push_back({QStringLiteral("ID_PARENT_ORG_STORAGE"), QStringLiteral("TID"), QStringLiteral("st.ID_PARENT_ORG")});

    c.push_back({QStringLiteral("ID_BS"), QStringLiteral("TID"), QStringLiteral("bs.id")});
    c.push_back({QStringLiteral("ID_CBS"), QStringLiteral("TID"), QStringLiteral("cbs.id")});
    c.push_back({QStringLiteral("TYPE_BS"), QStringLiteral("type of column cards_bs.BS_TYPE"), QStringLiteral("cbs.bs_type")});
    c.push_back({QStringLiteral("TYPENAME_BS"), QStringLiteral("type of column cards_bs.BS_TYPENAME"),
                 QStringLiteral("cbs.bs_typename")});
    for (const QString& col : {QStringLiteral("SERIA"), QStringLiteral("NAME"), QStringLiteral("NAME_PRODUCERS")})
        c.push_back({col + QStringLiteral("_BS"), QStringLiteral("type of column bad_series.") + col, QStringLiteral("bs.") + col});
    c.push_back({QStringLiteral("NAME_BSL"), QStringLiteral("type of column bad_s_letters.NAME"), QStringLiteral("bsl.name")});
    c.push_back({QStringLiteral("PARAM_BS"), QStringLiteral("type of column bad_series.PARAM"), QStringLiteral("bs.param")});
    for (const QString& col : {QStringLiteral("DATE_DOC"), QStringLiteral("DATE_REG"), QStringLiteral("DESCR")})
        c.push_back({col + QStringLiteral("_BSL"), QStringLiteral("type of column bad_s_letters.") + col,
                     QStringLiteral("bsl.") + col});

    c.push_back({QStringLiteral("BADTYPE"), QStringLiteral("smallint"), QStringLiteral("cast(0 as smallint)")});
    // Null when the batch has no row in in_invoices_rows_block, which is different from a stored
    // 0.
    c.push_back({QStringLiteral("BLOCKISENABLED"), QStringLiteral("smallint"),
                 QStringLiteral("(select IsEnabled from in_invoices_rows_block where id = iir.id)")});
    return c;
}

// The filter condition of a code type with its declared parameter and value.
struct TFilter
{
    // Starts with " and ", as it is appended to a where clause that already holds 1=1 and perhaps
    // the storage and balance conditions.
    QString Condition;
    QStringList Declarations;
    QVariantMap Params;
};

// Text that is not a whole number, or is too large for 64 bits, becomes 0: " 42 " gives 42 and
// "12a" gives 0. The barcode filter takes 0 to mean that there is no goods ID to look for.
qint64 int64(const QString& Text)
{
    bool ok = false;
    const qint64 v = Text.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// Accepts a comma or a point as the decimal sign, so "12,50" gives 12.5. Unreadable text becomes
// 0, which makes the price filters look for a zero price instead of failing.
double number(QString Text)
{
    Text = Text.trimmed().replace(u',', u'.');
    bool ok = false;
    const double v = Text.toDouble(&ok);
    return ok ? v : 0.0;
}

// Stars and spaces become %, and the pattern is open at both ends, so "abc 50" turns into
// "%ABC%50%" and finds both words in that order with anything between them. It is upper-cased
// because the conditions compare it with upper(...) of the column. An underscore is left as it is
// and still matches any one character in SQL.
QString likePattern(const QString& Code)
{
    QString p = Code;
    p.replace(u'*', u'%').replace(u' ', u'%');
    if (!p.startsWith(u'%'))
        p.prepend(u'%');
    if (!p.endsWith(u'%'))
        p.append(u'%');
    return p.toUpper();
}

// Turns the code type and typed text into one condition. The text travels as a parameter value and
// is not pasted into the statement, so quotes in it cannot break the SQL. An enum value without a
// case gives an empty condition, which would leave the query unfiltered, so a new code type needs
// its case here as well as a change to the range checks.
TFilter filter(TCodeTypeEnum Type, const QString& Code, const TCardsQuerySettings& Settings)
{
    TFilter f;
    // Firebird takes outside parameters of an execute block in its header alone. The declaration
    // "P_X type = :P_X" binds the value there, and the body then uses :P_X as a variable, as often
    // as it likes. Declaration and value are added together so that neither can be forgotten.
    const auto param = [&f](const QString& Name, const QString& Type, const QVariant& Value) {
        f.Declarations << QStringLiteral("%1 %2 = :%1").arg(Name, Type);
        f.Params.insert(Name, Value);
    };
    switch (Type) {
    case TCodeTypeEnum::ctID_GOODS:
        f.Condition = QStringLiteral(" and iir.id_goods=:P_ID_GOODS");
        param(QStringLiteral("P_ID_GOODS"), QStringLiteral("TID"), int64(Code));
        break;
    case TCodeTypeEnum::ctCodeGoods:
        f.Condition = QStringLiteral(" and goods.code containing :P_CODE_GOODS");
        param(QStringLiteral("P_CODE_GOODS"), QStringLiteral("varchar(300)"), Code);
        break;
    case TCodeTypeEnum::ctBarcode: {
        const bool like = Code.contains(u'*') || Code.contains(u'%');
        // The bracket opened here is closed after the optional goods ID test below. Without it the
        // "or" parts would slip past the storage and balance conditions joined by "and". A star or
        // percent sign in the code switches from equality to like.
        f.Condition = like ? QStringLiteral(" and (cards.barcode like :P_BARCODE or cards.GTIN like :P_BARCODE or "
                                            "goods.barcode like :P_BARCODE")
                           : QStringLiteral(" and (cards.barcode = :P_BARCODE or cards.GTIN = :P_BARCODE or "
                                            "goods.barcode = :P_BARCODE");
        param(QStringLiteral("P_BARCODE"), QStringLiteral("type of column cards.barcode"), QString(Code).replace(u'*', u'%'));
        qint64 id = 0;
        // A barcode may also carry a goods ID. With the prefix 20, the code 2000000012345 is cut
        // to its first 12 characters, loses the prefix and leaves 0000001234, so the ID is 1234;
        // the 13th character is not part of it. A code of up to 11 characters is tried as an ID
        // whole. A longer code without the prefix, or text that is not a number, adds no ID test.
        const QString& prefix = Settings.PrefixBarCodeGoods;
        if (Code.size() > 11 && !prefix.isEmpty() && Code.startsWith(prefix))
            id = int64(Code.left(12).mid(prefix.size()));
        else if (Code.size() <= 11)
            id = int64(Code);
        if (id != 0) {
            f.Condition += QStringLiteral(" or iir.id_goods=:P_ID_GOODS_BARCODE or goods.barcode = :P_GOODS_BARCODE");
            param(QStringLiteral("P_ID_GOODS_BARCODE"), QStringLiteral("TID"), id);
            param(QStringLiteral("P_GOODS_BARCODE"), QStringLiteral("type of column cards.barcode"), QString::number(id));
        }
        f.Condition += u')';
        break;
    }
    case TCodeTypeEnum::ctPrice:
        f.Condition = QStringLiteral(" and iir.price_out=:P_PRICE");
        param(QStringLiteral("P_PRICE"), QStringLiteral("TMONEY_NULL"), number(Code));
        break;
    case TCodeTypeEnum::ctPricePartial:
        // Finds prices within one whole unit: 12.50 gives 12 <= price < 13, so the fraction typed
        // does not matter.
        f.Condition = QStringLiteral(
            " and iir.price_out>= floor(:P_PRICE_PART) and iir.price_out<floor(:P_PRICE_PART+1)");
        param(QStringLiteral("P_PRICE_PART"), QStringLiteral("TMONEY_NULL"), number(Code));
        break;
    case TCodeTypeEnum::ctSeria:
        f.Condition = QStringLiteral(" and cards.seria containing :P_SERIA");
        param(QStringLiteral("P_SERIA"), QStringLiteral("varchar(300)"), Code);
        break;
    case TCodeTypeEnum::ctNameLike:
        f.Condition = QStringLiteral(" and upper(goods.name) like :P_NM_LIKE");
        param(QStringLiteral("P_NM_LIKE"), QStringLiteral("varchar(300)"), likePattern(Code));
        break;
    case TCodeTypeEnum::ctGoodsJoinCash:
        f.Condition = QStringLiteral(
            " and iir.id_goods in (select id_goods_join from goods_join_cash where id_goods = :P_ID_GOODS_JOIN)");
        param(QStringLiteral("P_ID_GOODS_JOIN"), QStringLiteral("TID"), int64(Code));
        break;
    case TCodeTypeEnum::ctMNN:
        f.Condition = QStringLiteral(" and upper(goods.mnn) = :P_MNN");
        param(QStringLiteral("P_MNN"), QStringLiteral("varchar(1000)"), Code.toUpper());
        break;
    case TCodeTypeEnum::ctMNNLike:
        f.Condition = QStringLiteral(" and upper(goods.mnn) like :P_MNN_LIKE");
        param(QStringLiteral("P_MNN_LIKE"), QStringLiteral("varchar(300)"), likePattern(Code));
        break;
    case TCodeTypeEnum::ctID_CARDS:
        f.Condition = QStringLiteral(" and iir.id_cards=:P_ID_CARDS");
        param(QStringLiteral("P_ID_CARDS"), QStringLiteral("TID"), int64(Code));
        break;
    }
    return f;
}

QString fromClause()
{
    QStringList s;
    // The plain joins decide which batches can appear: one without an invoice, goods, balance row
    // or storage is dropped. The left joins keep a batch without a card, supply row or attributes,
    // with nulls in those columns. More than one match in a left join would repeat the batch. The
    // procedure comes last because its arguments use tables joined before it; they tie it to the
    // row, so its join condition is just 1=1. Its date is the first known of production, supply
    // invoice and own invoice.
    s << QStringLiteral("  from in_invoices_rows iir")
      << QStringLiteral("  join in_invoices ii on iir.id_in_invoices = ii.id")
      << QStringLiteral("  join goods on iir.id_goods = goods.id")
      << QStringLiteral("  join in_invoices_rows_reg bal on iir.id = bal.id_in_invoices_rows")
      << QStringLiteral("  left join cards on iir.id_cards = cards.id")
      << QStringLiteral("  left join in_invoices_rows iir_sup on cards.id_in_invoices_rows = iir_sup.id")
      << QStringLiteral("  left join in_invoices ii_sup on iir_sup.id_in_invoices = ii_sup.id")
      << QStringLiteral("  join orgs st on ii.id_storage = st.id")
      << QStringLiteral("  left join goods_attributes ga_all on iir.id_goods = ga_all.id_goods and ga_all.id_storage is null")
      << QStringLiteral("  left join goods_attributes ga on iir.id_goods = ga.id_goods and ga.id_storage = ii.id_storage")
      << QStringLiteral("  left join producers on cards.id_producers = producers.id")
      << QStringLiteral("  left join countries on producers.id_countries = countries.id")
      << QStringLiteral("  left join cards_bs cbs on cards.id = cbs.id")
      << QStringLiteral("  left join bad_series bs on cbs.id_bad_series = bs.id")
      << QStringLiteral("  left join bad_s_letters bsl on bs.id_bad_s_letters = bsl.id")
      << QStringLiteral("  left join Get_Registry_price(iir.id_goods,cards.id_producers,cards.barcode,cards.gtin,"
                        "coalesce(cards.date_producer_out,ii_sup.date_doc,ii.date_doc),goods.isliveneed) rp on 1=1");
    return s.join(u'\n');
}

// Sets FOUND_SPEC to 1 when a contract in force today lists the goods with the card's barcode. It
// reads the output variables ID_GOODS and BARCODE_CARDS, so it has to stand after the fetch that
// fills them and before SUSPEND sends the row. It resets the flag first, as variables keep their
// values from row to row. With contracts switched off this text is left out and FOUND_SPEC stays
// null on batch rows, which numberRows reads as 0.
QString contractTest()
{
    return QStringLiteral(
        "    FOUND_SPEC = 0;\n"
        "    if (exists(select 1 from in_orgs_spec a join in_orgs_contracts b on a.id_in_orgs_contracts = b.id\n"
        "      where a.id_goods = :ID_GOODS and a.barcode = :BARCODE_CARDS\n"
        "        and (b.date_end is null or b.date_end >= current_date)\n"
        "        and (b.date_start is null or b.days_end is null or dateadd(b.days_end day to b.date_start) <= current_date)\n"
        "        and (b.date_start is null or b.date_start <= current_date))) then FOUND_SPEC = 1;\n");
}

// True for the types whose result may hold different goods, so the group is looked up anew for
// each main row. ctID_GOODS is absent because all its main rows share one goods, and
// BuildCardsQuery looks up its group once, after the loop. The remaining types get no analogues.
bool analoguesInLoop(TCodeTypeEnum t)
{
    switch (t) {
    case TCodeTypeEnum::ctCodeGoods:
    case TCodeTypeEnum::ctBarcode:
    case TCodeTypeEnum::ctPrice:
    case TCodeTypeEnum::ctPricePartial:
    case TCodeTypeEnum::ctSeria:
    case TCodeTypeEnum::ctNameLike:
    case TCodeTypeEnum::ctID_CARDS:
        return true;
    default:
        return false;
    }
}

// Names.indexOf gives -1 for a column the result lacks; here that reads as null, so such a sort
// key compares equal for all rows instead of reading outside the list.
QVariant value(const QVariantList& Row, int Index) { return Index >= 0 && Index < Row.size() ? Row[Index] : QVariant(); }

bool isZero(const QVariant& v) { return v.isNull() || v.toLongLong() == 0; }

// Gives -1, 0 or 1 for the sort below. Nulls come before any value, which puts the free-choice row
// ahead of real batches. Text ignores case, and dates are compared as date-times. The type of the
// first value picks the branch, as both come from the same result column. Values that cannot be
// ordered count as equal.
int compare(const QVariant& a, const QVariant& b)
{
    if (a.isNull() || b.isNull())
        return a.isNull() == b.isNull() ? 0 : (a.isNull() ? -1 : 1);
    switch (a.typeId()) {
    case QMetaType::QString:
        return a.toString().compare(b.toString(), Qt::CaseInsensitive);
    case QMetaType::QDate:
    case QMetaType::QDateTime: {
        const QDateTime x = a.toDateTime(), y = b.toDateTime();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    case QMetaType::Double:
    case QMetaType::Float: {
        const double x = a.toDouble(), y = b.toDouble();
        return x < y ? -1 : (y < x ? 1 : 0);
    }
    default: {
        const QPartialOrdering o = QVariant::compare(a, b);
        return o == QPartialOrdering::Less ? -1 : (o == QPartialOrdering::Greater ? 1 : 0);
    }
    }
}

// Numbers ORDER_FIELD of the rows (values of the result's columns by position).
void numberRows(std::vector<QVariantList>& Rows, const QStringList& Names, int FilterType, int Order,
                  const TCardsQuerySettings& Settings)
{
    const auto col = [&Names](const char* n) { return Names.indexOf(QString::fromLatin1(n)); };
    const int cOrder = col("ORDER_FIELD"), cParent = col("ID_PARENT_ANALOGUE"), cSpec = col("FOUND_SPEC"),
              cId = col("ID");
    if (cOrder < 0 || Rows.empty())
        return;
    // The ID comes last in each list, so batches with equal names, dates or prices still get the
    // same order on every run. An unknown Order falls to the default of name, then date.
    QList<int> keys;
    switch (Order) {
    case 1: keys = {col("NAME_GOODS"), col("PRICE_OUT"), cId}; break;
    case 2: keys = {col("DATE_DOC_II"), col("NAME_GOODS"), cId}; break;
    case 3: keys = {col("PRICE_OUT"), col("NAME_GOODS"), cId}; break;
    default: keys = {col("NAME_GOODS"), col("DATE_DOC_II"), cId}; break;
    }
    // Sorts row positions, not the rows, because the lists below refer to rows by their position
    // in Rows, and moving a row would break those references.
    std::vector<int> sorted(Rows.size());
    std::iota(sorted.begin(), sorted.end(), 0);
    std::stable_sort(sorted.begin(), sorted.end(), [&](int a, int b) {
        for (int k : keys)
            if (const int c = compare(value(Rows[a], k), value(Rows[b], k)); c != 0)
                return c < 0;
        return false;
    });
    const auto spec = [&](int r) { return !isZero(value(Rows[r], cSpec)); };
    const auto isMain = [&](int r) { return isZero(value(Rows[r], cParent)); };
    for (QVariantList& r : Rows)
        r[cOrder] = 0;

    // The rows in their final order; an analogue that follows its parent row holds that row's index.
    std::vector<std::pair<int, int>> seq; // (row, parent row or -1)
    const auto pass = [&](auto&& Take) {
        for (int r : sorted)
            if (Take(r))
                seq.emplace_back(r, -1);
    };
    const auto type = TCodeTypeEnum(FilterType);
    // These searches bring no analogues, so the rows fall into two blocks: those covered by a
    // contract first, then the others, each in the sorted order.
    if ((type == TCodeTypeEnum::ctMNN || type == TCodeTypeEnum::ctMNNLike) && Settings.UseContracts) {
        pass(spec);
        pass([&](int r) { return !spec(r); });
    } else {
        pass(isMain);
        // Hands the chosen tests to whatever Take does with them, so both analogue orders share
        // one rule: analogues under a contract go ahead of the rest. With AnalogueOrder 0 they are
        // appended after all main rows and numbered like main rows.
        const auto analogues = [&](auto&& Take) {
            if (Settings.UseContracts) {
                Take([&](int r) { return !isMain(r) && spec(r); });
                Take([&](int r) { return !isMain(r) && !spec(r); });
            } else {
                Take([&](int r) { return !isMain(r); });
            }
        };
        if (Settings.AnalogueOrder == 0) {
            analogues(pass);
        } else {
            // Finds the main row an analogue belongs to by its ID. The free-choice row has a null
            // ID and is left out, since it would otherwise be entered as 0. An analogue whose
            // parent is not among the main rows gets -1 and is numbered as a main row at the end.
            QHash<qint64, int> mainById;
            for (const auto& [r, p] : seq)
                if (!value(Rows[r], cId).isNull())
                    mainById.insert(value(Rows[r], cId).toLongLong(), r);
            std::vector<std::pair<int, int>> children;
            analogues([&](auto&& Take) {
                for (int r : sorted)
                    if (Take(r))
                        children.emplace_back(r, mainById.value(value(Rows[r], cParent).toLongLong(), -1));
            });
            seq.insert(seq.end(), children.begin(), children.end());
        }
    }

    // Main rows step by a thousand, or by more when more analogues follow one row, so that the
    // analogues never reach the next main row.
    QHash<int, int> childCount;
    for (const auto& [r, p] : seq)
        if (p >= 0)
            ++childCount[p];
    // With up to 999 analogues under one row the step stays 1000. With 1500 it becomes 1501: the
    // main row gets 1501, its analogues 1502 to 3001, and the next main row 3002.
    qint64 step = 1000;
    for (int n : childCount)
        step = std::max<qint64>(step, n + 1);
    qint64 mains = 0;
    for (const auto& [r, p] : seq)
        mains += p < 0 ? 1 : 0;
    // ORDER_FIELD is a 32-bit integer. The extra step leaves room for the analogues of the last
    // main row, so with a step of 1000 up to 2147482 main rows fit.
    const bool fits = mains * step + step <= std::numeric_limits<qint32>::max();
    QHash<int, qint64> number;
    QHash<int, int> childNo;
    qint64 counter = 0;
    // Main rows stand before their analogues in seq, so the parent's number is known by the time a
    // child asks for it. Main rows A and B with one analogue of A get 1000, 2000 and 1001.
    for (const auto& [r, p] : seq) {
        qint64 n = 0;
        if (p < 0)
            n = fits ? (counter += step) : ++counter;
        else if (number.contains(p))
            n = number.value(p) + ++childNo[p];
        number.insert(r, n);
    }
    if (!fits) {
        // Too many rows for the steps: the children follow their parent by position.
        std::vector<int> order;
        // The same three rows get 1 for A, 2 for its analogue and 3 for B. The numbers are
        // consecutive here, so the analogues need no reserved gap.
        for (const auto& [r, p] : seq)
            if (p < 0) {
                order.push_back(r);
                for (const auto& [c, q] : seq)
                    if (q == r)
                        order.push_back(c);
            }
        number.clear();
        qint64 i = 0;
        for (int r : order)
            number.insert(r, ++i);
    }
    for (auto it = number.cbegin(); it != number.cend(); ++it)
        Rows[it.key()][cOrder] = int(it.value());
}

} // namespace
} // namespace cardsQuery

// Composes the whole statement and its parameters without touching the database. Analogues need a
// group category other than 0 and come in one of two places, inside the loop over the main rows or
// once after it, depending on the code type. The settings' numbers are written into the text,
// while the user's values are bound as parameters. An unknown filter type raises an exception
// before the cast could give an enum value without a case.
TCardsQueryStatement BuildCardsQuery(const TCardsQueryArgs& Args, const TCardsQuerySettings& Settings)
{
    if (Args.FilterType < 0 || Args.FilterType > int(TCodeTypeEnum::ctID_CARDS))
        throw Exception(QStringLiteral("Неизвестный тип FilterType (%1)").arg(Args.FilterType));
    const auto type = TCodeTypeEnum(Args.FilterType);
    const cardsQuery::TFilter filter = cardsQuery::filter(type, Args.FilterCode, Settings);
    const cardsQuery::TColumns columns = cardsQuery::selectedColumns(Args.Pow10AsDecimal);
    const bool analogues = Settings.AnalogueGroupCategory != 0;
    const bool inLoop = analogues && cardsQuery::analoguesInLoop(type);
    const bool afterLoop = analogues && type == TCodeTypeEnum::ctID_GOODS;

    QStringList returns = {QStringLiteral("THQUANTITY TQUANTITY"), QStringLiteral("THQUANTITY_DNMR TDNMR"),
                           QStringLiteral("THQUANTITY_STRING varchar(50)"), QStringLiteral("THQUANTITY_PACK integer")};
    // Returns, select and into are filled in the same pass, because SQL matches the select and
    // into lists by position alone: one entry out of step would put values into the wrong columns.
    QStringList select, into;
    for (const cardsQuery::TColumn& c : columns) {
        returns << c.Name + u' ' + c.Type;
        select << c.Expr;
        into << u':' + c.Name;
    }
    returns << QStringLiteral("ORDER_FIELD integer") << QStringLiteral("ID_PARENT_ANALOGUE TID")
            << QStringLiteral("FOUND_SPEC smallint") << QStringLiteral("ISANALOGUE smallint");

    const QString selectList = QStringLiteral("  select ") + select.join(QStringLiteral(",\n    "));
    const QString intoList = QStringLiteral("  into ") + into.join(u',');
    // Storage 0 means all storages: the condition is left out, but P_ID_STORAGE is still declared
    // in the header and bound, so the parameter list does not depend on it.
    const QString storage = Args.CurrStorage != 0 ? QStringLiteral("   and ii.id_storage = :P_ID_STORAGE\n") : QString();
    const QString contract = Settings.UseContracts ? cardsQuery::contractTest() : QString();
    const QString category = QString::number(Settings.AnalogueGroupCategory);
    // The reset to null matters because a select into that finds no row leaves the variable
    // unchanged, and the group of the previous goods would be used again. For goods in several
    // groups of the category one of them is taken.
    const auto groupLookup = [&category](const QString& Goods) {
        return QStringLiteral("    ID_GOODS_GROUPS = null;\n"
                              "    select first 1 a.ID_GOODS_GROUPS from goods_groups_ref a\n"
                              "      join goods_groups b on a.id_goods_groups = b.id\n"
                              "      where b.id_goods_groups_cat = %1 and a.ID_GOODS = %2\n"
                              "      into :ID_GOODS_GROUPS;\n")
            .arg(category, Goods);
    };
    // The batches of the other goods of the group, goods by goods: each goods' batches are found
    // by its index, where a join with the group's goods would walk every batch of the storage.
    const auto analogueSelect = [&](const QString& Goods, bool Skip) {
        // The text continues a "for" written by the caller and holds a second one: the outer
        // select walks the other goods of the group, the inner one the batches of each. The
        // caller's "do begin ... end" is the body of the inner loop. Analogues need a balance
        // whatever BalancesType says. Skip leaves out the batches already recorded in temp_ids.
        return QStringLiteral("  select ggr.id_goods from goods_groups_ref ggr\n"
                              "  where ggr.id_goods_groups = :ID_GOODS_GROUPS and ggr.id_goods <> ")
               + Goods + QStringLiteral("\n  into :AN_ID_GOODS do\n  for\n") + selectList + u'\n'
               + cardsQuery::fromClause() + QStringLiteral("\n  where 1=1\n") + storage
               + QStringLiteral("   and bal.balance_isnot0=1\n   and iir.id_goods = :AN_ID_GOODS\n")
               + (Skip ? QStringLiteral("   and iir.id not in (select ID from temp_ids where TagValue ='GETCARDSQUERY')\n")
                       : QString())
               + QStringLiteral("  for update\n") + intoList;
    };

    QStringList head = {QStringLiteral("P_ID_STORAGE TID = :P_ID_STORAGE")};
    head << filter.Declarations;
    QString sql = QStringLiteral("execute block (") + head.join(QStringLiteral(", ")) + QStringLiteral(")\nreturns (")
                  + returns.join(QStringLiteral(",\n  ")) + QStringLiteral(")\nas\n")
                  + QStringLiteral("declare variable ID_PARENT TID;\ndeclare variable ID_GOODS_GROUPS TID;\n"
                                   "declare variable MAIN_ID_GOODS TID;\ndeclare variable AN_ID_GOODS TID;\nbegin\n")
                  + QStringLiteral("  THQUANTITY = null; THQUANTITY_DNMR = null; THQUANTITY_STRING = null;"
                                   " THQUANTITY_PACK = null; ID_PARENT = null;\n");
    // Drops the marks an earlier run may have left under this tag; they would hide batches from
    // the analogue select. Rows with other tags are not touched.
    if (inLoop)
        sql += QStringLiteral("  delete from temp_ids where TagValue = 'GETCARDSQUERY';\n");
    // "where 1=1" lets each optional condition begin with "and", whichever of them are present.
    // BalancesType 0 limits the main rows to batches with a balance; other values include the
    // empty ones too. SUSPEND sends the finished row to the client, so the flags must be set
    // before it.
    sql += QStringLiteral("  for\n") + selectList + u'\n' + cardsQuery::fromClause() + QStringLiteral("\n  where 1=1\n")
           + storage + (Args.BalancesType == 0 ? QStringLiteral("   and bal.balance_isnot0=1\n") : QString())
           + filter.Condition + QStringLiteral("\n  for update\n") + intoList + QStringLiteral("\n  do begin\n")
           + QStringLiteral("    ORDER_FIELD = 0;\n    ID_PARENT_ANALOGUE = null;\n") + contract
           + QStringLiteral("    ISANALOGUE = 0;\n    ID_PARENT = coalesce(ID_PARENT,ID);\n    SUSPEND;\n");
    if (inLoop) {
        // The nested select reads its variables as it fetches, and its rows overwrite ID_GOODS:
        // the main row's goods is kept apart.
        sql += QStringLiteral("    insert into temp_ids (ID, TagValue) values (:ID, 'GETCARDSQUERY');\n"
                              "    MAIN_ID_GOODS = ID_GOODS;\n")
               + groupLookup(QStringLiteral(":MAIN_ID_GOODS"))
               + QStringLiteral("    if (ID_GOODS_GROUPS is not null) then\n    for\n")
               + analogueSelect(QStringLiteral(":MAIN_ID_GOODS"), true)
               + QStringLiteral("\n    do begin\n      ORDER_FIELD = 0;\n      ID_PARENT_ANALOGUE = :ID_PARENT;\n")
               + contract
               + QStringLiteral("      ISANALOGUE = 1;\n      SUSPEND;\n"
                                "      insert into temp_ids (ID, TagValue) values (:ID, 'GETCARDSQUERY');\n    end\n");
    }
    sql += QStringLiteral("  end\n");
    if (afterLoop) {
        // ID_PARENT still holds the ID of the first batch the main loop returned, so the analogues
        // are attached to that one. If the goods has no matching batch it is null, and numberRows
        // then treats the analogues as main rows.
        sql += groupLookup(QStringLiteral(":P_ID_GOODS"))
               + QStringLiteral("  if (ID_GOODS_GROUPS is not null) then\n  for\n")
               + analogueSelect(QStringLiteral(":P_ID_GOODS"), false)
               + QStringLiteral("\n  do begin\n    ORDER_FIELD = 0;\n    ID_PARENT_ANALOGUE = ID_PARENT;\n") + contract
               + QStringLiteral("    ISANALOGUE = 1;\n    SUSPEND;\n  end\n");
    }
    // Adds one row with no batch, just the goods' name and denominator, so that the goods can be
    // picked without choosing a batch. The output variables still hold the last row sent, hence
    // the nulls for all selected columns first. Its null price and date sort before real values,
    // so it is numbered ahead of the goods' own batches.
    if (type == TCodeTypeEnum::ctID_GOODS && Args.CanFreeChoise) {
        QStringList nulls;
        for (const cardsQuery::TColumn& c : columns)
            nulls << c.Name + QStringLiteral(" = null;");
        sql += QStringLiteral("  ") + nulls.join(u' ')
               + QStringLiteral("\n  ID_PARENT_ANALOGUE = null; ORDER_FIELD = 0; FOUND_SPEC = 0; ISANALOGUE = 0;\n"
                                "  select name, dnmr from goods where id = :P_ID_GOODS into :NAME_GOODS, :DNMR_GOODS;\n"
                                "  SUSPEND;\n");
    }
    sql += QStringLiteral("end");

    TCardsQueryStatement st;
    st.SQL = sql;
    st.Params = filter.Params;
    st.Params.insert(QStringLiteral("P_ID_STORAGE"), Args.CurrStorage);
    return st;
}

// Runs the search from connecting to filling CDS. An empty code returns at once and leaves CDS as
// it was. The type is checked before connecting, so a wrong one costs no connection. Failures
// reach the caller as exceptions, with the connection closed and the dataset's controls enabled
// again by the two guards.
void CardsQuery(TClientDataSet& CDS, const TDBLoginParams& Login, const TCardsQueryArgs& Args,
                TCardsQueryControl* Control, bool CalcFields)
{
    if (Args.FilterCode.isEmpty())
        return;
    if (Args.FilterType < 0 || Args.FilterType > int(TCodeTypeEnum::ctID_CARDS))
        throw Exception(QStringLiteral("Неизвестный тип FilterType (%1)").arg(Args.FilterType));

    TFbDatabase db;
    db.setDatabaseName(Login.DatabaseName);
    db.setUserName(Login.UserName);
    db.setPassword(Login.Password);
    db.setRole(Login.Role);
    if (!Login.CharSet.isEmpty())
        db.setCharSet(Login.CharSet);
    db.setSqlDialect(3);
    db.connect();
    // Declared before the transaction and the query, so C++ destroys those two first and the
    // connection is closed after them. The exception is swallowed because one leaving a destructor
    // would end the program.
    struct TClose
    {
        TFbDatabase& Db;
        ~TClose()
        {
            // The connection goes with the call, also on failure.
            try {
                Db.disconnect();
            } catch (...) { // a lost connection has nothing left to close
            }
        }
    } closer{db};
    if (Login.IDDBUsers != 0)
        FibSetContextParams(&db, csSession, QStringLiteral("ID_DB_USERS"), QString::number(Login.IDDBUsers));
    // Set before the long statement starts, so the caller already knows which connection is at
    // work while execute is still waiting for the server.
    if (Control)
        Control->AttachmentID = db.attachmentId();

    TCardsQuerySettings settings;
    {
        TMyDBIniFile ini(nullptr, &db);
        settings.AnalogueGroupCategory = ini.GetCashAnalogueGroupCategory();
        settings.AnalogueOrder = ini.GetCashAnalogueOrder();
        settings.UseContracts = ini.GetCashUseContracts();
        settings.PrefixBarCodeGoods = ini.GetPrefixBarCodeGoods();
    }
    const TCardsQueryStatement st = BuildCardsQuery(Args, settings);
    // Keeps the text of the latest statement alone, as the file is truncated, and without the
    // parameter values. A log that cannot be opened does not stop the search.
    if (FlagFileExists(QStringLiteral("DEBUG"))) {
        QFile log(GetSQLLogFileName(QStringLiteral("CardsQuery_opensql1")));
        if (log.open(QIODevice::WriteOnly | QIODevice::Truncate))
            log.write(st.SQL.toUtf8());
    }

    TFbTransaction tr(&db);
    tr.setParams(true, false, true);
    TFbQuery q(&tr);
    q.setSQL(st.SQL);
    for (auto it = st.Params.cbegin(); it != st.Params.cend(); ++it)
        q.setParam(it.key(), it.value());
    q.execute();

    CDS.DisableControls();
    // Enables the controls again on any way out from here, an exception included; otherwise bound
    // grids would stay frozen.
    struct TEnable
    {
        TDataSet& Ds;
        ~TEnable() { Ds.EnableControls(); }
    } enabler{CDS};
    // The old structure is taken down completely first, since the columns come from this result
    // and CreateDataSet builds the table from the fields added below. Names are kept in upper case
    // because numberRows looks them up by exact spelling.
    CDS.Close();
    CDS.ClearFields();
    CDS.FieldDefs().Clear();
    QStringList names;
    for (const TFbColumn& column : q.columns()) {
        const TFieldDef def = TFbDataSet::FieldDefOf(column);
        TField* f = CDS.AddField(def.Name, def.DataType, def.Size, fkData);
        f->SetPrecision(def.Precision);
        names << def.Name.toUpper();
    }
    // Added after the data fields, so that the values of a fetched row still line up with the
    // columns by position.
    if (CalcFields)
        AddCardsCalcFields(CDS);
    CDS.CreateDataSet();

    // All rows are gathered before any is stored: the order numbers depend on the whole result, on
    // the sort as well as on the count of analogues.
    std::vector<QVariantList> rows;
    QElapsedTimer sinceUpdate;
    sinceUpdate.start();
    for (; !q.eof(); q.next()) {
        rows.push_back(q.row());
        // The count is passed on about once a second, and its final value after the loop.
        if (Control && sinceUpdate.elapsed() > 1000) {
            Control->Rows = int(rows.size());
            sinceUpdate.restart();
        }
        // Stop is tested after each fetched row, so it has no effect while execute itself is
        // running. The rows read so far are kept, numbered and stored like a complete result.
        if (Control && Control->Stop)
            break;
    }
    // The server's work ends here, so the transaction is not held open while the rows are sorted
    // and copied.
    q.close();
    tr.commit();
    if (Control)
        Control->Rows = int(rows.size());

    cardsQuery::numberRows(rows, names, Args.FilterType, Args.Order, settings);
    // Each row's values go as the row is stored, so the rows are not held twice.
    for (QVariantList& r : rows) {
        CDS.AppendRecord(r);
        r = QVariantList();
    }
    CDS.First();
}
