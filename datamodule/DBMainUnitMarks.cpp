/*
 * Finds marking codes among incoming and outgoing invoice rows, works out whether a code can still
 * be sold, and answers which tracking groups and EGAIS filters goods belong to. MarkFind looks for
 * candidate rows in a storage and has MarkStatus judge them; MarkStatus asks the registered HTTP
 * service when that is active and otherwise, or as a fallback, StatusFromDatabase. TMarkKey gives
 * these searches one meaning of "the same code", as an SQL condition and as a check on the rows it
 * returns. Results are read by column position, so the select lists and the numbers passed to At
 * have to change together.
 */
#include "datamodule/DBMainUnitMarks.h"

#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/kmIniUnitDB.h"
#include "services/IniFiles.h"
#include "services/MDLPUtilsMarks.h"

namespace {

// A code as the look-ups compare it.
struct TMarkKey
{
    TMarkType Type = TMarkType::mtMark;
    QString Printable; // a full mark: without GS, upper-cased
    QString SGTIN;     // a full mark's SGTIN when it decodes; an SGTIN itself
    QString SSCC;

    // Fills just the fields its type needs. For a full mark, SGTIN may stay empty, and then the
    // look-ups rest on the printable form alone.
    TMarkKey(const QString& code, TMarkType type) : Type(type)
    {
        switch (type) {
        case TMarkType::mtMark:
            Printable = TMDLPUtils::GetPrintableMark(code).toUpper();
            SGTIN = TMDLPUtils::ExtractSGTIN(code);
            break;
        case TMarkType::mtSGTIN:
            SGTIN = code;
            break;
        case TMarkType::mtSSCC:
            SSCC = code;
            break;
        }
    }

    // The condition on the marks table "a" and its parameters.
    QString Condition(QStringList& names, QVariantList& values) const
    {
        // Adds to names and values in step, and returns text starting with " and", so it must
        // follow an existing where clause. The same condition serves incoming and outgoing marks,
        // because both selects call their marks table "a".
        switch (Type) {
        case TMarkType::mtSGTIN:
            names << QStringLiteral("sgtin");
            values << SGTIN;
            return QStringLiteral(" and a.sgtin = :sgtin");
        case TMarkType::mtSSCC:
            names << QStringLiteral("sscc");
            values << SSCC;
            return QStringLiteral(" and a.boxnumber = :sscc");
        case TMarkType::mtMark:
            break;
        }
        names << QStringLiteral("bc");
        values << Printable;
        // The hash only narrows the search, as different codes may share one. Rows found for a
        // full mark must therefore still pass SameMark.
        if (SGTIN.isEmpty())
            return QStringLiteral(" and (a.barcode_hash = get_mark_hash(:bc))");
        names << QStringLiteral("sgtin");
        values << SGTIN;
        return QStringLiteral(" and (a.barcode_hash = get_mark_hash(:bc) or a.sgtin = :sgtin)");
    }

