// The fields of the row record that the stored columns do not give, and the calculated ones.
#include "invoices_in/InInvoiceRows.h"

#include "platform/dataset/ClientDataSet.h"

namespace {

// Describes in one table the fields that a row needs besides its stored columns, and adds them to
// a dataset. AddFields walks the table from top to bottom and lets the kind of each entry decide
// what happens when the name is already there: a data field is kept as it is, a calculated one is
// replaced. The dataset has to be closed at that moment, since its set of fields is being changed.
struct TRowFieldSpec
{
    // Converted with fromLatin1, so the names must stay within Latin-1. Other code finds the
    // fields by these texts, and a renamed entry would break those lookups without a compile
    // error.
    const char* Name;
    TFieldType Type;
    // The length for string fields; the numeric and date entries carry 0 because their type
    // already fixes the size.
    int Size;
    // Also decides a name clash in AddFields: fkData gives way to an existing field, fkCalculated
    // takes its place.
    TFieldKind Kind;
};

// Short names that keep the table readable. A D field holds a value written into the row, while a
// C field is worked out for the row and has to be computed again rather than assigned.
constexpr TFieldKind D = fkData;
constexpr TFieldKind C = fkCalculated;

// Many quantities are fractions spread over neighbouring fields: the numerator under the plain
// name as a large integer, the denominator with _DNMR and, for some, a text form with _STRING. A
// balance of 3/10 is 3 in BALANCE and 10 in BALANCE_DNMR. A new quantity needs both number fields,
// or it cannot be read back as a rational.
const TRowFieldSpec RowFieldSpecs[] = {
    {"RecNom", ftInteger, 0, C},
    {"SHELF_LIFE", ftDate, 0, D},
    {"NAME_CERTIFIERS", ftString, 200, D},
    {"CODE_GOODS", ftString, 10, D},
    {"ARTICLE_GOODS", ftString, 50, D},
    {"PRICE_WITHOUT_NDS", ftCurrency, 0, C},
    {"PRICE_FIRST_WITH_NDS", ftCurrency, 0, C},
    {"PRICE_SUP", ftCurrency, 0, D},
    {"PRICE_OUT_WITHOUT_NDS", ftCurrency, 0, C},
    {"PRICE_OUT_DNMR", ftFloat, 0, C},
    {"QUANTITY_STRING", ftString, 50, D},
    {"QUANTITY_PLACES", ftInteger, 0, D},
    {"QUANTITY_SCATTERED_STRING", ftString, 50, D},
    {"QUANTITY_SCATTERED", ftLargeint, 0, D},
    {"QUANTITY_SCATTERED_DNMR", ftInteger, 0, D},
    {"NDS_SUP", ftSmallint, 0, D},
    {"SUMMARY_WITHOUT_NDS", ftCurrency, 0, D},
    {"SUMMARY_WITHOUT_NDS_OUT", ftCurrency, 0, D},
    {"BALANCE_STRING", ftString, 100, D},
    {"BALANCE", ftLargeint, 0, D},
    {"BALANCE_DNMR", ftInteger, 0, D},
    {"BALANCE_STORAGE", ftLargeint, 0, D},
    {"BALANCE_STORAGE_DNMR", ftInteger, 0, D},
    {"BALANCE_CARDS", ftLargeint, 0, D},
    {"BALANCE_CARDS_DNMR", ftInteger, 0, D},
    {"BALANCE_FUTURE_STRING", ftString, 100, D},
    {"BALANCE_FUTURE", ftLargeint, 0, D},
    {"BALANCE_FUTURE_DNMR", ftInteger, 0, D},
    {"BALANCE_FUTURE_STORAGE", ftLargeint, 0, D},
    {"BALANCE_FUTURE_STORAGE_DNMR", ftInteger, 0, D},
    {"BALANCE_FUTURE_CARDS", ftLargeint, 0, D},
    {"BALANCE_FUTURE_CARDS_DNMR", ftInteger, 0, D},
    {"BALANCE_NSH_STRING", ftString, 100, D},
    {"NAME", ftString, 300, D},
    {"UNITS", ftString, 50, D},
    {"MAXPERCENT", ftFloat, 0, C},
    {"MAXPERCENT_OPT", ftFloat, 0, C},
    {"PERCENT", ftFloat, 0, C},
    {"PERCENT_FIRST", ftFloat, 0, C},
    {"PERCENT_IN", ftFloat, 0, C},
    {"PERCENT_RP", ftFloat, 0, C},
    {"MAXPRICE_OUT", ftCurrency, 0, C},
    {"MAXPRICE_OUT_REG", ftCurrency, 0, C},
    {"NAME_PRODUCERS", ftString, 100, D},
    {"NAME_CERTIFIERS_ANALIZE", ftString, 300, D},
    {"ID_COUNTRIES", ftLargeint, 0, D},
    {"CODE_COUNTRIES", ftString, 10, D},
    {"NAME_COUNTRIES", ftString, 300, D},
    {"ISFLOATBARCODE", ftSmallint, 0, D},
    {"ID_SOURCE_OF_FINANCE", ftLargeint, 0, D},
    {"NAME_SOURCE_OF_FINANCE", ftString, 100, D},
    {"GOODS_MAX_PRICE", ftCurrency, 0, D},
    {"GOODS_MIN_PRICE", ftCurrency, 0, D},
    {"DATE_DOC_SUP", ftDate, 0, D},
    {"NUMBER_DOC_SUP", ftInteger, 0, D},
    {"ID_ORGS_SUP", ftLargeint, 0, D},
    {"NAME_ORGS_SUP", ftString, 100, D},
    {"ID_DOC_REASONS_SUP", ftLargeint, 0, D},
    {"CODE_DOC_REASONS_SUP", ftString, 30, D},
    {"NAME_DOC_REASONS_SUP", ftString, 300, D},
    {"QUANTITY_SUP_STRING", ftString, 100, D},
    {"QUANTITY_SUP_DNMR", ftInteger, 0, D},
    {"QUANTITY_SUP", ftLargeint, 0, D},
    {"ID_SUP", ftLargeint, 0, D},
    {"QUANTITY_RS_STRING", ftString, 100, D},
    {"QUANTITY_RS_DNMR", ftInteger, 0, D},
    {"QUANTITY_RS", ftLargeint, 0, D},
    {"ID_IN_INVOICES_SUP", ftLargeint, 0, D},
    {"ID_IN_INVOICES_NUMBER_DOC_ORGS_SUP", ftString, 100, D},
    {"BOX", ftString, 10, D},
    {"IS_PARTIAL_DISCOUNT", ftSmallint, 0, D},
    {"type_bs", ftSmallint, 0, D},
    {"SERIA_BS", ftString, 100, D},
    {"NAME_BSL", ftString, 100, D},
    {"DESCR_BS", ftString, 300, D},
    {"TYPENAME_BS", ftString, 300, D},
    {"PARAM_BS", ftString, 250, D},
    {"DATE_DOC_BSL", ftDate, 0, D},
    {"NAME_BS", ftString, 250, D},
    {"NAME_PRODUCERS_BS", ftString, 300, D},
    {"ISRECEPTED", ftSmallint, 0, D},
    {"ISLIVENEED", ftSmallint, 0, D},
    {"ISPRIL", ftSmallint, 0, D},
    {"ISPROTOCOL", ftSmallint, 0, D},
    {"ISNARCOTIC", ftSmallint, 0, D},
    {"ISPRECURSOR", ftSmallint, 0, D},
    {"QUANTITY_PREQ_STRING", ftString, 50, D},
    {"QUANTITY_PREQ", ftLargeint, 0, D},
    {"QUANTITY_PREQ_DNMR", ftInteger, 0, D},
    {"QUANTITY_DIV_INVOICE_STRING", ftString, 50, D},
    {"QUANTITY_DIV_INVOICE", ftLargeint, 0, D},
    {"QUANTITY_DIV_INVOICE_DNMR", ftInteger, 0, D},
    {"FSID_DOC_DETAIL", ftLargeint, 0, D},
    {"FSID_DOC", ftLargeint, 0, D},
    {"FSNUMBER_DOC", ftInteger, 0, D},
    {"FSDATE_DOC", ftDate, 0, D},
    {"ID_RP", ftLargeint, 0, D},
    {"ID_RP_ROWS", ftLargeint, 0, D},
    {"DESCR_RP", ftString, 100, D},
    {"DATE_REGISTRY_RP", ftDate, 0, D},
    {"SHELF_LIFE_RP", ftDateTime, 0, D},
    {"PRICE_AVG", ftCurrency, 0, D},
    {"ID_PARENT_PREQ", ftLargeint, 0, D},
    {"ABC", ftString, 5, D},
    {"ABC_STORAGE", ftString, 5, D},
    {"ID_PREQ_ROW", ftLargeint, 0, D},
    {"GOODS_GROUPS_CODE", ftString, 200, D},
    {"FontColor", ftInteger, 0, D},
    {"Color", ftInteger, 0, D},
    {"ID_GOODS_DIVIDE", ftLargeint, 0, D},
    {"MNN", ftString, 300, D},
    {"GOODS_DNMR", ftInteger, 0, D},
    {"ISREQUIRED", ftSmallint, 0, D},
    {"MIN_QUANTITY", ftLargeint, 0, D},
    {"BarcodeCheck", ftString, 100, D},
    {"QUANTITY_CHECK", ftLargeint, 0, D},
    {"QUANTITY_CHECK_DNMR", ftInteger, 0, D},
    {"QUANTITY_CHECK_STRING", ftString, 50, D},
    {"ISNEEDRECEPT", ftSmallint, 0, D},
};

} // namespace

// Can be run again on the same dataset: data fields are skipped and calculated ones are removed
// and added anew, so the set of names stays the same. A TField pointer to a calculated field taken
// before the call must not be used after it.
void TInInvoiceRows::AddFields(TClientDataSet* DS)
{
    for (const TRowFieldSpec& f : RowFieldSpecs) {
        const QString name = QString::fromLatin1(f.Name);
        // If the dataset already has NAME, that field stays with its own type and length, and the
        // 300 of the table counts only when NAME is absent. An existing PERCENT is removed and
        // comes back as a calculated float.
        if (TField* old = DS->FindField(name)) {
            if (f.Kind == fkData)
                continue;
            // Computed by the row record, never stored.
            DS->RemoveField(old);
        }
        // Reached for a name the dataset lacked and for a calculated one whose former field has
        // just been removed; removing it first avoids two fields with the same name.
        DS->AddField(name, f.Type, f.Size, f.Kind);
    }
}
