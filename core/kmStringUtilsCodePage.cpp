#include "core/kmStringUtilsCodePage.h"

#include "core/Exception.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QSysInfo>

#include <array>
#include <cerrno>
#include <optional>
#include <unistd.h>

struct TTextEncoding::Data
{
    QByteArray name;
    // Single-byte code pages: the character of every byte, and the byte of every UTF-16 unit
    // (0 for "not in the code page"; U+0000 itself is the byte 0).
    bool singleByte = false;
    std::array<char16_t, 256> toUnicode{};
    std::unique_ptr<uchar[]> fromUnicode;
    // Other encodings: Qt's built-in converter when it has one, else ICU by name.
    std::optional<QStringConverter::Encoding> builtin;
};

namespace {

constexpr uchar ReplacementByte = '?';

std::shared_ptr<const TTextEncoding::Data> makeSingleByte(const QByteArray& icuName)
{
    auto d = std::make_shared<TTextEncoding::Data>();
    d->name = icuName;
    d->singleByte = true;
    QStringDecoder decoder(icuName.constData(), QStringConverter::Flag::Stateless);
    if (!decoder.isValid())
        throw Exception(QStringLiteral("Кодовая страница %1 недоступна").arg(QString::fromLatin1(icuName)));
    for (int b = 0; b < 256; ++b) {
        // ASCII is the same in every code page here (ICU's IBM tables swap 0x1A and 0x7F; Windows
        // and iconv do not).
        char16_t u = char16_t(b);
        if (b >= 0x80) {
            const char c = char(b);
            const QString s = decoder.decode(QByteArrayView(&c, 1));
            if (s.size() == 1 && s.at(0).unicode() != 0xFFFD)
                u = s.at(0).unicode();
        }
        d->toUnicode[b] = u;
    }
    d->fromUnicode = std::make_unique<uchar[]>(65536);
    for (int b = 255; b >= 1; --b)
        d->fromUnicode[d->toUnicode[b]] = uchar(b);
    return d;
}

const std::shared_ptr<const TTextEncoding::Data>& cp1251()
{
    static const auto d = makeSingleByte("windows-1251");
    return d;
}

const std::shared_ptr<const TTextEncoding::Data>& cp866()
{
    static const auto d = makeSingleByte("IBM866");
    return d;
}

const std::shared_ptr<const TTextEncoding::Data>& koi8r()
{
    static const auto d = makeSingleByte("KOI8-R");
    return d;
}

const std::shared_ptr<const TTextEncoding::Data>& utf8()
{
    static const auto d = [] {
        auto data = std::make_shared<TTextEncoding::Data>();
        data->name = "UTF-8";
        data->builtin = QStringConverter::Utf8;
        return std::shared_ptr<const TTextEncoding::Data>(data);
    }();
    return d;
}

inline uchar byteOf(const TTextEncoding::Data& d, char16_t u)
{
    if (u == 0)
        return 0;
    const uchar b = d.fromUnicode[u];
    return b ? b : ReplacementByte;
}

QByteArray singleByteEncode(const TTextEncoding::Data& d, QStringView text)
{
    QByteArray out(text.size(), Qt::Uninitialized);
    char* p = out.data();
    for (QChar c : text) {
        const char16_t u = c.unicode();
        *p++ = char(u < 0x80 ? uchar(u) : byteOf(d, u));
    }
    return out;
}

QString singleByteDecode(const TTextEncoding::Data& d, QByteArrayView bytes)
{
    QString out(bytes.size(), Qt::Uninitialized);
    QChar* p = out.data();
    for (char c : bytes)
        *p++ = QChar(d.toUnicode[uchar(c)]);
    return out;
}

bool isCyrillicLetter(char16_t u)
{
    return (u >= 0x0410 && u <= 0x044F) || u == 0x0401 || u == 0x0451;
}

// The byte a character of an 8-bit text stands for: codes up to 255 are the byte itself (they
// agree with code page 1251 wherever 1251 has them), higher codes their 1251 byte.
inline uchar charByte(char16_t u)
{
    return u < 0x100 ? uchar(u) : byteOf(*cp1251(), u);
}

} // namespace

TTextEncoding::TTextEncoding(const QByteArray& name)
{
    const QByteArray n = name.trimmed().toLower();
    if (n == "windows-1251" || n == "cp1251" || n == "1251") {
        d = cp1251();
    } else if (n == "ibm866" || n == "cp866" || n == "866") {
        d = cp866();
    } else if (n == "koi8-r" || n == "koi8r") {
        d = koi8r();
    } else if (n == "utf-8" || n == "utf8") {
        d = utf8();
    } else {
        auto data = std::make_shared<Data>();
        data->name = name;
        data->builtin = QStringConverter::encodingForName(name.constData());
        if (!data->builtin && !QStringDecoder(name.constData()).isValid())
            throw Exception(QStringLiteral("Неизвестная кодировка: %1").arg(QString::fromLatin1(name)));
        d = std::move(data);
    }
}

QByteArray TTextEncoding::name() const { return d ? d->name : QByteArray(); }

bool TTextEncoding::isSingleByte() const { return d && d->singleByte; }

QByteArray TTextEncoding::GetBytes(QStringView text) const
{
    if (!d)
        return text.toLatin1();
    if (d->singleByte)
        return singleByteEncode(*d, text);
    QStringEncoder encoder = d->builtin ? QStringEncoder(*d->builtin, QStringConverter::Flag::Stateless)
                                        : QStringEncoder(d->name.constData(), QStringConverter::Flag::Stateless);
    return encoder.encode(text);
}

