/*
 * Gives scripts type tests, conversions, range checks and array access for Variants. The
 * constructor registers a table of declarations under one callback, and CallMethod picks the
 * branch by upper-case name, reading arguments by position. Multidimensional arrays are nested
 * lists: arrayDimCount derives their shape, and the get, put and bound functions check against it
 * before they walk down. Lists are handled as copies, so a changed array reaches the script only
 * when it is stored back into the parameter. Bad array arguments raise EVariantError.
 */
#include "scripting/modules/FsFuncUnitVariants.h"

#include "core/Currency.h"
#include "core/kmInvokeDispatch.h"
#include "core/kmVariants.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsScript.h"
#include "scripting/modules/FsFuncArgs.h"

#include <QIODevice>

namespace {

using namespace fsargs;

const QString VariantsCategory = QStringLiteral("Variants /Kimbra");

// Booleans and the C++ character types count as ordinal, so VarIsNumeric is True for them as well.
// QChar is not listed here; VarIsStr takes it as a string.
bool isOrdinalVariant(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Bool:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Long:
    case QMetaType::ULong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

// Currency is a registered type without a built-in id constant, so it is compared by meta type. It
// counts as a float here, not as an ordinal.
bool isFloatVariant(const QVariant& v)
{
    const int id = v.metaType().id();
    return id == QMetaType::Double || id == QMetaType::Float || v.metaType() == QMetaType::fromType<Currency>();
}

// A QStringList is an array too. The callers read both kinds through toList(), which wraps each
// string in a Variant.
bool isArrayVariant(const QVariant& v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QVariantList || id == QMetaType::QStringList;
}

// Dimensions of a Variant array: nested arrays of equal length count as further dimensions.
int arrayDimCount(const QVariant& v)
{
    if (!isArrayVariant(v))
        return 0;
    // For [[1,2,3],[4,5,6]] both inner lists have 3 items, so the result is 1 plus the count for
    // [1,2,3], which is 2. The ragged [[1,2],[3]] stays a one-dimensional array whose items happen
    // to be arrays. An empty list has one dimension.
    const QVariantList list = v.toList();
    if (list.isEmpty() || !isArrayVariant(list.first()))
        return 1;
    const qsizetype inner = list.first().toList().size();
    for (const QVariant& item : list)
        if (!isArrayVariant(item) || item.toList().size() != inner)
            return 1;
    // Only the first item is followed further down, so the depth below this level is taken from it
    // alone.
    return 1 + arrayDimCount(list.first());
}

void requireArray(const QVariant& v)
{
    if (!isArrayVariant(v))
        throw EVariantError(QStringLiteral("Variant is not an array"));
}

// The array one level down for dimension Dim (from 1).
QVariantList arrayAtDim(const QVariant& a, int dim)
{
    // This check comes first so that a value that is no array gets its own message; arrayDimCount
    // would give 0 for it and every Dim would be reported as out of bounds.
    requireArray(a);
    if (dim < 1 || dim > arrayDimCount(a))
        throw EVariantError(QStringLiteral("Variant array index out of bounds"));
    QVariantList list = a.toList();
    // The first item stands for its whole level, since arrayDimCount has found the lengths equal.
    // For [[1,2,3],[4,5,6]] and Dim 2 one step leads to [1,2,3], so the high bound is 2; Dim 1
    // takes no step and gives 1.
    for (int d = 1; d < dim; ++d)
        list = list.first().toList();
    return list;
}

// Returns a reference into the caller's list, so the list must outlive it. Writing through it
// changes that list alone: non-const access detaches it from any copy sharing its data.
QVariant& elementAt(QVariantList& list, const QVariantList& indices, int level)
{
    const qint64 k = AsInt64(indices.value(level));
    // Indices run from 0 to size - 1. The test is needed because QList does not report a bad index
    // as a script error, and it also makes any index into an empty list fail.
    if (k < 0 || k >= list.size())
        throw EVariantError(QStringLiteral("Variant array index out of bounds"));
    return list[qsizetype(k)];
}

QVariant arrayGet(const QVariant& a, const QVariantList& indices)
{
    requireArray(a);
    // There must be exactly one index per dimension, so a whole row of a two-dimensional array
    // cannot be read with a single index.
    if (indices.size() != arrayDimCount(a))
        throw EVariantError(QStringLiteral("Variant array index out of bounds"));
    QVariant cur = a;
    // Each pass goes one level down. With [[1,2,3],[4,5,6]] and indices 1, 2 the first pass gives
    // [4,5,6] and the second gives 6. The item is copied into cur before the temporary list goes
    // away.
    for (int level = 0; level < indices.size(); ++level) {
        QVariantList list = cur.toList();
        cur = elementAt(list, indices, level);
    }
    return cur;
}

// Stores a value by recursion, one level per index. The caller must have matched the number of
// indices to the dimensions, because the recursion ends only at the last index and needs at least
// one.
void arrayPut(QVariantList& list, const QVariant& value, const QVariantList& indices, int level)
{
    QVariant& slot = elementAt(list, indices, level);
    if (level + 1 == indices.size()) {
        slot = value;
        return;
    }
    QVariantList inner = slot.toList();
    arrayPut(inner, value, indices, level + 1);
    // inner is a copy, so without this assignment the change made deeper down would be lost.
    // Putting 9 at 1, 0 in [[1,2,3],[4,5,6]] changes the copy to [9,5,6] and then stores it as row
    // 1.
    slot = inner;
}

// The ordering of two Variants for the range functions: numbers and dates by value, else texts.
int compareVariants(const QVariant& a, const QVariant& b)
{
    const fs::Value va = fs::fsVariantToValue(a);
    const fs::Value vb = fs::fsVariantToValue(b);
    if (va.isText() && vb.isText()) {
        const int c = fs::toStr(va).compare(fs::toStr(vb));
        return c < 0 ? -1 : (c > 0 ? 1 : 0);
    }
    const double x = fs::toDouble(va);
    const double y = fs::toDouble(vb);
    // Returns -1, 0 or 1. VarInRange accepts 0 at both ends, so the limits belong to the range.
    // VarEnsureRange tests the minimum first: 15 within 1 to 10 passes that test, then 10 compares
    // below 15 and 10 is returned. If the minimum exceeds the maximum, a value below the minimum
    // gives the minimum.
    return x < y ? -1 : (x > y ? 1 : 0);
}

// Splits a type code into a base type in the low 12 bits and two flag bits. For 0x200C the base is
// 12, "Variant", and the 0x2000 flag makes it "Array Variant".
QString varTypeText(int code)
{
    static const QHash<int, QString> names = {
        {0, QStringLiteral("Empty")},     {1, QStringLiteral("Null")},     {2, QStringLiteral("SmallInt")},
        {3, QStringLiteral("Integer")},   {4, QStringLiteral("Single")},   {5, QStringLiteral("Double")},
        {6, QStringLiteral("Currency")},  {7, QStringLiteral("Date")},     {8, QStringLiteral("OleStr")},
        {9, QStringLiteral("Dispatch")},  {10, QStringLiteral("Error")},   {11, QStringLiteral("Boolean")},
        {12, QStringLiteral("Variant")},  {13, QStringLiteral("Unknown")}, {14, QStringLiteral("Decimal")},
        {16, QStringLiteral("ShortInt")}, {17, QStringLiteral("Byte")},    {18, QStringLiteral("Word")},
        {19, QStringLiteral("LongWord")}, {20, QStringLiteral("Int64")},   {21, QStringLiteral("UInt64")},
        {0x48, QStringLiteral("Record")}, {0x100, QStringLiteral("String")}, {0x101, QStringLiteral("Any")},
        {0x102, QStringLiteral("UnicodeString")},
    };
    // A base code missing from the table is shown in hexadecimal, padded to four digits: 15
    // becomes "$000F".
    QString text = names.value(code & 0x0FFF, QStringLiteral("$") + QString::number(code & 0x0FFF, 16).toUpper().rightJustified(4, u'0'));
    if (code & 0x2000)
        text = QStringLiteral("Array ") + text;
    // Tested after the array flag so that its word comes first: 0x6003 reads "ByRef Array
    // Integer".
    if (code & 0x4000)
        text = QStringLiteral("ByRef ") + text;
    return text;
}

} // namespace

TcallmethodclassVariants::TcallmethodclassVariants(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    const TfsCallMethodEvent call = Method(&TcallmethodclassVariants::CallMethod);
    // The parameter order in a declaration fixes the positions that CallMethod reads, so the two
    // must change together. AsVarNull_String, for example, declares TrimValue at 1 and NullValue
    // at 2, while the C++ helper is called with them the other way round. A new row also needs a
    // branch there under its upper-case name, otherwise the call just gives Null.
    const struct { const char* decl; const char* description; } items[] = {
        {"function VarIsEmpty(const V: Variant): Boolean", "Вариант пустой"},
        {"procedure VarCheckEmpty(const V: Variant)", "Ошибка, если вариант пустой"},
        {"function VarIsNull(const V: Variant): Boolean", "Вариант равен NULL"},
        {"function VarIsClear(const V: Variant): Boolean", "Вариант не задан"},
        {"function VarIsCustom(const V: Variant): Boolean", "Вариант пользовательского типа"},
        {"function VarIsOrdinal(const V: Variant): Boolean", "Вариант порядкового типа"},
        {"function VarIsFloat(const V: Variant): Boolean", "Вариант вещественного типа"},
        {"function VarIsNumeric(const V: Variant): Boolean", "Вариант числового типа"},
        {"function VarIsStr(const V: Variant): Boolean", "Вариант строкового типа"},
        {"function VarToStrDef(const V: Variant; const ADefault: string): string", "Вариант - в строку"},
        {"function VarToWideStr(const V: Variant): WideString", "Вариант - в строку"},
        {"function VarToWideStrDef(const V: Variant; const ADefault: WideString): WideString", "Вариант - в строку"},
        {"function VarToDateTime(const V: Variant): TDateTime", "Вариант - в дату"},
        {"function VarFromDateTime(const DateTime: TDateTime): Variant", "Дата - в вариант"},
        {"function VarInRange(const AValue, AMin, AMax: Variant): Boolean", "Вариант в диапазоне"},
        {"function VarEnsureRange(const AValue, AMin, AMax: Variant): Variant", "Вариант, приведенный к диапазону"},
        {"function VarSameValue(const A, B: Variant): Boolean", "Варианты равны"},
        {"function VarIsEmptyParam(const V: Variant): Boolean", "Вариант - пропущенный параметр"},
        {"function VarIsError(const V: Variant): Boolean", "Вариант - код ошибки"},
        {"function VarIsArray(const A: Variant): Boolean", "Вариант - массив"},
        {"function VarArrayRef(const A: Variant): Variant", "Ссылка на массив"},
        {"function VarArrayDimCount(const A: Variant): Integer", "Количество измерений массива"},
        {"function VarArrayLowBound(const A: Variant; Dim: Integer): Integer", "Нижняя граница массива"},
        {"function VarArrayHighBound(const A: Variant; Dim: Integer): Integer", "Верхняя граница массива"},
        {"function VarArrayLock(const A: Variant): Pointer", "Lock a specified variant array"},
        {"procedure VarArrayUnlock(const A: Variant)", "Unlock a specified variant array"},
        {"function VarArrayGet(const A: Variant; const Indices: array of Integer): Variant", "Элемент массива"},
        {"procedure VarArrayPut(var A: Variant; const Value: Variant; const Indices: array of Integer)", "Записать элемент массива"},
        {"function VarTypeAsText(const AType: integer): string", "Название типа варианта"},
        {"function Unassigned: Variant", "Пустой вариант"},
        {"function AsInteger(const Value :Variant; NullValue :integer = 0) :Integer", "Вариант - в integer"},
        {"function AsInt64(const Value :Variant; NullValue :Int64 = 0) :Int64", "Вариант - в int64"},
        {"function AsFloat(const Value :Variant; NullValue :double = 0) :Double", "Вариант - в double"},
        {"function AsCurrency(const Value :Variant; NullValue :Currency = 0) :Currency", "Вариант - в currency"},
        {"function AsDateTime(const Value :Variant; NullValue :TDatetime = 0) :TDateTime", "Вариант - в дату"},
        {"function AsBoolean(const Value :Variant; NullValue :boolean = false): boolean", "Вариант - в boolean"},
        {"function AsString(const Value :Variant; NullValue :string = '') :string", "Вариант - в строку"},
        {"function AsVarNull_String(const Value:string; TrimValue :boolean = false; NullValue :string = '') :Variant", "если =NullValue, то NULL"},
        {"function AsVarNull_Integer(const value :integer; NullValue :integer = 0) :Variant", "если =NullValue, то NULL"},
        {"function AsVarNull_Int64(const value :int64; NullValue :int64 = 0) :Variant", "если =NullValue, то NULL"},
        {"function AsVarNull_DT(const value :tDateTime; NullValue :tdatetime = 0) :Variant", "если =NullValue, то NULL"},
        {"function AsVarNull_Double(const value :Double; NullValue :double = 0) :Variant", "если =NullValue, то NULL"},
        {"function AsVarNull_Bool(const value :boolean) :Variant", "если =false, то NULL"},
        {"function AsVarNull_Bool(const value :boolean) :Variant", "если =false, то NULL"},
        {"function InvokeOLEMethod(OBJ :Variant; MethodName :string; var Params :array of variant; ByRefParams :array of boolean) :variant",
         "Вызвать метод OLE-объекта"},
        {"procedure CopyOleStreamToStream(Source :Variant; Destination :TStream)", "Скопировать OLE-поток в поток"},
        {"function VarArrayOf(const Values: array of Variant): Variant", "Массив вариантов"},
    };
    // The descriptions are Cyrillic text in narrow literals, so they must be decoded as UTF-8 and
    // the source kept in that encoding.
    for (const auto& item : items)
        AScript->AddMethod(QString::fromUtf8(item.decl), call, VariantsCategory, QString::fromUtf8(item.description));
}

QVariant TcallmethodclassVariants::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                              TfsMethodParams& Params)
{
    // Null stays the result for procedures and for a name that no branch matches.
    QVariant result = VarNull();
    if (ClassType)
        return result;
    // Reading goes through this const alias; Params itself is used only where a var parameter is
    // written back.
    const TfsMethodParams& P = Params;
    const QString& M = MethodName;
    // Fetched before the name is known, because nearly every branch needs it; Unassigned declares
    // no parameters and ignores it.
    const QVariant v = P.Value(0);
    if (M == u"VARISEMPTY")
        result = VarIsEmpty(v);
    else if (M == u"VARCHECKEMPTY") {
        if (VarIsEmpty(v))
            throw EVariantError(QStringLiteral("Invalid variant operation"));
    } else if (M == u"VARISNULL")
        result = VarIsNull(v);
    else if (M == u"VARISCLEAR")
        result = VarIsEmpty(v) || ((v.metaType().flags() & QMetaType::PointerToQObject) && !qvariant_cast<QObject*>(v));
    else if (M == u"VARISCUSTOM")
        result = false; // no custom Variant types here
    else if (M == u"VARISORDINAL")
        result = isOrdinalVariant(v);
    else if (M == u"VARISFLOAT")
        result = isFloatVariant(v);
    else if (M == u"VARISNUMERIC")
        result = isOrdinalVariant(v) || isFloatVariant(v);
    else if (M == u"VARISSTR") {
        // A single character and a byte array count as strings along with QString.
        const int id = v.metaType().id();
        result = id == QMetaType::QString || id == QMetaType::QChar || id == QMetaType::QByteArray;
    } else if (M == u"VARTOSTRDEF" || M == u"VARTOWIDESTRDEF")
        result = VarIsNull(v) ? Str(P, 1) : fs::varToStr(fs::fsVariantToValue(v));
    else if (M == u"VARTOWIDESTR")
        result = fs::varToStr(fs::fsVariantToValue(v));
    else if (M == u"VARTODATETIME")
        result = DateResult(fs::toDate(fs::fsVariantToValue(v)));
    else if (M == u"VARFROMDATETIME")
        result = DateResult(Date(P, 0));
    else if (M == u"VARINRANGE")
        result = compareVariants(P.Value(1), v) <= 0 && compareVariants(v, P.Value(2)) <= 0;
    else if (M == u"VARENSURERANGE")
        result = compareVariants(v, P.Value(1)) < 0 ? P.Value(1) : (compareVariants(P.Value(2), v) < 0 ? P.Value(2) : v);
    else if (M == u"VARSAMEVALUE")
        result = VarSameValue(v, P.Value(1));
    else if (M == u"VARISEMPTYPARAM" || M == u"VARISERROR")
        result = false; // no error Variants here
    else if (M == u"VARISARRAY")
        result = isArrayVariant(v);
    else if (M == u"VARARRAYREF") {
        // A value that is no array raises an error here, whereas VarIsArray answers False and
        // VarArrayDimCount answers 0 for it.
        requireArray(v);
        result = v;
    } else if (M == u"VARARRAYDIMCOUNT")
        result = arrayDimCount(v);
    else if (M == u"VARARRAYLOWBOUND") {
        // Called only for its checks: every valid dimension starts at 0, but a bad Dim or a value
        // that is no array must still raise an error.
        arrayAtDim(v, Int(P, 1));
        result = 0;
    } else if (M == u"VARARRAYHIGHBOUND")
        result = int(arrayAtDim(v, Int(P, 1)).size()) - 1;
    else if (M == u"VARARRAYLOCK") {
        requireArray(v);
        result = qlonglong(quintptr(v.constData()));
    } else if (M == u"VARARRAYUNLOCK")
        requireArray(v);
    else if (M == u"VARARRAYGET")
        result = arrayGet(v, P.Value(1).toList());
    else if (M == u"VARARRAYPUT") {
        requireArray(v);
        const QVariantList indices = P.Value(2).toList();
        // arrayPut relies on this test. Too few indices would replace a whole row with the value,
        // and an empty index list would never meet its stopping condition.
        if (indices.size() != arrayDimCount(v))
            throw EVariantError(QStringLiteral("Variant array index out of bounds"));
        QVariantList list = v.toList();
        arrayPut(list, P.Value(1), indices, 0);
        // The edited list is a separate copy, so A changes for the script only through this
        // assignment. If an index was out of bounds, the exception has already left and A keeps
        // its old contents.
        Params[0] = list;
    } else if (M == u"VARTYPEASTEXT")
        result = varTypeText(Int(P, 0));
    else if (M == u"UNASSIGNED")
        result = QVariant();
    else if (M == u"ASINTEGER")
        result = AsInteger(v, Int(P, 1));
    else if (M == u"ASINT64")
        result = qlonglong(AsInt64(v, Int64(P, 1)));
    else if (M == u"ASFLOAT")
        result = AsFloat(v, Float(P, 1));
    else if (M == u"ASCURRENCY")
        result = QVariant::fromValue(AsCurrency(v, AsCurrency(P.Value(1))));
    else if (M == u"ASDATETIME")
        result = VarIsClear(v) ? DateResult(Date(P, 1)) : DateResult(fs::dateTimeFromQt(AsDateTime(v)));
    else if (M == u"ASBOOLEAN")
        result = AsBoolean(v, Bool(P, 1));
    else if (M == u"ASSTRING")
        result = AsString(v, Str(P, 1));
    else if (M == u"ASVARNULL_STRING")
        result = AsVarNull_String(Str(P, 0), Str(P, 2), Bool(P, 1));
    else if (M == u"ASVARNULL_INTEGER")
        result = AsVarNull_Integer(Int(P, 0), Int(P, 1));
    else if (M == u"ASVARNULL_INT64")
        result = AsVarNull_Int64(Int64(P, 0), Int64(P, 1));
    else if (M == u"ASVARNULL_DT") {
        // The dates are compared as doubles for exact equality, so a difference in the time of day
        // alone keeps the value. With a NullValue of 0, date 0 becomes Null.
        const double value = Date(P, 0);
        result = value == Date(P, 1) ? VarNull() : DateResult(value);
    } else if (M == u"ASVARNULL_DOUBLE")
        result = AsVarNull_Double(Float(P, 0), Float(P, 1));
    else if (M == u"ASVARNULL_BOOL")
        result = AsVarNull_Bool(Bool(P, 0));
    else if (M == u"INVOKEOLEMETHOD")
        AsDispatch(v);
    else if (M == u"COPYOLESTREAMTOSTREAM") {
        // Destination is checked before Source is looked at, since the copy below dereferences it.
        QIODevice* destination = fs::paramOptional<QIODevice>(P, 1);
        if (!destination)
            throw EVariantError(QStringLiteral("Не указан поток Destination"));
        // Source is a Variant: a script stream, or a stream value of the program.
        QIODevice* source = fs::isObjectValue(v) ? fs::paramOptional<QIODevice>(P, 0) : nullptr;
        CopyOleStreamToStream(source ? VarFromStream(source) : v, *destination);
    } else if (M == u"VARARRAYOF")
        result = isArrayVariant(v) ? v.toList() : QVariantList();
    // VarArrayOf gets its open array as one list argument and returns it as a Variant list; an
    // argument that is no array gives an empty list, not Null.
    return result;
}
