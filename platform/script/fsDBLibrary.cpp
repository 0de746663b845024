// The engine's data-access classes: TField, TFieldDefs, TDataSet over the platform's datasets, and
// the table-file classes TTable, TDbf, TQuery (the local SQL), TParam, TSession and TDatabase.
#include "platform/script/fsArgs.h"
#include "platform/script/fsDB.h"
#include "platform/script/fsLibrary.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"

#include "platform/tables/Session.h"
#include "platform/tables/Table.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/Variants.h"

#include <QCoreApplication>

using namespace fs;

TField& TfsField::Field() const
{
    if (m_dataSet) {
        for (int k = 0; k < m_dataSet->FieldCount(); ++k)
            if (m_dataSet->Fields(k) == m_field)
                return *m_field;
    }
    throw Exception(QStringLiteral("Поле удалено из набора данных"));
}

QObject* fsFieldObject(TField* field)
{
    if (!field)
        return nullptr;
    TDataSet* ds = field->DataSet();
    for (QObject* child : ds->children())
        if (auto* f = qobject_cast<TfsField*>(child); f && f->MadeFor(field))
            return f;
    return new TfsField(ds, field);
}

TField& fsFieldOf(QObject* obj)
{
    auto* f = qobject_cast<TfsField*>(obj);
    if (!f)
        throw Exception(QStringLiteral("Обращение к несуществующему полю"));
    return f->Field();
}

TfsStringList* fsQuerySQL(TLocalQuery* query)
{
    auto* list = query->findChild<TfsStringList*>(QStringLiteral("SQL"), Qt::FindDirectChildrenOnly);
    if (!list) {
        list = new TfsStringList(query);
        list->setObjectName(QStringLiteral("SQL"));
        list->List.SetText(query->SQL());
    }
    return list;
}

QVariantMap* TfsKeyBuffer::Current()
{
    switch (Entering) {
    case kmKey: return &Key;
    case kmRangeStart: return &RangeStart;
    case kmRangeEnd: return &RangeEnd;
    default: return nullptr;
    }
}

QVariantList TfsKeyBuffer::Values(const QVariantMap& values, const TDataSet& ds) const
{
    QVariantList list;
    const int count = KeyFieldCount > 0 ? qMin(KeyFieldCount, ds.IndexFieldCount()) : ds.IndexFieldCount();
    for (int k = 0; k < count; ++k) {
        const auto it = values.constFind(ds.IndexFields(k)->FieldName().toUpper());
        if (it == values.constEnd())
            break;
        list << it.value();
    }
    return list;
}

TfsKeyBuffer* fsKeyBuffer(TDataSet* ds, bool create)
{
    auto* buffer = ds->findChild<TfsKeyBuffer*>(QString(), Qt::FindDirectChildrenOnly);
    if (!buffer && create)
        buffer = new TfsKeyBuffer(ds);
    return buffer;
}

