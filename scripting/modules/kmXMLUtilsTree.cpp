// The document model of the XML script module: objects over the nodes of a QDomDocument, loading
// with the attributes' order kept, and writing with the document's options.
#include "scripting/modules/kmXMLUtils.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"

#include <QFile>
#include <QSaveFile>
#include <QStringDecoder>
#include <QXmlStreamReader>
#include <algorithm>

namespace {

// The identity of a node: the address of its shared data (a QDomNode is a handle to it).
struct DomNodeKey : QDomNode
{
    // The handle's data pointer is a protected member of QDomNode. A pointer to member formed
    // through this derived struct can be applied to a plain QDomNode, so no cast is needed. Two
    // handles to one node give the same address, and a null node gives null.
    static const void* of(const QDomNode& node)
    {
        QDomNodePrivate* QDomNode::*impl = &DomNodeKey::impl;
        return node.*impl;
    }
};

// Escapes <, >, & and the double quote, so the result fits both element text and attributes in
// double quotes: a<"b" becomes a&lt;&quot;b&quot;.
QString xmlEscape(const QString& text) { return text.toHtmlEscaped(); }

// Without a colon indexOf gives -1, so mid starts at 0 and the whole name comes back. For
// "xs:element" the colon is at 2 and mid(3) gives "element".
QString xmlLocalName(const QString& qualified) { return qualified.mid(qualified.indexOf(u':') + 1); }
QString xmlPrefixOf(const QString& qualified)
{
    const qsizetype colon = qualified.indexOf(u':');
    return colon < 0 ? QString() : qualified.left(colon);
}

// Decides what counts as a child item. Plain text belongs to the value of its element, so it has
// no index. A CDATA section also answers true to isText, hence the second test that lets it in.
bool xmlIsItemNode(const QDomNode& n) { return !n.isText() || n.isCDATASection(); }

// Case, dashes and underscores are dropped before comparing, so "Windows-1251" and "windows_1251"
// both give 1251. An empty or unknown name falls back to UTF-8, 65001.
quint16 xmlCodePageOfName(const QString& name)
{
    const QString n = name.toLower().remove(u'-').remove(u'_');
    if (n.isEmpty() || n == u"utf8")
        return 65001;
    if (n.startsWith(u"utf16"))
        return 1200;
    if (n == u"windows1251" || n == u"cp1251")
        return 1251;
    if (n == u"cp866" || n == u"ibm866")
        return 866;
    if (n == u"koi8r")
        return 20866;
    return 65001;
}

// Code pages without a case of their own go through AnsiToString, whatever their number.
QString xmlTextOfCodePage(const QByteArray& bytes, int codePage)
{
    switch (codePage) {
    case 866: return Encoding866().GetString(bytes);
    case 20866: return EncodingKoi8R().GetString(bytes);
    case 65001: return QString::fromUtf8(bytes);
    default: return AnsiToString(bytes);
    }
}

} // namespace

// ---- Character streams ------------------------------------------------------------------------------

TJclStringStream::TJclStringStream(TfsStream* stream, bool ownsStream, QObject* parent)
    : QObject(parent), FStream(stream), FOwns(ownsStream)
{
    if (!stream)
        throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
    // Character positions are counted from where the stream stood when it was handed over, and
    // Seek rewinds to this byte offset.
    FStart = stream->Position();
}

TJclStringStream::~TJclStringStream()
{
    if (FOwns)
        delete FStream.data();
}

// Decodes the next piece of the stream into FPending and returns false at the end. FPending is a
// string, not one character, because a four-byte UTF-8 sequence gives two UTF-16 units, a
// surrogate pair.
bool TJclStringStream::decodeNext()
{
    if (!FStream)
        return false;
    if (FUtf16) {
        const QByteArray unit = FStream->ReadBytes(2);
        // A lone last byte cannot form a unit and counts as the end of the text.
        if (unit.size() < 2)
            return false;
        // The low byte comes first: 0x16 0x04 gives 0x0416.
        FPending += QChar(char16_t(uchar(unit[0]) | uchar(unit[1]) << 8));
        return true;
    }
    QByteArray bytes = FStream->ReadBytes(1);
    if (bytes.isEmpty())
        return false;
    const uchar lead = uchar(bytes[0]);
    // The lead byte tells how many bytes follow: 0xD0 is at least 0xC0 but below 0xE0, so one more
    // is read; 0xE2 takes two and 0xF0 three. The whole sequence has to be fetched before
    // decoding, since fromUtf8 cannot join halves from two calls.
    const int more = lead >= 0xF0 ? 3 : lead >= 0xE0 ? 2 : lead >= 0xC0 ? 1 : 0;
    if (more)
        bytes += FStream->ReadBytes(more);
    FPending += QString::fromUtf8(bytes);
    return true;
}

// Leaves the character in FPending, so the next ReadChar returns the same one and FPosition does
// not move.
bool TJclStringStream::PeekChar(QChar& c)
{
    if (FPending.isEmpty() && !decodeNext())
        return false;
    c = FPending[0];
    return true;
}

// FPosition counts UTF-16 units, not bytes: a two-byte UTF-8 letter adds 1, a four-byte one adds 2
// over two calls.
bool TJclStringStream::ReadChar(QChar& c)
{
    if (!PeekChar(c))
        return false;
    FPending.remove(0, 1);
    ++FPosition;
    return true;
}

// Start is 1-based, and values below 1 act as 1. Buffer grows when needed, is not cut, and a gap
// is filled with spaces: "ab" with Start 4 and Count 2 over a stream "xy" becomes "ab xy". The
// result is the number of characters read, less than Count at the end of the stream.
int TJclStringStream::ReadString(QString& Buffer, int Start, int Count)
{
    const int from = qMax(Start, 1) - 1;
    int read = 0;
    QChar c;
    while (read < Count && ReadChar(c)) {
        if (Buffer.size() <= from + read)
            Buffer.resize(from + read + 1, u' ');
        Buffer[from + read] = c;
        ++read;
    }
    return read;
}

// Start is 1-based here too, and a negative Count writes nothing. "abcdef" with Start 2 and Count
// 3 writes "bcd" and returns 3; a Count past the end of Buffer is cut to what is there.
int TJclStringStream::WriteString(const QString& Buffer, int Start, int Count)
{
    const QString part = Buffer.mid(qMax(Start, 1) - 1, qMax(Count, 0));
    Write(part);
    return int(part.size());
}

void TJclStringStream::Write(const QString& text)
{
    if (!FStream)
        throw Exception(QStringLiteral("Обращение к несуществующему объекту"));
    if (FUtf16) {
        QByteArray bytes;
        // Low byte first, the order in which decodeNext puts units together.
        for (QChar c : text)
            bytes.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        FStream->WriteBytes(bytes);
    } else {
        FStream->WriteBytes(text.toUtf8());
    }
    FPosition += text.size();
}

QString TJclStringStream::ReadAll()
{
    QString text;
    QChar c;
    while (ReadChar(c))
        text += c;
    return text;
}

