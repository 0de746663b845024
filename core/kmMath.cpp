#include "core/kmMath.h"

#include "core/Exception.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdlib>

std::atomic<qint8> DefaultRoundMode{0};

namespace {

int effectiveMode(int RoundTo)
{
    return RoundTo == rpDefault ? DefaultRoundMode.load(std::memory_order_relaxed) : RoundTo;
}

// 10^n; the powers up to 10^22 are exact in both precisions and come from a table, as a
// call of pow for every rounding costs more than the rounding itself.
template <typename F>
F powerOfTen(int n)
{
    static const std::array<F, 23> table = [] {
        std::array<F, 23> t{};
        t[0] = F(1);
        for (size_t i = 1; i < t.size(); ++i)
            t[i] = t[i - 1] * F(10);
        return t;
    }();
    return n < int(table.size()) ? table[size_t(n)] : std::pow(F(10), F(n));
}

// The rounding of kmRoundTo in the precision F, with the relative tolerance factor of that
// precision: the scaled value is taken as the decimal it stands for, within a few units in the last
// place.
template <typename F>
F roundDecimal(F value, int digit, int mode, F factor)
{
    mode = effectiveMode(mode);
    if (!std::isfinite(value))
        return value;
    // Far beyond the exponent range every value rounds to 0 (tens and up) or is already a multiple.
    digit = std::clamp(digit, -6000, 6000);
    const F p = powerOfTen<F>(std::abs(digit));
    if (!std::isfinite(p))
        return digit > 0 ? F(0) : value;
    const F x = digit > 0 ? value / p : value * p;
    if (!std::isfinite(x))
        return value;
    F t = std::fabs(value * factor);
    t = digit > 0 ? t / p : t * p;
    // A tolerance of half a unit could no longer tell a tie from a whole number; on values that
    // large a double holds at most a binary fraction or two, and a quarter keeps them apart.
    t = std::min(t, F(0.25));

    // rint, not nearbyint: the same values, without saving and restoring the floating-point
    // environment on every call to keep the inexact flag clear.
    const F ax = std::fabs(x);
    F n;
    if (ax == std::floor(ax)) {
        n = x; // already a multiple: the tolerance must not move it
    } else if (mode == rpDown) {
        n = std::copysign(std::rint(ax - t), x);
    } else if (mode == rpUp) {
        n = std::copysign(std::rint(ax + t), x);
    } else if (mode == rpTruncate) {
        n = std::copysign(std::floor(ax + t), x);
    } else {
        const F a = std::rint(x - t);
        n = std::fmod(a, F(2)) == 0 ? a : std::rint(x + t);
    }
    if (n == 0)
        return F(0);
    return digit > 0 ? n * p : n / p;
}

Currency::Rounding currencyRounding(int RoundTo)
{
    switch (effectiveMode(RoundTo)) {
    case rpDown: return Currency::Rounding::TiesTowardZero;
    case rpUp: return Currency::Rounding::TiesAwayFromZero;
    case rpTruncate: return Currency::Rounding::TowardZero;
    default: return Currency::Rounding::TiesToEven;
    }
}

template <typename T>
T firstNonZero(const QList<T>& values)
{
    for (const T& v : values)
        if (v != 0)
            return v;
    return T(0);
}

} // namespace

double kmRoundTo(double Value, int ADigit, int RoundTo)
{
    return roundDecimal<double>(Value, ADigit, RoundTo, 5.481726184209375e-16);
}

long double RoundToExtended(long double Value, int ADigit, int RoundTo)
{
    return roundDecimal<long double>(Value, ADigit, RoundTo, 2.676624113359375e-19L);
}

Currency kmRoundTo(Currency Value, int ADigit, int RoundTo)
{
    return Value.roundedToDigit(ADigit, currencyRounding(RoundTo));
}

int RoundToInt(double Value, int RoundTo)
{
    const double r = kmRoundTo(Value, 0, RoundTo);
    if (!(r >= double(INT_MIN) && r <= double(INT_MAX)))
        throw ERangeError();
    return int(r);
}

