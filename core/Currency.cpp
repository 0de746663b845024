#include "core/Currency.h"

#include <QVariant>
#include <cmath>
#include <stdexcept>

namespace {

[[noreturn]] void overflow() { throw std::overflow_error("Currency overflow"); }

qint64 checked(__int128 v)
{
    if (v > INT64_MAX || v < INT64_MIN)
        overflow();
    return qint64(v);
}

// num / den rounded to nearest, ties to even.
__int128 divRoundEven(__int128 num, __int128 den)
{
    if (den < 0) { num = -num; den = -den; }
    __int128 q = num / den;
    __int128 r = num % den;
    if (r < 0) { r = -r; }
    __int128 twice = 2 * r;
    if (twice > den || (twice == den && (q % 2 != 0)))
        q += (num < 0) ? -1 : 1;
    return q;
}

const bool registered = [] {
    QMetaType::registerConverter<Currency, double>(&Currency::toDouble);
    QMetaType::registerConverter<Currency, QString>(&Currency::toString);
    return true;
}();

} // namespace

Currency Currency::fromInt(qint64 units) { return fromRaw(checked(__int128(units) * Scale)); }

Currency Currency::fromDouble(double value)
{
    if (!std::isfinite(value))
        overflow();
    const double scaled = std::nearbyint(value * double(Scale)); // FE_TONEAREST: ties to even
    if (scaled >= 9223372036854775808.0 || scaled < -9223372036854775808.0)
        overflow();
    return fromRaw(qint64(scaled));
}

QString Currency::toString() const
{
    const bool neg = m_raw < 0;
    const unsigned __int128 a = neg ? -__int128(m_raw) : __int128(m_raw);
    const quint64 whole = quint64(a / Scale);
    quint64 frac = quint64(a % Scale);
    QString s = QString::number(whole);
    if (frac) {
        QString f = QString::number(frac).rightJustified(4, u'0');
        while (f.endsWith(u'0'))
            f.chop(1);
        s += u'.' + f;
    }
    return neg ? u'-' + s : s;
}

Currency Currency::operator+(Currency o) const { return fromRaw(checked(__int128(m_raw) + o.m_raw)); }
Currency Currency::operator-(Currency o) const { return fromRaw(checked(__int128(m_raw) - o.m_raw)); }
Currency Currency::operator-() const { return fromRaw(checked(-__int128(m_raw))); }
Currency Currency::operator*(qint64 k) const { return fromRaw(checked(__int128(m_raw) * k)); }

Currency Currency::operator/(qint64 k) const
{
    if (k == 0)
        throw std::domain_error("Currency division by zero");
    return fromRaw(checked(divRoundEven(m_raw, k)));
}

Currency Currency::roundedTo(qint64 step, Rounding mode) const
{
    if (step <= 0)
        throw std::domain_error("Currency rounding step must be positive");
    return roundedToStep(step, mode);
}

Currency Currency::roundedToDigit(int digit, Rounding mode) const
{
    if (digit < -4)
        return *this;
    // From 10^20 ten-thousandths on every value lies below half a step; 10^30 stands for them all.
    __int128 step = 1;
    for (int i = -4; i < digit && i < 26; ++i)
        step *= 10;
    return roundedToStep(step, mode);
}

Currency Currency::roundedToStep(__int128 step, Rounding mode) const
{
    const bool neg = m_raw < 0;
    const __int128 a = neg ? -__int128(m_raw) : __int128(m_raw);
    __int128 q = a / step;
    const __int128 r = a % step;
    if (r != 0) {
        const __int128 twice = 2 * r;
        bool up = false;
        switch (mode) {
        case Rounding::TiesToEven: up = twice > step || (twice == step && q % 2 != 0); break;
        case Rounding::TiesTowardZero: up = twice > step; break;
        case Rounding::TiesAwayFromZero: up = twice >= step; break;
        case Rounding::TowardZero: break;
        case Rounding::AwayFromZero: up = true; break;
        }
        if (up)
            ++q;
    }
    const __int128 v = q * step;
    return fromRaw(checked(neg ? -v : v));
}

Currency Currency::operator*(Currency o) const
{
    return fromRaw(checked(divRoundEven(__int128(m_raw) * o.m_raw, Scale)));
}

Currency Currency::operator/(Currency o) const
{
    if (o.m_raw == 0)
        throw std::domain_error("Currency division by zero");
    return fromRaw(checked(divRoundEven(__int128(m_raw) * Scale, o.m_raw)));
}
