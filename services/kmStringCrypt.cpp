#include "services/kmStringCrypt.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"
#include "services/IniFiles.h"

#include <QMutex>

#include <cstring>

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/provider.h>

namespace {

constexpr int BlockSize = 8;
constexpr int MaxKeyBytes = 56; // 448 bits

QString openSslError()
{
    const unsigned long e = ERR_get_error();
    char text[256] = {};
    if (e)
        ERR_error_string_n(e, text, sizeof text);
    return QString::fromLatin1(text);
}

// Blowfish lives in OpenSSL's legacy provider: it is loaded into a library context of our own, so
// the rest of the process keeps OpenSSL's defaults.
EVP_CIPHER* blowfishEcb()
{
    static EVP_CIPHER* const cipher = [] () -> EVP_CIPHER* {
        OSSL_LIB_CTX* ctx = OSSL_LIB_CTX_new();
        if (!ctx || !OSSL_PROVIDER_load(ctx, "legacy"))
            return nullptr;
        return EVP_CIPHER_fetch(ctx, "BF-ECB", nullptr);
    }();
    if (!cipher)
        throw Exception(QStringLiteral("Шифр Blowfish недоступен (провайдер legacy OpenSSL): ") + openSslError());
    return cipher;
}

struct Keys
{
    QMutex mutex;
    QString program = QStringLiteral("qmtrbko40785");
    QString user = QStringLiteral("pwlzneg7");
};

Keys& keys()
{
    static Keys k;
    return k;
}

} // namespace

struct TBlowfish::Impl
{
    EVP_CIPHER_CTX* ctx = nullptr;
    ~Impl() { EVP_CIPHER_CTX_free(ctx); }
};

TBlowfish::TBlowfish(const QByteArray& Key) : d(std::make_unique<Impl>())
{
    if (Key.isEmpty() || Key.size() > MaxKeyBytes)
        throw Exception(QStringLiteral("Invalid key size"));
    EVP_CIPHER* cipher = blowfishEcb();
    d->ctx = EVP_CIPHER_CTX_new();
    if (!d->ctx || !EVP_EncryptInit_ex2(d->ctx, cipher, nullptr, nullptr, nullptr) ||
        !EVP_CIPHER_CTX_set_key_length(d->ctx, int(Key.size())) ||
        !EVP_EncryptInit_ex2(d->ctx, nullptr, reinterpret_cast<const uchar*>(Key.constData()), nullptr, nullptr) ||
        !EVP_CIPHER_CTX_set_padding(d->ctx, 0))
        throw Exception(QStringLiteral("Ошибка инициализации шифра Blowfish: ") + openSslError());
}

TBlowfish::~TBlowfish() = default;

void TBlowfish::EncryptECB(const uchar In[8], uchar Out[8]) const
{
    int len = 0;
    if (!EVP_EncryptUpdate(d->ctx, Out, &len, In, BlockSize) || len != BlockSize)
        throw Exception(QStringLiteral("Ошибка шифрования Blowfish: ") + openSslError());
}

QByteArray TBlowfish::cfb8(const QByteArray& Data, bool decrypt) const
{
    uchar reg[BlockSize] = {};
    EncryptECB(reg, reg); // the initial vector
    uchar block[BlockSize];
    QByteArray out(Data.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < Data.size(); ++i) {
        EncryptECB(reg, block);
        const uchar in = uchar(Data[i]);
        const uchar res = in ^ block[0];
        out[i] = char(res);
        std::memmove(reg, reg + 1, BlockSize - 1);
        reg[BlockSize - 1] = decrypt ? in : res;
    }
    return out;
}

QByteArray TBlowfish::EncryptCFB8bit(const QByteArray& Data) const { return cfb8(Data, false); }

QByteArray TBlowfish::DecryptCFB8bit(const QByteArray& Data) const { return cfb8(Data, true); }

QByteArray EncryptString(const QByteArray& Text, const QByteArray& Password)
{
    const TBlowfish cipher(Password);
    return cipher.EncryptCFB8bit(Text).toBase64();
}

QByteArray DecryptString(const QByteArray& Text, const QByteArray& Password)
{
    const TBlowfish cipher(Password);
    return cipher.DecryptCFB8bit(QByteArray::fromBase64(Text));
}

QString EncryptStr(const QString& Text, const QString& Password)
{
    return QString::fromLatin1(EncryptString(StringToAnsi(Text), StringToAnsi(Password)));
}

QString DecryptStr(const QString& Text, const QString& Password)
{
    return AnsiToString(DecryptString(StringToAnsi(Text), StringToAnsi(Password)));
}

QString ProgramPasswordKey()
{
    QMutexLocker lock(&keys().mutex);
    return keys().program;
}

void SetProgramPasswordKey(const QString& Key)
{
    QMutexLocker lock(&keys().mutex);
    keys().program = Key;
}

QString UserPasswordKey()
{
    QMutexLocker lock(&keys().mutex);
    return keys().user;
}

void SetUserPasswordKey(const QString& Key)
{
    QMutexLocker lock(&keys().mutex);
    keys().user = Key;
}

bool UserPasswordMatches(const QString& StoredPass, const QString& Password)
{
    return DecryptStr(StoredPass, UserPasswordKey()) == Password;
}

QString ReadSecret(TCustomIniFile& Ini, const QString& Section, const QString& Key, const QString& Default)
{
    // No stored value holds this text.
    static const QString absent = QStringLiteral("\x01absent\x01");
    const QString text = Ini.ReadString(Section, Key, absent);
    if (text == absent)
        return Default;
    const QString mark = QString::fromUtf16(SecretMark);
    if (!text.startsWith(mark))
        return text;
    return DecryptStr(text.mid(mark.size()), ProgramPasswordKey());
}

void WriteSecret(TCustomIniFile& Ini, const QString& Section, const QString& Key, const QString& Password)
{
    Ini.WriteString(Section, Key,
                    Password.isEmpty() ? QString() : QString::fromUtf16(SecretMark) + EncryptStr(Password, ProgramPasswordKey()));
}
