#include "core/kmStringUtilsWeb.h"

#include "core/Exception.h"
#include "core/TStringList.h"
#include "core/kmStringUtilsCodePage.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QJsonValue>
#include <QUrl>

namespace {

const char HexDigits[] = "0123456789ABCDEF";

inline void appendEscaped(QString& out, uchar b)
{
    out += u'%';
    out += QLatin1Char(HexDigits[b >> 4]);
    out += QLatin1Char(HexDigits[b & 15]);
}

inline bool isUnreserved(uchar b)
{
    return (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '_' ||
           b == '.' || b == '~';
}

QString percentEncode(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size() * 3);
    for (char c : bytes) {
        const uchar b = uchar(c);
        if (isUnreserved(b))
            out += QLatin1Char(c);
        else
            appendEscaped(out, b);
    }
    return out;
}

} // namespace

QString URLEncodeAnsi(const QString& Data) { return percentEncode(StringToAnsi(Data)); }

QString URLString(const QString& Value) { return percentEncode(Value.toUtf8()); }

QString URLEncodeStr(const QString& S)
{
    QString out;
    out.reserve(S.size() * 2);
    for (qsizetype i = 0; i < S.size(); ++i) {
        const char16_t u = S.at(i).unicode();
        if (u == u' ') {
            out += u'+';
        } else if (u < 0x20 || u == 0x7F || u == u'"' || u == u'#' || u == u'%' || u == u'&' || u == u'\'' ||
                   u == u'*' || u == u'+' || u == u'<' || u == u'>') {
            appendEscaped(out, uchar(u));
        } else if (u < 0x80) {
            out += QChar(u);
        } else {
            // A surrogate pair goes whole into UTF-8.
            const qsizetype len = (QChar::isHighSurrogate(u) && i + 1 < S.size() && S.at(i + 1).isLowSurrogate()) ? 2 : 1;
            for (char c : QStringView(S).mid(i, len).toUtf8())
                appendEscaped(out, uchar(c));
            i += len - 1;
        }
    }
    return out;
}

QString URLToIDNA(const QString& URL)
{
    // The host lies after "scheme://" and an optional "user@", up to a port, path, query or
    // fragment; the rest of the text is kept as it is.
    const qsizetype schemeEnd = URL.indexOf(QLatin1String("://"));
    qsizetype start = schemeEnd < 0 ? 0 : schemeEnd + 3;
    qsizetype end = start;
    while (end < URL.size() && !QStringView(u"/?#").contains(URL.at(end)))
        ++end;
    const qsizetype at = URL.lastIndexOf(u'@', end - 1);
    if (at >= start)
        start = at + 1;
    qsizetype hostEnd = start;
    if (hostEnd < end && URL.at(hostEnd) == u'[') // an IPv6 literal needs nothing
        return URL;
    while (hostEnd < end && URL.at(hostEnd) != u':')
        ++hostEnd;
    const QString host = URL.mid(start, hostEnd - start);
    if (host.isEmpty())
        return URL;
    const QByteArray ace = QUrl::toAce(host);
    if (ace.isEmpty())
        return URL;
    return URL.left(start) + QString::fromLatin1(ace) + URL.mid(hostEnd);
}

QString GetJSONValue(const QString& Text, const QString& Name, bool RaiseError)
{
    const QByteArray utf8 = Text.toUtf8();
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(utf8, &error);
    if (error.error != QJsonParseError::NoError) {
        // Qt reads only objects and arrays at the top; a lone scalar is JSON too, and has no members.
        QJsonParseError scalarError;
        QJsonDocument::fromJson("[" + utf8 + "]", &scalarError);
        if (scalarError.error != QJsonParseError::NoError) {
            if (RaiseError)
                throw Exception(QStringLiteral("Ошибка парсинга выражения JSON"));
            return QString();
        }
        return QString();
    }
    const QJsonValue value = doc.isObject() ? QJsonValue(doc.object()) : QJsonValue(doc.array());
    return GetJSONPairValue(&value, Name, false);
}

