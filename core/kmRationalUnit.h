// Goods quantities as exact fractions of a package.
#ifndef CORE_KMRATIONALUNIT_H
#define CORE_KMRATIONALUNIT_H

#include "core/kmMath.h"

#include <QString>
#include <QVariant>
#include <atomic>
#include <climits>
#include <cstdint>

// Whether fractions over a power of ten are shown as decimals (the workstation setting
// [common] Pow10AsDecimal).
extern std::atomic<bool> Pow10AsDecimal;

// A quantity Numerator / Denominator. Fractions are never reduced except by Normalize: 1/2 + 1/2 is
// 2/2, and a decimal 1.5 is 15/10. A Denominator of 0 reads as 1. Every product, sum and negation
// is checked: an overflow throws EIntOverflow, a denominator beyond 32 bits ERangeError.
struct TRational
{
    qint64 Numerator = 0;
    qint32 Denominator = 0;

    constexpr TRational() = default;
    constexpr TRational(qint64 numerator, qint32 denominator)
        : Numerator(numerator), Denominator(denominator) {}
    constexpr TRational(int value) : Numerator(value), Denominator(1) {}
    constexpr TRational(qint64 value) : Numerator(value), Denominator(1) {}
    // ParseFloatToRational with nine decimals, the default rounding mode and method 1.
    TRational(double value);
    // ParseStringToRational.
    TRational(const QString& text);

    // RationalToFloat without rounding.
    explicit operator double() const;
    // RationalToString with the global Pow10AsDecimal; zero gives an empty text.
    explicit operator QString() const;

    // A when A < B, else B (equal values give B).
    static TRational Min(TRational A, TRational B);
    // B when A < B, else A (equal values give A).
    static TRational Max(TRational A, TRational B);

    // Denominator above 1, Numerator not 0 and not a multiple of it.
    bool HasFraction() const;
    // Column values: Null for a zero numerator; Null for a denominator of 0 or 1.
    QVariant NumeratorAsVariant() const;
    QVariant DenominatorAsVariant() const;
    // The text (RationalToString with Pow10AsDecimal, empty for zero), Null when empty.
    QVariant AsVariantString(qint8 Pow10AsDecimal = -1) const;
    // Sets the value by ParseFloatToRational with Scale, the default mode and method 1.
    void FromFloat(long double Value, int Scale);
    // Reduces to lowest terms in place (the sign stays where it is); 0/x and x/0 stay as they are.
    TRational& Normalize();
};

TRational RationalAdd(TRational A, TRational B);
TRational operator+(TRational A, TRational B);
TRational operator-(TRational A, TRational B);
TRational operator-(TRational A);
TRational operator*(TRational A, TRational B);
// Dividing by a zero quantity gives 0 with denominator 0.
TRational operator/(TRational A, TRational B);

// Compared as the fractions they stand for (cross-multiplication, exact).
bool operator==(TRational A, TRational B);
bool operator!=(TRational A, TRational B);
bool operator<(TRational A, TRational B);
bool operator<=(TRational A, TRational B);
bool operator>(TRational A, TRational B);
bool operator>=(TRational A, TRational B);

// Greatest common divisor of |A| and |B|.
qint64 RationalGCD(qint64 A, qint64 B);

// Numerator / Denominator (0 read as 1), rounded by kmRoundTo unless ADigit is INT_MAX.
double RationalToFloat(const TRational& Value, int ADigit = INT_MAX, int RoundTo = rpDefault);
// "7", "2 (1/3)", "-2/3", or with decimals "1.05" when the denominator is a power of ten.
// Pow10AsDecimal: 0 never decimals, 1 decimals, other values the global Pow10AsDecimal.
// EmptyIf0 turns "0" into an empty text.
QString RationalToString(const TRational& Value, qint8 Pow10AsDecimal = -1, bool EmptyIf0 = false);
// Value as a fraction with at most |Scale| decimals. Method 1: the decimals of the value over a
// power of ten (1.25 is 125/100); method 2: over 10^|Scale|, then common trailing zeros dropped;
// other methods: the denominator grown by tens until the value is whole.
TRational ParseFloatToRational(long double Value, int Scale = -9, int RoundTo = rpDefault,
                               int Method = 1);
// "2", "1.25", "1,25", "3/4", "3:4", "1 1/2", "1+1/2", "1,1/2"; never fails: what does not read
// counts as 0. An empty text gives 0 with denominator 0.
TRational ParseStringToRational(const QString& Text);

#endif // CORE_KMRATIONALUNIT_H
