/*
 * Tests TCertificateEngine by setting its work against the openssl program. The suite makes its
 * keys and certificates once. Each test then puts some of them in the user's or the machine's
 * store as PEM, PKCS#12 or DER files, and picks a certificate by its thumbprint and an engine by
 * its number. Signatures the engine makes are verified by openssl, and messages openssl encrypts
 * are decrypted by the engine. Engine 3 runs an external tool instead, which a bash script plays
 * in a fixture derived from the common one. Failures are checked by the exact message text or by
 * its start.
 */
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "services/kmCertificateEngineUnit.h"
#include "services/kmIniUnit.h"
#include "testkit/TempAppFolder.h"
#include "testkit/TestPeer.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace {

struct TRun
{
    int Code = -1;
    QByteArray Err;
};

// The openssl program; GOST keys need its engine option after the command's name.
TRun openssl(const QStringList& Arguments)
{
    QProcess process;
    // Standard output is thrown away, so a caller that wants a result has openssl write it to a
    // file with -out. A command whose printed text matters needs a process of its own, as in
    // printed().
    process.setStandardOutputFile(QProcess::nullDevice());
    process.start(QStringLiteral("openssl"), Arguments);
    process.waitForFinished(TestPeerWaitMs);
    // A crash gives -1, which cannot be mistaken for an exit code of openssl, so a comparison with
    // 0 fails for it as well.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1, process.readAllStandardError()};
}

// Gives an empty list for RSA keys, so callers can splice it into any command without a branch. It
// has to follow the command's name and stand before the files.
QStringList engineFor(bool Gost) { return Gost ? QStringList{QStringLiteral("-engine"), QStringLiteral("gost")} : QStringList(); }

// A key and its self-signed certificate, made by the openssl program once for the suite.
struct TTestKey
{
    QString Name;
    bool Gost = false;
    QString KeyFile;
    QString CertFile;
    QByteArray Der;
    // SHA-1 of Der as upper-case hex, 40 characters. Engines find the certificate by this text.
    QString Thumb;
    QString DigestOid; // the key's own digest
};

QByteArray readBytes(const QString& FileName) { return TempAppFolder::readFile(FileName); }

// Answers the password questions with one answer (nullopt: refuses) and keeps the files asked for.
class TPasswordAnswer : public ICertificatePasswords
{
public:
    explicit TPasswordAnswer(std::optional<QString> Answer) : m_answer(std::move(Answer)) {}

    bool AskPassword(const QString& FileName, QString& Password) override
    {
        // Only the file name is kept, without its folder, so that tests can compare it with the
        // name of the key. A refused question is recorded too, because this comes before the check
        // of the answer.
        Asked << QFileInfo(FileName).fileName();
        if (!m_answer)
            return false;
        Password = *m_answer;
        return true;
    }

    QStringList Asked;

private:
    std::optional<QString> m_answer;
    // Declared after m_answer, so it is constructed when the answer is already there and destroyed
    // before the answer goes.
    TRegistration<ICertificatePasswords> m_registration{this};
};

// Turns a call that should fail into text that can be compared. A call that throws nothing gives a
// marker that matches no expected message, so a missing failure shows up as a mismatch. Exceptions
// of other types pass through to the test framework.
QString messageOf(const std::function<void()>& Call)
{
    try {
        Call();
    } catch (const Exception& e) {
        return e.message();
    }
    return QStringLiteral("<no error>");
}

// Serves two ends: as an identifier set by hand it must turn up in the signed message, and without
// one it must not.
const QString Md5Oid = QStringLiteral("1.2.840.113549.2.5");

} // namespace

// The common fixture. Keys live for the whole suite because making them takes several openssl
// runs, while the stores are files of each test's own folder and so start out empty. Helpers named
// put… fill a store, and verified(), printed() and encryptedFor() are the openssl side of a check.
class CertificateEngine : public TempAppFolder
{
protected:
    static void SetUpTestSuite()
    {
        s_dir = std::make_unique<QTemporaryDir>();
        // The ASSERT macros return from the function they stand in without a value, so this
        // lambda, like the helpers that use them, must return void.
        auto make = [](const QString& name, bool gost, const QStringList& algorithm) {
            TTestKey k;
            k.Name = name;
            k.Gost = gost;
            k.KeyFile = s_dir->filePath(name + QStringLiteral(".key"));
            k.CertFile = s_dir->filePath(name + QStringLiteral(".pem"));
            ASSERT_EQ(openssl(QStringList{QStringLiteral("genpkey")} + engineFor(gost) + algorithm
                              + QStringList{QStringLiteral("-out"), k.KeyFile}).Code, 0);
            ASSERT_EQ(openssl(QStringList{QStringLiteral("req")} + engineFor(gost)
                              + QStringList{"-new", "-x509", "-key", k.KeyFile, "-subj", "/CN=" + name, "-days", "30",
                                            "-out", k.CertFile}).Code, 0);
            s_keys.push_back(k);
        };
        make(QStringLiteral("gost256"), true, {"-algorithm", "gost2012_256", "-pkeyopt", "paramset:A"});
        make(QStringLiteral("gost512"), true, {"-algorithm", "gost2012_512", "-pkeyopt", "paramset:A"});
        make(QStringLiteral("rsa"), false, {"-algorithm", "RSA", "-pkeyopt", "rsa_keygen_bits:2048"});
        // The indexes follow the order of the make() calls above. A key added there has to go
        // after these three, or the digests land on the wrong keys.
        s_keys[0].DigestOid = QStringLiteral("1.2.643.7.1.1.2.2");
        s_keys[1].DigestOid = QStringLiteral("1.2.643.7.1.1.2.3");
        s_keys[2].DigestOid = QStringLiteral("2.16.840.1.101.3.4.2.1");

        // The RSA key once more, under a certificate that has run out (its end a day before its start).
        TTestKey expired = s_keys[2];
        expired.Name = QStringLiteral("expired");
        expired.CertFile = s_dir->filePath(QStringLiteral("expired.pem"));
        const QString csr = s_dir->filePath(QStringLiteral("expired.csr"));
        ASSERT_EQ(openssl({"req", "-new", "-key", expired.KeyFile, "-subj", "/CN=expired", "-out", csr}).Code, 0);
        ASSERT_EQ(openssl({"x509", "-req", "-in", csr, "-signkey", expired.KeyFile, "-days", "-1", "-out",
                           expired.CertFile}).Code, 0);
        s_keys.push_back(expired);

        // Runs after the expired entry is added, so that it too gets its own Der and Thumb in
        // place of those of a copied entry, which are still empty at that point.
        for (TTestKey& k : s_keys) {
            const QString der = k.CertFile + QStringLiteral(".der");
            ASSERT_EQ(openssl({"x509", "-in", k.CertFile, "-outform", "DER", "-out", der}).Code, 0);
            k.Der = readBytes(der);
            k.Thumb = QString::fromLatin1(QCryptographicHash::hash(k.Der, QCryptographicHash::Sha1).toHex().toUpper());
        }
    }

