#include "core/kmStringUtilsCodePage.h"

#include <QProcess>
#include <QTemporaryFile>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The UTF-8 text the iconv program makes of bytes in the given code page.
QString iconvDecode(const char* codePage, const QByteArray& bytes)
{
    QProcess p;
    p.start(QStringLiteral("iconv"), {QStringLiteral("-f"), QString::fromLatin1(codePage), QStringLiteral("-t"), QStringLiteral("UTF-8")});
    if (!p.waitForStarted())
        return QStringLiteral("<iconv did not start>");
    p.write(bytes);
    p.closeWriteChannel();
    p.waitForFinished();
    if (p.exitCode() != 0)
        return QStringLiteral("<iconv failed: %1>").arg(QString::fromLocal8Bit(p.readAllStandardError()));
    return QString::fromUtf8(p.readAllStandardOutput());
}

const QString Cyrillic = QStringLiteral("АБВГДЕЁЖЗИЙКЛМНОПРСТУФХЦЧШЩЪЫЬЭЮЯабвгдеёжзийклмнопрстуфхцчшщъыьэюя");

} // namespace

TEST(CodePages, EveryByteAgreesWithIconvBothWays)
{
    struct Case { const char* iconvName; TTextEncoding enc; };
    const Case cases[] = {
        {"CP1251", Encoding1251()},
        {"CP866", Encoding866()},
        {"KOI8-R", EncodingKoi8R()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.iconvName);
        QByteArray all;
        for (int b = 1; b < 256; ++b)
            if (!(c.enc == Encoding1251() && b == 0x98)) // undefined in 1251; iconv refuses it
                all.append(char(b));
        const QString expected = iconvDecode(c.iconvName, all);
        EXPECT_EQ(c.enc.GetString(all), expected);
        EXPECT_EQ(c.enc.GetBytes(expected).toHex(), all.toHex());
    }
}

TEST(CodePages, EightBitTextKeepsEveryByte)
{
    QByteArray all;
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    EXPECT_EQ(StringToAnsi(AnsiToString(all)).toHex(), all.toHex());
    EXPECT_EQ(AnsiToString(QByteArray("\x98")), QString(QChar(0x98)));
}

TEST(CodePages, MissingCharactersBecomeQuestionMarks)
{
    EXPECT_EQ(StringToAnsi(u"a\u4e2dЖ"), QByteArray("a?\xC6"));
    EXPECT_EQ(GetOrdASCII(QChar(0x4e2d)), uchar('?'));
    EXPECT_EQ(GetOrdASCII(u'Ж'), 0xC6);
    EXPECT_EQ(GetOrd866(u'Ж'), 0x86);
    EXPECT_EQ(GetOrdKoi8(u'Ж'), 0xF6);
    EXPECT_EQ(GetOrd866(u'€'), uchar('?'));
    EXPECT_EQ(Encoding1251().GetString("\xB9"), QStringLiteral("№"));
}

TEST(CodePages, EncodingsByName)
{
    EXPECT_EQ(TTextEncoding("windows-1251"), Encoding1251());
    EXPECT_EQ(TTextEncoding("cp866"), Encoding866());
    EXPECT_EQ(TTextEncoding("koi8-r"), EncodingKoi8R());
    EXPECT_TRUE(Encoding1251().isSingleByte());
    EXPECT_FALSE(EncodingUTF8().isSingleByte());
    // Others through Qt: UTF-16 and an ICU code page.
    EXPECT_EQ(TTextEncoding("UTF-16LE").GetBytes(u"Я"), QByteArray("\x2F\x04", 2));
    EXPECT_EQ(TTextEncoding("ISO-8859-5").GetString("\xCF"), QStringLiteral("Я"));
    EXPECT_ANY_THROW(TTextEncoding("no-such-encoding"));
}

