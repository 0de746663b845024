#include "core/SysUtils.h"

#include "core/Currency.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <vector>

TFormatSettings FormatSettings;

TFormatSettings TFormatSettings::Invariant()
{
    TFormatSettings fs;
    fs.DecimalSeparator = u'.';
    fs.ThousandSeparator = u',';
    fs.DateSeparator = u'/';
    fs.TimeSeparator = u':';
    fs.ShortDateFormat = QStringLiteral("MM/dd/yyyy");
    fs.LongDateFormat = QStringLiteral("dddd, dd MMMMM yyyy");
    fs.ShortTimeFormat = QStringLiteral("HH:mm");
    fs.LongTimeFormat = QStringLiteral("HH:mm:ss");
    fs.TimeAMString = QStringLiteral("AM");
    fs.TimePMString = QStringLiteral("PM");
    fs.CurrencyString = QStringLiteral("\u00A4");
    fs.CurrencyFormat = 0;
    fs.NegCurrFormat = 0;
    fs.ShortMonthNames = {QStringLiteral("Jan"), QStringLiteral("Feb"), QStringLiteral("Mar"),
                          QStringLiteral("Apr"), QStringLiteral("May"), QStringLiteral("Jun"),
                          QStringLiteral("Jul"), QStringLiteral("Aug"), QStringLiteral("Sep"),
                          QStringLiteral("Oct"), QStringLiteral("Nov"), QStringLiteral("Dec")};
    fs.LongMonthNames = {QStringLiteral("January"), QStringLiteral("February"), QStringLiteral("March"),
                         QStringLiteral("April"), QStringLiteral("May"), QStringLiteral("June"),
                         QStringLiteral("July"), QStringLiteral("August"), QStringLiteral("September"),
                         QStringLiteral("October"), QStringLiteral("November"), QStringLiteral("December")};
    fs.ShortDayNames = {QStringLiteral("Sun"), QStringLiteral("Mon"), QStringLiteral("Tue"),
                        QStringLiteral("Wed"), QStringLiteral("Thu"), QStringLiteral("Fri"),
                        QStringLiteral("Sat")};
    fs.LongDayNames = {QStringLiteral("Sunday"), QStringLiteral("Monday"), QStringLiteral("Tuesday"),
                       QStringLiteral("Wednesday"), QStringLiteral("Thursday"), QStringLiteral("Friday"),
                       QStringLiteral("Saturday")};
    return fs;
}

// ---- Trim -----------------------------------------------------------------------------------

QString Trim(const QString& S)
{
    qsizetype b = 0, e = S.size();
    while (b < e && S[b].unicode() <= 32)
        ++b;
    while (e > b && S[e - 1].unicode() <= 32)
        --e;
    return (b == 0 && e == S.size()) ? S : S.mid(b, e - b);
}

QString TrimLeft(const QString& S)
{
    qsizetype b = 0;
    while (b < S.size() && S[b].unicode() <= 32)
        ++b;
    return b == 0 ? S : S.mid(b);
}

QString TrimRight(const QString& S)
{
    qsizetype e = S.size();
    while (e > 0 && S[e - 1].unicode() <= 32)
        --e;
    return e == S.size() ? S : S.left(e);
}

// ---- Integers -------------------------------------------------------------------------------

namespace {

int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9') return u - u'0';
    if (u >= u'a' && u <= u'f') return u - u'a' + 10;
    if (u >= u'A' && u <= u'F') return u - u'A' + 10;
    return -1;
}

// Reads an integer of Bits (32 or 64) bits.
bool parseInteger(const QString& S, int bits, qint64& out)
{
    const qsizetype n = S.size();
    qsizetype i = 0;
    while (i < n && S[i].unicode() <= 32)
        ++i;
    bool neg = false;
    if (i < n && (S[i] == u'-' || S[i] == u'+')) {
        neg = S[i] == u'-';
        ++i;
    }
    bool hex = false;
    if (i < n && S[i] == u'$') {
        hex = true;
        ++i;
    } else if (i + 1 < n && S[i] == u'0' && (S[i + 1] == u'x' || S[i + 1] == u'X')) {
        hex = true;
        i += 2;
    } else if (i < n && (S[i] == u'x' || S[i] == u'X')) {
        hex = true;
        ++i;
    }
    if (i >= n)
        return false;
    const quint64 width = bits == 64 ? ~quint64(0) : quint64(0xFFFFFFFFu);
    quint64 v = 0;
    if (hex) {
        for (; i < n; ++i) {
            const int d = hexValue(S[i]);
            if (d < 0 || v > (width >> 4))
                return false;
            v = (v << 4) | quint64(d);
        }
        // Hexadecimal fills the whole width: the top bit is the sign.
        if (bits == 64) {
            out = qint64(neg ? 0 - v : v);
        } else {
            const quint32 w = quint32(v);
            out = qint32(neg ? 0u - w : w);
        }
        return true;
    }
    const quint64 limit = bits == 64 ? (neg ? quint64(1) << 63 : (quint64(1) << 63) - 1)
                                     : (neg ? quint64(1) << 31 : (quint64(1) << 31) - 1);
    for (; i < n; ++i) {
        const char16_t u = S[i].unicode();
        if (u < u'0' || u > u'9')
            return false;
        const quint64 d = u - u'0';
        if (v > (limit - d) / 10)
            return false;
        v = v * 10 + d;
    }
    out = neg ? qint64(0 - v) : qint64(v);
    return true;
}

} // namespace

QString IntToStr(qint64 Value) { return QString::number(Value); }