QString GetJSONPairValue(const QJsonValue* Value, const QString& Name, bool RaiseError)
{
    if (!Value) {
        if (RaiseError)
            throw Exception(QStringLiteral("Объект JSON не проинициализирован"));
        return QString();
    }
    const QJsonObject object = Value->toObject();
    const auto it = object.constFind(Name);
    if (!Value->isObject() || it == object.constEnd()) {
        if (RaiseError)
            throw Exception(QStringLiteral("В выражении JSON не найден элемент ") + Name);
        return QString();
    }
    const QJsonValue member = it.value();
    switch (member.type()) {
    case QJsonValue::String: return member.toString();
    case QJsonValue::Bool: return member.toBool() ? QStringLiteral("true") : QStringLiteral("false");
    case QJsonValue::Null: return QStringLiteral("null");
    case QJsonValue::Double: {
        // Whole numbers that fit 64 bits are kept exactly; others in the shortest form that reads
        // back as the same double.
        const QVariant v = member.toVariant();
        if (v.typeId() == QMetaType::LongLong)
            return QString::number(v.toLongLong());
        return QString::number(member.toDouble(), 'g', QLocale::FloatingPointShortest);
    }
    case QJsonValue::Object:
    case QJsonValue::Array: return QString();
    case QJsonValue::Undefined: break;
    }
    if (RaiseError)
        throw Exception(QStringLiteral("В выражении JSON неверно прочитан элемент ") + Name);
    return QString();
}

QString EscapeString(const QString& Value)
{
    QString out;
    out.reserve(Value.size() + 8);
    for (QChar c : Value) {
        switch (c.unicode()) {
        case u'\b': out += QLatin1String("\\b"); break;
        case u'\t': out += QLatin1String("\\t"); break;
        case u'\n': out += QLatin1String("\\n"); break;
        case u'\f': out += QLatin1String("\\f"); break;
        case u'\r': out += QLatin1String("\\r"); break;
        case u'"': out += QLatin1String("\\\""); break;
        case u'/': out += QLatin1String("\\/"); break;
        case u'\\': out += QLatin1String("\\\\"); break;
        default:
            if (c.unicode() < 0x20) {
                out += QLatin1String("\\u00");
                out += QLatin1Char(HexDigits[c.unicode() >> 4]);
                out += QLatin1Char(HexDigits[c.unicode() & 15]);
            } else {
                out += c;
            }
        }
    }
    return out;
}

QString JSONQuoteString(const QString& Value, bool StripQuotes)
{
    // Qt writes the literal inside an array: ["..."].
    const QByteArray json = QJsonDocument(QJsonArray{Value}).toJson(QJsonDocument::Compact);
    const QString literal = QString::fromUtf8(json.mid(1, json.size() - 2));
    // Only the enclosing quotes go: blanks at the ends belong to the value.
    return StripQuotes ? literal.mid(1, literal.size() - 2) : literal;
}

QString EscapeJSonString(const QString& Value, bool DeleteBrackets)
{
    return DeleteBrackets ? JSONQuoteString(Value, true).trimmed() : JSONQuoteString(Value, false);
}

namespace {

struct EMailItem
{
    QString name;
    QString address;

    QString user() const
    {
        const qsizetype at = address.lastIndexOf(u'@');
        return at < 0 ? address : address.left(at);
    }
    QString domain() const
    {
        const qsizetype at = address.lastIndexOf(u'@');
        return at < 0 ? QString() : address.mid(at + 1);
    }
};

// A quoted string's content without its escapes; the text unchanged when it is not quoted.
QString unquoted(const QString& s)
{
    if (s.size() < 2 || !s.startsWith(u'"') || !s.endsWith(u'"'))
        return s;
    QString out;
    for (qsizetype i = 1; i < s.size() - 1; ++i) {
        if (s.at(i) == u'\\' && i + 1 < s.size() - 1)
            ++i;
        out += s.at(i);
    }
    return out;
}

EMailItem parseItem(const QString& item)
{
    // Split into the parts outside angle brackets and comments, the bracketed address and the
    // first comment.
    QString outside, bracketed, comment;
    bool inQuote = false, inBracket = false, haveBracket = false;
    int commentDepth = 0;
    for (qsizetype i = 0; i < item.size(); ++i) {
        const QChar c = item.at(i);
        if (commentDepth > 0) {
            if (c == u'\\' && i + 1 < item.size()) {
                comment += item.at(++i);
                continue;
            }
            if (c == u'(')
                ++commentDepth;
            else if (c == u')' && --commentDepth == 0)
                continue;
            if (commentDepth > 0)
                comment += c;
            continue;
        }
        if (inQuote) {
            outside += c;
            if (c == u'\\' && i + 1 < item.size())
                outside += item.at(++i);
            else if (c == u'"')
                inQuote = false;
            continue;
        }
        if (inBracket) {
            if (c == u'>')
                inBracket = false;
            else
                bracketed += c;
            continue;
        }
        if (c == u'"') {
            inQuote = true;
            outside += c;
        } else if (c == u'<' && !haveBracket) {
            inBracket = haveBracket = true;
        } else if (c == u'(') {
            commentDepth = 1;
            if (!comment.isEmpty())
                comment += u' ';
        } else {
            outside += c;
        }
    }
    EMailItem e;
    if (haveBracket) {
        e.address = bracketed.trimmed();
        e.name = unquoted(outside.trimmed());
    } else {
        e.address = outside.trimmed();
    }
    if (e.name.isEmpty())
        e.name = comment.trimmed();
    return e;
}

// The items of an address list, cut at commas and semicolons outside quotes, brackets and comments.
QList<EMailItem> parseList(const QString& text)
{
    QList<EMailItem> items;
    qsizetype start = 0;
    bool inQuote = false, inBracket = false;
    int commentDepth = 0;
    auto take = [&](qsizetype end) {
        const QString part = text.mid(start, end - start).trimmed();
        if (!part.isEmpty()) {
            EMailItem e = parseItem(part);
            if (!e.address.isEmpty() || !e.name.isEmpty())
                items.append(e);
        }
        start = end + 1;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (c == u'\\' && (inQuote || commentDepth > 0)) {
            ++i;
        } else if (inQuote) {
            inQuote = c != u'"';
        } else if (commentDepth > 0) {
            commentDepth += c == u'(' ? 1 : c == u')' ? -1 : 0;
        } else if (inBracket) {
            inBracket = c != u'>';
        } else if (c == u'"') {
            inQuote = true;
        } else if (c == u'(') {
            commentDepth = 1;
        } else if (c == u'<') {
            inBracket = true;
        } else if (c == u',' || c == u';') {
            take(i);
        }
    }
    take(text.size());
    return items;
}

EMailItem itemAt(const QString& text, int recNumber)
{
    const QList<EMailItem> items = parseList(text);
    return recNumber >= 0 && recNumber < items.size() ? items.at(recNumber) : EMailItem();
}

} // namespace

