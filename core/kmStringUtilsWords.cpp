/*
 * Parses, rewrites and pads short texts, counts document numbers upward and prepares EAN-13 codes,
 * working on the arguments plus constant tables. Positions passed in or returned are 1-based while
 * QString indexes from 0, which is why the word routines keep adding or subtracting one. The
 * larger routines build on small ones: GetWord asks IndexOfStartingToken at each character,
 * DecodeXHtml tries the entity table and then numeric codes, and NextStr carries from right to
 * left on what NextCounterChar returns. For barcodes, PadEAN13Value fixes the length first, then
 * BarcodeAdd13 supplies the check digit that EAN13FontText prints.
 */
#include "core/kmStringUtilsWords.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtils_p.h"

#include <QStringView>
#include <algorithm>
#include <iterator>

using namespace kmStringUtilsPrivate;

namespace {

const QString CRLF = QStringLiteral("\r\n");

// The Cyrillic capitals of a counter, without "Ё".
const QString CounterAlphabet = QStringLiteral("АБВГДЕЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯ");

struct Entity
{
    // Views a string literal of the table, so an entry owns no memory.
    QStringView name;
    // One UTF-16 unit is enough for the entities listed; a code above 0xFFFF would need a wider
    // field.
    char16_t code;
};

// The named character entities of HTML 4 and "apos", sorted by name.
constexpr Entity Entities[] = {
    {u"AElig", 198}, {u"Aacute", 193}, {u"Acirc", 194}, {u"Agrave", 192}, {u"Alpha", 913}, {u"Aring", 197},
    {u"Atilde", 195}, {u"Auml", 196}, {u"Beta", 914}, {u"Ccedil", 199}, {u"Chi", 935}, {u"Dagger", 8225},
    {u"Delta", 916}, {u"ETH", 208}, {u"Eacute", 201}, {u"Ecirc", 202}, {u"Egrave", 200}, {u"Epsilon", 917},
    {u"Eta", 919}, {u"Euml", 203}, {u"Gamma", 915}, {u"Iacute", 205}, {u"Icirc", 206}, {u"Igrave", 204},
    {u"Iota", 921}, {u"Iuml", 207}, {u"Kappa", 922}, {u"Lambda", 923}, {u"Mu", 924}, {u"Ntilde", 209},
    {u"Nu", 925}, {u"OElig", 338}, {u"Oacute", 211}, {u"Ocirc", 212}, {u"Ograve", 210}, {u"Omega", 937},
    {u"Omicron", 927}, {u"Oslash", 216}, {u"Otilde", 213}, {u"Ouml", 214}, {u"Phi", 934}, {u"Pi", 928},
    {u"Prime", 8243}, {u"Psi", 936}, {u"Rho", 929}, {u"Scaron", 352}, {u"Sigma", 931}, {u"THORN", 222},
    {u"Tau", 932}, {u"Theta", 920}, {u"Uacute", 218}, {u"Ucirc", 219}, {u"Ugrave", 217}, {u"Upsilon", 933},
    {u"Uuml", 220}, {u"Xi", 926}, {u"Yacute", 221}, {u"Yuml", 376}, {u"Zeta", 918}, {u"aacute", 225},
    {u"acirc", 226}, {u"acute", 180}, {u"aelig", 230}, {u"agrave", 224}, {u"alefsym", 8501}, {u"alpha", 945},
    {u"amp", 38}, {u"and", 8743}, {u"ang", 8736}, {u"apos", 39}, {u"aring", 229}, {u"asymp", 8776},
    {u"atilde", 227}, {u"auml", 228}, {u"bdquo", 8222}, {u"beta", 946}, {u"brvbar", 166}, {u"bull", 8226},
    {u"cap", 8745}, {u"ccedil", 231}, {u"cedil", 184}, {u"cent", 162}, {u"chi", 967}, {u"circ", 710},
    {u"clubs", 9827}, {u"cong", 8773}, {u"copy", 169}, {u"crarr", 8629}, {u"cup", 8746}, {u"curren", 164},
    {u"dArr", 8659}, {u"dagger", 8224}, {u"darr", 8595}, {u"deg", 176}, {u"delta", 948}, {u"diams", 9830},
    {u"divide", 247}, {u"eacute", 233}, {u"ecirc", 234}, {u"egrave", 232}, {u"empty", 8709}, {u"emsp", 8195},
    {u"ensp", 8194}, {u"epsilon", 949}, {u"equiv", 8801}, {u"eta", 951}, {u"eth", 240}, {u"euml", 235},
    {u"euro", 8364}, {u"exist", 8707}, {u"fnof", 402}, {u"forall", 8704}, {u"frac12", 189}, {u"frac14", 188},
    {u"frac34", 190}, {u"frasl", 8260}, {u"gamma", 947}, {u"ge", 8805}, {u"gt", 62}, {u"hArr", 8660},
    {u"harr", 8596}, {u"hearts", 9829}, {u"hellip", 8230}, {u"iacute", 237}, {u"icirc", 238}, {u"iexcl", 161},
    {u"igrave", 236}, {u"image", 8465}, {u"infin", 8734}, {u"int", 8747}, {u"iota", 953}, {u"iquest", 191},
    {u"isin", 8712}, {u"iuml", 239}, {u"kappa", 954}, {u"lArr", 8656}, {u"lambda", 955}, {u"lang", 9001},
    {u"laquo", 171}, {u"larr", 8592}, {u"lceil", 8968}, {u"ldquo", 8220}, {u"le", 8804}, {u"lfloor", 8970},
    {u"lowast", 8727}, {u"loz", 9674}, {u"lrm", 8206}, {u"lsaquo", 8249}, {u"lsquo", 8216}, {u"lt", 60},
    {u"macr", 175}, {u"mdash", 8212}, {u"micro", 181}, {u"middot", 183}, {u"minus", 8722}, {u"mu", 956},
    {u"nabla", 8711}, {u"nbsp", 160}, {u"ndash", 8211}, {u"ne", 8800}, {u"ni", 8715}, {u"not", 172},
    {u"notin", 8713}, {u"nsub", 8836}, {u"ntilde", 241}, {u"nu", 957}, {u"oacute", 243}, {u"ocirc", 244},
    {u"oelig", 339}, {u"ograve", 242}, {u"oline", 8254}, {u"omega", 969}, {u"omicron", 959}, {u"oplus", 8853},
    {u"or", 8744}, {u"ordf", 170}, {u"ordm", 186}, {u"oslash", 248}, {u"otilde", 245}, {u"otimes", 8855},
    {u"ouml", 246}, {u"para", 182}, {u"part", 8706}, {u"permil", 8240}, {u"perp", 8869}, {u"phi", 966},
    {u"pi", 960}, {u"piv", 982}, {u"plusmn", 177}, {u"pound", 163}, {u"prime", 8242}, {u"prod", 8719},
    {u"prop", 8733}, {u"psi", 968}, {u"quot", 34}, {u"rArr", 8658}, {u"radic", 8730}, {u"rang", 9002},
    {u"raquo", 187}, {u"rarr", 8594}, {u"rceil", 8969}, {u"rdquo", 8221}, {u"real", 8476}, {u"reg", 174},
    {u"rfloor", 8971}, {u"rho", 961}, {u"rlm", 8207}, {u"rsaquo", 8250}, {u"rsquo", 8217}, {u"sbquo", 8218},
    {u"scaron", 353}, {u"sdot", 8901}, {u"sect", 167}, {u"shy", 173}, {u"sigma", 963}, {u"sigmaf", 962},
    {u"sim", 8764}, {u"spades", 9824}, {u"sub", 8834}, {u"sube", 8838}, {u"sum", 8721}, {u"sup", 8835},
    {u"sup1", 185}, {u"sup2", 178}, {u"sup3", 179}, {u"supe", 8839}, {u"szlig", 223}, {u"tau", 964},
    {u"there4", 8756}, {u"theta", 952}, {u"thetasym", 977}, {u"thinsp", 8201}, {u"thorn", 254},
    {u"tilde", 732}, {u"times", 215}, {u"trade", 8482}, {u"uArr", 8657}, {u"uacute", 250}, {u"uarr", 8593},
    {u"ucirc", 251}, {u"ugrave", 249}, {u"uml", 168}, {u"upsih", 978}, {u"upsilon", 965}, {u"uuml", 252},
    {u"weierp", 8472}, {u"xi", 958}, {u"yacute", 253}, {u"yen", 165}, {u"yuml", 255}, {u"zeta", 950},
    {u"zwj", 8205}, {u"zwnj", 8204},
};

// Binary search by UTF-16 code and with case, since "Dagger" and "dagger" are different entities.
// A new table entry must go in its sorted place, capitals before small letters, or lookups begin
// to miss names.
bool entityByName(QStringView name, char32_t& code)
{
    const auto it = std::lower_bound(std::begin(Entities), std::end(Entities), name,
                                     [](const Entity& e, QStringView n) { return e.name.compare(n) < 0; });
    // lower_bound gives the first name not less than the one sought, which may be a different name
    // or the end of the table.
    if (it == std::end(Entities) || it->name != name)
        return false;
    code = it->code;
    return true;
}

// "#65", "#x42", "65", "x42": a character code; false for anything else or a code that is no
// character.
bool entityByNumber(QStringView body, char32_t& code)
{
    // The "#" is optional here, which is what lets "&67;" decode as "C".
    if (body.startsWith(u'#'))
        body = body.sliced(1);
    int base = 10;
    if (body.startsWith(u'x') || body.startsWith(u'X')) {
        base = 16;
        body = body.sliced(1);
    }
    // Rejects bodies with no digits, such as "#" or "#x". Eight digits are at most FFFFFFFF in
    // hexadecimal, so the value still fits the 32-bit conversion below.
    if (body.isEmpty() || body.size() > 8)
        return false;
    // toUInt alone would be more lenient, for example about surrounding blanks or a sign. The 0x80
    // bound keeps out digits of other scripts, which isDigit accepts.
    for (QChar c : body)
        if (!(c.isDigit() && c.unicode() < 0x80) && !(base == 16 && QStringView(u"abcdefABCDEF").contains(c)))
            return false;
    bool ok = false;
    const uint v = body.toUInt(&ok, base);
    // Zero, codes past the end of Unicode and lone surrogates are refused, so DecodeXHtml leaves a
    // text such as "&#xD800;" as written.
    if (!ok || v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF))
        return false;
    code = v;
    return true;
}

