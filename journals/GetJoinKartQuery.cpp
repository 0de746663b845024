/*
 * Builds the text of the query that lists the incoming invoice rows of one goods item for the card
 * picker. The select list, the joins and the conditions are collected as fragments and joined with
 * line breaks at the end. Nothing is run here; the caller executes the text and reads its columns
 * by name, so renaming an alias here breaks the picker's grid and calculations.
 */
#include "journals/GetJoinKartQuery.h"

#include "datamodule/DBMainUnit.h"

#include <QStringList>

namespace getJoinKartQuery {
namespace {

// The picker reads these with the alias as a suffix: NUMBER_DOC of the invoice arrives as
// NUMBER_DOC_II, which keeps it apart from the card's field of the same name.
const QStringList invoiceFields = {
    QStringLiteral("ID"), QStringLiteral("NUMBER_DOC"), QStringLiteral("NUMBER_DOC_ORGS"), QStringLiteral("DATE_DOC"),
    QStringLiteral("DATE_DOC_ORGS"), QStringLiteral("DATE_FACT_ORGS"), QStringLiteral("NUMBER_FACT_ORGS"),
    QStringLiteral("ID_STORAGE"), QStringLiteral("ID_DOC_REASONS"), QStringLiteral("PAY_DEADLINE"),
    QStringLiteral("ID_ORGS"), QStringLiteral("ID_ORGS_CONSIGNOR"), QStringLiteral("INFO_ORG"),
    QStringLiteral("INFO_STORAGE"), QStringLiteral("INFO_REASON"), QStringLiteral("INFO_PREQ")};

// These arrive with the suffix _CARDS, for instance PRICE as PRICE_CARDS. PRICE, PRICE_FIRST,
// PRICE_REGISTRY and NDS feed the picker's first mark-up, so they can't be dropped just because no
// column shows them.
const QStringList cardFields = {
    QStringLiteral("ID"), QStringLiteral("ID_IN_INVOICES_ROWS"), QStringLiteral("SERIA"), QStringLiteral("PRICE_FIRST"),
    QStringLiteral("PRICE_REGISTRY"), QStringLiteral("CERTIFICATE"), QStringLiteral("ANALIZE"),
    QStringLiteral("ID_PRODUCERS"), QStringLiteral("ID_CERTIFIERS"), QStringLiteral("ID_CERTIFIERS_ANALIZE"),
    QStringLiteral("DATE_CERTIFICATE"), QStringLiteral("DATE_ANALIZE"), QStringLiteral("CUSTOMS_DECLARATION"),
    QStringLiteral("REG_NUMBER"), QStringLiteral("SHELF_LIFE"), QStringLiteral("PRICE"), QStringLiteral("NDS"),
    QStringLiteral("DATE_DOC"), QStringLiteral("ID_DOC_REASONS"), QStringLiteral("BARCODE"),
    QStringLiteral("NUMBER_DOC"), QStringLiteral("ID_STORAGE"), QStringLiteral("ISMARKING"), QStringLiteral("GTIN")};

} // namespace
} // namespace getJoinKartQuery

QString GetJoinKartSQL(TDM* Dm, const TGetJoinKartArgs& Args)
{
    // The flag goes into the SQL as 1 or 0 and is used for both the balance and the quantity
    // string, so the two are written in the same style.
    const QString pow10 = Args.Pow10AsDecimal ? QStringLiteral("1") : QStringLiteral("0");
    QStringList s;
    // This fragment already ends with a comma, so the invoice fields follow without one; each
    // later fragment brings its own leading comma.
    s << QStringLiteral("select iir.ID,iir.ID_IN_INVOICES,iir.ID_CARDS,iir.ID_GOODS,iir.QUANTITY,iir.QUANTITY_DNMR,"
                        "iir.PLACE_CAP,iir.PRICE,iir.PRICE_OUT,iir.NDS,iir.NDS_OUT,iir.PLACE_CAP1,iir.COMMENTS,")
             + Dm->GetFieldsSQL(QStringLiteral("IN_INVOICES"), getJoinKartQuery::invoiceFields, {}, QStringLiteral("II"),
                                QStringLiteral("II"), true)
      << u',' + Dm->GetFieldsSQL(QStringLiteral("CARDS"), getJoinKartQuery::cardFields, {}, QStringLiteral("CARDS"),
                                 QStringLiteral("CARDS"), true)
      << u',' + Dm->GetFieldsSQL(QStringLiteral("GET_REGISTRY_PRICE"), {}, {}, QStringLiteral("RP"), QStringLiteral("RP"),
                                 true)
      << QStringLiteral(",goods.code as CODE_GOODS,goods.name as NAME_GOODS,GOODS.PLACE_CAP,"
                        "goods.isliveneed as isliveneed_Goods")
      << QStringLiteral(",bal.*")
      << QStringLiteral(",get_rational_norm_string(bal.balance,bal.balance_dnmr,1,%1) as BALANCE_STRING").arg(pow10)
      << QStringLiteral(",st.name as name_storage") << QStringLiteral(",st.is_wholesale as is_wholesale_storage")
      << QStringLiteral(",st.first_perc_formula_gnvls") << QStringLiteral(",st.first_nacen_type")
      << QStringLiteral(",(select name from orgs where id = cards.id_orgs) as name_supplier")
      << QStringLiteral(",(select name from orgs where id = ii.id_orgs) as name_org")
      << QStringLiteral(",(select name from producers where id = cards.id_producers) as name_producer")
      << QStringLiteral(",get_rational_norm_string(iir.quantity,iir.quantity_dnmr,1,%1) as QUANTITY_STRING").arg(pow10)
      // A card bought at 0 has no mark-up rather than failing the whole list.
      << QStringLiteral(",round((iir.price_out/nullif(cards.price,0) - 1)*100,2) as PERCENT")
      << QStringLiteral(",cast(0 as tdbl) as PERCENT_FIRST")
      << QStringLiteral(" from in_invoices ii") << QStringLiteral(" join in_invoices_rows iir on ii.id = iir.id_in_invoices")
      << QStringLiteral(" left join cards on iir.id_cards = cards.id")
      << QStringLiteral(" left join goods on iir.id_goods = goods.id")
      << QStringLiteral(" left join orgs st on ii.id_storage = st.id")
      << QStringLiteral(" left join get_balances(iir.id) bal on 1=1")
      << QStringLiteral(" left join Get_Registry_price(iir.id_goods,cards.id_producers,cards.barcode,cards.gtin,"
                        "coalesce(cards.date_producer_out,cards.date_doc,ii.date_doc),goods.isliveneed) rp on 1=1\r");
    QString where = QStringLiteral(" where iir.id_goods = ") + QString::number(Args.Goods);
    if (Args.Storage != 0)
        where += QStringLiteral(" and ii.id_storage = ") + QString::number(Args.Storage);
    // Negative balances pass this test and stay visible. A row without any balance is dropped too,
    // since comparing null with 0 is not true.
    if (Args.NonZero)
        where += QStringLiteral(" and bal.balance<>0");
    s << where;
    return s.join(QStringLiteral("\n"));
}
