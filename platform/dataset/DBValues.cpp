#include "platform/dataset/DBValues.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <cstdio>

namespace {

const qint64 DayZeroJulian = QDate(1899, 12, 30).toJulianDay();

} // namespace

qint64 DateToStoredMs(const QDate& value)
{
    return (value.toJulianDay() - DayZeroJulian) * MSecsPerDay;
}

qint64 TimeToStoredMs(const QTime& value)
{
    return value.isValid() ? value.msecsSinceStartOfDay() : 0;
}

qint64 DateTimeToStoredMs(const QDateTime& value)
{
    return DateToStoredMs(value.date()) + TimeToStoredMs(value.time());
}

QDate StoredMsToDate(qint64 ms)
{
    qint64 days = ms / MSecsPerDay;
    if (ms % MSecsPerDay < 0)
        --days;
    return QDate::fromJulianDay(days + DayZeroJulian);
}

QTime StoredMsToTime(qint64 ms)
{
    qint64 rest = ms % MSecsPerDay;
    if (rest < 0)
        rest += MSecsPerDay;
    return QTime::fromMSecsSinceStartOfDay(int(rest));
}

QDateTime StoredMsToDateTime(qint64 ms)
{
    return QDateTime(StoredMsToDate(ms), StoredMsToTime(ms));
}

char16_t FoldDBChar(char16_t c)
{
    if (c < 0x80)
        return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c;
    if (c >= 0x410 && c <= 0x42F)
        return char16_t(c + 32);
    if (c == 0x401 || c == 0x451)   // Ё ё sort with Е е
        return 0x435;
    if (c >= 0x430 && c <= 0x44F)
        return c;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

int CompareDBText(QStringView a, QStringView b, bool caseInsensitive)
{
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t* pa = a.utf16();
    const char16_t* pb = b.utf16();
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i])
            continue;
        const char16_t fa = FoldDBChar(pa[i]);
        const char16_t fb = FoldDBChar(pb[i]);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (a.size() != b.size())
        return a.size() < b.size() ? -1 : 1;
    if (caseInsensitive)
        return 0;
    // Equal without case: lower case first, then by code (Ё after Е).
    for (qsizetype i = 0; i < n; ++i) {
        if (pa[i] == pb[i])
            continue;
        const bool la = QChar::isLower(pa[i]);
        const bool lb = QChar::isLower(pb[i]);
        if (la != lb)
            return la ? -1 : 1;
        return pa[i] < pb[i] ? -1 : 1;
    }
    return 0;
}

bool DBTextStartsWith(QStringView text, QStringView prefix, bool caseInsensitive)
{
    if (prefix.size() > text.size())
        return false;
    return CompareDBText(text.left(prefix.size()), prefix, caseInsensitive) == 0;
}

bool DBTextLike(QStringView text, QStringView pattern, bool caseInsensitive)
{
    // Iterative wildcard match with backtracking to the last %.
    qsizetype t = 0, p = 0, starP = -1, starT = 0;
    auto same = [&](char16_t a, char16_t b) {
        return a == b || (caseInsensitive && FoldDBChar(a) == FoldDBChar(b));
    };
    while (t < text.size()) {
        if (p < pattern.size() && (pattern[p] == u'_' || same(pattern[p].unicode(), text[t].unicode()))) {
            ++t;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'%') {
            starP = p++;
            starT = t;
        } else if (starP >= 0) {
            p = starP + 1;
            t = ++starT;
        } else {
            return false;
        }
    }
    while (p < pattern.size() && pattern[p] == u'%')
        ++p;
    return p == pattern.size();
}

TDBTextFormat& DBTextFormat()
{
    static TDBTextFormat format;
    return format;
}

QString DBFloatToStr(double value)
{
    if (std::isnan(value))
        return QStringLiteral("NAN");
    if (std::isinf(value))
        return value > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
    // 15 significant digits, trailing zeros dropped; exponent form only for very large or small.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.15G", value);
    QString s = QString::fromLatin1(buf);
    const qsizetype e = s.indexOf(QLatin1Char('E'));
    QString mantissa = e >= 0 ? s.left(e) : s;
    QString exponent = e >= 0 ? s.mid(e) : QString();
    if (mantissa.contains(QLatin1Char('.'))) {
        while (mantissa.endsWith(QLatin1Char('0')))
            mantissa.chop(1);
        if (mantissa.endsWith(QLatin1Char('.')))
            mantissa.chop(1);
    }
    if (!exponent.isEmpty()) {
        // "E+020" -> "E+20"
        const QChar sign = exponent.at(1);
        QString digits = exponent.mid(2);
        while (digits.size() > 2 && digits.startsWith(QLatin1Char('0')))
            digits.remove(0, 1);
        exponent = QStringLiteral("E") + sign + digits;
    }
    mantissa.replace(QLatin1Char('.'), DBTextFormat().DecimalSeparator);
    if (mantissa == QLatin1String("-0"))
        mantissa = QStringLiteral("0");
    return mantissa + exponent;
}

