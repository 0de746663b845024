// Money: a fixed-point number with four decimals, stored as a 64-bit integer of ten-thousandths.
#ifndef CORE_CURRENCY_H
#define CORE_CURRENCY_H

#include <QMetaType>
#include <QString>
#include <compare>
#include <cstdint>

class Currency
{
public:
    static constexpr qint64 Scale = 10000;

    constexpr Currency() = default;
    static constexpr Currency fromRaw(qint64 raw) { Currency c; c.m_raw = raw; return c; }
    // Whole units; throws std::overflow_error outside the range.
    static Currency fromInt(qint64 units);
    // Rounds to the nearest ten-thousandth, ties to even; throws std::overflow_error when out of range
    // or not a number.
    static Currency fromDouble(double value);
    static constexpr Currency maxValue() { return fromRaw(INT64_MAX); }
    static constexpr Currency minValue() { return fromRaw(INT64_MIN); }

    constexpr qint64 raw() const { return m_raw; }
    double toDouble() const { return double(m_raw) / Scale; }
    // Whole units, the fraction dropped (toward zero).
    constexpr qint64 truncated() const { return m_raw / Scale; }
    // Plain text with "." and only the decimals needed: "1234.5", "-0.0001", "0".
    QString toString() const;

    constexpr bool isZero() const { return m_raw == 0; }

    // Arithmetic is exact where it can be; products and quotients round to four decimals, ties to
    // even. Every operation throws std::overflow_error instead of wrapping; division by zero throws
    // std::domain_error.
    Currency operator+(Currency o) const;
    Currency operator-(Currency o) const;
    Currency operator-() const;
    Currency operator*(Currency o) const;
    Currency operator/(Currency o) const;
    Currency operator*(qint64 k) const;
    friend Currency operator*(qint64 k, Currency c) { return c * k; }
    // Quotient rounded to the nearest ten-thousandth, ties to even.
    Currency operator/(qint64 k) const;
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    Currency& operator*=(Currency o) { return *this = *this * o; }
    Currency& operator/=(Currency o) { return *this = *this / o; }

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool operator==(const Currency&) const = default;
    // Against whole units: Currency::fromRaw(500000) < 100 (50 below 100).
    friend constexpr std::strong_ordering operator<=>(Currency c, qint64 units)
    {
        return __int128(c.m_raw) <=> __int128(units) * Scale;
    }
    friend constexpr bool operator==(Currency c, qint64 units)
    {
        return __int128(c.m_raw) == __int128(units) * Scale;
    }

    // How a value between two multiples of a step is taken to one of them.
    enum class Rounding {
        TiesToEven,       // nearest; a tie goes to the even multiple
        TiesTowardZero,   // nearest; a tie goes toward zero
        TiesAwayFromZero, // nearest; a tie goes away from zero
        TowardZero,       // the multiple toward zero
        AwayFromZero,     // the multiple away from zero
    };
    // The value taken exactly to a multiple of step ten-thousandths (step > 0; 100 is a kopeck,
    // 10000 a rouble). Throws std::overflow_error when the multiple is out of range.
    Currency roundedTo(qint64 step, Rounding mode) const;
    // The same to a multiple of 10^digit units (-2 kopecks, 0 roubles, 1 tens); digits below -4
    // leave the value as it is.
    Currency roundedToDigit(int digit, Rounding mode) const;

private:
    Currency roundedToStep(__int128 step, Rounding mode) const;

    qint64 m_raw = 0;
};

Q_DECLARE_METATYPE(Currency)

#endif // CORE_CURRENCY_H
