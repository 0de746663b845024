/*
 * Makes rounding, rational arithmetic, coalesce, null-if, if-then, random and minimum or maximum
 * functions callable from scripts. The constructor registers the rounding constants first and then
 * the declarations, bound to one of two handlers: CallMinMax for the minimum and maximum family,
 * CallMethod for the rest. Both handlers choose a branch by name, read arguments by position and
 * pass them to the core mathematics code. Rationals have no script type of their own: they travel
 * as a numerator and a denominator in neighbouring arguments, and results are written back into
 * those arguments. The positions in the handlers must therefore follow the declarations exactly.
 */
#include "scripting/modules/FsFuncUnitMath.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/kmMath.h"
#include "core/kmRationalUnit.h"
#include "core/kmVariants.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStringList.h"
#include "scripting/modules/FsFuncArgs.h"

#include <QRandomGenerator>
#include <QStringList>
#include <algorithm>
#include <climits>

namespace {

using namespace fsargs;

const QString MathCategory = QStringLiteral("Mathematical /Kimbra");

// Turns a script array into 64-bit integers, converting item by item. A value that is no list
// gives an empty result, because toList returns an empty list for it.
QList<qint64> int64Items(const QVariant& v)
{
    QList<qint64> items;
    for (const QVariant& item : v.toList())
        items << AsInt64(item);
    return items;
}

// The counterpart for floating-point arrays; a value that is no list gives an empty result here
// too.
QList<double> doubleItems(const QVariant& v)
{
    QList<double> items;
    for (const QVariant& item : v.toList())
        items << AsFloat(item);
    return items;
}

// Serves both MinDoubleValue and MaxDoubleValue; wantMax selects which end is returned.
double minOrMaxDouble(const QVariant& v, bool wantMax)
{
    const QList<double> items = doubleItems(v);
    // On an empty range min_element and max_element return the end iterator, which must not be
    // dereferenced, so an empty array raises ERangeError instead.
    if (items.isEmpty())
        throw ERangeError();
    return wantMax ? *std::max_element(items.cbegin(), items.cend()) : *std::min_element(items.cbegin(), items.cend());
}

// A rational from a numerator and a denominator argument.
TRational rationalArg(const TfsMethodParams& p, int i)
{
    // The numerator sits at position i and the denominator at i + 1. The numerator is 64-bit and
    // the denominator 32-bit, matching the Int64 and Integer pair in the declarations.
    return TRational(Int64(p, i), qint32(Int(p, i + 1)));
}

// Stores a rational into the VAR arguments at i and i + 1, the same layout that rationalArg reads.
// It changes the parameter object itself, which is how the script receives the two numbers.
void putRational(TfsMethodParams& p, int i, const TRational& r)
{
    p[i] = qlonglong(r.Numerator);
    p[i + 1] = int(r.Denominator);
}

} // namespace

