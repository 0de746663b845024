/*
 * Supplies the certificate and key for HTTPS and checks certificates against a fingerprint.
 * LoadTlsIdentity is the entry for the serving side: it reads a named pair or one kept in a
 * folder, and otherwise has makeIdentity build one and stores it. TlsFingerprint turns the
 * certificate text into the string shown to people; TlsFingerprintDigest turns such a string back
 * into bytes, which TlsCertificateMatches compares with the certificate a peer presents. The
 * functions share no state beyond the files on disk, so an identity stays the same just as long as
 * both its files do.
 */
#include "datamodule/DBMainUnitHttpTls.h"

#include "core/Exception.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <QSysInfo>
#include <memory>

namespace HttpService {

namespace {

// Lets unique_ptr release OpenSSL objects on every exit, exceptions included. Free must return
// void, which is why TBio uses BIO_free_all and not BIO_free, whose result is an int.
template <typename T, void (*Free)(T*)>
struct TFree
{
    void operator()(T* P) const { Free(P); }
};
using TX509 = std::unique_ptr<X509, TFree<X509, X509_free>>;
using TPKey = std::unique_ptr<EVP_PKEY, TFree<EVP_PKEY, EVP_PKEY_free>>;
using TBio = std::unique_ptr<BIO, TFree<BIO, BIO_free_all>>;

// The pointer obtained here still belongs to the BIO, so the bytes are copied into the QByteArray
// before the caller frees it.
QByteArray bioText(BIO* B)
{
    char* data = nullptr;
    const long n = BIO_get_mem_data(B, &data);
    return QByteArray(data, int(n));
}

QByteArray readFile(const QString& Path)
{
    QFile f(Path);
    if (!f.open(QIODevice::ReadOnly))
        throw Exception(QStringLiteral("Не удалось прочитать файл \"%1\": %2").arg(Path, f.errorString()));
    return f.readAll();
}

// Writes through QSaveFile: the data goes to a temporary file that replaces Path only at commit,
// so a failure leaves an earlier file as it was. Permissions are set before the data is written,
// so a private key never stands under its final name with wider access.
void writeFile(const QString& Path, const QByteArray& Data, QFileDevice::Permissions Permissions)
{
    QSaveFile f(Path);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(Permissions) || f.write(Data) != Data.size() || !f.commit())
        throw Exception(QStringLiteral("Не удалось записать файл \"%1\": %2").arg(Path, f.errorString()));
}

// A new key and a certificate of it, as PEM texts.
TTlsIdentity makeIdentity()
{
    TPKey key(EVP_EC_gen("P-256"));
    TX509 cert(X509_new());
    if (!key || !cert)
        throw Exception(QStringLiteral("Не удалось создать ключ HTTPS-сервера"));
    // X.509 counts versions from zero: 2 means version 3.
    X509_set_version(cert.get(), 2);
    unsigned char serial[16] = {};
    RAND_bytes(serial, sizeof serial);
    // With the top bit clear the serial fits its 16 bytes in DER, which would otherwise put a zero
    // byte in front to keep the number positive.
    serial[0] &= 0x7f;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    // Valid from a day ago, so that a client whose clock runs somewhat behind still accepts a new
    // certificate.
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -24 * 3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 10L * 366 * 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());
    X509_NAME* name = X509_get_subject_name(cert.get());
    // A common name may hold at most 64 characters; OpenSSL refuses a longer one, hence the cut
    // before the conversion to UTF-8.
    const QByteArray host = (QStringLiteral("Ostrel ") + QSysInfo::machineHostName()).left(64).toUtf8();
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_UTF8, reinterpret_cast<const unsigned char*>(host.constData()),
                               int(host.size()), -1, 0);
    // Issuer equal to subject makes the certificate self-signed. The signature covers all the
    // fields set above, so signing has to stay the last change to the certificate.
    X509_set_issuer_name(cert.get(), name);
    if (X509_sign(cert.get(), key.get(), EVP_sha256()) <= 0)
        throw Exception(QStringLiteral("Не удалось подписать сертификат HTTPS-сервера"));
    TBio certText(BIO_new(BIO_s_mem()));
    TBio keyText(BIO_new(BIO_s_mem()));
    if (PEM_write_bio_X509(certText.get(), cert.get()) != 1
        || PEM_write_bio_PrivateKey(keyText.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr) != 1)
        throw Exception(QStringLiteral("Не удалось сохранить ключ HTTPS-сервера"));
    return TTlsIdentity{bioText(certText.get()), bioText(keyText.get())};
}

} // namespace