bool TryStrToInt(const QString& S, int& Value)
{
    qint64 v;
    if (!parseInteger(S, 32, v))
        return false;
    Value = int(v);
    return true;
}

bool TryStrToInt64(const QString& S, qint64& Value) { return parseInteger(S, 64, Value); }

int StrToInt(const QString& S)
{
    int v;
    if (!TryStrToInt(S, v))
        throw EConvertError(QStringLiteral("'%1' не является целым числом").arg(S));
    return v;
}

qint64 StrToInt64(const QString& S)
{
    qint64 v;
    if (!TryStrToInt64(S, v))
        throw EConvertError(QStringLiteral("'%1' не является целым числом").arg(S));
    return v;
}

int StrToIntDef(const QString& S, int Default)
{
    int v;
    return TryStrToInt(S, v) ? v : Default;
}

qint64 StrToInt64Def(const QString& S, qint64 Default)
{
    qint64 v;
    return TryStrToInt64(S, v) ? v : Default;
}

// ---- Decimal digits of a number -------------------------------------------------------------

namespace {

// value = 0.d1d2d3... * 10^exponent; no leading or trailing zero digits; no digits for zero.
struct Decimal
{
    bool negative = false;
    std::string digits;
    int exponent = 0;

    bool isZero() const { return digits.empty(); }
};

void stripTrailingZeros(Decimal& d)
{
    while (!d.digits.empty() && d.digits.back() == '0')
        d.digits.pop_back();
    if (d.digits.empty())
        d.exponent = 0;
}

void roundDigits(Decimal& d, int keep);

// The finite Value rounded to Precision significant digits.
Decimal toDecimal(double value, int precision)
{
    Decimal d;
    d.negative = std::signbit(value);
    value = std::fabs(value);
    if (value == 0) {
        d.negative = false;
        return d;
    }
    // The shortest digits that read back as the same double (1.005 stays 1.005), then rounded
    // to Precision digits ties away from zero.
    char buf[64];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
    const std::string_view text(buf, r.ptr);
    const auto e = text.find('e');
    for (size_t i = 0; i < e; ++i)
        if (text[i] != '.')
            d.digits.push_back(text[i]);
    int exp10 = 0;
    std::from_chars(text.data() + e + 1 + (text[e + 1] == '+' ? 1 : 0), text.data() + text.size(), exp10);
    d.exponent = exp10 + 1;
    stripTrailingZeros(d);
    roundDigits(d, std::clamp(precision, 1, 17));
    return d;
}

// Exact digits of a money value.
Decimal toDecimal(const Currency& value)
{
    Decimal d;
    const qint64 raw = value.raw();
    d.negative = raw < 0;
    const quint64 a = raw < 0 ? 0 - quint64(raw) : quint64(raw);
    if (a == 0) {
        d.negative = false;
        return d;
    }
    d.digits = std::to_string(a);
    d.exponent = int(d.digits.size()) - 4;
    stripTrailingZeros(d);
    return d;
}

// Keeps the first Keep digits, rounding ties away from zero.
void roundDigits(Decimal& d, int keep)
{
    if (keep >= int(d.digits.size()))
        return;
    if (keep < 0) {
        d.digits.clear();
        d.exponent = 0;
        return;
    }
    const bool up = d.digits[size_t(keep)] >= '5';
    d.digits.resize(size_t(keep));
    if (up) {
        int i = keep - 1;
        while (i >= 0 && d.digits[size_t(i)] == '9')
            d.digits[size_t(i--)] = '0';
        if (i < 0) {
            d.digits.insert(d.digits.begin(), '1');
            ++d.exponent;
        } else {
            ++d.digits[size_t(i)];
        }
    }
    stripTrailingZeros(d);
}

void roundToDecimals(Decimal& d, int decimals) { roundDigits(d, d.exponent + decimals); }

// Digits of the whole part, empty for a value below 1.
std::string wholeDigits(const Decimal& d)
{
    if (d.exponent <= 0)
        return {};
    std::string s = d.digits.substr(0, size_t(std::min<int>(d.exponent, int(d.digits.size()))));
    s.append(size_t(d.exponent - int(s.size())), '0');
    return s;
}

// Count decimals of the fraction.
std::string fractionDigits(const Decimal& d, int count)
{
    std::string s;
    s.reserve(size_t(std::max(count, 0)));
    for (int i = 0; i < count; ++i) {
        const int pos = d.exponent + i;
        s.push_back(pos >= 0 && pos < int(d.digits.size()) ? d.digits[size_t(pos)] : '0');
    }
    return s;
}

QString grouped(const std::string& whole, QChar sep)
{
    QString out;
    out.reserve(qsizetype(whole.size() + whole.size() / 3));
    for (size_t i = 0; i < whole.size(); ++i) {
        out += QLatin1Char(whole[i]);
        const size_t rest = whole.size() - 1 - i;
        if (!sep.isNull() && rest > 0 && rest % 3 == 0)
            out += sep;
    }
    return out;
}

QString padNumber(qint64 v, int width)
{
    return QString::number(v).rightJustified(width, u'0');
}

QString specialText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

QString applyCurrencyPattern(const QString& num, bool negative, const TFormatSettings& fs)
{
    const QString& c = fs.CurrencyString;
    if (!negative) {
        switch (fs.CurrencyFormat) {
        case 0: return c + num;
        case 1: return num + c;
        case 2: return c + u' ' + num;
        default: return num + u' ' + c;
        }
    }
    switch (fs.NegCurrFormat) {
    case 0: return u'(' + c + num + u')';
    case 1: return u'-' + c + num;
    case 2: return c + u'-' + num;
    case 3: return c + num + u'-';
    case 4: return u'(' + num + c + u')';
    case 5: return u'-' + num + c;
    case 6: return num + u'-' + c;
    case 7: return num + c + u'-';
    case 8: return u'-' + num + u' ' + c;
    case 9: return u'-' + c + u' ' + num;
    case 10: return num + u' ' + c + u'-';
    case 11: return c + u' ' + num + u'-';
    case 12: return c + u' ' + u'-' + num;
    case 13: return num + u'-' + u' ' + c;
    case 14: return u'(' + c + u' ' + num + u')';
    default: return u'(' + num + u' ' + c + u')';
    }
}

// Fixed notation of a rounded value: whole part ("0" when none), then Decimals decimals.
QString fixedText(const Decimal& d, int decimals, bool thousands, const TFormatSettings& fs)
{
    std::string whole = wholeDigits(d);
    if (whole.empty())
        whole.push_back('0');
    QString s = thousands ? grouped(whole, fs.ThousandSeparator) : QString::fromLatin1(whole);
    if (decimals > 0)
        s += fs.DecimalSeparator + QString::fromLatin1(fractionDigits(d, decimals));
    return s;
}

QString formatDecimal(Decimal d, TFloatFormat format, int precision, int digits, bool fromCurrency,
                      const TFormatSettings& fs)
{
    switch (format) {
    case TFloatFormat::ffGeneral: {
        if (d.isZero())
            return QStringLiteral("0");
        const int e = d.exponent;
        QString s;
        if (!fromCurrency && (e > precision || e < -4)) {
            s = QLatin1Char(d.digits[0]);
            if (d.digits.size() > 1)
                s += fs.DecimalSeparator + QString::fromLatin1(d.digits.substr(1));
            const int x = e - 1;
            s += u'E';
            if (x < 0)
                s += u'-';
            s += padNumber(std::abs(x), std::clamp(digits, 0, 4));
        } else {
            const int decimals = std::max(0, int(d.digits.size()) - e);
            s = fixedText(d, decimals, false, fs);
        }
        return d.negative ? u'-' + s : s;
    }
    case TFloatFormat::ffExponent: {
        std::string m = d.digits;
        m.resize(size_t(std::max(precision, 1)), '0');
        QString s{QLatin1Char(m[0])};
        if (m.size() > 1)
            s += fs.DecimalSeparator + QString::fromLatin1(m.substr(1));
        const int x = d.isZero() ? 0 : d.exponent - 1;
        s += u'E';
        s += x < 0 ? u'-' : u'+';
        s += padNumber(std::abs(x), std::clamp(digits, 0, 4));
        return d.negative ? u'-' + s : s;
    }
    case TFloatFormat::ffFixed:
    case TFloatFormat::ffNumber:
    case TFloatFormat::ffCurrency: {
        digits = std::clamp(digits, 0, 18);
        roundToDecimals(d, digits);
        const bool neg = d.negative && !d.isZero();
        const QString s = fixedText(d, digits, format != TFloatFormat::ffFixed, fs);
        if (format == TFloatFormat::ffCurrency)
            return applyCurrencyPattern(s, neg, fs);
        return neg ? u'-' + s : s;
    }
    }
    return {};
}

} // namespace

QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits, const TFormatSettings& Settings)
{
    if (!std::isfinite(Value))
        return specialText(Value);
    Precision = std::clamp(Precision, 1, 17);
    return formatDecimal(toDecimal(Value, Precision), Format, Precision, Digits, false, Settings);
}

QString FloatToStrF(double Value, TFloatFormat Format, int Precision, int Digits)
{
    return FloatToStrF(Value, Format, Precision, Digits, FormatSettings);
}

QString FloatToStr(double Value, const TFormatSettings& Settings)
{
    return FloatToStrF(Value, TFloatFormat::ffGeneral, 15, 0, Settings);
}

QString FloatToStr(double Value) { return FloatToStr(Value, FormatSettings); }

QString CurrToStrF(const Currency& Value, TFloatFormat Format, int Digits, const TFormatSettings& Settings)
{
    return formatDecimal(toDecimal(Value), Format, 19, Digits, true, Settings);
}

QString CurrToStrF(const Currency& Value, TFloatFormat Format, int Digits)
{
    return CurrToStrF(Value, Format, Digits, FormatSettings);
}

QString CurrToStr(const Currency& Value, const TFormatSettings& Settings)
{
    return CurrToStrF(Value, TFloatFormat::ffGeneral, 0, Settings);
}

QString CurrToStr(const Currency& Value) { return CurrToStr(Value, FormatSettings); }

// ---- FormatFloat ----------------------------------------------------------------------------

namespace {

struct FloatToken
{
    enum Kind { Literal, Digit, Point, Exponent } kind;
    QString text;   // Literal: the text; Exponent: "E" or "e"
    bool plus = false;
};

struct FloatSection
{
    std::vector<FloatToken> tokens;
    bool thousands = false;
    bool scientific = false;
    int wholeCount = 0;   // digit placeholders before the point
    int fracCount = 0;    // after it
    int minWhole = 0;     // digits always shown before the point
    int minFrac = 0;      // and after it
    int expDigits = 0;

    bool hasPlaceholders() const { return wholeCount + fracCount > 0; }
};

QList<QStringView> splitSections(QStringView format)
{
    QList<QStringView> out;
    qsizetype start = 0;
    QChar quote;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u';') {
            out.append(format.mid(start, i - start));
            start = i + 1;
        }
    }
    out.append(format.mid(start));
    return out;
}