TcallmethodclassMath::TcallmethodclassMath(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // These names are registered ahead of the functions because several declarations use rpDefault
    // as a default value.
    const struct { const char* name; int value; } modes[] = {
        {"rpDown", rpDown}, {"rpNearest", rpNearest}, {"rpUp", rpUp}, {"rpTruncate", rpTruncate}, {"rpDefault", rpDefault},
    };
    for (const auto& m : modes)
        AScript->AddConst(QString::fromLatin1(m.name), QStringLiteral("integer"), m.value);

    // One event serves all the declarations that CallMethod handles; the method name passed with
    // the call tells them apart.
    const TfsCallMethodEvent call = Method(&TcallmethodclassMath::CallMethod);
    // INT_MAX goes into the declaration text as the default ADigit of the rational-to-float
    // functions. CallMethod falls back to the same number, so the two have to stay equal.
    const QString maxInt = QString::number(INT_MAX);
    // Each row holds the declaration and then its description. Changing the order or number of
    // parameters here means changing the positions read in CallMethod, above all for the VAR
    // pairs: they start at 1 in the string-to-rational procedures, at 3 in the float ones and at 0
    // in the adding ones.
    const QString items[][2] = {
        {QStringLiteral("function GetRoundingMoney(Cena: Currency; RoundingType: Integer; GetRoundingMoneyUp :boolean = false; "
                        "TrimValue: boolean = false; DivNum :integer = 0): Currency"),
         QStringLiteral("Округление числа по определенным в программе правилам округления")},
        {QStringLiteral("procedure GetRoundingMoneyVariants(Items :TStrings)"), QStringLiteral("Варианты округления")},
        {QStringLiteral("function kmRoundTo(Value: double; ADigit: Integer = 0; RoundTo: integer = rpDEFAULT) "
                        "{rpDown,rpNearest,rpUp,rpTruncate,rpDefault}): double"),
         QStringLiteral("Округление числа до N знаков с использованием правил округления")},
        {QStringLiteral("function RoundTo(const AValue: Double; const ADigit: integer): Double"), QStringLiteral("Округление")},
        {QStringLiteral("function Coalesce_Float(const Value1: Double;const Value2: Double;const Value3: Double=0;"
                        "const Value4: Double=0;const Value5: Double=0) :double "),
         QStringLiteral("Coalesce для Double")},
        {QStringLiteral("function Coalesce_Integer(const Value1: Integer;const Value2: Integer;const Value3: Integer=0;"
                        "const Value4: INteger=0;const Value5: INteger=0) :integer "),
         QStringLiteral("Coalesce для Integer")},
        {QStringLiteral("function Coalesce_Int64(const Value1: int64;const Value2: int64;const Value3: int64=0;"
                        "const Value4: Int64=0;const Value5: Int64=0) :Int64 "),
         QStringLiteral("Coalesce для Int64")},
        {QStringLiteral("function Coalesce_Var(const Value1: Variant; const Value2: Variant; const Value3: int64=Null; "
                        "const Value4: Int64=Null; const Value5: Int64=Null): Variant"),
         QStringLiteral("Coalesce для Variant")},
        {QStringLiteral("function NullIf_Float(const TestValue: Double; const CheckValue: Double; const NullValue: Double=0) :double "),
         QStringLiteral("NullIf для Double")},
        {QStringLiteral("function NullIf(const TestValue: variant; const CheckValue: variant; const NullValue: variant=0) :variant "),
         QStringLiteral("NullIf для Variant")},
        {QStringLiteral("procedure ParseStringToRational(Value :string; VAR ResultNumerator :int64; VAR ResultDenominator :integer)"),
         QStringLiteral("Строку - в дробь")},
        {QStringLiteral("procedure StringToRational(Value :string; VAR ResultNumerator :int64; VAR ResultDenominator :integer)"),
         QStringLiteral("Строку - в дробь")},
        {QStringLiteral("procedure ParseFloatToRational(Value :double; Scale :integer = -10; pRoundTo :integer = rpDefault;  "
                        "VAR ResultNumerator :int64; VAR ResultDenominator :integer)"),
         QStringLiteral("Число - в дробь")},
        {QStringLiteral("procedure FloatToRational(Value :double; Scale :integer = -10; pRoundTo :integer = rpDefault;  "
                        "VAR ResultNumerator :int64; VAR ResultDenominator :integer)"),
         QStringLiteral("Число - в дробь")},
        {QStringLiteral("function ParseRationalToString(Numerator :Int64; Denominator: Integer; Pow10AsDecimal: Integer = -1; "
                        "EmptyIf0: Boolean = False): string"),
         QStringLiteral("Дробь - в строку")},
        {QStringLiteral("function AsNormString(Numerator :Int64; Denominator: Integer; Pow10AsDecimal: Integer = -1; "
                        "EmptyIf0: Boolean = False): string"),
         QStringLiteral("Дробь - в строку")},
        {QStringLiteral("function RationalToString(Numerator :Int64; Denominator: Integer; Pow10AsDecimal: Integer = -1; "
                        "EmptyIf0: Boolean = False): string"),
         QStringLiteral("Дробь - в строку")},
        {QStringLiteral("function ParseRationalToFloat(Numerator :Int64; Denominator: Integer; ADigit :integer = ") + maxInt
             + QStringLiteral("; pRoundTo: Integer = rpDEFAULT): Double"),
         QStringLiteral("Дробь - в число")},
        {QStringLiteral("function RationalToFloat(Numerator :Int64; Denominator: Integer; ADigit :integer = ") + maxInt
             + QStringLiteral("; pRoundTo: Integer = rpDEFAULT): Double"),
         QStringLiteral("Дробь - в число")},
        {QStringLiteral("procedure RationalAdd(var ResultNumerator: Int64; var ResultDenominator: Integer; AddNumerator :Int64; "
                        "AddDenominator: Integer)"),
         QStringLiteral("Сложить дроби")},
        {QStringLiteral("procedure RationalAddFloat(var ResultNumerator: Int64; var ResultDenominator: Integer; AddValue: double; "
                        "Scale: Integer = -9)"),
         QStringLiteral("Прибавить число к дроби")},
    };
    for (const auto& item : items)
        AScript->AddMethod(item[0], call, MathCategory, item[1]);
    // Randomize and RandomRange are added only if the script does not know the names yet, so an
    // existing registration keeps its own handler.
    if (!AScript->Find(QStringLiteral("Randomize")))
        AScript->AddMethod(QStringLiteral("procedure Randomize"), call, MathCategory, QStringLiteral("Инициализировать генератор случайных чисел"));
    if (!AScript->Find(QStringLiteral("RandomRange")))
        AScript->AddMethod(QStringLiteral("function RandomRange(const AFrom, ATo: Integer): Integer"), call, MathCategory,
                           QStringLiteral("Случайное число из диапазона"));
    // AFalse has a zero or empty default, so a script may leave it out. The handler uses the flag
    // to choose position 1 or 2 and converts only the chosen argument.
    const struct { const char* decl; const char* description; } ifs[] = {
        {"function ifthen_string(AValue :boolean; ATrue :string; AFalse :string = '') :string", "ifthen для строк"},
        {"function ifthen_currency(AValue :boolean; ATrue :currency; AFalse :currency = 0) :currency", "ifthen для currency"},
        {"function ifthen_double(AValue :boolean; ATrue :double; AFalse :double = 0) :double", "ifthen для double"},
        {"function ifthen_integer(AValue :boolean; ATrue :integer; AFalse :integer = 0) :integer", "ifthen для integer"},
        {"function ifthen_int64(AValue :boolean; ATrue :int64; AFalse :int64 = 0) :int64", "ifthen для int64"},
    };
    for (const auto& item : ifs)
        AScript->AddMethod(QString::fromUtf8(item.decl), call, MathCategory, QString::fromUtf8(item.description));

    // The minimum and maximum functions have a handler of their own, so a name added to the table
    // below needs its branch in CallMinMax, not in CallMethod.
    const TfsCallMethodEvent minMax = Method(&TcallmethodclassMath::CallMinMax);
    const struct { const char* decl; const char* description; } minMaxItems[] = {
        {"function MinInt(A,B: Integer): Integer", "min для Integer"},
        {"function MinInt64(A,B: Int64): Int64", "min для Int64"},
        {"function MinDouble(A,B: Double): Double", "min для Double"},
        {"function MaxInt(A,B: Integer): Integer", "max для Integer"},
        {"function MaxInt64(A,B: Int64): Int64", "max для Int64"},
        {"function MaxDouble(A,B: Double): Double", "max для Double"},
        {"function MinIntValue(Data: array of Integer): Integer", "min для массива Integer"},
        {"function MaxIntValue(Data: array of Integer): Integer", "max для массива Integer"},
        {"function MinInt64Value(Data: array of Int64): Int64", "min для массива Int64"},
        {"function MaxInt64Value(Data: array of Int64): Int64", "max для массива Int64"},
        {"function MinDoubleValue(Data: array of Double): Double", "min для массива Double"},
        {"function MaxDoubleValue(Data: array of Double): Double", "max для массива Double"},
    };
    for (const auto& item : minMaxItems)
        AScript->AddMethod(QString::fromUtf8(item.decl), minMax, MathCategory, QString::fromUtf8(item.description));
}