// Offsets are in characters, whose byte length varies in UTF-8, so no byte offset can be computed.
// The method goes back to FStart and reads forward to the target, at a cost that grows with the
// distance. A target below zero ends at 0, one past the end stops at the end, and the position
// really reached is returned.
qint64 TJclStringStream::Seek(qint64 Offset, int Origin)
{
    qint64 target = Offset;
    if (Origin == 1)
        target = FPosition + Offset;
    else if (Origin == 2) {
        // The text is thrown away; the call is there to bring FPosition to the length. With 10
        // characters in all and Offset -3 the target is 7.
        ReadAll();
        target = FPosition + Offset;
    }
    FStream->SetPosition(FStart);
    // Characters decoded at the old place must go, or they would be returned first after the move.
    FPending.clear();
    FPosition = 0;
    QChar c;
    while (FPosition < target && ReadChar(c)) {
    }
    return FPosition;
}

// Looks for a mark at the stream's byte position and sets the decoding mode by it; without a mark
// the mode stays as it was. Characters already decoded are dropped, so it belongs before the first
// read.
int TJclStringStream::SkipBOM()
{
    const qint64 at = FStream->Position();
    const QByteArray head = FStream->ReadBytes(3);
    int length = 0;
    if (head.startsWith("\xEF\xBB\xBF")) {
        FUtf16 = false;
        length = 3;
    } else if (head.startsWith("\xFF\xFE")) {
        FUtf16 = true;
        length = 2;
    }
    // Three bytes were read to tell the marks apart, but a UTF-16 mark has two and a missing one
    // none, so the stream is put right behind what was recognised.
    FStream->SetPosition(at + length);
    // Position 0 now means the first character after the mark, so Seek does not land on the mark
    // again.
    FStart = at + length;
    FPending.clear();
    FPosition = 0;
    return length;
}

// The mark follows the current mode and is not counted in FPosition. The result is its length in
// bytes, 2 or 3.
int TJclStringStream::WriteBOM()
{
    const QByteArray bom = FUtf16 ? QByteArray("\xFF\xFE") : QByteArray("\xEF\xBB\xBF");
    FStream->WriteBytes(bom);
    return int(bom.size());
}

// ---- Data ---------------------------------------------------------------------------------------------

TJclSimpleData::TJclSimpleData(const QString& name, const QString& value, QObject* parent)
    : TJclSimpleItem(parent), FValue(value)
{
    FName = name;
}

// Takes decimal whole numbers. Text such as "12.5" or an empty value gives -1, which a caller
// cannot tell from a stored "-1".
qint64 TJclSimpleData::IntValue() const
{
    bool ok = false;
    const qint64 v = Value().trimmed().toLongLong(&ok);
    return ok ? v : -1;
}

// True for "true" in any case and for numbers other than zero, such as "1" or "-2". Words such as
// "yes" and an empty value are false.
bool TJclSimpleData::BoolValue() const
{
    const QString v = Value().trimmed();
    if (v.compare(u"true", Qt::CaseInsensitive) == 0)
        return true;
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && d != 0;
}

// Accepts a decimal comma: "1,5" gives 1.5. Text that is still no number, such as "1.234,5", which
// turns into "1.234.5", gives 0.
double TJclSimpleData::FloatValue() const
{
    QString v = Value().trimmed();
    v.replace(u',', u'.');
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok ? d : 0;
}

// Fifteen significant digits hide binary rounding, so 0.1 + 0.2 is stored as "0.3". The separator
// is a point whatever the locale.
void TJclSimpleData::SetFloatValue(double value) { SetValue(QString::number(value, 'g', 15)); }

// ---- Properties ---------------------------------------------------------------------------------------

TJclSimpleXMLProp::TJclSimpleXMLProp(TJclSimpleXMLElem* parent, const QString& name, const QString& value)
    : TJclSimpleXMLData(xmlLocalName(name), value), FParentElem(parent)
{
    // The name is split for storage: "xlink:href" keeps "href" in FName and "xlink" here, and
    // FullName is what goes to the tree.
    FNameSpace = xmlPrefixOf(name);
}

TJclSimpleXML* TJclSimpleXMLProp::SimpleXML() const { return FParentElem ? FParentElem->SimpleXML() : nullptr; }

QString TJclSimpleXMLProp::ToXML() const { return FullName() + QStringLiteral("=\"") + xmlEscape(FValue) + u'"'; }

// Carries the property over to the attribute of the element's node. It does nothing until Insert
// has set FAttached. An empty oldFullName means that the name has not changed.
void TJclSimpleXMLProp::sync(const QString& oldFullName)
{
    if (!FAttached || !FParentElem)
        return;
    QDomElement e = FParentElem->Node().toElement();
    if (e.isNull())
        return;
    // The tree keys attributes by name, so after a rename the old one has to be removed, or the
    // element would carry both.
    if (!oldFullName.isEmpty() && oldFullName != FullName())
        e.removeAttribute(oldFullName);
    e.setAttribute(FullName(), FValue);
}

void TJclSimpleXMLProp::SetName(const QString& value)
{
    // Taken before the field changes, because sync needs it to find the attribute to remove.
    const QString old = FullName();
    FName = value;
    sync(old);
}

void TJclSimpleXMLProp::SetNameSpace(const QString& value)
{
    const QString old = FullName();
    FNameSpace = value;
    sync(old);
}

void TJclSimpleXMLProp::SetValue(const QString& value)
{
    FValue = value;
    sync(QString());
}

TJclSimpleXMLProps::TJclSimpleXMLProps(TJclSimpleXMLElem* parent) : QObject(parent), FParent(parent) {}

TJclSimpleXMLProp* TJclSimpleXMLProps::Item(int index) const
{
    if (index < 0 || index >= FItems.size())
        throw Exception(QStringLiteral("Индекс списка вне диапазона: %1").arg(index));
    return FItems[index];
}

// The first match in list order wins, by local or by full name, so "href" also finds "xlink:href".
// A list whose element has no document compares without regard to case.
TJclSimpleXMLProp* TJclSimpleXMLProps::Find(const QString& name) const
{
    const Qt::CaseSensitivity cs = FParent->SimpleXML() ? FParent->SimpleXML()->NameCase() : Qt::CaseInsensitive;
    for (TJclSimpleXMLProp* p : FItems)
        if (p->Name().compare(name, cs) == 0 || p->FullName().compare(name, cs) == 0)
            return p;
    return nullptr;
}

// With sxoAutoCreate a missing property is added with an empty value, so a mere lookup can change
// the document. Without that option the result is null.
TJclSimpleXMLProp* TJclSimpleXMLProps::ItemNamed(const QString& name)
{
    TJclSimpleXMLProp* p = Find(name);
    if (!p && FParent->SimpleXML() && (FParent->SimpleXML()->Options & sxoAutoCreate))
        p = Add(name, QString());
    return p;
}

TJclSimpleXMLProp* TJclSimpleXMLProps::Add(const QString& name, const QString& value)
{
    return Insert(int(FItems.size()), name, value);
}

// An index out of range is clamped, not refused: -1 puts the property first, 99 puts it last. The
// place lives in FItems alone, since the tree's attributes have no order.
TJclSimpleXMLProp* TJclSimpleXMLProps::Insert(int index, const QString& name, const QString& value)
{
    auto* p = new TJclSimpleXMLProp(FParent, name, value);
    p->setParent(this);
    // Has to come before sync, which returns at once for a property that is not attached.
    p->FAttached = true;
    FItems.insert(std::clamp<qsizetype>(index, 0, FItems.size()), p);
    p->sync(QString());
    return p;
}

