#include "core/kmRationalUnit.h"

#include "core/Exception.h"
#include "core/kmStringUtilsConv.h"
#include "core/kmStringUtilsWords.h"
#include "core/kmVariants.h"

#include <cmath>
#include <cstdio>

std::atomic<bool> Pow10AsDecimal{true};

namespace {

[[noreturn]] void rationalOverflow() { throw EIntOverflow(); }

qint64 fit64(__int128 v)
{
    if (v > INT64_MAX || v < INT64_MIN)
        rationalOverflow();
    return qint64(v);
}

qint32 fit32(__int128 v)
{
    if (v > INT32_MAX || v < INT32_MIN)
        rationalOverflow();
    return qint32(v);
}

qint32 den(const TRational& r) { return r.Denominator == 0 ? 1 : r.Denominator; }

// Sign of A - B as fractions. Intermediate products in 128 bits: no overflow is possible, and a
// negative denominator flips the cross-multiplied order.
int compare(const TRational& A, const TRational& B)
{
    const qint32 dA = den(A);
    const qint32 dB = den(B);
    if (dA == dB) {
        const int c = A.Numerator < B.Numerator ? -1 : A.Numerator > B.Numerator ? 1 : 0;
        return dA < 0 ? -c : c;
    }
    const __int128 l = __int128(A.Numerator) * dB;
    const __int128 r = __int128(B.Numerator) * dA;
    const int c = l < r ? -1 : l > r ? 1 : 0;
    return (dA < 0) != (dB < 0) ? -c : c;
}

qint64 trunc64(long double v)
{
    if (!(v > -9223372036854775809.0L && v < 9223372036854775808.0L))
        rationalOverflow();
    return qint64(v);
}

} // namespace

TRational::TRational(double value) : TRational(ParseFloatToRational(value, -9, rpDefault, 1)) {}

TRational::TRational(const QString& text) : TRational(ParseStringToRational(text)) {}

TRational::operator double() const { return RationalToFloat(*this); }

TRational::operator QString() const { return RationalToString(*this, -1, true); }

TRational TRational::Min(TRational A, TRational B) { return A < B ? A : B; }

TRational TRational::Max(TRational A, TRational B) { return A < B ? B : A; }

bool TRational::HasFraction() const
{
    return Denominator > 1 && Numerator != 0 && Numerator % Denominator != 0;
}

QVariant TRational::NumeratorAsVariant() const
{
    return AsVarNull_Int64(Numerator);
}

QVariant TRational::DenominatorAsVariant() const
{
    return Denominator == 0 || Denominator == 1 ? VarNull() : QVariant(int(Denominator));
}

QVariant TRational::AsVariantString(qint8 Pow10AsDecimal) const
{
    return AsVarNull_String(RationalToString(*this, Pow10AsDecimal, true), QString(), true);
}

void TRational::FromFloat(long double Value, int Scale)
{
    *this = ParseFloatToRational(Value, Scale, rpDefault, 1);
}

TRational& TRational::Normalize()
{
    if (Denominator != 0 && Numerator != 0) {
        const qint64 g = RationalGCD(Denominator, Numerator);
        Numerator /= g;
        Denominator = qint32(Denominator / g);
    }
    return *this;
}

qint64 RationalGCD(qint64 A, qint64 B)
{
    quint64 a = A < 0 ? 0 - quint64(A) : quint64(A);
    quint64 b = B < 0 ? 0 - quint64(B) : quint64(B);
    while (b != 0) {
        const quint64 r = a % b;
        a = b;
        b = r;
    }
    if (a > quint64(INT64_MAX))
        rationalOverflow();
    return qint64(a);
}

TRational RationalAdd(TRational A, TRational B)
{
    const qint32 dA = den(A);
    const qint32 dB = den(B);
    if (dA == dB)
        return {fit64(__int128(A.Numerator) + B.Numerator), dA};
    // Over the larger denominator when it is a multiple of the other; the product is exact, so
    // only the sum has to fit.
    if (dB < dA && dA % dB == 0)
        return {fit64(A.Numerator + __int128(B.Numerator) * dA / dB), dA};
    if (dA < dB && dB % dA == 0)
        return {fit64(__int128(A.Numerator) * dB / dA + B.Numerator), dB};
    return {fit64(__int128(A.Numerator) * dB + __int128(B.Numerator) * dA),
            fit32(qint64(dA) * dB)};
}

TRational operator+(TRational A, TRational B) { return RationalAdd(A, B); }

TRational operator-(TRational A, TRational B) { return RationalAdd(A, -B); }

TRational operator-(TRational A) { return {fit64(-__int128(A.Numerator)), A.Denominator}; }

TRational operator*(TRational A, TRational B)
{
    return {fit64(__int128(A.Numerator) * B.Numerator), fit32(qint64(den(A)) * den(B))};
}

TRational operator/(TRational A, TRational B)
{
    if (B.Numerator == 0)
        return {0, 0};
    const int s = B.Numerator < 0 ? -1 : 1;
    const __int128 d = __int128(den(A)) * (B.Numerator < 0 ? -__int128(B.Numerator)
                                                           : __int128(B.Numerator));
    if (d > INT32_MAX || d < INT32_MIN)
        throw ERangeError();
    return {fit64(__int128(A.Numerator) * den(B) * s), qint32(d)};
}

bool operator==(TRational A, TRational B) { return compare(A, B) == 0; }
bool operator!=(TRational A, TRational B) { return compare(A, B) != 0; }
bool operator<(TRational A, TRational B) { return compare(A, B) < 0; }
bool operator<=(TRational A, TRational B) { return compare(A, B) <= 0; }
bool operator>(TRational A, TRational B) { return compare(A, B) > 0; }
bool operator>=(TRational A, TRational B) { return compare(A, B) >= 0; }