FloatSection parseSection(QStringView sec)
{
    FloatSection s;
    bool seenPoint = false;
    int firstWholeZero = -1, lastFracZero = -1;
    auto literal = [&](const QString& text) {
        if (!s.tokens.empty() && s.tokens.back().kind == FloatToken::Literal)
            s.tokens.back().text += text;
        else
            s.tokens.push_back(FloatToken{FloatToken::Literal, text});
    };
    for (qsizetype i = 0; i < sec.size(); ++i) {
        const QChar c = sec[i];
        if (c == u'\'' || c == u'"') {
            qsizetype j = i + 1;
            while (j < sec.size() && sec[j] != c)
                ++j;
            literal(sec.mid(i + 1, j - i - 1).toString());
            i = j;
        } else if (s.scientific) {
            literal(QString(c));
        } else if (c == u'0' || c == u'#') {
            if (!seenPoint) {
                if (c == u'0' && firstWholeZero < 0)
                    firstWholeZero = s.wholeCount;
                ++s.wholeCount;
            } else {
                if (c == u'0')
                    lastFracZero = s.fracCount;
                ++s.fracCount;
            }
            s.tokens.push_back(FloatToken{FloatToken::Digit, {}});
        } else if (c == u'.') {
            if (!seenPoint) {
                seenPoint = true;
                s.tokens.push_back(FloatToken{FloatToken::Point, {}});
            }
        } else if (c == u',') {
            s.thousands = true;
        } else if ((c == u'E' || c == u'e') && i + 1 < sec.size() && (sec[i + 1] == u'+' || sec[i + 1] == u'-')) {
            s.scientific = true;
            FloatToken t{FloatToken::Exponent, QString(c)};
            t.plus = sec[i + 1] == u'+';
            qsizetype j = i + 2;
            while (j < sec.size() && sec[j] == u'0') {
                ++s.expDigits;
                ++j;
            }
            s.expDigits = std::min(s.expDigits, 4);
            s.tokens.push_back(t);
            i = j - 1;
        } else {
            literal(QString(c));
        }
    }
    s.minWhole = firstWholeZero < 0 ? 0 : s.wholeCount - firstWholeZero;
    s.minFrac = lastFracZero + 1;
    return s;
}

// Whole and fraction digits of |value| for the section; Zero tells whether nothing but zeros shows.
struct SectionDigits
{
    std::string whole;
    std::string frac;
    int exponent = 0;
    bool zero = true;
};

SectionDigits sectionDigits(double value, const FloatSection& s)
{
    SectionDigits out;
    Decimal d = toDecimal(std::fabs(value), 15);
    if (s.scientific) {
        const int sig = s.wholeCount + s.fracCount;
        if (!d.isZero()) {
            roundDigits(d, std::max(sig, 1));
            out.exponent = d.exponent - s.wholeCount;
        }
        out.zero = d.isZero();
        Decimal m = d;
        m.exponent = d.isZero() ? 0 : s.wholeCount;
        out.whole = wholeDigits(m);
        out.frac = fractionDigits(m, s.fracCount);
    } else {
        roundToDecimals(d, s.fracCount);
        out.zero = d.isZero();
        out.whole = wholeDigits(d);
        out.frac = fractionDigits(d, s.fracCount);
    }
    if (int(out.whole.size()) < s.minWhole)
        out.whole.insert(0, size_t(s.minWhole - int(out.whole.size())), '0');
    while (int(out.frac.size()) > s.minFrac && out.frac.back() == '0')
        out.frac.pop_back();
    return out;
}

QString applySection(const FloatSection& s, const SectionDigits& d, bool minus, const TFormatSettings& fs)
{
    QString out;
    if (minus)
        out += u'-';
    const int len = int(d.whole.size());
    auto emitWhole = [&](int j) {
        out += QLatin1Char(d.whole[size_t(j)]);
        const int rest = len - 1 - j;
        if (s.thousands && !fs.ThousandSeparator.isNull() && rest > 0 && rest % 3 == 0)
            out += fs.ThousandSeparator;
    };
    int wholeIdx = 0, fracIdx = 0;
    bool afterPoint = false;
    for (const FloatToken& t : s.tokens) {
        switch (t.kind) {
        case FloatToken::Literal:
            out += t.text;
            break;
        case FloatToken::Digit:
            if (!afterPoint) {
                const int k = len - (s.wholeCount - wholeIdx);
                if (wholeIdx == 0) {
                    for (int j = 0; j <= k; ++j)
                        emitWhole(j);
                } else if (k >= 0) {
                    emitWhole(k);
                }
                ++wholeIdx;
            } else {
                if (fracIdx < int(d.frac.size()))
                    out += QLatin1Char(d.frac[size_t(fracIdx)]);
                ++fracIdx;
            }
            break;
        case FloatToken::Point:
            afterPoint = true;
            if (s.wholeCount == 0)
                for (int j = 0; j < len; ++j)
                    emitWhole(j);
            if (!d.frac.empty())
                out += fs.DecimalSeparator;
            break;
        case FloatToken::Exponent:
            out += t.text;
            if (d.exponent < 0)
                out += u'-';
            else if (t.plus)
                out += u'+';
            out += padNumber(std::abs(d.exponent), s.expDigits);
            break;
        }
    }
    return out;
}

} // namespace

