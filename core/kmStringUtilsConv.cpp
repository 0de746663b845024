#include "core/kmStringUtilsConv.h"

#include "core/Currency.h"
#include "core/SysUtils.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

namespace {

bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }

// Drops non-digits from both ends (the last character while the first is a digit, else the
// first) until both ends are digits.
void stripToDigits(QString& s)
{
    while (!s.isEmpty() && (!isDigit(s.front()) || !isDigit(s.back()))) {
        if (isDigit(s.front()))
            s.chop(1);
        else
            s.remove(0, 1);
    }
}

TFormatSettings withYearFirst(const TFormatSettings& fs)
{
    TFormatSettings ymd = fs;
    ymd.ShortDateFormat = QStringLiteral("yyyy/mm/dd");
    return ymd;
}

// A date, then any non-digits, then an optional time; the whole text.
bool readDateTime(const QString& s, const TFormatSettings& fs, QDateTime& out)
{
    int pos = 0;
    QDate date;
    if (!ScanDate(s, pos, date, fs))
        return false;
    while (pos < s.size() && !isDigit(s[pos]))
        ++pos;
    QTime time(0, 0);
    if (pos < s.size()) {
        // Every separator of the cleaned text is the date or the time separator, so the mark
        // before milliseconds is the date separator now.
        TFormatSettings timeFs = fs;
        timeFs.DecimalSeparator = fs.DateSeparator;
        if (!ScanTime(s, pos, time, timeFs) || pos != s.size())
            return false;
    }
    out = QDateTime(date, time);
    return true;
}

QDateTime readIso(const QString& S, const QDateTime& Default, const TFormatSettings& fs)
{
    auto at = [&](int i) { return i >= 1 && i <= S.size() ? S[i - 1] : QChar(); };
    auto isDateSep = [&](QChar c) {
        return !c.isNull() && (c == u'-' || c == u'.' || c == u'/' || c == fs.DateSeparator);
    };
    auto isTimeSep = [&](QChar c) { return !c.isNull() && (c == u':' || c == fs.TimeSeparator); };
    auto num = [&](int from, int len) { return StrToIntProtected(S.mid(from - 1, len), 0); };

    int y, m, d;
    if (isDateSep(at(5)) && isDateSep(at(8))) {
        y = num(1, 4); m = num(6, 2); d = num(9, 2);
    } else {
        d = num(1, 2); m = num(4, 2); y = num(7, 4);
    }
    if (y == 0 || m == 0 || d == 0)
        return Default;

    const int len = int(S.size());
    int h = num(12, 2), n = 0, s = 0, ms = 0;
    if (len >= 15 && isTimeSep(at(14))) {
        n = num(15, 2);
        if (len >= 18 && isTimeSep(at(17))) {
            s = num(18, 2);
            if (len >= 20 && at(20) == u'.') {
                // A decimal fraction of the second: ".5" is 500 ms; digits past the third dropped.
                int scale = 100;
                for (int i = 21; i <= len && isDigit(at(i)) && scale > 0; ++i, scale /= 10)
                    ms += (at(i).unicode() - u'0') * scale;
            }
        }
    } else if (isDigit(at(14)) && isDigit(at(15))) {
        n = num(14, 2);
        if (len >= 17 && isDigit(at(16)) && isDigit(at(17)))
            s = num(16, 2);
    }

    int offset = 0;
    const QString tail = S.mid(13);
    qsizetype p = tail.indexOf(u'+');
    int sign = 1;
    if (p < 0) {
        p = tail.indexOf(u'-');
        sign = -1;
    }
    if (p >= 0) {
        const QString after = tail.mid(p + 1);
        const int oh = StrToIntProtected(after.left(2), 0);
        int om = 0;
        if (after.size() > 3) {
            if (isTimeSep(after[2]))
                om = StrToIntProtected(after.mid(3, 2), 0);
            else if (isDigit(after[2]) && isDigit(after[3]))
                om = StrToIntProtected(after.mid(2, 2), 0);
        }
        offset = sign * (oh * 3600 + om * 60);
    }

    QDate date;
    QTime time;
    if (!TryEncodeDate(y, m, d, date) || !TryEncodeTime(h, n, s, ms, time))
        return Default;
    return QDateTime(date, time, Qt::UTC).addSecs(-offset).toLocalTime();
}

} // namespace