Currency GetRoundingMoney(Currency Cena, int RoundingType, bool GetRoundingMoneyUp, bool TrimValue,
                          int DivNum)
{
    Q_UNUSED(TrimValue);
    // Steps of rules 1..8 in ten-thousandths: 5 and 10 kopecks ... 100 roubles.
    static constexpr qint64 steps[] = {500, 1000, 5000, 10000, 50000, 100000, 500000, 1000000};

    // Without a rule the price stays as it is, also when it would be split into parts: dividing
    // and multiplying back would lose the last ten-thousandth (100 / 3 * 3 = 99.9999).
    if (RoundingType < 1 || RoundingType > 13)
        return Cena;

    Currency p = DivNum > 1 ? Cena / DivNum : Cena;
    int rule = RoundingType;
    switch (rule) {
    case 9: rule = p < 50 ? 2 : p < 100 ? 3 : 4; break;
    case 10: rule = p < 10 ? 1 : p < 50 ? 2 : p < 100 ? 3 : 4; break;
    case 11: rule = p < 10 ? 2 : p < 30 ? 3 : 4; break;
    case 12: rule = p < 50 ? 3 : 4; break;
    case 13: rule = p < 50 ? 2 : p < 500 ? 3 : 4; break;
    default: break;
    }
    p = p.roundedTo(steps[rule - 1], GetRoundingMoneyUp ? Currency::Rounding::AwayFromZero
                                                         : Currency::Rounding::TowardZero);
    return DivNum > 1 ? p * DivNum : p;
}

void GetRoundingMoneyVariants(QStringList& Items)
{
    Items << QStringLiteral("Без округления") << QStringLiteral("5к") << QStringLiteral("10к")
          << QStringLiteral("50к") << QStringLiteral("1р") << QStringLiteral("5р")
          << QStringLiteral("10р") << QStringLiteral("50р") << QStringLiteral("100 руб.")
          << QStringLiteral("<50р-10к, <100р-50к, иначе-1р")
          << QStringLiteral("<10р-5к,<50р-10к,<100р-50к,ин.-1р")
          << QStringLiteral("<10р-10к, <30р-50к, иначе-1р")
          << QStringLiteral("<50р-50к, иначе-1р")
          << QStringLiteral("<50р-10к, <500р-50к, иначе-1р");
}

double GetMarkupPercent(double BasePrice, double Price, int ADigit)
{
    const double percent = BasePrice == 0 ? 100.0 : (Price / BasePrice - 1) * 100;
    return ADigit == INT_MAX ? percent : kmRoundTo(percent, ADigit, rpDefault);
}

int CoalesceInt(int First, int Second) { return First != 0 ? First : Second; }
int Coalesce_Integer(const QList<int>& Values) { return firstNonZero(Values); }
qint64 CoalesceInt64(const QList<qint64>& Values) { return firstNonZero(Values); }
qint64 Coalesce_Int64(const QList<qint64>& Values) { return firstNonZero(Values); }
long double Coalesce_Float(const QList<long double>& Values) { return firstNonZero(Values); }
double FirstNonZeroFloat(const QList<double>& Values) { return firstNonZero(Values); }

double MinMoreThan(const QList<double>& ValArray, double MinVal)
{
    bool found = false;
    double best = MinVal;
    for (double v : ValArray) {
        if (v > MinVal && (!found || v < best)) {
            best = v;
            found = true;
        }
    }
    return best;
}

double FirstMoreThan(const QList<double>& ValArray, double MinVal)
{
    for (double v : ValArray)
        if (v > MinVal)
            return v;
    return MinVal;
}

qint64 MinInt64Value(const QList<qint64>& Data)
{
    if (Data.isEmpty())
        throw ERangeError();
    return *std::min_element(Data.cbegin(), Data.cend());
}

qint64 MaxInt64Value(const QList<qint64>& Data)
{
    if (Data.isEmpty())
        throw ERangeError();
    return *std::max_element(Data.cbegin(), Data.cend());
}

double MaxFloat(double A, double B) { return A > B ? A : B; }

int IndexOfInt64(const QList<qint64>& Arr, qint64 Value) { return int(Arr.indexOf(Value)); }
int Int64IndexInArray(const QList<qint64>& Arr, qint64 Value) { return IndexOfInt64(Arr, Value); }
bool Int64InArray(const QList<qint64>& Arr, qint64 Value) { return IndexOfInt64(Arr, Value) >= 0; }
bool Int64Between(qint64 Value, qint64 Low, qint64 High) { return Low <= Value && Value <= High; }

qint64 Base36ToInt64(const QString& S)
{
    static const QString digits = QStringLiteral("0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ");
    qint64 result = 0;
    qint64 weight = 1;
    for (qsizetype i = S.size() - 1; i >= 0; --i) {
        const qsizetype index = digits.indexOf(S.at(i).toUpper());
        qint64 add = 0;
        if (__builtin_mul_overflow(index >= 0 ? qint64(index) : qint64(-1), weight, &add)
            || __builtin_add_overflow(result, add, &result)
            || __builtin_mul_overflow(weight, qint64(36), &weight))
            throw EIntOverflow();
    }
    return result;
}

bool IsPowerOfTen(bool OneResult, qint64 Value)
{
    if (Value <= 0)
        return false;
    if (Value == 1)
        return OneResult;
    while (Value % 10 == 0)
        Value /= 10;
    return Value == 1;
}
