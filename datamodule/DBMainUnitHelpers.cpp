/*
 * Supplies small business rules and look-ups: VAT rate correction, data from producers' barcodes,
 * money lists, ABC classes and a few database values. The database methods run single statements
 * on the connection, while the correction and the ABC limits come from settings and fall back to
 * built-in values when there is no settings object. The parsed VAT correction is cached and
 * guarded by a lock. Money lists pass through one normalizing step before they are counted or
 * indexed, so these methods agree on which values a list holds.
 */
#include "datamodule/DBMainUnitHelpers.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmVariants.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmFibMeta.h"
#include "services/IniFiles.h"

#include <stdexcept>

namespace {

const QString kHelpersCommon = QStringLiteral("common");

// Empty text is not a rate by this test, so callers that allow it check for it separately.
bool isRateText(const QString& S)
{
    bool ok = false;
    S.toInt(&ok);
    return ok;
}

// One FixNDSOut item into the entries: "from=to", "a,b=to" or (without "=") a default entry.
void addFixNDSOutItem(const QString& Item, QHash<QString, QString>& Entries)
{
    // An entry with an empty "from" is the default for rates that have no entry of their own.
    QString from;
    QString to;
    const qsizetype eq = Item.indexOf(u'=');
    if (eq < 0) {
        to = Item;
    } else {
        from = Item.left(eq).trimmed();
        // Only the text up to a second "=" is used: 20=22=5 means 20=22.
        to = Item.mid(eq + 1).section(u'=', 0, 0).trimmed();
    }
    // A target that is not a number discards the whole item. An empty target is kept on purpose:
    // "10=" records that rate 10 stays as it is.
    if (!to.isEmpty() && !isRateText(to))
        return;
    if (from.contains(u',')) {
        // "10,20=22" makes two entries with the same target. A part that is not a number is
        // skipped alone, and an empty part sets the default. A repeated rate keeps its last entry.
        for (const QString& part : from.split(u',')) {
            const QString rate = part.trimmed();
            if (rate.isEmpty() || isRateText(rate))
                Entries.insert(rate, to);
        }
    } else if (from.isEmpty() || isRateText(from)) {
        Entries.insert(from, to);
    }
}

// An item of a money list; 0 for an unreadable or out-of-range one.
Currency currencyItem(const QString& Item)
{
    // The exception must not get out, otherwise one bad item would cost the caller the whole list.
    try {
        return Currency::fromDouble(StrToFloatProtected(Item.trimmed(), 0));
    } catch (const std::exception&) {
        return Currency();
    }
}

} // namespace

TDMHelpers::TDMHelpers(TFbDatabase* DB) : FDB(DB) {}

// ---- VAT correction --------------------------------------------------------------------------------

int TDMHelpers::CheckFixNDSOut(int Value)
{
    const QString setting =
        FIni ? FIni->ReadString(kHelpersCommon, QStringLiteral("FixNDSOUT"), QStringLiteral("20=22")).trimmed()
             : QStringLiteral("20=22");
    // Held until the method returns, because the iterator below points into the cached list, which
    // another thread could otherwise rebuild.
    QMutexLocker lock(&FFixNDSOutLock);
    // The cache is tied to the text it was parsed from, so a changed setting takes effect at the
    // next call.
    if (setting != FFixNDSOutValue) {
        FFixNDSOutValue = setting;
        FFixNDSOutList.reset();
    }
    // An empty setting turns the correction off and leaves every rate unchanged.
    if (FFixNDSOutValue.isEmpty()) {
        FFixNDSOutList.reset();
        return Value;
    }
    if (!FFixNDSOutList) {
        QHash<QString, QString> entries;
        for (const QString& item : FFixNDSOutValue.split(u';'))
            addFixNDSOutItem(item.trimmed(), entries);
        FFixNDSOutList = std::move(entries);
    }
    // The rate's own entry comes before the default stored under the empty key. With "20=22" the
    // rate 20 becomes 22 and 10 stays 10.
    auto it = FFixNDSOutList->constFind(QString::number(Value));
    if (it == FFixNDSOutList->constEnd())
        it = FFixNDSOutList->constFind(QString());
    // An own entry with an empty target also keeps the default away: with "10=;22" the rate 10
    // remains 10 while others become 22.
    if (it != FFixNDSOutList->constEnd() && !it->isEmpty())
        return it->toInt();
    return Value;
}

// ---- Producers' barcodes ---------------------------------------------------------------------------