// Replaces the first occurrence only. The caller skips empty patterns, so from holds at least one
// character here.
QString replaceOnce(const QString& s, const QString& from, const QString& to, Qt::CaseSensitivity cs)
{
    const qsizetype at = s.indexOf(from, 0, cs);
    if (at < 0)
        return s;
    QString out = s;
    out.replace(at, from.size(), to);
    return out;
}

// Accepts only "0" to "9", because the barcode arithmetic subtracts the code of "0";
// QChar::isDigit also accepts digits of other scripts.
bool isAsciiDigit(QChar c) { return c >= u'0' && c <= u'9'; }

} // namespace

// ---- Words and positions -----------------------------------------------------------------------

int IndexOfStartingToken(const QString& Text, const QStringList& Tokens, bool IgnoreCase, int Index)
{
    if (Tokens.isEmpty() || Index > Text.size())
        return -1;
    // An Index below 1 counts as 1; the check above keeps the offset within the text.
    const QStringView rest = QStringView(Text).sliced(std::max(Index, 1) - 1);
    const Qt::CaseSensitivity cs = IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    // List order decides, not length: with the tokens "<" and "<=", the text "<=" gives 0. A
    // longer token must therefore stand before its own prefix.
    for (qsizetype i = 0; i < Tokens.size(); ++i)
        if (rest.startsWith(Tokens[i], cs))
            return int(i);
    return -1;
}

