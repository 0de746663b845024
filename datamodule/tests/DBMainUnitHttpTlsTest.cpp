// The service over HTTPS: on loopback only when asked (off loopback always), the program's client
// trusting it by the pinned fingerprint of its certificate, as openssl shows it, and by nothing
// else.
#include "datamodule/tests/DMHttpServerTest.h"

#include "datamodule/DBMainUnitHttpClient.h"
#include "datamodule/DBMainUnitHttpTls.h"

#include <QCryptographicHash>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <openssl/pem.h>
#include <openssl/x509.h>

namespace {

// The SHA-256 of the certificate's public key, the fingerprint the settings page showed before.
QString keyFingerprint(const QByteArray& CertificatePem)
{
    // The memory BIO reads straight from the byte array without copying it, so CertificatePem has
    // to stay alive until the parse is done; the BIO can go right after, as the X509 holds its own
    // data.
    BIO* in = BIO_new_mem_buf(CertificatePem.constData(), int(CertificatePem.size()));
    X509* cert = PEM_read_bio_X509(in, nullptr, nullptr, nullptr);
    BIO_free(in);
    unsigned char* der = nullptr;
    // With der null, i2d_PUBKEY allocates the buffer itself and returns its length. The key from
    // X509_get0_pubkey is borrowed from cert, so it is not freed on its own and cert must outlive
    // this call.
    const int n = i2d_PUBKEY(X509_get0_pubkey(cert), &der);
    // This constructor copies the n bytes, which is why the OpenSSL buffer can be freed before the
    // hash is taken.
    const QByteArray key(reinterpret_cast<const char*>(der), n);
    OPENSSL_free(der);
    X509_free(cert);
    return QString::fromLatin1(QCryptographicHash::hash(key, QCryptographicHash::Sha256).toHex(':'));
}

// Runs the service with HTTPS switched on while bound for a loopback client, and points the
// client's settings at it. Each test then varies the fingerprint, and the host where needed.
class DMHttpTlsTest : public DMHttpServerTest
{
protected:
    void SetUp() override
    {
        DMHttpServerTest::SetUp();
        // The setting goes in before CheckHTTPServer, which brings the service up by the settings
        // it finds then.
        workstation(QStringLiteral("httpserver"), QStringLiteral("HTTPS"), QStringLiteral("1"));
        dm->HttpServer().CheckHTTPServer();
        // The client is given the port the service reports, so the tests depend on no fixed
        // number; without a listening port the set-up stops here.
        port = dm->HttpServer().ListeningPort();
        ASSERT_GT(port, 0);
        workstation(QStringLiteral("httpclient"), QStringLiteral("host"), QStringLiteral("127.0.0.1"));
        workstation(QStringLiteral("httpclient"), QStringLiteral("Port"), QString::number(port));
        host.UserName = CashierName;
        host.Password = Password;
    }

