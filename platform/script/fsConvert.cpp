#include "platform/script/fsConvert.h"

#include "core/Currency.h"
#include "core/Exception.h"

#include <QDate>
#include <QTime>
#include <cmath>
#include <cstdio>

namespace fs {

namespace {

constexpr qint64 DateDelta = 2415019; // Julian day of 1899-12-30
constexpr double MsPerDay = 86400000.0;

const QString LongMonthNames[12] = {
    QStringLiteral("Январь"), QStringLiteral("Февраль"), QStringLiteral("Март"),
    QStringLiteral("Апрель"), QStringLiteral("Май"), QStringLiteral("Июнь"),
    QStringLiteral("Июль"), QStringLiteral("Август"), QStringLiteral("Сентябрь"),
    QStringLiteral("Октябрь"), QStringLiteral("Ноябрь"), QStringLiteral("Декабрь")};
const QString ShortMonthNames[12] = {
    QStringLiteral("янв"), QStringLiteral("фев"), QStringLiteral("мар"), QStringLiteral("апр"),
    QStringLiteral("май"), QStringLiteral("июн"), QStringLiteral("июл"), QStringLiteral("авг"),
    QStringLiteral("сен"), QStringLiteral("окт"), QStringLiteral("ноя"), QStringLiteral("дек")};
// Sunday first, as the platform's DayOfWeek counts.
const QString LongDayNames[7] = {
    QStringLiteral("воскресенье"), QStringLiteral("понедельник"), QStringLiteral("вторник"),
    QStringLiteral("среда"), QStringLiteral("четверг"), QStringLiteral("пятница"),
    QStringLiteral("суббота")};
const QString ShortDayNames[7] = {
    QStringLiteral("Вс"), QStringLiteral("Пн"), QStringLiteral("Вт"), QStringLiteral("Ср"),
    QStringLiteral("Чт"), QStringLiteral("Пт"), QStringLiteral("Сб")};

QString twoDigits(int v) { return QString::number(v).rightJustified(2, u'0'); }

// Digits of |value| rounded to `decimals` places, half away from zero on the decimal expansion.
void fixedDigits(double value, int decimals, QString& intPart, QString& fracPart)
{
    if (decimals > 30)
        decimals = 30;
    char buf[512];
    std::snprintf(buf, sizeof buf, "%.*f", decimals + 20, std::fabs(value));
    QByteArray text(buf);
    const int dot = int(text.indexOf('.'));
    QByteArray ip = text.left(dot);
    QByteArray fp = text.mid(dot + 1);
    const bool up = fp.size() > decimals && fp[decimals] >= '5';
    fp.truncate(decimals);
    if (up) {
        int k = int(fp.size()) - 1;
        bool carry = true;
        for (; k >= 0 && carry; --k) {
            if (fp[k] == '9') {
                fp[k] = '0';
            } else {
                fp[k] = char(fp[k] + 1);
                carry = false;
            }
        }
        for (k = int(ip.size()) - 1; k >= 0 && carry; --k) {
            if (ip[k] == '9') {
                ip[k] = '0';
            } else {
                ip[k] = char(ip[k] + 1);
                carry = false;
            }
        }
        if (carry)
            ip.prepend('1');
    }
    intPart = QString::fromLatin1(ip);
    fracPart = QString::fromLatin1(fp);
}

[[noreturn]] void formatError(const QString& format)
{
    throw Exception(QStringLiteral("Формат '%1' неверен или несовместим с аргументом").arg(format));
}

QString insertThousands(const QString& digits, QChar sep)
{
    QString out;
    const int n = int(digits.size());
    for (int k = 0; k < n; ++k) {
        out += digits[k];
        const int rest = n - k - 1;
        if (rest > 0 && rest % 3 == 0)
            out += sep;
    }
    return out;
}

} // namespace

const FormatSettings& formatSettings()
{
    static const FormatSettings settings;
    return settings;
}

double dateTimeFromQt(const QDateTime& dt)
{
    if (!dt.isValid())
        return 0;
    const double days = double(dt.date().toJulianDay() - DateDelta);
    const double frac = double(dt.time().msecsSinceStartOfDay()) / MsPerDay;
    return days >= 0 ? days + frac : days - frac;
}

QDateTime dateTimeToQt(double value)
{
    const double whole = std::trunc(value);
    qint64 ms = qint64(std::llround(std::fabs(value - whole) * MsPerDay));
    qint64 days = qint64(whole);
    if (ms >= qint64(MsPerDay)) {
        ms -= qint64(MsPerDay);
        days += value < 0 ? -1 : 1;
    }
    return QDateTime(QDate::fromJulianDay(days + DateDelta), QTime::fromMSecsSinceStartOfDay(int(ms)));
}

bool tryEncodeDate(int year, int month, int day, double& result)
{
    if (year < 1 || year > 9999)
        return false;
    const QDate d(year, month, day);
    if (!d.isValid())
        return false;
    result = double(d.toJulianDay() - DateDelta);
    return true;
}

bool tryEncodeTime(int hour, int min, int sec, int msec, double& result)
{
    if (hour < 0 || hour > 23 || min < 0 || min > 59 || sec < 0 || sec > 59 || msec < 0 || msec > 999)
        return false;
    result = (((hour * 60.0 + min) * 60.0 + sec) * 1000.0 + msec) / MsPerDay;
    return true;
}

void decodeDate(double value, int& year, int& month, int& day)
{
    const QDate d = dateTimeToQt(value).date();
    year = d.year();
    month = d.month();
    day = d.day();
}

void decodeTime(double value, int& hour, int& min, int& sec, int& msec)
{
    const QTime t = dateTimeToQt(value).time();
    hour = t.hour();
    min = t.minute();
    sec = t.second();
    msec = t.msec();
}

double nowDateTime() { return dateTimeFromQt(QDateTime::currentDateTime()); }

qint64 roundHalfEven(double value)
{
    if (!std::isfinite(value) || value >= 9223372036854775808.0 || value < -9223372036854775808.0)
        throw Exception(QStringLiteral("Недопустимая операция с плавающей точкой"));
    return qint64(std::nearbyint(value));
}

QString floatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    if (value == 0)
        return QStringLiteral("0");
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    // buf: [-]d.ddddddddddddddde[+-]xx
    QString text = QString::fromLatin1(buf);
    const bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);
    const int e = int(text.indexOf(u'e'));
    const int exponent = text.mid(e + 1).toInt();
    QString digits = text.left(e);
    digits.remove(u'.');
    while (digits.size() > 1 && digits.endsWith(u'0'))
        digits.chop(1);
    const QChar dec = formatSettings().decimalSeparator;
    QString out;
    if (exponent >= 15 || exponent < -5) {
        out = digits.left(1);
        if (digits.size() > 1)
            out += dec + digits.mid(1);
        out += u'E' + QString::number(exponent);
    } else if (exponent < 0) {
        out = QStringLiteral("0") + dec + QString(-exponent - 1, u'0') + digits;
    } else {
        if (digits.size() <= exponent + 1) {
            out = digits + QString(exponent + 1 - digits.size(), u'0');
        } else {
            out = digits.left(exponent + 1) + dec + digits.mid(exponent + 1);
        }
    }
    return negative ? u'-' + out : out;
}

