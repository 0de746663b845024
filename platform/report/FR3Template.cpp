/*
 * Turns template bytes into a tree of TfrxObjectDef and the tree back into bytes. Reading goes
 * through unpacking, the choice of an encoding and a recursive walk of the XML; writing walks the
 * tree in the same shape and packs last. The reader and the writer have to agree on where a class
 * name is kept and when an element has text, or a template changes when it is loaded and saved.
 * Failures leave as Exception, and the accessors of TfrxObjectDef fall back to a default instead
 * of throwing.
 */
#include "platform/report/FR3Template.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"

#include <QRegularExpression>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <zlib.h>

namespace {

// Compared with regard to case on reading, and put on the root whatever its tag was on writing.
const QString RootTag = QStringLiteral("TfrxReport");

// For these two tags the Class attribute is the type and stays out of Props. readElement and
// writeElement both ask here, so the attribute is neither lost nor written twice.
bool classTagged(const QString& Tag)
{
    return Tag == u"Page" || Tag == u"Object";
}

// Does not return, so a caller that holds a zlib stream must end it first: z_stream has no
// destructor to do it.
[[noreturn]] void damaged(const QString& Why)
{
    throw Exception(QStringLiteral("Шаблон отчета FR3 поврежден: ") + Why);
}

// Expects the reader on the start tag of Def and returns once the matching end tag is consumed, so
// the caller's loop goes on with the next sibling.
void readElement(QXmlStreamReader& Xml, TfrxObjectDef& Def, int Depth)
{
    // The root is depth 0, so an element at depth 64 is still read and one at 65 is refused. The
    // bound also keeps the recursion from using up the stack.
    if (Depth > FR3MaxDepth)
        damaged(QStringLiteral("слишком глубокая вложенность"));
    Def.Tag = Xml.name().toString();
    Def.ClassName = Def.Tag;
    for (const QXmlStreamAttribute& a : Xml.attributes()) {
        if (a.name() == u"Class" && classTagged(Def.Tag))
            Def.ClassName = a.value().toString();
        else
            Def.Props.append({a.name().toString(), a.value().toString()});
    }
    // A parse error makes atEnd() true, so the loop ends quietly with a partial Def; ReadFR3 looks
    // at the error afterwards.
    while (!Xml.atEnd()) {
        switch (Xml.readNext()) {
        case QXmlStreamReader::StartElement:
            // The reference to the new child stays valid during the call, because the recursion
            // appends only to the child's own lists and not to Def.Children.
            readElement(Xml, Def.Children.emplace_back(), Depth + 1);
            break;
        case QXmlStreamReader::Characters:
            // Tested before appending, since the text of one element can arrive in several pieces.
            if (Def.Text.size() + Xml.text().size() > FR3MaxTextSize)
                damaged(QStringLiteral("слишком большой"));
            Def.Text += Xml.text();
            break;
        case QXmlStreamReader::EndElement:
            // Only an element without child objects has a text; blanks alone are none.
            if (!Def.Children.isEmpty() || Def.Text.trimmed().isEmpty())
                Def.Text.clear();
            return;
        default:
            break;
        }
    }
}

// Attributes must come before text and children: QXmlStreamWriter takes them only while the start
// tag is open.
void writeElement(QXmlStreamWriter& Xml, const TfrxObjectDef& Def)
{
    Xml.writeStartElement(Def.Tag);
    if (classTagged(Def.Tag))
        Xml.writeAttribute(QStringLiteral("Class"), Def.ClassName);
    for (const auto& p : Def.Props)
        Xml.writeAttribute(p.first, p.second);
    // Text beside children is not written, which matches the reader, where children make the text
    // empty.
    if (!Def.Text.isEmpty() && Def.Children.isEmpty())
        Xml.writeCharacters(Def.Text);
    for (const TfrxObjectDef& c : Def.Children)
        writeElement(Xml, c);
    Xml.writeEndElement();
}

// The template's text. The encoding is the one its declaration names; under a UTF-8 declaration (or
// none) bytes that are no UTF-8 are the ANSI code page's, as templates of older versions were
// written whatever they declare.
QString decodeTemplate(const QByteArray& Data)
{
    // UTF-16 is told by its byte order mark, as its zero bytes would keep the declaration pattern
    // below from matching. The decoder takes the byte order from the same mark.
    if (Data.startsWith("\xFF\xFE") || Data.startsWith("\xFE\xFF"))
        return QStringDecoder(QStringConverter::Utf16).decode(Data);
    static const QRegularExpression declaration(QStringLiteral(R"re(^\s*<\?xml[^>]*encoding\s*=\s*["']([^"']+)["'])re"));
    // Latin-1 maps each byte to one character, so the declaration can be searched before the
    // encoding is known.
    const QRegularExpressionMatch m = declaration.match(QString::fromLatin1(Data.left(200)));
    const QByteArray declared = m.hasMatch() ? m.captured(1).trimmed().toLatin1().toLower() : QByteArray();
    if (!declared.isEmpty() && declared != "utf-8" && declared != "utf8") {
        try {
            return TTextEncoding(declared).GetString(Data);
        } catch (const Exception&) {
            // An encoding no converter knows: read as the default one.
        }
    }
    return Utf8OrAnsiToString(Data);
}

} // namespace

