// The engine's system library: conversions, dates, strings, mathematics and variant arrays, in
// the engine's categories (ctConv, ctDate, ctString, ctMath, ctFormat, ctOther).
#include "platform/script/fsConvert.h"
#include "platform/script/fsException.h"
#include "platform/script/fsIntrinsics.h"
#include "platform/script/fsLibrary.h"
#include "platform/script/fsScript.h"

#include "core/Currency.h"
#include "core/Variants.h"

#include <QDate>
#include <QRandomGenerator>
#include <cmath>
#include <iterator>
#include <vector>

using namespace fs;

namespace {

Value arg(const TfsMethodParams& p, int i) { return fsVariantToValue(p.Value(i)); }
qint64 argInt(const TfsMethodParams& p, int i)
{
    const Value v = arg(p, i);
    return v.tag == Tag::Char ? v.ch : toInt64(v);
}
double argFloat(const TfsMethodParams& p, int i) { return toDouble(arg(p, i)); }
double argDate(const TfsMethodParams& p, int i) { return toDate(arg(p, i)); }
QString argStr(const TfsMethodParams& p, int i) { return toStr(arg(p, i)); }
bool argBool(const TfsMethodParams& p, int i) { return toBool(arg(p, i)); }
QVariant dateResult(double d) { return QVariant(dateTimeToQt(d)); }

using Fn = std::function<QVariant(TfsMethodParams&)>;

struct Entry
{
    const char* decl;
    const char* category;
    const char* description;
    int intrinsic;
    Fn fn;
};

// An entry of the table with its texts decoded.
struct SysFunction
{
    QString decl;
    QString category;
    QString description;
    int intrinsic;
    Fn fn;
};

void add(TfsScript* s, const SysFunction& e)
{
    // The table lives as long as the process: the pointer keeps the callback small.
    const Fn* fn = &e.fn;
    TfsMethodItem* m = s->AddMethod(e.decl,
                                    [fn](QObject*, TfsClassVariable*, const QString&, TfsMethodParams& p) { return (*fn)(p); },
                                    e.category, e.description);
    if (m)
        m->Intrinsic = e.intrinsic;
}

[[noreturn]] void invalidDate(const QString& s)
{
    throw Exception(QStringLiteral("'%1' не является правильной датой").arg(s));
}

int varTypeOf(const Value& v)
{
    switch (v.tag) {
    case Tag::Empty: return 0;
    case Tag::Null: return 1;
    case Tag::Int: return 3;
    case Tag::Double: return 5;
    case Tag::Currency: return 6;
    case Tag::Date: return 7;
    case Tag::Object: return 9;
    case Tag::Bool: return 11;
    case Tag::Int64: return 20;
    case Tag::Char: case Tag::String: return 0x102;
    case Tag::Array: return 0x200C;
    default: return 12;
    }
}

// The function table, its texts decoded once per process; a script binds its entries by address.
const std::vector<SysFunction>& systemFunctions()
{
    static const char* const conv = "ctConv";
    static const char* const date = "ctDate";
    static const char* const str = "ctString";
    static const char* const math = "ctMath";
    static const char* const fmt = "ctFormat";
    static const char* const other = "ctOther";

    static const std::vector<SysFunction> table = [] {
        const Entry entries[] = {
            // conversions
            {"function IntToStr(i: Int64): String", conv, "Целое число в виде текста", fiIntToStr,
             [](TfsMethodParams& p) { return QVariant(QString::number(argInt(p, 0))); }},
            {"function FloatToStr(e: Extended): String", conv, "Число с плавающей точкой в виде текста", fiFloatToStr,
             [](TfsMethodParams& p) { return QVariant(floatToStr(argFloat(p, 0))); }},
            {"function DateToStr(e: TDateTime): String", conv, "Дата в виде текста", 0,
             [](TfsMethodParams& p) { return QVariant(dateToStr(argDate(p, 0))); }},
            {"function TimeToStr(e: TDateTime): String", conv, "Время в виде текста", 0,
             [](TfsMethodParams& p) { return QVariant(timeToStr(argDate(p, 0))); }},
            {"function DateTimeToStr(e: TDateTime): String", conv, "Дата и время в виде текста", 0,
             [](TfsMethodParams& p) { return QVariant(dateTimeToStr(argDate(p, 0))); }},
            {"function VarToStr(v: Variant): String", conv, "Значение в виде текста (Null даёт пустую строку)", 0,
             [](TfsMethodParams& p) { return QVariant(varToStr(arg(p, 0))); }},
            {"function StrToInt(s: String): Integer", conv, "Текст в виде целого числа", fiStrToInt,
             [](TfsMethodParams& p) { return QVariant(int(pasStrToInt(argStr(p, 0), false))); }},
            {"function StrToInt64(s: String): Int64", conv, "Текст в виде 64-битного целого числа", 0,
             [](TfsMethodParams& p) { return QVariant(qlonglong(pasStrToInt(argStr(p, 0), true))); }},
            {"function StrToIntDef(s: String; Default: Integer): Integer", conv,
             "Текст в виде целого числа или значение по умолчанию", 0,
             [](TfsMethodParams& p) {
                 qint64 v;
                 if (tryStrToInt64(argStr(p, 0), v) && v >= INT32_MIN && v <= INT32_MAX)
                     return QVariant(int(v));
                 return QVariant(int(argInt(p, 1)));
             }},
            {"function StrToFloat(s: String): Extended", conv, "Текст в виде числа с плавающей точкой", 0,
             [](TfsMethodParams& p) { return QVariant(pasStrToFloat(argStr(p, 0))); }},
            {"function StrToFloatDef(s: String; Default: Extended): Extended", conv,
             "Текст в виде числа с плавающей точкой или значение по умолчанию", 0,
             [](TfsMethodParams& p) {
                 double v;
                 return QVariant(tryStrToFloat(argStr(p, 0), v) ? v : argFloat(p, 1));
             }},
            {"function StrToDate(s: String): TDateTime", conv, "Текст в виде даты", 0,
             [](TfsMethodParams& p) {
                 double v;
                 if (!tryStrToDate(argStr(p, 0), v))
                     invalidDate(argStr(p, 0));
                 return dateResult(v);
             }},
            {"function StrToTime(s: String): TDateTime", conv, "Текст в виде времени", 0,
             [](TfsMethodParams& p) {
                 double v;
                 if (!tryStrToTime(argStr(p, 0), v))
                     throw Exception(QStringLiteral("'%1' не является правильным временем").arg(argStr(p, 0)));
                 return QVariant(v);
             }},
            {"function StrToDateTime(s: String): TDateTime", conv, "Текст в виде даты и времени", 0,
             [](TfsMethodParams& p) {
                 double v;
                 if (!tryStrToDateTime(argStr(p, 0), v))
                     invalidDate(argStr(p, 0));
                 return dateResult(v);
             }},
            {"function StrToCurr(s: String): Currency", conv, "Текст в виде денежной суммы", 0,
             [](TfsMethodParams& p) {
                 return QVariant::fromValue(Currency::fromRaw(toCurrencyRaw(Value::fromDouble(pasStrToFloat(argStr(p, 0))))));
             }},
            {"function CurrToStr(Value: Currency): String", conv, "Денежная сумма в виде текста", 0,
             [](TfsMethodParams& p) { return QVariant(currToStr(toCurrencyRaw(arg(p, 0)))); }},
            {"function BoolToStr(B: Boolean; UseBoolStrs: Boolean = False): String", conv,
             "Логическое значение в виде текста: True/False или -1/0", 0,
             [](TfsMethodParams& p) {
                 const bool b = argBool(p, 0);
                 if (argBool(p, 1))
                     return QVariant(b ? QStringLiteral("True") : QStringLiteral("False"));
                 return QVariant(b ? QStringLiteral("-1") : QStringLiteral("0"));
             }},
            {"function StrToBool(S: String): Boolean", conv, "Текст в виде логического значения", 0,
             [](TfsMethodParams& p) { return QVariant(toBool(Value::fromString(argStr(p, 0)))); }},
            // formatting
            {"function Format(Fmt: String; Args: array of const): String", fmt,
             "Текст по шаблону с подстановкой значений", 0,
             [](TfsMethodParams& p) {
                 std::vector<Value> args;
                 const Value a = arg(p, 1);
                 if (a.tag == Tag::Array)
                     args = a.a->items;
                 else if (!a.isEmpty())
                     args.push_back(a);
                 return QVariant(formatText(argStr(p, 0), args));
             }},
            {"function FormatFloat(Fmt: String; Value: Extended): String", fmt, "Число по шаблону", 0,
             [](TfsMethodParams& p) { return QVariant(formatFloat(argStr(p, 0), argFloat(p, 1))); }},
            {"function FormatDateTime(Fmt: String; DateTime: TDateTime): String", fmt, "Дата и время по шаблону", 0,
             [](TfsMethodParams& p) { return QVariant(formatDateTime(argStr(p, 0), argDate(p, 1))); }},
            // dates
            {"function EncodeDate(Year, Month, Day: Word): TDateTime", date, "Дата из года, месяца и дня", 0,
             [](TfsMethodParams& p) {
                 double v;
                 if (!tryEncodeDate(int(argInt(p, 0)), int(argInt(p, 1)), int(argInt(p, 2)), v))
                     throw Exception(QStringLiteral("Неверная дата"));
                 return dateResult(v);
             }},
            {"procedure DecodeDate(Date: TDateTime; var Year, Month, Day: Word)", date, "Год, месяц и день даты", 0,
             [](TfsMethodParams& p) {
                 int y, m, d;
                 decodeDate(argDate(p, 0), y, m, d);
                 p[1] = y;
                 p[2] = m;
                 p[3] = d;
                 return QVariant();
             }},
            {"function EncodeTime(Hour, Min, Sec, MSec: Word): TDateTime", date, "Время из часов, минут, секунд и миллисекунд", 0,
             [](TfsMethodParams& p) {
                 double v;
                 if (!tryEncodeTime(int(argInt(p, 0)), int(argInt(p, 1)), int(argInt(p, 2)), int(argInt(p, 3)), v))
                     throw Exception(QStringLiteral("Неверное время"));
                 return dateResult(v);
             }},
            {"procedure DecodeTime(Time: TDateTime; var Hour, Min, Sec, MSec: Word)", date,
             "Часы, минуты, секунды и миллисекунды времени", 0,
             [](TfsMethodParams& p) {
                 int h, m, sec, ms;
                 decodeTime(argDate(p, 0), h, m, sec, ms);
                 p[1] = h;
                 p[2] = m;
                 p[3] = sec;
                 p[4] = ms;
                 return QVariant();
             }},
            {"function Date: TDateTime", date, "Сегодняшняя дата", 0,
             [](TfsMethodParams&) { return dateResult(std::trunc(nowDateTime())); }},
            {"function Time: TDateTime", date, "Текущее время", 0,
             [](TfsMethodParams&) {
                 const double n = nowDateTime();
                 return QVariant(n - std::trunc(n));
             }},
            {"function Now: TDateTime", date, "Текущие дата и время", 0,
             [](TfsMethodParams&) { return dateResult(nowDateTime()); }},
            {"function DayOfWeek(aDate: TDateTime): Integer", date, "День недели: 1 - воскресенье, 7 - суббота", 0,
             [](TfsMethodParams& p) { return QVariant(dateTimeToQt(argDate(p, 0)).date().dayOfWeek() % 7 + 1); }},
            {"function IsLeapYear(Year: Word): Boolean", date, "Високосный ли год", 0,
             [](TfsMethodParams& p) { return QVariant(QDate::isLeapYear(int(argInt(p, 0)))); }},
            {"function DaysInMonth(nYear, nMonth: Integer): Integer", date, "Число дней в месяце", 0,
             [](TfsMethodParams& p) { return QVariant(QDate(int(argInt(p, 0)), int(argInt(p, 1)), 1).daysInMonth()); }},
            {"function IncMonth(Date: TDateTime; NumberOfMonths: Integer = 1): TDateTime", date,
             "Дата, сдвинутая на число месяцев", 0,
             [](TfsMethodParams& p) {
                 const QDateTime dt = dateTimeToQt(argDate(p, 0));
                 return QVariant(QDateTime(dt.date().addMonths(int(argInt(p, 1))), dt.time()));
             }},
            // strings
            {"function Length(s: Variant): Integer", str, "Длина строки или массива", fiLength,
             [](TfsMethodParams& p) {
                 const Value v = arg(p, 0);
                 if (v.tag == Tag::Array)
                     return QVariant(int(v.a->items.size()));
                 return QVariant(int(v.isClear() ? 0 : toStr(v).size()));
             }},
            {"function Copy(s: String; Index, Count: Integer): String", str, "Часть строки с позиции Index длиной Count", fiCopy,
             [](TfsMethodParams& p) { return QVariant(pasCopy(argStr(p, 0), argInt(p, 1), argInt(p, 2))); }},
            {"function Pos(SubStr, S: String): Integer", str, "Позиция подстроки в строке (0, если её нет)", fiPos,
             [](TfsMethodParams& p) { return QVariant(int(pasPos(argStr(p, 0), argStr(p, 1)))); }},
            {"function PosEx(SubStr, S: String; Offset: Integer = 1): Integer", str,
             "Позиция подстроки в строке начиная с Offset", 0,
             [](TfsMethodParams& p) {
                 return QVariant(int(pasPos(argStr(p, 0), argStr(p, 1), p.Value(2).isValid() ? argInt(p, 2) : 1)));
             }},
            {"procedure Delete(var S: String; Index, Count: Integer)", str, "Удаляет часть строки", fiDelete,
             [](TfsMethodParams& p) {
                 QString s = argStr(p, 0);
                 pasDelete(s, argInt(p, 1), argInt(p, 2));
                 p[0] = s;
                 return QVariant();
             }},
            {"procedure Insert(SubStr: String; var Dest: String; Index: Integer)", str, "Вставляет подстроку в строку", fiInsert,
             [](TfsMethodParams& p) {
                 QString s = argStr(p, 1);
                 pasInsert(argStr(p, 0), s, argInt(p, 2));
                 p[1] = s;
                 return QVariant();
             }},
            {"function UpperCase(S: String): String", str, "Строка прописными буквами", fiUpperCase,
             [](TfsMethodParams& p) { return QVariant(argStr(p, 0).toUpper()); }},
            {"function LowerCase(S: String): String", str, "Строка строчными буквами", fiLowerCase,
             [](TfsMethodParams& p) { return QVariant(argStr(p, 0).toLower()); }},
            {"function AnsiLowerCase(S: String): String", str, "Строка строчными буквами", 0,
             [](TfsMethodParams& p) { return QVariant(argStr(p, 0).toLower()); }},
            {"function Trim(S: String): String", str, "Строка без пробелов и управляющих символов по краям", fiTrim,
             [](TfsMethodParams& p) { return QVariant(pasTrim(argStr(p, 0))); }},
            {"function TrimLeft(S: String): String", str, "Строка без пробелов слева", 0,
             [](TfsMethodParams& p) { return QVariant(pasTrimLeft(argStr(p, 0))); }},
            {"function TrimRight(S: String): String", str, "Строка без пробелов справа", 0,
             [](TfsMethodParams& p) { return QVariant(pasTrimRight(argStr(p, 0))); }},
            {"function CompareText(S1, S2: String): Integer", str, "Сравнение строк без учёта регистра", 0,
             [](TfsMethodParams& p) { return QVariant(QString::compare(argStr(p, 0), argStr(p, 1), Qt::CaseInsensitive)); }},
            {"function CompareStr(S1, S2: String): Integer", str, "Сравнение строк с учётом регистра", 0,
             [](TfsMethodParams& p) { return QVariant(QString::compare(argStr(p, 0), argStr(p, 1), Qt::CaseSensitive)); }},
            {"function AnsiCompareText(S1, S2: String): Integer", str, "Сравнение строк без учёта регистра по языку", 0,
             [](TfsMethodParams& p) {
                 return QVariant(QString::localeAwareCompare(argStr(p, 0).toLower(), argStr(p, 1).toLower()));
             }},
            {"function AnsiCompareStr(S1, S2: String): Integer", str, "Сравнение строк по языку", 0,
             [](TfsMethodParams& p) { return QVariant(QString::localeAwareCompare(argStr(p, 0), argStr(p, 1))); }},
            {"function SameText(S1, S2: String): Boolean", str, "Равны ли строки без учёта регистра", 0,
             [](TfsMethodParams& p) { return QVariant(QString::compare(argStr(p, 0), argStr(p, 1), Qt::CaseInsensitive) == 0); }},
            {"function Chr(i: Integer): Char", str, "Символ с кодом i", fiChr,
             [](TfsMethodParams& p) { return QVariant(QString(QChar(char16_t(argInt(p, 0))))); }},
            {"function Ord(X: Variant): Integer", str, "Порядковый номер значения (код символа)", fiOrd,
             [](TfsMethodParams& p) {
                 const Value v = arg(p, 0);
                 if (v.tag == Tag::Bool)
                     return QVariant(v.b ? 1 : 0);
                 if (v.tag == Tag::String && v.s.size() == 1)
                     return QVariant(int(v.s[0].unicode()));
                 return QVariant(int(toInt64(v)));
             }},
            {"procedure SetLength(var S: Variant; NewLength: Integer)", str, "Меняет длину строки или массива", fiSetLength,
             [](TfsMethodParams& p) {
                 const Value v = arg(p, 0);
                 const qint64 n = std::max<qint64>(0, argInt(p, 1));
                 if (v.tag == Tag::Array) {
                     QVariantList list = p[0].toList();
                     while (list.size() > n)
                         list.removeLast();
                     while (list.size() < n)
                         list.append(QVariant());
                     p[0] = list;
                 } else {
                     QString s = v.isClear() ? QString() : toStr(v);
                     s.resize(qsizetype(n), QChar(u'\0'));
                     p[0] = s;
                 }
                 return QVariant();
             }},
            {"function ValidInt(cInt: String): Boolean", str, "Является ли текст целым числом", 0,
             [](TfsMethodParams& p) {
                 qint64 v;
                 return QVariant(tryStrToInt64(argStr(p, 0), v) && v >= INT32_MIN && v <= INT32_MAX);
             }},
            {"function ValidFloat(cFlt: String): Boolean", str, "Является ли текст числом", 0,
             [](TfsMethodParams& p) {
                 double v;
                 return QVariant(tryStrToFloat(argStr(p, 0), v));
             }},
            {"function ValidDate(cDate: String): Boolean", str, "Является ли текст датой", 0,
             [](TfsMethodParams& p) {
                 double v;
                 return QVariant(tryStrToDate(argStr(p, 0), v));
             }},
            // mathematics
            {"function Round(e: Extended): Int64", math, "Округление до целого (половины к чётному)", fiRound,
             [](TfsMethodParams& p) { return QVariant(qlonglong(roundHalfEven(argFloat(p, 0)))); }},
            {"function Trunc(e: Extended): Int64", math, "Целая часть числа", fiTrunc,
             [](TfsMethodParams& p) { return QVariant(qlonglong(std::trunc(argFloat(p, 0)))); }},
            {"function Int(e: Extended): Extended", math, "Целая часть числа как число с плавающей точкой", 0,
             [](TfsMethodParams& p) { return QVariant(std::trunc(argFloat(p, 0))); }},
            {"function Frac(X: Extended): Extended", math, "Дробная часть числа", 0,
             [](TfsMethodParams& p) {
                 const double v = argFloat(p, 0);
                 return QVariant(v - std::trunc(v));
             }},
            {"function Sqrt(e: Extended): Extended", math, "Квадратный корень", fiSqrt,
             [](TfsMethodParams& p) {
                 const double v = argFloat(p, 0);
                 if (v < 0)
                     throw Exception(QStringLiteral("Недопустимая операция с плавающей точкой"));
                 return QVariant(std::sqrt(v));
             }},
            {"function Abs(e: Variant): Variant", math, "Модуль числа", fiAbs,
             [](TfsMethodParams& p) {
                 const Value v = arg(p, 0);
                 if (v.isIntegral())
                     return fsValueToVariant(Value::fromInt(v.i < 0 ? -v.i : v.i));
                 return QVariant(std::fabs(toDouble(v)));
             }},
            {"function Sqr(e: Variant): Variant", math, "Квадрат числа", fiSqr,
             [](TfsMethodParams& p) {
                 const Value v = arg(p, 0);
                 if (v.isIntegral())
                     return fsValueToVariant(Value::fromInt(v.i * v.i));
                 const double d = toDouble(v);
                 return QVariant(d * d);
             }},
            {"function Sin(e: Extended): Extended", math, "Синус", 0,
             [](TfsMethodParams& p) { return QVariant(std::sin(argFloat(p, 0))); }},
            {"function Cos(e: Extended): Extended", math, "Косинус", 0,
             [](TfsMethodParams& p) { return QVariant(std::cos(argFloat(p, 0))); }},
            {"function Tan(e: Extended): Extended", math, "Тангенс", 0,
             [](TfsMethodParams& p) { return QVariant(std::tan(argFloat(p, 0))); }},
            {"function ArcTan(X: Extended): Extended", math, "Арктангенс", 0,
             [](TfsMethodParams& p) { return QVariant(std::atan(argFloat(p, 0))); }},
            {"function Exp(X: Extended): Extended", math, "Экспонента", 0,
             [](TfsMethodParams& p) { return QVariant(std::exp(argFloat(p, 0))); }},
            {"function Ln(X: Extended): Extended", math, "Натуральный логарифм", 0,
             [](TfsMethodParams& p) {
                 const double v = argFloat(p, 0);
                 if (v <= 0)
                     throw Exception(QStringLiteral("Недопустимая операция с плавающей точкой"));
                 return QVariant(std::log(v));
             }},
            {"function Pi: Extended", math, "Число пи", 0, [](TfsMethodParams&) { return QVariant(M_PI); }},
            {"function Power(Base, Exponent: Extended): Extended", math, "Степень числа", 0,
             [](TfsMethodParams& p) { return QVariant(std::pow(argFloat(p, 0), argFloat(p, 1))); }},
            {"procedure Randomize", math, "Инициализирует генератор случайных чисел", 0,
             [](TfsMethodParams&) { return QVariant(); }},
            {"function Random(Range: Integer = 0): Variant", math,
             "Случайное число: от 0 до 1, а с параметром - целое от 0 до Range - 1", 0,
             [](TfsMethodParams& p) {
                 const qint64 range = argInt(p, 0);
                 if (range > 0)
                     return QVariant(int(QRandomGenerator::global()->bounded(range)));
                 return QVariant(QRandomGenerator::global()->generateDouble());
             }},
            {"function Odd(X: Int64): Boolean", math, "Нечётно ли число", fiOdd,
             [](TfsMethodParams& p) { return QVariant((argInt(p, 0) & 1) != 0); }},
            // other
            {"procedure Inc(var X: Variant; N: Integer = 1)", other, "Увеличивает переменную на N", fiInc,
             [](TfsMethodParams& p) {
                 p[0] = fsValueToVariant(Value::fromInt(argInt(p, 0) + (p.Value(1).isValid() ? argInt(p, 1) : 1)));
                 return QVariant();
             }},
            {"procedure Dec(var X: Variant; N: Integer = 1)", other, "Уменьшает переменную на N", fiDec,
             [](TfsMethodParams& p) {
                 p[0] = fsValueToVariant(Value::fromInt(argInt(p, 0) - (p.Value(1).isValid() ? argInt(p, 1) : 1)));
                 return QVariant();
             }},
            {"function Succ(X: Variant): Variant", other, "Следующее порядковое значение", fiSucc,
             [](TfsMethodParams& p) { return fsValueToVariant(Value::fromInt(argInt(p, 0) + 1)); }},
            {"function Pred(X: Variant): Variant", other, "Предыдущее порядковое значение", fiPred,
             [](TfsMethodParams& p) { return fsValueToVariant(Value::fromInt(argInt(p, 0) - 1)); }},
            {"function High(X: Variant): Integer", other, "Верхняя граница массива или длина строки", fiHigh,
             [](TfsMethodParams& p) {
                 const Value v = arg(p, 0);
                 return QVariant(v.tag == Tag::Array ? int(v.a->high()) : int(toStr(v).size()));
             }},
            {"function Low(X: Variant): Integer", other, "Нижняя граница массива", fiLow,
             [](TfsMethodParams& p) {
                 const Value v = arg(p, 0);
                 return QVariant(v.tag == Tag::Array ? int(v.a->low) : 1);
             }},
            {"procedure Include(var S: Variant; I: Integer)", other, "Добавляет элемент во множество", fiInclude,
             [](TfsMethodParams& p) {
                 p[0] = fsValueToVariant(Value::fromInt(argInt(p, 0) | (qint64(1) << (argInt(p, 1) & 63))));
                 return QVariant();
             }},
            {"procedure Exclude(var S: Variant; I: Integer)", other, "Убирает элемент из множества", fiExclude,
             [](TfsMethodParams& p) {
                 p[0] = fsValueToVariant(Value::fromInt(argInt(p, 0) & ~(qint64(1) << (argInt(p, 1) & 63))));
                 return QVariant();
             }},
            {"function Assigned(Obj: Variant): Boolean", other, "Задан ли объект (не nil)", fiAssigned,
             [](TfsMethodParams& p) {
                 const QVariant v = p.Value(0);
                 if (v.metaType().flags() & QMetaType::PointerToQObject)
                     return QVariant(qvariant_cast<QObject*>(v) != nullptr);
                 return QVariant(!VarIsClear(v));
             }},
            {"procedure RaiseException(Param: String)", other, "Возбуждает исключение с текстом Param", 0,
             [](TfsMethodParams& p) -> QVariant { throw ScriptException(argStr(p, 0), QStringLiteral("Exception")); }},
            {"function VarArrayCreate(Bounds: Array; Typ: Integer): Variant", other,
             "Массив Variant с границами Bounds = [Low, High]", 0,
             [](TfsMethodParams& p) {
                 const QVariantList bounds = p.Value(0).toList();
                 if (bounds.size() < 2)
                     throw Exception(QStringLiteral("VarArrayCreate: нужны нижняя и верхняя границы"));
                 const qint64 low = toInt64(fsVariantToValue(bounds[0]));
                 const qint64 high = toInt64(fsVariantToValue(bounds[1]));
                 if (high - low > 100000000)
                     throw Exception(QStringLiteral("Слишком большой размер массива"));
                 QVariantList list;
                 for (qint64 k = low; k <= high; ++k)
                     list << QVariant();
                 return QVariant(list);
             }},
            {"function VarArrayLowBound(Arr: Variant; Dim: Integer): Integer", other, "Нижняя граница массива Variant", 0,
             [](TfsMethodParams& p) {
                 const Value v = arg(p, 0);
                 return QVariant(v.tag == Tag::Array ? int(v.a->low) : 0);
             }},
            {"function VarType(V: Variant): Integer", other, "Код типа значения Variant", 0,
             [](TfsMethodParams& p) { return QVariant(varTypeOf(arg(p, 0))); }},
        };
        std::vector<SysFunction> list;
        list.reserve(std::size(entries));
        for (const Entry& e : entries)
            list.push_back({QString::fromUtf8(e.decl), QString::fromLatin1(e.category),
                            QString::fromUtf8(e.description), e.intrinsic, e.fn});
        return list;
    }();
    return table;
}

} // namespace

