#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"
#include "services/kmStringCrypt.h"

#include <gtest/gtest.h>

namespace {

QByteArray ecb(const QByteArray& keyHex, const QByteArray& plainHex)
{
    const TBlowfish bf(QByteArray::fromHex(keyHex));
    const QByteArray in = QByteArray::fromHex(plainHex);
    uchar out[8];
    bf.EncryptECB(reinterpret_cast<const uchar*>(in.constData()), out);
    return QByteArray(reinterpret_cast<const char*>(out), 8).toHex().toUpper();
}

} // namespace

TEST(Blowfish, KnownBlockVectors)
{
    // Schneier's and Eric Young's published vectors.
    struct Case { const char* key; const char* plain; const char* cipher; };
    const Case cases[] = {
        {"0000000000000000", "0000000000000000", "4EF997456198DD78"},
        {"FFFFFFFFFFFFFFFF", "FFFFFFFFFFFFFFFF", "51866FD5B85ECB8A"},
        {"3000000000000000", "1000000000000001", "7D856F9A613063F2"},
        {"1111111111111111", "1111111111111111", "2466DD878B963C9D"},
        {"0123456789ABCDEF", "1111111111111111", "61F9C3802281B096"},
        {"FEDCBA9876543210", "0123456789ABCDEF", "0ACEAB0FC6A0A28D"},
        // Variable key lengths: 1, 2, 3 and 8 bytes of one key.
        {"F0", "FEDCBA9876543210", "F9AD597C49DB005E"},
        {"F0E1", "FEDCBA9876543210", "E91D21C1D961A6D6"},
        {"F0E1D2", "FEDCBA9876543210", "E9C2B70A1BC65CF3"},
        {"F0E1D2C3B4A59687", "FEDCBA9876543210", "E87A244E2CC85E82"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ecb(c.key, c.plain), QByteArray(c.cipher)) << c.key;
}

TEST(StringCrypt, StoredFormat)
{
    // Made independently: 8-bit cipher feedback over the OpenSSL command line's Blowfish.
    struct Case { QByteArray key; QByteArray text; QByteArray stored; };
    const Case cases[] = {
        {"pwlzneg7", "secret", "+BQkRyB1"},
        {"pwlzneg7", "\xCF\xE0\xF0\xEE\xEB\xFC" "123", "RAN/Ime34oxJ"},
        {"pwlzneg7", "A", "yg=="},
        {"abcd", "hello world", "RHf/52zjy6spCkQ="},
        {"pwlzneg7", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(EncryptString(c.text, c.key), c.stored) << c.text.constData();
        EXPECT_EQ(DecryptString(c.stored, c.key), c.text) << c.text.constData();
    }
    EXPECT_EQ(EncryptStr(QStringLiteral("Пароль123"), QStringLiteral("pwlzneg7")), QStringLiteral("RAN/Ime34oxJ"));
    EXPECT_EQ(DecryptStr(QStringLiteral("RAN/Ime34oxJ"), QStringLiteral("pwlzneg7")), QStringLiteral("Пароль123"));
}

TEST(StringCrypt, Properties)
{
    const QByteArray key = "qmtrbko40785";
    EXPECT_EQ(EncryptString("same text", key), EncryptString("same text", key));
    EXPECT_EQ(EncryptString("x", key).size(), 4);
    EXPECT_TRUE(EncryptString("x", key).endsWith("=="));
    EXPECT_EQ(EncryptString("xyz", key).size(), 4);
    EXPECT_FALSE(EncryptString("xyz", key).contains('='));
    // Changing one byte changes that cipher byte and every later one, and none before it.
    const QByteArray a = QByteArray::fromBase64(EncryptString("0123456789", key));
    const QByteArray b = QByteArray::fromBase64(EncryptString("0123X56789", key));
    EXPECT_EQ(a.left(4), b.left(4));
    for (int i = 4; i < 10; ++i)
        EXPECT_NE(a[i], b[i]) << i;
    // A long text: no line breaks in the Base64.
    const QString longText = QString(200, u'ж');
    const QString stored = EncryptStr(longText, QStringLiteral("qmtrbko40785"));
    EXPECT_FALSE(stored.contains(u'\n'));
    EXPECT_EQ(DecryptStr(stored, QStringLiteral("qmtrbko40785")), longText);
    // Another key gives other bytes, without an error.
    EXPECT_NE(DecryptStr(stored, QStringLiteral("pwlzneg7")), longText);
}

TEST(StringCrypt, KeySizeIsChecked)
{
    for (const QByteArray& key : {QByteArray(), QByteArray(57, 'k')}) {
        try {
            EncryptString("text", key);
            ADD_FAILURE() << key.size();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Invalid key size"));
        }
    }
    EXPECT_NO_THROW(DecryptString("AAAA", QByteArray(56, 'k')));
}

TEST(StringCrypt, KeysHaveTheirDefaultsAndCanBeSet)
{
    EXPECT_EQ(ProgramPasswordKey(), QStringLiteral("qmtrbko40785"));
    EXPECT_EQ(UserPasswordKey(), QStringLiteral("pwlzneg7"));
    SetUserPasswordKey(QStringLiteral("other"));
    EXPECT_EQ(UserPasswordKey(), QStringLiteral("other"));
    SetUserPasswordKey(QStringLiteral("pwlzneg7"));
    SetProgramPasswordKey(QStringLiteral("k2"));
    EXPECT_EQ(ProgramPasswordKey(), QStringLiteral("k2"));
    SetProgramPasswordKey(QStringLiteral("qmtrbko40785"));
}
