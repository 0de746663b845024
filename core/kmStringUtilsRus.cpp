#include "core/kmStringUtilsRus.h"

#include "core/kmMath.h"

#include <array>
#include <cmath>

namespace {

bool isCyrillic(char16_t u)
{
    return (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451;
}

const char* const Hundreds[] = {"", "сто", "двести", "триста", "четыреста", "пятьсот", "шестьсот", "семьсот",
                                "восемьсот", "девятьсот"};
const char* const Teens[] = {"десять", "одиннадцать", "двенадцать", "тринадцать", "четырнадцать",
                             "пятнадцать", "шестнадцать", "семнадцать", "восемнадцать", "девятнадцать"};
const char* const Tens[] = {"", "", "двадцать", "тридцать", "сорок", "пятьдесят", "шестьдесят", "семьдесят",
                            "восемьдесят", "девяносто"};
const char* const Units[] = {"", "", "", "три", "четыре", "пять", "шесть", "семь", "восемь", "девять"};

void appendWord(QString& out, const char* word)
{
    if (*word) {
        out += u' ';
        out += QString::fromUtf8(word);
    }
}

struct Group
{
    qint64 size;
    int gender;
    const char* one;
    const char* few;
    const char* many;
};

const Group Groups[] = {
    {1000000000000LL, GenderMasculine, "триллион", "триллиона", "триллионов"},
    {1000000000LL, GenderMasculine, "миллиард", "миллиарда", "миллиардов"},
    {1000000LL, GenderMasculine, "миллион", "миллиона", "миллионов"},
    {1000LL, GenderFeminine, "тысяча", "тысячи", "тысяч"},
};

const char* pluralOf(qint64 n, const char* one, const char* few, const char* many)
{
    const int d = PluralDigit(n);
    return d == 1 ? one : (d >= 2 && d <= 4) ? few : many;
}

// The words of n from the trillions down to the thousands, then the units in the given gender.
// A count of trillions above 999 is written the same way ("одна тысяча триллионов").
QString numberWords(quint64 n, int unitsGender)
{
    QString out;
    for (const Group& g : Groups) {
        const quint64 k = n / quint64(g.size);
        if (k == 0)
            continue;
        out += k > 999 ? numberWords(k, g.gender) : TriadToWords(g.gender, int(k));
        appendWord(out, pluralOf(qint64(k), g.one, g.few, g.many));
        n -= k * quint64(g.size);
    }
    out += TriadToWords(unitsGender, int(n));
    return out;
}

const char16_t LatinOfCyrillic[32][4] = {
    u"A", u"B", u"V", u"G", u"D", u"E", u"ZH", u"Z", u"I", u"J", u"K", u"L", u"M", u"N", u"O", u"P",
    u"R", u"S", u"T", u"U", u"F", u"H", u"C", u"CH", u"SH", u"SCH", u"\"", u"Y", u"'", u"E", u"JU", u"JA",
};

const QString RusOfLatinSmall = QStringLiteral("авсдефгнийклмнорорстуввхуз");
const QString RusOfLatinCapital = QStringLiteral("АВСДЕФГНИЙКЛМНОРОРСТУВВХУЗ");

inline QChar rusOfLatin(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'a' && u <= u'z')
        return RusOfLatinSmall.at(u - u'a');
    if (u >= u'A' && u <= u'Z')
        return RusOfLatinCapital.at(u - u'A');
    return c;
}

// Russian keyboard layout -> Latin layout, for U+0400..U+045F (0 where no key is listed).
const std::array<char16_t, 0x60> LatinKeyOfCyrillic = [] {
    std::array<char16_t, 0x60> t{};
    const char16_t small[] = u"йцукенгшщзхъфывапролджэячсмитьбю";
    const char16_t smallLat[] = u"qwertyuiop[]asdfghjkl;'zxcvbnm,.";
    const char16_t caps[] = u"ЙЦУКЕНГШЩЗХЪФЫВАПРОЛДЖЭЯЧСМИТЬБЮЁ";
    const char16_t capsLat[] = u"QWERTYUIOP{}ASDFGHJKL:\"ZXCVBNM<>~";
    for (int i = 0; small[i]; ++i)
        t[small[i] - 0x400] = smallLat[i];
    for (int i = 0; caps[i]; ++i)
        t[caps[i] - 0x400] = capsLat[i];
    t[u'ё' - 0x400] = u'`';
    return t;
}();

inline char16_t latinKey(char16_t u)
{
    if (u >= 0x400 && u < 0x460)
        return LatinKeyOfCyrillic[u - 0x400];
    switch (u) {
    case u'.': return u'/';
    case u'"': return u'@';
    case u'№': return u'#';
    case u';': return u'$';
    case u':': return u'^';
    case u'?': return u'&';
    case u',': return u'?';
    default: return 0;
    }
}

} // namespace

QString TriadToWords(int Gender, int N)
{
    QString out;
    if (N <= 0 || N > 999)
        return out;
    appendWord(out, Hundreds[N / 100]);
    const int rest = N % 100;
    if (rest >= 10 && rest <= 19) {
        appendWord(out, Teens[rest - 10]);
        return out;
    }
    appendWord(out, Tens[rest / 10]);
    const int unit = rest % 10;
    if (unit == 1)
        appendWord(out, Gender == GenderMasculine ? "один" : Gender == GenderFeminine ? "одна" : Gender == GenderNeuter ? "одно" : "");
    else if (unit == 2)
        appendWord(out, Gender == GenderMasculine || Gender == GenderNeuter ? "два" : Gender == GenderFeminine ? "две" : "");
    else
        appendWord(out, Units[unit]);
    return out;
}