void fsAddSystemLibrary(TfsScript* s)
{
    for (const SysFunction& e : systemFunctions())
        add(s, e);

    const struct { const char* name; int code; } varTypes[] = {
        {"varEmpty", 0}, {"varNull", 1}, {"varSmallint", 2}, {"varInteger", 3}, {"varSingle", 4},
        {"varDouble", 5}, {"varCurrency", 6}, {"varDate", 7}, {"varOleStr", 8}, {"varDispatch", 9},
        {"varError", 10}, {"varBoolean", 11}, {"varVariant", 12}, {"varUnknown", 13}, {"varShortInt", 16},
        {"varByte", 17}, {"varWord", 18}, {"varLongWord", 19}, {"varInt64", 20}, {"varString", 0x100},
        {"varUString", 0x102}, {"varArray", 0x2000}, {"varByRef", 0x4000},
    };
    for (const auto& v : varTypes)
        s->AddConst(QString::fromLatin1(v.name), QStringLiteral("Integer"), v.code);
    s->AddConst(QStringLiteral("True"), QStringLiteral("Boolean"), true);
    s->AddConst(QStringLiteral("False"), QStringLiteral("Boolean"), false);
    s->AddConst(QStringLiteral("Null"), QStringLiteral("Variant"), VarNull());
    s->AddConst(QStringLiteral("Unassigned"), QStringLiteral("Variant"), QVariant());

    const char* const typeNames[][2] = {
        {"Byte", "Integer"}, {"Word", "Integer"}, {"Integer", "Integer"}, {"Longint", "Integer"},
        {"Cardinal", "Int64"}, {"SmallInt", "Integer"}, {"ShortInt", "Integer"}, {"LongWord", "Int64"},
        {"DWORD", "Int64"}, {"Int64", "Int64"}, {"Boolean", "Boolean"}, {"Real", "Double"},
        {"Single", "Double"}, {"Double", "Double"}, {"Extended", "Double"}, {"Currency", "Currency"},
        {"TDate", "TDateTime"}, {"TTime", "TDateTime"}, {"TDateTime", "TDateTime"}, {"Char", "Char"},
        {"String", "String"}, {"WideString", "String"}, {"AnsiString", "String"}, {"Variant", "Variant"},
        {"Pointer", "Variant"},
    };
    for (const auto& t : typeNames)
        s->AddType(QString::fromLatin1(t[0]), QString::fromLatin1(t[1]));
}
