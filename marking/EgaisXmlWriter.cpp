/*
 * Builds an XML document by appending to one string, starting with the declaration. Start pushes a
 * name on a stack of open elements and End pops it, so closing tags come out in the right order,
 * while Element and Empty leave the stack alone. Each of them goes through breakLine, which
 * applies the chosen layout before the tag. Text closes whatever is still open, so it belongs
 * after the last element.
 */
#include "marking/EgaisXmlWriter.h"

#include "core/kmStringUtilsConv.h"

TEgaisXmlWriter::TEgaisXmlWriter(TLayout Layout, const QString& AfterDeclaration) : m_layout(Layout)
{
    m_text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>");
    // Null and empty differ here: a null string selects the layout's own separator, while an empty
    // but non-null one puts nothing after the declaration.
    if (!AfterDeclaration.isNull())
        m_text += AfterDeclaration;
    else if (m_layout != TLayout::OneLine)
        m_text += QStringLiteral("\r\n");
}

void TEgaisXmlWriter::breakLine()
{
    // The root follows the declaration's own separator.
    if (!m_started) {
        m_started = true;
        return;
    }
    if (m_layout == TLayout::OneLine)
        return;
    m_text += QStringLiteral("\r\n");
    // Two spaces for each open element: with two open, the line starts with four.
    if (m_layout == TLayout::Indented)
        m_text += QString(m_open.size() * 2, u' ');
}

namespace egaisXmlWriter {
namespace {

QString attributes(const TEgaisXmlWriter::TAttributes& Attributes)
{
    QString out;
    for (const auto& a : Attributes)
        out += u' ' + a.first + QStringLiteral("=\"") + TEgaisXmlWriter::Escape(a.second) + u'"';
    return out;
}

} // namespace
} // namespace egaisXmlWriter

void TEgaisXmlWriter::Start(const QString& Name, const TAttributes& Attributes)
{
    breakLine();
    m_text += u'<' + Name + egaisXmlWriter::attributes(Attributes) + u'>';
    m_open << Name;
    // Remembered so that End can put the closing tag directly behind the opening one when nothing
    // was written between them, giving "<a></a>" without a line break in it.
    m_justOpened = true;
}

void TEgaisXmlWriter::End()
{
    // A surplus End is ignored.
    if (m_open.isEmpty())
        return;
    // The name is popped before breakLine, so the closing tag gets the same indent as its opening
    // tag; Start likewise breaks the line before it pushes.
    const QString name = m_open.takeLast();
    if (!m_justOpened)
        breakLine();
    m_text += QStringLiteral("</") + name + u'>';
    m_justOpened = false;
}

void TEgaisXmlWriter::Element(const QString& Name, const QString& Text)
{
    breakLine();
    m_text += u'<' + Name + u'>' + Escape(Text) + QStringLiteral("</") + Name + u'>';
    m_justOpened = false;
}

void TEgaisXmlWriter::Empty(const QString& Name, const TAttributes& Attributes)
{
    breakLine();
    m_text += u'<' + Name + egaisXmlWriter::attributes(Attributes) + QStringLiteral("/>");
    m_justOpened = false;
}

QString TEgaisXmlWriter::Text()
{
    while (!m_open.isEmpty())
        End();
    return m_text;
}

QString TEgaisXmlWriter::Escape(const QString& Value)
{
    QString out;
    out.reserve(Value.size());
    for (qsizetype i = 0; i < Value.size(); ++i) {
        const QChar c = Value.at(i);
        switch (c.unicode()) {
        case u'&': out += u"&amp;"; break;
        case u'<': out += u"&lt;"; break;
        case u'>': out += u"&gt;"; break;
        case u'"': out += u"&quot;"; break;
        case u'\'': out += u"&apos;"; break;
        // Line breaks and tabs are written as character references because an XML parser would
        // otherwise normalize them, turning them into spaces inside attributes.
        case u'\r': out += u"&#13;"; break;
        case u'\n': out += u"&#10;"; break;
        case u'\t': out += u"&#9;"; break;
        default:
            // A character beyond the basic plane takes two QChars; both are copied and i skips the
            // second. A surrogate without its partner fails both conditions and is dropped.
            if (c.isHighSurrogate() && i + 1 < Value.size() && Value.at(i + 1).isLowSurrogate()) {
                out += c;
                out += Value.at(++i);
            } else if (c.unicode() >= 0x20 && !c.isSurrogate() && c.unicode() != 0xFFFE && c.unicode() != 0xFFFF) {
                out += c;
            } // anything else XML cannot carry
        }
    }
    return out;
}

QString TEgaisXmlWriter::Number(double Value)
{
    return kmFloatToStr(Value);
}

QString TEgaisXmlWriter::Fixed(const Currency& Value, int Decimals)
{
    return kmCurrToStrF(Value, QStringLiteral("."), QString(), QString(), Decimals);
}