    // A stored full mark is this code: by SGTIN when the code has one, else by its printable form.
    bool SameMark(const QVariant& barcode, const QVariant& sgtin) const
    {
        // A differing SGTIN does not settle the matter: the printable forms are compared next,
        // which also covers rows stored without an SGTIN.
        if (!SGTIN.isEmpty() && AsString(sgtin) == SGTIN)
            return true;
        return TMDLPUtils::GetPrintableMark(AsString(barcode)).toUpper() == Printable;
    }
};

// A result of QueryValues2D: [column][row].
class TMarkRows
{
public:
    // The row count is taken from the first column; an empty result has no columns and counts as 0
    // rows.
    explicit TMarkRows(const QVariant& result) : FColumns(result.toList())
    {
        FCount = FColumns.isEmpty() ? 0 : FColumns.first().toList().size();
    }
    qsizetype Count() const { return FCount; }
    // A position outside the result gives an invalid QVariant and not an error, so a wrong column
    // number shows up only as an empty value.
    QVariant At(int column, qsizetype row) const { return FColumns.value(column).toList().value(row); }

private:
    QVariantList FColumns;
    qsizetype FCount = 0;
};

// Ends inside its where clause so that TMarkKey::Condition can be appended. StatusFromDatabase
// reads columns 0 (mark id), 2 and 3 (barcode, SGTIN), 5 (io_status), 6 (shipping date), 8 (reason
// code) and 9 (goods).
const QString InMarksSelect = QStringLiteral(
    "select a.id, a.id_in_invoices_rows, a.barcode, a.sgtin, a.boxnumber, a.io_status, c.date_shipping, "
    "c.id_doc_reasons, d.code as code_doc_reasons, b.id_goods "
    "from in_invoices_marks a "
    "join in_invoices_rows b on a.id_in_invoices_rows = b.id "
    "join in_invoices c on b.id_in_invoices = c.id "
    "left join doc_reasons d on d.id = c.id_doc_reasons "
    "where b.id = :ID_ROW");

// The outgoing marks of rows drawn from one incoming row. It uses the same :ID_ROW as the select
// above, so one list of parameters serves both; columns 4 and 5 are the quantity's numerator and
// denominator.
const QString OutMarksSelect = QStringLiteral(
    "select a.id, a.barcode, a.sgtin, a.boxnumber, a.quantity, a.quantity_dnmr, b.id_goods "
    "from out_invoices_marks a "
    "join out_invoices_rows b on a.id_out_invoices_rows = b.id "
    "where b.id_in_invoices_rows = :ID_ROW");

// Builds the exists(...) text for the two methods below. The bracket opened here is closed by the
// close argument, and field enters the SQL as it is, so it has to be a column expression and not a
// value.
QString trackingGroupCondition(const QString& field, const QString& groupCondition, const QString& close)
{
    return QStringLiteral("exists(\n"
                          "  select first 1 gg.id\n"
                          "  from goods_groups gg\n"
                          "  join goods_groups_ref ggr on ggr.id_goods_groups = gg.id\n"
                          "  where ggr.id_goods = ")
        + field + u'\n' + groupCondition + u'\n' + close;
}

} // namespace

TDMMarks::TDMMarks(TDM& DM) : FDM(DM) {}

// With no row or no code the default status comes back, carrying only ID_ROW. When the HTTP client
// is active and a service is registered, its answer is final if it succeeds; if it fails, the
// setting CanUseDirectAccess decides whether the database may be asked instead.
TMarkStatus TDMMarks::MarkStatus(qint64 ID_ROW, const QString& MARK_BARCODE, TMarkType MarkType, bool ThreadSafe)
{
    // The facade runs a call from another thread on that thread's own connection: nothing more to
    // do for ThreadSafe here.
    Q_UNUSED(ThreadSafe);
    TMarkStatus result;
    result.ID_ROW = ID_ROW;
    if (ID_ROW == 0 || MARK_BARCODE.isEmpty())
        return result;
    IMarkStatusService* service = Registered<IMarkStatusService>();
    TCustomIniFile* ini = DMHost().AppIni();
    if (service && ini && ini->ReadBool(QStringLiteral("httpclient"), QStringLiteral("active"), false)) {
        const bool direct = ini->ReadBool(QStringLiteral("httpclient"), QStringLiteral("CanUseDirectAccess"), true);
        if (service->MarkStatus(ID_ROW, MARK_BARCODE, MarkType, direct, result))
            return result;
        // What a failed answer held before it failed counts for nothing.
        result = TMarkStatus();
        result.ID_ROW = ID_ROW;
        // Without direct access the caller gets a blank status with the row's id, and the database
        // is not consulted.
        if (!direct)
            return result;
    }
    return StatusFromDatabase(result, MARK_BARCODE, MarkType);
}