    static void TearDownTestSuite()
    {
        // The entries hold paths into the folder, so they go first; resetting the pointer then
        // deletes the folder with the key files in it.
        s_keys.clear();
        s_dir.reset();
    }

    void SetUp() override
    {
        TempAppFolder::SetUp();
        // The store lies in the settings folder of the test, so it can be created only after the
        // base class has set that up.
        QDir().mkpath(CurrentUserCertificateStore());
    }

    // The reference points into s_keys and stays good until the suite is torn down, as nothing is
    // added after the set-up. A misspelt name throws, which fails the test at once.
    static const TTestKey& key(const QString& Name)
    {
        for (const TTestKey& k : s_keys) {
            if (k.Name == Name)
                return k;
        }
        throw Exception(QStringLiteral("no test key ") + Name);
    }

    // The certificate and its key in one PEM file of the store; a password encrypts the key.
    static void putPem(const QString& Store, const TTestKey& K, const QString& Password = QString())
    {
        // The unencrypted key is the default. With a password it is replaced below by the output
        // of openssl pkey, while the certificate in front of it stays readable either way.
        QByteArray keyPem = readBytes(K.KeyFile);
        if (!Password.isEmpty()) {
            const QString encrypted = Store + K.Name + QStringLiteral(".enc");
            ASSERT_EQ(openssl(QStringList{QStringLiteral("pkey")} + engineFor(K.Gost)
                              + QStringList{"-in", K.KeyFile, "-aes256", "-passout", "pass:" + Password, "-out", encrypted})
                          .Code, 0);
            keyPem = readBytes(encrypted);
            // The intermediate file was written into the store itself. It must go, or the store
            // would hold a second file with the encrypted key besides the PEM.
            QFile::remove(encrypted);
        }
        writeFile(Store + K.Name + QStringLiteral(".pem"), readBytes(K.CertFile) + keyPem);
    }

    // Certificate and key go into one container, so without the password neither can be read. In a
    // PEM file made by putPem() only the key is closed. An empty password still gives a container,
    // protected with the empty password.
    static void putP12(const QString& Store, const TTestKey& K, const QString& Password)
    {
        QDir().mkpath(Store);
        ASSERT_EQ(openssl(QStringList{QStringLiteral("pkcs12")} + engineFor(K.Gost)
                          + QStringList{"-export", "-in", K.CertFile, "-inkey", K.KeyFile, "-passout", "pass:" + Password,
                                        "-out", Store + K.Name + ".p12"})
                      .Code, 0);
    }

    // The certificate alone, DER.
    static void putCer(const QString& Store, const TTestKey& K) { writeFile(Store + K.Name + ".cer", K.Der); }

    // The content of a signed message (Base64) as the openssl program verifies it against the
    // key's certificate; Content is given for a detached one. Empty when it does not verify.
    QByteArray verified(const TTestKey& K, const QString& Signature, const QByteArray& Content = QByteArray())
    {
        const QString sig = path("sig.der");
        const QString out = path("verified.bin");
        // The result of an earlier call in the same test must not be read as the result of this
        // one.
        QFile::remove(out);
        writeFile(sig, QByteArray::fromBase64(Signature.toLatin1()));
        // The certificate is self-signed, so it can serve as its own CA file and the chain check
        // passes without any other root. With -binary the content is compared byte for byte, with
        // no change of line ends.
        QStringList args = QStringList{QStringLiteral("cms"), QStringLiteral("-verify")} + engineFor(K.Gost)
                         + QStringList{"-inform", "DER", "-in", sig, "-CAfile", K.CertFile, "-binary", "-out", out};
        // The test is for null and not for empty: a default QByteArray means the content is inside
        // the message, while an empty but non-null one would be passed on as detached content.
        if (!Content.isNull()) {
            writeFile(path("content.bin"), Content);
            args << QStringLiteral("-content") << path("content.bin");
        }
        const TRun run = openssl(args);
        EXPECT_EQ(run.Code, 0) << run.Err.constData();
        return run.Code == 0 ? readBytes(out) : QByteArray();
    }

    // The printed structure of a signed message (Base64).
    QByteArray printed(const QString& Signature)
    {
        writeFile(path("sig.der"), QByteArray::fromBase64(Signature.toLatin1()));
        // Uses a process of its own because openssl() discards the standard output, and that is
        // where -print writes.
        QProcess process;
        process.start(QStringLiteral("openssl"),
                      {"cms", "-cmsout", "-print", "-inform", "DER", "-in", path("sig.der")});
        process.waitForFinished(TestPeerWaitMs);
        return process.readAllStandardOutput();
    }

    // Encrypted for the key's certificate by the openssl program, as Base64.
    QString encryptedFor(const TTestKey& K, const QByteArray& Content)
    {
        // The same two file names serve each call, so the message is read back and returned as
        // text before another call can overwrite it.
        writeFile(path("plain.bin"), Content);
        QStringList args = QStringList{QStringLiteral("cms"), QStringLiteral("-encrypt")} + engineFor(K.Gost)
                         + QStringList{"-binary", "-in", path("plain.bin"), "-outform", "DER", "-out", path("enc.der")};
        if (K.Gost)
            args << QStringLiteral("-gost89");
        // The recipient's certificate is a positional argument and has to come after all the
        // options. The private key is not needed here, so this works for a certificate that is
        // stored without one.
        args << K.CertFile;
        const TRun run = openssl(args);
        EXPECT_EQ(run.Code, 0) << run.Err.constData();
        return QString::fromLatin1(readBytes(path("enc.der")).toBase64());
    }

