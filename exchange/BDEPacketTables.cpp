/*
 * Moves data between database queries and Paradox tables of a packet. For writing, a list of
 * column specs yields both the select list and the field definitions; CopyQueryToPacketTable then
 * converts each fetched row by the kind of its columns and passes it to a TPacketTableWriter. For
 * reading, TPacketTable holds the records in memory and finds values by row and field, while the
 * Packet functions turn loose variants into plain types, with null and missing values becoming
 * zero or empty.
 */
#include "exchange/BDEPacketTables.h"

#include "core/Exception.h"
#include "core/Progress.h"
#include "core/Variants.h"
#include "core/kmMath.h"
#include "dbkit/FbQuery.h"
#include "exchange/BDEPacketIds.h"
#include "platform/tables/Table.h"

#include <QDateTime>
#include <QDir>
#include <algorithm>
#include <cmath>

// The date Shipping columns receive when the query gives null.
QDate BDENoShippingDate()
{
    return QDate(1000, 1, 1);
}

// ---- Writing

TPacketTableWriter::TPacketTableWriter(const QString& Folder, const QString& Name,
                                       const std::vector<TPacketField>& Fields)
    : m_table(std::make_unique<TTable>())
{
    m_table->SetDatabaseName(Folder);
    m_table->SetTableName(Name + QStringLiteral(".db"));
    m_table->SetTableType(ttParadox);
    for (const TPacketField& f : Fields)
        m_table->FieldDefs().Add(f.Name, f.Type, f.Size);
    // The field definitions must be complete by now, since the table is created from them;
    // exclusive mode is set before the table is opened.
    m_table->CreateTable();
    m_table->SetExclusive(true);
    m_table->Open();
    // Nothing watches this table: no signals for every field of every record.
    m_table->DisableControls();
}

TPacketTableWriter::~TPacketTableWriter()
{
    // A table still open here was not finished through Close, for instance because an exception is
    // passing, so its pending changes are dropped.
    if (m_table->Active())
        m_table->CloseDiscardingChanges();
}

void TPacketTableWriter::Append(const QVariantList& Values)
{
    m_table->AppendRecord(Values);
    ++m_count;
}

void TPacketTableWriter::Close()
{
    if (m_table->Active())
        m_table->Close();
}

namespace {

// Tells whether a kind reads a value from the query. The select list and the column numbering in
// CopyQueryToPacketTable both rely on this answer, so a new constant kind must be added here or
// the values shift to wrong fields.
bool HasExpr(TPacketCol Kind)
{
    switch (Kind) {
    case TPacketCol::Zero: case TPacketCol::ZeroShort: case TPacketCol::EmptyShort: case TPacketCol::EmptyLong:
    case TPacketCol::EmptyNumber: case TPacketCol::EmptyDate: case TPacketCol::EmptyAlpha1:
    case TPacketCol::EmptyAlpha3:
        return false;
    default:
        return true;
    }
}

TPacketField CopiedField(const QString& Name, const TFbColumn& c)
{
    switch (c.sqlType) {
    case fbVarying: case fbText: {
        // A string field holds at most 255 characters here, so longer columns become memos; a
        // reported length of 0 is raised to 1.
        int n = qMax(1, c.charLength());
        return n > 255 ? TPacketField{Name, ftMemo, 0} : TPacketField{Name, ftString, n};
    }
    case fbShort:
        // A scale other than 0 means a fixed point number stored as an integer, so NUMERIC(4,2)
        // needs a float field to keep its fraction.
        return {Name, c.scale == 0 ? ftSmallint : ftFloat, 0};
    case fbLong:
        return {Name, c.scale == 0 ? ftInteger : ftFloat, 0};
    case fbDate: return {Name, ftDate, 0};
    case fbTime: return {Name, ftTime, 0};
    case fbTimestamp: return {Name, ftDateTime, 0};
    case fbBlob: return {Name, c.subType == 1 ? ftMemo : ftBlob, 0};
    case fbBoolean: return {Name, ftBoolean, 0};
    default: return {Name, ftFloat, 0};   // 64-bit integers, fixed point and floating numbers
    }
}

TPacketField FixedField(const QString& Name, TPacketCol Kind)
{
    switch (Kind) {
    case TPacketCol::Legacy: case TPacketCol::Group: case TPacketCol::Doc: case TPacketCol::NegDoc:
    case TPacketCol::EmptyLong:
        return {Name, ftInteger, 0};
    case TPacketCol::Shipping: case TPacketCol::EmptyDate:
        return {Name, ftDate, 0};
    case TPacketCol::EmptyShort: case TPacketCol::ZeroShort:
        return {Name, ftSmallint, 0};
    case TPacketCol::EmptyAlpha1:
        return {Name, ftString, 1};
    case TPacketCol::EmptyAlpha3:
        return {Name, ftString, 3};
    // Takes the remaining kinds, among them Float, Zero and EmptyNumber. Copy does not come here,
    // as its type depends on the query column.
    default:
        return {Name, ftFloat, 0};
    }
}

} // namespace

