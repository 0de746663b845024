// Run-time routines for numbers and dates: the process-wide format settings, number and date
// formatting by patterns, strict text-to-value readers, and the date-time numbers (days since
// 1899-12-30, the time of day as the fraction) that stored files, scripts and reports carry.
//
// Every routine reads the process-wide FormatSettings unless it is given settings of its own.
// FormatSettings is set up once at start-up (workstation settings) on the main thread; other
// threads only read it.
#ifndef CORE_SYSUTILS_H
#define CORE_SYSUTILS_H

#include "core/Exception.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>
#include <array>

class Currency;

struct TFormatSettings
{
    QChar DecimalSeparator = u',';
    QChar ThousandSeparator = QChar(0x00A0); // no-break space; QChar() writes none
    QChar DateSeparator = u'.';
    QChar TimeSeparator = u':';
    QString ShortDateFormat = QStringLiteral("dd.MM.yyyy");
    QString LongDateFormat = QStringLiteral("d MMMM yyyy 'г.'");
    QString ShortTimeFormat = QStringLiteral("H:mm");
    QString LongTimeFormat = QStringLiteral("H:mm:ss");
    QString TimeAMString;
    QString TimePMString;
    QString CurrencyString = QStringLiteral("₽");
    // Positive money: 0 "$1", 1 "1$", 2 "$ 1", 3 "1 $".
    quint8 CurrencyFormat = 3;
    // Negative money: 0 "($1)", 1 "-$1", 2 "$-1", 3 "$1-", 4 "(1$)", 5 "-1$", 6 "1-$", 7 "1$-",
    // 8 "-1 $", 9 "-$ 1", 10 "1 $-", 11 "$ 1-", 12 "$ -1", 13 "1- $", 14 "($ 1)", 15 "(1 $)".
    quint8 NegCurrFormat = 8;
    quint8 CurrencyDecimals = 2;
    std::array<QString, 12> ShortMonthNames{
        QStringLiteral("янв"), QStringLiteral("фев"), QStringLiteral("мар"), QStringLiteral("апр"),
        QStringLiteral("май"), QStringLiteral("июн"), QStringLiteral("июл"), QStringLiteral("авг"),
        QStringLiteral("сен"), QStringLiteral("окт"), QStringLiteral("ноя"), QStringLiteral("дек")};
    std::array<QString, 12> LongMonthNames{
        QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
        QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
        QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
        QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
    // Sunday first.
    std::array<QString, 7> ShortDayNames{
        QStringLiteral("Вс"), QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
        QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб")};
    std::array<QString, 7> LongDayNames{
        QStringLiteral("Воскресенье"), QStringLiteral("Понедельник"), QStringLiteral("Вторник"),
        QStringLiteral("Среда"), QStringLiteral("Четверг"), QStringLiteral("Пятница"),
        QStringLiteral("Суббота")};
    // A two-digit year falls in the hundred years that begin this many years before the current
    // one (0: the current century).
    int TwoDigitYearCenturyWindow = 50;

    // The settings of a Russian workstation (the defaults above).
    static TFormatSettings Russian() { return {}; }
    // "." decimals, "," thousands, "/" dates "MM/dd/yyyy", "HH:mm:ss", English names, "AM"/"PM".
    static TFormatSettings Invariant();
};

// The process-wide settings.
extern TFormatSettings FormatSettings;

// A text that is not a number or date of the expected form.
class EConvertError : public Exception
{
public:
    explicit EConvertError(QString message, std::source_location where = std::source_location::current())
        : Exception(std::move(message), where) {}
};

// Characters with a code of 32 or less removed from both ends / the start / the end.
QString Trim(const QString& S);
QString TrimLeft(const QString& S);
QString TrimRight(const QString& S);

// ---- Integers -------------------------------------------------------------------------------

QString IntToStr(qint64 Value);
// Leading blanks, an optional sign, then decimal digits or hexadecimal digits after "$", "0x" or
// "x"; nothing after. Hexadecimal fills the whole width (for 32 bits "$FFFFFFFF" is -1).
bool TryStrToInt(const QString& S, int& Value);
bool TryStrToInt64(const QString& S, qint64& Value);
int StrToInt(const QString& S);       // EConvertError
qint64 StrToInt64(const QString& S);  // EConvertError
int StrToIntDef(const QString& S, int Default);
qint64 StrToInt64Def(const QString& S, qint64 Default);

// ---- Floats ---------------------------------------------------------------------------------

enum class TFloatFormat { ffGeneral, ffExponent, ffFixed, ffNumber, ffCurrency };

// ffGeneral: the shortest of fixed and scientific notation with Precision significant digits
// (scientific when the whole part needs more than Precision digits or the value is below 0.00001;
// Digits is the least number of exponent digits). ffExponent: "d.dddE+xx" with Precision digits
// and at least Digits exponent digits. ffFixed / ffNumber: Digits decimals, ffNumber with thousands
// separators. ffCurrency: ffNumber in the money patterns with the currency text.
// Values are first rounded to Precision significant digits, then to the decimals shown, ties away
// from zero. NaN and infinities give "NAN", "INF", "-INF".
QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits);
QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits,
                    const TFormatSettings& Settings);
// ffGeneral with 15 digits: 12.5 -> "12,5", 1e20 -> "1E20".
QString FloatToStr(double Value);
QString FloatToStr(double Value, const TFormatSettings& Settings);