QString FormatFloat(const QString& Format, double Value, const TFormatSettings& Settings)
{
    if (!std::isfinite(Value))
        return specialText(Value);
    const QList<QStringView> sections = splitSections(Format);
    auto usable = [&](int i) { return i < sections.size() && !sections[i].isEmpty(); };
    const int wanted = Value > 0 ? 0 : (Value < 0 ? 1 : 2);
    const int chosen = usable(wanted) ? wanted : 0;
    if (sections[chosen].isEmpty())
        return FloatToStr(Value, Settings);

    const FloatSection s = parseSection(sections[chosen]);
    const SectionDigits d = sectionDigits(Value, s);
    if (d.zero && Value != 0 && s.hasPlaceholders()) {
        // Shown as zero: the zero form, never "-0".
        const int z = usable(2) ? 2 : 0;
        const FloatSection zs = z == chosen ? s : parseSection(sections[z]);
        return applySection(zs, sectionDigits(0.0, zs), false, Settings);
    }
    return applySection(s, d, Value < 0 && chosen == 0, Settings);
}

QString FormatFloat(const QString& Format, double Value) { return FormatFloat(Format, Value, FormatSettings); }

// ---- Float reading --------------------------------------------------------------------------

bool TryStrToFloat(const QString& S, double& Value, const TFormatSettings& Settings)
{
    const QString t = Trim(S);
    std::string a;
    a.reserve(size_t(t.size()));
    qsizetype i = 0;
    const qsizetype n = t.size();
    auto isDigit = [&](qsizetype k) { return k < n && t[k] >= u'0' && t[k] <= u'9'; };
    if (i < n && (t[i] == u'+' || t[i] == u'-')) {
        if (t[i] == u'-')
            a.push_back('-');
        ++i;
    }
    int mantissaDigits = 0;
    while (isDigit(i)) {
        a.push_back(char(t[i++].unicode()));
        ++mantissaDigits;
    }
    if (i < n && t[i] == Settings.DecimalSeparator) {
        a.push_back('.');
        ++i;
        while (isDigit(i)) {
            a.push_back(char(t[i++].unicode()));
            ++mantissaDigits;
        }
    }
    if (mantissaDigits == 0)
        return false;
    if (i < n && (t[i] == u'e' || t[i] == u'E')) {
        a.push_back('e');
        ++i;
        if (i < n && (t[i] == u'+' || t[i] == u'-'))
            a.push_back(char(t[i++].unicode()));
        if (!isDigit(i))
            return false;
        while (isDigit(i))
            a.push_back(char(t[i++].unicode()));
    }
    if (i != n)
        return false;
    double v = 0;
    const auto r = std::from_chars(a.data(), a.data() + a.size(), v);
    if (r.ec != std::errc() || r.ptr != a.data() + a.size() || !std::isfinite(v))
        return false;
    Value = v;
    return true;
}

bool TryStrToFloat(const QString& S, double& Value) { return TryStrToFloat(S, Value, FormatSettings); }

double StrToFloat(const QString& S, const TFormatSettings& Settings)
{
    double v;
    if (!TryStrToFloat(S, v, Settings))
        throw EConvertError(QStringLiteral("'%1' не является числом").arg(S));
    return v;
}

double StrToFloat(const QString& S) { return StrToFloat(S, FormatSettings); }

double StrToFloatDef(const QString& S, double Default, const TFormatSettings& Settings)
{
    double v;
    return TryStrToFloat(S, v, Settings) ? v : Default;
}

double StrToFloatDef(const QString& S, double Default) { return StrToFloatDef(S, Default, FormatSettings); }

// ---- Date-time numbers ----------------------------------------------------------------------

namespace {

constexpr qint64 MSecsPerDay = 86400000;
const qint64 BaseJulianDay = QDate(1899, 12, 30).toJulianDay();

// Whole days and milliseconds of the time of day of a date-time number.
bool splitNumber(double v, qint64& days, qint64& msecs)
{
    if (!std::isfinite(v) || std::fabs(v) > 3e6) // beyond the years 1..9999 and more
        return false;
    const double whole = std::trunc(v);
    days = qint64(whole);
    msecs = std::llround(std::fabs(v - whole) * double(MSecsPerDay));
    if (msecs >= MSecsPerDay) {
        days += v < 0 ? -1 : 1;
        msecs = 0;
    }
    return true;
}

double composeNumber(qint64 days, qint64 msecs)
{
    const double t = double(msecs) / double(MSecsPerDay);
    return days >= 0 ? double(days) + t : double(days) - t;
}

} // namespace

double DateTimeToDouble(const QDateTime& DT)
{
    if (!DT.isValid())
        return 0;
    const QDateTime local = DT.timeSpec() == Qt::LocalTime ? DT : DT.toLocalTime();
    return composeNumber(local.date().toJulianDay() - BaseJulianDay, local.time().msecsSinceStartOfDay());
}

QDateTime DoubleToDateTime(double Value)
{
    qint64 days, msecs;
    if (Value == 0 || !splitNumber(Value, days, msecs))
        return {};
    return QDateTime(QDate::fromJulianDay(BaseJulianDay + days), QTime::fromMSecsSinceStartOfDay(int(msecs)));
}

double DateToDouble(const QDate& D) { return D.isValid() ? double(D.toJulianDay() - BaseJulianDay) : 0.0; }

QDate DoubleToDate(double Value)
{
    qint64 days, msecs;
    if (Value == 0 || !splitNumber(Value, days, msecs))
        return {};
    return QDate::fromJulianDay(BaseJulianDay + days);
}

double TimeToDouble(const QTime& T) { return T.isValid() ? double(T.msecsSinceStartOfDay()) / double(MSecsPerDay) : 0.0; }

QTime DoubleToTime(double Value)
{
    qint64 days, msecs;
    if (!splitNumber(Value, days, msecs))
        return {};
    return QTime::fromMSecsSinceStartOfDay(int(msecs));
}

