#include "platform/excel/ExcelNumberFormat.h"

#include <QHash>
#include <QStringList>
#include <cmath>
#include <memory>

namespace {

// A section of a format code, taken apart once.
struct Section
{
    QString text;            // the section without brackets of colours, locales and conditions
    QString currency;        // the symbol of a "[$₽-419]" tag, in the place of the tag
    bool hasCondition = false;
    QString condOp;
    double condValue = 0;
    bool isDate = false;
    bool isGeneral = false;
    bool hasDigits = false;
    bool isText = false;     // holds "@"
};

struct Parsed
{
    std::vector<Section> sections;
};

bool IsDateLetter(QChar c)
{
    switch (c.toLower().unicode()) {
    case u'y': case u'm': case u'd': case u'h': case u's': case u'e': return true;
    default: return false;
    }
}

// Splits at ";" outside quotes, brackets and escapes.
QStringList SplitSections(const QString& code)
{
    QStringList out;
    QString cur;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (quoted) {
            cur += c;
            if (c == u'"')
                quoted = false;
            continue;
        }
        if (c == u'\\' && i + 1 < code.size()) {
            cur += c;
            cur += code[++i];
            continue;
        }
        if (c == u'"')
            quoted = true;
        else if (c == u'[')
            ++bracket;
        else if (c == u']' && bracket > 0)
            --bracket;
        else if (c == u';' && bracket == 0) {
            out << cur;
            cur.clear();
            continue;
        }
        cur += c;
    }
    out << cur;
    return out;
}

Section ParseSection(const QString& raw)
{
    Section s;
    QString text;
    for (qsizetype i = 0; i < raw.size(); ++i) {
        const QChar c = raw[i];
        if (c == u'"') {
            const qsizetype end = raw.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? raw.size() : end;
            text += raw.mid(i, stop - i + 1);
            if (end < 0)
                text += u'"';
            i = stop;
            continue;
        }
        if (c == u'\\' || c == u'_' || c == u'*') {
            text += c;
            if (i + 1 < raw.size())
                text += raw[++i];
            continue;
        }
        if (c == u'[') {
            const qsizetype end = raw.indexOf(u']', i + 1);
            if (end < 0)
                break;
            const QString inner = raw.mid(i + 1, end - i - 1);
            i = end;
            if (inner.startsWith(u'$')) {
                const qsizetype dash = inner.indexOf(u'-');
                const QString sym = inner.mid(1, dash < 0 ? -1 : dash - 1);
                if (!sym.isEmpty())
                    text += QLatin1Char('"') + sym + QLatin1Char('"');
            } else if (!inner.isEmpty() && (inner[0] == u'<' || inner[0] == u'>' || inner[0] == u'=')) {
                qsizetype k = 0;
                while (k < inner.size() && (inner[k] == u'<' || inner[k] == u'>' || inner[k] == u'='))
                    ++k;
                s.hasCondition = true;
                s.condOp = inner.left(k);
                s.condValue = inner.mid(k).trimmed().toDouble();
            } else if (!inner.isEmpty() && IsDateLetter(inner[0])
                       && std::all_of(inner.begin(), inner.end(), [&](QChar x) { return x.toLower() == inner[0].toLower(); })) {
                // elapsed time [h] [mm] [ss]: shown as the plain part
                text += inner;
            }
            continue;
        }
        text += c;
    }
    s.text = text;
    s.isGeneral = text.contains(QLatin1String("general"), Qt::CaseInsensitive);
    // Date or number: letters of dates and digit placeholders outside literals.
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            const qsizetype end = text.indexOf(u'"', i + 1);
            i = end < 0 ? text.size() : end;
            continue;
        }
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'0' || c == u'#' || c == u'?')
            s.hasDigits = true;
        else if (c == u'@')
            s.isText = true;
        else if (!s.isGeneral && IsDateLetter(c)) {
            // "E+" / "e-" is the exponent of a number, not a year
            if ((c == u'e' || c == u'E') && i + 1 < text.size() && (text[i + 1] == u'+' || text[i + 1] == u'-'))
                continue;
            s.isDate = true;
        }
    }
    return s;
}

std::shared_ptr<const Parsed> Parse(const QString& code)
{
    thread_local QHash<QString, std::shared_ptr<const Parsed>> cache;
    auto it = cache.constFind(code);
    if (it != cache.constEnd())
        return *it;
    auto p = std::make_shared<Parsed>();
    for (const QString& raw : SplitSections(code))
        p->sections.push_back(ParseSection(raw));
    if (cache.size() > 1000)
        cache.clear();
    cache.insert(code, p);
    return p;
}