namespace {

// The key being entered, when the field's dataset is entering one.
QVariantMap* enteredKey(const TField& f)
{
    TfsKeyBuffer* buffer = fsKeyBuffer(f.DataSet(), false);
    return buffer ? buffer->Current() : nullptr;
}

TDataSet& dataSetOf(QObject* instance) { return selfAs<TDataSet>(instance); }

// The SQL a script edited reaches the query before it opens, runs or names its parameters.
void syncQuery(TDataSet& ds)
{
    auto* query = qobject_cast<TLocalQuery*>(&ds);
    if (!query)
        return;
    auto* list = query->findChild<TfsStringList*>(QStringLiteral("SQL"), Qt::FindDirectChildrenOnly);
    if (list && list->List.Text() != query->SQL())
        query->SetSQL(list->List.Text());
}

QVariantList arrayArg(const TfsMethodParams& p, int i)
{
    const QVariant v = p.Value(i);
    if (v.metaType().id() == QMetaType::QVariantList)
        return v.toList();
    return VarIsClear(v) ? QVariantList() : QVariantList{v};
}

QObject* queryParam(TLocalQuery* query, int index)
{
    if (index < 0 || index >= query->ParamCount())
        throw Exception(QStringLiteral("Индекс параметра вне диапазона (%1)").arg(index));
    for (QObject* child : query->children())
        if (auto* p = qobject_cast<TfsParam*>(child); p && p->Index == index)
            return p;
    return new TfsParam(query, index);
}

QVariant dataSetCall(QObject* instance, TfsClassVariable*, const QString& name, TfsMethodParams& p)
{
    TDataSet& ds = dataSetOf(instance);
    using Op = void (TDataSet::*)();
    static const QHash<QString, Op> plain = {
        {QStringLiteral("CLOSE"), &TDataSet::Close},     {QStringLiteral("FIRST"), &TDataSet::First},
        {QStringLiteral("LAST"), &TDataSet::Last},       {QStringLiteral("NEXT"), &TDataSet::Next},
        {QStringLiteral("PRIOR"), &TDataSet::Prior},     {QStringLiteral("APPEND"), &TDataSet::Append},
        {QStringLiteral("INSERT"), &TDataSet::Insert},   {QStringLiteral("EDIT"), &TDataSet::Edit},
        {QStringLiteral("POST"), &TDataSet::Post},       {QStringLiteral("CANCEL"), &TDataSet::Cancel},
        {QStringLiteral("DELETE"), &TDataSet::Delete},   {QStringLiteral("REFRESH"), &TDataSet::Refresh},
        {QStringLiteral("DISABLECONTROLS"), &TDataSet::DisableControls},
        {QStringLiteral("ENABLECONTROLS"), &TDataSet::EnableControls},
        {QStringLiteral("CHECKBROWSEMODE"), &TDataSet::CheckBrowseMode},
        {QStringLiteral("FETCHALL"), &TDataSet::FetchAll}};
    if (auto it = plain.constFind(name); it != plain.constEnd()) {
        (ds.*it.value())();
        return {};
    }
    if (name == u"OPEN") {
        syncQuery(ds);
        ds.Open();
    } else if (name == u"MOVEBY") {
        return ds.MoveBy(paramInt(p, 0));
    } else if (name == u"ISEMPTY") {
        return ds.IsEmpty();
    } else if (name == u"FIELDBYNAME") {
        return QVariant::fromValue(fsFieldObject(ds.FieldByName(paramStr(p, 0))));
    } else if (name == u"LOCATE") {
        return ds.Locate(paramStr(p, 0), p.Value(1), TLocateOptions::fromInt(paramInt(p, 2)));
    } else if (name == u"LOOKUP") {
        return ds.Lookup(paramStr(p, 0), p.Value(1), paramStr(p, 2));
    } else if (name == u"GETFIELDNAMES") {
        TStringList& list = paramAs<TfsStringList>(p, 0)->List;
        list.Clear();
        for (const QString& n : ds.FieldNames())
            list.Add(n);
    } else if (name == u"APPENDRECORD") {
        ds.AppendRecord(arrayArg(p, 0));
    } else if (name == u"INSERTRECORD") {
        ds.InsertRecord(arrayArg(p, 0));
    } else if (name == u"FIELDS.GET") {
        const int k = paramInt(p, 0);
        if (k < 0 || k >= ds.FieldCount())
            throw Exception(QStringLiteral("Индекс списка вне диапазона (%1)").arg(k));
        return QVariant::fromValue(fsFieldObject(ds.Fields(k)));
    } else if (name == u"FIELDVALUES.GET") {
        return ds.FieldValues(paramStr(p, 0));
    } else if (name == u"FIELDVALUES.SET") {
        ds.SetFieldValues(paramStr(p, 0), p.Value(1));
    } else {
        throw Exception(QStringLiteral("Неизвестный метод набора данных: %1").arg(name));
    }
    return {};
}

QVariant dataSetGet(QObject* instance, TfsClassVariable*, const QString& name)
{
    TDataSet& ds = dataSetOf(instance);
    if (name == u"ACTIVE")
        return ds.Active();
    if (name == u"EOF")
        return ds.Eof();
    if (name == u"BOF")
        return ds.Bof();
    if (name == u"RECORDCOUNT")
        return ds.RecordCount();
    if (name == u"FIELDCOUNT")
        return ds.FieldCount();
    if (name == u"FILTER")
        return ds.Filter();
    if (name == u"FILTERED")
        return ds.Filtered();
    if (name == u"MODIFIED")
        return ds.Modified();
    if (name == u"INDEXFIELDNAMES")
        return ds.IndexFieldNames();
    if (name == u"INDEXNAME")
        return ds.IndexName();
    if (name == u"FIELDDEFS") {
        auto* defs = ds.findChild<TfsFieldDefs*>(QString(), Qt::FindDirectChildrenOnly);
        return QVariant::fromValue<QObject*>(defs ? defs : new TfsFieldDefs(&ds));
    }
    throw Exception(QStringLiteral("Неизвестное свойство набора данных: %1").arg(name));
}

void dataSetSet(QObject* instance, TfsClassVariable*, const QString& name, const QVariant& v)
{
    TDataSet& ds = dataSetOf(instance);
    const Value value = fsVariantToValue(v);
    if (name == u"ACTIVE") {
        if (toBool(value))
            syncQuery(ds);
        ds.SetActive(toBool(value));
    } else if (name == u"FILTER") {
        ds.SetFilter(toStr(value));
    } else if (name == u"FILTERED") {
        ds.SetFiltered(toBool(value));
    } else if (name == u"INDEXFIELDNAMES") {
        ds.SetIndexFieldNames(toStr(value));
    } else if (name == u"INDEXNAME") {
        ds.SetIndexName(toStr(value));
    } else {
        throw Exception(QStringLiteral("Неизвестное свойство набора данных: %1").arg(name));
    }
}

QVariant fieldDefsCall(QObject* instance, TfsClassVariable*, const QString& name, TfsMethodParams& p)
{
    TDataSet* ds = selfAs<TfsFieldDefs>(instance).DataSet;
    if (!ds)
        throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
    if (name == u"ADD")
        ds->FieldDefs().Add(paramStr(p, 0), TFieldType(paramInt(p, 1)), paramInt(p, 2), paramBool(p, 3));
    else if (name == u"CLEAR")
        ds->FieldDefs().Clear();
    else if (name == u"COUNT")
        return ds->FieldDefs().Count();
    return {};
}

QVariant fieldGet(QObject* instance, TfsClassVariable*, const QString& name)
{
    const TField& f = fsFieldOf(instance);
    if (QVariantMap* key = enteredKey(f); key && (name.startsWith(u"AS") || name == u"VALUE"))
        return key->value(f.FieldName().toUpper());
    if (name == u"VALUE" || name == u"ASVARIANT")
        return f.AsVariant();
    if (name == u"ASSTRING")
        return f.AsString();
    if (name == u"ASINTEGER")
        return f.AsInteger();
    if (name == u"ASFLOAT")
        return f.AsFloat();
    if (name == u"ASCURRENCY")
        return f.AsFloat();
    if (name == u"ASBOOLEAN")
        return f.AsBoolean();
    if (name == u"ASDATETIME")
        return dateTimeFromQt(f.AsDateTime());
    if (name == u"ISNULL")
        return f.IsNull();
    if (name == u"FIELDNAME")
        return f.FieldName();
    if (name == u"DISPLAYLABEL")
        return f.DisplayLabel();
    if (name == u"DISPLAYTEXT")
        return f.DisplayText();
    if (name == u"TEXT")
        return f.Text();
    if (name == u"DATATYPE")
        return int(f.DataType());
    if (name == u"SIZE")
        return f.Size();
    if (name == u"INDEX")
        return f.Index();
    if (name == u"FIELDNO")
        return f.FieldNo();
    if (name == u"VISIBLE")
        return f.Visible();
    if (name == u"READONLY")
        return f.ReadOnly();
    if (name == u"REQUIRED")
        return f.Required();
    if (name == u"DATASET")
        return QVariant::fromValue<QObject*>(f.DataSet());
    throw Exception(QStringLiteral("Неизвестное свойство поля: %1").arg(name));
}

void fieldSet(QObject* instance, TfsClassVariable*, const QString& name, const QVariant& v)
{
    TField& f = fsFieldOf(instance);
    if (QVariantMap* key = enteredKey(f); key && (name.startsWith(u"AS") || name == u"VALUE")) {
        key->insert(f.FieldName().toUpper(), f.ConvertValue(v));
        return;
    }
    const Value value = fsVariantToValue(v);
    if (name == u"VALUE" || name == u"ASVARIANT")
        f.SetAsVariant(v);
    else if (name == u"ASSTRING")
        f.SetAsString(toStr(value));
    else if (name == u"ASINTEGER")
        f.SetAsInteger(int(toInt64(value)));
    else if (name == u"ASFLOAT")
        f.SetAsFloat(toDouble(value));
    else if (name == u"ASCURRENCY")
        f.SetAsCurrency(Currency::fromRaw(toCurrencyRaw(value)));
    else if (name == u"ASBOOLEAN")
        f.SetAsBoolean(toBool(value));
    else if (name == u"ASDATETIME")
        f.SetAsDateTime(dateTimeToQt(toDate(value)));
    else if (name == u"DISPLAYLABEL")
        f.SetDisplayLabel(toStr(value));
    else if (name == u"TEXT")
        f.SetText(toStr(value));
    else if (name == u"VISIBLE")
        f.SetVisible(toBool(value));
    else if (name == u"READONLY")
        f.SetReadOnly(toBool(value));
    else if (name == u"REQUIRED")
        f.SetRequired(toBool(value));
    else
        throw Exception(QStringLiteral("Неизвестное свойство поля: %1").arg(name));
}

QVariant tableCall(QObject* instance, TfsClassVariable* cls, const QString& name, TfsMethodParams& p)
{
    auto& t = selfAs<TFileTable>(instance);
    if (name == u"CREATETABLE")
        t.CreateTable();
    else if (name == u"DELETETABLE")
        t.DeleteTable();
    else if (name == u"EMPTYTABLE")
        t.EmptyTable();
    else if (name == u"FLUSHBUFFERS")
        t.FlushBuffers();
    else
        return dataSetCall(instance, cls, name, p);
    return {};
}

QVariant tableGet(QObject* instance, TfsClassVariable* cls, const QString& name)
{
    if (name == u"EXISTS")
        return selfAs<TFileTable>(instance).Exists();
    if (auto* t = qobject_cast<TTable*>(instance)) {
        if (name == u"DATABASENAME")
            return t->DatabaseName();
        if (name == u"TABLENAME")
            return t->TableName();
        if (name == u"TABLETYPE")
            return int(t->TableType());
    }
    if (auto* d = qobject_cast<TDbf*>(instance)) {
        if (name == u"FILEPATH")
            return d->FilePath();
        if (name == u"TABLENAME")
            return d->TableName();
    }
    return dataSetGet(instance, cls, name);
}

void tableSet(QObject* instance, TfsClassVariable* cls, const QString& name, const QVariant& v)
{
    const QString text = toStr(fsVariantToValue(v));
    if (auto* t = qobject_cast<TTable*>(instance)) {
        if (name == u"DATABASENAME")
            return t->SetDatabaseName(text);
        if (name == u"TABLENAME")
            return t->SetTableName(text);
        if (name == u"TABLETYPE")
            return t->SetTableType(TTableType(toInt64(fsVariantToValue(v))));
    }
    if (auto* d = qobject_cast<TDbf*>(instance)) {
        if (name == u"FILEPATH")
            return d->SetFilePath(text);
        if (name == u"TABLENAME")
            return d->SetTableName(text);
    }
    dataSetSet(instance, cls, name, v);
}

QVariant queryCall(QObject* instance, TfsClassVariable* cls, const QString& name, TfsMethodParams& p)
{
    auto& q = selfAs<TLocalQuery>(instance);
    if (name == u"EXECSQL") {
        syncQuery(q);
        q.ExecSQL();
        return {};
    }
    if (name == u"PARAMBYNAME") {
        syncQuery(q);
        const QString wanted = paramStr(p, 0);
        for (int k = 0; k < q.ParamCount(); ++k)
            if (q.ParamName(k).compare(wanted, Qt::CaseInsensitive) == 0)
                return QVariant::fromValue(queryParam(&q, k));
        throw Exception(QStringLiteral("Параметр '%1' не найден").arg(wanted));
    }
    if (name == u"PARAMS.GET") {
        syncQuery(q);
        return QVariant::fromValue(queryParam(&q, paramInt(p, 0)));
    }
    return dataSetCall(instance, cls, name, p);
}

QVariant queryGet(QObject* instance, TfsClassVariable* cls, const QString& name)
{
    auto& q = selfAs<TLocalQuery>(instance);
    if (name == u"SQL")
        return QVariant::fromValue<QObject*>(fsQuerySQL(&q));
    if (name == u"DATABASENAME")
        return q.DatabaseName();
    if (name == u"PARAMCOUNT") {
        syncQuery(q);
        return q.ParamCount();
    }
    if (name == u"ROWSAFFECTED")
        return q.RowsAffected();
    return dataSetGet(instance, cls, name);
}

void querySet(QObject* instance, TfsClassVariable* cls, const QString& name, const QVariant& v)
{
    auto& q = selfAs<TLocalQuery>(instance);
    if (name == u"DATABASENAME")
        q.SetDatabaseName(toStr(fsVariantToValue(v)));
    else
        dataSetSet(instance, cls, name, v);
}

TLocalQuery& paramQuery(QObject* instance)
{
    TLocalQuery* q = selfAs<TfsParam>(instance).Query;
    if (!q)
        throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
    return *q;
}

QVariant paramGet(QObject* instance, TfsClassVariable*, const QString& name)
{
    const int k = selfAs<TfsParam>(instance).Index;
    TLocalQuery& q = paramQuery(instance);
    if (name == u"NAME")
        return q.ParamName(k);
    const Value value = fsVariantToValue(q.ParamValue(k));
    if (name == u"ISNULL")
        return value.tag == Tag::Null || value.tag == Tag::Empty;
    if (name == u"ASSTRING")
        return varToStr(value);
    if (name == u"ASINTEGER")
        return int(toInt64(value));
    if (name == u"ASFLOAT")
        return toDouble(value);
    if (name == u"ASDATETIME")
        return toDate(value);
    return q.ParamValue(k);
}

void paramSet(QObject* instance, TfsClassVariable*, const QString& name, const QVariant& v)
{
    const int k = selfAs<TfsParam>(instance).Index;
    TLocalQuery& q = paramQuery(instance);
    const Value value = fsVariantToValue(v);
    if (name == u"ASSTRING")
        q.SetParamValue(k, toStr(value));
    else if (name == u"ASINTEGER")
        q.SetParamValue(k, int(toInt64(value)));
    else if (name == u"ASFLOAT")
        q.SetParamValue(k, toDouble(value));
    else if (name == u"ASDATETIME")
        q.SetParamValue(k, dateTimeToQt(toDate(value)));
    else
        q.SetParamValue(k, v);
}

template <class T> TfsCallMethodEvent ownedBy()
{
    return [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams& p) {
        return QVariant::fromValue<QObject*>(new T(paramObject(p, 0)));
    };
}

} // namespace

