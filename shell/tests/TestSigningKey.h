// An Ed25519 key made for one test: its public half as the setting holds it, and signatures.
#ifndef SHELL_TESTS_TESTSIGNINGKEY_H
#define SHELL_TESTS_TESTSIGNINGKEY_H

#include "shell/IniUnit.h"

#include <QByteArray>
#include <QString>
#include <memory>

#include <openssl/evp.h>

class TestSigningKey
{
public:
    TestSigningKey()
    {
        const std::unique_ptr<EVP_PKEY_CTX, decltype(&EVP_PKEY_CTX_free)> ctx(
            EVP_PKEY_CTX_new_id(EVP_PKEY_ED25519, nullptr), &EVP_PKEY_CTX_free);
        EVP_PKEY* key = nullptr;
        if (ctx && EVP_PKEY_keygen_init(ctx.get()) == 1)
            EVP_PKEY_keygen(ctx.get(), &key);
        m_key.reset(key);
    }

    // Base64 of the 32 raw bytes of the public key.
    QString PublicKey() const
    {
        QByteArray raw(32, '\0');
        size_t size = 32;
        EVP_PKEY_get_raw_public_key(m_key.get(), reinterpret_cast<unsigned char*>(raw.data()), &size);
        return QString::fromLatin1(raw.left(qsizetype(size)).toBase64());
    }

    QByteArray Sign(const QByteArray& Data) const
    {
        const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
        QByteArray signature(64, '\0');
        size_t size = 64;
        if (EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, m_key.get()) != 1
            || EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &size,
                              reinterpret_cast<const unsigned char*>(Data.constData()), size_t(Data.size()))
                != 1)
            return QByteArray();
        return signature.left(qsizetype(size));
    }

private:
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> m_key{nullptr, &EVP_PKEY_free};
};

// The update's public key in the workstation settings for the object's lifetime.
class ScopedUpdateKey
{
public:
    explicit ScopedUpdateKey(const QString& Key) { AppIniFile().SetWebUpdatePublicKey(Key); }
    ~ScopedUpdateKey() { AppIniFile().SetWebUpdatePublicKey(QString()); }
    ScopedUpdateKey(const ScopedUpdateKey&) = delete;
    ScopedUpdateKey& operator=(const ScopedUpdateKey&) = delete;
};

#endif // SHELL_TESTS_TESTSIGNINGKEY_H