bool Matches(const Section& s, double v)
{
    const QString& op = s.condOp;
    const double c = s.condValue;
    if (op == QLatin1String("<")) return v < c;
    if (op == QLatin1String("<=")) return v <= c;
    if (op == QLatin1String(">")) return v > c;
    if (op == QLatin1String(">=")) return v >= c;
    if (op == QLatin1String("<>")) return v != c;
    return v == c;
}

QString Literal(const QString& text)
{
    if (text.isEmpty())
        return QString();
    if (!text.contains(u'"'))
        return QLatin1Char('"') + text + QLatin1Char('"');
    if (!text.contains(u'\''))
        return QLatin1Char('\'') + text + QLatin1Char('\'');
    QString out;
    for (QChar c : text)
        out += c == u'"' ? QStringLiteral("'\"'") : QLatin1Char('"') + QString(c) + QLatin1Char('"');
    return out;
}

// The literal parts of a section (quotes, escapes and other characters), for sections without
// digits.
QString LiteralText(const QString& text, const QString& valueText)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'"') {
            const qsizetype end = text.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? text.size() : end;
            out += text.mid(i + 1, stop - i - 1);
            i = stop;
        } else if (c == u'\\') {
            if (i + 1 < text.size())
                out += text[++i];
        } else if (c == u'_') {
            ++i;
            out += u' ';
        } else if (c == u'*') {
            ++i;
        } else if (c == u'@') {
            out += valueText;
        } else {
            out += c;
        }
    }
    return out;
}

// A number section as a pattern of core FormatFloat (literals quoted, "%" and trailing commas
// applied to the value, "?" as "#").
QString NumberSection(const Section& s, double value, const TFormatSettings& settings)
{
    const QString& t = s.text;
    QString pattern;
    int percent = 0;
    // trailing commas: those not followed by a digit placeholder before the decimal point or end
    int scale = 0;
    auto placeholderFollows = [&t](qsizetype from) {
        for (qsizetype k = from; k < t.size(); ++k) {
            const QChar c = t[k];
            if (c == u'0' || c == u'#' || c == u'?')
                return true;
            if (c == u'.' || c == u'"' || c == u'\\' || c == u'E' || c == u'e' || c == u' ')
                return false;
            if (c != u',')
                return false;
        }
        return false;
    };
    bool seenDigit = false;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'"') {
            const qsizetype end = t.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? t.size() : end;
            pattern += Literal(t.mid(i + 1, stop - i - 1));
            i = stop;
        } else if (c == u'\\') {
            if (i + 1 < t.size())
                pattern += Literal(QString(t[++i]));
        } else if (c == u'_') {
            ++i;
            pattern += Literal(QStringLiteral(" "));
        } else if (c == u'*') {
            ++i;
        } else if (c == u'%') {
            ++percent;
            pattern += Literal(QStringLiteral("%"));
        } else if (c == u'0' || c == u'#') {
            seenDigit = true;
            pattern += c;
        } else if (c == u'?') {
            seenDigit = true;
            pattern += u'#';
        } else if (c == u',') {
            if (seenDigit && !placeholderFollows(i + 1))
                ++scale;
            else
                pattern += c;
        } else if (c == u'.' || c == u'E' || c == u'e' || c == u'+' || c == u'-') {
            if ((c == u'+' || c == u'-') && !(i > 0 && (t[i - 1] == u'E' || t[i - 1] == u'e')))
                pattern += Literal(QString(c));
            else
                pattern += c;
        } else if (c == u'@' || c.isLetter() || c == u'\'') {
            pattern += Literal(QString(c));
        } else {
            pattern += Literal(QString(c));
        }
    }
    double v = value;
    for (int k = 0; k < percent; ++k)
        v *= 100;
    for (int k = 0; k < scale; ++k)
        v /= 1000;
    return FormatFloat(pattern, v, settings);
}

