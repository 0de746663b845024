#include "services/kmCertificateEngineUnit.h"

#include "core/Application.h"
#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "core/kmShellUnit.h"
#include "core/kmStringUtilsCoding.h"
#include "services/LogFileUnit.h"
#include "services/kmFiles.h"
#include "services/kmIniUnit.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QProcess>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include <dirent.h>

#include <openssl/cms.h>
#include <openssl/engine.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/pkcs12.h>
#include <openssl/x509.h>

namespace {

// ---- OpenSSL's objects ------------------------------------------------------------------------

template <auto Free>
struct TSslFree
{
    template <class T>
    void operator()(T* p) const
    {
        Free(p);
    }
};

using TX509 = std::unique_ptr<X509, TSslFree<X509_free>>;
using TPKey = std::unique_ptr<EVP_PKEY, TSslFree<EVP_PKEY_free>>;
using TBio = std::unique_ptr<BIO, TSslFree<BIO_free>>;
using TCms = std::unique_ptr<CMS_ContentInfo, TSslFree<CMS_ContentInfo_free>>;
using TPkcs12 = std::unique_ptr<PKCS12, TSslFree<PKCS12_free>>;

TBio memoryBio(const QByteArray& Bytes) { return TBio(BIO_new_mem_buf(Bytes.constData(), int(Bytes.size()))); }

QByteArray bioBytes(BIO* Bio)
{
    BUF_MEM* mem = nullptr;
    BIO_get_mem_ptr(Bio, &mem);
    return mem ? QByteArray(mem->data, qsizetype(mem->length)) : QByteArray();
}

// GOST keys and digests come from OpenSSL's engine "gost", loaded once for the process and made
// the default for its own algorithms only. Without it the other keys still work.
void loadGostEngine()
{
    static const bool loaded = [] {
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
        ENGINE* e = ENGINE_by_id("gost");
        const bool ok = e && ENGINE_init(e) && ENGINE_set_default(e, ENGINE_METHOD_ALL);
        if (e)
            ENGINE_free(e); // the structural reference; ENGINE_init holds the engine
#pragma GCC diagnostic pop
        ERR_clear_error();
        return ok;
    }();
    Q_UNUSED(loaded);
}

// ---- Failures ---------------------------------------------------------------------------------

// The number and text of a failure as the messages show them: OpenSSL's last error, or a system
// error number.
struct TCryptError
{
    unsigned long Code = 0;
    QString Text;
};

TCryptError sslError()
{
    const unsigned long code = ERR_peek_last_error();
    QString text;
    if (const char* reason = code ? ERR_reason_error_string(code) : nullptr)
        text = QString::fromLatin1(reason);
    else if (code) {
        char buffer[256] = {};
        ERR_error_string_n(code, buffer, sizeof buffer);
        text = QString::fromLatin1(buffer);
    }
    ERR_clear_error();
    return {code, text};
}

TCryptError systemError(int Error) { return {static_cast<unsigned long>(Error), qt_error_string(Error)}; }

enum class TStage {
    Store,    // a store folder cannot be read
    NotFound, // no certificate with the thumbprint
    NoKey,    // the certificate has no private key
    Message,  // the enveloped message cannot be read
    Work      // signing or decrypting failed
};

// A failure of the OpenSSL engines; each engine turns it into its own message.
struct TCryptFailure
{
    TStage Stage;
    TCryptError Error;
    bool MachineStore = false;
};

[[noreturn]] void fail(TStage Stage, TCryptError Error) { throw TCryptFailure{Stage, std::move(Error)}; }

QString codeAndText(const TCryptError& Error, const QString& Separator)
{
    return QString::number(Error.Code) + Separator + Error.Text;
}

// ---- Passwords --------------------------------------------------------------------------------

// The password of one file for one operation: asked at most once, wiped at the end.
class TPasswordAsk
{
public:
    explicit TPasswordAsk(QString FileName) : m_fileName(std::move(FileName)) {}
    ~TPasswordAsk() { OPENSSL_cleanse(m_password.data(), size_t(m_password.size())); }
    TPasswordAsk(const TPasswordAsk&) = delete;
    TPasswordAsk& operator=(const TPasswordAsk&) = delete;