QString TTextEncoding::GetString(QByteArrayView bytes) const
{
    if (!d)
        return QString::fromLatin1(bytes);
    if (d->singleByte)
        return singleByteDecode(*d, bytes);
    QStringDecoder decoder = d->builtin ? QStringDecoder(*d->builtin, QStringConverter::Flag::Stateless)
                                        : QStringDecoder(d->name.constData(), QStringConverter::Flag::Stateless);
    return decoder.decode(bytes);
}

TTextEncoding Encoding1251() { return TTextEncoding(cp1251()); }
TTextEncoding Encoding866() { return TTextEncoding(cp866()); }
TTextEncoding EncodingKoi8R() { return TTextEncoding(koi8r()); }
TTextEncoding EncodingUTF8() { return TTextEncoding(utf8()); }

QByteArray StringToAnsi(QStringView text) { return singleByteEncode(*cp1251(), text); }

QString AnsiToString(QByteArrayView bytes) { return singleByteDecode(*cp1251(), bytes); }

QString Utf8OrAnsiToString(QByteArrayView bytes)
{
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    return AnsiToString(bytes);
}

uchar GetOrdASCII(QChar ch) { return ch.unicode() < 0x80 ? uchar(ch.unicode()) : byteOf(*cp1251(), ch.unicode()); }
uchar GetOrd866(QChar ch) { return ch.unicode() < 0x80 ? uchar(ch.unicode()) : byteOf(*cp866(), ch.unicode()); }
uchar GetOrdKoi8(QChar ch) { return ch.unicode() < 0x80 ? uchar(ch.unicode()) : byteOf(*koi8r(), ch.unicode()); }

QString StringToUTF8(const QString& Source)
{
    return AnsiToString(AnsiToString(StringToAnsi(Source)).toUtf8());
}

QString UTF8ToString(const QString& Source)
{
    QString out;
    out.reserve(Source.size());
    const qsizetype n = Source.size();
    qsizetype i = 0;
    auto continuation = [&](qsizetype at, uchar& b) {
        if (at >= n)
            return false;
        b = charByte(Source.at(at).unicode());
        return (b & 0xC0) == 0x80;
    };
    while (i < n) {
        const uchar b1 = charByte(Source.at(i).unicode());
        if (b1 < 0x80) {
            out.append(QChar(b1));
            ++i;
            continue;
        }
        uchar b2 = 0, b3 = 0;
        if (b1 & 0x20) {
            if (!continuation(i + 1, b2) || !continuation(i + 2, b3))
                break;
            out.append(QChar(char16_t(((b1 & 31) << 12) | ((b2 & 63) << 6) | (b3 & 63))));
            i += 3;
        } else {
            if (!continuation(i + 1, b2))
                break;
            out.append(QChar(char16_t(((b1 & 63) << 6) | (b2 & 63))));
            i += 2;
        }
    }
    return out;
}

QString ConversionString(const QString& str, int Conversion)
{
    switch (Conversion) {
    case ctAnsi2OEM:
        // Through the ANSI code page first: what it lacks is lost on the way, as with the system's
        // ANSI-to-OEM conversion.
        return AnsiToString(Encoding866().GetBytes(AnsiToString(StringToAnsi(str))));
    case ctOem2ANSI:
        return AnsiToString(StringToAnsi(Encoding866().GetString(StringToAnsi(str))));
    case ctAnsi2Koi8: {
        QString out = str;
        const auto& k = *koi8r();
        for (QChar& c : out)
            if (isCyrillicLetter(c.unicode()))
                c = QChar(cp1251()->toUnicode[k.fromUnicode[c.unicode()]]);
        return out;
    }
    case ctKoi82Ansi: {
        QString out = str;
        const auto& a = *cp1251();
        const auto& k = *koi8r();
        for (QChar& c : out) {
            const uchar b = a.fromUnicode[c.unicode()];
            if (b && isCyrillicLetter(k.toUnicode[b]))
                c = QChar(k.toUnicode[b]);
        }
        return out;
    }
    case ctAnsi2UTF8:
        return AnsiToString(str.toUtf8());
    case ctUTF82Ansi:
        return QString::fromUtf8(StringToAnsi(str));
    case ctUTF82String:
        return UTF8ToString(str);
    case ctString2UTF8:
        return StringToUTF8(str);
    default:
        return str;
    }
}

qint64 FileWriteString(int Handle, const QString& Text, int StringType)
{
    QByteArray bytes;
    switch (StringType) {
    case wstUnicode:
        bytes = QByteArray(reinterpret_cast<const char*>(Text.utf16()), Text.size() * 2);
        if constexpr (QSysInfo::ByteOrder == QSysInfo::BigEndian) {
            for (qsizetype i = 0; i + 1 < bytes.size(); i += 2)
                std::swap(bytes[i], bytes[i + 1]);
        }
        break;
    case wstUTF8: bytes = Text.toUtf8(); break;
    case wst866: bytes = Encoding866().GetBytes(Text); break;
    case wstKoi8: bytes = EncodingKoi8R().GetBytes(Text); break;
    default: bytes = StringToAnsi(Text); break;
    }
    qint64 written = 0;
    while (written < bytes.size()) {
        const ssize_t r = ::write(Handle, bytes.constData() + written, size_t(bytes.size() - written));
        if (r < 0) {
            if (errno == EINTR)
                continue;
            return -1;
        }
        written += r;
    }
    return written;
}
