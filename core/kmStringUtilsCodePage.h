// Code pages of Russian exchange files: Windows-1251 (the system's ANSI code page), DOS 866,
// KOI8-R and UTF-8, and the "8-bit text" that carries the bytes of any of them.
//
// An 8-bit text is a QString whose characters stand for bytes: each character is the Windows-1251
// character of its byte, so StringToAnsi() of it gives the bytes back. All 256 bytes survive the
// round trip (the byte 0x98, which Windows-1251 leaves undefined, is the character U+0098).
#ifndef CORE_KMSTRINGUTILSCODEPAGE_H
#define CORE_KMSTRINGUTILSCODEPAGE_H

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <QStringView>
#include <memory>

// A text encoding by name. Windows-1251, 866 and KOI8-R are converted through tables of ours built
// once from the ICU code pages; every other name through Qt's converters (ICU-backed). A character
// that a single-byte code page lacks is written as "?". A default-made encoding is "none".
class TTextEncoding
{
public:
    TTextEncoding() = default;
    // Throws Exception for a name that neither the tables nor Qt know.
    explicit TTextEncoding(const QByteArray& name);

    bool isNull() const { return !d; }
    QByteArray name() const;
    bool isSingleByte() const;

    QByteArray GetBytes(QStringView text) const;
    QString GetString(QByteArrayView bytes) const;

    bool operator==(const TTextEncoding& other) const { return d == other.d; }

    struct Data;

private:
    explicit TTextEncoding(std::shared_ptr<const Data> data) : d(std::move(data)) {}
    std::shared_ptr<const Data> d;
    friend TTextEncoding Encoding1251();
    friend TTextEncoding Encoding866();
    friend TTextEncoding EncodingKoi8R();
    friend TTextEncoding EncodingUTF8();
};

// The code page 1251, code page 866 and "koi8-r" encodings; the same shared object on every call.
TTextEncoding Encoding1251();
TTextEncoding Encoding866();
TTextEncoding EncodingKoi8R();
TTextEncoding EncodingUTF8();

// The bytes of a text in the ANSI code page (1251), "?" for characters it lacks, and back.
QByteArray StringToAnsi(QStringView text);
QString AnsiToString(QByteArrayView bytes);
// The bytes decoded as UTF-8 when they are valid UTF-8 (a sequence cut off at the end is not),
// else in the ANSI code page. A UTF-8 byte-order mark at the start is dropped.
QString Utf8OrAnsiToString(QByteArrayView bytes);

enum ConversionTypes {
    ctAnsi2OEM,
    ctNone,
    ctOem2ANSI,
    ctAnsi2Koi8,
    ctKoi82Ansi,
    ctAnsi2UTF8,
    ctUTF82Ansi,
    ctUTF82String,
    ctString2UTF8,
};

enum TFileWriteStringTypes { wstUnicode, wstUTF8, wstASCII, wst866, wstKoi8 };

// Converts str as the conversion says; ctNone and unknown values give str unchanged.
//   ctAnsi2OEM / ctOem2ANSI: 1251 text to the 866 bytes as an 8-bit text, and back;
//   ctAnsi2Koi8 / ctKoi82Ansi: the 66 Cyrillic letters to their KOI8-R bytes, and back;
//   ctAnsi2UTF8: the UTF-8 bytes as an 8-bit text; ctUTF82Ansi: an 8-bit text decoded as UTF-8;
//   ctUTF82String: UTF8ToString; ctString2UTF8: StringToUTF8.
QString ConversionString(const QString& str, int Conversion);

// The text taken to the ANSI code page (characters it lacks are lost), then its UTF-8 bytes as an
// 8-bit text.
QString StringToUTF8(const QString& Source);
// Decodes UTF-8 whose bytes are the character codes of Source (a character above 255 stands for
// its byte in code page 1251). Stops at a malformed or cut-off sequence, keeping what it decoded;
// only the first 65536 code points can be decoded.
QString UTF8ToString(const QString& Source);

// The byte of ch in code page 1251 / 866 / KOI8-R; "?" for a character the code page lacks.
uchar GetOrdASCII(QChar ch);
uchar GetOrd866(QChar ch);
uchar GetOrdKoi8(QChar ch);

// Writes Text without a byte-order mark in the given encoding (wstUnicode UTF-16LE, wstUTF8,
// wst866, wstKoi8; wstASCII and any other value code page 1251) to the open file descriptor.
// Returns the bytes written, -1 on failure.
qint64 FileWriteString(int Handle, const QString& Text, int StringType = wstUnicode);

#endif // CORE_KMSTRINGUTILSCODEPAGE_H