int TDMHelpers::GetNDSFromProducerBarcodes(const QString& Barcode, int DefaultValue)
{
    if (Barcode.trimmed().isEmpty())
        return DefaultValue;
    const QVariant nds = FIBQueryValue(QStringLiteral("select first 1 nds from producers_barcodes where barcode = :barcode"),
                                       {QStringLiteral("barcode")}, {Barcode}, Database());
    // A row without a rate is treated like a missing row, but a stored 0 is a real rate and is
    // returned.
    return VarIsClear(nds) ? DefaultValue : AsInteger(nds);
}

bool TDMHelpers::GetGoodsAndProducerFromBP(const QString& Barcode, qint64& ID_GOODS, qint64& ID_PRODUCERS)
{
    // Cleared first, so the caller never sees old ids after a false result.
    ID_GOODS = 0;
    ID_PRODUCERS = 0;
    const QVariantList row = FIBQueryValues(
        QStringLiteral("select first 1 id_goods, id_producers from producers_barcodes where barcode = :barcode"),
        {QStringLiteral("barcode")}, {Barcode}, Database());
    if (row.isEmpty())
        return false;
    ID_GOODS = AsInt64(row[0]);
    ID_PRODUCERS = AsInt64(row[1]);
    return true;
}

// ---- Money lists -----------------------------------------------------------------------------------

QString TDMHelpers::CheckCurrencyList(const QString& CurrencyList, const QString& FromDelimiter,
                                      const QString& ToDelimiter)
{
    const QString from = FromDelimiter.isEmpty() ? QStringLiteral(";") : FromDelimiter;
    const QString to = ToDelimiter.isEmpty() ? QStringLiteral(";") : ToDelimiter;
    QStringList values;
    // The semicolon and "|" separate items whatever delimiter was asked for. Zero and unreadable
    // items are dropped, so the rest move up: "10;0;abc;5" leaves two values, and 5 is the second.
    for (const QString& item : StringToArrayEx(CurrencyList, {from, QStringLiteral(";"), QStringLiteral("|")})) {
        const Currency value = currencyItem(item);
        if (!value.isZero())
            values << kmFormatFloat(QStringLiteral("#.00##"), value.toDouble());
    }
    return values.join(to);
}

TCurrencyDynArray TDMHelpers::GetCurrencyArrFromList(const QString& CurrencyList)
{
    TCurrencyDynArray values;
    // Empty delimiters make the normalized list use ";", the separator it is split by here.
    for (const QString& item : StringToArray(CheckCurrencyList(CurrencyList, QString(), QString()), QStringLiteral(";")))
        values << currencyItem(item);
    return values;
}

Currency TDMHelpers::GetCurrencyFromList(const QString& CurrencyList, int Index)
{
    // Positions start at 1, and negative ones count from the end: of three values, -1 is the third
    // and -3 the first. Zero and anything outside the list give a zero amount. Positions refer to
    // the list after zero items were dropped.
    if (Index == 0)
        return Currency();
    const TCurrencyDynArray values = GetCurrencyArrFromList(CurrencyList);
    const int n = int(values.size());
    if (Index >= 1 && Index <= n)
        return values[Index - 1];
    if (Index <= -1 && Index >= -n)
        return values[n + Index];
    return Currency();
}

int TDMHelpers::GetCurrencyListSize(const QString& CurrencyList)
{
    return int(GetCurrencyArrFromList(CurrencyList).size());
}

// ---- Small helpers ---------------------------------------------------------------------------------

QString TDMHelpers::kmRoundToSQL(const QString& Expression, int Digits, qint8 Mode)
{
    // Builds SQL text only. The leading blank allows it to follow a keyword directly, and
    // Expression is inserted as given.
    return QStringLiteral(" kmroundto(") + Expression + u',' + QString::number(Digits) + u','
        + QString::number(int(Mode)) + u')';
}

QString TDMHelpers::GetABCVAlue(double IncreasingCoeff, double Amount)
{
    const auto coeff = [this](const char* Key, double Default) {
        return FIni ? FIni->ReadFloat(kHelpersCommon, QString::fromLatin1(Key), Default) : Default;
    };
    // No amount means class X, whatever the coefficient is.
    if (Amount == 0)
        return QStringLiteral("X");
    const double a2 = coeff("CoeffABC_A2", 50);
    const double a3 = coeff("CoeffABC_A3", 75);
    // Class A is divided only if at least one inner limit is non-zero; with both at 0 the class is
    // plain "A". Limits are inclusive and must rise: with the defaults 25 gives A1, 30 A2, 60 A3,
    // 80 B and 95 C.
    if (IncreasingCoeff <= coeff("CoeffABC_A1", 25))
        return a2 != 0 || a3 != 0 ? QStringLiteral("A1") : QStringLiteral("A");
    if (IncreasingCoeff <= a2)
        return QStringLiteral("A2");
    if (IncreasingCoeff <= a3)
        return QStringLiteral("A3");
    if (IncreasingCoeff <= coeff("CoeffABC_B", 90))
        return QStringLiteral("B");
    return QStringLiteral("C");
}

