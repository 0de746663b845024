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
    Currency& operator+=(Currency o) { return *this = *this + o; }
    Currency& operator-=(Currency o) { return *this = *this - o; }
    Currency& operator*=(Currency o) { return *this = *this * o; }
    Currency& operator/=(Currency o) { return *this = *this / o; }

    constexpr auto operator<=>(const Currency&) const = default;
    constexpr bool operator==(const Currency&) const = default;

private:
    qint64 m_raw = 0;
};

Q_DECLARE_METATYPE(Currency)

#endif // CORE_CURRENCY_H