QString currToStr(qint64 raw)
{
    QString text = Currency::fromRaw(raw).toString();
    text.replace(u'.', formatSettings().decimalSeparator);
    return text;
}

QString dateToStr(double value) { return formatDateTime(formatSettings().shortDateFormat, value); }
QString timeToStr(double value) { return formatDateTime(formatSettings().longTimeFormat, value); }

QString dateTimeToStr(double value)
{
    QString text = dateToStr(value);
    if (value - std::trunc(value) != 0)
        text += u' ' + timeToStr(value);
    return text;
}

bool tryStrToInt64(const QString& text, qint64& result)
{
    const QString t = text.trimmed();
    int p = 0;
    bool negative = false;
    if (p < t.size() && (t[p] == u'-' || t[p] == u'+')) {
        negative = t[p] == u'-';
        ++p;
    }
    int base = 10;
    if (p < t.size() && t[p] == u'$') {
        base = 16;
        ++p;
    } else if (p + 1 < t.size() && t[p] == u'0' && (t[p + 1] == u'x' || t[p + 1] == u'X')) {
        base = 16;
        p += 2;
    }
    if (p >= t.size())
        return false;
    quint64 acc = 0;
    const quint64 limit = negative ? quint64(INT64_MAX) + 1 : quint64(INT64_MAX);
    for (; p < t.size(); ++p) {
        const char16_t c = t[p].unicode();
        int digit;
        if (c >= u'0' && c <= u'9')
            digit = c - u'0';
        else if (base == 16 && c >= u'a' && c <= u'f')
            digit = c - u'a' + 10;
        else if (base == 16 && c >= u'A' && c <= u'F')
            digit = c - u'A' + 10;
        else
            return false;
        if (acc > (limit - quint64(digit)) / quint64(base))
            return false;
        acc = acc * quint64(base) + quint64(digit);
    }
    result = negative ? qint64(0 - acc) : qint64(acc);
    return true;
}

