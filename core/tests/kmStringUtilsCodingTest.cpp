#include "core/kmStringUtilsCoding.h"

#include "core/Exception.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QTemporaryFile>
#include <gtest/gtest.h>

namespace {

QString sha256Of(const QByteArray& bytes, bool hex = true)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    return GetHashSHA256(b, 0, hex);
}

} // namespace

TEST(Base64, KnownVectors)
{
    // RFC 4648, section 10.
    struct Case { const char* plain; const char* encoded; };
    const Case cases[] = {
        {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foob", "Zm9vYg=="},
        {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncodeString(QString::fromLatin1(c.plain)), QString::fromLatin1(c.encoded));
        EXPECT_EQ(DecodeString(QString::fromLatin1(c.encoded)), QString::fromLatin1(c.plain));
        EXPECT_EQ(BytesToBase64(QByteArray(c.plain), true), QString::fromLatin1(c.encoded));
    }
    EXPECT_EQ(EncodeString(QStringLiteral("Привет")), QStringLiteral("0J/RgNC40LLQtdGC"));
    EXPECT_EQ(DecodeString(QStringLiteral("0J/RgNC4\r\n0LLQtdGC")), QStringLiteral("Привет"));
}

TEST(Base64, LineBreaksEvery76Characters)
{
    const QString text(100, u'x'); // 136 Base64 characters
    const QString broken = EncodeString(text, false);
    EXPECT_EQ(broken.indexOf(QLatin1String("\r\n")), 76);
    EXPECT_EQ(broken.count(QLatin1String("\r\n")), 1);
    EXPECT_EQ(broken.size(), 136 + 2);
    EXPECT_FALSE(broken.endsWith(u'\n'));
    EXPECT_EQ(QString(broken).remove(QLatin1String("\r\n")), EncodeString(text));
    EXPECT_EQ(DecodeString(broken), text);
}

TEST(Base64, Streams)
{
    QBuffer in;
    in.setData("foobar");
    in.open(QIODevice::ReadOnly);
    in.seek(3);
    EXPECT_EQ(StreamToBase64(in, true), QStringLiteral("Zm9vYmFy")); // from position 0

    QBuffer out;
    out.open(QIODevice::ReadWrite);
    out.write("<");
    DecodeStringToStream(QStringLiteral("Zm9vYmFy"), out);
    EXPECT_EQ(out.data(), QByteArray("<foobar"));

    struct Case { const char* text; bool is; };
    const Case cases[] = {{"QUJD", true}, {"QUJ", false}, {"   ", true}, {"", false},
                          {" QUJD\r\n", true}, {"QU=D", true}, {"QU-D", false}};
    for (const Case& c : cases)
        EXPECT_EQ(IsBase64Text(QString::fromLatin1(c.text)), c.is) << c.text;
}

TEST(Hex, Conversions)
{
    EXPECT_EQ(StringToHex(QStringLiteral("Aж")), QStringLiteral("41E6"));
    EXPECT_EQ(StringToHex(QStringLiteral("Aж!"), true), QStringLiteral("41 E6 21"));
    EXPECT_EQ(HexToString(QStringLiteral("41 e6 21")), QStringLiteral("Aж!"));
    EXPECT_EQ(HexToString(QStringLiteral("41ZZ42")), QStringLiteral("A  "));
    EXPECT_EQ(HexToString(QStringLiteral("414")), QStringLiteral("A"));
    EXPECT_EQ(ByteToHex(0x0F), QStringLiteral("0F"));
    EXPECT_EQ(ByteToHex(0xAB), QStringLiteral("AB"));
    struct Case { const char* text; int byte; };
    const Case cases[] = {{"F", 15}, {"G1", 0}, {"", 0}, {"ff", 255}, {"123", 0x12}, {"1G", 0}};
    for (const Case& c : cases)
        EXPECT_EQ(HexToByte(QString::fromLatin1(c.text)), c.byte) << c.text;

    QBuffer b;
    EXPECT_TRUE(b.open(QIODevice::ReadWrite));
    EXPECT_EQ(StreamToHex(b), QString());
    b.write("\x01\xFE");
    EXPECT_EQ(StreamToHex(b), QStringLiteral("01FE"));
}

TEST(SHA256, KnownVectors)
{
    // FIPS 180-2 examples.
    EXPECT_EQ(sha256Of(""), QStringLiteral("E3B0C44298FC1C149AFBF4C8996FB92427AE41E4649B934CA495991B7852B855"));
    EXPECT_EQ(sha256Of("abc"), QStringLiteral("BA7816BF8F01CFEA414140DE5DAE2223B00361A396177A9CB410FF61F20015AD"));
    EXPECT_EQ(sha256Of("abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq"),
              QStringLiteral("248D6A61D20638B8E5C026930C3E6039A33CE45964FF2167F6ECEDD419DB06C1"));
    EXPECT_EQ(sha256Of(QByteArray(1000000, 'a')),
              QStringLiteral("CDC76E5C9914FB9281A1C7E284D73E67F1809A48A497200E046D39CCC7112CD0"));
    EXPECT_EQ(sha256Of("abc", false), QStringLiteral("ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="));
}

TEST(SHA256, SizeHashesFromThePosition)
{
    QBuffer b;
    b.setData("xxabcyy");
    b.open(QIODevice::ReadOnly);
    b.seek(2);
    EXPECT_EQ(GetHashSHA256(b, 3), sha256Of("abc"));
    b.seek(5);
    EXPECT_EQ(GetHashSHA256(b, 0), sha256Of("xxabcyy")); // whole stream
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(QByteArrayView("junk"));
    b.seek(2);
    EXPECT_EQ(HashStreamSHA256(hash, b, true, 3), sha256Of("abc"));
}

TEST(GUID, CreateAndRecognise)
{
    const QString g = CreateGUIDString();
    EXPECT_EQ(g.size(), 38);
    EXPECT_TRUE(g.startsWith(u'{') && g.endsWith(u'}'));
    EXPECT_EQ(g, g.toUpper());
    EXPECT_FALSE(IsGUIDString(g));
    EXPECT_TRUE(IsGUIDString(QStringLiteral("  ") + g.mid(1, 36) + QStringLiteral(" ")));
    EXPECT_TRUE(IsGUIDString(CreateGUIDString(false)));
    EXPECT_NE(CreateGUIDString(false), CreateGUIDString(false));
    EXPECT_FALSE(IsGUIDString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964F")));
    EXPECT_TRUE(IsGUIDString(QStringLiteral("6f9619ff-8b86-d011-b42d-00c04fc964ff")));
}

TEST(StreamText, WriteAndDetect)
{
    QBuffer b;
    b.open(QIODevice::ReadWrite);
    StringToStream(QStringLiteral("Привет"), b);
    EXPECT_EQ(b.data(), QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"));           // 1251 by default
    EXPECT_EQ(StreamToString(b), QStringLiteral("Привет"));                  // not UTF-8: ANSI
    EXPECT_EQ(b.pos(), b.size());
    StringToStream(QStringLiteral("Ж"), b, EncodingUTF8(), true);
    EXPECT_EQ(b.data().right(2), QByteArray("\xD0\x96"));
    StringToStream(QStringLiteral("Ж"), b, EncodingUTF8());
    EXPECT_EQ(b.data(), QByteArray("\xD0\x96"));
    EXPECT_EQ(StreamToString(b), QStringLiteral("Ж"));                       // valid UTF-8
    StringToStream(QStringLiteral("Ж"), b, Encoding866());
    EXPECT_EQ(StreamToString(b, Encoding866()), QStringLiteral("Ж"));
    StringToStream(QStringLiteral("plain"), b);
    EXPECT_EQ(StreamToString(b), QStringLiteral("plain"));
    b.buffer() = QByteArray("\xEF\xBB\xBFhi");
    EXPECT_EQ(StreamToString(b), QString(QChar(0xFEFF)) + QStringLiteral("hi")); // the mark stays
    b.buffer().clear();
    EXPECT_EQ(StreamToString(b), QString());

    // A file is emptied first too.
    QTemporaryFile f;
    ASSERT_TRUE(f.open());
    f.write("0123456789");
    StringToStream(QStringLiteral("ab"), f);
    EXPECT_EQ(f.size(), 2);
    EXPECT_EQ(StreamToString(f), QStringLiteral("ab"));
}

TEST(GetHashKM, SectionsAreSummedIntoGroupsOfThreeDigits)
{
    // "abc" in one section: 97 + 98 + 99; in three: one character each, the first lowest.
    EXPECT_EQ(294, GetHashKM(QStringLiteral("abc"), 1));
    EXPECT_EQ(99098097, GetHashKM(QStringLiteral("abc"), 3));
    // Sections differ by one character at most, the longer first: "ab" "c".
    EXPECT_EQ(99195, GetHashKM(QStringLiteral("abc"), 2));
    // A sum above 1000 is taken modulo 1000; exactly 1000 stays.
    EXPECT_EQ(100, GetHashKM(QString(11, QChar(100)), 1));
    EXPECT_EQ(1000, GetHashKM(QString(10, QChar(100)), 1));
    // Fewer characters than sections: the rest are empty and add nothing.
    EXPECT_EQ(98097, GetHashKM(QStringLiteral("ab"), 7));
    EXPECT_EQ(GetHashKM(QStringLiteral("текст"), 4), GetHashKM(QStringLiteral("текст"), 4));
    EXPECT_EQ(0, GetHashKM(QString(), 3));
}

TEST(GetHashKM, OverflowRaises)
{
    // The seventh section weighs 10^18: a sum of 10 or more leaves the 64-bit range.
    EXPECT_THROW(GetHashKM(QStringLiteral("abcdefg"), 7), EIntOverflow);
    EXPECT_EQ(9000000000000000000LL, GetHashKM(QString(6, QChar(0)) + QChar(9), 7));
}