void TJclSimpleXMLProps::Delete(int index)
{
    // Throws on a bad index before anything is changed. The object is deleted last, since its name
    // is still needed to remove the attribute.
    TJclSimpleXMLProp* p = Item(index);
    FItems.removeAt(index);
    QDomElement e = FParent->Node().toElement();
    if (!e.isNull())
        e.removeAttribute(p->FullName());
    delete p;
}

void TJclSimpleXMLProps::Delete(const QString& name)
{
    if (TJclSimpleXMLProp* p = Find(name))
        Delete(int(FItems.indexOf(p)));
}

void TJclSimpleXMLProps::Clear()
{
    // Goes through Delete so that the node loses its attributes too, and from the end so that
    // nothing has to shift.
    while (!FItems.isEmpty())
        Delete(int(FItems.size()) - 1);
}

// The default stands in for a missing property. One that exists with an empty value gives the
// empty string.
QString TJclSimpleXMLProps::Value(const QString& name, const QString& def) const
{
    const TJclSimpleXMLProp* p = Find(name);
    return p ? p->Value() : def;
}

void TJclSimpleXMLProps::SortProperties(const QStringList& order)
{
    // The named ones first, in the order given; the others keep theirs after them.
    QList<TJclSimpleXMLProp*> sorted;
    // Names not found are skipped, and a repeated name counts once. With a, b, c in the list and
    // the order "c, a" the result is c, a, b.
    for (const QString& name : order)
        if (TJclSimpleXMLProp* p = Find(name); p && !sorted.contains(p))
            sorted << p;
    for (TJclSimpleXMLProp* p : std::as_const(FItems))
        if (!sorted.contains(p))
            sorted << p;
    // The node is not touched: ToXML walks this list, so the new order shows in the saved text.
    FItems = sorted;
}

// Each property brings its own leading space, so the result can follow the tag name directly and
// is empty without properties.
QString TJclSimpleXMLProps::ToXML() const
{
    QString out;
    for (const TJclSimpleXMLProp* p : FItems)
        out += u' ' + p->ToXML();
    return out;
}

// ---- Elements ------------------------------------------------------------------------------------------

TJclSimpleXMLElem::TJclSimpleXMLElem(TJclSimpleXML* xml, const QDomNode& node)
    : TJclSimpleXMLData(xml), FXML(xml), FNode(node)
{
}

TJclSimpleXMLElem::~TJclSimpleXMLElem()
{
    // Takes the object out of the document's map, which would otherwise keep a dangling pointer.
    // FXML is null when the document has already removed the entry and is deleting the object
    // itself.
    if (FXML)
        FXML->forget(this);
}

// Elements and instructions take the name from the node. Other objects, among them those of the
// prolog, which have no node, keep it in FName.
QString TJclSimpleXMLElem::Name() const
{
    if (FNode.isElement())
        return xmlLocalName(FNode.toElement().tagName());
    if (FNode.isProcessingInstruction())
        return FNode.toProcessingInstruction().target();
    return FName;
}

void TJclSimpleXMLElem::SetName(const QString& value)
{
    if (FNode.isElement()) {
        const QString prefix = NameSpace();
        // toElement returns another handle to the same data, so renaming through the temporary
        // changes the tree. The prefix is put back because value is the local name.
        FNode.toElement().setTagName(prefix.isEmpty() ? value : prefix + u':' + value);
    } else {
        FName = value;
    }
}

QString TJclSimpleXMLElem::NameSpace() const
{
    return FNode.isElement() ? xmlPrefixOf(FNode.toElement().tagName()) : FNameSpace;
}

void TJclSimpleXMLElem::SetNameSpace(const QString& value)
{
    // Name() is the local part, so the old prefix is replaced, not stacked: "a:x" with "b" becomes
    // "b:x", and an empty value leaves "x".
    if (FNode.isElement())
        FNode.toElement().setTagName(value.isEmpty() ? Name() : value + u':' + Name());
    else
        FNameSpace = value;
}

// An element's value is its direct plain text joined together, without CDATA or text of nested
// elements: <a>x<b>y</b>z</a> gives "xz". An object without a node returns its own FValue.
QString TJclSimpleXMLElem::Value() const
{
    if (FNode.isElement()) {
        QString text;
        for (QDomNode n = FNode.firstChild(); !n.isNull(); n = n.nextSibling())
            if (n.isText() && !n.isCDATASection())
                text += n.nodeValue();
        return text;
    }
    if (FNode.isNull() || FNode.isDocumentType())
        return FValue;
    return FNode.nodeValue();
}

// Keeps the first text node and removes the others, so that Value() then returns exactly what was
// set. Child elements, comments and CDATA sections stay where they are.
void TJclSimpleXMLElem::SetValue(const QString& value)
{
    if (FNode.isElement()) {
        QDomNode first;
        for (QDomNode n = FNode.firstChild(); !n.isNull();) {
            // Fetched before a removal, since a removed node no longer leads to its siblings.
            const QDomNode next = n.nextSibling();
            if (n.isText() && !n.isCDATASection()) {
                if (first.isNull())
                    first = n;
                else
                    FNode.removeChild(n);
            }
            n = next;
        }
        // An existing text node keeps its place among the children. A new one goes in front of
        // them all, and none is made for an empty value.
        if (!first.isNull())
            first.setNodeValue(value);
        else if (!value.isEmpty())
            FNode.insertBefore(FXML->Document().createTextNode(value), FNode.firstChild());
    } else if (FNode.isNull() || FNode.isDocumentType()) {
        FValue = value;
    } else {
        FNode.setNodeValue(value);
    }
}

// The root's parent is the document, not an element, so the root answers null, as does a detached
// node.
TJclSimpleXMLElem* TJclSimpleXMLElem::Parent() const
{
    const QDomNode p = FNode.parentNode();
    return p.isElement() ? FXML->ElemOf(p) : nullptr;
}

int TJclSimpleXMLElem::ChildsCount() const
{
    int count = 0;
    for (QDomNode n = FNode.firstChild(); !n.isNull(); n = n.nextSibling())
        count += xmlIsItemNode(n);
    return count;
}

int TJclSimpleXMLElem::PropertyCount() const { return FProps ? FProps->Count() : 0; }

TJclSimpleXMLElems* TJclSimpleXMLElem::Items()
{
    // Made on first use and kept, so repeated calls return the same list object.
    if (!FItems)
        FItems = new TJclSimpleXMLElems(this);
    return FItems;
}

QObject* TJclSimpleXMLElem::ItemsObject() { return Items(); }

QObject* TJclSimpleXMLElem::PropertiesObject() { return Properties(); }

// Builds the property list on first use. From then on that list, not the node, decides the order
// in which attributes are written.
TJclSimpleXMLProps* TJclSimpleXMLElem::Properties()
{
    if (!FProps) {
        FProps = new TJclSimpleXMLProps(this);
        // A node made outside this model: its attributes in the tree's order.
        const QDomNamedNodeMap attrs = FNode.attributes();
        // Copied out first, because Add below writes attributes to the same node while the map
        // would still be walked.
        QList<QPair<QString, QString>> found;
        for (int k = 0; k < attrs.count(); ++k)
            found.append({attrs.item(k).nodeName(), attrs.item(k).nodeValue()});
        // The map's own order is not fixed, so sorting by name makes the saved text the same from
        // run to run.
        std::sort(found.begin(), found.end());
        for (const auto& a : found)
            FProps->Add(a.first, a.second);
    }
    return FProps;
}