void fsAddDBLibrary(TfsScript* s)
{
    s->AddEnum(QStringLiteral("TFieldType"),
               QStringLiteral("ftUnknown, ftString, ftSmallint, ftInteger, ftWord, ftBoolean, ftFloat, ftCurrency, "
                              "ftBCD, ftDate, ftTime, ftDateTime, ftBytes, ftVarBytes, ftAutoInc, ftBlob, ftMemo, "
                              "ftGraphic, ftFmtMemo, ftParadoxOle, ftDBaseOle, ftTypedBinary, ftCursor, "
                              "ftFixedChar, ftWideString, ftLargeint"));
    s->AddEnumSet(QStringLiteral("TLocateOptions"), QStringLiteral("loCaseInsensitive, loPartialKey"));
    s->AddEnum(QStringLiteral("TTableType"), QStringLiteral("ttDefault, ttParadox, ttDBase, ttFoxPro, ttASCII"));

    TfsClassVariable* field = s->AddClass(QStringLiteral("TField"), QStringLiteral("TComponent"),
                                          &TfsField::staticMetaObject);
    const struct { const char* name; const char* type; bool writable; } fieldProps[] = {
        {"Value", "Variant", true},         {"AsVariant", "Variant", true},   {"AsString", "String", true},
        {"AsInteger", "Integer", true},     {"AsFloat", "Double", true},      {"AsCurrency", "Currency", true},
        {"AsBoolean", "Boolean", true},     {"AsDateTime", "TDateTime", true}, {"IsNull", "Boolean", false},
        {"FieldName", "String", false},     {"DisplayLabel", "String", true}, {"DisplayText", "String", false},
        {"Text", "String", true},           {"DataType", "TFieldType", false}, {"Size", "Integer", false},
        {"Index", "Integer", false},        {"FieldNo", "Integer", false},    {"Visible", "Boolean", true},
        {"ReadOnly", "Boolean", true},      {"Required", "Boolean", true},    {"DataSet", "TDataSet", false}};
    for (const auto& prop : fieldProps)
        field->AddProperty(QString::fromLatin1(prop.name), QString::fromLatin1(prop.type), fieldGet,
                           prop.writable ? TfsSetValueEvent(fieldSet) : TfsSetValueEvent());

    TfsClassVariable* defs = s->AddClass(QStringLiteral("TFieldDefs"), QStringLiteral("TPersistent"),
                                         &TfsFieldDefs::staticMetaObject);
    defs->AddMethod(QStringLiteral("procedure Add(const Name: string; DataType: TFieldType; Size: Integer = 0; "
                                   "Required: Boolean = False)"),
                    fieldDefsCall);
    defs->AddMethod(QStringLiteral("procedure Clear"), fieldDefsCall);
    defs->AddMethod(QStringLiteral("function Count: Integer"), fieldDefsCall);

    TfsClassVariable* ds = s->AddClass(QStringLiteral("TDataSet"), QStringLiteral("TComponent"),
                                       &TDataSet::staticMetaObject);
    for (const char* decl : {"procedure Open", "procedure Close", "procedure First", "procedure Last",
                             "procedure Next", "procedure Prior", "function MoveBy(Distance: Integer): Integer",
                             "procedure Append", "procedure Insert", "procedure Edit", "procedure Post",
                             "procedure Cancel", "procedure Delete", "procedure Refresh", "procedure DisableControls",
                             "procedure EnableControls", "procedure CheckBrowseMode", "procedure FetchAll",
                             "function IsEmpty: Boolean", "function FieldByName(const FieldName: string): TField",
                             "function Locate(const KeyFields: string; const KeyValues: Variant; "
                             "Options: TLocateOptions): Boolean",
                             "function Lookup(const KeyFields: string; const KeyValues: Variant; "
                             "const ResultFields: string): Variant",
                             "procedure GetFieldNames(List: TStrings)",
                             "procedure AppendRecord(const Values: array of const)",
                             "procedure InsertRecord(const Values: array of const)"})
        ds->AddMethod(QString::fromLatin1(decl), dataSetCall);
    const struct { const char* name; const char* type; bool writable; } dsProps[] = {
        {"Active", "Boolean", true},      {"Eof", "Boolean", false},          {"Bof", "Boolean", false},
        {"RecordCount", "Integer", false}, {"FieldCount", "Integer", false},  {"Filter", "String", true},
        {"Filtered", "Boolean", true},    {"Modified", "Boolean", false},     {"FieldDefs", "TFieldDefs", false},
        {"IndexFieldNames", "String", true}, {"IndexName", "String", true}};
    for (const auto& prop : dsProps)
        ds->AddProperty(QString::fromLatin1(prop.name), QString::fromLatin1(prop.type), dataSetGet,
                        prop.writable ? TfsSetValueEvent(dataSetSet) : TfsSetValueEvent());
    ds->AddIndexProperty(QStringLiteral("Fields"), QStringLiteral("Index: Integer"), QStringLiteral("TField"),
                         dataSetCall, true);
    ds->AddDefaultProperty(QStringLiteral("FieldValues"), QStringLiteral("FieldName: string"),
                           QStringLiteral("Variant"), dataSetCall);

    for (const auto& [name, meta] : {std::pair{"TTable", &TTable::staticMetaObject},
                                     std::pair{"TDbf", &TDbf::staticMetaObject}}) {
        TfsClassVariable* t = s->AddClass(QString::fromLatin1(name), QStringLiteral("TDataSet"), meta);
        t->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"),
                          meta == &TTable::staticMetaObject ? ownedBy<TTable>() : ownedBy<TDbf>());
        for (const char* decl : {"procedure CreateTable", "procedure DeleteTable", "procedure EmptyTable",
                                 "procedure FlushBuffers"})
            t->AddMethod(QString::fromLatin1(decl), tableCall);
        t->AddProperty(QStringLiteral("Exists"), QStringLiteral("Boolean"), tableGet);
        t->AddProperty(QStringLiteral("TableName"), QStringLiteral("String"), tableGet, tableSet);
        if (meta == &TTable::staticMetaObject) {
            t->AddProperty(QStringLiteral("DatabaseName"), QStringLiteral("String"), tableGet, tableSet);
            t->AddProperty(QStringLiteral("TableType"), QStringLiteral("TTableType"), tableGet, tableSet);
        } else {
            t->AddProperty(QStringLiteral("FilePath"), QStringLiteral("String"), tableGet, tableSet);
        }
    }

    TfsClassVariable* query = s->AddClass(QStringLiteral("TQuery"), QStringLiteral("TDataSet"),
                                          &TLocalQuery::staticMetaObject);
    query->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), ownedBy<TLocalQuery>());
    query->AddMethod(QStringLiteral("procedure ExecSQL"), queryCall);
    query->AddMethod(QStringLiteral("function ParamByName(const Value: string): TParam"), queryCall);
    query->AddProperty(QStringLiteral("SQL"), QStringLiteral("TStrings"), queryGet);
    query->AddProperty(QStringLiteral("DatabaseName"), QStringLiteral("String"), queryGet, querySet);
    query->AddProperty(QStringLiteral("ParamCount"), QStringLiteral("Integer"), queryGet);
    query->AddProperty(QStringLiteral("RowsAffected"), QStringLiteral("Integer"), queryGet);
    query->AddIndexProperty(QStringLiteral("Params"), QStringLiteral("Index: Integer"), QStringLiteral("TParam"),
                            queryCall, true);

    TfsClassVariable* param = s->AddClass(QStringLiteral("TParam"), QStringLiteral("TPersistent"),
                                          &TfsParam::staticMetaObject);
    param->AddProperty(QStringLiteral("Name"), QStringLiteral("String"), paramGet);
    param->AddProperty(QStringLiteral("IsNull"), QStringLiteral("Boolean"), paramGet);
    for (const auto& [name, type] : {std::pair{"Value", "Variant"}, std::pair{"AsString", "String"},
                                     std::pair{"AsInteger", "Integer"}, std::pair{"AsFloat", "Double"},
                                     std::pair{"AsDateTime", "TDateTime"}})
        param->AddProperty(QString::fromLatin1(name), QString::fromLatin1(type), paramGet, paramSet);

    TfsClassVariable* session = s->AddClass(QStringLiteral("TSession"), QStringLiteral("TComponent"),
                                            &TSession::staticMetaObject);
    session->AddMethod(QStringLiteral("procedure AddStandardAlias(const Name, Path, DefaultDriver: string)"),
                       [](QObject*, TfsClassVariable*, const QString&, TfsMethodParams& p) {
                           TSession::AddStandardAlias(paramStr(p, 0), paramStr(p, 1));
                           return QVariant();
                       });
    session->AddMethod(QStringLiteral("procedure GetTableNames(const DatabaseName, Pattern: string; "
                                      "Extensions, SystemTables: Boolean; List: TStrings)"),
                       [](QObject* i, TfsClassVariable*, const QString&, TfsMethodParams& p) {
                           TStringList& list = paramAs<TfsStringList>(p, 4)->List;
                           list.Clear();
                           for (const QString& n : selfAs<TSession>(i).GetTableNames(paramStr(p, 0), paramStr(p, 1)))
                               list.Add(n);
                           return QVariant();
                       });
    TfsClassVariable* database = s->AddClass(QStringLiteral("TDatabase"), QStringLiteral("TComponent"),
                                             &TDatabase::staticMetaObject);
    database->AddConstructor(QStringLiteral("constructor Create(AOwner: TComponent)"), ownedBy<TDatabase>());
}

void fsAddLibraryObjects(TfsScript* s)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        s->AddObject(QStringLiteral("Application"), app);
    s->AddObject(QStringLiteral("Session"), TSession::Default());
}