// Decides from the text alone: a host name other than "localhost" is not resolved and gives false.
bool IsLoopbackAddress(const QString& Address)
{
    const QString a = Address.trimmed();
    if (a.compare(QStringLiteral("localhost"), Qt::CaseInsensitive) == 0)
        return true;
    const QByteArray text = a.toLatin1();
    in_addr v4{};
    if (inet_pton(AF_INET, text.constData(), &v4) == 1)
        return (ntohl(v4.s_addr) >> 24) == 127;
    in6_addr v6{};
    if (inet_pton(AF_INET6, text.constData(), &v6) == 1) {
        if (IN6_IS_ADDR_LOOPBACK(&v6))
            return true;
        // ::ffff:127.x.x.x
        return IN6_IS_ADDR_V4MAPPED(&v6) && v6.s6_addr[12] == 127;
    }
    return false;
}

TTlsIdentity LoadTlsIdentity(const QString& CertFile, const QString& KeyFile, const QString& Folder)
{
    // Both names are needed; with just one of them set, the pair in Folder is used.
    if (!CertFile.trimmed().isEmpty() && !KeyFile.trimmed().isEmpty())
        return TTlsIdentity{readFile(CertFile.trimmed()), readFile(KeyFile.trimmed())};
    const QDir folder(Folder);
    const QString certPath = folder.filePath(QStringLiteral("httpserver.crt"));
    const QString keyPath = folder.filePath(QStringLiteral("httpserver.key"));
    // A pair counts only when complete. If either file is missing, both are made anew, and the
    // fingerprint that clients have pinned changes with them.
    if (QFile::exists(certPath) && QFile::exists(keyPath))
        return TTlsIdentity{readFile(certPath), readFile(keyPath)};
    QDir().mkpath(Folder);
    const TTlsIdentity made = makeIdentity();
    // The key goes first: if writing the certificate then fails, the lone key does not pass the
    // check above and the next call makes a fresh pair.
    writeFile(keyPath, made.Key, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    writeFile(certPath, made.Certificate,
              QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    return made;
}

QString TlsFingerprint(const QByteArray& CertificatePem)
{
    // This BIO reads the caller's bytes in place without copying, so CertificatePem has to outlive
    // it.
    TBio in(BIO_new_mem_buf(CertificatePem.constData(), int(CertificatePem.size())));
    TX509 cert(PEM_read_bio_X509(in.get(), nullptr, nullptr, nullptr));
    if (!cert)
        return QString();
    // Given a null pointer, i2d_X509 allocates the buffer itself, and it must go back through
    // OPENSSL_free. The digest is taken over this DER form, since the PEM text may differ in line
    // breaks for the same certificate.
    unsigned char* der = nullptr;
    const int n = i2d_X509(cert.get(), &der);
    if (n <= 0)
        return QString();
    const QByteArray digest =
        QCryptographicHash::hash(QByteArray(reinterpret_cast<const char*>(der), n), QCryptographicHash::Sha256);
    OPENSSL_free(der);
    return QString::fromLatin1(digest.toHex(':').toUpper());
}

QByteArray TlsFingerprintDigest(const QString& Fingerprint)
{
    QString text = Fingerprint.trimmed();
    // Cuts a prefix such as "sha256 Fingerprint=". An "=" after any other text stays and makes the
    // loop below refuse the input.
    const qsizetype equals = text.lastIndexOf(u'=');
    if (equals >= 0 && text.left(equals).contains(QLatin1String("fingerprint"), Qt::CaseInsensitive))
        text = text.mid(equals + 1);
    QString hex;
    for (const QChar c : text) {
        if (c.isLetterOrNumber())
            hex += c;
        else if (c != u':' && c != u' ' && c != u'-')
            return QByteArray();
    }
    const QByteArray digest = QByteArray::fromHex(hex.toLatin1());
    // fromHex skips characters that are not hexadecimal, so the length alone proves little: 63
    // digits and one "g" still give 32 bytes. Turning the digest back into text and comparing
    // exposes such input.
    if ((hex.size() != 40 && hex.size() != 64) || digest.size() * 2 != hex.size()
        || digest.toHex().compare(hex.toLatin1(), Qt::CaseInsensitive) != 0)
        return QByteArray();
    return digest;
}

bool TlsCertificateMatches(const QByteArray& CertificateDer, const QByteArray& PublicKeyDer, const QByteArray& Digest)
{
    // The digest's length selects the algorithm. An empty digest, which TlsFingerprintDigest
    // returns for unusable text, matches no certificate.
    if (Digest.size() == 20)
        return QCryptographicHash::hash(CertificateDer, QCryptographicHash::Sha1) == Digest;
    if (Digest.size() == 32)
        return QCryptographicHash::hash(CertificateDer, QCryptographicHash::Sha256) == Digest
            || (!PublicKeyDer.isEmpty() && QCryptographicHash::hash(PublicKeyDer, QCryptographicHash::Sha256) == Digest);
    return false;
}

} // namespace HttpService
