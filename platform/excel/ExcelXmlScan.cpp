/*
 * Splits XML from a device into start tags, end tags and pieces of text, without building a tree.
 * Next moves m_pos through m_buf, and Fill drops the bytes before m_pos and appends more from the
 * device. Chars, Name and Attrs are views into that buffer, so they hold until the next call of
 * Next. End tags are checked against the open names in m_open. The first failure is kept and ends
 * the scan as Eof, so a caller has to look at the error afterwards.
 */
#include "platform/excel/ExcelXmlScan.h"

#include <QIODevice>
#include <QStringDecoder>
#include <algorithm>
#include <cstring>

namespace {

constexpr qint64 kChunk = 1 << 20;

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// "x:row" gives "row". The prefix is dropped without being resolved to a namespace.
std::string_view LocalName(std::string_view qualified)
{
    const size_t colon = qualified.find(':');
    return colon == std::string_view::npos ? qualified : qualified.substr(colon + 1);
}

// The caller has ruled out surrogates and values above 0x10FFFF. For 0x20AC the third branch gives
// the bytes E2 82 AC.
void AppendUtf8(std::string& out, char32_t c)
{
    if (c < 0x80) {
        out += char(c);
    } else if (c < 0x800) {
        out += char(0xC0 | (c >> 6));
        out += char(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += char(0xE0 | (c >> 12));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    } else {
        out += char(0xF0 | (c >> 18));
        out += char(0x80 | ((c >> 12) & 0x3F));
        out += char(0x80 | ((c >> 6) & 0x3F));
        out += char(0x80 | (c & 0x3F));
    }
}

} // namespace

TExcelXmlScan::TExcelXmlScan(QIODevice* Device) : m_device(Device)
{
    Fill();
    const auto starts = [this](std::string_view p) { return std::string_view(m_buf).starts_with(p); };
    // The patterns with a zero byte need their length given: taken as plain literals, "<\0" would
    // shrink to "<" and match ordinary files, and "\0<" would be empty and match everything.
    if (starts("\xEF\xBB\xBF")) {
        m_pos = 3;
    } else if (starts("\xFF\xFE") || starts("\xFE\xFF") || starts(std::string_view("<\0", 2))
               || starts(std::string_view("\0<", 2))) {
        // UTF-16: read whole and scanned as UTF-8.
        while (Fill()) {
        }
        // The high byte comes first in FE FF, and in a "<" written as 00 3C.
        const bool big = m_buf[0] == '\xFE' || m_buf[0] == '\0';
        QStringDecoder decode(big ? QStringDecoder::Utf16BE : QStringDecoder::Utf16LE);
        const QString text = decode(QByteArrayView(m_buf.data(), qsizetype(m_buf.size())));
        const QByteArray utf8 = text.toUtf8();
        m_buf.assign(utf8.constData(), size_t(utf8.size()));
        m_pos = 0;
        m_eof = true;
    }
}

// Returns true when bytes were added. The unread rest moves to the front, so absolute positions
// and views taken before are void, and what a caller keeps has to be relative to m_pos. A read
// error counts as the end of the data.
bool TExcelXmlScan::Fill()
{
    if (m_eof)
        return false;
    if (m_pos > 0) {
        m_buf.erase(0, m_pos);
        m_pos = 0;
    }
    const size_t had = m_buf.size();
    m_buf.resize(had + size_t(kChunk));
    const qint64 n = m_device->read(m_buf.data() + had, kChunk);
    m_buf.resize(had + size_t(std::max<qint64>(n, 0)));
    if (n <= 0)
        m_eof = true;
    return n > 0;
}

// From counts from m_pos, while At is an absolute position, valid until the next Fill.
bool TExcelXmlScan::Find(std::string_view What, size_t From, size_t& At)
{
    size_t skip = From;
    for (;;) {
        const size_t at = m_buf.find(What, m_pos + skip);
        if (at != std::string::npos) {
            At = at;
            return true;
        }
        const size_t scanned = m_buf.size() - m_pos;
        // What may straddle two chunks, so the last bytes are searched again: after 100 bytes
        // without "-->" the search resumes at 98.
        skip = std::max(skip, scanned >= What.size() ? scanned - What.size() + 1 : 0);
        if (!Fill())
            return false;
    }
}

// A ">" within quotes belongs to an attribute's value and doesn't end the tag. A "<" outside
// quotes means that the tag was never closed.
bool TExcelXmlScan::FindTagEnd(size_t& At)
{
    size_t i = m_pos + 1;
    char quote = 0;
    for (;;) {
        for (; i < m_buf.size(); ++i) {
            const char c = m_buf[i];
            if (quote) {
                if (c == quote)
                    quote = 0;
            } else if (c == '"' || c == '\'') {
                quote = c;
            } else if (c == '>') {
                At = i;
                return true;
            } else if (c == '<') {
                return false;
            }
        }
        // The distance from m_pos survives the shift in Fill, which the index itself doesn't; the
        // quote state carries over as well.
        const size_t rel = i - m_pos;
        if (!Fill())
            return false;
        i = m_pos + rel;
    }
}

// Clears the buffer, so the message must be a string of its own. It returns Eof for Next to pass
// on.
TExcelXmlScan::TToken TExcelXmlScan::Fail(const QString& Why)
{
    if (m_error.isEmpty())
        m_error = Why;
    m_eof = true;
    m_buf.clear();
    m_pos = 0;
    return Eof;
}

TExcelXmlScan::TToken TExcelXmlScan::Next()
{
    if (!m_error.isEmpty())
        return Eof;
    for (;;) {
        if (m_pos >= m_buf.size() && !Fill()) {
            if (!m_open.empty())
                return Fail(QStringLiteral("документ оборван внутри <%1>").arg(QString::fromStdString(m_open.back())));
            if (!m_sawElement)
                return Fail(QStringLiteral("нет ни одного элемента"));
            return Eof;
        }
        if (m_buf[m_pos] != '<') {
            // A text is given out whole up to the next "<", even across chunks. Outside the root
            // element just blanks are accepted.
            size_t at = 0;
            if (!Find("<", 0, at))
                at = m_buf.size();
            Chars = std::string_view(m_buf.data() + m_pos, at - m_pos);
            IsCData = false;
            m_pos = at;
            if (!m_open.empty())
                return Text;
            if (!std::all_of(Chars.begin(), Chars.end(), IsBlank))
                return Fail(QStringLiteral("текст вне корневого элемента"));
            continue;
        }
        // Nine bytes are enough to recognise "<![CDATA[", the longest opening; the device may give
        // fewer at a time, hence the loop.
        while (m_buf.size() - m_pos < 9 && Fill()) {
        }
        const std::string_view head(m_buf.data() + m_pos, std::min<size_t>(9, m_buf.size() - m_pos));
        size_t at = 0;
        if (head.starts_with("<!--")) {
            // The search starts after the opening, so that in "<!-->" its own dashes aren't taken
            // for the end.
            if (!Find("-->", 4, at))
                return Fail(QStringLiteral("незакрытый комментарий"));
            m_pos = at + 3;
            continue;
        }
        if (head.starts_with("<![CDATA[")) {
            if (m_open.empty() || !Find("]]>", 9, at))
                return Fail(QStringLiteral("неверный раздел CDATA"));
            Chars = std::string_view(m_buf.data() + m_pos + 9, at - m_pos - 9);
            // Tells the reader of Chars that the piece is literal, with no references to decode.
            IsCData = true;
            m_pos = at + 3;
            return Text;
        }
        if (head.starts_with("<?")) {
            if (!Find("?>", 2, at))
                return Fail(QStringLiteral("незакрытая инструкция"));
            m_pos = at + 2;
            continue;
        }
        // Comments and CDATA begin the same way and have been handled by now. A document type with
        // a "[" part is refused, as it could define entities, and AppendDecoded knows just the
        // five predefined ones.
        if (head.starts_with("<!")) {
            if (!FindTagEnd(at) || std::memchr(m_buf.data() + m_pos, '[', at - m_pos))
                return Fail(QStringLiteral("объявление типа документа не поддерживается"));
            m_pos = at + 1;
            continue;
        }
        if (!FindTagEnd(at))
            return Fail(QStringLiteral("незакрытый тег"));
        std::string_view tag(m_buf.data() + m_pos + 1, at - m_pos - 1);
        m_pos = at + 1;
        if (tag.starts_with('/')) {
            tag.remove_prefix(1);
            while (!tag.empty() && IsBlank(tag.back()))
                tag.remove_suffix(1);
            // The full name with its prefix has to match, so "</b>" doesn't close "<x:b>".
            if (m_open.empty() || m_open.back() != tag)
                return Fail(QStringLiteral("закрывающий тег </%1> не на месте").arg(QString::fromUtf8(tag.data(), qsizetype(tag.size()))));
            // Removed before the return, so at an End the depth is already that of the parent.
            m_open.pop_back();
            Name = LocalName(tag);
            return End;
        }
        EmptyElement = tag.ends_with('/');
        if (EmptyElement)
            tag.remove_suffix(1);
        size_t n = 0;
        while (n < tag.size() && !IsBlank(tag[n]))
            ++n;
        if (n == 0)
            return Fail(QStringLiteral("тег без имени"));
        if (m_open.empty() && m_sawElement)
            return Fail(QStringLiteral("второй корневой элемент"));
        m_sawElement = true;
        const std::string_view qualified = tag.substr(0, n);
        Attrs = tag.substr(n);
        // The name is copied, since the buffer moves on. "<a/>" isn't opened and no End follows
        // it, which callers have to allow for.
        if (!EmptyElement)
            m_open.emplace_back(qualified);
        Name = LocalName(qualified);
        return Start;
    }
}

// Finds one attribute by its name as written, prefix included. In ' r="B2" s="3"' a search for "s"
// passes over the first pair and gives "3". An absent attribute, a malformed list and a bad
// reference in the value all give false, so Out may be used only on true.
bool TExcelXmlScan::Attribute(std::string_view Attrs, std::string_view Name, std::string& Out)
{
    size_t i = 0;
    while (i < Attrs.size()) {
        while (i < Attrs.size() && IsBlank(Attrs[i]))
            ++i;
        const size_t nameAt = i;
        while (i < Attrs.size() && Attrs[i] != '=' && !IsBlank(Attrs[i]))
            ++i;
        const std::string_view name = Attrs.substr(nameAt, i - nameAt);
        while (i < Attrs.size() && IsBlank(Attrs[i]))
            ++i;
        if (i >= Attrs.size() || Attrs[i] != '=')
            return false;
        ++i;
        while (i < Attrs.size() && IsBlank(Attrs[i]))
            ++i;
        if (i >= Attrs.size() || (Attrs[i] != '"' && Attrs[i] != '\''))
            return false;
        // The value ends at the same kind of quote that opened it, so the other kind may stand
        // inside.
        const size_t close = Attrs.find(Attrs[i], i + 1);
        if (close == std::string_view::npos)
            return false;
        if (name == Name) {
            Out.clear();
            return AppendDecoded(Out, Attrs.substr(i + 1, close - i - 1));
        }
        i = close + 1;
    }
    return false;
}

// Appends to Out without clearing it, which lets a text be gathered from pieces. On false Out may
// already hold part of the text.
bool TExcelXmlScan::AppendDecoded(std::string& Out, std::string_view Raw)
{
    size_t i = 0;
    while (i < Raw.size()) {
        const size_t special = Raw.find_first_of("&\r", i);
        if (special == std::string_view::npos) {
            Out.append(Raw.substr(i));
            return true;
        }
        Out.append(Raw.substr(i, special - i));
        i = special;
        if (Raw[i] == '\r') {
            // A line end of the document, however written, is one LF.
            Out += '\n';
            i += i + 1 < Raw.size() && Raw[i + 1] == '\n' ? 2 : 1;
            continue;
        }
        // The longest code point, "&#x10FFFF;", has its semicolon 9 places on, so 12 leaves room
        // for a few leading zeros, and a stray "&" isn't paired with a distant semicolon.
        const size_t semi = Raw.find(';', i);
        if (semi == std::string_view::npos || semi - i > 12)
            return false;
        const std::string_view entity = Raw.substr(i + 1, semi - i - 1);
        if (entity == "lt")
            Out += '<';
        else if (entity == "gt")
            Out += '>';
        else if (entity == "amp")
            Out += '&';
        else if (entity == "quot")
            Out += '"';
        else if (entity == "apos")
            Out += '\'';
        else if (entity.size() > 1 && entity[0] == '#') {
            const bool hex = entity[1] == 'x';
            const std::string_view digits = entity.substr(hex ? 2 : 1);
            if (digits.empty())
                return false;
            char32_t c = 0;
            for (const char d : digits) {
                int v = -1;
                if (d >= '0' && d <= '9')
                    v = d - '0';
                else if (hex && d >= 'a' && d <= 'f')
                    v = d - 'a' + 10;
                else if (hex && d >= 'A' && d <= 'F')
                    v = d - 'A' + 10;
                if (v < 0)
                    return false;
                c = c * (hex ? 16 : 10) + char32_t(v);
                // Tested after each digit, so c can't overflow. "&#x41;" gives 4, then 4 * 16 + 1
                // = 65, the letter "A".
                if (c > 0x10FFFF)
                    return false;
            }
            // These code points aren't characters of XML. A carriage return written as "&#13;"
            // passes and stays one, unlike a raw one above.
            if (c == 0 || (c >= 0xD800 && c <= 0xDFFF) || c == 0xFFFE || c == 0xFFFF)
                return false;
            AppendUtf8(Out, c);
        } else {
            return false;
        }
        i = semi + 1;
    }
    return true;
}