void DecodeEMailAddresses(const QString& Value, TStringList* Addresses, TStringList* Names, TStringList* Users,
                          TStringList* Domains)
{
    if (!Addresses)
        throw Exception(QStringLiteral("Не указан параметр Addresses в функции DecodeEMailAddresses"));
    for (TStringList* list : {Addresses, Names, Users, Domains})
        if (list)
            list->Clear();
    for (const EMailItem& e : parseList(Value)) {
        Addresses->Add(e.address);
        if (Names)
            Names->Add(e.name);
        if (Users)
            Users->Add(e.user());
        if (Domains)
            Domains->Add(e.domain());
    }
}

void EMailAddressDecode1(const QString& Text, QString& Name, QString& Address, QString& User, QString& Domain,
                         int RecNumber)
{
    const EMailItem e = itemAt(Text, RecNumber);
    Name = e.name;
    Address = e.address;
    User = e.address.isEmpty() ? QString() : e.user();
    Domain = e.domain();
}

void EMailAddressDecode(const QString& Text, QString& Name, QString& Address, int RecNumber)
{
    const EMailItem e = itemAt(Text, RecNumber);
    Name = e.name;
    Address = e.address;
}

QString EMailAddressGetName(const QString& Text, int RecNumber) { return itemAt(Text, RecNumber).name; }
QString EMailAddressGetAddress(const QString& Text, int RecNumber) { return itemAt(Text, RecNumber).address; }
QString EMailAddressGetDomain(const QString& Text, int RecNumber) { return itemAt(Text, RecNumber).domain(); }
QString EMailAddressGetUser(const QString& Text, int RecNumber)
{
    const EMailItem e = itemAt(Text, RecNumber);
    return e.address.isEmpty() ? QString() : e.user();
}

QString EMailAddressEncode(const QString& Name, const QString& Address)
{
    const QString name = Name.trimmed();
    if (name.isEmpty())
        return Address;
    bool quote = false;
    for (QChar c : name)
        if (QStringView(u"()<>[]:;@\\,.\"").contains(c) || c.unicode() < 0x20) {
            quote = true;
            break;
        }
    QString phrase = name;
    if (quote) {
        phrase.replace(u'\\', QLatin1String("\\\\")).replace(u'"', QLatin1String("\\\""));
        phrase = u'"' + phrase + u'"';
    }
    return phrase + QLatin1String(" <") + Address + u'>';
}

QString EMailAddressEncode1(const QString& Name, const QString& Domain, const QString& User)
{
    return EMailAddressEncode(Name, User + u'@' + Domain);
}

void EMailAddressesSplit(const QString& Text, TStringList& AddressList)
{
    AddressList.Clear();
    for (const EMailItem& e : parseList(Text))
        AddressList.Add(EMailAddressEncode(e.name, e.address));
}

QString EMailAddressesMerge(const TStringList& AddressList)
{
    QStringList items;
    for (int i = 0; i < AddressList.Count(); ++i) {
        const EMailItem e = parseItem(AddressList.Strings(i).trimmed());
        if (!e.address.isEmpty())
            items.append(EMailAddressEncode(e.name, e.address));
    }
    return items.join(QLatin1String(", "));
}
