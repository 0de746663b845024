/*
 * Turns a searched code and the picker's filter and order choices into one SELECT over batches,
 * and holds the goods name lookup and the card barcode update. codeCondition supplies the
 * condition of a code kind with its single named parameter; BuildGetNNKartQuery puts it after the
 * fixed select list and joins, adds the filters and the sort order, and returns text and parameter
 * without running them. Column lists come from the data module's metadata, so the fields of the
 * result follow the tables. The lookup and the update run at once on the data module passed in,
 * and nothing is kept between calls.
 */
#include "refbooks/GetNNKartUnitQuery.h"

#include "core/Exception.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"

#include <QStringList>

namespace getNNKartUnitQuery {
namespace {

// "," + every column of Source (alias SourceAlias) named <column>_<Dest>.
QString allColumns(TDM& Dm, const QString& Source, const QString& SourceAlias, const QString& Dest)
{
    // An empty column list must give an empty string and not a lone comma, which would break the
    // select list; BuildGetNNKartQuery drops such entries before joining its lines. The suffix
    // keeps apart columns that several joined tables have in common, such as ID.
    const QString list = Dm.GetFieldsSQL(Source, SourceAlias, Dest, false);
    return list.isEmpty() ? QString() : u',' + list;
}

// The code condition and its parameter; false for a kind without one.
bool codeCondition(TCodeTypeEnum CodeType, const QString& Code, TGetNNKartQuery& Query, QString& Condition)
{
    // Text that isn't a whole number gives ID 0: " 125 " becomes 125, while "12a" and an empty
    // code become 0. The condition itself stays in the query, so unreadable input doesn't widen
    // the search to all batches.
    const auto asID = [&Code] {
        bool ok = false;
        const qint64 id = Code.trimmed().toLongLong(&ok);
        return ok ? id : qint64(0);
    };
    switch (CodeType) {
    case TCodeTypeEnum::ctID_GOODS:
        Condition = QStringLiteral("and iir.id_goods = :ID_GOODS");
        Query.ParamName = QStringLiteral("ID_GOODS");
        Query.ParamValue = asID();
        // Returns here because the assignment after the switch would replace the number with the
        // raw text.
        return true;
    case TCodeTypeEnum::ctCodeGoods:
        Condition = QStringLiteral("and goods.code = :CODE_GOODS");
        Query.ParamName = QStringLiteral("CODE_GOODS");
        break;
    case TCodeTypeEnum::ctBarcode:
        // One named parameter stands in all three places, so a single value serves them. Cards are
        // left-joined, so a batch without a card can still match through the barcode of its goods
        // item. "containing" finds the code anywhere in the text, so part of a barcode is enough.
        Condition = QStringLiteral("and (cards.barcode containing :BARCODE or goods.barcode containing :BARCODE"
                                   " or cards.GTIN containing :BARCODE)");
        Query.ParamName = QStringLiteral("BARCODE");
        break;
    case TCodeTypeEnum::ctPrice:
        Condition = QStringLiteral("and iir.price_out = :PRICE");
        Query.ParamName = QStringLiteral("PRICE");
        break;
    case TCodeTypeEnum::ctPricePartial:
        // The price range is half-open: for 12.50 the bounds are 12 and 13, so 12.00 and 12.99
        // match and 13.00 doesn't.
        Condition = QStringLiteral("and iir.price_out >= floor(:PRICE_PARTIAL) and iir.price_out < ceil(:PRICE_PARTIAL)");
        Query.ParamName = QStringLiteral("PRICE_PARTIAL");
        break;
    case TCodeTypeEnum::ctSeria:
        // A test on cards drops batches without a card, although the join to cards would keep
        // them.
        Condition = QStringLiteral("and cards.seria = :SERIA");
        Query.ParamName = QStringLiteral("SERIA");
        break;
    case TCodeTypeEnum::ctNameLike:
        Condition = QStringLiteral("and goods.name containing :NAME_LIKE");
        Query.ParamName = QStringLiteral("NAME_LIKE");
        break;
    case TCodeTypeEnum::ctGoodsJoinCash:
        // Finds the batches of the goods joined to the given item, not of the item itself, unless
        // the table lists it as joined to itself.
        Condition = QStringLiteral(
            "and goods.id in (select id_goods_join from goods_join_cash where id_goods = :GOODS_JOIN_CASH)");
        Query.ParamName = QStringLiteral("GOODS_JOIN_CASH");
        break;
    case TCodeTypeEnum::ctMNN:
        Condition = QStringLiteral("and goods.mnn = :MNN");
        Query.ParamName = QStringLiteral("MNN");
        break;
    case TCodeTypeEnum::ctMNNLike:
        Condition = QStringLiteral("and goods.mnn containing :MNN_LIKE");
        Query.ParamName = QStringLiteral("MNN_LIKE");
        break;
    case TCodeTypeEnum::ctID_CARDS:
        Condition = QStringLiteral("and iir.id_cards = :ID_CARDS");
        Query.ParamName = QStringLiteral("ID_CARDS");
        Query.ParamValue = asID();
        return true;
    // Every kind of the enum has a case above, so this is reached by a value outside it or by a
    // kind added without a condition; the caller then raises its exception.
    default:
        return false;
    }
    // The kinds that leave the switch by break pass the code as given, untrimmed and as text, even
    // where it is compared with a price or an ID.
    Query.ParamValue = Code;
    return true;
}

} // namespace
} // namespace getNNKartUnitQuery