// The first match wins when names differ only in case.
QString TfrxObjectDef::Prop(const QString& Name, const QString& Default) const
{
    for (const auto& p : Props)
        if (p.first.compare(Name, Qt::CaseInsensitive) == 0)
            return p.second;
    return Default;
}

bool TfrxObjectDef::HasProp(const QString& Name) const
{
    for (const auto& p : Props)
        if (p.first.compare(Name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// An existing property keeps its place and the spelling of its name; a new one goes to the end.
void TfrxObjectDef::SetProp(const QString& Name, const QString& Value)
{
    for (auto& p : Props)
        if (p.first.compare(Name, Qt::CaseInsensitive) == 0) {
            p.second = Value;
            return;
        }
    Props.append({Name, Value});
}

int TfrxObjectDef::IntProp(const QString& Name, int Default) const
{
    bool ok = false;
    // The whole text must be a number: "12" gives 12, while "12.5", "12px" and an absent property
    // give Default.
    const int v = Prop(Name).trimmed().toInt(&ok);
    return ok ? v : Default;
}

double TfrxObjectDef::FloatProp(const QString& Name, double Default) const
{
    bool ok = false;
    // A decimal comma is read as a point, so "12,5" gives 12.5. "1,234.5" becomes "1.234.5", which
    // is no number, and gives Default, as do infinity and NaN.
    const double v = Prop(Name).trimmed().replace(u',', u'.').toDouble(&ok);
    return ok && qIsFinite(v) ? v : Default;
}

bool TfrxObjectDef::BoolProp(const QString& Name, bool Default) const
{
    // A value outside the four spellings, such as "yes", gives Default rather than false.
    const QString v = Prop(Name).trimmed().toLower();
    if (v == u"1" || v == u"true")
        return true;
    if (v == u"0" || v == u"false")
        return false;
    return Default;
}

const TfrxObjectDef* TfrxObjectDef::Child(const QString& TagOrClass) const
{
    // Looks at direct children only, not deeper.
    for (const TfrxObjectDef& c : Children)
        if (c.Tag.compare(TagOrClass, Qt::CaseInsensitive) == 0 || c.ClassName.compare(TagOrClass, Qt::CaseInsensitive) == 0)
            return &c;
    return nullptr;
}

TfrxObjectDef* TfrxObjectDef::Child(const QString& TagOrClass)
{
    // Casting const away is legal here because the object itself is not const in this overload.
    return const_cast<TfrxObjectDef*>(std::as_const(*this).Child(TagOrClass));
}

// The reference returned is good until Children changes again, as the list may move its items.
TfrxObjectDef& TfrxObjectDef::AddChild(const QString& Tag, const QString& ClassName)
{
    TfrxObjectDef& c = Children.emplace_back();
    c.Tag = Tag;
    c.ClassName = ClassName.isEmpty() ? Tag : ClassName;
    return c;
}

bool FR3IsCompressed(const QByteArray& Data)
{
    // The two bytes every gzip stream begins with.
    return Data.size() >= 2 && uchar(Data[0]) == 0x1f && uchar(Data[1]) == 0x8b;
}

QByteArray FR3GZip(const QByteArray& Data)
{
    // Adding 16 to the window bits makes zlib write a gzip header and trailer instead of its own.
    z_stream z{};
    if (deflateInit2(&z, Z_DEFAULT_COMPRESSION, Z_DEFLATED, 16 + MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw Exception(QStringLiteral("Ошибка сжатия шаблона отчета"));
    // The buffer holds the worst case, so one deflate call with Z_FINISH can end the stream; the
    // unused tail is cut off below.
    QByteArray out(qsizetype(deflateBound(&z, uLong(Data.size()))) + 32, Qt::Uninitialized);
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    z.avail_in = uInt(Data.size());
    z.next_out = reinterpret_cast<Bytef*>(out.data());
    z.avail_out = uInt(out.size());
    const int rc = deflate(&z, Z_FINISH);
    const qsizetype written = qsizetype(z.total_out);
    // Ended before the result is tested, so the throw leaves no zlib memory behind.
    deflateEnd(&z);
    if (rc != Z_STREAM_END)
        throw Exception(QStringLiteral("Ошибка сжатия шаблона отчета"));
    out.truncate(written);
    return out;
}

QByteArray FR3GUnzip(const QByteArray& Data, qsizetype MaxSize)
{
    z_stream z{};
    if (inflateInit2(&z, 16 + MAX_WBITS) != Z_OK)
        damaged(QStringLiteral("не распаковывается"));
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(Data.constData()));
    z.avail_in = uInt(Data.size());
    QByteArray out;
    char chunk[65536];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        z.next_out = reinterpret_cast<Bytef*>(chunk);
        z.avail_out = sizeof chunk;
        rc = inflate(&z, Z_NO_FLUSH);
        // Empty input also ends here, since inflate then reports that it can make no progress.
        if (rc != Z_OK && rc != Z_STREAM_END) {
            inflateEnd(&z);
            damaged(QStringLiteral("сжатые данные повреждены"));
        }
        out.append(chunk, qsizetype(sizeof chunk - z.avail_out));
        // Tested after each chunk, so a small file that unpacks to a huge one is stopped at most
        // 64 KB past MaxSize.
        if (out.size() > MaxSize) {
            inflateEnd(&z);
            damaged(QStringLiteral("слишком большой"));
        }
        // Input used up with room left in the chunk means the stream was cut short. A full chunk
        // proves nothing, as more output may be waiting, so the loop runs again.
        if (rc == Z_OK && z.avail_in == 0 && z.avail_out != 0) {
            inflateEnd(&z);
            damaged(QStringLiteral("сжатые данные обрезаны"));
        }
    }
    inflateEnd(&z);
    return out;
}

TfrxObjectDef ReadFR3(const QByteArray& Data)
{
    const QString text = decodeTemplate(FR3IsCompressed(Data) ? FR3GUnzip(Data) : Data);
    QXmlStreamReader xml(text);
    TfrxObjectDef root;
    bool seen = false;
    // Goes on past the root's end tag, so that an error after it is noticed too.
    while (!xml.atEnd()) {
        if (xml.readNext() == QXmlStreamReader::StartElement) {
            if (seen)
                damaged(QStringLiteral("лишние данные после отчета"));
            if (xml.name() != RootTag)
                throw Exception(QStringLiteral("Файл не является шаблоном отчета FR3"));
            readElement(xml, root, 0);
            seen = true;
        }
    }
    // An XML text that breaks off is a damaged template; what is no XML is no template.
    if (xml.hasError() && (seen || text.trimmed().startsWith(u'<')))
        damaged(xml.errorString() + QStringLiteral(" (строка %1)").arg(xml.lineNumber()));
    if (!seen)
        throw Exception(QStringLiteral("Файл не является шаблоном отчета FR3"));
    // The mark may be an attribute or a child element.
    if (root.BoolProp(QStringLiteral("Encrypted")) || root.Child(QStringLiteral("Encrypted")))
        throw Exception(QStringLiteral("Шаблон отчета зашифрован: зашифрованные шаблоны не поддерживаются"));
    return root;
}

QByteArray WriteFR3(const TfrxObjectDef& Root, bool Compressed)
{
    QByteArray text;
    QXmlStreamWriter xml(&text);
    xml.setAutoFormatting(true);
    xml.setAutoFormattingIndent(1);
    xml.writeStartDocument();
    // Works on a copy, so the root tag can be set without touching the caller's tree.
    TfrxObjectDef root = Root;
    root.Tag = RootTag;
    writeElement(xml, root);
    xml.writeEndDocument();
    return Compressed ? FR3GZip(text) : text;
}