QVariant TcallmethodclassMath::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                          TfsMethodParams& Params)
{
    // Null is what a procedure or an unknown name returns, since only functions assign a result.
    QVariant result = VarNull();
    // Only global functions are registered here, so a call that carries a class is not for this
    // handler.
    if (ClassType)
        return result;
    // P is a read-only view of the arguments. Branches that return numbers through VAR parameters
    // have to use Params instead, as putRational does.
    const TfsMethodParams& P = Params;
    // Most branches compare with the exact upper-case name, while the RATIONALADD and RANDOM ones
    // ignore case. A third argument to Int is the value used when the script gives none, and it
    // repeats the declared default: -10 for the scale of ParseFloatToRational but -9 for that of
    // RationalAddFloat.
    const QString& M = MethodName;
    if (M == u"GETROUNDINGMONEY")
        result = QVariant::fromValue(GetRoundingMoney(AsCurrency(P.Value(0)), Int(P, 1), Bool(P, 2), Bool(P, 3), Int(P, 4)));
    else if (M == u"GETROUNDINGMONEYVARIANTS") {
        // The list is fetched as optional so that a missing one can be reported with a readable
        // message.
        auto* items = fs::paramOptional<TfsStringList>(P, 0);
        if (!items)
            throw Exception(QStringLiteral("Не указан список Items"));
        // The names are collected first and then appended. The script's list is not cleared, so
        // items it already holds stay in front.
        QStringList names;
        GetRoundingMoneyVariants(names);
        for (const QString& name : names)
            items->List.Add(name);
    } else if (M == u"KMROUNDTO")
        result = kmRoundTo(Float(P, 0), Int(P, 1), Int(P, 2, rpDefault));
    else if (M == u"ROUNDTO")
        result = kmRoundTo(Float(P, 0), Int(P, 1), rpNearest);
    else if (M == u"COALESCE_FLOAT")
        result = double(Coalesce_Float({Float(P, 0), Float(P, 1), Float(P, 2), Float(P, 3), Float(P, 4)}));
    else if (M == u"COALESCE_INTEGER")
        result = Coalesce_Integer({Int(P, 0), Int(P, 1), Int(P, 2), Int(P, 3), Int(P, 4)});
    else if (M == u"COALESCE_INT64")
        result = qlonglong(Coalesce_Int64({Int64(P, 0), Int64(P, 1), Int64(P, 2), Int64(P, 3), Int64(P, 4)}));
    else if (M == u"COALESCE_VAR")
        result = Coalesce_Var({P.Value(0), P.Value(1), P.Value(2), P.Value(3), P.Value(4)});
    else if (M == u"NULLIF_FLOAT" || M == u"NULLIF")
        result = NullIf(P.Value(0), P.Value(1), P.Count() > 2 ? P.Value(2) : QVariant(0));
    else if (M == u"PARSESTRINGTORATIONAL" || M == u"STRINGTORATIONAL")
        putRational(Params, 1, ParseStringToRational(Str(P, 0)));
    else if (M == u"PARSEFLOATTORATIONAL" || M == u"FLOATTORATIONAL")
        putRational(Params, 3, ParseFloatToRational(Float(P, 0), Int(P, 1, -10), Int(P, 2, rpDefault)));
    else if (M == u"PARSERATIONALTOSTRING" || M == u"ASNORMSTRING" || M == u"RATIONALTOSTRING")
        result = RationalToString(rationalArg(P, 0), qint8(Int(P, 2, -1)), Bool(P, 3));
    else if (M == u"PARSERATIONALTOFLOAT" || M == u"RATIONALTOFLOAT")
        result = RationalToFloat(rationalArg(P, 0), Int(P, 2, INT_MAX), Int(P, 3, rpDefault));
    else if (M.compare(u"RATIONALADD", Qt::CaseInsensitive) == 0)
        putRational(Params, 0, RationalAdd(rationalArg(P, 0), rationalArg(P, 2)));
    else if (M.compare(u"RATIONALADDFLOAT", Qt::CaseInsensitive) == 0)
        putRational(Params, 0, RationalAdd(rationalArg(P, 0), ParseFloatToRational(Float(P, 2), Int(P, 3, -9), rpDefault)));
    else if (M.compare(u"RANDOMIZE", Qt::CaseInsensitive) == 0)
        QRandomGenerator::global()->seed(QRandomGenerator::system()->generate());
    else if (M.compare(u"RANDOMRANGE", Qt::CaseInsensitive) == 0) {
        // The bounds are widened to 64 bits because their difference may not fit an int: from
        // -2147483648 to 2147483647 it is 4294967295.
        const qint64 from = Int(P, 0);
        const qint64 to = Int(P, 1);
        // The bounds may come in either order, so they are sorted before the range is measured.
        const qint64 low = std::min(from, to);
        const qint64 high = std::max(from, to);
        // The upper bound is never returned unless both are equal. RandomRange(5, 2) gives low 2
        // and high 5; bounded(3) yields 0 to 2, so the result is 2 to 4. Equal bounds return that
        // number directly, which avoids asking for a random value from an empty range.
        result = high == low ? int(low) : int(low + qint64(QRandomGenerator::global()->bounded(quint64(high - low))));
    } else if (M == u"IFTHEN_STRING")
        result = Bool(P, 0) ? Str(P, 1) : Str(P, 2);
    else if (M == u"IFTHEN_CURRENCY")
        result = QVariant::fromValue(AsCurrency(P.Value(Bool(P, 0) ? 1 : 2)));
    else if (M == u"IFTHEN_DOUBLE")
        result = Float(P, Bool(P, 0) ? 1 : 2);
    else if (M == u"IFTHEN_INTEGER")
        result = Int(P, Bool(P, 0) ? 1 : 2);
    else if (M == u"IFTHEN_INT64")
        result = qlonglong(Int64(P, Bool(P, 0) ? 1 : 2));
    // For the rational procedures the value returned is still Null; their outcome is already in
    // the VAR arguments.
    return result;
}

