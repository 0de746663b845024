// The rows of the operator's code answers: the field lists of the code information, the history
// and the code search, and the reading of answer elements into them. No network, no database:
// names missing in an answer come through ICisNames.
#include "marking/GisMTErrors.h"
#include "marking/GisMTUtils_p.h"
#include "services/GisMTUtilsCodes.h"

#include "core/kmStringUtilsConv.h"
#include "platform/dataset/DataSet.h"
#include "platform/dataset/Field.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <algorithm>
#include <cmath>
#include <vector>

namespace TGisMTUtils::Internal {

namespace {

// Turns the operator's JSON about codes into dataset rows, driven by one list of columns for each
// kind of answer. An entry names the column, its type and, through TSrc, where its value comes
// from. DefineCisFields makes the columns from a list; once the caller has opened the dataset,
// TCisRowWriter ties the same list to the live fields and appends one row per element.
// ReadCisAnswer runs that for a whole answer, while ReadCisSearchPage just splits a page into
// elements. The order of a list matters, because name columns read the code column already filled
// in the same row.
enum class TSrc {
    Text,       // the member's text ("a|b": the first member present)
    YesNo,      // the member's JSON form read as yes/no: 1 or 0
    Name,       // the name of the code in field Ref, the code and " ?" when not in the list
    NameOrNone, // the same, empty when not in the list
    Float,      // read as a number, 0 when unreadable
    Whole,      // read as a whole number, 0 when not one
    Org,        // the member, else the organisation with the INN of field Ref
    Producer,   // the member, else the producer with the INN of field Ref
    Joined,     // an array's texts joined with ", ", else the text
    GroupDescr, // the description of the status group in field Ref
    Outer,      // a member of the element itself, beside "cisInfo"
    StatusEx,   // "statusEx", else "statusExt"
    // Names the code that StatusEx stored. The list to search depends on which of the two members
    // supplied the code.
    StatusExName,
    None        // not filled
};

// One column of a row and the rule for filling it. Entries are written positionally in the lists
// below, so a new member belongs at the end, with a default.
struct TCisField
{
    const char* Name;
    TFieldType Type;
    // Counts for ftString; DefineCisFields passes 0 for other types.
    int Size;
    TSrc Src;
    // JSON names in order of preference, separated by "|"; null when the value is derived from
    // another column or not filled.
    const char* Member;
    // Another column of the same list. It has to stand earlier in the list, since Append reads its
    // value from the row being built.
    const char* Ref = nullptr;
    // Used by Name and NameOrNone; StatusExName picks its list at run time.
    TCodeNameTable Dict = {};
};

const TCodeNameTable ProductGroups(GisMTProductGroups), PackageTypes(GisMTPackageTypes),
    CisStatuses(GisMTCisStatuses), EmissionTypes(GisMTEmissionTypes), DocumentTypes(GisMTDocumentTypes),
    WithdrawReasons(GisMTWithdrawReasons), TurnoverTypes(GisMTTurnoverTypes);

// Columns of the code information. Their members are looked up inside "cisInfo", apart from the
// two Outer ones, which sit beside it and carry the error of a single code. Keep a code column
// above its name column, as with STATUS and STATUS_NAME, or the name will be derived from a field
// that is still empty.
const QList<TCisField>& infoFields()
{
    // Built on the first call, so the entries copy the name tables above after those have been
    // initialised, provided nothing calls this during static initialisation.
    static const QList<TCisField> f{
        {"REQUESTED_CIS", ftString, 100, TSrc::Text, "requestedCis"},
        {"CIS", ftString, 100, TSrc::Text, "cis"},
        {"APPLICATION_DT", ftString, 50, TSrc::Text, "applicationDate"},
        {"INTRODUCED_DT", ftString, 50, TSrc::Text, "introducedDate"},
        {"OGVS", ftString, 50, TSrc::Text, "ogvs"},
        {"GTIN", ftString, 50, TSrc::Text, "gtin"},
        {"TN_VED", ftString, 50, TSrc::Text, "tnVedEaes"},
        {"TN_VED_GROUP", ftString, 50, TSrc::Text, "tnVedEaesGroup"},
        {"PRODUCT_NAME", ftString, 200, TSrc::Text, "productName"},
        {"PRODUCT_GROUP", ftString, 100, TSrc::Text, "productGroup"},
        {"PRODUCT_GROUP_NAME", ftString, 100, TSrc::Name, nullptr, "PRODUCT_GROUP", ProductGroups},
        {"PRODUCED_DT", ftString, 50, TSrc::Text, "producedDate"},
        {"EMISSION_DT", ftString, 50, TSrc::Text, "emissionDate"},
        {"EMISSION_TYPE", ftString, 50, TSrc::Text, "emissionType"},
        {"EMISSION_TYPE_NAME", ftString, 100, TSrc::Name, nullptr, "EMISSION_TYPE", EmissionTypes},
        {"UNIT", ftString, 50, TSrc::Text, "generalPackageType|packageType"},
        {"UNIT_NAME", ftString, 100, TSrc::Name, nullptr, "UNIT", PackageTypes},
        {"BRAND", ftString, 200, TSrc::None, nullptr},
        {"OWNER_INN", ftString, 100, TSrc::Text, "ownerInn"},
        {"OWNER_NAME", ftString, 200, TSrc::Org, "ownerName", "OWNER_INN"},
        {"STATUS", ftString, 50, TSrc::Text, "status"},
        {"STATUS_NAME", ftString, 100, TSrc::Name, nullptr, "STATUS", CisStatuses},
        {"STATUS_EX", ftString, 50, TSrc::Text, "statusEx"},
        {"STATUS_EX_NAME", ftString, 100, TSrc::Name, nullptr, "STATUS_EX", CisStatuses},
        {"MARK_WITHDRAW", ftSmallint, 0, TSrc::YesNo, "markWithdraw"},
        {"TURNOVER_TYPE", ftString, 100, TSrc::Text, "turnoverType"},
        {"TURNOVER_TYPE_NAME", ftString, 100, TSrc::Name, nullptr, "TURNOVER_TYPE", TurnoverTypes},
        {"CERT_DOC", ftString, 100, TSrc::Text, "certDoc"},
        {"TYPE_DOC", ftString, 100, TSrc::Text, "type"},
        {"TYPE_DOC_NAME", ftString, 200, TSrc::Name, nullptr, "TYPE_DOC", DocumentTypes},
        {"NUMBER_DOC", ftString, 100, TSrc::Text, "number"},
        {"DATE_DOC", ftString, 50, TSrc::Text, "date"},
        {"WELL_NUMBER", ftString, 50, TSrc::Text, "wellNumber"},
        {"INDEX_DOC", ftString, 50, TSrc::Text, "indx"},
        {"STATUS_GROUP", ftInteger, 0, TSrc::Text, "STATUS_GROUP"},
        {"STATUS_GROUP_DESCR", ftString, 200, TSrc::GroupDescr, "STATUS_GROUP"},
        {"CERT_DOC_REQ_DETAILS", ftString, 200, TSrc::Text, "certDocRequirementDetails"},
        {"NOT_REQUIRED_REASON", ftString, 200, TSrc::Text, "notRequiredReason"},
        {"IS_REQUIRED", ftSmallint, 0, TSrc::YesNo, "isRequired"},
        {"CHILD_CIS_ARR", ftMemo, 0, TSrc::Joined, "child"},
        {"PARENT_CIS", ftString, 100, TSrc::Text, "parent"},
        {"PRICE_MAX", ftFloat, 0, TSrc::Float, "maxRetailPrice"},
        {"MIN_GTIN_COP", ftString, 200, TSrc::Text, "mcGtinCop"},
        {"VOLUME_SPECIAL_PACK", ftString, 100, TSrc::Text, "volumeSpecialPack"},
        {"PRODUCER_INN", ftString, 100, TSrc::Text, "producerInn"},
        {"PRODUCER_NAME", ftString, 200, TSrc::Producer, "producerName", "PRODUCER_INN"},
        {"PR_VET_DOC", ftString, 100, TSrc::Text, "prVetDocument"},
        {"EXPORTER_NAME", ftString, 200, TSrc::Text, "exporterName"},
        {"EXPIRATION_DT", ftString, 50, TSrc::Text, "expirationDate"},
        {"EXPIRATION_ST_DT", ftString, 50, TSrc::Text, "expirationStorageDate"},
        {"EXPIRATIONS", ftMemo, 0, TSrc::Text, "expirations"},
        {"PRODUCT_WEIGHT_GR", ftInteger, 0, TSrc::Text, "productWeightGr"},
        {"IS_VAR_QUANTITY", ftSmallint, 0, TSrc::YesNo, "isVarQuantity"},
        {"PARTIAL_SALE_INFO", ftString, 200, TSrc::Text, "partialSaleInfo"},
        {"INNER_UNIT_COUNT", ftInteger, 0, TSrc::Text, "innerUnitCount"},
        {"SOLD_UNIT_COUNT", ftInteger, 0, TSrc::Text, "soldUnitCount"},
        {"REST", ftInteger, 0, TSrc::Text, "rest"},
        {"CORRECT_REST", ftSmallint, 0, TSrc::YesNo, "correctRest"},
        {"STORAGE_CONDITION_ID", ftInteger, 0, TSrc::Whole, "storageConditionId"},
        {"STORAGE_CONDITION_NAME", ftString, 200, TSrc::Text, "storageConditionName"},
        {"WITHDRAW_REASON", ftString, 50, TSrc::Text, "withdrawReason"},
        {"WITHDRAW_REASON_NAME", ftString, 100, TSrc::NameOrNone, nullptr, "WITHDRAW_REASON", WithdrawReasons},
        {"WITHDRAW_REASON_OTHER", ftString, 100, TSrc::Text, "withdrawReasonOther"},
        {"CONNECT_DT", ftString, 50, TSrc::Text, "connectDate"},
        {"OWNER_MOD", ftString, 200, TSrc::Text, "ownerMod"},
        {"OWNER_MOD_ID", ftString, 50, TSrc::Text, "modId"},
        {"KPP", ftString, 50, TSrc::Text, "kpp"},
        {"FIAS_ID", ftString, 200, TSrc::Text, "fiasId"},
        {"ADDRESS", ftString, 50, TSrc::Text, "address"},
        {"APPLICATION_MOD", ftString, 200, TSrc::None, nullptr},
        {"LICENCES", ftString, 200, TSrc::Text, "licences"},
        {"LICENCE_NUMBER", ftString, 100, TSrc::Text, "licenceNumber"},
        {"LICENCE_DATE", ftString, 100, TSrc::Text, "licenceDate"},
        {"BATCH_NUMBER", ftString, 100, TSrc::Text, "batchNumber"},
        {"SERIA", ftString, 100, TSrc::Text, "manufacturerCerialNumber"},
        {"PARTY_NUMBER", ftString, 100, TSrc::Text, "partyNumber"},
        {"PRODUCT_LENGTH_MM", ftInteger, 0, TSrc::Text, "productLengthMn"},
        {"IS_TRACKING", ftSmallint, 0, TSrc::YesNo, "isTracking"},
        {"IS_EXCISABLE_PRODUCT", ftSmallint, 0, TSrc::YesNo, "isExcisableProduct"},
        {"EXCISE_PRODUCT_CODE", ftSmallint, 0, TSrc::YesNo, "exciseProductCode"},
        {"MANUFACTURER_INN", ftString, 100, TSrc::Text, "manufacturerInn"},
        {"MANUFACTURER_NAME", ftString, 200, TSrc::Producer, "manufacturerName", "MANUFACTURER_INN"},
        {"IMPORTER_INN", ftString, 100, TSrc::Text, "importerInn"},
        {"IMPORTER_NAME", ftString, 200, TSrc::Org, "importerName", "IMPORTER_INN"},
        {"IS_MULTIPLE_SALES", ftSmallint, 0, TSrc::YesNo, "isMultipleSales"},
        {"CIS_ERROR_MESSAGE", ftMemo, 0, TSrc::Outer, "errorMessage"},
        {"CIS_ERROR_CODE", ftString, 50, TSrc::Outer, "errorCode"},
    };
    return f;
}

// Columns of the history, read straight from the element. The package type comes from packageType
// alone here, and the child codes go into a string of 10000 instead of a memo.
const QList<TCisField>& historyFields()
{
    static const QList<TCisField> f{
        {"CIS", ftString, 100, TSrc::Text, "cis"},
        {"GTIN", ftString, 50, TSrc::Text, "gtin"},
        {"UNIT", ftString, 50, TSrc::Text, "packageType"},
        {"UNIT_NAME", ftString, 100, TSrc::Name, nullptr, "UNIT", PackageTypes},
        {"OWNER_INN", ftString, 100, TSrc::Text, "ownerInn"},
        {"OWNER_NAME", ftString, 1000, TSrc::Org, "ownerName", "OWNER_INN"},
        {"STATUS", ftString, 50, TSrc::Text, "status"},
        {"STATUS_NAME", ftString, 100, TSrc::Name, nullptr, "STATUS", CisStatuses},
        {"PRICE_MAX", ftFloat, 0, TSrc::Float, "maxRetailPrice"},
        {"CHILD_CIS_ARR", ftString, 10000, TSrc::Joined, "child"},
        {"PARENT_CIS", ftString, 100, TSrc::Text, "parent"},
        {"PRODUCER_INN", ftString, 100, TSrc::Text, "producerInn"},
        {"PRODUCER_NAME", ftString, 1000, TSrc::Producer, "producerName", "PRODUCER_INN"},
        {"DT", ftString, 50, TSrc::Text, "timestamp"},
        {"EMISSION_DT", ftString, 50, TSrc::Text, "emissionDate"},
        {"OPERATION_DT", ftString, 50, TSrc::Text, "operationDate"},
        {"PARTIAL_SALE_INFO", ftString, 1000, TSrc::Text, "partialSaleInfo"},
        {"INNER_UNIT_COUNT", ftInteger, 0, TSrc::Text, "innerUnitCount"},
        {"SOLD_UNIT_COUNT", ftInteger, 0, TSrc::Text, "soldUnitCount"},
        {"REST", ftInteger, 0, TSrc::Text, "rest"},
        // A yes/no text of the member is stored as 1 or 0, as in the code information.
        {"CORRECT_REST", ftSmallint, 0, TSrc::YesNo, "correctRest"},
        {"PRODUCT_GROUP", ftString, 100, TSrc::Text, "productGroup"},
        {"PRODUCT_GROUP_NAME", ftString, 100, TSrc::Name, nullptr, "PRODUCT_GROUP", ProductGroups},
        {"MANUFACTURER_INN", ftString, 100, TSrc::Text, "manufacturerInn"},
        {"MANUFACTURER_NAME", ftString, 1000, TSrc::Producer, "manufacturerName", "MANUFACTURER_INN"},
        {"IMPORTER_INN", ftString, 100, TSrc::Text, "importerInn"},
        {"IMPORTER_NAME", ftString, 1000, TSrc::Org, "importerName", "IMPORTER_INN"},
        {"DOC_ID", ftString, 1000, TSrc::Text, "docId"},
        {"TURNOVER_TYPE", ftString, 100, TSrc::Text, "turnoverType"},
        {"TURNOVER_TYPE_NAME", ftString, 100, TSrc::Name, nullptr, "TURNOVER_TYPE", TurnoverTypes},
    };
    return f;
}

// Columns of the code search. Several entries list two members because the same value can come
// under either name: TN_VED takes tnVed and falls back to tnVedEaes. Columns marked None, such as
// ACTION, are created with the rest but stay unfilled by the writer.
const QList<TCisField>& searchFields()
{
    static const QList<TCisField> f{
        {"CIS", ftString, 50, TSrc::Text, "cis"},
        {"SGTIN", ftString, 50, TSrc::Text, "sgtin"},
        {"GTIN", ftString, 50, TSrc::Text, "gtin"},
        {"PRODUCER_INN", ftString, 100, TSrc::Text, "producerInn"},
        {"PRODUCT_NAME", ftString, 300, TSrc::Text, "productName"},
        {"STATUS", ftString, 50, TSrc::Text, "status"},
        {"STATUS_NAME", ftString, 100, TSrc::Name, nullptr, "STATUS", CisStatuses},
        {"STATUS_EX", ftString, 50, TSrc::StatusEx, nullptr},
        {"STATUS_EX_NAME", ftString, 100, TSrc::StatusExName, nullptr, "STATUS_EX"},
        {"APPLICATION_DT", ftString, 50, TSrc::Text, "applicationDate"},
        {"EMISSION_DT", ftString, 50, TSrc::Text, "emissionDate"},
        {"PRODUCED_DT", ftString, 50, TSrc::Text, "productionDate|producedDate"},
        {"INTRODUCED_DT", ftString, 50, TSrc::Text, "introducedDate"},
        {"OGVS", ftString, 50, TSrc::Text, "ogvs"},
        {"TN_VED", ftString, 50, TSrc::Text, "tnVed|tnVedEaes"},
        {"TN_VED_GROUP", ftString, 50, TSrc::Text, "tnVed10|tnVedEaesGroup"},
        {"PRODUCT_GROUP", ftString, 100, TSrc::Text, "productGroup"},
        {"PRODUCT_GROUP_NAME", ftString, 100, TSrc::Name, nullptr, "PRODUCT_GROUP", ProductGroups},
        {"EMISSION_TYPE", ftString, 50, TSrc::Text, "emissionType"},
        {"EMISSION_TYPE_NAME", ftString, 100, TSrc::Name, nullptr, "EMISSION_TYPE", EmissionTypes},
        {"UNIT", ftString, 50, TSrc::Text, "generalPackageType|packageType"},
        {"UNIT_NAME", ftString, 100, TSrc::Name, nullptr, "UNIT", PackageTypes},
        {"BRAND", ftString, 200, TSrc::None, nullptr},
        {"OWNER_INN", ftString, 100, TSrc::Text, "ownerInn"},
        {"OWNER_NAME", ftString, 200, TSrc::Org, "ownerName", "OWNER_INN"},
        {"MARK_WITHDRAW", ftSmallint, 0, TSrc::YesNo, "markWithdraw"},
        {"TURNOVER_TYPE", ftString, 100, TSrc::Text, "turnoverType"},
        {"TURNOVER_TYPE_NAME", ftString, 100, TSrc::Name, nullptr, "TURNOVER_TYPE", TurnoverTypes},
        {"CERT_DOC", ftString, 200, TSrc::Text, "certDoc"},
        {"TYPE_DOC", ftString, 100, TSrc::Text, "type"},
        {"TYPE_DOC_NAME", ftString, 200, TSrc::Name, nullptr, "TYPE_DOC", DocumentTypes},
        {"NUMBER_DOC", ftString, 100, TSrc::Text, "number"},
        {"DATE_DOC", ftString, 50, TSrc::Text, "date"},
        {"WELL_NUMBER", ftString, 50, TSrc::Text, "wellNumber"},
        {"INDEX_DOC", ftString, 50, TSrc::Text, "indx"},
        {"STATUS_GROUP", ftInteger, 0, TSrc::Text, "STATUS_GROUP"},
        {"STATUS_GROUP_DESCR", ftString, 200, TSrc::GroupDescr, "STATUS_GROUP"},
        {"CERT_DOC_REQ_DETAILS", ftString, 200, TSrc::Text, "certDocRequirementDetails"},
        {"NOT_REQUIRED_REASON", ftString, 200, TSrc::Text, "notRequiredReason"},
        {"IS_REQUIRED", ftSmallint, 0, TSrc::YesNo, "isRequired"},
        {"CHILD_CIS_ARR", ftMemo, 0, TSrc::Joined, "child"},
        {"PARENT_CIS", ftString, 100, TSrc::Text, "parent"},
        {"IS_HAVE_CHILDREN", ftSmallint, 0, TSrc::YesNo, "haveChildren"},
        {"PRICE_MAX", ftFloat, 0, TSrc::Float, "maxRetailPrice|mrp"},
        {"MIN_GTIN_COP", ftString, 200, TSrc::Text, "mcGtinCop"},
        {"VOLUME_SPECIAL_PACK", ftString, 100, TSrc::Text, "volumeSpecialPack"},
        {"PRODUCER_NAME", ftString, 200, TSrc::Producer, "producerName", "PRODUCER_INN"},
        {"PR_VET_DOC", ftString, 100, TSrc::Text, "prVetDocument"},
        {"EXPORTER_NAME", ftString, 200, TSrc::Text, "exporterName"},
        {"EXPIRATION_DT", ftString, 50, TSrc::Text, "expirationDate"},
        {"EXPIRATION_ST_DT", ftString, 50, TSrc::Text, "expirationStorageDate"},
        {"EXPIRATIONS", ftString, 200, TSrc::Text, "expirations|expiration"},
        {"PRODUCT_WEIGHT_GR", ftInteger, 0, TSrc::Text, "productWeightGr|productWeight"},
        {"IS_VAR_QUANTITY", ftSmallint, 0, TSrc::YesNo, "isVarQuantity"},
        {"PARTIAL_SALE_INFO", ftString, 200, TSrc::Text, "partialSaleInfo"},
        {"INNER_UNIT_COUNT", ftInteger, 0, TSrc::Text, "innerUnitCount"},
        {"SOLD_UNIT_COUNT", ftInteger, 0, TSrc::Text, "soldUnitCount"},
        {"REST", ftInteger, 0, TSrc::Text, "rest"},
        {"CORRECT_REST", ftSmallint, 0, TSrc::YesNo, "correctRest"},
        {"STORAGE_CONDITION_ID", ftInteger, 0, TSrc::Whole, "storageConditionId"},
        {"STORAGE_CONDITION_NAME", ftString, 200, TSrc::Text, "storageConditionName"},
        {"WITHDRAW_REASON", ftString, 100, TSrc::Text, "withdrawReason|eliminationReason"},
        {"WITHDRAW_REASON_NAME", ftString, 200, TSrc::NameOrNone, nullptr, "WITHDRAW_REASON", WithdrawReasons},
        {"WITHDRAW_REASON_OTHER", ftString, 100, TSrc::Text, "withdrawReasonOther|eliminationReasonOther"},
        {"WITHDRAW_DT", ftString, 50, TSrc::Text, "receiptDate"},
        {"CONNECT_DT", ftString, 50, TSrc::Text, "connectDate"},
        {"OWNER_MOD", ftString, 200, TSrc::Text, "ownerMod|modInfo"},
        {"OWNER_MOD_ID", ftString, 50, TSrc::Text, "modId"},
        {"KPP", ftString, 50, TSrc::Text, "kpp"},
        {"FIAS_ID", ftString, 200, TSrc::Text, "fiasId"},
        {"ADDRESS", ftString, 50, TSrc::Text, "address"},
        {"APPLICATION_MOD", ftString, 200, TSrc::None, nullptr},
        {"LICENCES", ftString, 200, TSrc::Text, "licences"},
        {"LICENCE_NUMBER", ftString, 100, TSrc::Text, "licenceNumber"},
        {"LICENCE_DATE", ftString, 100, TSrc::Text, "licenceDate"},
        {"BATCH_NUMBER", ftString, 100, TSrc::Text, "batchNumber"},
        {"SERIA", ftString, 100, TSrc::Text, "manufacturerCerialNumber"},
        {"PARTY_NUMBER", ftString, 100, TSrc::Text, "partyNumber"},
        {"PRODUCT_LENGTH_MM", ftInteger, 0, TSrc::Text, "productLengthMn"},
        {"IS_TRACKING", ftSmallint, 0, TSrc::YesNo, "isTracking"},
        {"IS_EXCISABLE_PRODUCT", ftSmallint, 0, TSrc::YesNo, "isExcisableProduct"},
        {"EXCISE_PRODUCT_CODE", ftSmallint, 0, TSrc::YesNo, "exciseProductCode"},
        {"MANUFACTURER_INN", ftString, 100, TSrc::Text, "manufacturerInn"},
        {"MANUFACTURER_NAME", ftString, 200, TSrc::Producer, "manufacturerName", "MANUFACTURER_INN"},
        {"IMPORTER_INN", ftString, 100, TSrc::Text, "importerInn"},
        {"IMPORTER_NAME", ftString, 200, TSrc::Org, "importerName", "IMPORTER_INN"},
        {"IS_MULTIPLE_SALES", ftSmallint, 0, TSrc::YesNo, "isMultipleSales"},
        {"CIS_ERROR_MESSAGE", ftMemo, 0, TSrc::None, nullptr},
        {"CIS_ERROR_CODE", ftString, 50, TSrc::None, nullptr},
        {"ACTION", ftString, 30, TSrc::None, nullptr},
        {"ACTION_NAME", ftString, 300, TSrc::None, nullptr},
        {"COLOR", ftString, 50, TSrc::Text, "color"},
        {"PRODUCT_SIZE", ftString, 50, TSrc::Text, "productSize"},
        {"COUNTRY", ftString, 50, TSrc::Text, "country"},
        {"IS_INGRAYZONE", ftSmallint, 0, TSrc::None, nullptr},
        {"SERVICE_PROVIDER_ID", ftString, 100, TSrc::Text, "serviceProviderId"},
        {"SERVICE_PROVIDER_TYPE", ftString, 10, TSrc::Text, "serviceProviderType"},
        {"RETURN_TYPE", ftString, 100, TSrc::Text, "returnType"},
    };
    return f;
}

// Both DefineCisFields and TCisRowWriter take their list from here, which keeps the columns and
// the filling in step. A kind without its own case gets the search columns.
const QList<TCisField>& fieldsOf(TCisRowsKind Kind)
{
    switch (Kind) {
    case TCisRowsKind::Info: return infoFields();
    case TCisRowsKind::History: return historyFields();
    default: return searchFields();
    }
}

// The first member present; undefined when none is.
QJsonValue firstMember(const QJsonObject& O, const QStringList& Members)
{
    for (const QString& name : Members) {
        // Presence decides, not content: a member holding null ends the search as well.
        const auto it = O.constFind(name);
        if (it != O.constEnd())
            return *it;
    }
    return QJsonValue(QJsonValue::Undefined);
}

} // namespace

// The common way from a JSON value to text for the readers of answers. Null gives the word "null"
// and an undefined value gives empty text, so a caller that wants null to be blank has to test for
// it, as errorsText does.
QString JsonText(const QJsonValue& Value)
{
    switch (Value.type()) {
    case QJsonValue::String: return Value.toString();
    case QJsonValue::Double: {
        const double d = Value.toDouble();
        // Whole numbers are printed as integers, so 46210 does not turn into an exponent form. The
        // bound lies just under 2^53 (about 9.007e15), up to which a double holds whole numbers
        // exactly. Others get 17 significant digits, enough to restore the same double: 12.5 gives
        // "12.5".
        if (qAbs(d) < 9e15 && d == std::trunc(d))
            return QString::number(qint64(d));
        return QString::number(d, 'g', 17);
    }
    case QJsonValue::Bool: return Value.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null: return QStringLiteral("null");
    // Nested values keep their JSON form without spaces, for example ["milk"]; ParseDocInfo relies
    // on this shape when it strips the brackets and quotes.
    case QJsonValue::Array: return QString::fromUtf8(QJsonDocument(Value.toArray()).toJson(QJsonDocument::Compact));
    case QJsonValue::Object: return QString::fromUtf8(QJsonDocument(Value.toObject()).toJson(QJsonDocument::Compact));
    default: return QString();
    }
}

// ["A","B"] gives "A, B", an empty array gives empty text, and a value that is not an array is
// converted as it is.
QString JoinedText(const QJsonValue& Value)
{
    if (!Value.isArray())
        return JsonText(Value);
    QStringList items;
    for (const QJsonValue& v : Value.toArray())
        items << JsonText(v);
    return items.join(QStringLiteral(", "));
}

// The presence of either member makes the answer an error, even if its value is null or empty.
// With both present, error_message supplies the text. Text is left untouched when the result is
// false.
bool OperatorError(const QJsonObject& O, QString& Text)
{
    for (const char* name : {"error_message", "errorMessage"})
        if (O.contains(QLatin1String(name))) {
            Text = JsonText(O.value(QLatin1String(name)));
            return true;
        }
    return false;
}

// Leaves the dataset closed and without rows; the caller opens it, as rebuild does with
// CreateDataSet. Columns with source None are defined too, so they exist for whoever reads the
// dataset.
void DefineCisFields(TDataSet& DS, TCisRowsKind Kind)
{
    DS.Close();
    // Live fields and definitions are both dropped, so columns of a kind used earlier do not mix
    // with the new ones.
    DS.ClearFields();
    DS.FieldDefs().Clear();
    for (const TCisField& f : fieldsOf(Kind))
        DS.FieldDefs().Add(QLatin1String(f.Name), f.Type, f.Type == ftString ? f.Size : 0);
}

// Shows 1 as a plus sign and 0 as a blank. The choice goes by the name prefix IS, so CORRECT_REST
// and MARK_WITHDRAW, which also hold 1 or 0, keep their plain numbers. Needs existing fields,
// hence an opened dataset.
void SetCisDisplay(TDataSet& DS)
{
    for (int i = 0; i < DS.FieldCount(); ++i)
        if (DS.Fields(i)->FieldName().startsWith(QLatin1String("IS")))
            DS.Fields(i)->SetDisplayFormat(QStringLiteral("+; ; ;"));
}

// A list entry tied to the fields of one dataset. It is worked out once in the constructor, so
// Append does not look fields up by name for each row.
struct TCisRowWriter::TResolved
{
    // Points into a function's static list, which outlives the writer.
    const TCisField* Spec;
    // Belongs to the dataset: a call of DefineCisFields on it drops the fields and leaves this
    // pointer and Ref dangling, so a writer must not be used after that.
    TField* Field;
    // Null when the entry names no Ref; the sources that read it name one in the lists.
    TField* Ref;
    // The split form of Member. Append uses these names directly for Outer; the other sources go
    // through MemberIds.
    QStringList Members;
    QList<int> MemberIds; // into TMembers::Found
};

// The values of the element at hand, gathered in one pass over its keys, so that columns fetch
// them by number instead of searching the object again.
struct TCisRowWriter::TMembers
{
    // Member name to its index in Found; filled by the constructor and unchanged afterwards.
    QHash<QString, int> Ids;
    // The value of each member in the element being read; undefined when it has none. The first
    // of equal keys counts, as a look-up by name finds it.
    std::vector<QJsonValue> Found;