PositionRecord GetWord(const QString& Str, const QString& SpaceChars, bool LeftTrim, const QStringList& Tokens,
                       bool UpperCase)
{
    PositionRecord r;
    const int n = int(Str.size());
    int pos = 1;
    // The token test comes with every step because a token may itself begin with a character of
    // SpaceChars; skipping that character would lose the token.
    if (LeftTrim)
        while (pos <= n && SpaceChars.contains(Str[pos - 1]) && IndexOfStartingToken(Str, Tokens, true, pos) < 0)
            ++pos;
    if (pos > n) {
        r.Position = -1;
        return r;
    }
    r.Position = pos;
    // Tokens match without regard to case, but the text is taken from Str in its own spelling, and
    // UpperCase does not touch it. With the token ",", the text "ab,c" gives "ab", and a call on
    // the remaining ",c" gives ",".
    const int token = IndexOfStartingToken(Str, Tokens, true, pos);
    if (token >= 0) {
        r.Text = Str.mid(pos - 1, Tokens[token].size());
        return r;
    }
    // Without LeftTrim the text may start with a character of SpaceChars; the loop then stops at
    // once and the result is an empty Text with Position 1, not -1.
    int end = pos;
    while (end <= n && !SpaceChars.contains(Str[end - 1]) && IndexOfStartingToken(Str, Tokens, true, end) < 0)
        ++end;
    r.Text = Str.mid(pos - 1, end - pos);
    if (UpperCase)
        r.Text = UpperText(r.Text);
    return r;
}