// Children go through RemoveNode, which deletes their objects as well, so pointers to them held
// elsewhere become invalid. Other node kinds just lose their text.
void TJclSimpleXMLElem::Clear()
{
    if (FNode.isElement()) {
        while (!FNode.firstChild().isNull())
            FXML->RemoveNode(FNode.firstChild());
        Properties()->Clear();
    } else {
        SetValue(QString());
    }
}

// Copies by way of text, which also works between two documents. Null and the element itself are
// ignored.
void TJclSimpleXMLElem::Assign(TJclSimpleXMLElem* value)
{
    if (!value || value == this)
        return;
    LoadFromString(value->SaveToString());
}

// Replaces name, attributes and content while this object and its node stay, so references to the
// element remain valid.
void TJclSimpleXMLElem::LoadFromString(const QString& text)
{
    // Parsed before Clear, so a text with an error throws while the element still has its old
    // content.
    const QDomNode parsed = FXML->ParseNode(text);
    TJclSimpleXMLElem* source = FXML->ElemOf(parsed);
    Clear();
    if (FNode.isElement() && parsed.isElement()) {
        FNode.toElement().setTagName(parsed.toElement().tagName());
        TJclSimpleXMLProps* props = source->Properties();
        for (int k = 0; k < props->Count(); ++k)
            Properties()->Add(props->Item(k)->FullName(), props->Item(k)->Value());
        // appendChild moves a node out of its old parent, so the loop ends when parsed is empty.
        // Objects are looked up by node address, so the moved children keep theirs.
        while (!parsed.firstChild().isNull())
            FNode.appendChild(parsed.firstChild());
    }
    // The emptied outer element has served its purpose; its destructor takes it out of the map.
    delete source;
}

QString TJclSimpleXMLElem::SaveToString(const QString& level) const
{
    QString out;
    // Prolog items have no node for WriteNode to walk, so the plain value is returned without
    // markup.
    if (FNode.isNull()) {
        out = level + FValue;
        return out;
    }
    FXML->WriteNode(FNode, level, out);
    return out;
}

int TJclSimpleXMLElem::GetChildIndex(const TJclSimpleXMLElem* child) const
{
    return const_cast<TJclSimpleXMLElem*>(this)->Items()->IndexOf(child);
}

// The place among siblings of the same local name: for the children a, b, a the last one gives 1.
// Null, or an element that is not a direct child, gives -1.
int TJclSimpleXMLElem::GetNamedIndex(const TJclSimpleXMLElem* child) const
{
    if (!child)
        return -1;
    int index = 0;
    for (QDomNode n = FNode.firstChild(); !n.isNull(); n = n.nextSibling()) {
        if (n == child->Node())
            return index;
        if (n.isElement() && xmlLocalName(n.toElement().tagName()).compare(child->Name(), FXML->NameCase()) == 0)
            ++index;
    }
    return -1;
}

// fromHex passes over characters that are not hexadecimal digits, so digits broken up by spaces or
// line ends still decode: "0A ff" gives two bytes.
QByteArray TJclSimpleXMLElem::BinaryValue() const
{
    // The value as hexadecimal digits, two a byte.
    return QByteArray::fromHex(Value().toLatin1());
}

// ---- Child lists ------------------------------------------------------------------------------------------

TJclSimpleXMLElems::TJclSimpleXMLElems(TJclSimpleXMLElem* parent) : QObject(parent), FParent(parent) {}

// Walks the siblings anew on each call and creates missing objects on the way, so it reflects the
// tree as it is now. Indexes count the items and leave out plain text. A loop over Item(k) repeats
// the walk for each k; take the list once instead.
QList<TJclSimpleXMLElem*> TJclSimpleXMLElems::List() const
{
    QList<TJclSimpleXMLElem*> list;
    for (QDomNode n = FParent->Node().firstChild(); !n.isNull(); n = n.nextSibling())
        if (xmlIsItemNode(n))
            list << FParent->SimpleXML()->ElemOf(n);
    return list;
}

int TJclSimpleXMLElems::Count() const { return FParent->ChildsCount(); }

TJclSimpleXMLElem* TJclSimpleXMLElems::Item(int index) const
{
    const QList<TJclSimpleXMLElem*> list = List();
    if (index < 0 || index >= list.size())
        throw Exception(QStringLiteral("Индекс списка вне диапазона: %1").arg(index));
    return list[index];
}

// Looks at elements alone, by local or full name, and returns the first in document order or null.
TJclSimpleXMLElem* TJclSimpleXMLElems::Find(const QString& name) const
{
    for (TJclSimpleXMLElem* e : List())
        if (e->Node().isElement() && (e->Name().compare(name, FParent->SimpleXML()->NameCase()) == 0
                                      || e->FullName().compare(name, FParent->SimpleXML()->NameCase()) == 0))
            return e;
    return nullptr;
}

// Creates the missing element at the end when sxoAutoCreate is set, so asking for a name can
// change the document.
TJclSimpleXMLElem* TJclSimpleXMLElems::ItemNamed(const QString& name)
{
    TJclSimpleXMLElem* e = Find(name);
    if (!e && (FParent->SimpleXML()->Options & sxoAutoCreate))
        e = Add(name);
    return e;
}

TJclSimpleXMLNamedElems* TJclSimpleXMLElems::NamedElems(const QString& name)
{
    // When case does not matter, "Row" and "row" share one list under "ROW". That list keeps the
    // spelling of the first request, which its Add then uses as the tag.
    const QString key = FParent->SimpleXML()->NameCase() == Qt::CaseSensitive ? name : name.toUpper();
    // A reference into the map: a new key starts as null, and the assignment below stores the
    // object there.
    TJclSimpleXMLNamedElems*& named = FNamed[key];
    if (!named)
        named = new TJclSimpleXMLNamedElems(this, name);
    return named;
}

TJclSimpleXMLElem* TJclSimpleXMLElems::Add(const QString& name, const QString& value)
{
    QDomElement e = FParent->SimpleXML()->Document().createElement(name);
    FParent->Node().appendChild(e);
    TJclSimpleXMLElem* elem = FParent->SimpleXML()->ElemOf(e);
    if (!value.isEmpty())
        elem->SetValue(value);
    return elem;
}

// Appends and then moves, so index refers to the list with the new element already in it. With
// three children and index 1 the element is added at 3 and moved to 1.
TJclSimpleXMLElem* TJclSimpleXMLElems::Insert(const QString& name, int index)
{
    TJclSimpleXMLElem* elem = Add(name);
    Move(Count() - 1, index);
    return elem;
}

// An element of this document is moved from its present place, not copied, and its object stays
// the same. One without a node or from another document is copied, so the result is then a
// different object from value. A negative index leaves it at the end.
TJclSimpleXMLElem* TJclSimpleXMLElems::AddXML(TJclSimpleXMLElem* value, int index)
{
    if (!value)
        return nullptr;
    QDomNode node = value->Node();
    if (node.isNull() || value->SimpleXML() != FParent->SimpleXML()) {
        // An element of another document comes over as a copy.
        QDomNode copy = FParent->SimpleXML()->ParseNode(value->SaveToString());
        FParent->Node().appendChild(copy);
        node = copy;
    } else {
        FParent->Node().appendChild(node);
    }
    TJclSimpleXMLElem* elem = FParent->SimpleXML()->ElemOf(node);
    if (index >= 0)
        Move(Count() - 1, index);
    return elem;
}

