// The fields of the check rows TaThis, in their order, with sizes, kinds and display formats.
#include "cash/CashCheck.h"

#include "platform/dataset/ClientDataSet.h"
#include "platform/dataset/Field.h"

namespace cashCheckFields {
namespace {

// Describes the layout of the check rows in one table and derives two results from it.
// CreateFields walks the table and adds one field to FTaThis per entry, so the order of the
// entries is the order of the fields. StoredFieldNames walks the same table and returns the names
// of the entries that are not calculated. An entry added, renamed or moved changes both results
// together, and code that finds fields by name, such as the close with NeedMark and MARKS_SGTIN,
// depends on the spelling used here.
struct TCashFieldDef
{
    // Read with fromLatin1 in both walks, so a name must stay within Latin-1.
    const char* name;
    TFieldType type;
    // Passed to AddField as it stands. The ftString entries all give their own size; the other
    // types leave it 0.
    int size;
    // True makes the field fkCalculated and keeps its name out of StoredFieldNames: PRICE is
    // listed there, SUMMA is not.
    bool calculated;
    // Null leaves the field without a format of its own, exactly "$" stands for moneyFormat, and
    // other text is the format itself.
    const char* format;
};

// Shared by the entries marked "$", so the money columns change their look in one place. In the
// Delphi notation of positive, negative and zero sections it gives two to four decimals and a
// blank for zero.
const QString moneyFormat = QStringLiteral(",0.00##;; ;");

// Strings without a size have 20 characters.
const TCashFieldDef fieldDefs[] = {
    {"IDPRIMARY", ftAutoInc, 0, false, nullptr},
    {"IDPRIMARY_PARENT", ftInteger, 0, false, nullptr},
    {"IDPRIMARY_GIFT", ftInteger, 0, false, nullptr},
    {"ID_NEW", ftLargeint, 0, false, nullptr},
    {"ID", ftLargeint, 0, false, nullptr},
    {"ID_CARDS", ftLargeint, 0, false, nullptr},
    {"ID_GOODS", ftLargeint, 0, false, nullptr},
    {"NAME", ftString, 300, false, nullptr},
    {"CODE", ftString, 10, false, nullptr},
    {"ARTICLE", ftString, 15, false, nullptr},
    {"PRICE", ftCurrency, 0, false, "$"},
    {"PRICE_OUT", ftCurrency, 0, false, "$"},
    {"QUANTITY_STRING", ftString, 20, false, nullptr},
    {"QUANTITY", ftLargeint, 0, false, nullptr},
    {"QUANTITY_DNMR", ftInteger, 0, false, nullptr},
    {"NDS", ftInteger, 0, false, nullptr},
    {"SUMMA", ftCurrency, 0, true, "$"},
    {"BALANCE_STRING", ftString, 30, false, nullptr},
    {"BALANCE", ftLargeint, 0, false, nullptr},
    {"BALANCE_DNMR", ftInteger, 0, false, nullptr},
    {"BALANCE_CARD", ftLargeint, 0, false, nullptr},
    {"BALANCE_CARD_DNMR", ftInteger, 0, false, nullptr},
    {"BALANCE_FUTURE_STRING", ftString, 30, false, nullptr},
    {"BALANCE_FUTURE", ftLargeint, 0, false, nullptr},
    {"BALANCE_FUTURE_DNMR", ftInteger, 0, false, nullptr},
    {"BALANCE_FUTURE_CARD_STRING", ftString, 50, false, nullptr},
    {"BALANCE_FUTURE_CARD", ftLargeint, 0, false, nullptr},
    {"BALANCE_FUTURE_CARD_DNMR", ftInteger, 0, false, nullptr},
    {"UNITS", ftString, 20, false, nullptr},
    {"SHELF_LIFE", ftDate, 0, false, nullptr},
    {"FIRSTPERCENT", ftFloat, 0, true, "#.##%;; ;"},
    {"SERIA", ftString, 100, false, nullptr},
    {"BOX", ftString, 10, false, nullptr},
    {"BARCODE", ftString, 20, false, nullptr},
    {"ISPARTIALDISCOUNT", ftSmallint, 0, false, "Ок;; ;"},
    {"ISRECEPTED", ftSmallint, 0, false, "Рецепт;; ;"},
    {"IsNeedRecept", ftSmallint, 0, false, "V;; ;"},
    {"CASH_SECTION", ftInteger, 0, false, nullptr},
    {"PRICE_DNMR", ftCurrency, 0, true, "$"},
    {"DISCOUNTPERCENT", ftFloat, 0, true, nullptr},
    {"TYPENAME_BS", ftString, 100, false, nullptr},
    {"TYPE_BS", ftSmallint, 0, false, "БРАК;; ;"},
    {"ID_BS", ftLargeint, 0, false, nullptr},
    {"SERIA_BS", ftString, 50, false, nullptr},
    {"PARAM_BS", ftString, 100, false, nullptr},
    {"NAME_BSL", ftString, 50, false, nullptr},
    {"DATE_DOC_BSL", ftDate, 0, false, nullptr},
    {"ID_PRODUCERS", ftLargeint, 0, false, nullptr},
    {"NAME_PRODUCER", ftString, 300, false, nullptr},
    {"ID_COUNTRIES", ftLargeint, 0, false, nullptr},
    {"NAME_COUNTRY", ftString, 300, false, nullptr},
    {"PRICE_FIRST", ftCurrency, 0, false, nullptr},
    {"NDS_SUP", ftInteger, 0, false, nullptr},
    {"NDS_OUT", ftSmallint, 0, false, nullptr},
    {"PRICE_SUP", ftCurrency, 0, false, nullptr},
    {"PRICE_IN", ftCurrency, 0, false, nullptr},
    {"PRICE_REGISTRY", ftCurrency, 0, false, nullptr},
    {"PRICE_RP", ftCurrency, 0, false, nullptr},
    {"FIXED_DISCOUNTS", ftFloat, 0, false, nullptr},
    {"FIXED_DISCOUNTS_SUMMARY", ftCurrency, 0, false, nullptr},
    {"MAXDISCOUNT", ftInteger, 0, false, nullptr},
    {"ISLIVENEED", ftSmallint, 0, false, "ЖВ;; ;"},
    {"ID_ORGS", ftLargeint, 0, false, nullptr},
    {"NAME_ORGS", ftString, 100, false, nullptr},
    {"ID_ORGS_IN", ftLargeint, 0, false, nullptr},
    {"NAME_ORGS_IN", ftString, 100, false, nullptr},
    {"DATE_DOC", ftDate, 0, false, nullptr},
    {"DATE_DOC_IN", ftDate, 0, false, nullptr},
    {"ID_DOC_REASONS", ftLargeint, 0, false, nullptr},
    {"CODE_DOC_REASONS", ftString, 30, false, nullptr},
    {"ID_DOC_REASONS_IN", ftLargeint, 0, false, nullptr},
    {"CODE_DOC_REASONS_IN", ftString, 20, false, nullptr},
    {"ID_DOC_REASONS_SUP", ftLargeint, 0, false, nullptr},
    {"CODE_DOC_REASONS_SUP", ftString, 20, false, nullptr},
    {"MAXPERCENT", ftFloat, 0, false, nullptr},
    {"MAXPERCENT_OPT", ftFloat, 0, false, nullptr},
    {"MAXPRICE", ftCurrency, 0, false, nullptr},
    {"MAXPRICE_REG", ftCurrency, 0, false, nullptr},
    {"ACTION_LAB", ftString, 10, false, nullptr},
    {"PERCENT", ftFloat, 0, true, nullptr},
    {"ID_IN_PREQ_ROWS", ftLargeint, 0, false, nullptr},
    {"ISNARCOTIC", ftSmallint, 0, false, nullptr},
    {"LITRES", ftFloat, 0, false, nullptr},
    {"DR_DSC_OFF", ftSmallint, 0, false, nullptr},
    {"ISREQUIRED", ftSmallint, 0, false, nullptr},
    {"MINQUANTITY", ftInteger, 0, false, nullptr},
    {"ISFLOATBARCODE", ftSmallint, 0, false, nullptr},
    {"MNN", ftString, 300, false, nullptr},
    {"TAXTYPE", ftInteger, 0, false, nullptr},
    {"INFO", ftMemo, 0, false, nullptr},
    {"MARKS_BARCODES", ftString, 2000, false, nullptr},
    {"info_preq", ftString, 250, false, nullptr},
    {"COMMENTS", ftString, 300, false, nullptr},
    {"MARKS_SGTIN", ftString, 2000, false, nullptr},
    {"ismarking", ftSmallint, 0, false, "+; ; ;"},
    {"individual_order", ftSmallint, 0, false, "+; ; ;"},
    {"GTIN", ftString, 50, false, nullptr},
    {"RECN", ftInteger, 0, true, nullptr},
    {"SECTION", ftInteger, 0, false, nullptr},
    {"BALANCE_CARD_STRING", ftString, 50, false, nullptr},
    {"ID_GOODS_GIFTS", ftLargeint, 0, false, nullptr},
    {"NeedMark", ftBoolean, 0, false, nullptr},
    {"GISMT_CHECKED", ftSmallint, 0, false, nullptr},
    {"GISMT_REQID", ftString, 50, false, nullptr},
    {"GISMT_REQTIMESTAMP", ftString, 50, false, nullptr},
    {"GISMT_INST", ftString, 50, false, nullptr},
    {"GISMT_VERSION", ftString, 20, false, nullptr},
    {"GISMT_CHECKDATA", ftMemo, 0, false, nullptr},
    {"ID_PAYMENT", ftLargeint, 0, false, nullptr},
    {"DIVIDE_QUANTITY", ftLargeint, 0, false, nullptr},
    {"DIVIDE_QUANTITY_DNMR", ftInteger, 0, false, nullptr},
};

} // namespace
} // namespace cashCheckFields