PositionRecord GetQuotedWord(const QString& Str, const QString& SpaceChars, bool IgnoreQuotes)
{
    PositionRecord r;
    const qsizetype n = Str.size();
    qsizetype i = 0;
    // Only the blank is skipped here, not the other characters of SpaceChars. With "," as
    // SpaceChars, ",x" therefore gives an empty Text at position 1.
    while (i < n && Str[i] == u' ')
        ++i;
    r.Position = int(i) + 1;
    if (i >= n)
        return r;
    qsizetype end = i;
    // A quote opens a quoted part only as the first character of the word; later quotes in an
    // unquoted word are ordinary characters.
    if (!IgnoreQuotes && Str[i] == u'"') {
        ++end;
        while (end < n) {
            if (Str[end] == u'"') {
                // Two quotes in a row are stepped over together, so the second is not taken for
                // the closing one. A quoted part that is never closed runs to the end of Str.
                if (end + 1 < n && Str[end + 1] == u'"') {
                    end += 2;
                    continue;
                }
                ++end; // the closing quote
                break;
            }
            ++end;
        }
    }
    // Goes on after the closing quote too: with a blank as separator, "a b"c d gives "a b"c,
    // quotes included.
    while (end < n && !SpaceChars.contains(Str[end]))
        ++end;
    r.Text = Str.mid(i, end - i);
    return r;
}

PositionRecord GetFirstIdentifier(const QString& S)
{
    PositionRecord r;
    // Any Unicode letter counts, Cyrillic included. When there is none, start equals the size and
    // the default Position of -1 is returned.
    const qsizetype start = std::find_if(S.begin(), S.end(), [](QChar c) { return c.isLetter(); }) - S.begin();
    if (start >= S.size())
        return r;
    // Digits may follow the first letter but not open the word: "12ab3_c" gives "ab3" at position
    // 3.
    qsizetype end = start + 1;
    while (end < S.size() && (S[end].isLetter() || S[end].isDigit()))
        ++end;
    r.Text = S.mid(start, end - start);
    r.Position = int(start) + 1;
    return r;
}

int GetWordStartPos(const QString& S, int Pos, const QString& Separators)
{
    // A Pos past the end is cut to the last character. The first loop then steps back over
    // separators and the second to the start of the word: "ab cd " with Pos 6 and a blank as
    // separator goes to 5, then to 4.
    int p = std::min(Pos, int(S.size()));
    while (p >= 1 && Separators.contains(S[p - 1]))
        --p;
    if (p < 1)
        return 0;
    while (p > 1 && !Separators.contains(S[p - 2]))
        --p;
    // A word starting at position 1 is reported as 0, the same value as no word at all, so callers
    // cannot tell the two apart by the result.
    return p == 1 ? 0 : p;
}

// ---- Replacing, escaping and cleaning ----------------------------------------------------------

QString StringReplaceArr(const QString& S, const QStringList& OldPatterns, const QStringList& NewPatterns,
                         TReplaceFlags Flags)
{
    if (NewPatterns.isEmpty())
        return S;
    const Qt::CaseSensitivity cs = Flags.testFlag(rfIgnoreCase) ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QString out = S;
    // Each pattern works on the result of the one before, so order matters: with rfReplaceAll, "a"
    // to "b" and then "b" to "c" turns "ab" into "bb" and then "cc".
    for (qsizetype i = 0; i < OldPatterns.size(); ++i) {
        const QString& from = OldPatterns[i];
        // An empty pattern would match between all characters. Skipping it still uses up its
        // index, so the later pairs stay aligned.
        if (from.isEmpty())
            continue;
        const QString& to = i < NewPatterns.size() ? NewPatterns[i] : NewPatterns.back();
        if (Flags.testFlag(rfReplaceAll))
            out.replace(from, to, cs);
        else
            out = replaceOnce(out, from, to, cs);
    }
    return out;
}