    void Read(const QJsonObject& O)
    {
        // Without this reset a member absent from this element would keep the value of the
        // previous one and end up in the wrong row.
        std::fill(Found.begin(), Found.end(), QJsonValue(QJsonValue::Undefined));
        for (auto it = O.constBegin(); it != O.constEnd(); ++it) {
            // Keys that no column asks for have no id and are passed over.
            const auto id = Ids.constFind(it.key());
            if (id != Ids.constEnd() && Found[size_t(*id)].isUndefined())
                Found[size_t(*id)] = it.value();
        }
    }
    // The first member present; undefined when none is.
    const QJsonValue& First(const QList<int>& Members) const
    {
        // Static because a reference to it is returned. A reference into Found, in turn, holds its
        // value until the next Read.
        static const QJsonValue undefined(QJsonValue::Undefined);
        // The order of the column's list decides, not the order in the JSON: for
        // "productionDate|producedDate" the first wins wherever it stands. A null value counts as
        // present.
        for (int id : Members)
            if (!Found[size_t(id)].isUndefined())
                return Found[size_t(id)];
        return undefined;
    }
};

// DS must already have the fields of the same Kind, and it must outlive the writer, as must Names.
// Names may be null; missing organisation and producer names then stay empty.
TCisRowWriter::TCisRowWriter(TDataSet& DS, TCisRowsKind Kind, ICisNames* Names)
    : m_ds(DS), m_kind(Kind), m_names(Names), m_fields(new QList<TResolved>), m_members(new TMembers)
{
    for (const TCisField& f : fieldsOf(Kind)) {
        // Leaving these out here is what keeps the writer from touching their columns.
        if (f.Src == TSrc::None)
            continue;
        // "tnVed|tnVedEaes" splits into two names. An entry without Member gets an empty list, for
        // which First returns undefined.
        TResolved r{&f, DS.FieldByName(QLatin1String(f.Name)), f.Ref ? DS.FieldByName(QLatin1String(f.Ref)) : nullptr,
                    f.Member ? QString::fromLatin1(f.Member).split(u'|') : QStringList(), {}};
        for (const QString& m : r.Members) {
            QHash<QString, int>& ids = m_members->Ids;
            // Ids run from 0 in order of first use: in the history cis is 0, gtin 1 and
            // packageType 2. A name used by two columns, like STATUS_GROUP in the code
            // information, shares one id.
            if (!ids.contains(m))
                ids.insert(m, int(ids.size()));
            r.MemberIds << ids.value(m);
        }
        *m_fields << r;
    }
    // Sized after the last id is given out, so the ids are valid indexes. The new entries are JSON
    // nulls, not undefined, which is why Read has to run before First.
    m_members->Found.resize(size_t(m_members->Ids.size()));
}

TCisRowWriter::~TCisRowWriter()
{
    // The writer owns both objects. They are deleted here, where TResolved and TMembers are
    // complete types.
    delete m_fields;
    delete m_members;
}

// Adds one row for one element. It ends with the row posted or, on an exception, cancelled, so a
// half-filled row does not stay in the dataset.
void TCisRowWriter::Append(const QJsonObject& Element)
{
    m_ds.Append();
    try {
        // In the code information the data lies one level down. An element without cisInfo gives
        // an empty object here, and its row then holds just the Outer columns, that is, the error
        // of that code.
        const QJsonObject info =
            m_kind == TCisRowsKind::Info ? Element.value(QLatin1String("cisInfo")).toObject() : Element;
        // Carries a fact from the STATUS_EX column to STATUS_EX_NAME, so STATUS_EX has to come
        // first in the list. Reset for each row.
        bool statusExt = false;
        m_members->Read(info);
        for (const TResolved& r : *m_fields) {
            const TCisField& f = *r.Spec;
            TField* field = r.Field;
            QString text;
            switch (f.Src) {
            case TSrc::None: continue;
            case TSrc::Text:
            case TSrc::Joined:
            case TSrc::Float:
            case TSrc::Whole:
            case TSrc::YesNo:
            case TSrc::Outer: {
                // Outer bypasses m_members, which was filled from info and knows nothing of the
                // members beside cisInfo.
                const QJsonValue v =
                    f.Src == TSrc::Outer ? firstMember(Element, r.Members) : m_members->First(r.MemberIds);
                // An absent member leaves the field null, which keeps "not told" apart from 0 or
                // no.
                if (v.isUndefined())
                    continue;
                // Handled before the test for empty text, so a member that is present stores 1 or
                // 0 even when its text is empty.
                if (f.Src == TSrc::YesNo) {
                    field->SetAsInteger(StrToBoolProtected(JsonText(v)) ? 1 : 0);
                    continue;
                }
                text = f.Src == TSrc::Joined ? JoinedText(v) : JsonText(v);
                if (text.isEmpty())
                    continue;
                // The source decides the conversion, not the column type: REST is an ftInteger
                // with source Text, so its text goes through SetAsString and the field does the
                // converting.
                if (f.Src == TSrc::Float)
                    field->SetAsFloat(StrToFloatProtected(text, 0));
                else if (f.Src == TSrc::Whole)
                    field->SetAsInteger(StrToIntProtected(text, 0));
                else
                    field->SetAsString(text);
                // These sources have stored their value by now. The ones below leave it in text
                // and break, to reach the common SetAsString after the switch.
                continue;
            }
            case TSrc::StatusEx: {
                // Chosen by presence, so an empty statusEx still keeps statusExt from being read.
                const bool ex = info.contains(QLatin1String("statusEx"));
                statusExt = !ex && info.contains(QLatin1String("statusExt"));
                if (ex || statusExt)
                    text = JsonText(info.value(ex ? QLatin1String("statusEx") : QLatin1String("statusExt")));
                break;
            }
            case TSrc::StatusExName: {
                // The same code is looked up in GisMTCisStatusesEx if it came from statusExt, and
                // in the ordinary statuses otherwise. The code information has no such switch: its
                // STATUS_EX_NAME is a plain Name.
                const QString code = r.Ref->AsString();
                if (!code.isEmpty())
                    text = statusExt ? GetName(GisMTCisStatusesEx, code, false) : GetName(CisStatuses, code, false);
                break;
            }
            case TSrc::Name:
            case TSrc::NameOrNone: {
                // Read back from the row being built, where the code column was filled in an
                // earlier turn of this loop.
                const QString code = r.Ref->AsString();
                if (!code.isEmpty())
                    text = GetName(f.Dict, code, f.Src == TSrc::NameOrNone);
                break;
            }
            case TSrc::Org:
            case TSrc::Producer: {
                const QJsonValue& v = m_members->First(r.MemberIds);
                // The answer's own name has priority, even when it is empty or null. The local
                // books are asked when the member is absent, the writer was given Names and the
                // INN column is not empty.
                if (!v.isUndefined()) {
                    text = JsonText(v);
                } else if (m_names) {
                    const QString inn = r.Ref->AsString();
                    if (!inn.isEmpty())
                        text = f.Src == TSrc::Org ? m_names->OrgName(inn) : m_names->ProducerName(inn);
                }
                break;
            }
            case TSrc::GroupDescr: {
                // The group number is taken from the JSON member STATUS_GROUP, since the lists put
                // that name into Member and leave Ref null.
                const QJsonValue& v = m_members->First(r.MemberIds);
                if (!v.isUndefined())
                    text = GetStatusGroupDescr(StrToIntProtected(JsonText(v), 0));
                break;
            }
            }
            // Empty text leaves the field null instead of storing an empty string.
            if (!text.isEmpty())
                field->SetAsString(text);
        }
        m_ds.Post();
    } catch (...) {
        // The state is checked because the exception may come at a point where the dataset has
        // already left insert mode, with nothing to cancel.
        if (m_ds.State() == dsEdit || m_ds.State() == dsInsert)
            m_ds.Cancel();
        throw;
    }
}

// Appends to DS without clearing it, so the caller has to empty it first, as rebuild does. An
// empty array adds no rows and is not an error.
void ReadCisAnswer(const QString& Answer, TDataSet& DS, TCisRowsKind Kind, ICisNames* Names)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Answer.toUtf8(), &error);
    if (error.error == QJsonParseError::NoError && doc.isArray()) {
        // One writer serves the whole answer, so fields and members are resolved once however many
        // elements follow.
        TCisRowWriter writer(DS, Kind, Names);
        for (const QJsonValue& v : doc.array()) {
            // Rows of the elements before a bad one stay in the dataset when this throws.
            if (!v.isObject())
                throw EGISMT_LOGICAL(QStringLiteral("Неожиданный ответ сервера"));
            writer.Append(v.toObject());
        }
        return;
    }
    QString text;
    // A lone object is expected just as an error report. Broken JSON and an object without an
    // error member both end in the general message below.
    if (error.error == QJsonParseError::NoError && doc.isObject() && OperatorError(doc.object(), text))
        throw EGISMT_LOGICAL(QStringLiteral("Сервер вернул ошибку: \r\n") + text);
    throw EGISMT_LOGICAL(QStringLiteral("Неожиданный ответ сервера (не массив)"));
}