// ---- Text to value --------------------------------------------------------------------------

double StrToFloatProtected(const QString& Value, double Default)
{
    const TFormatSettings& fs = FormatSettings;
    QString s = Trim(Value);
    s.remove(u' ');
    s.remove(QChar(0x00A0));
    s = Trim(s);

    const QChar dec = fs.DecimalSeparator;
    qsizetype firstDigit = 0;
    while (firstDigit < s.size() && !isDigit(s[firstDigit]))
        ++firstDigit;
    bool separatorSeen = false;
    for (qsizetype i = s.size() - 1; i >= 0; --i) {
        const QChar c = s[i];
        if (isDigit(c) || c == u'E' || c == u'e')
            continue;
        if ((c == u'+' || c == u'-') && (i == 0 || s[i - 1] == u'E' || s[i - 1] == u'e'))
            continue;
        if (i == s.size() - 1) {
            // Trailing junk (" руб.") goes; its dot is no decimal point.
            s.remove(i, 1);
            continue;
        }
        // Only a character inside the number becomes the decimal point; junk in front of the
        // digits ("$", "Вес") goes, except a leading mark of a fraction such as ".5" or "-,5".
        const bool insideNumber = firstDigit < i;
        const bool leadingMark = (c == u'.' || c == u',' || c == dec)
            && (i == 0 || (i == 1 && (s[0] == u'+' || s[0] == u'-')));
        if (!separatorSeen && (insideNumber || leadingMark)) {
            s[i] = dec;
            separatorSeen = true;
        } else {
            s.remove(i, 1);
        }
    }
    if (s.isEmpty())
        return Default;
    double v;
    return TryStrToFloat(s, v, fs) ? v : Default;
}

int StrToIntProtected(const QString& Value, int Default)
{
    int v;
    return TryStrToInt(Trim(Value), v) ? v : Default;
}

qint64 StrToInt64Protected(const QString& Value, qint64 Default)
{
    qint64 v;
    return TryStrToInt64(Trim(Value), v) ? v : Default;
}

bool CheckIntStr(const QString& S, bool RaiseError)
{
    qint64 v;
    if (Trim(S).isEmpty() || TryStrToInt64(S, v))
        return true;
    if (RaiseError)
        throw MyNumberConvError(QStringLiteral("Неправильный формат целого"));
    return false;
}

bool StrToBoolProtected(const QString& Value)
{
    const QString s = Trim(Value).toUpper();
    if (s.isEmpty())
        return false;
    static const QString falses[] = {
        QStringLiteral("0"),  QStringLiteral("-"),    QStringLiteral("FALSE"), QStringLiteral("НЕТ"),
        QStringLiteral("ЛОЖЬ"), QStringLiteral("NO"), QStringLiteral("NONE"),  QStringLiteral("NULL")};
    for (const QString& f : falses)
        if (s == f)
            return false;
    return true;
}