bool TryEncodeDate(int Year, int Month, int Day, QDate& Date)
{
    if (Year < 1 || Year > 9999 || !QDate::isValid(Year, Month, Day))
        return false;
    Date = QDate(Year, Month, Day);
    return true;
}

QDate EncodeDate(int Year, int Month, int Day)
{
    QDate d;
    if (!TryEncodeDate(Year, Month, Day, d))
        throw EConvertError(QStringLiteral("Неправильная дата: год %1, месяц %2, день %3").arg(Year).arg(Month).arg(Day));
    return d;
}

bool TryEncodeTime(int Hour, int Min, int Sec, int MSec, QTime& Time)
{
    if (!QTime::isValid(Hour, Min, Sec, MSec))
        return false;
    Time = QTime(Hour, Min, Sec, MSec);
    return true;
}

QTime EncodeTime(int Hour, int Min, int Sec, int MSec)
{
    QTime t;
    if (!TryEncodeTime(Hour, Min, Sec, MSec, t))
        throw EConvertError(QStringLiteral("Неправильное время: %1:%2:%3.%4").arg(Hour).arg(Min).arg(Sec).arg(MSec));
    return t;
}

QDateTime EncodeDateTime(int Year, int Month, int Day, int Hour, int Min, int Sec, int MSec)
{
    return QDateTime(EncodeDate(Year, Month, Day), EncodeTime(Hour, Min, Sec, MSec));
}

// ---- FormatDateTime -------------------------------------------------------------------------

namespace {

struct DateParts
{
    int year = 1899, month = 12, day = 30;
    int hour = 0, minute = 0, second = 0, msec = 0;
    int weekDay = 6; // 0 Sunday .. 6 Saturday

    bool timeIsZero() const { return hour == 0 && minute == 0 && second == 0 && msec == 0; }
};

DateParts partsOf(const QDate& date, const QTime& time)
{
    DateParts p;
    if (date.isValid()) {
        p.year = date.year();
        p.month = date.month();
        p.day = date.day();
        p.weekDay = date.dayOfWeek() % 7;
    }
    if (time.isValid()) {
        p.hour = time.hour();
        p.minute = time.minute();
        p.second = time.second();
        p.msec = time.msec();
    }
    return p;
}

bool startsWithCI(QStringView s, qsizetype at, QLatin1StringView what)
{
    return s.mid(at).startsWith(what, Qt::CaseInsensitive);
}

// True when an am/pm specifier comes before the next hour specifier.
bool twelveHourAhead(QStringView fmt, qsizetype from)
{
    QChar quote;
    for (qsizetype i = from; i < fmt.size(); ++i) {
        const QChar c = fmt[i];
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            continue;
        }
        if (c == u'\'' || c == u'"') {
            quote = c;
        } else if (c == u'h' || c == u'H') {
            return false;
        } else if (c == u'a' || c == u'A') {
            return startsWithCI(fmt, i, QLatin1StringView("am/pm")) || startsWithCI(fmt, i, QLatin1StringView("a/p"))
                || startsWithCI(fmt, i, QLatin1StringView("ampm"));
        }
    }
    return false;
}

void appendDateTime(QString& out, QStringView fmt, const DateParts& p, const TFormatSettings& fs, int depth)
{
    if (depth > 2)
        return;
    char16_t lastToken = 0;
    const qsizetype n = fmt.size();
    qsizetype i = 0;
    while (i < n) {
        const QChar c = fmt[i];
        const char16_t u = c.unicode();
        const bool letter = (u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z');
        if (!letter) {
            if (c == u'\'' || c == u'"') {
                qsizetype j = i + 1;
                while (j < n && fmt[j] != c)
                    ++j;
                out += fmt.mid(i + 1, j - i - 1);
                i = j + 1;
                continue;
            }
            if (c == u'/') {
                if (!fs.DateSeparator.isNull())
                    out += fs.DateSeparator;
            } else if (c == u':') {
                if (!fs.TimeSeparator.isNull())
                    out += fs.TimeSeparator;
            } else {
                out += c;
            }
            ++i;
            continue;
        }
        char16_t token = (u >= u'a') ? char16_t(u - 32) : u;
        qsizetype count = 1;
        while (i + count < n && (fmt[i + count].unicode() == u || fmt[i + count].unicode() == (u ^ 0x20)))
            ++count;
        if (token == u'M' && lastToken == u'H')
            token = u'N';
        switch (token) {
        case u'Y':
            out += count <= 2 ? padNumber(p.year % 100, 2) : padNumber(p.year, 4);
            break;
        case u'M':
            if (count == 1) out += QString::number(p.month);
            else if (count == 2) out += padNumber(p.month, 2);
            else if (count == 3) out += fs.ShortMonthNames[size_t(p.month - 1)];
            else out += fs.LongMonthNames[size_t(p.month - 1)];
            break;
        case u'D':
            if (count == 1) out += QString::number(p.day);
            else if (count == 2) out += padNumber(p.day, 2);
            else if (count == 3) out += fs.ShortDayNames[size_t(p.weekDay)];
            else if (count == 4) out += fs.LongDayNames[size_t(p.weekDay)];
            else if (count == 5) appendDateTime(out, fs.ShortDateFormat, p, fs, depth + 1);
            else appendDateTime(out, fs.LongDateFormat, p, fs, depth + 1);
            break;
        case u'H': {
            int h = p.hour;
            if (twelveHourAhead(fmt, i + count)) {
                h %= 12;
                if (h == 0)
                    h = 12;
            }
            out += count == 1 ? QString::number(h) : padNumber(h, 2);
            break;
        }
        case u'N':
            out += count == 1 ? QString::number(p.minute) : padNumber(p.minute, 2);
            break;
        case u'S':
            out += count == 1 ? QString::number(p.second) : padNumber(p.second, 2);
            break;
        case u'Z':
            out += count < 3 ? QString::number(p.msec) : padNumber(p.msec, 3);
            break;
        case u'T':
            appendDateTime(out, count == 1 ? fs.ShortTimeFormat : fs.LongTimeFormat, p, fs, depth + 1);
            break;
        case u'C':
            count = 1;
            appendDateTime(out, fs.ShortDateFormat, p, fs, depth + 1);
            if (!p.timeIsZero()) {
                out += u' ';
                appendDateTime(out, fs.LongTimeFormat, p, fs, depth + 1);
            }
            break;
        case u'A': {
            const bool pm = p.hour >= 12;
            if (startsWithCI(fmt, i, QLatin1StringView("am/pm"))) {
                out += fmt.mid(pm ? i + 3 : i, 2);
                count = 5;
            } else if (startsWithCI(fmt, i, QLatin1StringView("a/p"))) {
                out += fmt[pm ? i + 2 : i];
                count = 3;
            } else if (startsWithCI(fmt, i, QLatin1StringView("ampm"))) {
                out += pm ? fs.TimePMString : fs.TimeAMString;
                count = 4;
            } else {
                out += c;
                count = 1;
            }
            break;
        }
        default:
            out += fmt.mid(i, count);
            break;
        }
        if (token != u'A')
            lastToken = token;
        i += count;
    }
}

QString formatParts(const QString& format, const DateParts& p, const TFormatSettings& fs)
{
    QString out;
    out.reserve(format.size() + 8);
    if (format.isEmpty())
        appendDateTime(out, u"c", p, fs, 0);
    else
        appendDateTime(out, format, p, fs, 0);
    return out;
}

} // namespace

