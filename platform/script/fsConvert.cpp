#include "platform/script/fsConvert.h"

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/SysUtils.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <cstdio>

// The platform's conversions (core/SysUtils) under the engine's names, with the process-wide
// format settings; the Variant rules of script values on top.
namespace fs {

namespace {

constexpr qint64 DateDelta = 2415019; // Julian day of 1899-12-30
constexpr double MsPerDay = 86400000.0;

// The calendar date and time of a date-time number, 0 included (1899-12-30).
QDateTime calendarOf(double value)
{
    // The fraction counts forward from midnight even for a negative number: -1.25 is day -1 and
    // 0.25 of a day, that is 1899-12-29 06:00.
    const double whole = std::trunc(value);
    qint64 ms = qint64(std::llround(std::fabs(value - whole) * MsPerDay));
    qint64 days = qint64(whole);
    // Rounding may fill up the whole day: 1.9999999999 gives 86400000 ms, which is no valid QTime.
    // It becomes midnight of day 2; below zero the carry goes the other way.
    if (ms >= qint64(MsPerDay)) {
        ms -= qint64(MsPerDay);
        days += value < 0 ? -1 : 1;
    }
    return QDateTime(QDate::fromJulianDay(days + DateDelta), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// Quotes the whole format, not just the specifier at fault.
[[noreturn]] void formatError(const QString& format)
{
    throw Exception(QStringLiteral("Формат '%1' неверен или несовместим с аргументом").arg(format));
}

} // namespace

double dateTimeFromQt(const QDateTime& dt) { return DateTimeToDouble(dt); }
QDateTime dateTimeToQt(double value) { return DoubleToDateTime(value); }

// On failure result keeps its old value, as in the other functions here that go through a local
// QDate, QTime or QDateTime.
bool tryEncodeDate(int year, int month, int day, double& result)
{
    QDate d;
    if (!TryEncodeDate(year, month, day, d))
        return false;
    result = DateToDouble(d);
    return true;
}

bool tryEncodeTime(int hour, int min, int sec, int msec, double& result)
{
    QTime t;
    if (!TryEncodeTime(hour, min, sec, msec, t))
        return false;
    result = TimeToDouble(t);
    return true;
}

void decodeDate(double value, int& year, int& month, int& day)
{
    // 0 decodes as 1899, 12, 30.
    const QDate d = calendarOf(value).date();
    year = d.year();
    month = d.month();
    day = d.day();
}

void decodeTime(double value, int& hour, int& min, int& sec, int& msec)
{
    // 0.75 decodes as 18:00:00.000, whatever the whole part is.
    const QTime t = calendarOf(value).time();
    hour = t.hour();
    min = t.minute();
    sec = t.second();
    msec = t.msec();
}

double nowDateTime() { return DateTimeToDouble(QDateTime::currentDateTime()); }

qint64 roundHalfEven(double value)
{
    // Casting a double outside the range of qint64 is undefined, so it is refused first, along
    // with NaN and the infinities. The upper bound is excluded because 2^63 does not fit; -2^63
    // does.
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        throw Exception(QStringLiteral("Недопустимая операция с плавающей точкой"));
    // nearbyint follows the current rounding mode, by default to the nearest with ties to even:
    // 2.5 gives 2 and 3.5 gives 4.
    return qint64(std::nearbyint(value));
}

QString floatToStr(double value) { return FloatToStr(value); }
// raw is the amount times 10000: 12500 is 1.25.
QString currToStr(qint64 raw) { return CurrToStr(Currency::fromRaw(raw)); }
QString dateToStr(double value) { return FormatDateTime(FormatSettings.ShortDateFormat, value); }
QString timeToStr(double value) { return FormatDateTime(FormatSettings.LongTimeFormat, value); }
QString dateTimeToStr(double value) { return FormatDateTime(QStringLiteral("c"), value); }
bool tryStrToInt64(const QString& text, qint64& result) { return TryStrToInt64(text, result); }
bool tryStrToFloat(const QString& text, double& result) { return TryStrToFloat(text, result); }

bool tryStrToDate(const QString& text, double& result)
{
    QDate d;
    if (!TryStrToDate(text, d))
        return false;
    result = DateToDouble(d);
    return true;
}

bool tryStrToTime(const QString& text, double& result)
{
    QTime t;
    if (!TryStrToTime(text, t))
        return false;
    result = TimeToDouble(t);
    return true;
}

bool tryStrToDateTime(const QString& text, double& result)
{
    QDateTime dt;
    if (!TryStrToDateTime(text, dt))
        return false;
    result = DateTimeToDouble(dt);
    return true;
}

QString formatFloat(const QString& format, double value) { return FormatFloat(format, value); }
QString formatDateTime(const QString& format, double value) { return FormatDateTime(format, value); }

namespace {

// The longest width, precision or index a format may give.
constexpr int MaxFormatWidth = 9999;

} // namespace

// Copies plain text through and replaces each specifier, made of a percent sign, an optional index
// with a colon, a minus, a width, a point with a precision, and a type letter. argIndex moves on
// through the arguments from one specifier to the next; arguments left over at the end are
// ignored.
QString formatText(const QString& format, const std::vector<Value>& args)
{
    QString out;
    size_t argIndex = 0;
    const int n = int(format.size());
    int k = 0;
    while (k < n) {
        const QChar c = format[k];
        if (c != u'%') {
            out += c;
            ++k;
            continue;
        }
        ++k;
        // A doubled percent sign prints one and takes no argument.
        if (k < n && format[k] == u'%') {
            out += u'%';
            ++k;
            continue;
        }
        // Returns false when no number stands at k, which lets the caller tell a missing number
        // from a written 0.
        auto number = [&](int& v) -> bool {
            if (k < n && format[k] == u'*') {
                ++k;
                if (argIndex >= args.size())
                    formatError(format);
                const qint64 given = toInt64(args[argIndex++]);
                if (given > MaxFormatWidth || given < -MaxFormatWidth)
                    formatError(format);
                v = int(given);
                return true;
            }
            bool any = false;
            v = 0;
            while (k < n && format[k].isDigit()) {
                // The limit is checked after each digit, so v never gets beyond 99999 and cannot
                // overflow however long the run of digits is.
                v = v * 10 + format[k].digitValue();
                // A width or precision that long is no format of a value.
                if (v > MaxFormatWidth)
                    formatError(format);
                ++k;
                any = true;
            }
            return any;
        };
        // -1 means not given.
        int width = -1, prec = -1, index = -1;
        bool left = false;
        {
            // Digits are an index only if a colon follows. In %5d none does, so k goes back to the
            // 5 and the width block below reads it again.
            const int save = k;
            int v;
            if (number(v) && k < n && format[k] == u':') {
                index = v;
                ++k;
            } else {
                k = save;
            }
        }
        // The index moves the counter itself, so later specifiers go on from there: "%1:s %s" over
        // a, b, c prints "b c".
        if (index >= 0)
            argIndex = size_t(index);
        if (k < n && format[k] == u'-') {
            left = true;
            ++k;
        }
        {
            int v;
            if (number(v))
                width = v;
        }
        if (k < n && format[k] == u'.') {
            ++k;
            int v;
            // A point without digits means precision 0, not the default.
            prec = number(v) ? v : 0;
        }
        // The format broke off before its type letter, as in "%5".
        if (k >= n)
            formatError(format);
        // Type letters work in either case.
        const QChar type = format[k].toLower();
        ++k;
        if (argIndex >= args.size())
            formatError(format);
        const Value& arg = args[argIndex++];
        QString text;
        switch (type.unicode()) {
        case u'd':
        case u'u': {
            // No conversion is tried: a value that is not integral raises the format error and is
            // not rounded.
            if (!arg.isIntegral())
                formatError(format);
            qint64 v = arg.i;
            // A negative number is printed as its low 32 bits: -1 gives 4294967295.
            if (type == u'u' && v < 0)
                v = qint64(quint32(v));
            // The magnitude is taken in unsigned arithmetic because the lowest qint64 has no
            // positive counterpart.
            QString digits = v < 0 ? QString::number(quint64(0) - quint64(v)) : QString::number(v);
            // Zeros are added before the sign, so %.4d of -7 prints -0007.
            if (prec > 0 && digits.size() < prec)
                digits = QString(prec - digits.size(), u'0') + digits;
            text = (v < 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case u'e': {
            if (!arg.isNumeric())
                formatError(format);
            // Without a precision 15 digits are used; a precision of 0 is raised to 1.
            text = FloatToStrF(toDouble(arg), TFloatFormat::ffExponent, prec < 0 ? 15 : std::max(prec, 1), 3);
            break;
        }
        case u'f':
        case u'n':
        case u'm': {
            if (!arg.isNumeric())
                formatError(format);
            const TFloatFormat ff = type == u'f' ? TFloatFormat::ffFixed
                : type == u'n' ? TFloatFormat::ffNumber : TFloatFormat::ffCurrency;
            // Two decimals by default, except for %m, which takes the number from the shared
            // format settings.
            const int digits = prec >= 0 ? prec : (type == u'm' ? FormatSettings.CurrencyDecimals : 2);
            text = FloatToStrF(toDouble(arg), ff, 18, digits);
            break;
        }
        case u'g': {
            if (!arg.isNumeric())
                formatError(format);
            // For %g a precision of 0 counts as not given.
            text = FloatToStrF(toDouble(arg), TFloatFormat::ffGeneral, prec <= 0 ? 15 : prec, 3);
            break;
        }
        case u'p': {
            // Padded to eight digits, so 255 prints 000000FF; a longer number is not cut.
            text = QString::number(quint64(arg.i), 16).toUpper().rightJustified(8, u'0');
            break;
        }
        case u's': {
            text = toStr(arg);
            // For text the precision is the greatest length: %.3s of "abcdef" prints "abc".
            if (prec >= 0 && text.size() > prec)
                text.truncate(prec);
            break;
        }
        case u'x': {
            if (!arg.isIntegral())
                formatError(format);
            // The value's own size decides the digits of a negative number: -1 prints 8 F's as an
            // Int and 16 as an Int64.
            text = QString::number(arg.tag == Tag::Int ? quint64(quint32(arg.i)) : quint64(arg.i), 16).toUpper();
            if (prec > 0 && text.size() < prec)
                text = QString(prec - text.size(), u'0') + text;
            break;
        }
        default:
            formatError(format);
        }
        // The width pads but does not cut: %5d of 7 gives four blanks and the 7, %-5d the 7 and
        // four blanks.
        if (width > text.size())
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}

// The conversions below rely on this to throw: the branches that end in it return no value.
void conversionError(Tag from, const QString& to)
{
    throw Exception(QStringLiteral("Невозможно преобразовать вариант типа (%1) в тип (%2)")
                        .arg(tagName(from), to));
}

qint64 toInt64(const Value& v)
{
    switch (v.tag) {
    case Tag::Int:
    case Tag::Int64:
        return v.i;
    case Tag::Empty:
        return 0;
    case Tag::Bool:
        // True is -1, as in Variant conversions; toBool takes any nonzero number back to true.
        return v.b ? -1 : 0;
    case Tag::Double:
    case Tag::Date:
        // A date is rounded like any number, so an afternoon goes to the next day: 45000.75 gives
        // 45001.
        return roundHalfEven(v.d);
    case Tag::Currency: {
        // Half to even in whole numbers, without passing through a double: raw 25000 (2.5) gives
        // 2, 35000 gives 4 and -35000 gives -4.
        const qint64 q = v.i / 10000, r = v.i % 10000;
        if (r > 5000 || (r == 5000 && (q & 1))) return q + 1;
        if (r < -5000 || (r == -5000 && (q & 1))) return q - 1;
        return q;
    }
    case Tag::Char:
    case Tag::String: {
        const QString s = v.tag == Tag::Char ? QString(QChar(v.ch)) : v.s;
        qint64 r;
        // The integer reading comes first because a double cannot hold every large qint64 exactly.
        if (tryStrToInt64(s, r))
            return r;
        double d;
        if (tryStrToFloat(s, d))
            return roundHalfEven(d);
        conversionError(Tag::String, QStringLiteral("Integer"));
    }
    case Tag::Set: {
        // Element b becomes bit b, so the set of 0 and 2 gives 5. Elements above 63 are not looked
        // at.
        qint64 r = 0;
        for (int b = 0; b < 64; ++b)
            if (v.set->bits.test(size_t(b)))
                r |= qint64(1) << b;
        return r;
    }
    default:
        // Null ends up here and throws, unlike Empty, which counts as 0.
        conversionError(v.tag, QStringLiteral("Integer"));
    }
}

double toDouble(const Value& v)
{
    switch (v.tag) {
    case Tag::Double:
    case Tag::Date:
        return v.d;
    case Tag::Int:
    case Tag::Int64:
        return double(v.i);
    case Tag::Empty:
        return 0;
    case Tag::Bool:
        return v.b ? -1 : 0;
    case Tag::Currency:
        return double(v.i) / 10000.0;
    case Tag::Char:
    case Tag::String: {
        const QString s = v.tag == Tag::Char ? QString(QChar(v.ch)) : v.s;
        double d;
        // A number is tried before a date; toDate tries a string the other way round, which
        // matters for text that reads as both.
        if (tryStrToFloat(s, d))
            return d;
        if (tryStrToDateTime(s, d))
            return d;
        conversionError(Tag::String, QStringLiteral("Double"));
    }
    default:
        conversionError(v.tag, QStringLiteral("Double"));
    }
}

qint64 toCurrencyRaw(const Value& v)
{
    switch (v.tag) {
    case Tag::Currency:
        return v.i;
    case Tag::Int:
    case Tag::Int64:
        return Currency::fromInt(v.i).raw();
    case Tag::Empty:
        return 0;
    default: {
        // Stays outside the try so that a value that is no number keeps its own conversion error;
        // only a failure of fromDouble is reported as an overflow.
        const double d = toDouble(v);
        try {
            return Currency::fromDouble(d).raw();
        } catch (const std::exception&) {
            throw Exception(QStringLiteral("Переполнение при преобразовании в тип Currency"));
        }
    }
    }
}

double toDate(const Value& v)
{
    if (v.tag == Tag::String) {
        double d;
        if (tryStrToDateTime(v.s, d))
            return d;
        if (tryStrToFloat(v.s, d))
            return d;
        conversionError(Tag::String, QStringLiteral("Date"));
    }
    if (v.tag == Tag::Null || v.tag == Tag::Object || v.tag == Tag::Array)
        conversionError(v.tag, QStringLiteral("Date"));
    return toDouble(v);
}

bool toBool(const Value& v)
{
    switch (v.tag) {
    case Tag::Bool:
        return v.b;
    case Tag::Empty:
        return false;
    case Tag::Int:
    case Tag::Int64:
    case Tag::Currency:
        // For Currency this tests the raw count, so 0.0001 is already true.
        return v.i != 0;
    case Tag::Double:
    case Tag::Date:
        return v.d != 0;
    case Tag::Char:
    case Tag::String: {
        // Blanks around the word are allowed and case does not matter. Other text must be a
        // number, so "0" is false, "2" is true and "yes" throws.
        const QString s = (v.tag == Tag::Char ? QString(QChar(v.ch)) : v.s).trimmed();
        if (s.compare(QStringLiteral("true"), Qt::CaseInsensitive) == 0)
            return true;
        if (s.compare(QStringLiteral("false"), Qt::CaseInsensitive) == 0)
            return false;
        double d;
        if (tryStrToFloat(s, d))
            return d != 0;
        conversionError(Tag::String, QStringLiteral("Boolean"));
    }
    default:
        conversionError(v.tag, QStringLiteral("Boolean"));
    }
}

char16_t toChar(const Value& v)
{
    switch (v.tag) {
    case Tag::Char:
        return v.ch;
    case Tag::String:
        return v.s.isEmpty() ? u'\0' : v.s[0].unicode();
    case Tag::Empty:
        return u'\0';
    case Tag::Int:
    case Tag::Int64:
        // Keeps the low 16 bits: 65 gives A, and so does 65601.
        return char16_t(v.i);
    default:
        // Other kinds give the first character of their text, so True gives T; a kind without a
        // text throws from toStr.
        return toStr(v).isEmpty() ? u'\0' : toStr(v)[0].unicode();
    }
}

QString toStr(const Value& v)
{
    switch (v.tag) {
    case Tag::String:
        return v.s;
    case Tag::Char:
        return QString(QChar(v.ch));
    case Tag::Empty:
        return QString();
    case Tag::Int:
    case Tag::Int64:
        return QString::number(v.i);
    case Tag::Double:
        return floatToStr(v.d);
    case Tag::Currency:
        return currToStr(v.i);
    case Tag::Date:
        return dateTimeToStr(v.d);
    case Tag::Bool:
        return v.b ? QStringLiteral("True") : QStringLiteral("False");
    default:
        // Null, objects, arrays and sets have no text here and throw; varToStr is the lenient
        // variant.
        conversionError(v.tag, QStringLiteral("String"));
    }
}

QString varToStr(const Value& v)
{
    if (v.tag == Tag::Null)
        return QString();
    // An object reads as its C++ class name, not the script's name for it; nil reads as empty.
    if (v.tag == Tag::Object)
        return v.o.ptr ? QString::fromLatin1(v.o.ptr->metaObject()->className()) : QString();
    // These kinds would throw in toStr, so they are answered before it is called.
    if (v.tag == Tag::Array || v.tag == Tag::Set || v.tag == Tag::Proc || v.tag == Tag::Ref)
        return QString();
    return toStr(v);
}

} // namespace fs
