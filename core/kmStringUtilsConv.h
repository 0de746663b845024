// Tolerant conversions of typed or supplied texts to numbers, dates and booleans (the "Protected"
// readers never raise: what cannot be read gives the caller's default), and fixed text forms of
// numbers, money, byte counts and dates for files, SQL and web services.
// The readers use the process-wide FormatSettings.
#ifndef CORE_KMSTRINGUTILSCONV_H
#define CORE_KMSTRINGUTILSCONV_H

#include "core/Exception.h"

#include <QChar>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

class Currency;

// Raised only by CheckIntStr.
class MyNumberConvError : public Exception
{
public:
    explicit MyNumberConvError(QString message, std::source_location where = std::source_location::current())
        : Exception(std::move(message), where) {}
};

// ---- Text to value --------------------------------------------------------------------------

// A number from a text such as "1 234,50 руб.", "1,234.50", "-1.5e3": blanks dropped, trailing
// junk dropped, the rightmost separating character inside the number taken for the decimal point
// and every other one dropped. Default when nothing readable remains.
double StrToFloatProtected(const QString& Value, double Default = 0);
// Value trimmed, read as an integer (sign, decimal digits, or hexadecimal after "$" or "0x").
int StrToIntProtected(const QString& Value, int Default);
qint64 StrToInt64Protected(const QString& Value, qint64 Default);
// True when S trimmed is empty or S is a 64-bit integer (leading blanks allowed, trailing ones
// not); otherwise false, or MyNumberConvError when RaiseError.
bool CheckIntStr(const QString& S, bool RaiseError);
// False for an empty text and for "0", "-", "FALSE", "НЕТ", "ЛОЖЬ", "NO", "NONE", "NULL" in any
// case; true for anything else.
bool StrToBoolProtected(const QString& Value);
// A date from "15.01.2021", "15-марта-2021", "15 января 2021", "янв.2021" (the first of the
// month), "2021/01/15" ...; Default when none can be read.
QDate StrToDateProtected(const QString& Value, const QDate& Default);
// A time of day with the format settings; Default when empty or not a time.
QTime StrToTimeProtected(const QString& Value, const QTime& Default);
// An ISO 8601 text ("2021-01-15T10:30:00+03:00"; without an offset or with "Z" it is UTC) in
// local time, or a tolerant local date with an optional time; Default when none can be read.
QDateTime StrToDateTimeProtected(const QString& Value, const QDateTime& Default);

// ---- Value to text --------------------------------------------------------------------------

// Fixed notation, "." and no thousands separators, 15 significant digits, no trailing zeros:
// 12.5 -> "12.5", 100 -> "100", 1/3 -> "0.333333333333333", 1e20 -> "100000000000000000000".
QString kmFloatToStr(double Value);
// FormatFloat with the format settings but "." as the decimal separator.
QString kmFormatFloat(const QString& FormatStr, double Value);
// Money in the currency patterns of the format settings, trimmed. Each text argument "?" keeps
// the setting; the first character of a separator text is the separator (an empty thousands text
// gives none; an empty decimal text keeps the setting); the currency text is used as given
// (empty: none); ParCurrencyDecimals -1 keeps the setting's decimals.
QString kmCurrToStrF(const Currency& Value, const QString& ParDecimalSeparator = QStringLiteral("?"),
                     const QString& ParCurrencyString = QStringLiteral("?"),
                     const QString& parthousandSeparator = QStringLiteral("?"), int ParCurrencyDecimals = 2);
// "1234.50", "-3.00": "." and two decimals, no currency text, no thousands separators.
QString CurrToStrPoint(const Currency& Value);
// Decimal prefixes K M G T P E: 1536 -> "1,54K", 25000000 -> "25M", 999 -> "999".
QString BitesToStrGOST(qint64 Value);
// NullValue for no date (a null QDateTime or the number 0); otherwise FormatDateTime, with "/"
// printing DateSep when it is not QChar().
QString kmFormatDateTime(const QString& Format, const QDateTime& DT, const QString& NullValue = QString(),
                         QChar DateSep = QChar());
// The same for a date-time number.
QString kmFormatDateTime(const QString& Format, double DT, const QString& NullValue = QString(),
                         QChar DateSep = QChar());
// "yyyy-mm-dd".
QString DateToUTCString(const QDate& pDate);
// "2021-01-15T10:30:00+03:00" with the local offset at Value, or, without UseOffset, the moment in
// UTC: "2021-01-15T07:30:00Z".
QString DateTimeToUTCString(const QDateTime& Value, bool UseOffset = true);
// A date text that StrToDateTimeProtected reads, rewritten as "dd-mm-yyyy hh:nn:ss"; any other
// text unchanged.
QString FormatDateTimeText(const QString& S);

#endif // CORE_KMSTRINGUTILSCONV_H