// The code condition is settled first, so an unknown kind raises before any metadata is read. The
// text then grows in the order SQL demands: select list, joins, "where 1=1", filters, condition,
// sort order. Because of "where 1=1" each later test can start with "and", whichever of them are
// present.
TGetNNKartQuery BuildGetNNKartQuery(TDM& Dm, TCodeTypeEnum CodeType, const QString& Code, qint64 ID_STORAGE,
                                    int FilterIndex, int OrderIndex, bool Pow10AsDecimal)
{
    TGetNNKartQuery query;
    QString condition;
    if (!getNNKartUnitQuery::codeCondition(CodeType, Code, query, condition))
        throw Exception(QStringLiteral(
            "Данный функционал пока в реализации, обратитесь в техподдержку, если увидели это сообщение"));

    // Goes into the SQL as the last argument of get_rational_norm_string, for the quantity and the
    // balance text alike.
    const QString p = Pow10AsDecimal ? QStringLiteral("1") : QStringLiteral("0");
    // Every column of the row but its own balance, which would shadow the balance row's.
    QStringList rowColumns;
    for (const TableFieldREC& f : Dm.GetFields(QStringLiteral("IN_INVOICES_ROWS"))) {
        // Upper case makes the exclusion work however the metadata spells the name. These columns
        // open the select list without a leading comma while all later pieces bring their own, so
        // at least one column must remain here.
        const QString name = f.FieldName.toUpper();
        if (name != QStringLiteral("BALANCE") && name != QStringLiteral("BALANCE_DNMR"))
            rowColumns << QStringLiteral("iir.") + name;
    }
    // The joins decide which batches survive. Goods, balance row and storage are inner joins, so a
    // batch lacking one of them disappears; the others are left joins and leave nulls. iir_f and
    // ii_f are reached through the card's own id_in_invoices_rows, so a batch without a card has
    // no first invoice either. A left join with several matches would repeat the batch, and the
    // loading thread would add its balance once per repeat.
    QStringList sql;
    // The coalesce columns take the storage's own setting and fall back to its parent organisation
    // only on null: null with a parent value of 2 gives 2, but 0 stays 0. The columns cast from
    // null have a type but no value from the database. Attributes come twice, as GA for the
    // batch's storage and as GA_ALL for the row without a storage, and are not merged here.
    sql << QStringLiteral("select ") + rowColumns.join(u',')
        << QStringLiteral(",get_rational_norm_string(iir.quantity,iir.quantity_dnmr,1,") + p
               + QStringLiteral(") as QUANTITY_STRING")
        << getNNKartUnitQuery::allColumns(Dm, QStringLiteral("IN_INVOICES"), QStringLiteral("ii"), QStringLiteral("II"))
        << QStringLiteral(",cards.BARCODE,cards.GTIN")
        << getNNKartUnitQuery::allColumns(Dm, QStringLiteral("CARDS"), QStringLiteral("cards"), QStringLiteral("CARDS"))
        << getNNKartUnitQuery::allColumns(Dm, QStringLiteral("GET_REGISTRY_PRICE"), QStringLiteral("rp"), QStringLiteral("RP"))
        << QStringLiteral(",bal.BALANCE,bal.BALANCE_DNMR")
        << QStringLiteral(",get_rational_norm_string(bal.balance,bal.balance_dnmr,1,") + p
               + QStringLiteral(") as BALANCE_STRING")
        << getNNKartUnitQuery::allColumns(Dm, QStringLiteral("IN_INVOICES_ROWS"), QStringLiteral("iir_f"), QStringLiteral("IIR_F"))
        << getNNKartUnitQuery::allColumns(Dm, QStringLiteral("IN_INVOICES"), QStringLiteral("ii_f"), QStringLiteral("II_F"))
        << getNNKartUnitQuery::allColumns(Dm, QStringLiteral("GOODS"), QStringLiteral("goods"), QStringLiteral("GOODS"))
        << getNNKartUnitQuery::allColumns(Dm, QStringLiteral("GOODS_ATTRIBUTES"), QStringLiteral("ga"), QStringLiteral("GA"))
        << getNNKartUnitQuery::allColumns(Dm, QStringLiteral("GOODS_ATTRIBUTES"), QStringLiteral("ga_all"), QStringLiteral("GA_ALL"))
        << getNNKartUnitQuery::allColumns(Dm, QStringLiteral("PRODUCERS"), QStringLiteral("producers"), QStringLiteral("PRODUCERS"))
        << getNNKartUnitQuery::allColumns(Dm, QStringLiteral("COUNTRIES"), QStringLiteral("countries"), QStringLiteral("COUNTRIES"))
        << QStringLiteral(",(select name from orgs where id = ii.id_orgs) as NAME_ORGS")
        << QStringLiteral(",(select name from orgs where id = ii_f.id_orgs) as NAME_ORGS_FIRST")
        << QStringLiteral(",(select name from orgs where id = ii_f.id_storage) as NAME_STORAGE_FIRST")
        << QStringLiteral(",coalesce(st.first_nacen_type,(select first_nacen_type from orgs where id = "
                          "st.id_parent_org)) as FIRST_NACEN_TYPE")
        << QStringLiteral(",coalesce(st.first_perc_formula_gnvls,(select first_perc_formula_gnvls from orgs where id = "
                          "st.id_parent_org)) as FIRST_PERC_FORMULA_GNVLS")
        << QStringLiteral(",st.name as NAME_STORAGE") << QStringLiteral(",st.code as CODE_STORAGE")
        << QStringLiteral(",st.code1 as CODE1_STORAGE") << QStringLiteral(",st.is_wholesale as IS_WHOLESALE_STORAGE")
        << QStringLiteral(",st.id_parent_org as ID_PARENT_ORG_STORAGE")
        << QStringLiteral(",(select name from doc_reasons where id = ii.id_doc_reasons) as NAME_DOC_REASONS")
        << QStringLiteral(",(select code from doc_reasons where id = ii.id_doc_reasons) as CODE_DOC_REASONS")
        << QStringLiteral(",(select name from doc_reasons where id = ii_f.id_doc_reasons) as NAME_DOC_REASONS_FIRST")
        << QStringLiteral(",(select code from doc_reasons where id = ii_f.id_doc_reasons) as CODE_DOC_REASONS_FIRST")
        << QStringLiteral(",(select in_invoices_color from doc_reasons where id = ii_f.id_doc_reasons) as "
                          "IN_INVOICES_COLOR")
        << QStringLiteral(",(select in_invoices_color_font from doc_reasons where id = ii_f.id_doc_reasons) as "
                          "IN_INVOICES_COLOR_FONT")
        << QStringLiteral(",cast(null as smallint) as BADTYPE") << QStringLiteral(",cast(null as smallint) as BADCENS")
        << QStringLiteral(",cast(null as smallint) as THISNAKL")
        << QStringLiteral(",cast(null as TQUANTITY) as QUANTITY_PREQ")
        << QStringLiteral(",cast(null as TDNMR) as QUANTITY_PREQ_DNMR")
        << QStringLiteral(",cast(null as varchar(100)) as QUANTITY_PREQ_STRING")
        << QStringLiteral(",bs.id as ID_BS") << QStringLiteral(",cbs.id as ID_CBS")
        << QStringLiteral(",cbs.bs_type as TYPE_BS") << QStringLiteral(",cbs.bs_typename as TYPENAME_BS")
        << QStringLiteral(",bs.seria as SERIA_BS") << QStringLiteral(",bs.name as NAME_BS")
        << QStringLiteral(",bs.name_producers as NAME_PRODUCERS_BS") << QStringLiteral(",bsl.name as NAME_BSL")
        << QStringLiteral(",bs.param as PARAM_BS") << QStringLiteral(",bsl.date_doc as DATE_DOC_BSL")
        << QStringLiteral(",bsl.date_reg as DATE_REG_BSL") << QStringLiteral(",bsl.descr as DESCR_BSL")
        << QStringLiteral(",cast(null as varchar(100)) as THQUANTITY_STRING")
        << QStringLiteral(",cast(null as TQUANTITY) as THQUANTITY")
        << QStringLiteral(",cast(null as TDNMR) as THQUANTITY_DNMR")
        << QStringLiteral(",(select isenabled from in_invoices_rows_block where id = iir.id) as BlockIsEnabled")
        << QStringLiteral("from in_invoices_rows iir") << QStringLiteral("join in_invoices ii on iir.id_in_invoices = ii.id")
        << QStringLiteral("join goods on iir.id_goods = goods.id")
        << QStringLiteral("join in_invoices_rows_reg bal on iir.id=bal.id_in_invoices_rows")
        << QStringLiteral("join orgs st on ii.id_storage = st.id")
        << QStringLiteral("left join cards on iir.id_cards = cards.id")
        << QStringLiteral("left join in_invoices_rows iir_f on cards.id_in_invoices_rows = iir_f.id")
        << QStringLiteral("left join in_invoices ii_f on iir_f.id_in_invoices = ii_f.id")
        << QStringLiteral("left join producers on cards.id_producers = producers.id")
        << QStringLiteral("left join countries on producers.id_countries = countries.id")
        << QStringLiteral("left join Get_Registry_price(iir.id_goods,cards.id_producers,cards.barcode,cards.gtin,"
                          "coalesce(cards.date_producer_out,ii_f.date_doc,ii.date_doc),goods.isliveneed) rp on 1=1")
        << QStringLiteral("left join goods_attributes ga_all on iir.id_goods = ga_all.id_goods and ga_all.id_storage is null")
        << QStringLiteral("left join goods_attributes ga on iir.id_goods = ga.id_goods and ii.id_storage = ga.id_storage")
        << QStringLiteral("left join cards_bs cbs on cards.id = cbs.id")
        << QStringLiteral("left join bad_series bs on bs.id = cbs.id_bad_series")
        << QStringLiteral("left join bad_s_letters bsl on bsl.id = bs.id_bad_s_letters") << QStringLiteral("where 1=1");

    // The two tests together give the four filters. With storage 7, fNotNull applies both, fAll
    // only the storage, fNotNullAllStorages only the balance and fAllAllStorages neither. An index
    // outside the enum, such as the -1 of a combo box without a selection, also applies neither.
    if (FilterIndex == GetNNKart::fNotNull || FilterIndex == GetNNKart::fNotNullAllStorages)
        sql << QStringLiteral(" and bal.balance_isnot0=1");
    // The ID is written into the text as digits, since the returned structure carries one
    // parameter and the code condition takes it.
    if (ID_STORAGE != 0 && (FilterIndex == GetNNKart::fNotNull || FilterIndex == GetNNKart::fAll))
        sql << QStringLiteral(" and ii.id_storage = ") + QString::number(ID_STORAGE);
    sql << condition;

    // Every order ends with the row ID, so batches with equal dates, numbers or series keep the
    // same sequence from load to load. The default serves oDateAsc and any index outside the enum.
    switch (OrderIndex) {
    case GetNNKart::oDateDesc:
        sql << QStringLiteral("order by ii.date_doc desc,ii.number_doc desc,iir.id desc");
        break;
    case GetNNKart::oProducerSeria:
        sql << QStringLiteral("order by producers.name,cards.seria,iir.id");
        break;
    case GetNNKart::oSeriaProducer:
        sql << QStringLiteral("order by cards.seria,producers.name,iir.id");
        break;
    case GetNNKart::oStorage:
        sql << QStringLiteral("order by st.name,iir.id");
        break;
    default:
        sql << QStringLiteral("order by ii.date_doc,ii.number_doc,iir.id");
        break;
    }
    // Removes the entries left by tables without columns, which would otherwise become blank lines
    // in the statement.
    sql.removeAll(QString());
    query.SQL = sql.join(QStringLiteral("\r\n"));
    return query;
}