bool tryStrToFloat(const QString& text, double& result)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return false;
    const QChar dec = formatSettings().decimalSeparator;
    QByteArray ascii;
    ascii.reserve(t.size());
    bool seenDigit = false;
    for (qsizetype k = 0; k < t.size(); ++k) {
        const QChar c = t[k];
        if (c.isDigit() && c.unicode() < 128) {
            seenDigit = true;
            ascii += char(c.unicode());
        } else if (c == dec) {
            ascii += '.';
        } else if (c == u'e' || c == u'E' || c == u'+' || c == u'-') {
            ascii += char(c.unicode());
        } else {
            return false;
        }
    }
    if (!seenDigit)
        return false;
    char* end = nullptr;
    const double v = std::strtod(ascii.constData(), &end);
    if (end != ascii.constData() + ascii.size())
        return false;
    result = v;
    return true;
}

namespace {

// Order of day, month and year in the short date format: "dmy", "mdy" or "ymd".
QString dateOrder()
{
    QString order;
    for (const QChar c : formatSettings().shortDateFormat) {
        const QChar l = c.toLower();
        if ((l == u'd' || l == u'm' || l == u'y') && !order.contains(l))
            order += l;
    }
    return order.size() == 3 ? order : QStringLiteral("dmy");
}

bool scanNumber(const QString& t, int& p, int& value, int& digits)
{
    digits = 0;
    value = 0;
    while (p < t.size() && t[p].isDigit() && t[p].unicode() < 128) {
        value = value * 10 + (t[p].unicode() - u'0');
        ++digits;
        ++p;
        if (digits > 9)
            return false;
    }
    return digits > 0;
}

bool scanDate(const QString& t, int& p, double& result)
{
    const QChar sep = formatSettings().dateSeparator;
    int n[3];
    int nd[3];
    int count = 0;
    while (count < 3) {
        if (!scanNumber(t, p, n[count], nd[count]))
            return false;
        ++count;
        if (count < 3 && p < t.size() && (t[p] == sep || t[p] == u'/'))
            ++p;
        else
            break;
    }
    int year, month, day;
    const QString order = dateOrder();
    const int currentYear = QDate::currentDate().year();
    if (count == 2) {
        year = currentYear;
        if (order == u"mdy") { month = n[0]; day = n[1]; }
        else if (order == u"ymd") { month = n[0]; day = n[1]; }
        else { day = n[0]; month = n[1]; }
    } else if (count == 3) {
        int yi = order.indexOf(u'y'), mi = order.indexOf(u'm'), di = order.indexOf(u'd');
        year = n[yi];
        month = n[mi];
        day = n[di];
        if (nd[yi] <= 2) {
            // Two-digit years fall within 50 years of now.
            year += currentYear / 100 * 100;
            if (year < currentYear - 50)
                year += 100;
            else if (year > currentYear + 50)
                year -= 100;
        }
    } else {
        return false;
    }
    return tryEncodeDate(year, month, day, result);
}

bool scanTime(const QString& t, int& p, double& result)
{
    const QChar sep = formatSettings().timeSeparator;
    int h, m = 0, s = 0, ms = 0, digits;
    if (!scanNumber(t, p, h, digits))
        return false;
    if (p < t.size() && (t[p] == sep || t[p] == u':')) {
        ++p;
        if (!scanNumber(t, p, m, digits))
            return false;
        if (p < t.size() && (t[p] == sep || t[p] == u':')) {
            ++p;
            if (!scanNumber(t, p, s, digits))
                return false;
            if (p < t.size() && (t[p] == u'.' || t[p] == formatSettings().decimalSeparator)) {
                ++p;
                if (!scanNumber(t, p, ms, digits) || digits > 3)
                    return false;
            }
        }
    } else {
        return false;
    }
    while (p < t.size() && t[p].isSpace())
        ++p;
    const QString rest = t.mid(p).toUpper();
    if (rest == u"AM" || rest == u"PM") {
        if (h > 12)
            return false;
        if (rest == u"PM" && h < 12)
            h += 12;
        else if (rest == u"AM" && h == 12)
            h = 0;
        p = int(t.size());
    }
    return tryEncodeTime(h, m, s, ms, result);
}

} // namespace