TJclSimpleXMLElem* TJclSimpleXMLElems::AddComment(const QString& value, int index)
{
    QDomNode n = FParent->Node().appendChild(FParent->SimpleXML()->Document().createComment(value));
    if (index >= 0)
        Move(Count() - 1, index);
    return FParent->SimpleXML()->ElemOf(n);
}

TJclSimpleXMLElem* TJclSimpleXMLElems::AddCData(const QString& value)
{
    return FParent->SimpleXML()->ElemOf(FParent->Node().appendChild(FParent->SimpleXML()->Document().createCDATASection(value)));
}

// Plain text does not appear in List or Count; it shows up in the Value of the parent.
TJclSimpleXMLElem* TJclSimpleXMLElems::AddText(const QString& value)
{
    return FParent->SimpleXML()->ElemOf(FParent->Node().appendChild(FParent->SimpleXML()->Document().createTextNode(value)));
}

// List is a snapshot, so removing nodes does not disturb the loop. Plain text is not listed and
// stays in the element.
void TJclSimpleXMLElems::Clear()
{
    for (TJclSimpleXMLElem* e : List())
        FParent->SimpleXML()->RemoveNode(e->Node());
}

void TJclSimpleXMLElems::Delete(int index) { FParent->SimpleXML()->RemoveNode(Item(index)->Node()); }

void TJclSimpleXMLElems::Delete(const QString& name)
{
    if (TJclSimpleXMLElem* e = Find(name))
        FParent->SimpleXML()->RemoveNode(e->Node());
}

// Returns the index the element had, or -1 when it is not in this list. On success the object is
// deleted, so value must not be used afterwards.
int TJclSimpleXMLElems::Remove(TJclSimpleXMLElem* value)
{
    const int index = IndexOf(value);
    if (index >= 0)
        FParent->SimpleXML()->RemoveNode(value->Node());
    return index;
}

// Both indexes count items, and newIndex is the place the item has after the move.
void TJclSimpleXMLElems::Move(int curIndex, int newIndex)
{
    QList<TJclSimpleXMLElem*> list = List();
    if (curIndex < 0 || curIndex >= list.size() || newIndex < 0 || newIndex >= list.size())
        throw Exception(QStringLiteral("Индекс списка вне диапазона: %1").arg(curIndex < 0 || curIndex >= list.size() ? curIndex : newIndex));
    if (curIndex == newIndex)
        return;
    QDomNode moving = list[curIndex]->Node();
    QDomNode parent = FParent->Node();
    // The move is played through on the list first, which shows the item's new neighbour. For a b
    // c d, Move(0, 2) gives b c a d, so a is inserted before d. As the last item it has no such
    // neighbour and is appended.
    list.move(curIndex, newIndex);
    if (newIndex + 1 < list.size())
        parent.insertBefore(moving, list[newIndex + 1]->Node());
    else
        parent.appendChild(moving);
}

// Compares the local name alone, unlike Find, which also accepts the full name. The index still
// counts comments and other items.
int TJclSimpleXMLElems::IndexOf(const QString& name) const
{
    const QList<TJclSimpleXMLElem*> list = List();
    for (int k = 0; k < list.size(); ++k)
        if (list[k]->Node().isElement() && list[k]->Name().compare(name, FParent->SimpleXML()->NameCase()) == 0)
            return k;
    return -1;
}

// Comparing pointers is enough, since ElemOf keeps one object for each node.
int TJclSimpleXMLElems::IndexOf(const TJclSimpleXMLElem* value) const
{
    return int(List().indexOf(const_cast<TJclSimpleXMLElem*>(value)));
}

QString TJclSimpleXMLElems::Value(const QString& name, const QString& def) const
{
    const TJclSimpleXMLElem* e = Find(name);
    return e ? e->Value() : def;
}

// Compares without regard to case, whatever NameCase says. The stable sort keeps items of equal
// name in their present order.
void TJclSimpleXMLElems::Sort()
{
    QList<TJclSimpleXMLElem*> list = List();
    std::stable_sort(list.begin(), list.end(), [](const TJclSimpleXMLElem* a, const TJclSimpleXMLElem* b) {
        return a->Name().compare(b->Name(), Qt::CaseInsensitive) < 0;
    });
    // Appending a node that is already a child moves it to the end, so doing this in sorted order
    // rearranges them all. Plain text is not in the list and ends up in front.
    for (TJclSimpleXMLElem* e : list)
        FParent->Node().appendChild(e->Node());
}

TJclSimpleXMLNamedElems::TJclSimpleXMLNamedElems(TJclSimpleXMLElems* elems, const QString& name)
    : TJclSimpleItem(elems), FElems(elems)
{
    FName = name;
}

// Filters the full list at each call, so elements added or removed elsewhere are seen at once.
QList<TJclSimpleXMLElem*> TJclSimpleXMLNamedElems::List() const
{
    QList<TJclSimpleXMLElem*> list;
    const Qt::CaseSensitivity cs = FElems->Parent()->SimpleXML()->NameCase();
    for (TJclSimpleXMLElem* e : FElems->List())
        if (e->Node().isElement() && e->Name().compare(FName, cs) == 0)
            list << e;
    return list;
}

TJclSimpleXMLElem* TJclSimpleXMLNamedElems::Item(int index) const
{
    const QList<TJclSimpleXMLElem*> list = List();
    if (index < 0 || index >= list.size())
        throw Exception(QStringLiteral("Индекс списка вне диапазона: %1").arg(index));
    return list[index];
}

TJclSimpleXMLElem* TJclSimpleXMLNamedElems::Add(const QString& value) { return FElems->Add(FName, value); }

// The new element goes in front of all the parent's children, not just of those with this name.
TJclSimpleXMLElem* TJclSimpleXMLNamedElems::AddFirst() { return FElems->Insert(FName, 0); }

void TJclSimpleXMLNamedElems::Clear()
{
    for (TJclSimpleXMLElem* e : List())
        FElems->Remove(e);
}

void TJclSimpleXMLNamedElems::Delete(int index) { FElems->Remove(Item(index)); }

// Indexes within the named list are translated to places in the full one. With a1, x, a2, a3,
// Move(0, 1) becomes a move from 0 to 2 and gives x, a2, a1, a3.
void TJclSimpleXMLNamedElems::Move(int curIndex, int newIndex)
{
    const QList<TJclSimpleXMLElem*> list = List();
    TJclSimpleXMLElem* moving = Item(curIndex);
    FElems->Move(FElems->IndexOf(moving), FElems->IndexOf(Item(newIndex)));
    Q_UNUSED(list);
}

// Searches by the element's text, compared exactly, not by a name.
int TJclSimpleXMLNamedElems::IndexOf(const QString& value) const
{
    const QList<TJclSimpleXMLElem*> list = List();
    for (int k = 0; k < list.size(); ++k)
        if (list[k]->Value() == value)
            return k;
    return -1;
}

int TJclSimpleXMLNamedElems::IndexOf(const TJclSimpleXMLElem* value) const
{
    return int(List().indexOf(const_cast<TJclSimpleXMLElem*>(value)));
}

// ---- Prolog ----------------------------------------------------------------------------------------------

TJclSimpleXMLElemsProlog::TJclSimpleXMLElemsProlog(TJclSimpleXML* xml) : QObject(xml), FXML(xml) {}

