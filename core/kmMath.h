// Decimal rounding by the numbered modes, price rounding by the numbered rules, and small numeric
// helpers.
#ifndef CORE_KMMATH_H
#define CORE_KMMATH_H

#include "core/Currency.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <atomic>
#include <climits>
#include <cmath>
#include <concepts>
#include <limits>
#include <optional>
#include <cstdint>

// Rounding modes.
constexpr int rpDown = -1;     // nearest, ties toward zero
constexpr int rpNearest = 0;   // nearest, ties to even
constexpr int rpUp = 1;        // nearest, ties away from zero
constexpr int rpTruncate = 2;  // toward zero
constexpr int rpDefault = 100; // DefaultRoundMode

// The mode that rpDefault stands for; 0 at start, set once the database is connected.
extern std::atomic<qint8> DefaultRoundMode;

using TCurrencyDynArray = QList<Currency>;

// Value rounded to a multiple of 10^ADigit (-2 hundredths, 0 whole units, 1 tens) by the mode
// RoundTo. The rounding acts on the decimal number the double stands for: 1.005 is a tie at two
// decimals. NaN and infinities come back unchanged.
double kmRoundTo(double Value, int ADigit = 0, int RoundTo = rpDefault);
// The same in extended precision.
long double RoundToExtended(long double Value, int ADigit = 0, int RoundTo = rpDefault);
// Money rounded exactly on its ten-thousandths by the same modes.
Currency kmRoundTo(Currency Value, int ADigit = 0, int RoundTo = rpDefault);
// kmRoundTo to a whole number; ERangeError outside the 32-bit range.
int RoundToInt(double Value, int RoundTo = rpDefault);
// Whether Value is a number whose whole part fits 64 bits: converting it to qint64 is defined.
// NaN and infinities are not.
constexpr bool FitsInt64(double Value)
{
    return Value >= -9223372036854775808.0 && Value < 9223372036854775808.0;
}

// Value rounded to the nearest whole number (a half away from zero) when that fits Int; nothing for
// NaN, infinities and numbers out of Int's range. The one conversion of a double from outside (a
// file, an answer, an expression) to an integer.
template <std::integral Int>
std::optional<Int> CheckedRound(double Value)
{
    const double r = std::round(Value);
    // Both bounds are exact: the lowest value and the power of two above the highest.
    constexpr double low = double(std::numeric_limits<Int>::min());
    constexpr double high = double(std::numeric_limits<Int>::max() / 2 + 1) * 2.0;
    if (!(r >= low && r < high))
        return std::nullopt;
    return Int(r);
}
// Value rounded and brought within [Low, High]; Default for NaN.
template <std::integral Int>
Int BoundedRound(double Value, Int Low, Int High, Int Default)
{
    if (std::isnan(Value))
        return Default;
    if (Value <= double(Low))
        return Low;
    if (Value >= double(High))
        return High;
    return *CheckedRound<Int>(Value);
}

// Cena rounded by the price rule RoundingType (0..13, in the order of GetRoundingMoneyVariants).
// Rules 1..8 go to a step toward zero, or away from zero with GetRoundingMoneyUp; rules 9..13 pick
// a step by the price. With DivNum > 1 the rule acts on the price of one of DivNum parts.
// TrimValue changes nothing. Throws std::overflow_error when the result is out of range.
Currency GetRoundingMoney(Currency Cena, int RoundingType, bool GetRoundingMoneyUp = false,
                          bool TrimValue = false, int DivNum = 0);
// Appends the captions of the fourteen price rules in rule order.
void GetRoundingMoneyVariants(QStringList& Items);

// Mark-up of Price over BasePrice in percent (100 when BasePrice is 0), rounded to ADigit;
// ADigit INT_MAX means no rounding.
double GetMarkupPercent(double BasePrice, double Price, int ADigit);

// First non-zero value (0 when none).
int CoalesceInt(int First, int Second);
int Coalesce_Integer(const QList<int>& Values);
qint64 CoalesceInt64(const QList<qint64>& Values);
qint64 Coalesce_Int64(const QList<qint64>& Values);
long double Coalesce_Float(const QList<long double>& Values);
double FirstNonZeroFloat(const QList<double>& Values);

// The smallest value greater than MinVal; MinVal when none is.
double MinMoreThan(const QList<double>& ValArray, double MinVal);
// The first value, in array order, greater than MinVal; MinVal when none is.
double FirstMoreThan(const QList<double>& ValArray, double MinVal);
// Smallest / largest item; ERangeError on an empty array.
qint64 MinInt64Value(const QList<qint64>& Data);
qint64 MaxInt64Value(const QList<qint64>& Data);
double MaxFloat(double A, double B);

// 0-based index of the first item equal to Value, -1 when absent.
int IndexOfInt64(const QList<qint64>& Arr, qint64 Value);
int Int64IndexInArray(const QList<qint64>& Arr, qint64 Value);
bool Int64InArray(const QList<qint64>& Arr, qint64 Value);
// Low <= Value <= High.
bool Int64Between(qint64 Value, qint64 Low, qint64 High);

// S read as base-36 digits 0-9A-Z (case ignored); a character outside them counts -36^k.
// EIntOverflow from the 13th character on. An empty S gives 0.
qint64 Base36ToInt64(const QString& S);
// False for Value <= 0, OneResult for 1, true for 10, 100, 1000 ...
bool IsPowerOfTen(bool OneResult, qint64 Value);

#endif // CORE_KMMATH_H