bool tryStrToDate(const QString& text, double& result)
{
    const QString t = text.trimmed();
    int p = 0;
    return scanDate(t, p, result) && p == t.size();
}

bool tryStrToTime(const QString& text, double& result)
{
    const QString t = text.trimmed();
    int p = 0;
    return scanTime(t, p, result) && p == t.size();
}

bool tryStrToDateTime(const QString& text, double& result)
{
    const QString t = text.trimmed();
    int p = 0;
    double date = 0, time = 0;
    if (!scanDate(t, p, date)) {
        p = 0;
        if (!scanTime(t, p, time) || p != t.size())
            return false;
        result = time;
        return true;
    }
    while (p < t.size() && t[p].isSpace())
        ++p;
    if (p < t.size() && !(scanTime(t, p, time) && p == t.size()))
        return false;
    result = date >= 0 ? date + time : date - time;
    return true;
}

QString formatFloat(const QString& format, double value)
{
    if (format.isEmpty())
        return floatToStr(value);
    if (!std::isfinite(value))
        return floatToStr(value);
    // Sections: positive;negative;zero.
    QStringList sections;
    {
        QString cur;
        QChar quote;
        for (const QChar c : format) {
            if (!quote.isNull()) {
                if (c == quote)
                    quote = QChar();
                cur += c;
            } else if (c == u'"' || c == u'\'') {
                quote = c;
                cur += c;
            } else if (c == u';') {
                sections << cur;
                cur.clear();
            } else {
                cur += c;
            }
        }
        sections << cur;
    }
    QString section = sections[0];
    bool useSign = true;
    if (value < 0 && sections.size() > 1 && !sections[1].isEmpty()) {
        section = sections[1];
        useSign = false;
    }

    // Scan the section's placeholders.
    int intPlaces = 0, intZeroFrom = -1, fracPlaces = 0, fracZeros = 0, expDigits = 0;
    bool thousands = false, inFrac = false, sci = false, expPlus = false;
    {
        QChar quote;
        for (int k = 0; k < section.size(); ++k) {
            const QChar c = section[k];
            if (!quote.isNull()) { if (c == quote) quote = QChar(); continue; }
            if (c == u'"' || c == u'\'') { quote = c; continue; }
            if (sci) continue;
            if (c == u'0' || c == u'#') {
                if (inFrac) {
                    ++fracPlaces;
                    if (c == u'0') fracZeros = fracPlaces;
                } else {
                    if (c == u'0' && intZeroFrom < 0) intZeroFrom = intPlaces;
                    ++intPlaces;
                }
            } else if (c == u'.' && !inFrac) {
                inFrac = true;
            } else if (c == u',' && !inFrac) {
                thousands = true;
            } else if ((c == u'E' || c == u'e') && k + 1 < section.size()
                       && (section[k + 1] == u'+' || section[k + 1] == u'-')) {
                sci = true;
                expPlus = section[k + 1] == u'+';
                for (int j = k + 2; j < section.size() && section[j] == u'0'; ++j)
                    ++expDigits;
            }
        }
    }
    const int minInt = intZeroFrom < 0 ? 0 : intPlaces - intZeroFrom;

    QString intDigits, fracDigits, expText;
    double a = std::fabs(value);
    if (sci) {
        int exponent = 0;
        const int lead = intPlaces > 0 ? intPlaces : 1;
        if (a != 0) {
            exponent = int(std::floor(std::log10(a))) - (lead - 1);
            a = a / std::pow(10.0, exponent);
            fixedDigits(a, fracPlaces, intDigits, fracDigits);
            if (intDigits.size() > lead) {
                ++exponent;
                a = std::fabs(value) / std::pow(10.0, exponent);
                fixedDigits(a, fracPlaces, intDigits, fracDigits);
            }
        } else {
            fixedDigits(0, fracPlaces, intDigits, fracDigits);
        }
        QString e = QString::number(std::abs(exponent)).rightJustified(expDigits, u'0');
        expText = (exponent < 0 ? QStringLiteral("-") : (expPlus ? QStringLiteral("+") : QString())) + e;
    } else {
        fixedDigits(a, fracPlaces, intDigits, fracDigits);
    }
    while (fracDigits.size() > fracZeros && fracDigits.endsWith(u'0'))
        fracDigits.chop(1);
    if (intDigits == u"0")
        intDigits.clear();
    bool isZero = intDigits.isEmpty();
    for (const QChar d : fracDigits)
        if (d != u'0')
            isZero = false;
    if (isZero && sections.size() > 2 && !sections[2].isEmpty() && section != sections[2])
        return formatFloat(sections[2], 0);
    if (intDigits.size() < minInt)
        intDigits = QString(minInt - intDigits.size(), u'0') + intDigits;

    const FormatSettings& fs = formatSettings();
    QString out;
    if (value < 0 && useSign && !isZero)
        out += u'-';
    // Emit: integer placeholders take digits right-aligned; the extra leading digits go with the
    // first placeholder.
    int intIndex = 0;
    int digitPos = 0;
    const int extra = int(intDigits.size()) - intPlaces;
    auto emitDigit = [&](QChar d) {
        out += d;
        ++digitPos;
        const int rest = int(intDigits.size()) - digitPos;
        if (thousands && rest > 0 && rest % 3 == 0)
            out += fs.thousandSeparator;
    };
    inFrac = false;
    int fracIndex = 0;
    bool pointDone = false;
    QChar quote;
    for (int k = 0; k < section.size(); ++k) {
        const QChar c = section[k];
        if (!quote.isNull()) {
            if (c == quote) quote = QChar();
            else out += c;
            continue;
        }
        if (c == u'"' || c == u'\'') { quote = c; continue; }
        if (sci && (c == u'E' || c == u'e') && k + 1 < section.size()
            && (section[k + 1] == u'+' || section[k + 1] == u'-')) {
            out += QChar(u'E');
            out += expText;
            k += 1;
            while (k + 1 < section.size() && section[k + 1] == u'0')
                ++k;
            continue;
        }
        if (c == u'0' || c == u'#') {
            if (!inFrac) {
                if (intIndex == 0 && extra > 0)
                    for (int j = 0; j < extra; ++j)
                        emitDigit(intDigits[j]);
                const int slot = intIndex - (intPlaces - int(intDigits.size()));
                if (slot >= 0 && slot < intDigits.size() && (extra <= 0 || slot >= extra))
                    emitDigit(intDigits[slot]);
                ++intIndex;
            } else {
                if (fracIndex < fracDigits.size())
                    out += fracDigits[fracIndex];
                ++fracIndex;
            }
            continue;
        }
        if (c == u'.' && !inFrac) {
            if (intPlaces == 0 && extra > 0)
                for (int j = 0; j < extra; ++j)
                    emitDigit(intDigits[j]);
            inFrac = true;
            if (!fracDigits.isEmpty()) {
                out += fs.decimalSeparator;
                pointDone = true;
            }
            continue;
        }
        if (c == u',')
            continue;
        out += c;
    }
    if (!inFrac && intPlaces == 0 && extra > 0 && digitPos == 0)
        for (int j = 0; j < extra; ++j)
            emitDigit(intDigits[j]);
    Q_UNUSED(pointDone);
    return out;
}