QDate StrToDateProtected(const QString& Value, const QDate& Default)
{
    const TFormatSettings& fs = FormatSettings;
    QString s = Trim(Value).toUpper();

    // Month names become numbers standing apart ("15ЯНВАРЯ2021" is 15 01 2021), each name at its
    // first occurrence, genitive forms first.
    static const char16_t* const names[] = {
        u"ЯНВАРЯ", u"ФЕВРАЛЯ", u"МАРТА", u"АПРЕЛЯ", u"МАЯ", u"ИЮНЯ",
        u"ИЮЛЯ", u"АВГУСТА", u"СЕНТЯБРЯ", u"ОКТЯБРЯ", u"НОЯБРЯ", u"ДЕКАБРЯ",
        u"ЯНВАРЬ", u"ФЕВРАЛЬ", u"МАРТ", u"АПРЕЛЬ", u"МАЙ", u"ИЮНЬ",
        u"ИЮЛЬ", u"АВГУСТ", u"СЕНТЯБРЬ", u"ОКТЯБРЬ", u"НОЯБРЬ", u"ДЕКАБРЬ",
        u"ЯНВ", u"ФЕВ", u"МАР", u"АПР", u"МАЙ", u"ИЮН",
        u"ИЮЛ", u"АВГ", u"СЕН", u"ОКТ", u"НОЯ", u"ДЕК"};
    for (int i = 0; i < 36; ++i) {
        const QString name = QString::fromUtf16(names[i]);
        const qsizetype at = s.indexOf(name);
        if (at >= 0)
            s.replace(at, name.size(), QStringLiteral(" %1 ").arg(i % 12 + 1, 2, 10, QLatin1Char('0')));
    }

    stripToDigits(s);
    // Each run of other characters (blanks, "-", ". ") is one date separator.
    QString cleaned;
    cleaned.reserve(s.size());
    int separators = 0;
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (isDigit(s[i])) {
            cleaned += s[i];
        } else if (isDigit(s[i - 1])) {
            cleaned += fs.DateSeparator;
            ++separators;
        }
    }
    if (separators == 1)
        cleaned = QStringLiteral("01") + fs.DateSeparator + cleaned;
    if (cleaned.isEmpty())
        return Default;
    QDate d;
    if (TryStrToDate(cleaned, d, fs) || TryStrToDate(cleaned, d, withYearFirst(fs)))
        return d;
    return Default;
}

QTime StrToTimeProtected(const QString& Value, const QTime& Default)
{
    QTime t;
    return TryStrToTime(Trim(Value), t) ? t : Default;
}

QDateTime StrToDateTimeProtected(const QString& Value, const QDateTime& Default)
{
    const TFormatSettings& fs = FormatSettings;
    QString s = Trim(Value).toUpper();

    auto isDateSep = [&](qsizetype i) {
        const QChar c = i < s.size() ? s[i] : QChar();
        return !c.isNull() && (c == u'-' || c == u'.' || c == u'/' || c == fs.DateSeparator);
    };
    if (s.size() >= 11 && s[10] == u'T' && ((isDateSep(4) && isDateSep(7)) || (isDateSep(2) && isDateSep(5))))
        return readIso(s, Default, fs);

    stripToDigits(s);
    int separators = 0;
    for (QChar& c : s) {
        if (isDigit(c) || c == fs.TimeSeparator)
            continue;
        c = fs.DateSeparator;
        ++separators;
    }
    if (separators == 1)
        s = QStringLiteral("01") + fs.DateSeparator + s;
    if (s.isEmpty())
        return Default;
    QDateTime dt;
    if (readDateTime(s, fs, dt) || readDateTime(s, withYearFirst(fs), dt))
        return dt;
    // A time alone is a time on the base day, as the date-time numbers have it.
    QTime t;
    if (TryStrToTime(s, t, fs))
        return QDateTime(QDate(1899, 12, 30), t);
    return Default;
}

// ---- Value to text --------------------------------------------------------------------------

QString kmFloatToStr(double Value)
{
    static const TFormatSettings point = [] {
        TFormatSettings fs;
        fs.DecimalSeparator = u'.';
        fs.ThousandSeparator = QChar();
        return fs;
    }();
    QString s = FloatToStrF(Value, TFloatFormat::ffFixed, 15, 18, point);
    if (s.contains(u'.')) {
        while (s.endsWith(u'0'))
            s.chop(1);
        if (s.endsWith(u'.'))
            s.chop(1);
    }
    return s;
}

QString kmFormatFloat(const QString& FormatStr, double Value)
{
    TFormatSettings fs = FormatSettings;
    fs.DecimalSeparator = u'.';
    return FormatFloat(FormatStr, Value, fs);
}