QString StringReplaceEx(const QString& S, const QStringList& OldPatterns, const QStringList& NewPatterns,
                        TReplaceFlags Flags)
{
    return StringReplaceArr(S, OldPatterns, NewPatterns, Flags);
}

QString ReplaceChars(const QString& S, const QString& Chars, QChar ReplaceWith)
{
    QString out;
    out.reserve(S.size());
    for (QChar c : S) {
        if (!Chars.contains(c))
            out += c;
        else if (!ReplaceWith.isNull())
            out += ReplaceWith;
    }
    return out;
}

QString ReplaceWithCRLF(const QString& S, const QString& Marker)
{
    // An empty marker would otherwise insert a line break around every character.
    if (Marker.isEmpty())
        return S;
    QString out = S;
    return out.replace(Marker, CRLF, Qt::CaseInsensitive);
}

QString ReplaceCRLF(const QString& S, const QString& NewText)
{
    QString out = S;
    return out.replace(CRLF, NewText);
}

QString ShownLineBreaks(const QString& S)
{
    QString out = S;
    // The pairs must go first; if bare CR were replaced before them, each CR LF would turn into
    // two line breaks.
    out.replace(CRLF, QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

QString DeleteSpaces(const QString& Value)
{
    QString out;
    out.reserve(Value.size());
    // Remembers a run of blanks until the next other character. The single blank is written only
    // then, so one at the end never appears, and the test for an empty out drops those at the
    // start.
    bool blank = false;
    for (QChar c : Value) {
        if (c == u' ' || c == u'\t' || c == u'\n' || c == u'\r') {
            blank = true;
            continue;
        }
        if (blank && !out.isEmpty())
            out += u' ';
        blank = false;
        out += c;
    }
    return out;
}

QString EncodeXHTML(const QString& ASource)
{
    QString out;
    out.reserve(ASource.size());
    // Each source character is handled once, so the "&" of an inserted entity is not escaped
    // again. Text that is already encoded is encoded a second time: "&amp;" becomes "&amp;amp;".
    // DecodeXHtml knows all five names and turns them back.
    for (QChar c : ASource) {
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        default: out += c;
        }
    }
    return out;
}

QString DecodeXHtml(const QString& ASource)
{
    // One pass over the text, so that what one entity gives ("&amp;#65;" gives "&#65;") is never
    // decoded again.
    QString out;
    out.reserve(ASource.size());
    const qsizetype n = ASource.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype amp = ASource.indexOf(u'&', i);
        if (amp < 0)
            break;
        // Without a later semicolon no entity can follow, so the loop ends and the remaining text
        // is copied unchanged after it.
        const qsizetype semi = ASource.indexOf(u';', amp + 1);
        if (semi < 0)
            break;
        const QStringView body = QStringView(ASource).sliced(amp + 1, semi - amp - 1);
        char32_t code = 0;
        out += QStringView(ASource).sliced(i, amp - i);
        if (entityByName(body, code) || entityByNumber(body, code)) {
            out += QString::fromUcs4(&code, 1);
            i = semi + 1;
        } else {
            // Only the "&" is consumed, not the text up to the semicolon, because a real entity
            // may begin inside it. In "A & B &lt; C" the first body is " B &lt", which is no
            // entity; the search resumes behind the first "&" and still decodes "&lt;".
            out += u'&';
            i = amp + 1;
        }
    }
    out += QStringView(ASource).sliced(i);
    return out;
}

QString CharToUEscape(QChar Ch)
{
    return QStringLiteral("\\u") + QStringLiteral("%1").arg(Ch.unicode(), 4, 16, QChar(u'0')).toUpper();
}

QString EscapeCharsU(const QString& S, const QString& Chars)
{
    QString out;
    out.reserve(S.size());
    for (QChar c : S) {
        // Once Chars is not empty, a character above 255 stays as it is even if Chars lists it; an
        // empty Chars escapes those as well.
        if (Chars.isEmpty() || (c.unicode() <= 255 && Chars.contains(c)))
            out += CharToUEscape(c);
        else
            out += c;
    }
    return out;
}

// ---- Quotes and enclosing characters -----------------------------------------------------------

bool IsQuotedStr(const QString& S)
{
    const QString t = Trim(S);
    auto isQuote = [](QChar c) { return c == u'"' || c == u'\''; };
    return t.size() >= 2 && isQuote(t.front()) && isQuote(t.back());
}

