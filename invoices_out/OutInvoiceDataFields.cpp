// The fields of the outgoing row dataset, in their order, with the types their names tell.
#include "invoices_out/OutInvoiceDataFields.h"

#include <QRegularExpression>

namespace outInvoiceDataFields {
namespace {

// The order here is the order of the fields in the dataset, and the name alone decides the type,
// so a new name must be checked against the rules of typeOf. LoadRows matches query columns to
// these names; a name that is no column of the query stays empty until other code sets it.
const char* const rowFieldNames[] = {
    "ID", "RecNom", "BarCode", "SHELF_LIFE", "ID_CERTIFIERS", "SHELF_LIFE_CERTIFICATE", "NAME_CERTIFIERS",
    "CODE_GOODS", "ID_GOODS", "ARTICLE_GOODS", "ARTICLE_CARD", "PRICE", "PRICE_DNMR", "PRICE_WITHOUT_NDS",
    "PRICE_FIRST", "PRICE_FIRST_WITH_NDS", "PRICE_SUP", "PRICE_OUT", "PRICE_OUT_WITHOUT_NDS", "PRICE_OUT_DNMR",
    "ID_CARDS", "PRICE_RP", "QUANTITY_STRING", "QUANTITY", "QUANTITY_DNMR", "PLACE_CAP", "PLACE_CAP1",
    "QUANTITY_PLACES", "QUANTITY_SCATTERED_STRING", "QUANTITY_SCATTERED", "QUANTITY_SCATTERED_DNMR", "NDS", "NDS_OUT",
    "NDS_SUP", "SUMMARY_NDS", "SUMMARY", "SUMMARY_WITHOUT_NDS", "SUMMARY_NDS_OUT", "SUMMARY_OUT",
    "SUMMARY_WITHOUT_NDS_OUT", "BALANCE_STRING", "BALANCE", "BALANCE_DNMR", "BALANCE_STORAGE", "BALANCE_STORAGE_DNMR",
    "BALANCE_CARDS", "BALANCE_CARDS_DNMR", "BALANCE_FUTURE_STRING", "BALANCE_FUTURE", "BALANCE_FUTURE_DNMR",
    "BALANCE_FUTURE_STORAGE", "BALANCE_FUTURE_STORAGE_DNMR", "BALANCE_FUTURE_CARDS", "BALANCE_FUTURE_CARDS_DNMR",
    "BALANCE_NSH_STRING", "BALANCE_NSH", "BALANCE_NSH_DNMR", "BALANCE_NSH_STORAGE", "BALANCE_NSH_STORAGE_DNMR",
    "BALANCE_NSH_CARDS", "BALANCE_NSH_CARDS_DNMR", "QUANTITY_OLD", "QUANTITY_OLD_DNMR", "NAME", "UNITS",
    "ID_IN_INVOICES_ROWS", "SERIA", "CERTIFICATE", "ANALIZE", "MAXPERCENT", "MAXPERCENT_OPT", "PERCENT",
    "PERCENT_FIRST", "PERCENT_IN", "PERCENT_RP", "MAXPRICE_OUT", "MAXPRICE_OUT_REG", "ID_PRODUCERS", "NAME_PRODUCERS",
    "ID_CERTIFIERS_ANALIZE", "NAME_CERTIFIERS_ANALIZE", "DATE_CERTIFICATE", "DATE_ANALIZE", "CUSTOMS_DECLARATION",
    "ID_COUNTRIES", "CODE_COUNTRIES", "NAME_COUNTRIES", "ISFLOATBARCODE", "ID_SOURCE_OF_FINANCE",
    "NAME_SOURCE_OF_FINANCE", "GOODS_MAX_PRICE", "GOODS_MIN_PRICE", "PASSPORT", "DATE_PASSPORT", "DATE_DOC_SUP",
    "NUMBER_DOC_SUP", "ID_ORGS_SUP", "NAME_ORGS_SUP", "ID_DOC_REASONS_SUP", "CODE_DOC_REASONS_SUP",
    "NAME_DOC_REASONS_SUP", "QUANTITY_SUP_STRING", "QUANTITY_SUP_DNMR", "QUANTITY_SUP", "ID_SUP", "GRADE", "GOST",
    "REG_NUMBER", "QUANTITY_RS_STRING", "QUANTITY_RS_DNMR", "QUANTITY_RS", "ID_IN_INVOICES_SUP",
    "ID_IN_INVOICES_NUMBER_DOC_ORGS_SUP", "BOX", "ISPARTIAL_DISCOUNT", "ID_BS", "TYPE_BS", "SERIA_BS", "NAME_BSL",
    "DESCR_BS", "TYPENAME_BS", "PARAM_BS", "DATE_DOC_BSL", "NAME_BS", "NAME_PRODUCERS_BS", "ISRECEPTED",
    "ISLIVENEED", "ISPRIL", "ISPROTOCOL", "ISNARCOTIC", "ISPRECURSOR", "QUANTITY_PREQ_STRING", "QUANTITY_PREQ",
    "QUANTITY_PREQ_DNMR", "QUANTITY_DIV_INVOICE_STRING", "QUANTITY_DIV_INVOICE", "QUANTITY_DIV_INVOICE_DNMR",
    "PRICE_REGISTRY", "FSID_DOC_DETAIL", "FSID_DOC", "FSNUMBER_DOC", "FSDATE_DOC", "ID_RP", "DESCR_RP",
    "DATE_REGISTRY_RP", "PRICE_AVG", "ACTION_LAB", "CODE_DOC_REASONS_IN", "ID_DOC_REASONS_IN", "NUMBER_DOC_IN",
    "DATE_DOC_IN", "ID_STORAGE_IN", "PRICE_IN", "ID_PARENT_PREQ", "ABC", "ABC_STORAGE", "AdvPricesIn", "ID_SPEC",
    "ID_PREQ_ROW", "GOODS_GROUPS_CODE", "FontColor", "Color", "MNN", "GOODS_DNMR", "ISREQUIRED", "MIN_QUANTITY",
    "ID_CARDS_ORIGIN", "MARKS_COUNT", "MARKS_COUNT_IN", "INFO_PREQ", "COMMENTS", "ISMARKING", "date_producer_out",
    "CASH_SECTION", "individual_order", "GTIN", "FixedDiscount", "FixedDiscount_Summary", "ADVPERCENT",
    "IsNeedRecept", "ISOSU",
    // Stored columns of out_invoices_rows that the window carries unchanged.
    "ID_OUT_INVOICES",
};

// The first matching rule wins, so the order of the tests matters. QUANTITY_DNMR is an integer by
// its ending before the QUANTITY prefix could make it a 64-bit number, and QUANTITY_STRING is
// caught as text before the same prefix.
TFieldType typeOf(const QString& name, int& size)
{
    // The list mixes cases, such as RecNom and date_producer_out, so every comparison below uses
    // upper case.
    const QString n = name.toUpper();
    // Stays 0 for each type except text, where the length is set.
    size = 0;
    // Exact names that the prefix and suffix rules would type otherwise: NDS would fall through to
    // text, and QUANTITY_PLACES would become a 64-bit number.
    static const QStringList integers{
        QStringLiteral("RECNOM"), QStringLiteral("PLACE_CAP"), QStringLiteral("PLACE_CAP1"),
        QStringLiteral("QUANTITY_PLACES"), QStringLiteral("NDS"), QStringLiteral("NDS_OUT"), QStringLiteral("NDS_SUP"),
        QStringLiteral("TYPE_BS"), QStringLiteral("NUMBER_DOC_IN"), QStringLiteral("FONTCOLOR"),
        QStringLiteral("COLOR"), QStringLiteral("GOODS_DNMR"), QStringLiteral("MARKS_COUNT"),
        QStringLiteral("MARKS_COUNT_IN"), QStringLiteral("CASH_SECTION"), QStringLiteral("INDIVIDUAL_ORDER")};
    // MIN_QUANTITY only ends in QUANTITY, so without this list it would reach the text rule at the
    // end.
    static const QStringList floats{QStringLiteral("MIN_QUANTITY"), QStringLiteral("FIXEDDISCOUNT"),
                                    QStringLiteral("FIXEDDISCOUNT_SUMMARY"), QStringLiteral("ADVPERCENT")};
    static const QStringList longTexts{QStringLiteral("COMMENTS"), QStringLiteral("INFO_PREQ"),
                                       QStringLiteral("ADVPRICESIN"), QStringLiteral("NAME")};
    // Denominators are integers, but PRICE_DNMR and PRICE_OUT_DNMR are held back here and become
    // floats by their PRICE prefix. The IS prefix makes each flag, such as ISMARKING, an integer.
    if (integers.contains(n) || n.startsWith(QStringLiteral("IS"))
        || (n.endsWith(QStringLiteral("_DNMR")) && !n.startsWith(QStringLiteral("PRICE"))))
        return ftInteger;
    if (floats.contains(n))
        return ftFloat;
    // The supplier's own number of the batch's invoice: text, whatever its name begins with.
    if (n.endsWith(QStringLiteral("_STRING")) || n.startsWith(QStringLiteral("CODE_"))
        || n == QStringLiteral("ID_IN_INVOICES_NUMBER_DOC_ORGS_SUP")) {
        // These names must leave before the next test, where BALANCE_STRING and the supplier's
        // number would match the BALANCE and ID prefixes.
        size = 100;
        return ftString;
    }
    // Quantities and balances are whole 64-bit numerators; the fraction comes from the _DNMR field
    // beside them.
    if (n.startsWith(QStringLiteral("ID")) || n.startsWith(QStringLiteral("FSID")) || n.startsWith(QStringLiteral("QUANTITY"))
        || n.startsWith(QStringLiteral("BALANCE")))
        return ftLargeint;
    // MAXPRICE_OUT needs its own prefix because it has no underscore before PRICE, while
    // GOODS_MAX_PRICE is found by "_PRICE". ADVPRICESIN matches none of these and stays text.
    if (n.startsWith(QStringLiteral("PRICE")) || n.startsWith(QStringLiteral("SUMMARY")) || n.contains(QStringLiteral("PERCENT"))
        || n.contains(QStringLiteral("_PRICE")) || n.startsWith(QStringLiteral("MAXPRICE")))
        return ftFloat;
    // FSDATE_DOC is named in full because its FS prefix hides it from the DATE test.
    if (n.startsWith(QStringLiteral("DATE")) || n.startsWith(QStringLiteral("SHELF_LIFE")) || n.endsWith(QStringLiteral("_DATE"))
        || n == QStringLiteral("FSDATE_DOC") || n == QStringLiteral("DATE_PRODUCER_OUT"))
        return ftDate;
    // Whatever is left is text: SERIA gets 255 characters, COMMENTS gets 1000. A numeric field
    // whose name fits no rule would also end up here.
    size = longTexts.contains(n) ? 1000 : 255;
    return ftString;
}

} // namespace
} // namespace outInvoiceDataFields

const QList<TInRowField>& OutRowFields()
{
    // Built on the first call and shared by reference afterwards, so the types are worked out once
    // per run.
    static const QList<TInRowField> fields = [] {
        QList<TInRowField> f;
        for (const char* n : outInvoiceDataFields::rowFieldNames) {
            const QString name = QString::fromLatin1(n);
            int size = 0;
            // Has to come before the append, since typeOf also fills size through its reference
            // parameter.
            const TFieldType type = outInvoiceDataFields::typeOf(name, size);
            f.append({name, type, size});
        }
        return f;
    }();
    return fields;
}