QString kmCurrToStrF(const Currency& Value, const QString& ParDecimalSeparator, const QString& ParCurrencyString,
                     const QString& parthousandSeparator, int ParCurrencyDecimals)
{
    TFormatSettings fs = FormatSettings;
    if (!ParDecimalSeparator.isEmpty() && ParDecimalSeparator[0] != u'?')
        fs.DecimalSeparator = ParDecimalSeparator[0];
    if (parthousandSeparator.isEmpty())
        fs.ThousandSeparator = QChar();
    else if (parthousandSeparator[0] != u'?')
        fs.ThousandSeparator = parthousandSeparator[0];
    if (ParCurrencyString != QStringLiteral("?"))
        fs.CurrencyString = ParCurrencyString;
    const int decimals = ParCurrencyDecimals == -1 ? fs.CurrencyDecimals : std::max(ParCurrencyDecimals, 0);
    return Trim(CurrToStrF(Value, TFloatFormat::ffCurrency, decimals, fs));
}

QString CurrToStrPoint(const Currency& Value)
{
    return kmCurrToStrF(Value, QStringLiteral("."), QString(), QString(), 2);
}

QString BitesToStrGOST(qint64 Value)
{
    if (Value < 1000)
        return IntToStr(Value);
    struct Prefix { QChar letter; double power; };
    static const Prefix prefixes[] = {{u'Y', 1e24}, {u'Z', 1e21}, {u'E', 1e18}, {u'P', 1e15},
                                      {u'T', 1e12}, {u'G', 1e9},  {u'M', 1e6},  {u'K', 1e3}};
    for (const Prefix& p : prefixes) {
        const double q = double(Value) / p.power;
        if (q < 1)
            continue;
        QString text;
        if (q < 10)
            text = FormatFloat(p.letter == u'Z' ? QStringLiteral(",0.###") : QStringLiteral(",0.##"), q);
        else if (q < 100)
            text = FormatFloat(QStringLiteral(",0.#"), q);
        else
            text = IntToStr(qint64(std::trunc(q)));
        return text + p.letter;
    }
    return IntToStr(Value);
}

QString kmFormatDateTime(const QString& Format, const QDateTime& DT, const QString& NullValue, QChar DateSep)
{
    if (!DT.isValid() || DateTimeToDouble(DT) == 0)
        return NullValue;
    if (DateSep.isNull())
        return FormatDateTime(Format, DT);
    TFormatSettings fs = FormatSettings;
    fs.DateSeparator = DateSep;
    return FormatDateTime(Format, DT, fs);
}

QString kmFormatDateTime(const QString& Format, double DT, const QString& NullValue, QChar DateSep)
{
    if (DT == 0)
        return NullValue;
    if (DateSep.isNull())
        return FormatDateTime(Format, DT);
    TFormatSettings fs = FormatSettings;
    fs.DateSeparator = DateSep;
    return FormatDateTime(Format, DT, fs);
}

QString DateToUTCString(const QDate& pDate) { return FormatDateTime(QStringLiteral("yyyy-mm-dd"), pDate); }

QString DateTimeToUTCString(const QDateTime& Value, bool UseOffset)
{
    static const QString iso = QStringLiteral("yyyy-mm-dd'T'hh:nn:ss");
    // No date is the number 0: the base day at midnight.
    const QDateTime local = Value.isValid() ? Value.toLocalTime() : QDateTime(QDate(1899, 12, 30), QTime(0, 0));
    if (!UseOffset)
        return FormatDateTime(iso, local.toUTC()) + u'Z';
    // The offset in force at Value (Moscow: +03:00), so that the text names the same moment.
    const int offset = local.offsetFromUtc();
    const int minutes = std::abs(offset) / 60;
    return FormatDateTime(iso, local) + (offset >= 0 ? u'+' : u'-')
        + QStringLiteral("%1:%2").arg(minutes / 60, 2, 10, QLatin1Char('0')).arg(minutes % 60, 2, 10, QLatin1Char('0'));
}

QString FormatDateTimeText(const QString& S)
{
    const QDateTime dt = StrToDateTimeProtected(S, QDateTime());
    if (!dt.isValid())
        return S;
    return FormatDateTime(QStringLiteral("dd-mm-yyyy hh:nn:ss"), dt);
}