    QString machineStore() const { return path("machine/MY/"); }

    static inline std::unique_ptr<QTemporaryDir> s_dir;
    static inline std::vector<TTestKey> s_keys;

private:
    // Built anew for each test, so every test starts with a machine store path inside its own
    // folder. The folder itself is not made here; a test that wants a machine store puts files
    // there.
    const TScopedSetting<QString> m_machine{SetLocalMachineCertificateStore, path("machine/MY/")};
    const TScopedSetting<QString> m_temp{SetLocalTempDirValue, path("tmp")};
};

TEST_F(CertificateEngine, TheUsersStoreIsInTheSettingsFolder)
{
    // The slash at the end is part of the value. The put helpers append file names to it directly,
    // and chopped(1) elsewhere turns it into the path of the folder itself.
    EXPECT_EQ(CurrentUserCertificateStore(), settings() + QStringLiteral("Certificates/MY/"));
}

TEST_F(CertificateEngine, SignedDataVerifyWithTheOpensslProgram)
{
    enum Input { Text, Base64, StreamAtItsEnd };
    const QString text = QStringLiteral("Код для входа: 7f3a ☺");
    // The length is given because the bytes contain zeros, at which a plain C string would end: 4
    // leading bytes, 6 Cyrillic letters of 2 bytes each and 2 trailing zeros make 18.
    const QByteArray bytes("\x00\x01\xFF\xFEданные\x00\x00", 18);
    for (const QString name : {"gost256", "gost512", "rsa"}) {
        const TTestKey& k = key(name);
        putPem(CurrentUserCertificateStore(), k);
        for (const Input input : {Text, Base64, StreamAtItsEnd}) {
            for (const bool detached : {false, true}) {
                SCOPED_TRACE((name + QStringLiteral(" input %1 detached %2").arg(input).arg(detached)).toStdString());
                TCertificateEngine engine(k.Thumb, 0);
                engine.Detached = detached;
                QString signature;
                QByteArray content = bytes;
                if (input == Text) {
                    signature = engine.EncryptData(text);
                    content = text.toUtf8();
                } else if (input == Base64) {
                    signature = engine.EncryptDataBase64(QString::fromLatin1(bytes.toBase64()));
                } else {
                    QBuffer stream;
                    stream.setData(bytes);
                    stream.open(QIODevice::ReadOnly);
                    // The stream is handed over with nothing left to read. The signature must
                    // still cover all 18 bytes, so the engine has to start from the beginning
                    // whatever the position.
                    stream.seek(stream.size());
                    signature = engine.EncryptData(stream);
                }
                // The line breaks are taken out unless DeleteEol is switched off, and this test
                // leaves it at its default.
                EXPECT_FALSE(signature.contains(u'\n'));
                // A detached signature does not carry the content, so openssl gets it separately.
                // For an attached one the null array makes openssl take the content from the
                // message, and the result shows what was embedded.
                EXPECT_EQ(verified(k, signature, detached ? content : QByteArray()), content);
                // Without an identifier the key's own digest signs (it used to be MD5 whatever the key).
                const QByteArray structure = printed(signature);
                EXPECT_TRUE(structure.contains("(" + k.DigestOid.toLatin1() + ")")) << structure.constData();
                EXPECT_FALSE(structure.contains(Md5Oid.toLatin1()));
                EXPECT_EQ(structure.contains("eContent: <ABSENT>"), detached) << structure.constData();
            }
        }
    }
}

TEST_F(CertificateEngine, EveryEngineNumberButTheToolSignsWithOpenssl)
{
    const TTestKey& k = key(QStringLiteral("gost256"));
    putPem(CurrentUserCertificateStore(), k);
    // 3 is left out because it runs the external tool. Numbers with no meaning of their own, such
    // as 7 and 255, must still sign, and Engine must keep the number as given.
    for (const int number : {0, 1, 2, 7, 255}) {
        TCertificateEngine engine(k.Thumb, number);
        EXPECT_EQ(engine.Engine, number);
        EXPECT_EQ(verified(k, engine.EncryptData(QStringLiteral("данные"))), QStringLiteral("данные").toUtf8()) << number;
    }
}