// Prolog items get a null node: they live in FItems and not in the QDomDocument, and keep their
// text in FValue. This prolog owns them.
TJclSimpleXMLElem* TJclSimpleXMLElemsProlog::AddComment(const QString& value)
{
    auto* e = new TJclSimpleXMLElemComment(FXML, QDomNode());
    e->setParent(this);
    e->SetValue(value);
    FItems << e;
    return e;
}

// The value is what stands between "<!DOCTYPE " and ">", since SaveToString adds both.
TJclSimpleXMLElem* TJclSimpleXMLElemsProlog::AddDocType(const QString& value)
{
    auto* e = new TJclSimpleXMLElemDocType(FXML, QDomNode());
    e->setParent(this);
    e->SetValue(value);
    FItems << e;
    return e;
}

// The target picks the class, without regard to case. There is no node to hold the target, so
// SetName stores it in FName, where SaveToString reads it back.
TJclSimpleXMLElem* TJclSimpleXMLElemsProlog::AddInstruction(const QString& target, const QString& data)
{
    TJclSimpleXMLElem* e;
    if (target.compare(u"xml-stylesheet", Qt::CaseInsensitive) == 0)
        e = new TJclSimpleXMLElemSheet(FXML, QDomNode());
    else if (target.compare(u"mso-application", Qt::CaseInsensitive) == 0)
        e = new TJclSimpleXMLElemMSOApplication(FXML, QDomNode());
    else
        e = new TJclSimpleXMLElemProcessingInstruction(FXML, QDomNode());
    e->setParent(this);
    e->SetName(target);
    e->SetValue(data);
    FItems << e;
    return e;
}

// The values are escaped because they stand in quotes. Both go in with one arg call, so a "%2"
// inside type is not taken for a placeholder.
TJclSimpleXMLElem* TJclSimpleXMLElemsProlog::AddStyleSheet(const QString& type, const QString& href)
{
    return AddInstruction(QStringLiteral("xml-stylesheet"),
                          QStringLiteral("type=\"%1\" href=\"%2\"").arg(xmlEscape(type), xmlEscape(href)));
}

TJclSimpleXMLElem* TJclSimpleXMLElemsProlog::AddMSOApplication(const QString& progId)
{
    return AddInstruction(QStringLiteral("mso-application"), QStringLiteral("progid=\"%1\"").arg(xmlEscape(progId)));
}

void TJclSimpleXMLElemsProlog::Clear()
{
    qDeleteAll(FItems);
    FItems.clear();
}

// Writes the declaration, then the items in the order they were added. The encoding is just a name
// here; the conversion to bytes is up to the caller. Instructions of all classes share the last
// branch.
QString TJclSimpleXMLElemsProlog::SaveToString(bool autoIndent) const
{
    const QString nl = autoIndent ? QStringLiteral("\n") : QString();
    QString out = QStringLiteral("<?xml version=\"%1\" encoding=\"%2\"").arg(Version, Encoding);
    if (Standalone)
        out += QStringLiteral(" standalone=\"yes\"");
    out += QStringLiteral("?>") + nl;
    for (const TJclSimpleXMLElem* e : FItems) {
        if (qobject_cast<const TJclSimpleXMLElemComment*>(e))
            out += QStringLiteral("<!--") + e->Value() + QStringLiteral("-->") + nl;
        else if (qobject_cast<const TJclSimpleXMLElemDocType*>(e))
            out += QStringLiteral("<!DOCTYPE ") + e->Value() + u'>' + nl;
        else
            out += QStringLiteral("<?") + e->Name() + u' ' + e->Value() + QStringLiteral("?>") + nl;
    }
    return out;
}

// ---- Document --------------------------------------------------------------------------------------------

TJclSimpleXML::TJclSimpleXML(QObject* parent)
    : QObject(parent), FProlog(new TJclSimpleXMLElemsProlog(this)), FOwnProlog(FProlog)
{
    // A default-made QDomDocument is a null node until it makes its first node.
    FDoc.createComment(QString());
}

TJclSimpleXML::~TJclSimpleXML()
{
    // The objects of the nodes go first, while the map they leave is still there.
    const QList<TJclSimpleXMLElem*> elems = FElems.values();
    // Emptied first and then detached through FXML, so that the destructors below do not come back
    // to the map through forget.
    FElems.clear();
    for (TJclSimpleXMLElem* e : elems) {
        e->FXML = nullptr;
        delete e;
    }
    // The prologs and their nodes, while the members they touch are still there.
    const QObjectList rest = children();
    // Works on a copy, since each deleted child takes itself out of children().
    for (QObject* c : rest)
        delete c;
}

// Prolog items have a null node, and ElemOf stores nothing under a null key, so for them this
// removes nothing.
void TJclSimpleXML::forget(TJclSimpleXMLElem* elem) { FElems.remove(DomNodeKey::of(elem->Node())); }

// Returns the object of a node and makes it on first request. Each node has one object until
// RemoveNode or the destructor of either side ends it, which lets callers compare pointers. A null
// node gives null. CDATA is tested before text because it answers true to both.
TJclSimpleXMLElem* TJclSimpleXML::ElemOf(const QDomNode& node)
{
    if (node.isNull())
        return nullptr;
    const void* key = DomNodeKey::of(node);
    if (TJclSimpleXMLElem* e = FElems.value(key))
        return e;
    TJclSimpleXMLElem* e;
    if (node.isElement())
        e = new TJclSimpleXMLElemClassic(this, node);
    else if (node.isComment())
        e = new TJclSimpleXMLElemComment(this, node);
    else if (node.isCDATASection())
        e = new TJclSimpleXMLElemCData(this, node);
    else if (node.isText())
        e = new TJclSimpleXMLElemText(this, node);
    else if (node.isProcessingInstruction())
        e = new TJclSimpleXMLElemProcessingInstruction(this, node);
    else
        e = new TJclSimpleXMLElem(this, node);
    // The object's own handle keeps the node's data alive, so an address in the map cannot be
    // taken over by another node.
    FElems.insert(key, e);
    return e;
}

// Deletes the objects of the node and of its whole subtree, then detaches the node from its
// parent. The stack replaces recursion, so deep trees do not use up the call stack. Pointers to
// the deleted objects become invalid.
void TJclSimpleXML::RemoveNode(const QDomNode& node)
{
    QList<QDomNode> stack{node};
    while (!stack.isEmpty()) {
        const QDomNode n = stack.takeLast();
        for (QDomNode c = n.firstChild(); !c.isNull(); c = c.nextSibling())
            stack << c;
        // The entry is already out of the map, so FXML is cleared to keep the destructor from
        // looking for it again.
        if (TJclSimpleXMLElem* e = FElems.take(DomNodeKey::of(n))) {
            e->FXML = nullptr;
            delete e;
        }
    }
    QDomNode parent = node.parentNode();
    if (!parent.isNull())
        parent.removeChild(node);
}

void TJclSimpleXML::clear()
{
    while (!FDoc.firstChild().isNull())
        RemoveNode(FDoc.firstChild());
    // Back to the defaults, so that a text without a declaration does not inherit the encoding of
    // the document loaded before.
    FOwnProlog->Clear();
    FOwnProlog->Encoding = QStringLiteral("UTF-8");
    FOwnProlog->Standalone = false;
    FOwnProlog->Version = QStringLiteral("1.0");
}