    // nullptr when the user refused or nobody can ask.
    const QByteArray* Password()
    {
        if (!m_asked) {
            m_asked = true;
            ICertificatePasswords* passwords = Registered<ICertificatePasswords>();
            QString text;
            m_given = passwords && passwords->AskPassword(m_fileName, text);
            m_password = text.toUtf8();
            text.fill(QChar(u'\0'));
        }
        return m_given ? &m_password : nullptr;
    }

    // OpenSSL's password callback over a TPasswordAsk.
    static int Callback(char* Buffer, int Size, int, void* Self)
    {
        try {
            const QByteArray* password = static_cast<TPasswordAsk*>(Self)->Password();
            if (!password || password->size() > Size)
                return -1;
            std::memcpy(Buffer, password->constData(), size_t(password->size()));
            return int(password->size());
        } catch (...) {
            // Nothing may pass through OpenSSL's frames: the key stays closed.
            LogCurrentException(QStringLiteral("Пароль ключа сертификата"));
            return -1;
        }
    }

private:
    QString m_fileName;
    QByteArray m_password;
    bool m_asked = false;
    bool m_given = false;
};

// ---- Stores -----------------------------------------------------------------------------------

struct TProcessStores
{
    QMutex Lock;
    QString Machine;
};

TProcessStores& processStores()
{
    static TProcessStores stores;
    return stores;
}

// A certificate found in a store, with what its key needs.
struct TFoundCertificate
{
    TX509 Cert;
    QString FileName;
    TPKey Key;                     // read with the certificate (PKCS #12)
    std::vector<QByteArray> KeyPem; // the key blocks of its PEM file, read when needed
};

// The thumbprint's bytes: two hexadecimal digits a byte; nothing when a pair is not hexadecimal.
QByteArray thumbprintHash(const QString& ThumbPrint)
{
    auto digit = [](QChar c) { return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f'); };
    QByteArray hash;
    for (qsizetype i = 0; i + 1 < ThumbPrint.size(); i += 2) {
        if (!digit(ThumbPrint.at(i)) || !digit(ThumbPrint.at(i + 1)))
            return {};
        hash.append(char(ThumbPrint.mid(i, 2).toInt(nullptr, 16)));
    }
    return hash;
}

bool hasThumbprint(X509* Cert, const QByteArray& Hash, bool ValidNow)
{
    unsigned char sha1[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (!X509_digest(Cert, EVP_sha1(), sha1, &length))
        return false;
    if (QByteArray(reinterpret_cast<const char*>(sha1), int(length)) != Hash)
        return false;
    return !ValidNow
        || (X509_cmp_current_time(X509_get0_notBefore(Cert)) < 0 && X509_cmp_current_time(X509_get0_notAfter(Cert)) > 0);
}

bool isPkcs12File(const QString& FileName)
{
    const QString ext = QFileInfo(FileName).suffix().toLower();
    return ext == u"p12" || ext == u"pfx";
}

QByteArray fileBytes(const QString& FileName)
{
    QFile file(FileName);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Certificates and key blocks of a PEM file; a file without PEM blocks is read as one DER
// certificate.
void readPemFile(const QByteArray& Bytes, std::vector<TX509>& Certs, std::vector<QByteArray>& Keys)
{
    TBio in = memoryBio(Bytes);
    char* name = nullptr;
    char* header = nullptr;
    unsigned char* data = nullptr;
    long length = 0;
    while (PEM_read_bio(in.get(), &name, &header, &data, &length)) {
        const QByteArray blockName(name);
        if (blockName.endsWith("CERTIFICATE")) {
            const unsigned char* p = data;
            if (X509* cert = d2i_X509(nullptr, &p, length))
                Certs.emplace_back(cert);
        } else if (blockName.endsWith("PRIVATE KEY")) {
            TBio block(BIO_new(BIO_s_mem()));
            if (PEM_write_bio(block.get(), name, header, data, length) > 0)
                Keys.push_back(bioBytes(block.get()));
        }
        OPENSSL_free(name);
        OPENSSL_free(header);
        OPENSSL_clear_free(data, size_t(length));
    }
    if (Certs.empty() && Keys.empty()) {
        const unsigned char* p = reinterpret_cast<const unsigned char*>(Bytes.constData());
        if (X509* cert = d2i_X509(nullptr, &p, long(Bytes.size())))
            Certs.emplace_back(cert);
    }
    ERR_clear_error();
}

// The certificate of a PKCS #12 file opened with Password (nullptr: none or an empty one).
std::optional<TFoundCertificate> fromPkcs12(PKCS12* P12, const char* Password, const QString& FileName,
                                            const QByteArray& Hash, bool ValidNow)
{
    EVP_PKEY* key = nullptr;
    X509* cert = nullptr;
    STACK_OF(X509)* others = nullptr;
    if (!PKCS12_parse(P12, Password, &key, &cert, &others)) {
        ERR_clear_error();
        return std::nullopt;
    }
    TPKey ownKey(key);
    std::vector<TX509> certs;
    if (cert)
        certs.emplace_back(cert);
    while (others && sk_X509_num(others) > 0)
        certs.emplace_back(sk_X509_shift(others));
    sk_X509_free(others);
    for (TX509& c : certs) {
        if (!hasThumbprint(c.get(), Hash, ValidNow))
            continue;
        TFoundCertificate found{std::move(c), FileName, nullptr, {}};
        if (ownKey && X509_check_private_key(found.Cert.get(), ownKey.get()))
            found.Key = std::move(ownKey);
        ERR_clear_error();
        return found;
    }
    return std::nullopt;
}

// Looks through one store folder: first every file that opens without a password, then the
// PKCS #12 files that need one. A missing folder is an empty store.
std::optional<TFoundCertificate> findInStore(const QString& Folder, const QByteArray& Hash, bool ValidNow,
                                             bool MachineStore)
{
    const QByteArray path = QFile::encodeName(Folder);
    DIR* dir = ::opendir(path.constData());
    const int error = errno;
    if (!dir && error == ENOENT)
        return std::nullopt;
    if (!dir)
        throw TCryptFailure{TStage::Store, systemError(error), MachineStore};
    ::closedir(dir);

    std::vector<std::pair<QString, TPkcs12>> locked;
    for (const QFileInfo& info : QDir(Folder).entryInfoList(QDir::Files | QDir::Readable, QDir::Name)) {
        const QString fileName = info.absoluteFilePath();
        const QByteArray bytes = fileBytes(fileName);
        if (isPkcs12File(fileName)) {
            const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes.constData());
            TPkcs12 p12(d2i_PKCS12(nullptr, &p, long(bytes.size())));
            ERR_clear_error();
            if (!p12)
                continue;
            if (auto found = fromPkcs12(p12.get(), nullptr, fileName, Hash, ValidNow))
                return found;
            if (PKCS12_mac_present(p12.get()) && !PKCS12_verify_mac(p12.get(), nullptr, 0)
                && !PKCS12_verify_mac(p12.get(), "", 0))
                locked.emplace_back(fileName, std::move(p12));
            ERR_clear_error();
            continue;
        }
        std::vector<TX509> certs;
        std::vector<QByteArray> keys;
        readPemFile(bytes, certs, keys);
        for (TX509& cert : certs) {
            if (hasThumbprint(cert.get(), Hash, ValidNow))
                return TFoundCertificate{std::move(cert), fileName, nullptr, std::move(keys)};
        }
    }
    for (auto& [fileName, p12] : locked) {
        TPasswordAsk ask(fileName);
        const QByteArray* password = ask.Password();
        if (!password || !PKCS12_verify_mac(p12.get(), password->constData(), int(password->size()))) {
            ERR_clear_error();
            continue;
        }
        if (auto found = fromPkcs12(p12.get(), password->constData(), fileName, Hash, ValidNow))
            return found;
    }
    return std::nullopt;
}

// The user's store, then with CanUseMachine the machine's.
TFoundCertificate findCertificate(const QString& ThumbPrint, bool CanUseMachine, bool ValidNow)
{
    loadGostEngine();
    const QByteArray hash = thumbprintHash(ThumbPrint);
    if (auto found = findInStore(CurrentUserCertificateStore(), hash, ValidNow, false))
        return std::move(*found);
    const QString machine = LocalMachineCertificateStore();
    if (CanUseMachine && !machine.isEmpty()) {
        if (auto found = findInStore(machine, hash, ValidNow, true))
            return std::move(*found);
    }
    fail(TStage::NotFound, systemError(ENOENT));
}

EVP_PKEY* privateKey(TFoundCertificate& Found)
{
    if (Found.Key)
        return Found.Key.get();
    if (Found.KeyPem.empty())
        fail(TStage::NoKey, systemError(ENOKEY));
    TPasswordAsk ask(Found.FileName);
    std::optional<TCryptError> readError;
    for (const QByteArray& block : Found.KeyPem) {
        TBio in = memoryBio(block);
        TPKey key(PEM_read_bio_PrivateKey(in.get(), nullptr, &TPasswordAsk::Callback, &ask));
        if (!key) {
            readError = sslError();
            continue;
        }
        if (X509_check_private_key(Found.Cert.get(), key.get())) {
            Found.Key = std::move(key);
            return Found.Key.get();
        }
        ERR_clear_error();
    }
    // A key that cannot be read (a wrong or refused password) says why; keys of other certificates
    // leave this one without a key.
    if (readError)
        fail(TStage::Work, *readError);
    fail(TStage::NoKey, systemError(ENOKEY));
}

// ---- Signing and decrypting with OpenSSL ------------------------------------------------------

QByteArray signMessage(TFoundCertificate& Found, const QByteArray& Data, bool Detached, const QString& OID)
{
    EVP_PKEY* key = privateKey(Found);
    const EVP_MD* md = nullptr;
    if (!OID.isEmpty()) {
        ASN1_OBJECT* object = OBJ_txt2obj(OID.toLatin1().constData(), 1);
        md = object ? EVP_get_digestbyobj(object) : nullptr;
        ASN1_OBJECT_free(object);
        ERR_clear_error();
        if (!md)
            fail(TStage::Work, {EINVAL, QStringLiteral("неизвестный алгоритм хеширования ") + OID});
    }
    const unsigned int flags = CMS_BINARY | CMS_PARTIAL | CMS_NOSMIMECAP | (Detached ? CMS_DETACHED : 0);
    TCms cms(CMS_sign(nullptr, nullptr, nullptr, nullptr, flags));
    TBio in = memoryBio(Data);
    if (!cms || !CMS_add1_signer(cms.get(), Found.Cert.get(), key, md, flags) || !CMS_final(cms.get(), in.get(), nullptr, flags))
        fail(TStage::Work, sslError());
    TBio out(BIO_new(BIO_s_mem()));
    if (!i2d_CMS_bio(out.get(), cms.get()))
        fail(TStage::Work, sslError());
    return bioBytes(out.get());
}

QByteArray decryptMessage(TFoundCertificate& Found, const QByteArray& Message)
{
    TBio in = memoryBio(Message);
    TCms cms(d2i_CMS_bio(in.get(), nullptr));
    if (!cms)
        fail(TStage::Message, sslError());
    EVP_PKEY* key = privateKey(Found);
    TBio out(BIO_new(BIO_s_mem()));
    if (!CMS_decrypt(cms.get(), key, Found.Cert.get(), nullptr, out.get(), CMS_BINARY))
        fail(TStage::Work, sslError());
    return bioBytes(out.get());
}

// The stream's content replaced by Bytes, rewound.
void replaceContent(QIODevice& Stream, const QByteArray& Bytes)
{
    if (auto* buffer = qobject_cast<QBuffer*>(&Stream)) {
        buffer->buffer().clear();
    } else if (auto* file = qobject_cast<QFileDevice*>(&Stream)) {
        if (!file->resize(0))
            throw Exception(QStringLiteral("Не удалось очистить файл ") + file->fileName() + QStringLiteral(": ")
                            + file->errorString());
    }
    Stream.seek(0);
    if (Stream.write(Bytes) != Bytes.size())
        throw Exception(QStringLiteral("Не удалось записать расшифрованные данные: ") + Stream.errorString());
    Stream.seek(0);
}

// ---- The engines' names and messages ----------------------------------------------------------

bool isCapicom(quint8 Engine)
{
    return Engine == TCertificateEngine::ceCapicom || Engine == TCertificateEngine::ceCapicomOLE;
}

// The operation's name in the CAPICOM engines' messages.
QString capicomName(quint8 Engine, bool Decrypt)
{
    return QString::fromLatin1(Decrypt ? "DecryptDataCapicom" : "EncryptDataCapicom")
         + (Engine == TCertificateEngine::ceCapicomOLE ? QStringLiteral("OLE") : QString());
}

QString capicomFindMessage(quint8 Engine, bool Decrypt, const QString& ThumbPrint, const TCryptFailure& F)
{
    const QString name = capicomName(Engine, Decrypt);
    if (F.Stage == TStage::NotFound)
        return QStringLiteral("Не найден сертификат с отпечатком ") + ThumbPrint + QStringLiteral(" (") + name
             + u')';
    if (F.Stage == TStage::Store)
        return QStringLiteral("Не могу открыть реестр сертификатов (") + name + QStringLiteral("): ")
             + codeAndText(F.Error, QStringLiteral(":"));
    return QString();
}

QString signFailureText(quint8 Engine, const QString& ThumbPrint, const TCryptFailure& F)
{
    if (isCapicom(Engine)) {
        const QString found = capicomFindMessage(Engine, false, ThumbPrint, F);
        return found.isEmpty() ? QStringLiteral("Функция подписания окончилась неудачей (") + capicomName(Engine, false)
                                     + QStringLiteral("): ") + codeAndText(F.Error, QStringLiteral(":"))
                               : found;
    }
    const QString detail = QStringLiteral(" (EncryptDataApi): ") + codeAndText(F.Error, QStringLiteral(":"));
    switch (F.Stage) {
    case TStage::Store: return QStringLiteral("Не могу открыть реестр сертификатов") + detail;
    case TStage::NotFound: return QStringLiteral("Не найден искомый сертификат") + detail;
    default: return QStringLiteral("Функция подписания окончилась неудачей") + detail;
    }
}

QString exportFailureText(quint8 Engine, const QString& ThumbPrint, const TCryptFailure& F)
{
    if (isCapicom(Engine))
        return capicomFindMessage(Engine, false, ThumbPrint, F);
    const QString detail = QStringLiteral(": ") + codeAndText(F.Error, QStringLiteral(":"));
    return (F.Stage == TStage::Store ? QStringLiteral("Не могу открыть реестр сертификатов")
                                     : QStringLiteral("Не найден искомый сертификат"))
         + detail;
}

QString decryptFailureText(quint8 Engine, const QString& ThumbPrint, const TCryptFailure& F)
{
    if (isCapicom(Engine)) {
        const QString found = capicomFindMessage(Engine, true, ThumbPrint, F);
        return found.isEmpty() ? QStringLiteral("Ошибка при расшифровке (") + capicomName(Engine, true)
                                     + QStringLiteral("): ") + codeAndText(F.Error, QStringLiteral(" - "))
                               : found;
    }
    switch (F.Stage) {
    case TStage::Store:
        return (F.MachineStore ? QStringLiteral("Не могу открыть хранилище локальной машины: ")
                               : QStringLiteral("Не могу открыть реестр сертификатов: "))
             + codeAndText(F.Error, QStringLiteral(":"));
    case TStage::NotFound: return QStringLiteral("Не найден сертификат с отпечатком ") + ThumbPrint;
    case TStage::NoKey: return QStringLiteral("У сертификата нет закрытого ключа (возможно, импортирован без ключа)");
    case TStage::Message:
        return QStringLiteral("Ошибка при определении размера: ") + codeAndText(F.Error, QStringLiteral(" - "));
    case TStage::Work: break;
    }
    return QStringLiteral("Ошибка при расшифровке: ") + codeAndText(F.Error, QStringLiteral(" - "));
}

// ---- The command-line tool --------------------------------------------------------------------

// A folder of the local temporary folder, removed with its files at the end of the scope.
class TToolFolder
{
public:
    explicit TToolFolder(const QString& Prefix) : m_path(CreateUniqueDir(GetLocalTempDir(), Prefix, ntGUID)) {}
    ~TToolFolder() { QDir(m_path).removeRecursively(); }
    TToolFolder(const TToolFolder&) = delete;
    TToolFolder& operator=(const TToolFolder&) = delete;

    QString File(const QString& Name) const { return m_path + Name; }

    void Write(const QString& Name, const QByteArray& Bytes) const
    {
        QFile file(File(Name));
        if (!file.open(QIODevice::WriteOnly) || file.write(Bytes) != Bytes.size())
            throw Exception(QStringLiteral("Не удалось записать файл ") + file.fileName() + QStringLiteral(": ")
                            + file.errorString());
    }

private:
    QString m_path;
};

QString toolProgram(const QString& ExePath)
{
    return NormalizeFolderName(ExePath.isEmpty() ? QStringLiteral("/opt/cprocsp/bin/amd64/") : ExePath)
         + QStringLiteral("csptest");
}

// Runs the tool and waits for its end, keeping the caller's events going. Its exit code (128 + the
// signal when a signal ended it), or the start's error code (kmShellUnit.h) when it could not be
// started.
int runTool(const QString& Program, const QStringList& Arguments)
{
    QProcess process;
    process.setProgram(Program);
    process.setArguments(Arguments);
    process.setStandardInputFile(QProcess::nullDevice());
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    process.start();
    if (!process.waitForStarted(-1))
        return int(QFileInfo::exists(Program) ? SE_ERR_ACCESSDENIED : SE_ERR_FNF);
    while (process.state() != QProcess::NotRunning) {
        if (!process.waitForFinished(50))
            ApplicationProcessMessages();
    }
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : 128 + process.exitCode();
}

// The tool succeeded: it ended with 0 and left its output file.
bool toolSucceeded(int Code, const QString& OutputFile) { return Code == 0 && QFileInfo::exists(OutputFile); }

} // namespace

// ---- Stores -------------------------------------------------------------------------------------

QString SetLocalMachineCertificateStore(const QString& Folder)
{
    TProcessStores& stores = processStores();
    const QMutexLocker locker(&stores.Lock);
    return std::exchange(stores.Machine, Folder);
}

QString LocalMachineCertificateStore()
{
    TProcessStores& stores = processStores();
    const QMutexLocker locker(&stores.Lock);
    return stores.Machine;
}

QString CurrentUserCertificateStore() { return GetAppLocalDataFolder() + QStringLiteral("Certificates/MY/"); }

// ---- TCertificateEngine -------------------------------------------------------------------------

TCertificateEngine::TCertificateEngine(const QString& ThumbPrint, int Engine) : ThumbPrint(ThumbPrint)
{
    if (Engine != -1)
        this->Engine = quint8(Engine);
    else if (TkmIniFile* settings = DefaultIniFile())
        this->Engine = quint8(settings->ReadInteger(QStringLiteral("common"), QStringLiteral("signdataengine"), 0));
}

QString TCertificateEngine::finish(QString Base64) const
{
    if (DeleteEol) {
        Base64.remove(u'\r');
        Base64.remove(u'\n');
    }
    return Base64;
}

QString TCertificateEngine::sign(const QByteArray& Data)
{
    if (Engine == ceCSPTest) {
        const TToolFolder folder(QStringLiteral("SIGNCSPTEST"));
        folder.Write(QStringLiteral("sign_file"), Data);
        const QString result = folder.File(QStringLiteral("sign_result"));
        QStringList arguments{QStringLiteral("-sfsign"), QStringLiteral("-sign"), QStringLiteral("-in"),
                              folder.File(QStringLiteral("sign_file")), QStringLiteral("-out"), result,
                              QStringLiteral("-my"), ThumbPrint};
        if (Detached)
            arguments << QStringLiteral("-detached");
        arguments << QStringLiteral("-base64") << QStringLiteral("-add");
        const int code = runTool(toolProgram(ExePath), arguments);
        if (!toolSucceeded(code, result))
            throw Exception(QStringLiteral("Функция подписания (EncryptDataCSPTest) завершилась ошибкой: ")
                            + QString::number(code));
        QFile file(result);
        if (!file.open(QIODevice::ReadOnly))
            throw Exception(QStringLiteral("Не удалось прочитать файл ") + result + QStringLiteral(": ")
                            + file.errorString());
        return finish(StreamToString(file));
    }
    try {
        TFoundCertificate found = findCertificate(ThumbPrint, CanUseLocalMachineStore, Engine == ceCapicom);
        // The digest's identifier is engine 0's alone.
        const QString oid = isCapicom(Engine) ? QString() : OID;
        return finish(BytesToBase64(signMessage(found, Data, Detached, oid), false));
    } catch (const TCryptFailure& f) {
        throw Exception(signFailureText(Engine, ThumbPrint, f));
    }
}

QString TCertificateEngine::EncryptData(QIODevice& Stream)
{
    Stream.seek(0);
    return sign(Stream.readAll());
}

QString TCertificateEngine::EncryptData(const QString& Value) { return sign(Encoding.GetBytes(Value)); }

QString TCertificateEngine::EncryptDataBase64(const QString& ValueBase64)
{
    return sign(QByteArray::fromBase64(Encoding.GetBytes(ValueBase64)));
}

QString TCertificateEngine::GetCertificate()
{
    if (Engine == ceCSPTest)
        throw Exception(QStringLiteral("В разработке! Обратитесь в техподдержку!"));
    try {
        const TFoundCertificate found = findCertificate(ThumbPrint, CanUseLocalMachineStore, Engine == ceCapicom);
        unsigned char* der = nullptr;
        const int length = i2d_X509(found.Cert.get(), &der);
        const QByteArray bytes(reinterpret_cast<const char*>(der), qMax(length, 0));
        OPENSSL_free(der);
        return finish(BytesToBase64(bytes, false));
    } catch (const TCryptFailure& f) {
        throw Exception(exportFailureText(Engine, ThumbPrint, f));
    }
}

void TCertificateEngine::DecryptData(const QString& ValueBase64, QIODevice& StreamOut)
{
    if (Engine == ceCSPTest) {
        if (ValueBase64.isEmpty())
            throw Exception(QStringLiteral("Параметр ValueBase64 пуст (DecryptDataCSPTest)"));
        const TToolFolder folder(QStringLiteral("DECRYPTCSPTEST"));
        folder.Write(QStringLiteral("encrypted_data.base64"), Encoding.GetBytes(ValueBase64));
        const QString result = folder.File(QStringLiteral("decrypted_result"));
        const QStringList arguments{QStringLiteral("-sfsign"), QStringLiteral("-verify"), QStringLiteral("-in"),
                                    folder.File(QStringLiteral("encrypted_data.base64")), QStringLiteral("-out"),
                                    result, QStringLiteral("-my"), ThumbPrint, QStringLiteral("-base64")};
        const int code = runTool(toolProgram(ExePath), arguments);
        if (!toolSucceeded(code, result))
            throw Exception(QStringLiteral("Функция расшифровки (DecryptDataCSPTest) завершилась ошибкой: ")
                            + QString::number(code));
        const QByteArray bytes = fileBytes(result);
        if (StreamOut.write(bytes) != bytes.size())
            throw Exception(QStringLiteral("Не удалось записать расшифрованные данные: ") + StreamOut.errorString());
        return;
    }
    if (isCapicom(Engine) && ValueBase64.isEmpty())
        throw Exception(Engine == ceCapicom ? QStringLiteral("Параметр VAlueBase64 пуст (DecryptDataCapicom)")
                                            : QStringLiteral("Параметр ValueBase64 пуст (DecryptDataCapicomOLE)"));
    const QByteArray message = QByteArray::fromBase64(ValueBase64.toLatin1());
    if (message.isEmpty() && !isCapicom(Engine))
        throw Exception(QStringLiteral("Не удалось декодировать Base64"));
    QByteArray bytes;
    try {
        TFoundCertificate found = findCertificate(ThumbPrint, CanUseLocalMachineStore, Engine == ceCapicom);
        bytes = decryptMessage(found, message);
    } catch (const TCryptFailure& f) {
        throw Exception(decryptFailureText(Engine, ThumbPrint, f));
    }
    if (bytes.isEmpty() && !isCapicom(Engine))
        throw Exception(QStringLiteral("Расшифрованные данные пусты"));
    replaceContent(StreamOut, bytes);
}

QString TCertificateEngine::DecryptData(const QString& ValueBase64)
{
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    DecryptData(ValueBase64, buffer);
    return StreamToString(buffer);
}