QString FormatDateTime(const QString& Format, const QDateTime& DT, const TFormatSettings& Settings)
{
    if (!DT.isValid())
        return formatParts(Format, DateParts{}, Settings);
    return formatParts(Format, partsOf(DT.date(), DT.time()), Settings);
}

QString FormatDateTime(const QString& Format, const QDateTime& DT) { return FormatDateTime(Format, DT, FormatSettings); }

QString FormatDateTime(const QString& Format, const QDate& D, const TFormatSettings& Settings)
{
    return formatParts(Format, partsOf(D, QTime(0, 0)), Settings);
}

QString FormatDateTime(const QString& Format, const QDate& D) { return FormatDateTime(Format, D, FormatSettings); }

QString FormatDateTime(const QString& Format, double DT, const TFormatSettings& Settings)
{
    qint64 days, msecs;
    if (!splitNumber(DT, days, msecs))
        return formatParts(Format, DateParts{}, Settings);
    return formatParts(Format,
                       partsOf(QDate::fromJulianDay(BaseJulianDay + days), QTime::fromMSecsSinceStartOfDay(int(msecs))),
                       Settings);
}

QString FormatDateTime(const QString& Format, double DT) { return FormatDateTime(Format, DT, FormatSettings); }

QString DateToStr(const QDate& D, const TFormatSettings& Settings) { return FormatDateTime(Settings.ShortDateFormat, D, Settings); }
QString DateToStr(const QDate& D) { return DateToStr(D, FormatSettings); }

QString TimeToStr(const QTime& T, const TFormatSettings& Settings)
{
    return formatParts(Settings.LongTimeFormat, partsOf(QDate(), T), Settings);
}
QString TimeToStr(const QTime& T) { return TimeToStr(T, FormatSettings); }

QString DateTimeToStr(const QDateTime& DT, const TFormatSettings& Settings) { return FormatDateTime(QStringLiteral("c"), DT, Settings); }
QString DateTimeToStr(const QDateTime& DT) { return DateTimeToStr(DT, FormatSettings); }

// ---- Date and time reading ------------------------------------------------------------------

namespace {

enum class DateOrder { DMY, MDY, YMD };

DateOrder dateOrder(const QString& shortFormat)
{
    for (QChar c : shortFormat) {
        switch (c.toUpper().unicode()) {
        case u'D': return DateOrder::DMY;
        case u'M': return DateOrder::MDY;
        case u'Y': return DateOrder::YMD;
        default: break;
        }
    }
    return DateOrder::DMY;
}

void skipBlanks(const QString& s, int& pos)
{
    while (pos < s.size() && s[pos].unicode() <= 32)
        ++pos;
}

bool scanNumber(const QString& s, int& pos, int& value, int& length)
{
    int p = pos;
    skipBlanks(s, p);
    const int start = p;
    int v = 0;
    while (p < s.size() && s[p] >= u'0' && s[p] <= u'9') {
        if (p - start >= 9)
            return false;
        v = v * 10 + (s[p].unicode() - u'0');
        ++p;
    }
    if (p == start)
        return false;
    value = v;
    length = p - start;
    pos = p;
    return true;
}

bool scanChar(const QString& s, int& pos, QChar c)
{
    if (c.isNull())
        return false;
    int p = pos;
    if (c.unicode() > 32)
        skipBlanks(s, p);
    if (p < s.size() && s[p] == c) {
        pos = p + 1;
        return true;
    }
    return false;
}

bool scanString(const QString& s, int& pos, const QString& what)
{
    if (what.isEmpty())
        return false;
    int p = pos;
    skipBlanks(s, p);
    if (QStringView(s).mid(p).startsWith(what, Qt::CaseInsensitive)) {
        pos = p + int(what.size());
        return true;
    }
    return false;
}

int applyCenturyWindow(int year, int window)
{
    const int current = QDate::currentDate().year();
    if (window <= 0)
        return year + current / 100 * 100;
    const int base = current - window;
    year += base / 100 * 100;
    if (year < base)
        year += 100;
    return year;
}

} // namespace