// Does not return null, but asking an empty document for its root changes it, as the new element
// becomes part of the tree.
TJclSimpleXMLElem* TJclSimpleXML::Root()
{
    QDomElement root = FDoc.documentElement();
    if (root.isNull()) {
        // An empty document gets an unnamed root, as scripts expect one to add to.
        // Qt makes no element of an empty name, but renames one to it.
        root = FDoc.createElement(QStringLiteral("root"));
        root.setTagName(QString());
        FDoc.appendChild(root);
    }
    return ElemOf(root);
}

// An element of this document is moved into place; one without a node or from elsewhere comes in
// as a parsed copy.
void TJclSimpleXML::SetRoot(TJclSimpleXMLElem* value)
{
    if (!value)
        return;
    const QDomNode parsed = value->SimpleXML() == this && !value->Node().isNull() ? value->Node()
                                                                                 : ParseNode(value->SaveToString());
    const QDomElement old = FDoc.documentElement();
    // The old root has to go first, because documentElement returns the first element of the
    // document. Setting the present root again must not delete it.
    if (!old.isNull() && old != parsed)
        RemoveNode(old);
    FDoc.appendChild(parsed);
}

namespace {

// Builds nodes of doc under parent from the reader; the prolog gets what comes before the root.
class TreeLoader
{
public:
    // The loader keeps references, so the document and the reader must outlive it.
    TreeLoader(TJclSimpleXML& xml, QXmlStreamReader& reader) : x(xml), r(reader) {}

    // The first element read (the root).
    QDomNode load(QDomNode parent, bool intoProlog)
    {
        // The innermost open element. While it equals parent, the reader is outside the root.
        QDomNode current = parent;
        QDomNode first;
        while (!r.atEnd()) {
            switch (r.readNext()) {
            case QXmlStreamReader::StartDocument:
                // ParseNode passes false, so a declaration inside a fragment does not alter the
                // document's prolog.
                if (intoProlog) {
                    x.Prolog()->Version = r.documentVersion().isEmpty() ? QStringLiteral("1.0") : r.documentVersion().toString();
                    // Without a declared encoding the default set by clear stays.
                    if (!r.documentEncoding().isEmpty())
                        x.Prolog()->Encoding = r.documentEncoding().toString();
                    x.Prolog()->Standalone = r.isStandaloneDocument();
                }
                break;
            case QXmlStreamReader::DTD:
                if (intoProlog) {
                    // Reduced to the form AddDocType expects: "<!DOCTYPE html>" loses its 9
                    // leading characters and the closing bracket, leaving "html".
                    QString dtd = r.text().toString().trimmed();
                    if (dtd.startsWith(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive))
                        dtd = dtd.mid(9).trimmed();
                    if (dtd.endsWith(u'>'))
                        dtd.chop(1);
                    x.Prolog()->AddDocType(dtd);
                }
                break;
            case QXmlStreamReader::Comment:
                // Ahead of the root a comment goes to the prolog, inside an element it becomes a
                // node. Outside the root of a fragment it is dropped.
                if (current == parent && first.isNull() && intoProlog)
                    x.Prolog()->AddComment(r.text().toString());
                else if (current != parent)
                    current.appendChild(x.Document().createComment(r.text().toString()));
                break;
            case QXmlStreamReader::ProcessingInstruction:
                if (current == parent && first.isNull() && intoProlog)
                    x.Prolog()->AddInstruction(r.processingInstructionTarget().toString(),
                                               r.processingInstructionData().toString());
                else if (current != parent)
                    current.appendChild(x.Document().createProcessingInstruction(
                        r.processingInstructionTarget().toString(), r.processingInstructionData().toString()));
                break;
            case QXmlStreamReader::StartElement: {
                QDomElement e = x.Document().createElement(r.qualifiedName().toString());
                current.appendChild(e);
                // Asked for while the node still has no attributes, so the list starts empty and
                // takes them in the reader's order. That is how the order survives until saving.
                TJclSimpleXMLProps* props = x.ElemOf(e)->Properties();
                for (const QXmlStreamAttribute& a : r.attributes())
                    props->Add(a.qualifiedName().toString(), a.value().toString());
                if (first.isNull())
                    first = e;
                current = e;
                break;
            }
            case QXmlStreamReader::EndElement:
                current = current.parentNode();
                // The root has been closed. Reading stops here, so what follows the root is not
                // looked at.
                if (current == parent)
                    return first;
                break;
            case QXmlStreamReader::Characters:
                if (current == parent)
                    break;
                // CDATA is kept as it is; the whitespace options below apply to plain text.
                if (r.isCDATA()) {
                    current.appendChild(x.Document().createCDATASection(r.text().toString()));
                } else {
                    QString text = r.text().toString();
                    const int options = x.Options;
                    // Drops the line breaks and indentation between tags, which would otherwise
                    // become part of the elements' values.
                    if (r.isWhitespace() && !(options & sxoKeepWhitespace))
                        break;
                    // The two trims are independent: "  ab  " becomes "ab  " with this one alone
                    // and "ab" with both.
                    if (options & sxoTrimPrecedingTextWhitespace) {
                        qsizetype k = 0;
                        while (k < text.size() && text[k].isSpace())
                            ++k;
                        text.remove(0, k);
                    }
                    if (options & sxoTrimFollowingTextWhitespace) {
                        qsizetype k = text.size();
                        while (k > 0 && text[k - 1].isSpace())
                            --k;
                        text.truncate(k);
                    }
                    current.appendChild(x.Document().createTextNode(text));
                }
                break;
            default:
                break;
            }
        }
        return first;
    }

private:
    TJclSimpleXML& x;
    QXmlStreamReader& r;
};

[[noreturn]] void xmlThrowParseError(const QXmlStreamReader& r)
{
    throw Exception(QStringLiteral("Ошибка разбора XML: %1 (строка %2, позиция %3)")
                        .arg(r.errorString())
                        .arg(r.lineNumber())
                        .arg(r.columnNumber()));
}

} // namespace

// The old content is gone before reading starts, and an error clears the half-built tree again.
// After an exception the document is therefore empty, not as it was before.
void TJclSimpleXML::LoadFromString(const QString& text)
{
    clear();
    QXmlStreamReader r(text);
    TreeLoader(*this, r).load(FDoc, true);
    if (r.hasError()) {
        clear();
        xmlThrowParseError(r);
    }
    // Records the page named by the declaration, although the text came in already decoded:
    // "windows-1251" gives 1251.
    FCodePage = xmlCodePageOfName(FProlog->Encoding);
}

// With an explicit encoding the bytes are decoded here as the caller says, not by the declaration.
// For ANSI a codePage of 0 means 1251.
void TJclSimpleXML::LoadFromBytes(const QByteArray& bytes, TJclStringEncoding encoding, int codePage)
{
    switch (encoding) {
    case seAnsi: LoadFromString(xmlTextOfCodePage(bytes, codePage ? codePage : 1251)); break;
    case seUTF8: LoadFromString(QString::fromUtf8(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes)); break;
    case seUTF16: {
        QStringDecoder d(QStringDecoder::Utf16LE, QStringDecoder::Flag::ConvertInitialBom);
        LoadFromString(QString(d(bytes)));
        break;
    }
    default: {
        // The reader goes by the byte-order mark and the declaration.
        clear();
        QXmlStreamReader r(bytes);
        TreeLoader(*this, r).load(FDoc, true);
        if (r.hasError()) {
            clear();
            xmlThrowParseError(r);
        }
        FCodePage = xmlCodePageOfName(FProlog->Encoding);
    }
    }
}