QString PacketSelectList(const std::vector<TPacketColSpec>& Cols)
{
    QStringList parts;
    for (const TPacketColSpec& c : Cols)
        if (HasExpr(c.Kind))
            parts << QStringLiteral("%1 as C%2").arg(QString::fromUtf8(c.Expr)).arg(parts.size());
    // Aliases count only the selected columns: the kinds Legacy, Zero, Copy give C0 and C1, with
    // nothing selected for Zero.
    return parts.join(QStringLiteral(", "));
}

int CopyQueryToPacketTable(TFbQuery& Query, const std::vector<TPacketColSpec>& Cols, const QString& FromWhere,
                           const std::function<void(TFbQuery&)>& Bind, const TBDEIdMap& Ids,
                           const QString& Folder, const QString& Name, IProgress* Progress,
                           const TPacketRowHook& Row, std::unique_ptr<TPacketTableWriter>* KeepOpen,
                           bool SortByFirst)
{
    Query.close();
    Query.setSQL(QStringLiteral("select ") + PacketSelectList(Cols) + QLatin1Char('\n') + FromWhere);
    // Preparing makes the column types known before any row is fetched, so the table gets its
    // fields even when the query returns nothing.
    Query.prepare();
    if (Bind)
        Bind(Query);
    // Maps each spec to its query column, -1 for constants: Legacy, Zero, Copy gives 0, -1, 1.
    std::vector<int> column(Cols.size(), -1);
    std::vector<TPacketField> fields;
    int next = 0;
    for (size_t i = 0; i < Cols.size(); ++i) {
        const QString name = QString::fromUtf8(Cols[i].Name);
        if (HasExpr(Cols[i].Kind))
            column[i] = next++;
        if (Cols[i].Kind == TPacketCol::Copy)
            fields.push_back(CopiedField(name, Query.field(column[i])));
        else
            fields.push_back(FixedField(name, Cols[i].Kind));
    }
    std::unique_ptr<TPacketTableWriter> own;
    // Without KeepOpen the writer is owned and closed here. With KeepOpen pointing to an empty
    // pointer, a new writer is handed to the caller and stays open; with one already there,
    // records are appended to it and Folder and Name go unused.
    TPacketTableWriter* out = KeepOpen ? KeepOpen->get() : nullptr;
    if (!out) {
        own = std::make_unique<TPacketTableWriter>(Folder, Name, fields);
        out = own.get();
        if (KeepOpen)
            *KeepOpen = std::move(own);
    }
    int count = 0;
    auto write = [&](QVariantList& values) {
        // The hook runs just before the record is written, so it may change the values, and with
        // SortByFirst it sees the records in sorted order.
        if (Row)
            Row(values);
        out->Append(values);
        ++count;
        if (Progress && (count & 255) == 0)
            Progress->checkStopAbort();
    };
    std::vector<QVariantList> held;
    Query.execute();
    QVariantList values;
    // execute already stands on the first row, so eof is tested before the first pass and next
    // only after it.
    for (bool more = !Query.eof(); more; more = Query.next()) {
        values.clear();
        for (size_t i = 0; i < Cols.size(); ++i) {
            const int c = column[i];
            // Constants and nulls both arrive below as an invalid variant; the Legacy, Group and
            // Doc kinds pass it on rather than convert it to an id.
            const QVariant v = c >= 0 && !Query.isNull(c) ? Query.value(c) : QVariant();
            switch (Cols[i].Kind) {
            case TPacketCol::Copy: values << v; break;
            case TPacketCol::Float: values << (v.isValid() ? QVariant(v.toDouble()) : QVariant()); break;
            case TPacketCol::Legacy: values << (v.isValid() ? QVariant(Ids.Legacy(v.toLongLong())) : QVariant()); break;
            case TPacketCol::Group: values << (v.isValid() ? QVariant(Ids.LegacyGroup(v.toLongLong())) : QVariant()); break;
            case TPacketCol::Doc: values << (v.isValid() ? QVariant(TBDEIdMap::DocId(v.toLongLong())) : QVariant()); break;
            case TPacketCol::NegDoc: values << (v.isValid() ? QVariant(-TBDEIdMap::DocId(v.toLongLong())) : QVariant()); break;
            case TPacketCol::Shipping: values << (v.isValid() ? QVariant(v.toDate()) : QVariant(BDENoShippingDate())); break;
            case TPacketCol::Zero: values << QVariant(0.0); break;
            case TPacketCol::ZeroShort: values << QVariant(0); break;
            default: values << QVariant(); break;
            }
        }
        if (SortByFirst) {
            held.push_back(values);
            if (Progress && (held.size() & 255) == 0)
                Progress->checkStopAbort();
        } else {
            write(values);
        }
    }
    Query.close();
    if (SortByFirst) {
        // Each record's key is read once; the records are written in the order of their keys.
        std::vector<std::pair<qint64, size_t>> order;
        order.reserve(held.size());
        // The key is the converted value of the first column, not the one in the database, so
        // ordering by the query could differ. A null key sorts as 0, and equal keys keep the
        // query's order.
        for (size_t i = 0; i < held.size(); ++i)
            order.push_back({PacketInt(held[i][0]), i});
        std::stable_sort(order.begin(), order.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        for (const auto& [key, i] : order)
            write(held[i]);
    }
    // Empty when the writer was handed over through KeepOpen; closing it is then the caller's
    // task.
    if (own)
        own->Close();
    return count;
}

// ---- Reading

void TPacketTable::SetFields(const QStringList& Names)
{
    Fields.clear();
    m_index.clear();
    for (const QString& n : Names) {
        // Names are kept in upper case, and the index gives the position of the value within each
        // record.
        m_index.insert(n.toUpper(), int(Fields.size()));
        Fields << n.toUpper();
    }
}

QVariant TPacketTable::Value(int Row, const QString& Name) const
{
    const int i = FieldIndex(Name);
    if (i < 0 || Row < 0 || Row >= Count())
        return QVariant();
    // A record shorter than the field list gives an invalid variant here, not an error.
    return Rows[size_t(Row)].value(i);
}

const QVariant& TPacketTable::At(int Row, int Field) const
{
    // The result is a reference, so a missing value needs an object that outlives the call.
    static const QVariant none;
    if (Field < 0 || Row < 0 || Row >= Count())
        return none;
    const QVariantList& r = Rows[size_t(Row)];
    return Field < r.size() ? r[Field] : none;
}

qint64 TPacketTable::Int(int Row, const QString& Name) const { return PacketInt(Value(Row, Name)); }
double TPacketTable::Float(int Row, const QString& Name) const { return PacketFloat(Value(Row, Name)); }
QString TPacketTable::Text(int Row, const QString& Name) const { return PacketText(Value(Row, Name)); }
QDate TPacketTable::Date(int Row, const QString& Name) const { return PacketDate(Value(Row, Name)); }

QVariant TPacketTable::DateTime(int Row, const QString& Name) const
{
    const QVariant v = Value(Row, Name);
    if (v.metaType().id() == QMetaType::QDateTime)
        return v.toDateTime().isValid() ? v : QVariant();
    // A plain date becomes the start of that day; values of other types, text included, give null.
    if (v.metaType().id() == QMetaType::QDate)
        return v.toDate().isValid() ? QVariant(v.toDate().startOfDay()) : QVariant();
    return QVariant();
}

qint64 PacketInt(const QVariant& V)
{
    if (VarIsClear(V))
        return 0;
    bool ok = false;
    const qint64 r = V.toLongLong(&ok);
    if (ok)
        return r;
    // Reached when the value does not convert as an integer, such as the text "12.7", which is cut
    // to 12. Text that is no number gives 0.
    const double d = V.toDouble(&ok);
    if (!ok)
        return 0;
    return CheckedRound<qint64>(std::trunc(d)).value_or(0);
}

double PacketFloat(const QVariant& V)
{
    return VarIsClear(V) ? 0.0 : V.toDouble();
}

QString PacketText(const QVariant& V)
{
    return VarIsClear(V) ? QString() : V.toString();
}

QDate PacketDate(const QVariant& V)
{
    if (VarIsClear(V))
        return QDate();
    // The time of day is dropped.
    if (V.metaType().id() == QMetaType::QDateTime)
        return V.toDateTime().date();
    return V.toDate();
}