// Pattern formatting. Up to three sections separated by ";": positive, negative, zero; an empty
// negative or zero section (or a missing one) uses the positive section, which then shows a "-"
// for a negative value; a value that rounds to zero takes the zero section. An empty pattern gives
// FloatToStr. In a section: "0" a digit always shown, "#" a digit shown when significant, "." the
// decimal separator (left out when no decimal follows), "," anywhere: thousands separators,
// "E+0" "E-0" "e+0" "e-0" scientific notation with that many exponent digits, '...' and "..."
// literal text; every other character is copied. Examples: "#,##0.00", "0.###", "0.00;-0.00;''".
QString FormatFloat(const QString& Format, double Value);
QString FormatFloat(const QString& Format, double Value, const TFormatSettings& Settings);

// Money, exact: Digits decimals (ties away from zero), formats as FloatToStrF.
QString CurrToStrF(const Currency& Value, TFloatFormat Format, int Digits);
QString CurrToStrF(const Currency& Value, TFloatFormat Format, int Digits, const TFormatSettings& Settings);
// The shortest text: 1234.5 -> "1234,5".
QString CurrToStr(const Currency& Value);
QString CurrToStr(const Currency& Value, const TFormatSettings& Settings);

// Blanks around, an optional sign, digits with the settings' decimal separator, an optional
// exponent; no thousands separators.
bool TryStrToFloat(const QString& S, double& Value);
bool TryStrToFloat(const QString& S, double& Value, const TFormatSettings& Settings);
double StrToFloat(const QString& S); // EConvertError
double StrToFloat(const QString& S, const TFormatSettings& Settings);
double StrToFloatDef(const QString& S, double Default);
double StrToFloatDef(const QString& S, double Default, const TFormatSettings& Settings);

// ---- Date-time numbers ----------------------------------------------------------------------
// Days since 1899-12-30 with the local time of day as the fraction; a date before that day is
// negative with the time still counted forward (-1.25 is 1899-12-29 06:00). 0 is "no date": a null
// QDateTime and the number 0 convert into each other.

double DateTimeToDouble(const QDateTime& DT);
QDateTime DoubleToDateTime(double Value); // local time; null for 0 and for NaN or out of range
double DateToDouble(const QDate& D);      // 0 for a null date
QDate DoubleToDate(double Value);         // the date part; null for 0
double TimeToDouble(const QTime& T);      // the fraction of a day; 0 for a null time
QTime DoubleToTime(double Value);         // the time part, to the millisecond

bool TryEncodeDate(int Year, int Month, int Day, QDate& Date);
QDate EncodeDate(int Year, int Month, int Day); // EConvertError
bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, QTime& Time);
QTime EncodeTime(int Hour, int Min, int Sec, int MSec); // EConvertError
QDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec);

// ---- Date and time text ---------------------------------------------------------------------

// Pattern formatting (letters in any case): d dd (day), ddd dddd (short/long day name),
// ddddd dddddd (short/long date format), m mm (month; minutes right after an hour), mmm mmmm
// (short/long month name), yy yyyy, h hh (12-hour when an am/pm specifier follows), n nn, s ss,
// z (milliseconds without leading zeros) zzz (three digits), t tt (short/long time format),
// c (short date and, unless midnight, long time), am/pm a/p ampm, "/" and ":" the settings'
// separators, '...' and "..." literal text; every other character is copied.
// The value's own date and time are shown (local time unless the caller made it otherwise);
// a null QDateTime formats as the number 0 (1899-12-30 00:00).
QString FormatDateTime(const QString& Format, const QDateTime& DT);
QString FormatDateTime(const QString& Format, const QDateTime& DT, const TFormatSettings& Settings);
QString FormatDateTime(const QString& Format, const QDate& D);
QString FormatDateTime(const QString& Format, const QDate& D, const TFormatSettings& Settings);
// A date-time number; also a span of time ("hh:nn:ss.zzz" of an elapsed 0.5 is "12:00:00.000").
QString FormatDateTime(const QString& Format, double DT);
QString FormatDateTime(const QString& Format, double DT, const TFormatSettings& Settings);

QString DateToStr(const QDate& D);
QString DateToStr(const QDate& D, const TFormatSettings& Settings);
QString TimeToStr(const QTime& T);
QString TimeToStr(const QTime& T, const TFormatSettings& Settings);
QString DateTimeToStr(const QDateTime& DT);
QString DateTimeToStr(const QDateTime& DT, const TFormatSettings& Settings);

// Dates: one to three numbers separated by the settings' date separator, in the order of the short
// date format (two numbers: day and month of the current year; a two-digit year in the century
// window). Times: hours, optional ":" minutes, ":" seconds and decimal-separator milliseconds,
// optional AM/PM designator. Date and time: a date, then optionally a time; or a time alone (on
// 1899-12-30). Blanks around each part are allowed; nothing else may follow.
bool TryStrToDate(const QString& S, QDate& Value);
bool TryStrToDate(const QString& S, QDate& Value, const TFormatSettings& Settings);
QDate StrToDate(const QString& S); // EConvertError
QDate StrToDate(const QString& S, const TFormatSettings& Settings);
bool TryStrToTime(const QString& S, QTime& Value);
bool TryStrToTime(const QString& S, QTime& Value, const TFormatSettings& Settings);
QTime StrToTime(const QString& S); // EConvertError
QTime StrToTime(const QString& S, const TFormatSettings& Settings);
bool TryStrToDateTime(const QString& S, QDateTime& Value);
bool TryStrToDateTime(const QString& S, QDateTime& Value, const TFormatSettings& Settings);
QDateTime StrToDateTime(const QString& S); // EConvertError
QDateTime StrToDateTime(const QString& S, const TFormatSettings& Settings);

// The scanners behind the readers: each reads from Pos (0-based) and on success moves Pos past
// what it read (and the blanks after it).
bool ScanDate(const QString& S, int& Pos, QDate& Value, const TFormatSettings& Settings);
bool ScanTime(const QString& S, int& Pos, QTime& Value, const TFormatSettings& Settings);

#endif // CORE_SYSUTILS_H