qint64 TDMHelpers::IdACC_Plan(qint64 ID_GOODS, qint64 id_storage)
{
    // The value -2 marks a direct entry for the goods in this storage. Sorting puts it before
    // positive group ids, so it wins over membership through a group; otherwise the smallest
    // matching group id is returned.
    return AsInt64(FIBQueryValue(
        QStringLiteral("select cast(-2 as bigint) from assort_groups_storages s "
                       "where s.id_goods is not distinct from :ID_GOODS and s.id_storage is not distinct from :ID_STORAGE "
                       "union "
                       "select s.id_assort_groups from assort_groups_storages s "
                       "where s.id_goods is null and s.id_storage is not distinct from :ID_STORAGE "
                       "and exists (select 1 from assort_groups_goods g "
                       "where g.id_assort_groups = s.id_assort_groups and g.id_goods = :ID_GOODS) "
                       "order by 1"),
        {QStringLiteral("ID_GOODS"), QStringLiteral("ID_STORAGE")}, {ID_GOODS, id_storage}, Database()));
}

bool TDMHelpers::FindID(const QString& Tablename, qint64 ID)
{
    // The name as the metadata keeps it: the same letters first, else the same without regard to
    // case. No table has a name longer than the server's limit.
    const QString wanted = Tablename.trimmed();
    QVariantList stored;
    if (!wanted.isEmpty() && wanted.size() <= 63)
        stored = FIBQueryValuesRows(
            QStringLiteral("select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                           "and upper(trim(rdb$relation_name)) = upper(cast(:name as varchar(63))) "
                           "order by iif(trim(rdb$relation_name) = cast(:name as varchar(63)), 0, 1)"),
            {QStringLiteral("name")}, {wanted}, Database());
    // A missing table raises an exception, while false means only that the table has no such id.
    if (stored.isEmpty())
        throw Exception(QStringLiteral("Таблица не найдена: ") + Tablename);
    // A table name cannot be a parameter, so the name read from the metadata is used, quoted, and
    // not the caller's text.
    const QVariant id = FIBQueryValue(
        QStringLiteral("select id from ") + FibQuotedName(AsString(stored.first())) + QStringLiteral(" where id = :id"),
        {QStringLiteral("id")}, {ID}, Database());
    return !VarIsClear(id);
}

int TDMHelpers::BadSeriesFindPercent()
{
    return AsInteger(FIBQueryValue(QStringLiteral("select bs_find_percent from db_vars"), {}, {}, Database()));
}

void TDMHelpers::SetBadSeriesFindPercent(int Value)
{
    // There is no "where", as db_vars is treated as a table of one row; the reading method relies
    // on the same.
    FibExecSQL(QStringLiteral("update db_vars set bs_find_percent = :value"), {QStringLiteral("value")}, {Value},
               Database());
}

// ---- Routines of the unit --------------------------------------------------------------------------

Currency RoundSumToQuantity(int Quantity, Currency Sum)
{
    // Also keeps zero and negative quantities away from the division below.
    if (Quantity <= 1)
        return Sum;
    // The unit price is cut to two decimals and multiplied back, so the sum divides evenly by the
    // quantity: 100.00 for 3 gives 33.33 each and 99.99 in total.
    const double price = kmRoundTo(Sum.toDouble() / Quantity, -2, rpTruncate);
    return Currency::fromDouble(price) * qint64(Quantity);
}

QString GetBoxTypeName(quint8 BoxType)
{
    switch (BoxType) {
    case 1: return QStringLiteral("Открытая");
    case 2: return QStringLiteral("Закрытая");
    default: return QString();
    }
}

QString FibParamsToText(TFbQuery& Query)
{
    QStringList lines;
    // Gives name=value pairs in parameter order, separated by a lone carriage return, so code that
    // splits the text must not expect a line feed.
    for (int i = 0; i < Query.paramCount(); ++i)
        lines << Query.paramName(i) + u'=' + AsString(Query.param(i));
    return lines.join(u'\r');
}