TEST_F(CertificateEngine, AnExplicitDigestIdentifierHolds)
{
    struct Case
    {
        const char* key;
        int engine;
        QString oid;
        QString digestInMessage; // empty: signing fails with Failure
        QString failure;
    };
    // In the first five rows signing succeeds, and the fourth column is the digest that must be
    // found in the message. In the last two that column is empty and the message is compared by
    // its start, because the text after it may come from the crypto library.
    const Case cases[] = {
        {"rsa", 0, Md5Oid, Md5Oid, {}},
        {"gost256", 0, QStringLiteral("1.2.643.7.1.1.2.2"), QStringLiteral("1.2.643.7.1.1.2.2"), {}},
        {"gost512", 0, QStringLiteral("1.2.643.7.1.1.2.3"), QStringLiteral("1.2.643.7.1.1.2.3"), {}},
        // The identifier is engine 0's; the others sign with the key's digest.
        {"rsa", 1, Md5Oid, QStringLiteral("2.16.840.1.101.3.4.2.1"), {}},
        {"rsa", 2, Md5Oid, QStringLiteral("2.16.840.1.101.3.4.2.1"), {}},
        {"gost256", 0, Md5Oid, {}, QStringLiteral("Функция подписания окончилась неудачей (EncryptDataApi): ")},
        {"rsa", 0, QStringLiteral("1.2.3.4"), {},
         QStringLiteral("Функция подписания окончилась неудачей (EncryptDataApi): 22:неизвестный алгоритм хеширования 1.2.3.4")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 engine %2 %3").arg(c.key).arg(c.engine).arg(c.oid).toStdString());
        const TTestKey& k = key(QString::fromLatin1(c.key));
        putPem(CurrentUserCertificateStore(), k);
        TCertificateEngine engine(k.Thumb, c.engine);
        engine.OID = c.oid;
        if (c.digestInMessage.isEmpty()) {
            // The second call builds the text for the report and is run only when the check has
            // failed, since the macro evaluates what is streamed into it only then.
            EXPECT_TRUE(messageOf([&] { engine.EncryptData(QStringLiteral("x")); }).startsWith(c.failure))
                << messageOf([&] { engine.EncryptData(QStringLiteral("x")); }).toStdString();
            continue;
        }
        const QString signature = engine.EncryptData(QStringLiteral("x"));
        EXPECT_TRUE(printed(signature).contains("(" + c.digestInMessage.toLatin1() + ")"));
        EXPECT_EQ(verified(k, signature), QByteArray("x"));
    }
}

TEST_F(CertificateEngine, DeleteEolTakesOutOnlyTheLineBreaks)
{
    const TTestKey& k = key(QStringLiteral("rsa"));
    putPem(CurrentUserCertificateStore(), k);
    TCertificateEngine engine(k.Thumb, 0);
    engine.DeleteEol = false;
    const QString lines = engine.GetCertificate();
    const QString signature = engine.EncryptData(QStringLiteral("данные"));
    // The same object is used on both sides of the switch, so the flag has to be read at each call
    // and not once at construction.
    engine.DeleteEol = true;
    const QString oneLine = engine.GetCertificate();

    for (const QString& text : {lines, signature}) {
        const QStringList parts = text.split(QStringLiteral("\r\n"));
        ASSERT_GT(parts.size(), 2);
        // Every line but the last must have exactly 76 characters. The last is compared with its
        // own length, so any length passes, including zero when the text ends in a line break.
        for (qsizetype i = 0; i < parts.size(); ++i)
            EXPECT_EQ(parts[i].size(), i + 1 < parts.size() ? 76 : parts[i].size()) << i;
        EXPECT_FALSE(QString(text).remove(QStringLiteral("\r\n")).contains(u'\n'));
    }
    // The certificate's bytes do not change between calls, so the two texts can be compared
    // directly. The signature is put through verification instead.
    EXPECT_EQ(QString(lines).remove(QStringLiteral("\r\n")), oneLine);
    EXPECT_EQ(verified(k, QString(signature).remove(QStringLiteral("\r\n"))), QStringLiteral("данные").toUtf8());
}

TEST_F(CertificateEngine, GetCertificateGivesTheDerOfEveryKindOfStoreFile)
{
    enum Kind { PemWithKey, DerAlone, Pkcs12WithoutPassword, Pkcs12WithPassword, PemWithEncryptedKey };
    // Stays in place for all the kinds. The files that are not closed with this password must open
    // as well while it is registered.
    TPasswordAnswer answer(QStringLiteral("пароль-1"));
    for (const QString name : {"gost256", "gost512", "rsa"}) {
        for (const Kind kind : {PemWithKey, DerAlone, Pkcs12WithoutPassword, Pkcs12WithPassword, PemWithEncryptedKey}) {
            SCOPED_TRACE((name + QStringLiteral(" kind %1").arg(kind)).toStdString());
            const TTestKey& k = key(name);
            const QString store = CurrentUserCertificateStore();
            // Each kind gets a store with a single file. Otherwise the PEM of an earlier round
            // could supply the certificate, and a kind that cannot be read would go unnoticed.
            QDir(store).removeRecursively();
            QDir().mkpath(store);
            switch (kind) {
            case PemWithKey: putPem(store, k); break;
            case DerAlone: putCer(store, k); break;
            case Pkcs12WithoutPassword: putP12(store, k, QString()); break;
            case Pkcs12WithPassword: putP12(store, k, QStringLiteral("пароль-1")); break;
            case PemWithEncryptedKey: putPem(store, k, QStringLiteral("пароль-1")); break;
            }
            // The search must not depend on the case of the thumbprint; the stored one is upper
            // case.
            for (const QString& thumb : {k.Thumb, k.Thumb.toLower()}) {
                TCertificateEngine engine(thumb, 0);
                EXPECT_EQ(QByteArray::fromBase64(engine.GetCertificate().toLatin1()), k.Der);
            }
        }
    }
}

TEST_F(CertificateEngine, PasswordsAreAskedWhenAKeyNeedsOne)
{
    struct Case
    {
        bool pkcs12;
        std::optional<QString> answer;
        QString failure; // empty: signs
    };
    const Case cases[] = {
        {true, QStringLiteral("пароль-1"), {}},
        {false, QStringLiteral("пароль-1"), {}},
        // A file that stays closed holds no certificate that can be found.
        {true, std::nullopt, QStringLiteral("Не найден искомый сертификат (EncryptDataApi): 2:")},
        {true, QStringLiteral("не тот"), QStringLiteral("Не найден искомый сертификат (EncryptDataApi): 2:")},
        // The certificate is there, its key stays closed.
        {false, std::nullopt, QStringLiteral("Функция подписания окончилась неудачей (EncryptDataApi): ")},
        {false, QStringLiteral("не тот"), QStringLiteral("Функция подписания окончилась неудачей (EncryptDataApi): ")},
    };
    const TTestKey& k = key(QStringLiteral("gost512"));
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("pkcs12 %1 answer %2").arg(c.pkcs12).arg(c.answer.value_or("<refused>")).toStdString());
        const QString store = CurrentUserCertificateStore();
        QDir(store).removeRecursively();
        QDir().mkpath(store);
        // A certificate that opens without a password comes first and is not the one looked for.
        putPem(store, key(QStringLiteral("rsa")));
        if (c.pkcs12)
            putP12(store, k, QStringLiteral("пароль-1"));
        else
            putPem(store, k, QStringLiteral("пароль-1"));
        // Made anew for each case, so Asked starts empty and the counts below belong to this case
        // alone.
        TPasswordAnswer answer(c.answer);
        TCertificateEngine engine(k.Thumb, 0);
        if (c.failure.isEmpty())
            EXPECT_EQ(verified(k, engine.EncryptData(QStringLiteral("x"))), QByteArray("x"));
        else
            EXPECT_TRUE(messageOf([&] { engine.EncryptData(QStringLiteral("x")); }).startsWith(c.failure))
                << messageOf([&] { engine.EncryptData(QStringLiteral("x")); }).toStdString();
        // Exactly one question per signing: none for the RSA file, which needs no password, and no
        // repeat after a refusal or a wrong answer. It relies on the signing call in the check
        // above being made once, which holds as long as that check passes.
        EXPECT_EQ(answer.Asked.size(), 1);
        EXPECT_EQ(answer.Asked.value(0), k.Name + (c.pkcs12 ? ".p12" : ".pem"));
    }
}