// A date section as a pattern of core FormatDateTime: minutes as "n", literals quoted, fractions
// of a second as "z".
QString DateSection(const Section& s, double dtNumber, const TFormatSettings& settings)
{
    const QString& t = s.text;
    // Tokens first, so that "m" can be told from minutes: after an hour or before a second.
    struct Tok { QString text; bool date; };
    std::vector<Tok> toks;
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t[i];
        if (c == u'"') {
            const qsizetype end = t.indexOf(u'"', i + 1);
            const qsizetype stop = end < 0 ? t.size() : end;
            toks.push_back({t.mid(i + 1, stop - i - 1), false});
            i = stop;
        } else if (c == u'\\') {
            if (i + 1 < t.size())
                toks.push_back({QString(t[++i]), false});
        } else if (c == u'_') {
            ++i;
            toks.push_back({QStringLiteral(" "), false});
        } else if (c == u'*') {
            ++i;
        } else if (t.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            toks.push_back({t.mid(i, 5), true});
            i += 4;
        } else if (t.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            toks.push_back({t.mid(i, 3), true});
            i += 2;
        } else if (IsDateLetter(c)) {
            qsizetype k = i;
            while (k < t.size() && t[k].toLower() == c.toLower())
                ++k;
            toks.push_back({t.mid(i, k - i).toLower(), true});
            i = k - 1;
        } else if (c == u'.' && i + 1 < t.size() && t[i + 1] == u'0') {
            qsizetype k = i + 1;
            while (k < t.size() && t[k] == u'0')
                ++k;
            toks.push_back({QStringLiteral(".") + t.mid(i + 1, k - i - 1), true});
            i = k - 1;
        } else {
            toks.push_back({QString(c), false});
        }
    }
    int fracDigits = 0;
    for (const Tok& k : toks)
        if (k.date && k.text.startsWith(u'.'))
            fracDigits = std::max(fracDigits, int(k.text.size()) - 1);
    // Rounded to what is shown, as the spreadsheet program does.
    const double unit = 86400.0 * std::pow(10.0, std::min(fracDigits, 3));
    const double rounded = std::round(dtNumber * unit) / unit;
    QString pattern;
    auto prevDate = [&toks](size_t i) -> QString {
        for (size_t k = i; k-- > 0;)
            if (toks[k].date)
                return toks[k].text;
        return QString();
    };
    auto nextDate = [&toks](size_t i) -> QString {
        for (size_t k = i + 1; k < toks.size(); ++k)
            if (toks[k].date)
                return toks[k].text;
        return QString();
    };
    for (size_t i = 0; i < toks.size(); ++i) {
        const Tok& k = toks[i];
        if (!k.date) {
            if (k.text == QLatin1String("/"))
                pattern += Literal(QString(settings.DateSeparator));
            else if (k.text == QLatin1String(":"))
                pattern += Literal(QString(settings.TimeSeparator));
            else
                pattern += Literal(k.text);
            continue;
        }
        const QChar c = k.text[0];
        if (k.text.startsWith(u'.')) {
            // tenths, hundredths or thousandths of a second
            const double secs = rounded * 86400.0;
            const qint64 ms = qint64(std::llround((secs - std::floor(secs)) * 1000.0)) % 1000;
            QString digits = QStringLiteral("%1").arg(ms, 3, 10, QLatin1Char('0'));
            pattern += Literal(QString(settings.DecimalSeparator) + digits.left(k.text.size() - 1));
        } else if (c == u'm' && k.text.size() <= 2) {
            const QString p = prevDate(i), n = nextDate(i);
            const bool minutes = p.startsWith(u'h') || n.startsWith(u's');
            pattern += minutes ? QString(k.text.size(), u'n') : k.text;
        } else if (c == u'h') {
            pattern += k.text.left(2);
        } else if (c == u's') {
            pattern += k.text.left(2);
        } else if (c == u'y') {
            pattern += k.text.size() <= 2 ? QStringLiteral("yy") : QStringLiteral("yyyy");
        } else if (c == u'd') {
            pattern += k.text.left(4);
        } else if (c == u'm') {
            pattern += k.text.left(4);
        } else if (c == u'e') {
            pattern += QStringLiteral("yyyy");
        } else if (k.text.contains(u'/')) {
            pattern += k.text;
        } else {
            pattern += Literal(k.text);
        }
    }
    return FormatDateTime(pattern, rounded, settings);
}

} // namespace