bool ScanDate(const QString& S, int& Pos, QDate& Value, const TFormatSettings& Settings)
{
    int p = Pos;
    int n1 = 0, n2 = 0, n3 = 0, l1 = 0, l2 = 0, l3 = 0;
    if (!scanNumber(S, p, n1, l1) || !scanChar(S, p, Settings.DateSeparator) || !scanNumber(S, p, n2, l2))
        return false;
    const DateOrder order = dateOrder(Settings.ShortDateFormat);
    int y = 0, m = 0, d = 0, yearLength = 0;
    if (scanChar(S, p, Settings.DateSeparator)) {
        if (!scanNumber(S, p, n3, l3))
            return false;
        switch (order) {
        case DateOrder::DMY: d = n1; m = n2; y = n3; yearLength = l3; break;
        case DateOrder::MDY: m = n1; d = n2; y = n3; yearLength = l3; break;
        case DateOrder::YMD: y = n1; m = n2; d = n3; yearLength = l1; break;
        }
        if (yearLength <= 2)
            y = applyCenturyWindow(y, Settings.TwoDigitYearCenturyWindow);
        scanChar(S, p, Settings.DateSeparator);
    } else {
        y = QDate::currentDate().year();
        if (order == DateOrder::DMY) {
            d = n1; m = n2;
        } else {
            m = n1; d = n2;
        }
    }
    skipBlanks(S, p);
    QDate date;
    if (!TryEncodeDate(y, m, d, date))
        return false;
    Value = date;
    Pos = p;
    return true;
}

bool ScanTime(const QString& S, int& Pos, QTime& Value, const TFormatSettings& Settings)
{
    int p = Pos;
    int baseHour = -1;
    auto designator = [&] {
        if (scanString(S, p, Settings.TimeAMString) || scanString(S, p, QStringLiteral("AM")))
            baseHour = 0;
        else if (scanString(S, p, Settings.TimePMString) || scanString(S, p, QStringLiteral("PM")))
            baseHour = 12;
    };
    designator();
    int h, m = 0, s = 0, ms = 0, len;
    if (!scanNumber(S, p, h, len))
        return false;
    if (scanChar(S, p, Settings.TimeSeparator)) {
        if (!scanNumber(S, p, m, len))
            return false;
        if (scanChar(S, p, Settings.TimeSeparator)) {
            if (!scanNumber(S, p, s, len))
                return false;
            if (scanChar(S, p, Settings.DecimalSeparator) && !scanNumber(S, p, ms, len))
                return false;
        }
    }
    if (baseHour < 0)
        designator();
    if (baseHour >= 0) {
        if (h == 0 || h > 12)
            return false;
        if (h == 12)
            h = 0;
        h += baseHour;
    }
    skipBlanks(S, p);
    QTime t;
    if (!TryEncodeTime(h, m, s, ms, t))
        return false;
    Value = t;
    Pos = p;
    return true;
}

bool TryStrToDate(const QString& S, QDate& Value, const TFormatSettings& Settings)
{
    int pos = 0;
    QDate d;
    if (!ScanDate(S, pos, d, Settings) || pos != S.size())
        return false;
    Value = d;
    return true;
}

bool TryStrToDate(const QString& S, QDate& Value) { return TryStrToDate(S, Value, FormatSettings); }

QDate StrToDate(const QString& S, const TFormatSettings& Settings)
{
    QDate d;
    if (!TryStrToDate(S, d, Settings))
        throw EConvertError(QStringLiteral("'%1' не является датой").arg(S));
    return d;
}

QDate StrToDate(const QString& S) { return StrToDate(S, FormatSettings); }

bool TryStrToTime(const QString& S, QTime& Value, const TFormatSettings& Settings)
{
    int pos = 0;
    QTime t;
    if (!ScanTime(S, pos, t, Settings) || pos != S.size())
        return false;
    Value = t;
    return true;
}

bool TryStrToTime(const QString& S, QTime& Value) { return TryStrToTime(S, Value, FormatSettings); }

QTime StrToTime(const QString& S, const TFormatSettings& Settings)
{
    QTime t;
    if (!TryStrToTime(S, t, Settings))
        throw EConvertError(QStringLiteral("'%1' не является временем").arg(S));
    return t;
}

QTime StrToTime(const QString& S) { return StrToTime(S, FormatSettings); }

bool TryStrToDateTime(const QString& S, QDateTime& Value, const TFormatSettings& Settings)
{
    int pos = 0;
    QDate d;
    QTime t(0, 0);
    if (ScanDate(S, pos, d, Settings) && (pos == S.size() || (ScanTime(S, pos, t, Settings) && pos == S.size()))) {
        Value = QDateTime(d, t);
        return true;
    }
    if (TryStrToTime(S, t, Settings)) {
        Value = QDateTime(QDate(1899, 12, 30), t);
        return true;
    }
    return false;
}

bool TryStrToDateTime(const QString& S, QDateTime& Value) { return TryStrToDateTime(S, Value, FormatSettings); }

QDateTime StrToDateTime(const QString& S, const TFormatSettings& Settings)
{
    QDateTime dt;
    if (!TryStrToDateTime(S, dt, Settings))
        throw EConvertError(QStringLiteral("'%1' не является датой и временем").arg(S));
    return dt;
}

QDateTime StrToDateTime(const QString& S) { return StrToDateTime(S, FormatSettings); }