// Result arrives by value with ID_ROW already set. The checks run in a fixed order: not found, not
// shipped, disabled, and only then the quantity that went out, so an earlier state hides the later
// ones.
TMarkStatus TDMMarks::StatusFromDatabase(TMarkStatus Result, const QString& MARK_BARCODE, TMarkType MarkType)
{
    const TMarkKey key(MARK_BARCODE, MarkType);
    QStringList names{QStringLiteral("ID_ROW")};
    QVariantList values{Result.ID_ROW};
    const QString condition = key.Condition(names, values);

    const TMarkRows marks(FDM.QueryValues2D(InMarksSelect + condition, names, values));
    qsizetype found = -1;
    // The first matching row wins. SGTIN and SSCC conditions compare for equality in SQL and need
    // no second check; for an SSCC the mark reported is thus the first one found in that box.
    for (qsizetype r = 0; r < marks.Count() && found < 0; ++r)
        if (MarkType != TMarkType::mtMark || key.SameMark(marks.At(2, r), marks.At(3, r)))
            found = r;
    if (found < 0)
        return Result;
    Result.ID_MARK = AsInt64(marks.At(0, found));
    Result.IO_STATUS = qint16(AsInteger(marks.At(5, found)));
    Result.ID_GOODS = AsInt64(marks.At(9, found));
    // An incoming invoice without a shipping date has not been shipped, so its marks are not yet
    // available.
    if (VarIsClear(marks.At(6, found))) {
        Result.Status = TMarkStatusType::mrsNotShipped;
        return Result;
    }
    // Either cause disables the code: the basis of the incoming invoice is switched off, or a
    // block applies to the row.
    if (FDM.DocReasons().DocReasonIsDisabled(AsString(marks.At(8, found))) || FDM.Goods().BlockIsEnabled(Result.ID_ROW)) {
        Result.Status = TMarkStatusType::mrsDisabled;
        return Result;
    }

    const TMarkRows out(FDM.QueryValues2D(OutMarksSelect + condition, names, values));
    // Sums the parts sold as fractions. Two sales of 1/3 give 2/3 and the state mrsReadyPartial; a
    // third brings the sum to 1 and mrsIsOut. Rounded decimals could miss that limit.
    TRational quantity(0);
    for (qsizetype r = 0; r < out.Count(); ++r) {
        if (MarkType == TMarkType::mtMark && !key.SameMark(out.At(1, r), out.At(2, r)))
            continue;
        const qint64 n = AsInt64(out.At(4, r));
        // A missing denominator counts as 1, so a quantity of 2 without one is 2 whole units.
        const int d = AsInteger(out.At(5, r));
        // A code that went out without a quantity went out whole.
        quantity = quantity + (n == 0 ? TRational(1) : TRational(n, d == 0 ? 1 : d));
    }
    Result.QUANTITY_OUT = quantity;
    if (quantity == TRational(0))
        Result.Status = TMarkStatusType::mrsReady;
    else if (quantity >= TRational(1))
        Result.Status = TMarkStatusType::mrsIsOut;
    else
        Result.Status = TMarkStatusType::mrsReadyPartial;
    return Result;
}