// A file that cannot be opened throws before the document is cleared.
void TJclSimpleXML::LoadFromFile(const QString& fileName, TJclStringEncoding encoding, int codePage)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось открыть файл ") + fileName + QStringLiteral(": ") + f.errorString());
    LoadFromBytes(f.readAll(), encoding, codePage);
}

// Makes a detached node, with its subtree, that belongs to this document and can be appended
// anywhere in it. The prolog and the present tree are left alone.
QDomNode TJclSimpleXML::ParseNode(const QString& text)
{
    QXmlStreamReader r(text);
    // A temporary parent for the loader, which needs one to notice when the outer element closes.
    QDomDocumentFragment holder = FDoc.createDocumentFragment();
    const QDomNode node = TreeLoader(*this, r).load(holder, false);
    // A premature end is let through: "<a><b>" gives a with b inside, and text without an element
    // is caught by the null check below.
    if (r.hasError() && r.error() != QXmlStreamReader::PrematureEndOfDocumentError) {
        // Clears away the objects already made for the partial tree, which would otherwise stay in
        // the map.
        RemoveNode(holder);
        xmlThrowParseError(r);
    }
    if (node.isNull())
        throw Exception(QStringLiteral("Ошибка разбора XML: нет элемента"));
    // The fragment ends with this call, so the node must leave it and is returned without a
    // parent.
    holder.removeChild(node);
    return node;
}

// Appends the node and its subtree to out. An element's text is written in one piece ahead of its
// child items. Without sxoAutoIndent both level and line breaks are left out.
void TJclSimpleXML::WriteNode(const QDomNode& node, const QString& level, QString& out) const
{
    const bool indent = Options & sxoAutoIndent;
    const QString nl = indent ? QStringLiteral("\n") : QString();
    const QString pad = indent ? level : QString();
    // ElemOf may have to create an object, and the element's object is needed because it holds the
    // attribute order.
    auto* self = const_cast<TJclSimpleXML*>(this);
    if (node.isElement()) {
        TJclSimpleXMLElem* e = self->ElemOf(node);
        const QString name = node.toElement().tagName();
        out += pad + u'<' + name + e->Properties()->ToXML();
        const QString value = e->Value();
        bool children = false;
        for (QDomNode c = node.firstChild(); !c.isNull() && !children; c = c.nextSibling())
            children = xmlIsItemNode(c);
        // With neither text nor items the short form <a/> is written.
        if (value.isEmpty() && !children) {
            out += QStringLiteral("/>") + nl;
            return;
        }
        out += u'>' + xmlEscape(value);
        // An element with text alone stays on one line, as <a>text</a>. With children each starts
        // a line: with an IndentString of two spaces, a holding b gives <a>, then <b/> indented by
        // two, then </a> at the outer level.
        if (children) {
            out += nl;
            for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
                if (xmlIsItemNode(c))
                    WriteNode(c, level + IndentString, out);
            out += pad;
        }
        out += QStringLiteral("</") + name + u'>' + nl;
    } else if (node.isComment()) {
        // Not escaped, since entities are not recognised inside comments; the same holds for CDATA
        // and instructions.
        out += pad + QStringLiteral("<!--") + node.nodeValue() + QStringLiteral("-->") + nl;
    } else if (node.isCDATASection()) {
        out += pad + QStringLiteral("<![CDATA[") + node.nodeValue() + QStringLiteral("]]>") + nl;
    } else if (node.isProcessingInstruction()) {
        const QDomProcessingInstruction pi = node.toProcessingInstruction();
        out += pad + QStringLiteral("<?") + pi.target() + u' ' + pi.data() + QStringLiteral("?>") + nl;
    } else if (node.isText()) {
        // Reached when a text node is saved by itself, as the loop over children skips plain text.
        // No indent or line break is added, since they would become part of the text.
        out += xmlEscape(node.nodeValue());
    }
}

// Writes the prolog unless the options forbid it, then the root. An empty document gives the
// prolog alone. BaseIndentString takes effect only with sxoAutoIndent.
QString TJclSimpleXML::SaveToString() const
{
    QString out;
    if (!(Options & sxoDoNotSaveProlog))
        out = FProlog->SaveToString(Options & sxoAutoIndent);
    const QDomElement root = FDoc.documentElement();
    if (!root.isNull())
        WriteNode(root, BaseIndentString, out);
    return out;
}

namespace {

// ANSI knows three names, and a page other than 866 and 20866, 0 included, counts as windows-1251.
// Without an explicit encoding the declared name stays.
QString xmlEncodingName(TJclStringEncoding encoding, int codePage, const QString& declared)
{
    if (encoding == seAnsi)
        return codePage == 866 ? QStringLiteral("cp866") : codePage == 20866 ? QStringLiteral("koi8-r")
                                                                             : QStringLiteral("windows-1251");
    if (encoding == seUTF8)
        return QStringLiteral("UTF-8");
    if (encoding == seUTF16)
        return QStringLiteral("UTF-16");
    return declared;
}

} // namespace

QString TJclSimpleXML::SaveToStringEncoding(TJclStringEncoding encoding, int codePage) const
{
    // The declaration names the encoding the text is meant for.
    const QString saved = FProlog->Encoding;
    // SaveToString takes the name from the prolog, so it is swapped for the duration of the call
    // and put back, leaving the document's own setting as it was.
    FProlog->Encoding = xmlEncodingName(encoding, codePage, saved);
    const QString text = SaveToString();
    FProlog->Encoding = saved;
    return text;
}

// The declaration and the conversion are both chosen by xmlEncodingName. ANSI with 866 gives
// "cp866", which leads back to page 866 and Encoding866; a document declared as "koi8-r" and saved
// without an explicit encoding goes to page 20866.
QByteArray TJclSimpleXML::SaveToBytes(TJclStringEncoding encoding, int codePage) const
{
    const quint16 cp = xmlCodePageOfName(xmlEncodingName(encoding, codePage, FProlog->Encoding));
    const QString text = SaveToStringEncoding(encoding, codePage);
    // Matters for UTF-16 and UTF-8; the single-byte pages have no mark.
    const bool bom = !(Options & sxoDoNotSaveBOM);
    switch (cp) {
    case 1200: {
        QStringEncoder e(QStringEncoder::Utf16LE, bom ? QStringEncoder::Flag::WriteBom : QStringEncoder::Flag::Default);
        return QByteArray(e(text));
    }
    case 1251: return StringToAnsi(text);
    case 866: return Encoding866().GetBytes(text);
    case 20866: return EncodingKoi8R().GetBytes(text);
    default: return (bom ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + text.toUtf8();
    }
}

void TJclSimpleXML::SaveToFile(const QString& fileName, TJclStringEncoding encoding, int codePage) const
{
    // QSaveFile writes to a temporary file and replaces the target on commit, so a failed write
    // leaves an existing file as it was.
    QSaveFile f(fileName);
    const QByteArray bytes = SaveToBytes(encoding, codePage);
    // The steps run in order and stop at the first failure. Fewer bytes written than given counts
    // as one, so commit is not reached.
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !f.commit())
        throw Exception(QStringLiteral("Не удалось записать файл ") + fileName + QStringLiteral(": ") + f.errorString());
}