// Checks the envelope of a search page and returns its elements without touching a dataset; a
// caller can then hand the elements to TCisRowWriter one by one.
TCisSearchPage ReadCisSearchPage(const QString& Answer)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(Answer.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        throw EGISMT_LOGICAL(QStringLiteral("Ошибка парсинга ответа"));
    if (!doc.isObject())
        throw EGISMT_LOGICAL(QStringLiteral("Ошибка парсинга ответа"));
    const QJsonObject o = doc.object();
    QString text;
    // Comes before the tests for isLastPage and result, so the operator's own message is not
    // hidden behind a missing member.
    if (OperatorError(o, text))
        throw EGISMT_LOGICAL(QStringLiteral("Сервер вернул ошибку: \r\n") + text);
    if (!o.contains(QLatin1String("isLastPage")))
        throw EGISMT_LOGICAL(QStringLiteral("Не найден элемент isLastPage"));
    if (!o.contains(QLatin1String("result")))
        throw EGISMT_LOGICAL(QStringLiteral("Не найден элемент result"));
    const QJsonValue result = o.value(QLatin1String("result"));
    if (!result.isArray())
        throw EGISMT_LOGICAL(QStringLiteral("Элемент result не является массивом"));
    TCisSearchPage page;
    // Going through text lets the flag arrive as JSON true or as a string.
    page.IsLastPage = StrToBoolProtected(JsonText(o.value(QLatin1String("isLastPage"))));
    for (const QJsonValue& v : result.toArray()) {
        // Elements and Valid grow together and share their index. An element that is not an object
        // stays in its place as an empty object with Valid false, so the caller decides what to do
        // with it, whereas ReadCisAnswer throws.
        page.Elements << v.toObject();
        page.Valid << v.isObject();
    }
    return page;
}

} // namespace TGisMTUtils::Internal
