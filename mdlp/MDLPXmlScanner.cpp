/*
 * Cuts the UTF-8 bytes of an XML document into start tags, end tags, runs of text and the document
 * end, and refuses what is not well formed. The constructor steps over a byte order mark and the
 * XML declaration; after that each call of Next moves m_p behind one token and fills the shared
 * token fields. Names and raw values are views into the caller's bytes, so the buffer must outlive
 * them, and a token's data must be taken before the next call. The scan checks references and
 * characters but decodes nothing: it notes whether a value is plain, and decode does the work when
 * the value is asked for. Errors leave through fail, which throws.
 */
#include "mdlp/MDLPXmlScanner.h"

#include "core/Exception.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <string_view>

namespace {

// Byte classes of character data.
enum : unsigned char { cPlain, cLess, cAmp, cBracket, cCR, cControl, cHigh };

constexpr std::array<unsigned char, 256> makeClasses()
{
    // Zero is cPlain, so a byte not set below counts as plain; cPlain has to stay the first
    // enumerator.
    std::array<unsigned char, 256> t{};
    for (int c = 0; c < 0x20; ++c)
        t[size_t(c)] = cControl;
    // Tab, LF and CR lie below 0x20 and must be set after the loop that marks that range as
    // control characters.
    t['\t'] = t['\n'] = cPlain;
    t['\r'] = cCR;
    t['<'] = cLess;
    t['&'] = cAmp;
    t[']'] = cBracket;
    for (int c = 0x80; c < 0x100; ++c)
        t[size_t(c)] = cHigh;
    return t;
}

constexpr std::array<unsigned char, 256> Classes = makeClasses();

unsigned char cls(char C)
{
    // Without the cast a byte from 0x80 up would be a negative index where char is signed.
    return Classes[static_cast<unsigned char>(C)];
}

bool isBlank(char C)
{
    return C == ' ' || C == '\t' || C == '\n' || C == '\r';
}

bool isNameStart(char C)
{
    const auto u = static_cast<unsigned char>(C);
    // Bytes from 0x80 up are taken as name characters unseen; name() then checks that they form
    // valid UTF-8.
    return (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '_' || u == ':' || u >= 0x80;
}

bool isNameChar(char C)
{
    return isNameStart(C) || (C >= '0' && C <= '9') || C == '-' || C == '.';
}

bool isXmlChar(char32_t C)
{
    return C == 0x9 || C == 0xA || C == 0xD || (C >= 0x20 && C <= 0xD7FF) || (C >= 0xE000 && C <= 0xFFFD)
           || (C >= 0x10000 && C <= 0x10FFFF);
}

// C must have passed isXmlChar, as reference() ensures, so no surrogate or value over 0x10FFFF
// arrives here. Example: U+20AC takes the three-byte branch and gives E2 82 AC.
void appendUtf8(QByteArray& To, char32_t C)
{
    if (C < 0x80) {
        To.append(char(C));
    } else if (C < 0x800) {
        To.append(char(0xC0 | (C >> 6))).append(char(0x80 | (C & 0x3F)));
    } else if (C < 0x10000) {
        To.append(char(0xE0 | (C >> 12))).append(char(0x80 | ((C >> 6) & 0x3F))).append(char(0x80 | (C & 0x3F)));
    } else {
        To.append(char(0xF0 | (C >> 18)))
            .append(char(0x80 | ((C >> 12) & 0x3F)))
            .append(char(0x80 | ((C >> 6) & 0x3F)))
            .append(char(0x80 | (C & 0x3F)));
    }
}

QString shown(QByteArrayView Bytes)
{
    // Keeps messages short when a name is huge. The cut counts bytes, so it may split a character,
    // which then shows as a replacement character.
    return QString::fromUtf8(Bytes.first(std::min<qsizetype>(Bytes.size(), 40)));
}

} // namespace

TMDLPXmlScanner::TMDLPXmlScanner(QByteArrayView Utf8)
    : m_begin(Utf8.data()), m_end(Utf8.data() + Utf8.size()), m_p(Utf8.data())
{
    if (Utf8.size() >= 3 && std::memcmp(m_p, "\xEF\xBB\xBF", 3) == 0)
        m_p += 3;
    // The blank after "<?xml" matters: "<?xml-stylesheet" is an ordinary processing instruction
    // and is left to markup().
    if (m_end - m_p >= 6 && std::memcmp(m_p, "<?xml", 5) == 0 && isBlank(m_p[5]))
        declaration(m_p);
}

// Does not return: callers go straight on as if their check had held. The position is found by
// rescanning from the start, so the scan itself keeps no line counter.
void TMDLPXmlScanner::fail(const char* At, const QString& Message) const
{
    At = std::clamp(At, m_begin, m_end);
    int line = 1;
    const char* lineStart = m_begin;
    for (const char* p = m_begin; p < At; ++p)
        if (*p == '\n') {
            ++line;
            lineStart = p + 1;
        }
    int column = 1;
    for (const char* p = lineStart; p < At; ++p)
        column += (static_cast<unsigned char>(*p) & 0xC0) != 0x80;
    throw Exception(QStringLiteral("Ошибка разбора XML (строка %1, позиция %2): %3").arg(line).arg(column).arg(Message));
}

int TMDLPXmlScanner::Line() const
{
    // Uses the start of the current token, or m_p while there is none. It recounts the line ends
    // from the beginning on each call, so call it for messages and not for every token.
    const char* at = m_token ? m_token : m_p;
    return 1 + int(std::count(m_begin, at, '\n'));
}

// A UTF-8 sequence of an XML character at P (its first byte at or over 0x80); the byte after it.
const char* TMDLPXmlScanner::utf8(const char* P) const
{
    // Past the end it yields 0, which fails the range checks below, so a sequence cut off by the
    // end of the text is refused without reading beyond it.
    const auto at = [&](qsizetype I) { return P + I < m_end ? static_cast<unsigned char>(P[I]) : 0u; };
    const unsigned b = at(0);
    int length = 0;
    // Narrowing this range shuts out overlong forms and values outside Unicode: E0 80 80 fails
    // because E0 needs at least A0, and F4 90 80 80 would be 0x110000. The lead bytes C0 and C1
    // could only be overlong and leave length at 0.
    unsigned low = 0x80, high = 0xBF;   // the allowed range of the second byte
    if (b >= 0xC2 && b <= 0xDF) {
        length = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        length = 3;
        if (b == 0xE0)
            low = 0xA0;
        else if (b == 0xED)
            high = 0x9F;   // no surrogates
    } else if (b >= 0xF0 && b <= 0xF4) {
        length = 4;
        if (b == 0xF0)
            low = 0x90;
        else if (b == 0xF4)
            high = 0x8F;
    }
    bool ok = length > 0 && at(1) >= low && at(1) <= high;
    for (int i = 2; ok && i < length; ++i)
        ok = at(i) >= 0x80 && at(i) <= 0xBF;
    if (!ok)
        fail(P, QStringLiteral("недопустимая последовательность UTF-8"));
    // U+FFFE and U+FFFF are no characters of XML.
    if (b == 0xEF && at(1) == 0xBF && at(2) >= 0xBE)
        fail(P, QStringLiteral("недопустимый символ U+%1").arg(at(2) == 0xBE ? QStringLiteral("FFFE") : QStringLiteral("FFFF")));
    return P + length;
}

// Checks that [P, End) holds characters of XML only.
const char* TMDLPXmlScanner::chars(const char* P, const char* End) const
{
    // utf8() is bounded by m_end, not by End. It still cannot run past End, because callers put
    // End at an ASCII delimiter, which is no continuation byte, or one past a single control byte.
    while (P < End) {
        const unsigned char c = cls(*P);
        if (c == cHigh)
            P = utf8(P);
        else if (c == cControl)
            fail(P, QStringLiteral("недопустимый символ U+%1").arg(QString::number(uint(static_cast<unsigned char>(*P)), 16).toUpper(), 4, QChar(u'0')));
        else
            ++P;
    }
    return End;
}

const char* TMDLPXmlScanner::name(const char* P) const
{
    if (P >= m_end)
        fail(P, QStringLiteral("неожиданный конец документа"));
    // A name must begin right at P, so "< a>" and "</ a>" fail here; callers skip blanks
    // beforehand where XML allows them.
    if (!isNameStart(*P))
        fail(P, QStringLiteral("ожидалось имя"));
    while (P < m_end && isNameChar(*P)) {
        if (static_cast<unsigned char>(*P) >= 0x80)
            P = utf8(P);
        else
            ++P;
    }
    return P;
}

const char* TMDLPXmlScanner::blanks(const char* P) const
{
    while (P < m_end && isBlank(*P))
        ++P;
    return P;
}

// The first What from P on; a missing one fails with Missing at P.
const char* TMDLPXmlScanner::find(const char* P, const char* What, const char* Missing) const
{
    const std::string_view rest(P, size_t(m_end - P));
    const size_t at = rest.find(What);
    // The error is placed at the end of the document, where the search gave up.
    if (at == std::string_view::npos)
        fail(m_end, QString::fromUtf8(Missing));
    return P + at;
}

// A reference at P ('&'): the character it stands for in Code; the byte after its ';'.
const char* TMDLPXmlScanner::reference(const char* P, char32_t* Code) const
{
    // Runs twice for a reference in a value: during the scan with Code null, only to check it, and
    // again from decode() to get the character.
    const char* q = P + 1;
    if (q < m_end && *q == '#') {
        ++q;
        const bool hex = q < m_end && *q == 'x';
        if (hex)
            ++q;
        const char* digits = q;
        char32_t value = 0;
        for (; q < m_end; ++q) {
            int d;
            if (*q >= '0' && *q <= '9')
                d = *q - '0';
            else if (hex && *q >= 'a' && *q <= 'f')
                d = *q - 'a' + 10;
            else if (hex && *q >= 'A' && *q <= 'F')
                d = *q - 'A' + 10;
            else
                break;
            // The cap prevents overflow however many digits follow: the largest step is 0x110000 *
            // 16 + 15, which fits 32 bits. The cap itself is no XML character, so such a number is
            // refused below. Example: "&#x41;" gives 4 * 16 + 1 = 65, 'A'.
            value = std::min<char32_t>(value * (hex ? 16 : 10) + char32_t(d), 0x110000);
        }
        if (q == digits || q >= m_end || *q != ';' || !isXmlChar(value))
            fail(P, QStringLiteral("недопустимая ссылка на символ"));
        if (Code)
            *Code = value;
        return q + 1;
    }
    const char* end = q;
    // Stops after nine characters, more than any known name needs, so a stray '&' before a long
    // word costs little and gives a short message.
    while (end < m_end && end - q <= 8 && *end != ';' && isNameChar(*end))
        ++end;
    const std::string_view entity(q, size_t(end - q));
    char32_t c = 0;
    if (entity == "lt")
        c = '<';
    else if (entity == "gt")
        c = '>';
    else if (entity == "amp")
        c = '&';
    else if (entity == "apos")
        c = '\'';
    else if (entity == "quot")
        c = '"';
    // c is still 0 when the name matched none of the five predefined entities. Others cannot be
    // declared, since markup() refuses a DOCTYPE.
    if (end >= m_end || *end != ';' || c == 0)
        fail(P, QStringLiteral("неизвестная ссылка на сущность &") + shown(QByteArrayView(q, end - q)));
    if (Code)
        *Code = c;
    return end + 1;
}

// The value of a text or attribute whose bytes need more than a copy.
QString TMDLPXmlScanner::decode(QByteArrayView Raw, bool Plain, bool Attribute, bool References) const
{
    if (Plain)
        return QString::fromUtf8(Raw);
    QByteArray out;
    // Enough for the whole result: a reference is longer than the UTF-8 of its character, and the
    // other replacements do not lengthen the text.
    out.reserve(Raw.size());
    const char* p = Raw.data();
    const char* end = p + Raw.size();
    while (p < end) {
        const char c = *p;
        if (c == '&' && References) {
            char32_t code = 0;
            p = reference(p, &code);
            // The character goes straight to the output and skips the line end and blank handling
            // below. The attribute value "a", LF, "b&#10;c" therefore becomes "a b", LF, "c": the
            // literal LF turns into a space, the referenced one stays.
            appendUtf8(out, code);
            continue;
        }
        if (c == '\r') {
            // CR LF and a lone CR are one line end.
            out.append(Attribute ? ' ' : '\n');
            p += (p + 1 < end && p[1] == '\n') ? 2 : 1;
            continue;
        }
        // XML turns a literal tab or line end in an attribute value into a space; in element text
        // both stay.
        out.append(Attribute && (c == '\t' || c == '\n') ? ' ' : c);
        ++p;
    }
    return QString::fromUtf8(out);
}

QString TMDLPXmlScanner::AttributeValue(qsizetype I) const
{
    const TRaw& a = m_attributes[size_t(I)];
    return decode(a.Value, a.Plain, true, true);
}

bool TMDLPXmlScanner::IsWhitespace() const
{
    // Blanks in a CDATA section or written as references were put there on purpose and count as
    // content, so the reader does not drop them as indentation.
    return !m_cdata && !m_textReferences && std::all_of(m_text.begin(), m_text.end(), isBlank);
}

QString TMDLPXmlScanner::Text() const
{
    // In CDATA '&' is an ordinary character, so references are left as they stand.
    return decode(m_text, m_textPlain, false, !m_cdata);
}

// One element's text may come as several tokens: "a<!--x-->b" gives "a" and then "b", which are
// joined to "ab" here.
void TMDLPXmlScanner::AppendText(QString& To) const
{
    if (To.isEmpty())
        To = Text();
    else
        To += Text();
}

// <?xml version="1.0" encoding="..." standalone="..."?> at the very start.
void TMDLPXmlScanner::declaration(const char* P)
{
    m_token = P;
    const char* p = P + 5;
    static const char* const Names[] = {"version", "encoding", "standalone"};
    // Only moves forward, which enforces the order and forbids repeats: standalone may follow
    // version directly, but encoding after standalone finds no name left and fails.
    size_t next = 0;
    bool first = true;
    for (;;) {
        const char* before = p;
        p = blanks(p);
        if (p >= m_end)
            fail(p, QStringLiteral("неожиданный конец документа"));
        if (*p == '?')
            break;
        if (p == before && !first)
            fail(p, QStringLiteral("ожидался пробел"));
        const char* start = p;
        p = name(p);
        const std::string_view n(start, size_t(p - start));
        while (next < std::size(Names) && n != Names[next])
            ++next;
        if (next == std::size(Names) || (first && next != 0))
            fail(start, QStringLiteral("недопустимое объявление XML"));
        ++next;
        p = blanks(p);
        if (p >= m_end || *p != '=')
            fail(p, QStringLiteral("ожидался знак ="));
        p = blanks(p + 1);
        if (p >= m_end || (*p != '"' && *p != '\''))
            fail(p, QStringLiteral("ожидалась кавычка"));
        const char quote = *p;
        const char* value = ++p;
        while (p < m_end && *p != quote && *p != '<')
            ++p;
        if (p >= m_end || *p != quote)
            fail(p, QStringLiteral("недопустимое объявление XML"));
        if (n == "version" && !std::string_view(value, size_t(p - value)).starts_with("1."))
            fail(value, QStringLiteral("неподдерживаемая версия XML"));
        // The values are checked for valid characters only. The encoding named here changes
        // nothing: the bytes are read as UTF-8.
        chars(value, p);
        ++p;
        first = false;
    }
    // first is still true when there was no version, as in "<?xml ?>".
    if (first || m_end - p < 2 || p[1] != '>')
        fail(p, QStringLiteral("недопустимое объявление XML"));
    m_p = p + 2;
}

TMDLPXmlScanner::TToken TMDLPXmlScanner::Next()
{
    // Second half of "<a/>": startTag() reported the start and left the name in m_open, so a
    // caller sees the same pair of tokens as for "<a></a>". m_name still holds the element's name.
    if (m_pendingEnd) {
        m_pendingEnd = false;
        m_open.pop_back();
        return TToken::EndElement;
    }
    // Goes round again only after a comment or processing instruction, which yields no token.
    for (;;) {
        const char* p = m_p;
        m_token = p;
        if (p >= m_end) {
            if (!m_open.empty())
                fail(p, QStringLiteral("неожиданный конец документа: не закрыт элемент <") + shown(m_open.back()) + u'>');
            if (!m_rootSeen)
                fail(p, QStringLiteral("нет корневого элемента"));
            // m_p stays at the end, so further calls give EndDocument again.
            return TToken::EndDocument;
        }
        if (*p != '<')
            return text(p);
        if (p + 1 >= m_end)
            fail(p + 1, QStringLiteral("неожиданный конец документа"));
        if (p[1] == '/')
            return endTag(p);
        // Must come before the test for "<!" below, because markup() refuses a CDATA section.
        if (p[1] == '!' && m_end - p >= 9 && std::memcmp(p, "<![CDATA[", 9) == 0) {
            if (m_open.empty())
                fail(p, QStringLiteral("CDATA вне корневого элемента"));
            const char* start = p + 9;
            const char* end = find(start, "]]>", "неожиданный конец документа: не закрыт раздел CDATA");
            chars(start, end);
            m_text = QByteArrayView(start, end - start);
            // CR is the only byte of a CDATA section that decode() would change, so without one
            // the bytes can be copied as they are.
            m_textPlain = std::memchr(start, '\r', size_t(end - start)) == nullptr;
            m_textReferences = false;
            m_cdata = true;
            m_p = end + 3;
            return TToken::Text;
        }
        if (p[1] == '!' || p[1] == '?') {
            markup(p);
            continue;
        }
        return startTag(p);
    }
}

// A comment, a processing instruction or a DOCTYPE at P.
void TMDLPXmlScanner::markup(const char* P)
{
    if (P[1] == '?') {
        const char* target = P + 2;
        const char* end = name(target);
        // The target "xml" is reserved in any letter case; a proper declaration was already
        // consumed by the constructor.
        if (end - target == 3 && QByteArrayView(target, 3).compare("xml", Qt::CaseInsensitive) == 0)
            fail(P, QStringLiteral("объявление XML не в начале документа"));
        const char* close = find(end, "?>", "неожиданный конец документа: не закрыта инструкция обработки");
        if (close != end && !isBlank(*end))
            fail(end, QStringLiteral("ожидался пробел"));
        chars(end, close);
        m_p = close + 2;
        return;
    }
    if (m_end - P >= 4 && std::memcmp(P, "<!--", 4) == 0) {
        const char* start = P + 4;
        const char* dashes = find(start, "--", "неожиданный конец документа: не закрыт комментарий");
        // The first "--" has to be the one that closes the comment, so "<!--a--->" is refused too.
        if (dashes + 2 >= m_end || dashes[2] != '>')
            fail(dashes, QStringLiteral("«--» внутри комментария"));
        chars(start, dashes);
        m_p = dashes + 3;
        return;
    }
    if (m_end - P >= 9 && std::memcmp(P, "<!DOCTYPE", 9) == 0)
        fail(P, QStringLiteral("DOCTYPE не допускается"));
    fail(P, QStringLiteral("недопустимая разметка"));
}

TMDLPXmlScanner::TToken TMDLPXmlScanner::startTag(const char* P)
{
    // An empty m_open after a root was seen means that the root has been closed.
    if (m_open.empty() && m_rootSeen)
        fail(P, QStringLiteral("второй корневой элемент"));
    const char* p = name(P + 1);
    m_name = QByteArrayView(P + 1, p - P - 1);
    m_attributes.clear();
    for (;;) {
        const char* before = p;
        p = blanks(p);
        if (p >= m_end)
            fail(p, QStringLiteral("неожиданный конец документа"));
        if (*p == '>' || *p == '/')
            break;
        if (p == before)
            fail(p, QStringLiteral("ожидался пробел"));
        // The reference stays valid while the attribute is read, because nothing is added to the
        // vector until the next round.
        TRaw& a = m_attributes.emplace_back();
        const char* start = p;
        p = name(p);
        a.Name = QByteArrayView(start, p - start);
        p = blanks(p);
        if (p >= m_end || *p != '=')
            fail(p, QStringLiteral("ожидался знак = после ") + shown(a.Name));
        p = blanks(p + 1);
        if (p >= m_end || (*p != '"' && *p != '\''))
            fail(p, QStringLiteral("ожидалась кавычка"));
        const char quote = *p;
        const char* value = ++p;
        for (;;) {
            if (p >= m_end)
                fail(p, QStringLiteral("неожиданный конец документа"));
            const char c = *p;
            if (c == quote)
                break;
            switch (cls(c)) {
            case cLess:
                // No break is needed, since fail() throws; likewise chars() in the control case
                // below throws on the byte it is given.
                fail(p, QStringLiteral("символ < в значении атрибута"));
            case cAmp:
                p = reference(p, nullptr);
                a.Plain = false;
                break;
            case cHigh:
                p = utf8(p);
                break;
            case cControl:
                chars(p, p + 1);
                break;
            case cCR:
                a.Plain = false;
                ++p;
                break;
            default:
                // Tab and LF need decode() to become spaces, so they end the plain state; once
                // false it stays false for this value.
                a.Plain = a.Plain && c != '\t' && c != '\n';
                ++p;
                break;
            }
        }
        a.Value = QByteArrayView(value, p - value);
        ++p;
    }
    // No attribute twice.
    const size_t n = m_attributes.size();
    // Up to 16 attributes are compared pair by pair, at most 120 comparisons and no allocation.
    // Larger tags sort a copy of the names, so that equal ones become neighbours and the cost does
    // not grow with the square of the count.
    if (n > 1 && n <= 16) {
        for (size_t i = 1; i < n; ++i)
            for (size_t j = 0; j < i; ++j)
                if (m_attributes[i].Name == m_attributes[j].Name)
                    fail(m_attributes[i].Name.data(), QStringLiteral("повторный атрибут ") + shown(m_attributes[i].Name));
    } else if (n > 16) {
        std::vector<QByteArrayView> names;
        names.reserve(n);
        for (const TRaw& a : m_attributes)
            names.push_back(a.Name);
        std::sort(names.begin(), names.end(), [](QByteArrayView A, QByteArrayView B) { return A.compare(B) < 0; });
        const auto twice = std::adjacent_find(names.begin(), names.end());
        // The sorted views still point into the document, so the message gets the real position of
        // a repeated name.
        if (twice != names.end())
            fail(twice->data(), QStringLiteral("повторный атрибут ") + shown(*twice));
    }
    m_rootSeen = true;
    // A self-closing element is pushed as well; the pending end takes it off in the next call of
    // Next().
    m_open.push_back(m_name);
    if (*p == '/') {
        if (p + 1 >= m_end || p[1] != '>')
            fail(p, QStringLiteral("ожидался знак >"));
        m_pendingEnd = true;
        m_p = p + 2;
    } else {
        m_p = p + 1;
    }
    return TToken::StartElement;
}

TMDLPXmlScanner::TToken TMDLPXmlScanner::endTag(const char* P)
{
    const char* p = name(P + 2);
    m_name = QByteArrayView(P + 2, p - P - 2);
    p = blanks(p);
    if (p >= m_end || *p != '>')
        fail(p, QStringLiteral("ожидался знак >"));
    if (m_open.empty())
        fail(P, QStringLiteral("лишний закрывающий тег </") + shown(m_name) + u'>');
    // Compared byte for byte: "<a></A>" fails here, although the reader looks names up without
    // regard to case.
    if (m_open.back() != m_name)
        fail(P, QStringLiteral("закрывающий тег </") + shown(m_name) + QStringLiteral("> не соответствует открытому <")
                    + shown(m_open.back()) + u'>');
    m_open.pop_back();
    m_p = p + 1;
    return TToken::EndElement;
}

// Character data from P to the next markup.
TMDLPXmlScanner::TToken TMDLPXmlScanner::text(const char* P)
{
    const char* p = P;
    bool references = false, cr = false;
    for (;;) {
        while (p < m_end && cls(*p) == cPlain)
            ++p;
        if (p >= m_end)
            break;
        const unsigned char c = cls(*p);
        if (c == cLess)
            break;
        switch (c) {
        case cAmp:
            p = reference(p, nullptr);
            references = true;
            break;
        case cBracket:
            // A lone ']' or "]]" is ordinary text; only the full "]]>" is forbidden outside CDATA.
            if (m_end - p >= 3 && p[1] == ']' && p[2] == '>')
                fail(p, QStringLiteral("последовательность ]]> в тексте"));
            ++p;
            break;
        case cCR:
            cr = true;
            ++p;
            break;
        case cHigh:
            p = utf8(p);
            break;
        default:
            // Only control characters get here, and chars() throws on them, so the loop cannot
            // stall although p is not advanced.
            chars(p, p + 1);
            break;
        }
    }
    m_text = QByteArrayView(P, p - P);
    m_textPlain = !references && !cr;
    m_textReferences = references;
    m_cdata = false;
    m_p = p;
    // Must follow the assignments above, which IsWhitespace() reads. Blanks around the root pass
    // and are returned as a Text token, while even "&#32;" there is refused.
    if (m_open.empty() && !IsWhitespace())
        fail(P, QStringLiteral("текст вне корневого элемента"));
    return TToken::Text;
}
