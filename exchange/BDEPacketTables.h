// The tables of exchange packets: Paradox tables written field by field or from a query through
// the table layer over pxlib, and packet tables read whole into memory (Paradox or dBASE) with
// their values looked up by field name without regard to case.
#ifndef EXCHANGE_BDEPACKETTABLES_H
#define EXCHANGE_BDEPACKETTABLES_H

#include "platform/dataset/DBTypes.h"

#include <QDate>
#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <vector>

class TTable;
class TFbQuery;
class TBDEIdMap;
class IProgress;

struct TPacketField
{
    QString Name;
    TFieldType Type = ftString;
    int Size = 0;
};

// A new Paradox table "<Folder>/<Name>.db" (replacing one of that name), written on Close.
class TPacketTableWriter
{
public:
    TPacketTableWriter(const QString& Folder, const QString& Name, const std::vector<TPacketField>& Fields);
    ~TPacketTableWriter();
    TPacketTableWriter(const TPacketTableWriter&) = delete;
    TPacketTableWriter& operator=(const TPacketTableWriter&) = delete;

    void Append(const QVariantList& Values);
    int Count() const { return m_count; }
    void Close();

private:
    std::unique_ptr<TTable> m_table;
    int m_count = 0;
};

// How a column of a query-result table is filled.
enum class TPacketCol {
    Copy,        // the column as it is, its type from the database column
    Float,       // the column as a number
    Legacy,      // legacy(x), long integer
    Group,       // group(x), long integer
    Doc,         // a document/row/batch/mark id, long integer
    NegDoc,      // the id negated, long integer
    Shipping,    // a date, 1000-01-01 when there is none
    Zero,        // constant 0.0, number
    ZeroShort,   // constant 0, short integer
    EmptyShort, EmptyLong, EmptyNumber, EmptyDate, EmptyAlpha1, EmptyAlpha3
};

struct TPacketColSpec
{
    const char* Name;
    TPacketCol Kind;
    const char* Expr;   // the select expression (none for the empty kinds and Zero)
};

// Runs "select <exprs> <FromWhere>" on Query (parameters set by the caller through Bind) and
// writes its rows into the table Name of Folder by Cols. Returns the rows written. Row, when
// given, is called with each written record's values before it is written. With KeepOpen the
// table stays open in it for more rows (appended to it when it is open already). With
// SortByFirst the rows are read whole and written in the order of their first column (a
// Doc id), as "order by" it would give them without the server's sort.
using TPacketRowHook = std::function<void(QVariantList& Values)>;
int CopyQueryToPacketTable(TFbQuery& Query, const std::vector<TPacketColSpec>& Cols, const QString& FromWhere,
                           const std::function<void(TFbQuery&)>& Bind, const TBDEIdMap& Ids,
                           const QString& Folder, const QString& Name, IProgress* Progress = nullptr,
                           const TPacketRowHook& Row = {},
                           std::unique_ptr<TPacketTableWriter>* KeepOpen = nullptr, bool SortByFirst = false);
// The select list of Cols (aliases C0, C1 ...).
QString PacketSelectList(const std::vector<TPacketColSpec>& Cols);

// A packet table read whole: field names upper-cased, rows of values (Null as an invalid value).
class TPacketTable
{
public:
    QString FileName;
    QStringList Fields;
    std::vector<QVariantList> Rows;

    bool Present() const { return !FileName.isEmpty(); }
    int Count() const { return int(Rows.size()); }
    int FieldIndex(const QString& Name) const { return m_index.value(Name.toUpper(), -1); }
    bool HasField(const QString& Name) const { return FieldIndex(Name) >= 0; }
    QVariant Value(int Row, const QString& Name) const;
    // A value by field number (FieldIndex), for loops over many rows; Null for -1.
    const QVariant& At(int Row, int Field) const;
    qint64 Int(int Row, const QString& Name) const;
    double Float(int Row, const QString& Name) const;
    QString Text(int Row, const QString& Name) const;
    QDate Date(int Row, const QString& Name) const;
    QVariant DateTime(int Row, const QString& Name) const;
    void SetFields(const QStringList& Names);

private:
    QHash<QString, int> m_index;
};

// Conversions of packet values: 0, "", an invalid date for Null.
qint64 PacketInt(const QVariant& V);
double PacketFloat(const QVariant& V);
QString PacketText(const QVariant& V);
QDate PacketDate(const QVariant& V);

// The date standing for "not shipped".
QDate BDENoShippingDate();

#endif // EXCHANGE_BDEPACKETTABLES_H