TEST_F(CertificateEngine, DecryptsWhatTheOpensslProgramEncryptedToTheLastByte)
{
    // Lengths are explicit because of the zeros: 6 letters and 2 zeros make 8. The second payload
    // is a single zero byte, which must not be taken for an empty result.
    const QByteArray payloads[] = {
        QByteArray("secret\x00\x00", 8), // trailing zeros are data (they used to be cut off)
        QByteArray(1, '\0'),
        QByteArray("\xD0\x94\xD0\xB0\x00\x01\xFF", 7),
    };
    for (const QString name : {"gost256", "gost512", "rsa"}) {
        const TTestKey& k = key(name);
        putPem(CurrentUserCertificateStore(), k);
        for (const QByteArray& payload : payloads) {
            for (const int number : {0, 1, 2}) {
                SCOPED_TRACE((name + QStringLiteral(" engine %1 payload ").arg(number)).toStdString()
                             + payload.toHex().toStdString());
                TCertificateEngine engine(k.Thumb, number);
                QBuffer out;
                out.open(QIODevice::ReadWrite);
                // Leaves the buffer longer than any payload and with its position at the end. The
                // comparisons below hold only if the engine cuts the old content off, writes from
                // the start and goes back to position 0.
                out.write("old content that is longer than the payload");
                engine.DecryptData(encryptedFor(k, payload), out);
                EXPECT_EQ(out.pos(), 0);
                EXPECT_EQ(out.data(), payload);
            }
        }
    }
    const TTestKey& k = key(QStringLiteral("rsa"));
    TCertificateEngine engine(k.Thumb, 0);
    EXPECT_EQ(engine.DecryptData(encryptedFor(k, QStringLiteral("Ответ сервера").toUtf8())),
              QStringLiteral("Ответ сервера"));
    // These five bytes are not valid UTF-8, and the expected word is what they spell in
    // Windows-1251. Text that is not UTF-8 is thus read in that code page, while the line above
    // covers UTF-8.
    EXPECT_EQ(engine.DecryptData(encryptedFor(k, "\xCE\xF2\xE2\xE5\xF2")), QStringLiteral("Ответ"));
}

