// What a script sees of the datasets: a dataset is the platform's TDataSet itself (and its
// descendants: TClientDataSet, TTable, TDbf, TLocalQuery as TQuery); a field and a query parameter
// are small objects that name them, made once per field and parameter and owned by the dataset.
#ifndef PLATFORM_SCRIPT_FSDB_H
#define PLATFORM_SCRIPT_FSDB_H

#include "platform/dataset/DataSet.h"
#include "platform/script/fsArgs.h"
#include "platform/tables/LocalQuery.h"

#include <QObject>
#include <QPointer>

class TfsStringList;

class TfsField : public QObject
{
    Q_OBJECT
public:
    TfsField(TDataSet* dataSet, TField* field) : QObject(dataSet), m_dataSet(dataSet), m_field(field) {}
    // The field; throws when it left its dataset.
    TField& Field() const;
    // Made for that field (which may have left its dataset since).
    bool MadeFor(const TField* field) const { return m_field == field; }

private:
    QPointer<TDataSet> m_dataSet;
    TField* m_field;
};

// The script object of a field (nil for none).
QObject* fsFieldObject(TField* field);
// The field of a script object; throws for anything else.
TField& fsFieldOf(QObject* obj);

namespace fs {
// A script's field stands for the dataset's field.
template <> struct TfsObjectAs<TField>
{
    static TField* From(QObject* Object)
    {
        auto* field = qobject_cast<TfsField*>(Object);
        return field ? &field->Field() : nullptr;
    }
    static const QMetaObject* Meta() { return &TfsField::staticMetaObject; }
    static const char* ScriptName() { return "TField"; }
};
} // namespace fs

// The field definitions of a dataset.
class TfsFieldDefs : public QObject
{
    Q_OBJECT
public:
    explicit TfsFieldDefs(TDataSet* ds) : QObject(ds), DataSet(ds) {}
    QPointer<TDataSet> DataSet;
};

class TfsParam : public QObject
{
    Q_OBJECT
public:
    TfsParam(TLocalQuery* query, int index) : QObject(query), Query(query), Index(index) {}
    QPointer<TLocalQuery> Query;
    const int Index;
};

// Key entry of a dataset (SetKey, SetRangeStart, SetRangeEnd of the client dataset): while it is
// on, what a script writes to a field goes to the key being entered, not to the record.
class TfsKeyBuffer : public QObject
{
    Q_OBJECT
public:
    enum TMode { kmNone, kmKey, kmRangeStart, kmRangeEnd };
    explicit TfsKeyBuffer(TDataSet* ds) : QObject(ds) {}
    TMode Entering = kmNone;
    // Values by upper-cased field name.
    QVariantMap Key, RangeStart, RangeEnd;
    // Key fields that searches and ranges use; 0: the index fields given a value, in order.
    int KeyFieldCount = 0;
    QVariantMap* Current();
    // The values of the dataset's index fields in index order, up to the first without a value.
    QVariantList Values(const QVariantMap& values, const TDataSet& ds) const;
};

// The dataset's key buffer; with create false nullptr when it has none.
TfsKeyBuffer* fsKeyBuffer(TDataSet* ds, bool create);

// The query's SQL lines as scripts edit them; the text goes to the query before it opens or runs.
TfsStringList* fsQuerySQL(TLocalQuery* query);

#endif // PLATFORM_SCRIPT_FSDB_H