// Handles the two-argument functions first and the array ones after them. It does not look at the
// class.
QVariant TcallmethodclassMath::CallMinMax(QObject*, TfsClassVariable*, const QString& MethodName, TfsMethodParams& Params)
{
    const TfsMethodParams& P = Params;
    // Names are compared without regard to case and as a whole, so MININT does not also catch
    // MININT64 or MININTVALUE.
    const auto is = [&](const char* name) { return MethodName.compare(QLatin1String(name), Qt::CaseInsensitive) == 0; };
    if (is("MININT"))
        return std::min(Int(P, 0), Int(P, 1));
    // The cast to qlonglong fixes the type the variant holds to a 64-bit integer.
    if (is("MININT64"))
        return qlonglong(std::min(Int64(P, 0), Int64(P, 1)));
    if (is("MINDOUBLE"))
        return std::min(Float(P, 0), Float(P, 1));
    if (is("MAXINT"))
        return std::max(Int(P, 0), Int(P, 1));
    if (is("MAXINT64"))
        return qlonglong(std::max(Int64(P, 0), Int64(P, 1)));
    if (is("MAXDOUBLE"))
        return std::max(Float(P, 0), Float(P, 1));
    // Integer arrays share the 64-bit helpers and the answer is narrowed afterwards. Items within
    // the 32-bit range come back unchanged: 3, -7 and 5 give -7.
    if (is("MININTVALUE"))
        return int(MinInt64Value(int64Items(P.Value(0))));
    if (is("MAXINTVALUE"))
        return int(MaxInt64Value(int64Items(P.Value(0))));
    if (is("MININT64VALUE"))
        return qlonglong(MinInt64Value(int64Items(P.Value(0))));
    if (is("MAXINT64VALUE"))
        return qlonglong(MaxInt64Value(int64Items(P.Value(0))));
    // Unlike the two-argument forms, the double array functions can raise ERangeError, namely for
    // an empty array.
    if (is("MINDOUBLEVALUE"))
        return minOrMaxDouble(P.Value(0), false);
    if (is("MAXDOUBLEVALUE"))
        return minOrMaxDouble(P.Value(0), true);
    // An unknown name gives an invalid variant here, whereas CallMethod gives Null.
    return QVariant();
}