QString ExcelBuiltInFormat(int id)
{
    switch (id) {
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 5: return QStringLiteral("#,##0\\ \"₽\";\\-#,##0\\ \"₽\"");
    case 6: return QStringLiteral("#,##0\\ \"₽\";[Red]\\-#,##0\\ \"₽\"");
    case 7: return QStringLiteral("#,##0.00\\ \"₽\";\\-#,##0.00\\ \"₽\"");
    case 8: return QStringLiteral("#,##0.00\\ \"₽\";[Red]\\-#,##0.00\\ \"₽\"");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    case 11: return QStringLiteral("0.00E+00");
    case 12: return QStringLiteral("# ?/?");
    case 13: return QStringLiteral("# ?\?/??");
    case 14: return QStringLiteral("dd/mm/yyyy");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("dd/mm/yyyy h:mm");
    case 37: return QStringLiteral("#,##0 ;-#,##0 ");
    case 38: return QStringLiteral("#,##0 ;[Red]-#,##0 ");
    case 39: return QStringLiteral("#,##0.00;-#,##0.00");
    case 40: return QStringLiteral("#,##0.00;[Red]-#,##0.00");
    case 45: return QStringLiteral("mm:ss");
    case 46: return QStringLiteral("[h]:mm:ss");
    case 47: return QStringLiteral("mm:ss.0");
    case 48: return QStringLiteral("##0.0E+0");
    case 49: return QStringLiteral("@");
    default: return QStringLiteral("General");
    }
}

bool IsExcelDateFormat(const QString& code)
{
    if (code.isEmpty())
        return false;
    const auto p = Parse(code);
    return !p->sections.empty() && p->sections.front().isDate;
}

double ExcelSerialToDateTimeNumber(double serial, bool date1904)
{
    if (date1904)
        return serial + 1462;
    // 1900-02-29 (60) does not exist: the days before it lie one further from 1899-12-30.
    return serial < 61 && serial >= 1 ? serial + 1 : serial;
}

double DateTimeNumberToExcelSerial(double value, bool date1904)
{
    if (date1904)
        return value - 1462;
    return value < 61 && value >= 2 ? value - 1 : value;
}

QString FormatExcelNumber(double value, const QString& code, bool date1904, const TFormatSettings& settings)
{
    if (!std::isfinite(value))
        return FloatToStr(value, settings);
    if (code.isEmpty() || code.compare(QLatin1String("General"), Qt::CaseInsensitive) == 0)
        return FloatToStr(value, settings);
    const auto p = Parse(code);
    const auto& secs = p->sections;
    // Numeric sections only (a text section "@" without digits is for texts).
    std::vector<const Section*> num;
    for (const Section& s : secs)
        if (!(s.isText && !s.hasDigits && !s.isDate && !s.isGeneral) || num.empty())
            num.push_back(&s);
    const Section* chosen = num.front();
    bool absolute = false;
    const bool conditions = std::any_of(num.begin(), num.end(), [](const Section* s) { return s->hasCondition; });
    if (conditions) {
        chosen = nullptr;
        for (const Section* s : num)
            if (s->hasCondition && Matches(*s, value)) {
                chosen = s;
                break;
            }
        if (!chosen) {
            for (const Section* s : num)
                if (!s->hasCondition) {
                    chosen = s;
                    break;
                }
        }
        if (!chosen)
            chosen = num.back();
        absolute = chosen != num.front() && value < 0;
    } else if (num.size() >= 2 && value < 0) {
        chosen = num[1];
        absolute = true;
    } else if (num.size() >= 3 && value == 0) {
        chosen = num[2];
    }
    const double v = absolute ? -value : value;
    if (chosen->isDate) {
        // Before its start a date system has no dates, but the 1904 system reaches back to 1899-12-30
        // below zero, as LibreOffice shows them.
        if (v < 0 && !(date1904 && ExcelSerialToDateTimeNumber(v, true) >= 0))
            return FloatToStr(value, settings);
        return DateSection(*chosen, ExcelSerialToDateTimeNumber(v, date1904), settings);
    }
    if (chosen->isGeneral) {
        const QString general = FloatToStr(v, settings);
        QString t = chosen->text;
        const qsizetype at = t.indexOf(QLatin1String("general"), 0, Qt::CaseInsensitive);
        return LiteralText(t.left(at), QString()) + general + LiteralText(t.mid(at + 7), QString());
    }
    if (!chosen->hasDigits)
        return LiteralText(chosen->text, FloatToStr(v, settings));
    return NumberSection(*chosen, v, settings);
}

QString FormatExcelNumber(double value, const QString& code, bool date1904)
{
    return FormatExcelNumber(value, code, date1904, FormatSettings);
}
