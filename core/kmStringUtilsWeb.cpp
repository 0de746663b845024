#include "core/kmStringUtilsWeb.h"

#include "core/Exception.h"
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