QString UnquoteString(const QString& S)
{
    // The size test keeps a single quote character from counting as both ends of a pair. Doubled
    // quotes inside stay doubled, so this does not undo QuotedStr.
    if (S.size() > 1 && (S.front() == u'"' || S.front() == u'\'') && S.back() == S.front())
        return S.mid(1, S.size() - 2);
    return S;
}

QString QuotedStr(const QString& S)
{
    // O'Neil becomes 'O''Neil'.
    QString out = S;
    return u'\'' + out.replace(u'\'', QStringLiteral("''")) + u'\'';
}

QString UnquoteDoubled(const QString& S)
{
    const QString t = Trim(S);
    // Text that is not enclosed still comes back trimmed, not as the original S.
    if (t.isEmpty() || t.front() != u'"' || t.back() != u'"')
        return t;
    // A lone quote is both the first and the last character and stands for an empty text.
    if (t.size() == 1)
        return QString();
    QString inner = t.mid(1, t.size() - 2);
    return inner.replace(QStringLiteral("\"\""), QStringLiteral("\""));
}

QString EncloseStr(const QString& S, QChar First, QChar Last)
{
    QString t = Trim(S);
    // After this step t holds at least one character, which the call to back() below requires.
    if (t.isEmpty() || t.front() != First)
        t.prepend(First);
    if (t.back() != Last)
        t.append(Last);
    return t;
}

QString StripEnclosing(const QString& S, QChar First, QChar Last)
{
    QString t = Trim(S);
    // Each end is tested on its own and loses at most one character: with round brackets "(a"
    // gives "a" and "((a))" gives "(a)".
    if (t.size() > 1 && t.front() == First)
        t.remove(0, 1);
    if (t.size() > 1 && t.back() == Last)
        t.chop(1);
    return Trim(t);
}

QString TrimCharEnds(const QString& S, QChar Ch, bool Left, bool Right)
{
    // The kept part is b up to but not including e. The second loop stops at b, so a text made up
    // only of Ch gives an empty result.
    qsizetype b = 0, e = S.size();
    if (Left)
        while (b < e && S[b] == Ch)
            ++b;
    if (Right)
        while (e > b && S[e - 1] == Ch)
            --e;
    return S.mid(b, e - b);
}

QString IncludeTrailingStr(const QString& S, const QString& Suffix, bool IgnoreCase)
{
    // With IgnoreCase an existing suffix keeps its own spelling: "A.TXT" with ".txt" is returned
    // unchanged.
    if (S.endsWith(Suffix, IgnoreCase ? Qt::CaseInsensitive : Qt::CaseSensitive))
        return S;
    return S + Suffix;
}

// ---- Characters and case -----------------------------------------------------------------------

QChar FirstChar(const QString& S)
{
    return S.isEmpty() ? QChar(0) : S.front();
}

QString FirstUpperCase(const QString& value)
{
    if (value.isEmpty())
        return value;
    // A character outside the basic plane takes two units; both go to UpperText together so that
    // the pair is not split.
    const qsizetype first = (value.size() > 1 && value[0].isHighSurrogate() && value[1].isLowSurrogate()) ? 2 : 1;
    return UpperText(value.left(first)) + value.mid(first);
}

QString ReverseCase(const QString& Value)
{
    QString out = Value;
    // Works unit by unit with one-to-one case mappings, so the length never changes; a letter
    // whose capital takes two characters, such as "ß", stays.
    for (QChar& c : out) {
        if (c.isLower())
            c = c.toUpper();
        else if (c.isUpper())
            c = c.toLower();
    }
    return out;
}

bool IsAlphaDigit(QChar Value, bool OnlyAlpha, bool OnlyUpper)
{
    // Digits are decided first, so OnlyUpper has no effect on them; only OnlyAlpha excludes them.
    if (Value.isDigit())
        return !OnlyAlpha;
    return Value.isLetter() && (!OnlyUpper || Value.isUpper());
}

bool IsDigitChar(QChar Ch)
{
    return Ch.unicode() < 256 ? isAsciiDigit(Ch) : Ch.isDigit();
}