// Searches the storage's shipped incoming invoices and returns the first candidate that suits.
// With OnlyReady that means ready, wholly or partly, and with a positive balance; otherwise a code
// already gone out is accepted too. Disabled codes are passed over, and if none suits the default
// status is returned. The query sets no order, so callers can't rely on which of several suitable
// rows comes first.
TMarkStatus TDMMarks::MarkFind(qint64 ID_Storage, const QString& MARK_BARCODE, bool OnlyReady, TMarkType MarkType)
{
    TMarkStatus result;
    // A 27-character code passed as a full mark is searched as an SGTIN, by equality instead of by
    // hash. The later steps use type, not MarkType, so that they judge it the same way.
    const TMarkType type = MarkType == TMarkType::mtMark && MARK_BARCODE.size() == 27 ? TMarkType::mtSGTIN : MarkType;
    if (ID_Storage == 0 || MARK_BARCODE.isEmpty())
        return result;
    const TMarkKey key(MARK_BARCODE, type);
    QStringList names{QStringLiteral("ID_STORAGE")};
    QVariantList values{ID_Storage};
    // The switched-off bases' ids, read from the database, written as numbers.
    QStringList disabled;
    // Each id is converted to a number and back, so only digits reach the SQL text: "5,,12"
    // becomes "5,12". Parts that yield 0 are dropped.
    for (const QString& id : FDM.DocReasons().GetDocReasonDisabledIDS().split(u',', Qt::SkipEmptyParts))
        if (const qint64 n = StrToInt64Protected(id, 0); n != 0)
            disabled << QString::number(n);
    QString sql = QStringLiteral("select a.id,a.id_in_invoices_rows,a.barcode,a.sgtin,a.boxnumber "
                                 "from in_invoices_marks a "
                                 "join in_invoices_rows b on a.id_in_invoices_rows = b.id "
                                 "join in_invoices c on b.id_in_invoices = c.id "
                                 "where c.id_storage = :ID_STORAGE");
    // An empty list must leave the clause out, as "not in ()" is not valid SQL.
    if (!disabled.isEmpty())
        sql += QStringLiteral(" and c.id_doc_reasons not in (") + disabled.join(u',') + u')';
    sql += QStringLiteral(" and c.date_shipping is not null") + key.Condition(names, values);

    const TMarkRows rows(FDM.QueryValues2D(sql, names, values));
    for (qsizetype r = 0; r < rows.Count(); ++r) {
        // Codes searched by SGTIN or SSCC are found by the condition and judged as what they are.
        if (type == TMarkType::mtMark && !key.SameMark(rows.At(2, r), rows.At(3, r)))
            continue;
        // Judges each candidate in full, which may mean a service call or two more queries per
        // row. The hash and SGTIN conditions keep the number of candidates low.
        const TMarkStatus status = MarkStatus(AsInt64(rows.At(1, r)), MARK_BARCODE, type, false);
        const bool ready = status.Status == TMarkStatusType::mrsReady
            || status.Status == TMarkStatusType::mrsReadyPartial;
        // The balance is asked for only when the code is ready, which spares that look-up for the
        // other rows.
        if (OnlyReady ? ready && FDM.Stock().GetBalances(status.ID_ROW, QDateTime()) > TRational(0)
                      : ready || status.Status == TMarkStatusType::mrsIsOut)
            return status;
    }
    return result;
}