int PluralDigit(qint64 N)
{
    if (N > 100)
        N %= 100;
    if (N > 20)
        N %= 10;
    return N < 10 ? int(N) : 0;
}

QString PluralForm(qint64 N, const QString& FormMany, const QString& FormOne, const QString& FormFew)
{
    const int d = N < 0 ? 0 : PluralDigit(N);
    return d == 1 ? FormOne : (d >= 2 && d <= 4) ? FormFew : FormMany;
}

QString DaysToText(qint64 N)
{
    const quint64 a = N < 0 ? quint64(0) - quint64(N) : quint64(N);
    const char* noun = "дней";
    if (a % 100 < 10 || a % 100 > 20) {
        const quint64 d = a % 10;
        noun = d == 1 ? "день" : (d >= 2 && d <= 4) ? "дня" : "дней";
    }
    return QString::number(N) + u' ' + QString::fromUtf8(noun);
}

QString MoneyText(double Value, bool OkPunct, bool OkDigits, bool OkNullKop, bool OkCurrText, int Pol,
                  const QString& Separator)
{
    const double v = kmRoundTo(Value, -2, rpDefault);
    // Whole roubles and kopecks as integers: every double up to 2^63 has an exact whole part.
    if (!std::isfinite(v) || std::fabs(v) >= 9.2e18)
        return QString();
    const double a = std::fabs(v);
    quint64 roubles = quint64(a);
    qint64 kopecks = std::llround((a - double(roubles)) * 100);
    if (kopecks >= 100) {
        ++roubles;
        kopecks -= 100;
    }

    QString out;
    if (v < 0 && (roubles || kopecks))
        out += QStringLiteral(" минус");
    if (roubles == 0 && kopecks == 0) {
        // Zero has no number words anywhere else, so the amount itself says "ноль".
        out += QStringLiteral(" ноль");
        if (OkCurrText)
            out += QStringLiteral(" рублей");
    } else {
        const QString words = numberWords(roubles, Pol);
        out += words;
        if (OkCurrText && !words.isEmpty())
            appendWord(out, pluralOf(qint64(roubles % 1000), "рубль", "рубля", "рублей"));
    }
    out += Separator;

    if (kopecks != 0 || OkNullKop) {
        if (OkDigits)
            out += u' ' + QStringLiteral("%1").arg(kopecks, 2, 10, QLatin1Char('0'));
        else
            out += TriadToWords(GenderFeminine, int(kopecks));
        if (OkCurrText)
            appendWord(out, pluralOf(kopecks, "копейка", "копейки", "копеек"));
    }

    out = out.trimmed();
    if (OkPunct)
        out += u'.';
    if (!out.isEmpty())
        out[0] = out.at(0).toUpper();
    return out;
}

QString RusMonthName(int Month, int Form, bool FirstUpper, bool AllUpper)
{
    static const char* const Genitive[] = {"Января", "Февраля", "Марта", "Апреля", "Мая", "Июня", "Июля",
                                           "Августа", "Сентября", "Октября", "Ноября", "Декабря"};
    static const char* const Nominative[] = {"Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль",
                                             "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"};
    if (Month < 1 || Month > 12)
        return QString();
    QString name = QString::fromUtf8(Form == 1 ? Genitive[Month - 1] : Nominative[Month - 1]);
    name = AllUpper ? name.toUpper() : name.toLower();
    name[0] = FirstUpper ? name.at(0).toUpper() : name.at(0).toLower();
    return name;
}

QString MonthNameOfDate(const QDate& Date, int Form, bool FirstUpper, bool AllUpper)
{
    return RusMonthName(Date.month(), Form, FirstUpper, AllUpper);
}

QString TransToLatChars(const QString& Value, bool toUpper)
{
    QString out;
    out.reserve(Value.size() + Value.size() / 4);
    for (QChar c : Value) {
        const QChar u = c.toUpper();
        const char16_t code = u.unicode();
        const char16_t* latin = nullptr;
        if (code >= 0x0410 && code <= 0x042F)
            latin = LatinOfCyrillic[code - 0x0410];
        else if (code == 0x0401)
            latin = u"JO";
        if (!latin) {
            out += u;
            continue;
        }
        const bool lower = c != u && !toUpper;
        for (; *latin; ++latin)
            out += lower ? QChar(*latin).toLower() : QChar(*latin);
    }
    return out;
}

QString TransToRusChars(const QString& Value, bool toUpper)
{
    QString out = Value;
    for (QChar& c : out)
        c = rusOfLatin(c);
    return toUpper ? out.toUpper() : out;
}

void TransToRusCharsBuf(QChar* Buffer, bool toUpper)
{
    if (!Buffer)
        return;
    for (QChar* p = Buffer; !p->isNull(); ++p) {
        *p = rusOfLatin(*p);
        if (toUpper)
            *p = p->toUpper();
    }
}

QString RusLayoutToLat(const QString& S)
{
    QString out = S;
    for (QChar& c : out)
        if (const char16_t l = latinKey(c.unicode()))
            c = QChar(l);
    return out;
}

bool HasCyrillicChars(const QString& S)
{
    for (QChar c : S)
        if (isCyrillic(c.unicode()))
            return true;
    return false;
}