TEST(CodePages, Utf8WhenValidElseAnsi)
{
    struct Case { QByteArray bytes; QString expected; };
    const Case cases[] = {
        {QByteArray(), QString()},
        {"plain", QStringLiteral("plain")},
        {"\xD0\xA6\xD0\xB5\xD0\xBD\xD0\xB0 \xE2\x84\x96", QStringLiteral("Цена №")},
        {"\xD6\xE5\xED\xE0 \xB9", QStringLiteral("Цена №")},
        // A sequence cut off at the end is not UTF-8.
        {"abc\xD0", QStringLiteral("abcР")},
        {"\xEF\xBB\xBFok", QStringLiteral("ok")},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Utf8OrAnsiToString(c.bytes), c.expected) << c.bytes.toHex().constData();
}

TEST(ConversionString, RoundTripsAgreeWithIconv)
{
    const QString text = QStringLiteral("Счёт №12: ЁЛКА ёлка, Hello!");
    // 866 and KOI8-R as 8-bit texts: their bytes read back by iconv give the text.
    const QString oem = ConversionString(text, ctAnsi2OEM);
    EXPECT_EQ(iconvDecode("CP866", StringToAnsi(oem)), text);
    EXPECT_EQ(ConversionString(oem, ctOem2ANSI), text);

    const QString koi = ConversionString(Cyrillic + QStringLiteral(" abc"), ctAnsi2Koi8);
    EXPECT_EQ(iconvDecode("KOI8-R", StringToAnsi(koi)), Cyrillic + QStringLiteral(" abc"));
    EXPECT_EQ(ConversionString(koi, ctKoi82Ansi), Cyrillic + QStringLiteral(" abc"));
    // Only the letters move: "№" stays the 1251 character, not its KOI8-R byte.
    EXPECT_EQ(ConversionString(QStringLiteral("№"), ctAnsi2Koi8), QStringLiteral("№"));

    const QString u8 = ConversionString(text, ctAnsi2UTF8);
    EXPECT_EQ(StringToAnsi(u8), text.toUtf8());
    EXPECT_EQ(ConversionString(u8, ctUTF82Ansi), text);
    EXPECT_EQ(ConversionString(text, ctNone), text);
    EXPECT_EQ(ConversionString(text, 42), text);
}

TEST(ConversionString, Utf8InCharacterCodes)
{
    // StringToUTF8 goes through 1251 first: the CJK character is lost there.
    EXPECT_EQ(StringToAnsi(StringToUTF8(QStringLiteral("Пa\u4e2d"))), QByteArray("\xD0\x9F" "a?"));
    EXPECT_EQ(ConversionString(StringToUTF8(QStringLiteral("Привет")), ctUTF82String), QStringLiteral("Привет"));

    struct Case { QString in; QString out; };
    const Case cases[] = {
        {QString(QChar(0xD0)) + QChar(0x9F), QStringLiteral("П")},          // codes as bytes
        {AnsiToString("\xD0\x9F"), QStringLiteral("П")},                     // an 8-bit text
        {QStringLiteral("ab") + QChar(0xD0), QStringLiteral("ab")},           // cut off
        {AnsiToString("x\xD0" "A" "y"), QStringLiteral("x")},                 // bad continuation
        {AnsiToString("\xE2\x82\xAC!"), QStringLiteral("€!")},                // three bytes
        {QString(), QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(UTF8ToString(c.in), c.out) << c.in.toStdString();
}

TEST(FileWriteString, WritesEachEncodingWithoutBom)
{
    struct Case { int type; QByteArray bytes; };
    const Case cases[] = {
        {wstUnicode, QByteArray("\x1F\x04" "1\x00", 4)},
        {wstUTF8, QByteArray("\xD0\x9F" "1")},
        {wstASCII, QByteArray("\xCF" "1")},
        {wst866, QByteArray("\x8F" "1")},
        {wstKoi8, QByteArray("\xF0" "1")},
        {99, QByteArray("\xCF" "1")},
    };
    for (const Case& c : cases) {
        QTemporaryFile f;
        ASSERT_TRUE(f.open());
        const int fd = ::open(f.fileName().toLocal8Bit().constData(), O_WRONLY | O_TRUNC);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(FileWriteString(fd, QStringLiteral("П1"), c.type), c.bytes.size());
        ::close(fd);
        EXPECT_EQ(f.readAll().toHex(), c.bytes.toHex()) << c.type;
    }
    EXPECT_EQ(FileWriteString(-1, QStringLiteral("x")), -1);
}