// Tells whether a full mark stands on any outgoing invoice of the storage. The hash picks the
// candidates and the printable forms decide; unlike SameMark, the SGTIN plays no part here.
bool TDMMarks::MarkFindInOutInvoices(qint64 ID_Storage, const QString& Mark_Barcode)
{
    if (Mark_Barcode.isEmpty())
        return false;
    const QString printable = TMDLPUtils::GetPrintableMark(Mark_Barcode).toUpper();
    const QVariantList barcodes = FDM.QueryValuesRows(
        QStringLiteral("select a.barcode from out_invoices_marks a "
                       "join out_invoices_rows b on a.id_out_invoices_rows = b.id "
                       "join out_invoices c on b.id_out_invoices = c.id "
                       "where c.id_storage = :ID_STORAGE and a.barcode_hash = get_mark_hash(:bc)"),
        {ID_Storage, printable});
    for (const QVariant& barcode : barcodes)
        if (TMDLPUtils::GetPrintableMark(AsString(barcode)).compare(printable, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Returns the number of marks on the incoming row, not just whether there are some.
int TDMMarks::HasMarks(qint64 ID_ROW)
{
    return AsInteger(
        FDM.QueryValue(QStringLiteral("select count(*) from in_invoices_marks where id_in_invoices_rows = :id"), {ID_ROW}));
}

bool TDMMarks::IsMarking(qint64 ID_ROW)
{
    return AsInteger(FDM.QueryValue(QStringLiteral("select c.ismarking from in_invoices_rows b "
                                                   "join cards c on c.id = b.id_cards where b.id = :id"),
                                    {ID_ROW}))
        != 0;
}

// Goods outside such a group, or an id of 0, give the default result. "first 1" has no order, so
// for goods in several such groups the server decides which one is described.
TMDLP_GROUP_RESULT TDMMarks::GetMDLP_GROUP(qint64 ID_GOODS)
{
    TMDLP_GROUP_RESULT result;
    if (ID_GOODS == 0)
        return result;
    const QVariantList v = FDM.QueryValues(
        QStringLiteral("select first 1 gg.GISMT_CHECK,gg.NEED_ISMARKING,gg.ID_GOODS_GROUPS_CAT,gg.ID "
                       "from goods_groups gg join goods_groups_ref ggr on ggr.id_goods_groups = gg.id "
                       "where gg.IS_MDLP = 1 and ggr.id_goods = :id_goods"),
        {ID_GOODS});
    if (v.isEmpty())
        return result;
    result.NeedGisMTCheck = AsBoolean(v.value(0));
    result.NeedIsMarking = AsBoolean(v.value(1));
    result.ID_CAT = AsInt64(v.value(2));
    result.ID_GROUP = AsInt64(v.value(3));
    return result;
}

// Works like GetMDLP_GROUP but selects groups by a filled gismt_group. That code comes first in
// the select, so the shared fields sit one position further on than there.
TGisMT_GROUP_RESULT TDMMarks::GetGISMT_GROUP(qint64 ID_GOODS)
{
    TGisMT_GROUP_RESULT result;
    if (ID_GOODS == 0)
        return result;
    const QVariantList v = FDM.QueryValues(
        QStringLiteral("select first 1 gg.gismt_group,gg.GISMT_CHECK,gg.NEED_ISMARKING,gg.ID_GOODS_GROUPS_CAT,gg.ID,"
                       "gg.GISMT_BLOCK_NOTOWNER "
                       "from goods_groups gg join goods_groups_ref ggr on ggr.id_goods_groups = gg.id "
                       "where gg.gismt_group is not null and ggr.id_goods = :id_goods"),
        {ID_GOODS});
    if (v.isEmpty())
        return result;
    result.GisMTGroupCode = AsString(v.value(0));
    result.NeedGisMTCheck = AsBoolean(v.value(1));
    result.NeedIsMarking = AsBoolean(v.value(2));
    result.ID_CAT = AsInt64(v.value(3));
    result.ID_GROUP = AsInt64(v.value(4));
    result.BLOCK_NOTOWNER = AsBoolean(v.value(5));
    return result;
}

// The test of GetMDLP_GROUP as an SQL condition for use inside a larger query; the two must agree
// on what marks a group as MDLP.
QString TDMMarks::IDGOODSIsMDLPSQL(const QString& FieldName)
{
    return trackingGroupCondition(FieldName, QStringLiteral("    and gg.is_mdlp = 1"), QStringLiteral("   )"));
}

// Matches GetGISMT_GROUP in the same way: a group counts when its gismt_group is not null.
QString TDMMarks::IDGoodsIsGisMTSQL(const QString& FieldName)
{
    return trackingGroupCondition(FieldName, QStringLiteral("    and gg.gismt_group is not null"), QStringLiteral("  )"));
}

// Reads the filter text from the settings at each call, with one key for beer and another for the
// rest; without settings it is an empty string.
QString TDMMarks::EgaisFilter(bool Beer)
{
    return FDM.Ini() ? FDM.Ini()->ReadString(QStringLiteral("egais"),
                                             Beer ? QStringLiteral("EgaisFilterNNBeer") : QStringLiteral("EgaisFilterNN"),
                                             QString())
                     : QString();
}

bool TDMMarks::IDGOODSInFilterEGAIS(qint64 ID_GOODS) { return FDM.Goods().IDGOODSInFilter(ID_GOODS, EgaisFilter(false)); }

bool TDMMarks::IDGOODSInFilterEGAISBEER(qint64 ID_GOODS)
{
    return FDM.Goods().IDGOODSInFilter(ID_GOODS, EgaisFilter(true));
}

// Gives the filter as an SQL condition on a goods field, where IDGOODSInFilterEGAIS tests a single
// id. Both take the text from EgaisFilter, so they work from the same setting. The second
// parameter is ignored.
QString TDMMarks::IDGOODSInFilterEGAISSQL(const QString& ID_GOODS_FIELD, const QString&, bool NotEmptyResult)
{
    return TDMGoods::IDGOODSInFilterSQL(ID_GOODS_FIELD, EgaisFilter(false), NotEmptyResult);
}

QString TDMMarks::IDGOODSInFilterEGAISBEERSQL(const QString& ID_GOODS_FIELD, const QString&, bool NotEmptyResult)
{
    return TDMGoods::IDGOODSInFilterSQL(ID_GOODS_FIELD, EgaisFilter(true), NotEmptyResult);
}