    // Makes one TEST request with the given pin and returns either the answer or the text of the
    // exception, so that success and refusal can both be compared as strings.
    QString test(const QString& Fingerprint)
    {
        workstation(QStringLiteral("httpclient"), QStringLiteral("Fingerprint"), Fingerprint);
        try {
            return HttpClientQueryData(QStringLiteral("GET"), QStringLiteral("TEST"), QString(), 60);
        } catch (const Exception& e) {
            return e.message();
        }
    }
};

TEST_F(DMHttpTlsTest, TheClientTrustsTheServiceByItsPinnedFingerprintOnly)
{
    ASSERT_TRUE(dm->HttpServer().Https());
    const QString fingerprint = dm->HttpServer().Fingerprint();
    EXPECT_EQ(fingerprint, HttpService::TlsFingerprint(tls.Certificate));
    // 32 bytes make 32 pairs of hex digits with 31 colons between them: 95 characters.
    EXPECT_EQ(fingerprint.size(), 32 * 3 - 1);

    // The page shows what openssl shows of the certificate's file.
    QTemporaryDir files;
    const QString pem = files.path() + QStringLiteral("/httpserver.crt");
    {
        // The inner block closes the file at its end, so the certificate is flushed to disk before
        // openssl opens it by name.
        QFile f(pem);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(tls.Certificate);
    }
    // Returns openssl's output line, a label, an equals sign and the pairs. If the program does
    // not run the result is empty, and the assertion on sha256 below stops the test.
    const auto openssl = [&](const QStringList& Digest) {
        QProcess p;
        p.start(QStringLiteral("openssl"), QStringList{QStringLiteral("x509"), QStringLiteral("-in"), pem,
                                                       QStringLiteral("-noout"), QStringLiteral("-fingerprint")} + Digest);
        p.waitForFinished(60000);
        return QString::fromLatin1(p.readAllStandardOutput()).trimmed();
    };
    const QString sha256 = openssl({QStringLiteral("-sha256")});
    const QString sha1 = openssl({QStringLiteral("-sha1")});
    // Matching from the equals sign on compares the whole value and leaves the label's wording
    // free.
    ASSERT_TRUE(sha256.endsWith(u'=' + fingerprint)) << sha256.toStdString();

    // What openssl prints, SHA-256 or SHA-1, whole or the pairs alone, in any case; and the key's
    // fingerprint the page showed before.
    const QString ok = QStringLiteral("{\"RESULT\":\"SUCCESS\",\"RESULT_TEXT\":\"Тест пройден\"}");
    // The list covers both digest lengths, 32 and 20 bytes, with and without label and colons. The
    // key's fingerprint is in lower case with colons, and is a hash of other bytes than the
    // certificate's.
    for (const QString& typed : {fingerprint, fingerprint.toLower().remove(u':'), sha256, sha1, sha1.mid(sha1.indexOf(u'=') + 1),
                                 keyFingerprint(tls.Certificate)})
        EXPECT_EQ(ok, test(typed)) << typed.toStdString();

    // Another key's fingerprint: refused before the log-in goes out.
    QTemporaryDir other;
    // An empty directory makes LoadTlsIdentity create a new identity, so this pin is well formed
    // and fails for its value alone.
    const HttpService::TTlsIdentity stranger = HttpService::LoadTlsIdentity(QString(), QString(), other.path());
    const QString wrong = test(HttpService::TlsFingerprint(stranger.Certificate));
    EXPECT_TRUE(wrong.startsWith(QStringLiteral("Ошибка в HttpClientQueryData: "))) << wrong.toStdString();
    // Other failures begin with the same prefix, so this second check is what ties the refusal to
    // the mismatch.
    EXPECT_TRUE(wrong.contains(QStringLiteral("не совпадает с отпечатком"))) << wrong.toStdString();

    // No fingerprint: plain HTTP, which the service does not speak; by https:// without one, the
    // self-made certificate is not trusted either.
    EXPECT_TRUE(test(QString()).startsWith(QStringLiteral("Ошибка в HttpClientQueryData: ")));
    workstation(QStringLiteral("httpclient"), QStringLiteral("host"), QStringLiteral("https://127.0.0.1"));
    EXPECT_TRUE(test(QString()).startsWith(QStringLiteral("Ошибка в HttpClientQueryData: ")));
    // Two bytes fit neither digest length, so the pin is reported as malformed, a different
    // message from that of a mismatch.
    EXPECT_TRUE(test(QStringLiteral("12:34")).contains(QStringLiteral("задан неверно")));
}

TEST_F(DMHttpTlsTest, TheIdentityIsMadeOnceAndItsKeyKeptPrivate)
{
    const QFileInfo key(tlsDir.filePath(QStringLiteral("httpserver.key")));
    EXPECT_EQ(key.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteOther), 0);
    // Made on first use, then read back as it is.
    const HttpService::TTlsIdentity again = HttpService::LoadTlsIdentity(QString(), QString(), tlsDir.path());
    EXPECT_EQ(again.Certificate, tls.Certificate);
    EXPECT_EQ(again.Key, tls.Key);
    // Text that is no PEM certificate gives an empty fingerprint, not an exception.
    EXPECT_TRUE(HttpService::TlsFingerprint("not a certificate").isEmpty());
}

TEST(HttpTls, LoopbackAddressesAndPins)
{
    for (const auto& [address, loopback] : QList<QPair<QString, bool>>{{QStringLiteral("127.0.0.1"), true},
                                                                     {QStringLiteral("127.1.2.3"), true},
                                                                     {QStringLiteral("::1"), true},
                                                                     {QStringLiteral("LocalHost"), true},
                                                                     {QStringLiteral("::ffff:127.0.0.1"), true},
                                                                     {QStringLiteral("0.0.0.0"), false},
                                                                     {QStringLiteral("192.168.1.5"), false},
                                                                     {QStringLiteral("::"), false},
                                                                     {QStringLiteral("server"), false}})
        EXPECT_EQ(HttpService::IsLoopbackAddress(address), loopback) << address.toStdString();
    const QString hex = QStringLiteral("00:01:02:03:04:05:06:07:08:09:0A:0B:0C:0D:0E:0F:10:11:12:13:14:15:16:17:18:19:1A:1B:1C:1D:1E:1F");
    QByteArray digest;
    // Bytes 0 to 31 are the values of the pairs 00 to 1F above.
    for (int i = 0; i < 32; ++i)
        digest += char(i);
    EXPECT_EQ(digest, HttpService::TlsFingerprintDigest(hex));
    EXPECT_EQ(digest, HttpService::TlsFingerprintDigest(QStringLiteral("sha256 Fingerprint=") + hex));
    // A SHA-1 value is 20 pairs and 19 colons, 59 characters, so the cut leaves the pairs 00 to 13
    // and the first 20 bytes are expected.
    EXPECT_EQ(digest.left(20), HttpService::TlsFingerprintDigest(QStringLiteral("SHA1 Fingerprint=") + hex.left(59)));
    // 20 characters hold the seven pairs 00 to 06, which is no digest length.
    EXPECT_TRUE(HttpService::TlsFingerprintDigest(hex.left(20)).isEmpty());
    // The pairs 0A and 1A become 0Z and 1Z: the length is right but the digits are not hex, and
    // the whole value is rejected, not just the bad pairs.
    EXPECT_TRUE(HttpService::TlsFingerprintDigest(QString(hex).replace(u'A', u'Z')).isEmpty());
    EXPECT_TRUE(HttpService::TlsFingerprintDigest(hex + QStringLiteral(";")).isEmpty());
}

} // namespace