TEST_F(CertificateEngine, DecryptionFailures)
{
    const TTestKey& rsa = key(QStringLiteral("rsa"));
    const TTestKey& gost = key(QStringLiteral("gost256"));
    putPem(CurrentUserCertificateStore(), rsa);
    // Stored as DER alone, so this certificate can be found but has no private key, which is what
    // the rows with its thumbprint depend on.
    putCer(CurrentUserCertificateStore(), gost);
    const QString forRsa = encryptedFor(rsa, "x");
    const QString forGost = encryptedFor(gost, "x");
    const QString empty = encryptedFor(rsa, QByteArray());
    struct Case
    {
        int engine;
        QString thumb;
        QString input;
        QString message; // the whole message, or its start when it ends in ": "
    };
    // Empty input is refused before anything else, even for engine 3, whose tool folder is not set
    // here. AAAA is valid Base64 for three zero bytes but no message, and forGost is a proper
    // message for another recipient, so engine 0 fails with a different text for each. The
    // spelling of the messages is compared as it stands.
    const Case cases[] = {
        {0, rsa.Thumb, QString(), QStringLiteral("Не удалось декодировать Base64")},
        {1, rsa.Thumb, QString(), QStringLiteral("Параметр VAlueBase64 пуст (DecryptDataCapicom)")},
        {2, rsa.Thumb, QString(), QStringLiteral("Параметр ValueBase64 пуст (DecryptDataCapicomOLE)")},
        {3, rsa.Thumb, QString(), QStringLiteral("Параметр ValueBase64 пуст (DecryptDataCSPTest)")},
        {0, rsa.Thumb, empty, QStringLiteral("Расшифрованные данные пусты")},
        {0, rsa.Thumb, QStringLiteral("AAAA"), QStringLiteral("Ошибка при определении размера: ")},
        {1, rsa.Thumb, QStringLiteral("AAAA"), QStringLiteral("Ошибка при расшифровке (DecryptDataCapicom): ")},
        {0, rsa.Thumb, forGost, QStringLiteral("Ошибка при расшифровке: ")},
        {0, gost.Thumb, forGost, QStringLiteral("У сертификата нет закрытого ключа (возможно, импортирован без ключа)")},
        {2, gost.Thumb, forGost, QStringLiteral("Ошибка при расшифровке (DecryptDataCapicomOLE): ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE((QStringLiteral("engine %1 ").arg(c.engine) + c.message).toStdString());
        TCertificateEngine engine(c.thumb, c.engine);
        const QString message = messageOf([&] { engine.DecryptData(c.input); });
        // A message ending in a colon and a space must be followed by some detail; the bare prefix
        // is not enough. The detail itself is left open.
        if (c.message.endsWith(QStringLiteral(": ")))
            EXPECT_TRUE(message.startsWith(c.message) && message.size() > c.message.size()) << message.toStdString();
        else
            EXPECT_EQ(message, c.message);
    }
    // The engine keeps nothing from a failure.
    TCertificateEngine engine(rsa.Thumb, 0);
    EXPECT_NE(messageOf([&] { engine.DecryptData(forGost); }), QStringLiteral("<no error>"));
    EXPECT_EQ(engine.DecryptData(forRsa), QStringLiteral("x"));
    // Engines 1 and 2 give an empty result as it is.
    TCertificateEngine capicom(rsa.Thumb, 1);
    // The same input makes engine 0 fail with the message about empty data. Comparing with a null
    // QString also accepts an empty one.
    EXPECT_EQ(capicom.DecryptData(empty), QString());
}

TEST_F(CertificateEngine, TheMachineStoreOnlyWhenAllowed)
{
    const TTestKey& k = key(QStringLiteral("gost256"));
    putPem(machineStore(), k);
    for (const int number : {0, 1, 2}) {
        SCOPED_TRACE(number);
        TCertificateEngine engine(k.Thumb, number);
        // Only the beginning that the messages of engines 0, 1 and 2 share is checked here; the
        // full texts have a test of their own.
        EXPECT_TRUE(messageOf([&] { engine.GetCertificate(); }).startsWith(QStringLiteral("Не найден")));
        EXPECT_TRUE(messageOf([&] { engine.EncryptData(QStringLiteral("x")); }).startsWith(QStringLiteral("Не найден")));
        // Set on an engine that has already searched and failed, so the flag must count from the
        // next call on.
        engine.CanUseLocalMachineStore = true;
        EXPECT_EQ(QByteArray::fromBase64(engine.GetCertificate().toLatin1()), k.Der);
        EXPECT_EQ(verified(k, engine.EncryptData(QStringLiteral("x"))), QByteArray("x"));
        EXPECT_EQ(engine.DecryptData(encryptedFor(k, "y")), QStringLiteral("y"));
    }
    // Without a machine store nothing more is found.
    const TScopedSetting<QString> none(SetLocalMachineCertificateStore, QString());
    TCertificateEngine engine(k.Thumb, 0);
    engine.CanUseLocalMachineStore = true;
    EXPECT_TRUE(messageOf([&] { engine.GetCertificate(); }).startsWith(QStringLiteral("Не найден искомый сертификат: ")));
}

TEST_F(CertificateEngine, StoresThatCannotBeOpened)
{
    const TTestKey& k = key(QStringLiteral("rsa"));
    const QString notAFolder = QStringLiteral(": 20:") + qt_error_string(ENOTDIR);
    // Breaks the machine store for all the cases. A plain file in place of the folder gives
    // ENOTDIR, whereas a folder that is merely missing does not count as an error.
    writeFile(path("machine/MY"), "a file where the folder should be");
    struct Case
    {
        bool userStoreBroken;
        int engine;
        std::function<void(TCertificateEngine&)> call;
        QString message;
    };
    const auto sign = [](TCertificateEngine& e) { e.EncryptData(QStringLiteral("x")); };
    const auto exportIt = [](TCertificateEngine& e) { e.GetCertificate(); };
    const auto decrypt = [](TCertificateEngine& e) { e.DecryptData(QStringLiteral("AAAA")); };
    // The first field tells which store fails. With a sound user's side the search goes on to the
    // machine store and fails there. Only decryption with engine 0 has a separate text for that;
    // AAAA is no message, but the store error comes first.
    const Case cases[] = {
        {true, 0, sign, "Не могу открыть реестр сертификатов (EncryptDataApi)" + notAFolder},
        {false, 0, sign, "Не могу открыть реестр сертификатов (EncryptDataApi)" + notAFolder},
        {true, 0, exportIt, "Не могу открыть реестр сертификатов" + notAFolder},
        {false, 0, exportIt, "Не могу открыть реестр сертификатов" + notAFolder},
        {true, 0, decrypt, "Не могу открыть реестр сертификатов" + notAFolder},
        {false, 0, decrypt, "Не могу открыть хранилище локальной машины" + notAFolder},
        {false, 1, sign, "Не могу открыть реестр сертификатов (EncryptDataCapicom)" + notAFolder},
        {false, 2, decrypt, "Не могу открыть реестр сертификатов (DecryptDataCapicomOLE)" + notAFolder},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        const QString store = CurrentUserCertificateStore();
        // Clears a folder left by the set-up. A plain file from an earlier case is not touched by
        // this: it is overwritten or removed just below, so the cases do not depend on their
        // order.
        QDir(store).removeRecursively();
        if (c.userStoreBroken)
            writeFile(store.chopped(1), "not a folder");
        else
            QFile::remove(store.chopped(1));
        TCertificateEngine engine(k.Thumb, c.engine);
        engine.CanUseLocalMachineStore = true;
        EXPECT_EQ(messageOf([&] { c.call(engine); }), c.message);
    }
}

TEST_F(CertificateEngine, TheEngineComesFromTheSettingsUnlessGiven)
{
    const TTestKey& k = key(QStringLiteral("rsa"));
    putPem(CurrentUserCertificateStore(), k);
    // Checked before any settings object exists, so this is the fallback number.
    EXPECT_EQ(TCertificateEngine(k.Thumb).Engine, 0);

    TkmIniFile settings(path("bin/ostprice.ini"));
    // Creating the object on this path makes it the default settings file, and the engine reads
    // its number from there. Without this the writes below would have no effect on the engines.
    ASSERT_EQ(DefaultIniFile(), &settings);
    settings.WriteInteger(QStringLiteral("common"), QStringLiteral("signdataengine"), 7);
    // The braces are needed: with round brackets C++ would read this line as the declaration of a
    // function.
    TCertificateEngine seven{QString()};
    EXPECT_EQ(seven.Engine, 7);
    // Engine 7 works as engine 0.
    EXPECT_EQ(messageOf([&] { seven.EncryptData(QStringLiteral("x")); }),
              QStringLiteral("Не найден искомый сертификат (EncryptDataApi): 2:") + qt_error_string(ENOENT));
    seven.ThumbPrint = k.Thumb;
    EXPECT_EQ(verified(k, seven.EncryptData(QStringLiteral("x"))), QByteArray("x"));

    settings.WriteInteger(QStringLiteral("common"), QStringLiteral("signdataengine"), 2);
    EXPECT_EQ(TCertificateEngine(k.Thumb).Engine, 2);
    EXPECT_EQ(TCertificateEngine(k.Thumb, 1).Engine, 1);
    // An explicit 0 wins over the 2 in the settings, so 0 must not be taken to mean that no number
    // was given.
    EXPECT_EQ(TCertificateEngine(k.Thumb, 0).Engine, 0);
}

// The stand-in for the provider's tool: it checks its arguments, writes them down one a line, and
// signs with the openssl program (or takes the content out of a signed message).
class CertificateEngineTool : public CertificateEngine
{
protected:
    void SetUp() override
    {
        CertificateEngine::SetUp();
        const TTestKey& k = key(QStringLiteral("rsa"));
        // The arguments are written down before they are checked, so a refused call can be looked
        // at too. Exit codes tell the causes apart: 3 for wrong names or order, 4 for wrong
        // options at the end, 5 for an unknown thumbprint, 6 and 7 for a failed command. SILENT
        // and KILLED act out a tool that writes nothing and one that is killed. The words in
        // capitals are replaced below; the replacement is case-sensitive, so $thumb and -inkey
        // stay as they are.
        const QString script = QStringLiteral(R"(#!/bin/bash
printf '%s\n' "$@" > "ARGS"
[ "$1" = -sfsign ] && [ "$3" = -in ] && [ "$5" = -out ] && [ "$7" = -my ] || exit 3
mode=$2 in=$4 out=$6 thumb=$8
shift 8
case "$thumb" in
  THUMB) ;;
  SILENT) exit 0 ;;
  KILLED) kill -9 $$ ;;
  *) exit 5 ;;
esac
if [ "$mode" = -sign ]; then
  detach=-nodetach
  if [ "$1" = -detached ]; then detach=; shift; fi
  [ $# -eq 2 ] && [ "$1" = -base64 ] && [ "$2" = -add ] || exit 4
  openssl cms -sign -binary -in "$in" -signer "CERT" -inkey "KEY" $detach -outform DER -out "$out.der" || exit 6
  base64 "$out.der" > "$out"
elif [ "$mode" = -verify ]; then
  [ $# -eq 1 ] && [ "$1" = -base64 ] || exit 4
  base64 -d "$in" > "$in.der" || exit 6
  openssl cms -verify -noverify -binary -inform DER -in "$in.der" -out "$out" || exit 7
else
  exit 3
fi
)")
                                   .replace(QStringLiteral("ARGS"), path("args.txt"))
                                   .replace(QStringLiteral("THUMB"), k.Thumb)
                                   .replace(QStringLiteral("CERT"), k.CertFile)
                                   .replace(QStringLiteral("KEY"), k.KeyFile);
        writeFile(path("csp/csptest"), script.toUtf8());
        // The script is started as a program, so it needs the execute right in addition to its
        // first line.
        QFile::setPermissions(path("csp/csptest"), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    TCertificateEngine tool(const QString& Thumb)
    {
        TCertificateEngine engine(Thumb, 3);
        // ExePath is the folder, not the program; the engine looks for csptest in it.
        engine.ExePath = path("csp");
        return engine;
    }

    // Splitting at line breaks leaves an empty part after the last argument, which is skipped. An
    // argument that is itself empty is dropped as well and would not be counted.
    QStringList arguments() const { return QString::fromUtf8(readFile(path("args.txt"))).split(u'\n', Qt::SkipEmptyParts); }

    // The tool's folders of the temporary folder that are left.
    QStringList leftFolders() const { return QDir(path("tmp")).entryList(QDir::Dirs | QDir::NoDotAndDotDot); }
};

TEST_F(CertificateEngineTool, SignsThroughTheTool)
{
    const TTestKey& k = key(QStringLiteral("rsa"));
    for (const bool detached : {false, true}) {
        SCOPED_TRACE(detached);
        TCertificateEngine engine = tool(k.Thumb);
        engine.Detached = detached;
        QBuffer stream;
        stream.setData(QByteArray("\x00\x01 данные", 15));
        stream.open(QIODevice::ReadOnly);
        // Somewhere in the middle of the 15 bytes (2 control bytes, a space and 6 letters of 2
        // bytes). As with the other engines, the whole stream must be signed.
        stream.seek(5);
        const QString signature = engine.EncryptData(stream);
        // The tool's base64 command breaks its output into lines, so the engine has to take the
        // breaks out of what it reads back.
        EXPECT_FALSE(signature.contains(u'\n'));
        EXPECT_EQ(verified(k, signature, detached ? stream.data() : QByteArray()), stream.data());

        const QStringList args = arguments();
        // Eight arguments are fixed and two options close the line, which makes 10; -detached is
        // the eleventh. This is an ASSERT because the elements at 3 and 5 are read next.
        ASSERT_EQ(args.size(), detached ? 11 : 10);
        // The folder's name ends in a GUID in braces with upper-case digits, so it cannot be known
        // beforehand. Its shape is matched here, and the paths expected further down are built
        // from the one actually used.
        const QRegularExpression folder(QStringLiteral("^") + QRegularExpression::escape(path("tmp/"))
                                        + QStringLiteral("SIGNCSPTEST\\{[0-9A-F]{8}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{12}\\}/"));
        EXPECT_TRUE(folder.match(args[3]).hasMatch()) << args[3].toStdString();
        EXPECT_EQ(QFileInfo(args[3]).path(), QFileInfo(args[5]).path());
        QStringList expected{"-sfsign", "-sign", "-in", QFileInfo(args[3]).path() + "/sign_file", "-out",
                             QFileInfo(args[3]).path() + "/sign_result", "-my", k.Thumb};
        if (detached)
            expected << "-detached";
        expected << "-base64" << "-add";
        EXPECT_EQ(args, expected);
        // The folder with the data and the result must be gone by the time the call returns.
        EXPECT_EQ(leftFolders(), QStringList());
    }
}

TEST_F(CertificateEngineTool, TakesTheContentOutThroughTheTool)
{
    const TTestKey& k = key(QStringLiteral("rsa"));
    const QByteArray content("\x00\x00ответ\x00", 13);
    // The tool's -verify mode takes the content out of a signed message, so engine 0 makes one
    // first with the same key. Nothing is encrypted in this test.
    TCertificateEngine signer(k.Thumb, 0);
    putPem(CurrentUserCertificateStore(), k);
    const QString signedMessage = signer.EncryptDataBase64(QString::fromLatin1(content.toBase64()));

    TCertificateEngine engine = tool(k.Thumb);
    QBuffer out;
    out.open(QIODevice::ReadWrite);
    out.write("before|");
    engine.DecryptData(signedMessage, out);
    // Engine 3 writes at the stream's current position and leaves it after the last byte. Engines
    // 0 to 2 replace the old content and return to the start, so a caller has to know which kind
    // it uses.
    EXPECT_EQ(out.data(), "before|" + content);
    EXPECT_EQ(out.pos(), out.size());
    const QStringList args = arguments();
    ASSERT_EQ(args.size(), 9);
    EXPECT_TRUE(args[3].startsWith(path("tmp/DECRYPTCSPTEST")));
    EXPECT_EQ(args, (QStringList{"-sfsign", "-verify", "-in", QFileInfo(args[3]).path() + "/encrypted_data.base64", "-out",
                                 QFileInfo(args[3]).path() + "/decrypted_result", "-my", k.Thumb, "-base64"}));
    EXPECT_EQ(leftFolders(), QStringList());
}

TEST_F(CertificateEngineTool, FailuresOfTheTool)
{
    struct Case
    {
        QString thumb;
        bool toolThere;
        QString signMessage;
        QString decryptMessage;
    };
    const QString sign = QStringLiteral("Функция подписания (EncryptDataCSPTest) завершилась ошибкой: ");
    const QString decrypt = QStringLiteral("Функция расшифровки (DecryptDataCSPTest) завершилась ошибкой: ");
    // The number at the end is the tool's exit code, even when it is 0 and only the result file is
    // missing. A death by signal 9 gives 137, that is 128 + 9. When the program does not exist the
    // number is 2, as for ENOENT.
    const Case cases[] = {
        {QString(), true, sign + "5", decrypt + "5"}, // no such certificate
        {QStringLiteral("SILENT"), true, sign + "0", decrypt + "0"}, // ended with 0 but wrote nothing
        {QStringLiteral("KILLED"), true, sign + "137", decrypt + "137"},
        {key(QStringLiteral("rsa")).Thumb, false, sign + "2", decrypt + "2"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signMessage.toStdString());
        TCertificateEngine engine = tool(c.thumb);
        if (!c.toolThere)
            engine.ExePath = path("nowhere");
        EXPECT_EQ(messageOf([&] { engine.EncryptData(QStringLiteral("x")); }), c.signMessage);
        EXPECT_EQ(messageOf([&] { engine.DecryptData(QStringLiteral("AAAA")); }), c.decryptMessage);
        // Cleaning up is due after a failure too, both when the tool ran and when it could not be
        // started.
        EXPECT_EQ(leftFolders(), QStringList());
    }
    TCertificateEngine engine = tool(key(QStringLiteral("rsa")).Thumb);
    // Engine 3 has no export of certificates; even with a known thumbprint it answers with this
    // fixed text.
    EXPECT_EQ(messageOf([&] { engine.GetCertificate(); }), QStringLiteral("В разработке! Обратитесь в техподдержку!"));
}

TEST_F(CertificateEngine, NotFoundTextOfEachEngine)
{
    const QString system = QStringLiteral("2:") + qt_error_string(ENOENT);
    struct Case
    {
        int engine;
        QString sign;
        QString exportIt;
        QString decrypt;
    };
    // The thumbprint is empty in every case, which explains the two spaces before the bracket and
    // the texts that end after a space. Engines 1 and 2 name the signing function in the export
    // message as well. Engine 0 has a separate text for decryption, without the system error.
    const Case cases[] = {
        {0, "Не найден искомый сертификат (EncryptDataApi): " + system, "Не найден искомый сертификат: " + system,
         QStringLiteral("Не найден сертификат с отпечатком ")},
        {7, "Не найден искомый сертификат (EncryptDataApi): " + system, "Не найден искомый сертификат: " + system,
         QStringLiteral("Не найден сертификат с отпечатком ")},
        {1, QStringLiteral("Не найден сертификат с отпечатком  (EncryptDataCapicom)"),
         QStringLiteral("Не найден сертификат с отпечатком  (EncryptDataCapicom)"),
         QStringLiteral("Не найден сертификат с отпечатком  (DecryptDataCapicom)")},
        {2, QStringLiteral("Не найден сертификат с отпечатком  (EncryptDataCapicomOLE)"),
         QStringLiteral("Не найден сертификат с отпечатком  (EncryptDataCapicomOLE)"),
         QStringLiteral("Не найден сертификат с отпечатком  (DecryptDataCapicomOLE)")},
    };
    // A certificate is in the store, so the messages come from a search that matched nothing and
    // not from an empty store. An empty thumbprint must not pick the only one there is.
    putPem(CurrentUserCertificateStore(), key(QStringLiteral("rsa")));
    const QString encrypted = encryptedFor(key(QStringLiteral("rsa")), "x");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.engine);
        TCertificateEngine engine(QString(), c.engine);
        EXPECT_EQ(messageOf([&] { engine.EncryptData(QStringLiteral("x")); }), c.sign);
        EXPECT_EQ(messageOf([&] { engine.GetCertificate(); }), c.exportIt);
        EXPECT_EQ(messageOf([&] { engine.DecryptData(encrypted); }), c.decrypt);
    }
}

TEST_F(CertificateEngine, OnlyEngineOneRefusesACertificateThatIsNotValidNow)
{
    // Has the same private key as the RSA entry but a thumbprint of its own, so only the validity
    // period can make the engines differ.
    const TTestKey& k = key(QStringLiteral("expired"));
    putPem(CurrentUserCertificateStore(), k);
    for (const int number : {0, 1, 2}) {
        TCertificateEngine engine(k.Thumb, number);
        // The refusal is worded as not found, with the thumbprint filled in, so the message does
        // not show that the dates are the cause. Engines 0 and 2 export the same certificate
        // unchanged.
        if (number == 1)
            EXPECT_EQ(messageOf([&] { engine.GetCertificate(); }),
                      "Не найден сертификат с отпечатком " + k.Thumb + " (EncryptDataCapicom)");
        else
            EXPECT_EQ(QByteArray::fromBase64(engine.GetCertificate().toLatin1()), k.Der) << number;
    }
}