double RationalToFloat(const TRational& Value, int ADigit, int RoundTo)
{
    const double v = double(Value.Numerator) / double(den(Value));
    return ADigit == INT_MAX ? v : kmRoundTo(v, ADigit, RoundTo);
}

QString RationalToString(const TRational& Value, qint8 Pow10AsDecimal, bool EmptyIf0)
{
    const qint64 d = Value.Denominator <= 0 ? 1 : Value.Denominator;
    const qint64 w = Value.Numerator / d;
    const qint64 f = Value.Numerator % d;
    QString s;
    if (f == 0) {
        s = QString::number(w);
    } else {
        const bool decimals = Pow10AsDecimal == 0 || Pow10AsDecimal == 1
                                  ? Pow10AsDecimal == 1
                                  : ::Pow10AsDecimal.load(std::memory_order_relaxed);
        // |w| and |f| as unsigned: the numerator may be the smallest 64-bit value.
        const auto abs = [](qint64 v) { return v < 0 ? 0 - quint64(v) : quint64(v); };
        if (decimals && IsPowerOfTen(false, d)) {
            const int places = int(QString::number(d).size()) - 1;
            s = (Value.Numerator < 0 ? QStringLiteral("-") : QString()) + QString::number(abs(w))
                + u'.' + StrPad(QString::number(abs(f)), places, QStringLiteral("0"));
        } else if (w != 0) {
            s = QStringLiteral("%1 (%2/%3)").arg(w).arg(abs(f)).arg(d);
        } else {
            s = QStringLiteral("%1/%2").arg(f).arg(d);
        }
    }
    if (EmptyIf0 && s == QLatin1String("0"))
        s.clear();
    return s;
}

TRational ParseFloatToRational(long double Value, int Scale, int RoundTo, int Method)
{
    if (Scale > 0)
        Scale = -Scale;
    const auto pow10den = [](int places) {
        qint64 d = 1;
        for (int i = 0; i < places; ++i) {
            d *= 10;
            if (d > INT32_MAX)
                throw ERangeError();
        }
        return qint32(d);
    };

    if (Method == 1) {
        const qint64 whole = trunc64(Value);
        TRational r{whole, 1};
        const long double f = RoundToExtended(std::fabs(Value - whole), Scale, RoundTo);
        if (std::fabs(f) <= 1e-16L)
            return r;
        // The significant decimals of the fraction decide the denominator: 0.250000000 is 25/100.
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.*Lf", std::min(-Scale, 18), f);
        QString digits = QString::fromLatin1(buf);
        while (digits.startsWith(u'0'))
            digits.remove(0, 1);
        while (digits.endsWith(u'0'))
            digits.chop(1);
        const qint32 d = pow10den(int(digits.size()) - 1);
        const __int128 magnitude = (whole < 0 ? -__int128(whole) : __int128(whole)) * d
                                   + qint64(std::nearbyint(d * f));
        return {fit64(Value < 0 ? -magnitude : magnitude), d};
    }
    if (Method == 2) {
        qint64 d = pow10den(-Scale);
        qint64 n = trunc64(RoundToExtended(Value * d, 0, RoundTo));
        while (n % 10 == 0 && d % 10 == 0) {
            n /= 10;
            d /= 10;
        }
        return {n, qint32(d)};
    }
    qint32 d = 1;
    long double v = RoundToExtended(Value, Scale, RoundTo);
    while (Scale < 0 && std::fabs(v - std::trunc(v)) > 1e-16L) {
        v = RoundToExtended(v * 10, Scale, RoundTo);
        d = fit32(qint64(d) * 10);
        ++Scale;
    }
    return {trunc64(v), d};
}

TRational ParseStringToRational(const QString& Text)
{
    TRational result{0, 0};
    const QString s = DeleteSpaces(Text);
    if (s.isEmpty())
        return result;

    // The separator between a whole part and a fraction.
    qsizetype sep = s.indexOf(u' ');
    bool blank = sep >= 0;
    if (sep < 0)
        sep = s.startsWith(u'+') ? s.indexOf(u'+', 1) : s.indexOf(u'+');
    if (sep < 0 && (s.contains(u'/') || s.contains(u':')))
        sep = s.indexOf(u','); // a comma without a fraction bar is a decimal comma
    qsizetype bar = s.indexOf(u'/');
    if (bar < 0)
        bar = s.indexOf(u':');

    // Parts as the platform copies them: a negative count gives an empty text.
    const auto part = [&s](qsizetype from, qsizetype to) {
        return to > from ? s.mid(from, to - from).trimmed() : QString();
    };

    if (sep >= 0) {
        if (bar < 0)
            return result; // "12 5" is no quantity
        if (blank && sep == bar - 1)
            sep = -1;      // "1 /2": read with an empty whole part
        const qint64 w = sep >= 0 ? StrToInt64Protected(part(0, sep), 0) : 0;
        const qint64 n = StrToInt64Protected(part(sep + 1, bar), 0);
        const qint32 d = StrToIntProtected(part(bar + 1, s.size()), 0);
        const __int128 magnitude = (w < 0 ? -__int128(w) : __int128(w)) * (d == 0 ? 1 : d) + n;
        return {fit64(w < 0 ? -magnitude : magnitude), d};
    }
    if (bar >= 0)
        return {StrToInt64Protected(part(0, bar), 0),
                StrToIntProtected(part(bar + 1, s.size()), 0)};
    return ParseFloatToRational(StrToFloatProtected(s, 0), -9, rpDefault, 1);
}
