/*
 * Checks a file against its detached Ed25519 signature with OpenSSL and gives the outcome as text.
 */
#include "shell/ProgramSignature.h"

#include <QFile>
#include <memory>

#include <openssl/evp.h>

QString ProgramSignatureName(const QString& FileName) { return FileName + QStringLiteral(".sig"); }

// The sizes of key and signature are tested before the file is opened, so a missing one is told
// without reading it.
QString CheckProgramSignature(const QString& FilePath, const QByteArray& Signature, const QString& PublicKey)
{
    const QByteArray raw = QByteArray::fromBase64(PublicKey.trimmed().toLatin1());
    if (PublicKey.trimmed().isEmpty() || raw.size() != 32)
        return QStringLiteral("не задан открытый ключ проверки обновлений программы (WebUpdatePublicKey)");
    if (Signature.size() != 64)
        return QStringLiteral("подпись файла отсутствует или испорчена");
    QFile file(FilePath);
    if (!file.open(QIODevice::ReadOnly))
        return QStringLiteral("не могу прочитать файл ") + FilePath;
    // Ed25519 verifies the whole message in one call, so the file is read into memory in full.
    const QByteArray data = file.readAll();

    const std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> key(
        EVP_PKEY_new_raw_public_key(EVP_PKEY_ED25519, nullptr, reinterpret_cast<const unsigned char*>(raw.constData()),
                                    size_t(raw.size())),
        &EVP_PKEY_free);
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> ctx(EVP_MD_CTX_new(), &EVP_MD_CTX_free);
    // The digest stays null because Ed25519 does its own hashing; naming one makes the call fail.
    if (!key || !ctx || EVP_DigestVerifyInit(ctx.get(), nullptr, nullptr, nullptr, key.get()) != 1)
        return QStringLiteral("открытый ключ проверки обновлений программы не подходит");
    // Just 1 means a match: 0 is a mismatch, a negative value an error, and both refuse the file.
    if (EVP_DigestVerify(ctx.get(), reinterpret_cast<const unsigned char*>(Signature.constData()),
                         size_t(Signature.size()), reinterpret_cast<const unsigned char*>(data.constData()),
                         size_t(data.size()))
        != 1)
        return QStringLiteral("подпись файла не прошла проверку");
    return QString();
}