bool DBStrToFloat(QStringView text, double& value)
{
    QString s = text.trimmed().toString();
    if (s.isEmpty())
        return false;
    s.replace(DBTextFormat().DecimalSeparator, QLatin1Char('.'));
    s.replace(QLatin1Char(','), QLatin1Char('.'));
    bool ok = false;
    const double v = QLocale::c().toDouble(s, &ok);
    if (!ok)
        return false;
    value = v;
    return true;
}

bool DBStrToInt64(QStringView text, qint64& value)
{
    const QStringView s = text.trimmed();
    if (s.isEmpty())
        return false;
    bool ok = false;
    qint64 v = 0;
    if (s.startsWith(QLatin1Char('$')))
        v = s.mid(1).toLongLong(&ok, 16);
    else if (s.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        v = s.mid(2).toLongLong(&ok, 16);
    else
        v = s.toLongLong(&ok, 10);
    if (!ok)
        return false;
    value = v;
    return true;
}

QString DBDateToStr(const QDate& date)
{
    return date.isValid() ? date.toString(DBTextFormat().ShortDateFormat) : QString();
}

QString DBTimeToStr(const QTime& time)
{
    return time.isValid() ? time.toString(DBTextFormat().LongTimeFormat) : QString();
}

QString DBDateTimeToStr(const QDateTime& value)
{
    if (!value.isValid())
        return QString();
    const QTime t = value.time();
    if (t.msecsSinceStartOfDay() == 0)
        return DBDateToStr(value.date());
    return DBDateToStr(value.date()) + QLatin1Char(' ') + DBTimeToStr(t);
}

QTime DBStrToTime(QStringView text)
{
    static const QRegularExpression re(
        QStringLiteral("^\\s*(\\d{1,2})[:.](\\d{1,2})(?:[:.](\\d{1,2})(?:[.,](\\d{1,3}))?)?\\s*$"));
    const QRegularExpressionMatch m = re.match(text.toString());
    if (!m.hasMatch())
        return QTime();
    const int ms = m.capturedView(4).isEmpty() ? 0
        : m.capturedView(4).toString().leftJustified(3, QLatin1Char('0')).toInt();
    return QTime(m.capturedView(1).toInt(), m.capturedView(2).toInt(),
                 m.capturedView(3).isEmpty() ? 0 : m.capturedView(3).toInt(), ms);
}

QDateTime DBStrToDateTime(QStringView text)
{
    const QStringView s = text.trimmed();
    if (s.isEmpty())
        return QDateTime();
    static const QRegularExpression dmy(QStringLiteral(
        "^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2}|\\d{4})(?:[ T]+(.*))?$"));
    QRegularExpressionMatch m = dmy.match(s.toString());
    if (m.hasMatch()) {
        int year = m.capturedView(3).toInt();
        if (m.capturedView(3).size() == 2)
            year += year < 50 ? 2000 : 1900;
        const QDate d(year, m.capturedView(2).toInt(), m.capturedView(1).toInt());
        if (!d.isValid())
            return QDateTime();
        QTime t(0, 0);
        if (!m.capturedView(4).isEmpty()) {
            t = DBStrToTime(m.capturedView(4));
            if (!t.isValid())
                return QDateTime();
        }
        return QDateTime(d, t);
    }
    static const QRegularExpression ymd(QStringLiteral(
        "^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T]+(.*))?$"));
    m = ymd.match(s.toString());
    if (m.hasMatch()) {
        const QDate d(m.capturedView(1).toInt(), m.capturedView(2).toInt(), m.capturedView(3).toInt());
        if (!d.isValid())
            return QDateTime();
        QTime t(0, 0);
        if (!m.capturedView(4).isEmpty()) {
            t = DBStrToTime(m.capturedView(4));
            if (!t.isValid())
                return QDateTime();
        }
        return QDateTime(d, t);
    }
    return QDateTime();
}
