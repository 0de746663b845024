#include "core/kmStringUtilsCoding.h"

#include "core/Exception.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QFileDevice>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QUuid>
#include <QtNumeric>
#include <algorithm>

namespace {

constexpr qsizetype Base64LineLength = 76;
constexpr qint64 ChunkSize = 1 << 20;

QString base64Text(const QByteArray& bytes, bool deleteEOL)
{
    const QByteArray encoded = bytes.toBase64();
    if (deleteEOL || encoded.size() <= Base64LineLength)
        return QString::fromLatin1(encoded);
    QString out;
    out.reserve(encoded.size() + encoded.size() / Base64LineLength * 2);
    for (qsizetype i = 0; i < encoded.size(); i += Base64LineLength) {
        if (i > 0)
            out += QLatin1String("\r\n");
        out += QLatin1String(encoded.mid(i, Base64LineLength));
    }
    return out;
}

QByteArray base64Bytes(const QString& text) { return QByteArray::fromBase64(text.toLatin1()); }

QByteArray readAllFromStart(QIODevice& stream)
{
    if (!stream.isSequential())
        stream.seek(0);
    return stream.readAll();
}

void writeAll(QIODevice& stream, const QByteArray& bytes)
{
    if (stream.write(bytes) != bytes.size())
        throw Exception(QStringLiteral("Ошибка записи в поток: ") + stream.errorString());
}

inline int hexValue(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    return -1;
}

} // namespace

QString EncodeString(const QString& Value, bool DeleteEOL) { return base64Text(Value.toUtf8(), DeleteEOL); }

QString BytesToBase64(const QByteArray& Bytes, bool DeleteEOL) { return base64Text(Bytes, DeleteEOL); }

QString StreamToBase64(QIODevice& Stream, bool DeleteEOL) { return base64Text(readAllFromStart(Stream), DeleteEOL); }

QString DecodeString(const QString& ValueBase64) { return QString::fromUtf8(base64Bytes(ValueBase64)); }

void DecodeStringToStream(const QString& ValueBase64, QIODevice& OutStream)
{
    writeAll(OutStream, base64Bytes(ValueBase64));
}

bool IsBase64Text(const QString& S)
{
    if (S.isEmpty())
        return false;
    const QString t = S.trimmed();
    if (t.size() % 4 != 0)
        return false;
    for (QChar c : t) {
        const char16_t u = c.unicode();
        const bool ok = (u >= u'A' && u <= u'Z') || (u >= u'a' && u <= u'z') || (u >= u'0' && u <= u'9') || u == u'+' ||
                        u == u'/' || u == u'=' || u == u'\t' || u == u'\n' || u == u'\r' || u == u' ';
        if (!ok)
            return false;
    }
    return true;
}

QString StringToHex(const QString& Value, bool InsertDelimiter)
{
    const QByteArray bytes = StringToAnsi(Value);
    return QString::fromLatin1(InsertDelimiter ? bytes.toHex(' ').toUpper() : bytes.toHex().toUpper());
}

QString HexToString(const QString& Value)
{
    QString hex = Value;
    hex.remove(u' ');
    QByteArray bytes(hex.size() / 2, ' ');
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const int hi = hexValue(hex.at(2 * i));
        const int lo = hexValue(hex.at(2 * i + 1));
        if (hi < 0 || lo < 0)
            break;
        bytes[i] = char(hi << 4 | lo);
    }
    return AnsiToString(bytes);
}

QString ByteToHex(uchar Value) { return QStringLiteral("%1").arg(uint(Value), 2, 16, QLatin1Char('0')).toUpper(); }

uchar HexToByte(const QString& Value)
{
    QString v = Value;
    while (v.size() < 2)
        v.prepend(u'0');
    const int hi = hexValue(v.at(0));
    const int lo = hexValue(v.at(1));
    return hi < 0 || lo < 0 ? 0 : uchar(hi << 4 | lo);
}

QString StreamToHex(QIODevice& Stream) { return QString::fromLatin1(readAllFromStart(Stream).toHex().toUpper()); }

QString HashStreamSHA256(QCryptographicHash& Hash, QIODevice& Stream, bool UseHexEncoding, qint64 Size)
{
    Hash.reset();
    if (Size < 1) {
        if (!Stream.isSequential())
            Stream.seek(0);
        Size = -1;
    }
    QByteArray chunk;
    while (Size != 0) {
        chunk = Stream.read(Size < 0 ? ChunkSize : std::min(Size, ChunkSize));
        if (chunk.isEmpty())
            break;
        Hash.addData(chunk);
        if (Size > 0)
            Size -= chunk.size();
    }
    const QByteArray digest = Hash.result();
    return UseHexEncoding ? QString::fromLatin1(digest.toHex().toUpper()) : QString::fromLatin1(digest.toBase64());
}

QString GetHashSHA256(QIODevice& Stream, qint64 Size, bool UseHexEncoding)
{
    QCryptographicHash hash(QCryptographicHash::Sha256);
    return HashStreamSHA256(hash, Stream, UseHexEncoding, Size);
}

QString CreateGUIDString(bool WithBrackets)
{
    return QUuid::createUuid().toString(WithBrackets ? QUuid::WithBraces : QUuid::WithoutBraces).toUpper();
}

bool IsGUIDString(const QString& S)
{
    static const QRegularExpression re(
        QStringLiteral("^[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}$"));
    return re.match(S.trimmed()).hasMatch();
}

void StringToStream(const QString& AString, QIODevice& Stream, const TTextEncoding& Encoding, bool Append)
{
    if (!Append) {
        if (auto* buffer = qobject_cast<QBuffer*>(&Stream))
            buffer->buffer().clear();
        else if (auto* file = qobject_cast<QFileDevice*>(&Stream); file && !file->resize(0))
            throw Exception(QStringLiteral("Ошибка очистки файла: ") + file->errorString());
        if (!Stream.isSequential())
            Stream.seek(0);
    }
    writeAll(Stream, Encoding.isNull() ? StringToAnsi(AString) : Encoding.GetBytes(AString));
}

QString StreamToString(QIODevice& Stream, const TTextEncoding& Encoding)
{
    const QByteArray bytes = readAllFromStart(Stream);
    if (!Encoding.isNull())
        return Encoding.GetString(bytes);
    bool ascii = true;
    for (char c : bytes)
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return QString::fromLatin1(bytes);
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
    const QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return AnsiToString(bytes);
}

qint64 GetHashKM(const QString& Value, int SectionsCount)
{
    const int count = std::max(1, SectionsCount);
    const qsizetype base = Value.size() / count;
    const qsizetype extra = Value.size() % count;
    qint64 result = 0;
    qint64 weight = 1;
    qsizetype pos = 0;
    for (int i = 0; i < count; ++i) {
        const qsizetype length = base + (i < extra ? 1 : 0);
        qint64 sum = 0;
        for (qsizetype k = pos; k < pos + length; ++k)
            sum += Value[k].unicode();
        pos += length;
        if (sum > 1000)
            sum %= 1000;
        qint64 part = 0;
        if (i > 0 && qMulOverflow(weight, qint64(1000), &weight))
            throw EIntOverflow();
        if (qMulOverflow(sum, weight, &part) || qAddOverflow(result, part, &result))
            throw EIntOverflow();
    }
    return result;
}
