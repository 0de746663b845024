/*
 * Keeps the current record of a reference book, and that of its detail, as lists of named values,
 * converts them to typed results and announces a change of the current ID. Local helpers do the
 * searching and converting, so the master and detail methods differ in little more than the list
 * they pass. The main path is SetID: it cleans the ID, reloads the values, refreshes the owning
 * list window or combo edit, then emits the signal; a disable count cuts this path right after the
 * load. Elements come from CreateRefElement, and a registry of meta-objects finds a class by its
 * name.
 */
#include "refbooks/kmRefElementUnit.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "core/kmStringUtilsLists.h"
#include "core/kmVariants.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefControlInterfaceUnit.h"

#include <QMetaObject>
#include <cmath>
#include <limits>

namespace kmRefElementUnit {
namespace {

// A linear search that ignores case, so "Name" finds "NAME"; with duplicate names the first one
// wins. The list keeps its order because callers also address columns by index.
int indexOf(const QList<TVarField>& values, const QString& name)
{
    for (int i = 0; i < values.size(); ++i) {
        if (values[i].Name.compare(name, Qt::CaseInsensitive) == 0)
            return i;
    }
    return -1;
}

// A missing column reads as Null, just like a column that holds Null; ValueExists tells the two
// apart.
QVariant valueOf(const QList<TVarField>& values, const QString& name)
{
    const int i = indexOf(values, name);
    return i < 0 ? VarNull() : values[i].Value;
}

// Replacing keeps the column's position and the spelling of its name. A new name goes to the end
// in upper case, so indexes already in use stay valid.
void setValue(QList<TVarField>& values, const QString& name, const QVariant& value)
{
    const int i = indexOf(values, name);
    if (i < 0)
        values.append({name.toUpper(), value});
    else
        values[i].Value = value;
}

// Writing outside the list raises an error, while the index getters answer Null there: a lost
// write would go unnoticed.
void setValueAt(QList<TVarField>& values, int index, const QVariant& value)
{
    if (index < 0 || index >= values.size())
        throw Exception(QStringLiteral("Неправильно указан индекс поля"));
    values[index].Value = value;
}

// Numbers, Booleans and dates as a number; texts and anything else give 0.
double toDouble(const QVariant& v)
{
    if (VarIsClear(v))
        return 0;
    switch (v.typeId()) {
    case QMetaType::Bool:
        return v.toBool() ? 1 : 0;
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Double:
    case QMetaType::Float:
        return v.toDouble();
    case QMetaType::QDateTime:
        return DateTimeToDouble(v.toDateTime());
    case QMetaType::QDate:
        // A plain date counts as the start of that day, so it compares with date-times on the same
        // scale.
        return DateTimeToDouble(v.toDate().startOfDay());
    default:
        break;
    }
    // Currency is a custom type whose id is assigned at run time, so it cannot be a case label and
    // is tested after the switch.
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toDouble();
    return 0;
}

bool isInteger(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

// Booleans, dates and Currency do not count as numbers here, so AddParamValue joins them as text
// instead of adding them.
bool isNumber(const QVariant& v)
{
    return isInteger(v) || v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float;
}

// Rounded half to even, as the run-time library rounds.
double roundValue(double value) { return std::nearbyint(value); }

// Rounding comes before the range check: 2.5 gives 2, 3.5 gives 4, and 2147483647.5 rounds up to
// 2147483648 and raises ERangeError.
int toInteger(const QVariant& v)
{
    const double r = roundValue(toDouble(v));
    if (r < double(std::numeric_limits<int>::min()) || r > double(std::numeric_limits<int>::max()))
        throw ERangeError();
    return int(r);
}

qint64 toInt64(const QVariant& v)
{
    const double r = roundValue(toDouble(v));
    // The upper bound is exclusive because 2^63 is exact as a double but one more than qint64 can
    // hold. Writing the test as a negated "in range" also rejects NaN, for which each comparison
    // is false.
    if (!(r >= -9223372036854775808.0 && r < 9223372036854775808.0))
        throw ERangeError();
    return qint64(r);
}

Currency toCurrency(const QVariant& v)
{
    // Scales to Currency's raw integer units and rounds half to even there, so digits beyond the
    // scale are rounded, not cut off. A scaled amount outside 64 bits raises ERangeError in
    // toInt64.
    return Currency::fromRaw(toInt64(QVariant(roundValue(toDouble(v) * Currency::Scale))));
}

// An empty or Null value becomes an invalid QDateTime, so callers test isValid() rather than
// expect a zero date.
QDateTime toDateTime(const QVariant& v) { return VarIsClear(v) ? QDateTime() : ::AsDateTime(v); }

// Comparing exactly is enough because setFilter stores names in upper case; a name added some
// other way in mixed case would not be found.
int filterIndex(const QList<TFilterParam>& filters, const QString& name)
{
    const QString upper = name.toUpper();
    for (int i = 0; i < filters.size(); ++i) {
        if (filters[i].Name == upper)
            return i;
    }
    return -1;
}

// One entry per name: setting a filter again replaces both its value and its macro flag and keeps
// its place, so two conditions cannot share a name.
void setFilter(QList<TFilterParam>& filters, const QString& name, const QVariant& value, bool isMacro)
{
    const int i = filterIndex(filters, name);
    if (i < 0)
        filters.append({name.toUpper(), value, isMacro});
    else {
        filters[i].Value = value;
        filters[i].IsMacro = isMacro;
    }
}

QStringList actionNames(const QString& value)
{
    QStringList names;
    // Empty pieces, as between the separators of "A;,B", are dropped and never become action
    // names.
    for (const QString& name : StringToArray(value.toUpper(), QStringLiteral(",;"), true)) {
        if (!name.isEmpty())
            names << name;
    }
    return names;
}

// "0", "000" and blanks are no ID.
QString cleanID(const QString& value)
{
    // The first character other than "0" makes the whole trimmed text an ID, leading zeros
    // included: " 007 " gives "007", while " 000 " runs through the loop and gives an empty
    // string.
    const QString id = value.trimmed();
    for (QChar c : id) {
        if (c != u'0')
            return id;
    }
    return QString();
}

} // namespace
} // namespace kmRefElementUnit

TkmRefElement* CreateRefElement(TkmRefElementClass ElementClass, QObject* Owner)
{
    if (!ElementClass)
        throw Exception(QStringLiteral("Не указан класс справочника"));
    // Runs the invokable constructor of the class; the result is null when the class has none that
    // takes a QObject*, and the cast below then fails as well.
    QObject* made = ElementClass->newInstance(Q_ARG(QObject*, Owner));
    auto* element = qobject_cast<TkmRefElement*>(made);
    if (!element) {
        // An object of a wrong class is already a child of Owner, so it is deleted here instead of
        // living on until Owner goes.
        delete made;
        throw Exception(QStringLiteral("Класс %1 не является справочником").arg(QString::fromLatin1(ElementClass->className())));
    }
    // Called after construction because a virtual call inside the base constructor would not reach
    // the book's override.
    element->InitElement();
    return element;
}

// Owner becomes the QObject parent: it deletes the element along with itself, and it is the object
// SetID examines to decide what to refresh.
TkmRefElement::TkmRefElement(QObject* Owner) : QObject(Owner) {}

TkmRefElement::~TkmRefElement() = default;

// ---- Virtual operations

QString TkmRefElement::GetNameFieldName()
{
    const QString alias = AliasName();
    return alias.isEmpty() ? QStringLiteral("NAME") : alias + QStringLiteral(".NAME");
}

QString TkmRefElement::SQLText() { return QStringLiteral("select * from ") + TableName(); }

QString TkmRefElement::GetMasterIDName() { return QStringLiteral("ID_") + TableName(); }

QString TkmRefElement::GetNameValue() { return AsString(QStringLiteral("Name")); }

QStringList TkmRefElement::GetOrderFieldArr()
{
    // Each line is split at "=" by GetOrderFieldName and GetOrderFieldExpression: with the alias
    // T, "ID = T.ID" gives the caption "ID" and the expression "T.ID".
    return {QStringLiteral("Наименование = upper(") + GetNameFieldName() + u')',
            QStringLiteral("ID = ") + AliasName() + QStringLiteral(".ID")};
}

// ---- Values

QVariant TkmRefElement::GetValue(const QString& FieldName) const { return kmRefElementUnit::valueOf(FValues, FieldName); }

QVariant TkmRefElement::GetValue(int Index) const
{
    return Index >= 0 && Index < FValues.size() ? FValues[Index].Value : VarNull();
}

QString TkmRefElement::GetValueName(int Index) const
{
    return Index >= 0 && Index < FValues.size() ? FValues[Index].Name : QString();
}

void TkmRefElement::SetValue(const QString& FieldName, const QVariant& Value)
{
    kmRefElementUnit::setValue(FValues, FieldName, Value);
}

void TkmRefElement::SetValue(int Index, const QVariant& Value) { kmRefElementUnit::setValueAt(FValues, Index, Value); }

bool TkmRefElement::ValueExists(const QString& FieldName) const { return kmRefElementUnit::indexOf(FValues, FieldName) >= 0; }

bool TkmRefElement::IsNull(const QString& FieldName) const { return VarIsNull(GetValue(FieldName)); }

// The leading :: selects the free function; inside the class the member of the same name would
// hide it.
QString TkmRefElement::AsString(const QString& FieldName) const { return ::AsString(GetValue(FieldName)); }

double TkmRefElement::AsDouble(const QString& FieldName) const { return kmRefElementUnit::toDouble(GetValue(FieldName)); }

int TkmRefElement::AsInteger(const QString& FieldName) const { return kmRefElementUnit::toInteger(GetValue(FieldName)); }

qint64 TkmRefElement::AsInt64(const QString& FieldName) const { return kmRefElementUnit::toInt64(GetValue(FieldName)); }

Currency TkmRefElement::AsCurrency(const QString& FieldName) const { return kmRefElementUnit::toCurrency(GetValue(FieldName)); }

QDateTime TkmRefElement::AsDateTime(const QString& FieldName) const { return kmRefElementUnit::toDateTime(GetValue(FieldName)); }

QVariant TkmRefElement::GetValueDetail(const QString& FieldName) const
{
    return kmRefElementUnit::valueOf(FValuesDetail, FieldName);
}

QVariant TkmRefElement::GetValueDetail(int Index) const
{
    return Index >= 0 && Index < FValuesDetail.size() ? FValuesDetail[Index].Value : VarNull();
}

void TkmRefElement::SetValueDetail(const QString& FieldName, const QVariant& Value)
{
    kmRefElementUnit::setValue(FValuesDetail, FieldName, Value);
}

void TkmRefElement::SetValueDetail(int Index, const QVariant& Value)
{
    kmRefElementUnit::setValueAt(FValuesDetail, Index, Value);
}

bool TkmRefElement::ValueDetailExists(const QString& FieldName) const
{
    return kmRefElementUnit::indexOf(FValuesDetail, FieldName) >= 0;
}

bool TkmRefElement::DetailIsNull(const QString& FieldName) const { return VarIsNull(GetValueDetail(FieldName)); }

QString TkmRefElement::DetailAsString(const QString& FieldName) const { return ::AsString(GetValueDetail(FieldName)); }

double TkmRefElement::DetailAsDouble(const QString& FieldName) const
{
    return kmRefElementUnit::toDouble(GetValueDetail(FieldName));
}

int TkmRefElement::DetailAsInteger(const QString& FieldName) const
{
    return kmRefElementUnit::toInteger(GetValueDetail(FieldName));
}

qint64 TkmRefElement::DetailAsInt64(const QString& FieldName) const
{
    return kmRefElementUnit::toInt64(GetValueDetail(FieldName));
}

QDateTime TkmRefElement::DetailAsDateTime(const QString& FieldName) const
{
    return kmRefElementUnit::toDateTime(GetValueDetail(FieldName));
}

// ---- Parameters and macros

void TkmRefElement::SetParam(const QString& FName, const QVariant& FValue) { FParams.insert(FName.toUpper(), FValue); }

// An unknown name gives an invalid QVariant, not an error; ParamExists distinguishes it from a
// parameter that was set to such a value.
QVariant TkmRefElement::GetParam(const QString& FName) const { return FParams.value(FName.toUpper()); }

void TkmRefElement::AddParamValue(const QString& FName, const QVariant& FValueAdd)
{
    const QString key = FName.toUpper();
    const QVariant old = FParams.value(key);
    // Two integers add as 64-bit, so 2147483647 + 1 does not overflow; 5 + 2.5 takes the double
    // branch and gives 7.5. If either side is not a number both turn into text and join: 5 and "a"
    // give "5a".
    if (VarIsEmpty(old))
        FParams.insert(key, FValueAdd);
    else if (kmRefElementUnit::isNumber(old) && kmRefElementUnit::isNumber(FValueAdd))
        FParams.insert(key, kmRefElementUnit::isInteger(old) && kmRefElementUnit::isInteger(FValueAdd)
                                ? QVariant(old.toLongLong() + FValueAdd.toLongLong())
                                : QVariant(old.toDouble() + FValueAdd.toDouble()));
    else
        FParams.insert(key, ::AsString(old) + ::AsString(FValueAdd));
}

bool TkmRefElement::ParamExists(const QString& FName) const { return FParams.contains(FName.toUpper()); }

void TkmRefElement::SetParamMacro(const QString& FName, const QString& FValue) { FParamsMacro.insert(FName.toUpper(), FValue); }

QString TkmRefElement::GetParamMacro(const QString& FName) const { return FParamsMacro.value(FName.toUpper()); }

void TkmRefElement::AddParamMacroValue(const QString& FName, const QString& FValueAdd)
{
    const QString key = FName.toUpper();
    // An unset macro counts as empty text. Nothing is put between the parts, so the caller
    // supplies any space or "and" itself.
    FParamsMacro.insert(key, FParamsMacro.value(key) + FValueAdd);
}

// ---- Filter parameters, filter string, default filter actions

void TkmRefElement::SetFilterParam(const QString& FieldName, const QVariant& Value, bool IsMacro)
{
    kmRefElementUnit::setFilter(FFilterParams, FieldName, Value, IsMacro);
}

TFilterParam TkmRefElement::GetFilterParam(const QString& FieldName) const
{
    // When the name is not found the result is a default TFilterParam, whose IsMacro is true; its
    // empty Name is what shows that there is no such filter.
    const int i = kmRefElementUnit::filterIndex(FFilterParams, FieldName);
    return i < 0 ? TFilterParam() : FFilterParams[i];
}

TFilterParam TkmRefElement::GetFilterParam(int Index) const
{
    return Index >= 0 && Index < FFilterParams.size() ? FFilterParams[Index] : TFilterParam();
}

void TkmRefElement::SetFilterParamDetail(const QString& FieldName, const QVariant& Value, bool IsMacro)
{
    kmRefElementUnit::setFilter(FFilterParamsDetail, FieldName, Value, IsMacro);
}

TFilterParam TkmRefElement::GetFilterParamDetail(const QString& FieldName) const
{
    const int i = kmRefElementUnit::filterIndex(FFilterParamsDetail, FieldName);
    return i < 0 ? TFilterParam() : FFilterParamsDetail[i];
}

TFilterParam TkmRefElement::GetFilterParamDetail(int Index) const
{
    return Index >= 0 && Index < FFilterParamsDetail.size() ? FFilterParamsDetail[Index] : TFilterParam();
}

QString TkmRefElement::GetFilterStringNum(int Index) const { return GetSubstring(FFilterString, Index); }

void TkmRefElement::SetFilterStringNum(int Index, const QString& Value)
{
    FFilterString = SetSubstring1(FFilterString, Index, Value);
}

void TkmRefElement::AddDefaultSelectFilterActions(const QString& Value)
{
    for (const QString& name : kmRefElementUnit::actionNames(Value)) {
        if (!FDefaultSelectFilterActions.contains(name))
            FDefaultSelectFilterActions << name;
    }
    // Sorting once after the additions keeps the list sorted and unique;
    // DelDefaultSelectFilterActions only removes names, so it need not sort again.
    FDefaultSelectFilterActions.sort();
}

void TkmRefElement::DelDefaultSelectFilterActions(const QString& Value)
{
    for (const QString& name : kmRefElementUnit::actionNames(Value))
        FDefaultSelectFilterActions.removeAll(name);
}

// ---- IDs, notification, multi-selection

qint64 TkmRefElement::IDInt() const { return ::AsInt64(FID.trimmed()); }

qint64 TkmRefElement::IDIntDetail() const { return ::AsInt64(FIDDetail.trimmed()); }

void TkmRefElement::CheckSetID()
{
    // The count allows nested disabling. Events skipped meanwhile are not sent later, so whoever
    // enables them again calls this method if subscribers must know.
    if (FDisabledSetIDEvents <= 0)
        emit OnSetID(this);
}

void TkmRefElement::CheckSetIDDetail()
{
    if (FDisabledSetIDEvents <= 0)
        emit OnSetIDDetail(this);
}

void TkmRefElement::EnableControls()
{
    // Each DisableControls needs its own EnableControls. A surplus call is ignored, since a
    // negative count would make the next DisableControls ineffective.
    if (FDisableCount >= 1)
        --FDisableCount;
}

void TkmRefElement::EnableSetIDEvents()
{
    if (FDisabledSetIDEvents >= 1)
        --FDisabledSetIDEvents;
}

void TkmRefElement::SetMultiSelectIDCount(qint64 Value)
{
    // A negative count is taken as 0. Shrinking drops IDs from the end, growing adds empty ones,
    // and the IDs that remain keep their indexes.
    const qint64 count = qMax<qint64>(0, Value);
    while (FMultiSelectIDArr.size() > count)
        FMultiSelectIDArr.removeLast();
    while (FMultiSelectIDArr.size() < count)
        FMultiSelectIDArr.append(QString());
}

QString TkmRefElement::GetMultiSelectID(qint64 Index) const
{
    return Index >= 0 && Index < FMultiSelectIDArr.size() ? FMultiSelectIDArr[Index] : QString();
}

void TkmRefElement::SetMultiSelectID(qint64 Index, const QString& Value)
{
    if (Index < 0)
        return;
    // The list must grow before the assignment, as QList does not extend itself on indexing. Index
    // 3 in a list of one gives four entries, with 1 and 2 left empty.
    if (Index >= FMultiSelectIDArr.size())
        SetMultiSelectIDCount(Index + 1);
    FMultiSelectIDArr[Index] = Value;
}

// ---- Sort choices

QString TkmRefElement::GetOrderField(int Index)
{
    const QStringList lines = GetOrderFieldArr();
    return Index >= 0 && Index < lines.size() ? lines[Index] : QString();
}

QString TkmRefElement::GetOrderFieldName(int Index)
{
    const QString line = GetOrderField(Index);
    return line.section(u'=', 0, 0).trimmed();
}

QString TkmRefElement::GetOrderFieldExpression(int Index)
{
    const QString line = GetOrderField(Index);
    // Takes just the part between the first and the second "=", so a sort expression must not
    // contain "=" itself: "X = a = b" would give "a".
    return line.section(u'=', 1, 1).trimmed();
}

// ---- Setting the current IDs

void TkmRefElement::SetID(const QString& Value)
{
    // The ID is set before the load because the record to read is the current one. Old values are
    // cleared first so that none outlive a change of record, and the detail values go too, as they
    // belonged to the former master.
    FID = kmRefElementUnit::cleanID(Value);
    ClearValues();
    GetFieldValues();
    ClearValuesDetail();
    // With controls disabled the new ID and values are in place, but neither the owner nor the
    // subscribers hear of it.
    if (FDisableCount > 0)
        return;
    // The window may own elements of other books too; comparing class names lets just the element
    // of the window's own book move its list.
    if (auto* list = qobject_cast<IkmRefControlInterface*>(parent());
        list && list->GetElementClassName() == QString::fromLatin1(metaObject()->className())) {
        // The result is ignored: listeners are told even when the record is not among the rows of
        // the list.
        list->FindRec(FID);
        list->CheckSetIDEvent();
    } else if (auto* edit = qobject_cast<TkmComboEdit*>(parent())) {
        RefreshComboEditText(edit);
    }
    // Comes last, so that subscribers find the values loaded and the owner already refreshed.
    CheckSetID();
}

void TkmRefElement::SetIDDetail(const QString& Value)
{
    FIDDetail = kmRefElementUnit::cleanID(Value);
    GetFieldValuesDetail();
    if (FDisableCount > 0)
        return;
    if (auto* list = qobject_cast<IkmRefControlInterfaceDetail*>(parent());
        list && list->GetElementClassName() == QString::fromLatin1(metaObject()->className())) {
        // Unlike in SetID, the event precedes the move, so listeners must take the record from the
        // element and not from the row the list stands on.
        list->CheckSetIDEventDetail();
        list->FindRecDetail(FIDDetail);
    } else if (auto* edit = qobject_cast<TkmComboEdit*>(parent())) {
        RefreshComboEditText(edit);
    }
    CheckSetIDDetail();
}

namespace kmRefElementUnit {
namespace {

QList<TkmRefElementClass>& classes()
{
    // A function-local static is built on the first call, so classes can register during static
    // initialization of other units in whatever order these run.
    static QList<TkmRefElementClass> classes;
    return classes;
}

} // namespace
} // namespace kmRefElementUnit

void RegisterRefElementClass(TkmRefElementClass ElementClass)
{
    // A null class or a repeated registration is ignored, so registering the same book twice is
    // harmless.
    if (ElementClass && !kmRefElementUnit::classes().contains(ElementClass))
        kmRefElementUnit::classes().append(ElementClass);
}

TkmRefElementClass FindRefElementClass(const QString& ClassName)
{
    for (TkmRefElementClass c : kmRefElementUnit::classes())
        if (ClassName.compare(QLatin1String(c->className()), Qt::CaseInsensitive) == 0)
            return c;
    // Passing this null on to CreateRefElement raises its "class not given" error, so a caller
    // that creates at once need not check it separately.
    return nullptr;
}