// Separate from the switch in codeCondition: a new kind needs a case in both, or it loads with an
// empty caption.
QString GetNNKartCaption(TCodeTypeEnum CodeType, const QString& Code, const QString& GoodsName)
{
    switch (CodeType) {
    case TCodeTypeEnum::ctID_GOODS:
        return QStringLiteral("Карточки товаров с ID товара: ") + Code + QStringLiteral(" : ") + GoodsName;
    case TCodeTypeEnum::ctCodeGoods:
        return QStringLiteral("Карточки товаров с симв.кодом: ") + Code;
    case TCodeTypeEnum::ctBarcode:
        return QStringLiteral("Карточки товаров со штрихкодом: ") + Code;
    case TCodeTypeEnum::ctPrice:
        return QStringLiteral("Карточки товаров с ценой: ") + Code;
    case TCodeTypeEnum::ctSeria:
        return QStringLiteral("Карточки товаров с серией: ") + Code;
    case TCodeTypeEnum::ctNameLike:
        return QStringLiteral("Карточки товаров с частью наименования: ") + Code;
    case TCodeTypeEnum::ctGoodsJoinCash:
        return QStringLiteral("Карточки товаров с сопутствующими: ") + Code;
    case TCodeTypeEnum::ctMNN:
        return QStringLiteral("Карточки товаров с МНН: ") + Code;
    case TCodeTypeEnum::ctMNNLike:
        return QStringLiteral("Карточки товаров с похожими МНН: ") + Code;
    case TCodeTypeEnum::ctID_CARDS:
        return QStringLiteral("Карточки товаров с номером партии: ") + Code;
    default:
        return QString();
    }
}

// Asks the goods table directly, so the name is found even when the picker's query returns no
// batch.
QString GetNNKartGoodsName(TDM& Dm, qint64 GoodsID)
{
    return ::AsString(Dm.QueryValue(QStringLiteral("select name from goods where id = :ID"), {GoodsID}));
}

// The values are listed in the order in which the parameters appear in the statement. The barcode
// belongs to the card, so all batches sharing that card get it, and an earlier barcode is
// overwritten. Only the table changes; rows already loaded keep their old value until the caller
// updates or reloads them.
void SetGetNNKartCardBarcode(TDM& Dm, qint64 CardID, const QString& Barcode)
{
    Dm.ExecSQL(QStringLiteral("update cards set barcode = :barcode where id = :id"), {Barcode, CardID});
}