// FTaThis must already exist. The method is meant for a dataset without these fields, since a
// second call would ask for every name again.
void TCashCheck::CreateFields()
{
    for (const cashCheckFields::TCashFieldDef& d : cashCheckFields::fieldDefs) {
        // For example the SUMMA entry becomes AddField("SUMMA", ftCurrency, 0, fkCalculated), and
        // its "$" then sets the money format below.
        TField* f = FTaThis->AddField(QString::fromLatin1(d.name), d.type, d.size, d.calculated ? fkCalculated : fkData);
        // The text is compared by content and as a whole, so a format that merely contains a "$"
        // is taken literally. The literal ones are decoded as UTF-8 because some hold Cyrillic
        // words shown in place of a number.
        if (d.format)
            f->SetDisplayFormat(qstrcmp(d.format, "$") == 0 ? cashCheckFields::moneyFormat
                                                            : QString::fromUtf8(d.format));
    }
}

// Works from the table and not from a dataset, so it needs no check object and gives the same list
// whether or not a check is open. The list is built anew on each call.
QStringList TCashCheck::StoredFieldNames()
{
    QStringList out;
    // Skipping calculated entries shifts the positions: BALANCE_STRING follows SUMMA and is entry
    // 17 of the table counted from 0, but item 16 of this list. A position in the list must not be
    // used as a field index of TaThis.
    for (const cashCheckFields::TCashFieldDef& d : cashCheckFields::fieldDefs)
        if (!d.calculated)
            out << QString::fromLatin1(d.name);
    return out;
}
