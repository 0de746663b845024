#include "platform/dataset/DBValues.h"

#include "core/Exception.h"
#include "core/SysUtils.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>
#include <limits>


namespace {

const qint64 DayZeroJulian = QDate(1899, 12, 30).toJulianDay();

} // namespace

qint64 DateToStoredMs(const QDate& value)
{
    // An invalid date, or one whose milliseconds (with a time of day added) exceed 64 bits.
    constexpr qint64 MaxDays = std::numeric_limits<qint64>::max() / MSecsPerDay - 1;
    const qint64 days = value.isValid() ? value.toJulianDay() - DayZeroJulian : 0;
    if (!value.isValid() || days > MaxDays || days < -MaxDays)
        throw Exception(QStringLiteral("Недопустимая дата"));
    return days * MSecsPerDay;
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

char16_t FoldDBCharSlow(char16_t c)
{
    if (c == 0x401 || c == 0x451)   // Ё ё sort with Е е
        return 0x435;
    return char16_t(QChar::toCaseFolded(char32_t(c)));
}

namespace {

// The characters of a text as the comparison reads them: code, folded code, lower case.
struct WideChars
{
    const char16_t* p;
    char16_t unit(qsizetype i) const { return p[i]; }
    char16_t fold(qsizetype i) const { return FoldDBChar(p[i]); }
    bool lower(qsizetype i) const { return QChar::isLower(p[i]); }
};

struct NarrowChars
{
    const uchar* p;
    const TNarrowCode& code;
    char16_t unit(qsizetype i) const { return code.toWide[p[i]]; }
    char16_t fold(qsizetype i) const { return code.fold[p[i]]; }
    bool lower(qsizetype i) const { return code.lower[p[i]]; }
};

template <typename A, typename B>
int CompareChars(const A& a, qsizetype na, const B& b, qsizetype nb, bool caseInsensitive)
{
    const qsizetype n = std::min(na, nb);
    for (qsizetype i = 0; i < n; ++i) {
        if (a.unit(i) == b.unit(i))
            continue;
        const char16_t fa = a.fold(i);
        const char16_t fb = b.fold(i);
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (na != nb)
        return na < nb ? -1 : 1;
    if (caseInsensitive)
        return 0;
    // Equal without case: lower case first, then by code (Ё after Е).
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t ua = a.unit(i), ub = b.unit(i);
        if (ua == ub)
            continue;
        const bool la = a.lower(i);
        const bool lb = b.lower(i);
        if (la != lb)
            return la ? -1 : 1;
        return ua < ub ? -1 : 1;
    }
    return 0;
}

// Two one-byte texts: equal bytes are equal characters.
int CompareNarrow(const uchar* pa, qsizetype na, const uchar* pb, qsizetype nb, bool caseInsensitive)
{
    const TNarrowCode& code = NarrowCode();
    const qsizetype n = std::min(na, nb);
    qsizetype i = 0;
    while (i < n && pa[i] == pb[i])
        ++i;
    for (; i < n; ++i) {
        if (pa[i] == pb[i])
            continue;
        const char16_t fa = code.fold[pa[i]];
        const char16_t fb = code.fold[pb[i]];
        if (fa != fb)
            return fa < fb ? -1 : 1;
    }
    if (na != nb)
        return na < nb ? -1 : 1;
    if (caseInsensitive)
        return 0;
    return CompareChars(NarrowChars{pa, code}, na, NarrowChars{pb, code}, nb, false);
}

} // namespace

int CompareDBText(TStoredText a, TStoredText b, bool caseInsensitive)
{
    if (a.IsNarrow()) {
        if (b.IsNarrow())
            return CompareNarrow(a.NarrowData(), a.size(), b.NarrowData(), b.size(), caseInsensitive);
        return CompareChars(NarrowChars{a.NarrowData(), NarrowCode()}, a.size(), WideChars{b.WideData()}, b.size(),
                            caseInsensitive);
    }
    if (b.IsNarrow())
        return CompareChars(WideChars{a.WideData()}, a.size(), NarrowChars{b.NarrowData(), NarrowCode()}, b.size(),
                            caseInsensitive);
    return CompareChars(WideChars{a.WideData()}, a.size(), WideChars{b.WideData()}, b.size(), caseInsensitive);
}

bool DBTextStartsWith(TStoredText text, TStoredText prefix, bool caseInsensitive)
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

QString DBFloatToStr(double value)
{
    return FloatToStr(value);
}

bool DBStrToFloat(QStringView text, double& value)
{
    const QString s = text.toString();
    if (TryStrToFloat(s, value))
        return true;
    TFormatSettings dot = FormatSettings;
    dot.DecimalSeparator = dot.DecimalSeparator == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
    return TryStrToFloat(s, value, dot);
}

bool DBStrToInt64(QStringView text, qint64& value)
{
    return TryStrToInt64(text.trimmed().toString(), value);
}

QString DBDateToStr(const QDate& date)
{
    return date.isValid() ? DateToStr(date) : QString();
}

QString DBTimeToStr(const QTime& time)
{
    return time.isValid() ? TimeToStr(time) : QString();
}

QString DBDateTimeToStr(const QDateTime& value)
{
    return value.isValid() ? DateTimeToStr(value) : QString();
}

QTime DBStrToTime(QStringView text)
{
    QTime t;
    if (TryStrToTime(text.toString(), t))
        return t;
    return QTime();
}

QDateTime DBStrToDateTime(QStringView text)
{
    const QString s = text.trimmed().toString();
    if (s.isEmpty())
        return QDateTime();
    QDateTime dt;
    if (TryStrToDateTime(s, dt))
        return dt;
    // Any of . / - between day, month and year; the ISO form.
    static const QRegularExpression dmy(QStringLiteral(
        "^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2}|\\d{4})(?:[ T]+(.*))?$"));
    static const QRegularExpression ymd(QStringLiteral(
        "^(\\d{4})-(\\d{1,2})-(\\d{1,2})(?:[ T]+(.*))?$"));
    QRegularExpressionMatch m = dmy.match(s);
    int year, month, day;
    if (m.hasMatch()) {
        year = m.captured(3).toInt();
        if (m.captured(3).size() == 2)
            year += year < 50 ? 2000 : 1900;
        month = m.captured(2).toInt();
        day = m.captured(1).toInt();
    } else {
        m = ymd.match(s);
        if (!m.hasMatch())
            return QDateTime();
        year = m.captured(1).toInt();
        month = m.captured(2).toInt();
        day = m.captured(3).toInt();
    }
    const QDate d(year, month, day);
    if (!d.isValid())
        return QDateTime();
    QTime t(0, 0);
    if (!m.captured(4).isEmpty()) {
        QString timeText = m.captured(4);
        const qsizetype zone = timeText.indexOf(QRegularExpression(QStringLiteral("[Z+]|-\\d\\d:?\\d\\d$")));
        if (zone > 0)
            timeText.truncate(zone);
        timeText.replace(QLatin1Char('.'), FormatSettings.DecimalSeparator);
        if (!TryStrToTime(timeText, t))
            return QDateTime();
    }
    return QDateTime(d, t);
}