QString formatDateTime(const QString& format, double value)
{
    int year, month, day, hour, minute, second, msec;
    decodeDate(value, year, month, day);
    decodeTime(value, hour, minute, second, msec);
    const FormatSettings& fs = formatSettings();
    const QString f = format.isEmpty() ? QStringLiteral("c") : format;
    QString out;
    bool lastWasHour = false;
    bool useAmPm = false;
    {
        const QString u = f.toUpper();
        useAmPm = u.contains(QStringLiteral("AM/PM")) || u.contains(QStringLiteral("A/P"))
            || u.contains(QStringLiteral("AMPM"));
    }
    const int dow = QDate(year, month, day).dayOfWeek() % 7; // Sunday 0
    int k = 0;
    const int n = int(f.size());
    auto count = [&](QChar c) {
        int m = 0;
        while (k + m < n && f[k + m].toLower() == c)
            ++m;
        return m;
    };
    while (k < n) {
        const QChar c = f[k];
        const QChar l = c.toLower();
        if (c == u'"' || c == u'\'') {
            int e = int(f.indexOf(c, k + 1));
            if (e < 0) e = n;
            out += f.mid(k + 1, e - k - 1);
            k = e + 1;
            continue;
        }
        if (l == u'd') {
            const int m = count(u'd');
            k += m;
            if (m == 1) out += QString::number(day);
            else if (m == 2) out += twoDigits(day);
            else if (m == 3) out += ShortDayNames[dow];
            else if (m == 4) out += LongDayNames[dow];
            else if (m == 5) out += formatDateTime(fs.shortDateFormat, value);
            else out += QString::number(day) + u' ' + LongMonthNames[month - 1] + u' ' + QString::number(year);
            lastWasHour = false;
            continue;
        }
        if (l == u'm') {
            const int m = count(u'm');
            k += m;
            if (lastWasHour && m <= 2) {
                out += m == 1 ? QString::number(minute) : twoDigits(minute);
            } else if (m == 1) out += QString::number(month);
            else if (m == 2) out += twoDigits(month);
            else if (m == 3) out += ShortMonthNames[month - 1];
            else out += LongMonthNames[month - 1];
            lastWasHour = false;
            continue;
        }
        if (l == u'y') {
            const int m = count(u'y');
            k += m;
            out += m <= 2 ? twoDigits(year % 100) : QString::number(year).rightJustified(4, u'0');
            lastWasHour = false;
            continue;
        }
        if (l == u'h') {
            const int m = count(u'h');
            k += m;
            int h = hour;
            if (useAmPm) { h = hour % 12; if (h == 0) h = 12; }
            out += m == 1 ? QString::number(h) : twoDigits(h);
            lastWasHour = true;
            continue;
        }
        if (l == u'n') {
            const int m = count(u'n');
            k += m;
            out += m == 1 ? QString::number(minute) : twoDigits(minute);
            lastWasHour = false;
            continue;
        }
        if (l == u's') {
            const int m = count(u's');
            k += m;
            out += m == 1 ? QString::number(second) : twoDigits(second);
            lastWasHour = false;
            continue;
        }
        if (l == u'z') {
            const int m = count(u'z');
            k += m;
            out += m == 1 ? QString::number(msec) : QString::number(msec).rightJustified(3, u'0');
            continue;
        }
        if (l == u'c') {
            ++k;
            out += formatDateTime(fs.shortDateFormat, value);
            if (hour || minute || second || msec)
                out += u' ' + formatDateTime(fs.longTimeFormat, value);
            continue;
        }
        if (l == u't') {
            const int m = count(u't');
            k += m;
            out += formatDateTime(m == 1 ? QStringLiteral("hh:nn") : fs.longTimeFormat, value);
            continue;
        }
        if (l == u'a') {
            const QString rest = f.mid(k, 5).toUpper();
            if (rest.startsWith(QStringLiteral("AM/PM"))) {
                out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
                k += 5;
                continue;
            }
            if (rest.startsWith(QStringLiteral("A/P"))) {
                out += hour < 12 ? QStringLiteral("A") : QStringLiteral("P");
                k += 3;
                continue;
            }
            if (rest.startsWith(QStringLiteral("AMPM"))) {
                out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
                k += 4;
                continue;
            }
        }
        if (c == u'/') { out += fs.dateSeparator; ++k; continue; }
        if (c == u':') { out += fs.timeSeparator; ++k; continue; }
        out += c;
        ++k;
    }
    return out;
}