bool IsCharKey(int Key)
{
    // Keys listed here do not depend on how their code reads as a character. The number pad's 0
    // (96) needs its entry because that code is a grave accent, while its 1 to 9 (97 to 105) read
    // as "a" to "i" and pass the letter test below.
    switch (Key) {
    case 13: case 16: case 17: case 18:
        return false;
    case 32: case 96: case 186: case 188: case 190: case 219: case 221: case 222:
        return true;
    default:
        // F1..F24 would read as "p".."z" and beyond; they type nothing.
        if (Key >= 112 && Key <= 135)
            return false;
        return Key > 0 && Key <= 0xFFFF && IsAlphaDigit(QChar(char16_t(Key)));
    }
}

QString CharToName(int Code)
{
    // The index is the character code, so the order of the names must not change.
    static const char* const Control[32] = {
        "NUL", "SOH", "STX", "ETX", "EOT", "ENQ", "ACK", "BEL", "BS", "HT", "LF", "VT", "FF", "CR", "SO", "SI",
        "DLE", "DC1", "DC2", "DC3", "DC4", "NAK", "SYN", "ETB", "CAN", "EM", "SUB", "ESC", "FS", "GS", "RS", "US"};
    if (Code < 0 || Code > 255)
        return QString();
    if (Code < 32)
        return QString::fromLatin1(Control[Code]);
    if (Code == 32)
        return QStringLiteral("SP");
    if (Code == 127)
        return QStringLiteral("DEL");
    const char byte = char(Code);
    return AnsiToString(QByteArrayView(&byte, 1));
}

// ---- Fixed width, first non-empty, counters ----------------------------------------------------

QString StrPad(const QString& SourceValue, int Len, const QString& PadValue, bool LeftPad)
{
    if (Len <= 0)
        return QString();
    // Too long a text loses its end, also when LeftPad is set.
    if (SourceValue.size() >= Len)
        return SourceValue.left(Len);
    const qsizetype missing = Len - SourceValue.size();
    const QString unit = PadValue.isEmpty() ? QStringLiteral(" ") : PadValue;
    // Rounds the number of repeats up, then cuts the excess: "7" to length 4 with "ab" lacks 3
    // characters, takes 2 repeats "abab", cut to "aba", and gives "aba7".
    QString fill = unit.repeated((missing + unit.size() - 1) / unit.size());
    fill.truncate(missing);
    return LeftPad ? fill + SourceValue : SourceValue + fill;
}

QString CoalesceStr(const QString& First, const QString& Second)
{
    return First.isEmpty() ? Second : First;
}

QString Coalesce_String(const QStringList& Values)
{
    for (const QString& v : Values)
        if (!v.isEmpty())
            return v;
    return QString();
}

// Under lpALL the order is 0 to 9, Latin A to Z, then the Cyrillic capitals. The last letter
// returns itself and, for digits only, "9" returns "0"; NextStr reads a successor that is not
// greater as a carry.
QChar NextCounterChar(QChar Ch, LocalizeParams LocParams)
{
    const char16_t c = Ch.unicode();
    if (c < u'0')
        return u'0';
    if (c < u'9')
        return QChar(char16_t(c + 1));
    // A character outside the Cyrillic alphabet, such as "9" or the Latin "Z", leads to its first
    // letter; the last letter stays.
    auto cyrillic = [c]() -> QChar {
        const qsizetype i = CounterAlphabet.indexOf(QChar(c));
        if (i < 0)
            return CounterAlphabet.front();
        return i + 1 < CounterAlphabet.size() ? CounterAlphabet[i + 1] : QChar(c);
    };
    switch (LocParams) {
    case lpONlyDigits:
        return u'0';
    case lpOnlyANSI:
        if (c <= 64)
            return u'A';
        return c < u'Z' ? QChar(char16_t(c + 1)) : QChar(c);
    case lpOnlyOEM:
        return cyrillic();
    case lpALL:
    default:
        if (c <= 64)
            return u'A';
        return c < u'Z' ? QChar(char16_t(c + 1)) : cyrillic();
    }
}