QString formatText(const QString& format, const std::vector<Value>& args)
{
    const FormatSettings& fs = formatSettings();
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
        if (k < n && format[k] == u'%') {
            out += u'%';
            ++k;
            continue;
        }
        auto number = [&](int& v) -> bool {
            if (k < n && format[k] == u'*') {
                ++k;
                if (argIndex >= args.size())
                    formatError(format);
                v = int(toInt64(args[argIndex++]));
                return true;
            }
            bool any = false;
            v = 0;
            while (k < n && format[k].isDigit()) {
                v = v * 10 + format[k].digitValue();
                ++k;
                any = true;
            }
            return any;
        };
        int width = -1, prec = -1, index = -1;
        bool left = false;
        {
            const int save = k;
            int v;
            if (number(v) && k < n && format[k] == u':') {
                index = v;
                ++k;
            } else {
                k = save;
            }
        }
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
            prec = number(v) ? v : 0;
        }
        if (k >= n)
            formatError(format);
        const QChar type = format[k].toLower();
        ++k;
        if (argIndex >= args.size())
            formatError(format);
        const Value& arg = args[argIndex++];
        QString text;
        switch (type.unicode()) {
        case u'd':
        case u'u': {
            if (!arg.isIntegral())
                formatError(format);
            qint64 v = arg.i;
            if (type == u'u' && v < 0)
                v = qint64(quint32(v));
            QString digits = v < 0 ? QString::number(quint64(0) - quint64(v)) : QString::number(v);
            if (prec > 0 && digits.size() < prec)
                digits = QString(prec - digits.size(), u'0') + digits;
            text = (v < 0 ? QStringLiteral("-") : QString()) + digits;
            break;
        }
        case u'e': {
            if (!arg.isNumeric())
                formatError(format);
            const int p = prec < 0 ? 15 : (prec == 0 ? 1 : prec);
            char buf[64];
            std::snprintf(buf, sizeof buf, "%.*E", p - 1, toDouble(arg));
            QString t = QString::fromLatin1(buf);
            const int e = int(t.indexOf(u'E'));
            QString exp = t.mid(e + 2).rightJustified(3, u'0');
            t = t.left(e + 2) + exp;
            t.replace(u'.', fs.decimalSeparator);
            text = t;
            break;
        }
        case u'f':
        case u'n':
        case u'm': {
            if (!arg.isNumeric())
                formatError(format);
            const double v = toDouble(arg);
            const int p = prec < 0 ? 2 : prec;
            QString ip, fp;
            fixedDigits(v, p, ip, fp);
            if (type != u'f')
                ip = insertThousands(ip, fs.thousandSeparator);
            text = ip;
            if (!fp.isEmpty())
                text += fs.decimalSeparator + fp;
            bool zero = true;
            for (const QChar d : ip + fp)
                if (d.isDigit() && d != u'0')
                    zero = false;
            if (v < 0 && !zero)
                text = u'-' + text;
            if (type == u'm')
                text += u' ' + fs.currencyString;
            break;
        }
        case u'g': {
            if (!arg.isNumeric())
                formatError(format);
            text = floatToStr(toDouble(arg));
            break;
        }
        case u'p': {
            text = QString::number(quint64(arg.i), 16).toUpper().rightJustified(8, u'0');
            break;
        }
        case u's': {
            text = toStr(arg);
            if (prec >= 0 && text.size() > prec)
                text.truncate(prec);
            break;
        }
        case u'x': {
            if (!arg.isIntegral())
                formatError(format);
            text = QString::number(arg.tag == Tag::Int ? quint64(quint32(arg.i)) : quint64(arg.i), 16).toUpper();
            if (prec > 0 && text.size() < prec)
                text = QString(prec - text.size(), u'0') + text;
            break;
        }
        default:
            formatError(format);
        }
        if (width > text.size())
            text = left ? text.leftJustified(width) : text.rightJustified(width);
        out += text;
    }
    return out;
}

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
        return v.b ? -1 : 0;
    case Tag::Double:
    case Tag::Date:
        return roundHalfEven(v.d);
    case Tag::Currency: {
        const qint64 q = v.i / 10000, r = v.i % 10000;
        if (r > 5000 || (r == 5000 && (q & 1))) return q + 1;
        if (r < -5000 || (r == -5000 && (q & 1))) return q - 1;
        return q;
    }
    case Tag::Char:
    case Tag::String: {
        const QString s = v.tag == Tag::Char ? QString(QChar(v.ch)) : v.s;
        qint64 r;
        if (tryStrToInt64(s, r))
            return r;
        double d;
        if (tryStrToFloat(s, d))
            return roundHalfEven(d);
        conversionError(Tag::String, QStringLiteral("Integer"));
    }
    case Tag::Set: {
        qint64 r = 0;
        for (int b = 0; b < 64; ++b)
            if (v.set->bits.test(size_t(b)))
                r |= qint64(1) << b;
        return r;
    }
    default:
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
        return v.i != 0;
    case Tag::Double:
    case Tag::Date:
        return v.d != 0;
    case Tag::Char:
    case Tag::String: {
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
        return char16_t(v.i);
    default:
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
        conversionError(v.tag, QStringLiteral("String"));
    }
}

QString varToStr(const Value& v)
{
    if (v.tag == Tag::Null)
        return QString();
    if (v.tag == Tag::Object)
        return v.o.ptr ? QString::fromLatin1(v.o.ptr->metaObject()->className()) : QString();
    if (v.tag == Tag::Array || v.tag == Tag::Set || v.tag == Tag::Proc || v.tag == Tag::Ref)
        return QString();
    return toStr(v);
}

} // namespace fs