QString NextStr(const QString& Value, int FirstSymbol, int MaxLength, int DefaultLength, LocalizeParams LocParams)
{
    QString r = UpperText(Value);
    // Taken after upper-casing, so a mere change of case does not count as an advance in the
    // comparisons below.
    const QString start = r;
    FirstSymbol = std::max(FirstSymbol, 1);
    // Positions before FirstSymbol are a fixed prefix that the counter never advances; a value too
    // short to reach the counter is filled with zeros.
    while (r.size() < FirstSymbol - 1)
        r += u'0';
    while (r.size() < std::min(DefaultLength, MaxLength))
        r += u'0';
    // Runs from the last counter position to the left until one can advance. With digits only and
    // FirstSymbol 2, "A19" finds no greater successor for "9", raises "1" to "2" and resets what
    // follows, giving "A20".
    for (int i = std::min(int(r.size()), MaxLength); i >= FirstSymbol; --i) {
        const QChar next = NextCounterChar(r[i - 1], LocParams);
        if (r[i - 1].unicode() < next.unicode()) {
            r[i - 1] = next;
            for (qsizetype k = i; k < r.size(); ++k)
                r[k] = u'0';
        }
        if (r != start)
            break;
    }
    // Every position was at its last character, so the counter grows by a zero: "99" with digits
    // only and MaxLength 3 gives "990". At full length the upper-cased value comes back unchanged,
    // which is how a caller can see that the counter is exhausted.
    if (r == start && r.size() < MaxLength)
        r += u'0';
    return r;
}

// ---- Barcodes ----------------------------------------------------------------------------------

QString BarcodeAdd13(const QString& Barcode)
{
    if (Barcode.size() != 12 || !std::all_of(Barcode.begin(), Barcode.end(), isAsciiDigit))
        return Barcode;
    int sum = 0;
    // Weights are 1 and 3 by turns from the left. For "123456789012" the sum is 26 + 3 * 22 = 92,
    // so the check digit is 8.
    for (int i = 0; i < 12; ++i)
        sum += (Barcode[i].unicode() - u'0') * (i % 2 ? 3 : 1);
    // The outer remainder turns 10 into 0 when the sum is a multiple of ten.
    return Barcode + QChar(char16_t(u'0' + (10 - sum % 10) % 10));
}

QString CorrectBarCode(const QString& BarCode, bool Trim13, bool Add13, bool OnlyDigits, bool TrimNullsBefore)
{
    QString code = Trim(BarCode);
    if (code.size() == 14 && code.front() == u'0')
        code.remove(0, 1);
    // Runs before Add13, so with both flags a 13-digit code loses its check digit and gets a newly
    // computed one.
    if (Trim13 && code.size() == 13)
        code.chop(1);
    if (Add13 && code.size() == 12)
        code = BarcodeAdd13(code);
    // Comes after Add13, which needs the full 12 characters including leading zeros.
    if (TrimNullsBefore)
        code = TrimCharEnds(code, u'0', true, false);
    // Runs last, so the length tests above also count characters that are not digits, and zeros
    // behind such a character survive: "-0123" with both flags gives "0123".
    if (OnlyDigits)
        code.removeIf([](QChar c) { return !isAsciiDigit(c); });
    return code;
}

QString PadEAN13Value(const QString& Value)
{
    // Cutting to 12 drops the check digit of a full 13-digit code; EAN13FontText then computes it
    // afresh.
    return Value.left(12).rightJustified(12, u'0');
}

QString EAN13FontText(const QString& Value)
{
    const QString digits = PadEAN13Value(Value);
    if (!std::all_of(digits.begin(), digits.end(), isAsciiDigit))
        return QString();
    // Sets of the second to seventh digit for each leading digit: 0 set A, 1 set B.
    static const char* const parity[10] = {"000000", "001011", "001101", "001110", "010011",
                                           "011001", "011100", "010101", "010110", "011010"};
    const auto digit = [&](int i) { return digits[i].unicode() - u'0'; };
    QString text = digits.left(1);
    // The leading digit is not drawn as bars of its own but shows in the choice of sets. For
    // "123456789012" the row is "001011", so 2 to 7 become C, D, O, F, Q, R and the whole text is
    // "1CDOFQR*ijabci+".
    for (int i = 1; i < 7; ++i)
        text += QChar(char16_t((parity[digit(0)][i - 1] == '1' ? u'K' : u'A') + digit(i)));
    text += u'*';
    for (int i = 7; i < 12; ++i)
        text += QChar(char16_t(u'a' + digit(i)));
    // back() is the check digit only because digits was confirmed above to be 12 decimal digits;
    // BarcodeAdd13 returns other input without one.
    text += QChar(char16_t(u'a' + (BarcodeAdd13(digits).back().unicode() - u'0')));
    text += u'+';
    return text;
}
