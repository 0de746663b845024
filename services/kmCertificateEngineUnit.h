// Signing with a certificate of the workstation's certificate stores (a CMS signed message as
// Base64), export of the certificate, and decryption of enveloped data.
//
// A store is a folder of certificate files: PEM files holding certificates and, in the same file,
// their private keys (a key may be encrypted), or PKCS #12 files (".p12", ".pfx"). The current
// user's personal store "MY" is the folder "Certificates/MY" of the local files' folder; the local
// machine's is the folder SetLocalMachineCertificateStore names (none while it is empty). A
// certificate is found by its thumbprint, the SHA-1 of its DER encoding as hexadecimal text.
// A password (of an encrypted key or of a PKCS #12 file) is asked through ICertificatePasswords
// when it is needed, used for that operation only, and never logged.
//
// Engines: 0, 1 and 2 are OpenSSL's CMS (GOST R 34.10-2012 keys through OpenSSL's engine
// "gost"), each with its own error messages; engine 1 takes only certificates valid now, 0 and 2
// any. Engine 3 runs the crypto provider's command-line tool "csptest" from ExePath. Any other
// engine number works as 0. The engine keeps nothing between operations.
#ifndef SERVICES_KMCERTIFICATEENGINEUNIT_H
#define SERVICES_KMCERTIFICATEENGINEUNIT_H

#include "core/kmStringUtilsCodePage.h"

#include <QString>
#include <QtGlobal>

class QIODevice;

// How the layers above ask for a password: registered by the window layer
// (TRegistration<ICertificatePasswords>); without one nothing encrypted can be opened.
class ICertificatePasswords
{
public:
    virtual ~ICertificatePasswords() = default;
    // The password of the key or PKCS #12 file FileName; false when the user refused. Any thread.
    virtual bool AskPassword(const QString& FileName, QString& Password) = 0;
};

// The local machine's personal store; the shell sets it from the workstation settings. Returns
// the one before.
QString SetLocalMachineCertificateStore(const QString& Folder);
QString LocalMachineCertificateStore();
// The current user's personal store, with "/" at the end.
QString CurrentUserCertificateStore();

class TCertificateEngine
{
public:
    enum : quint8 { ceCryptoAPI = 0, ceCapicom = 1, ceCapicomOLE = 2, ceCSPTest = 3 };

    // Engine -1: [common] signdataengine of the workstation settings (DefaultIniFile), 0 without
    // them or when it cannot be read.
    explicit TCertificateEngine(const QString& ThumbPrint, int Engine = -1);

    // Base64 results on one line (else in lines of 76 characters joined by CR LF).
    bool DeleteEol = true;
    // Looks in the local machine's store when the user's has no such certificate.
    bool CanUseLocalMachineStore = false;
    // A detached signature: the message does not hold the signed content.
    bool Detached = false;
    QString ThumbPrint;
    // Folder of "csptest"; empty: "/opt/cprocsp/bin/amd64/".
    QString ExePath;
    quint8 Engine = ceCryptoAPI;
    // How text arguments become bytes.
    TTextEncoding Encoding = EncodingUTF8();
    // Object identifier of the digest of engine 0; empty: the key's own digest (GOST R 34.11-2012
    // of the key's size for GOST keys, SHA-256 for RSA).
    QString OID;

    // Signs the whole content of the stream, whatever its position; the signed message as Base64.
    QString EncryptData(QIODevice& Stream);
    // Signs the text's bytes in Encoding.
    QString EncryptData(const QString& Value);
    // Signs the bytes of a Base64 text.
    QString EncryptDataBase64(const QString& ValueBase64);
    // The certificate's DER encoding as Base64.
    QString GetCertificate();
    // Decrypts enveloped data given as Base64 (engine 3: takes the content out of a signed
    // message) into StreamOut: engines 0 to 2 replace its content and rewind it, engine 3 appends
    // at its position.
    void DecryptData(const QString& ValueBase64, QIODevice& StreamOut);
    // The decrypted bytes as text: ASCII, UTF-8 or code page 1251, as the bytes show.
    QString DecryptData(const QString& ValueBase64);

private:
    QString sign(const QByteArray& Data);
    QString finish(QString Base64) const;
};

#endif // SERVICES_KMCERTIFICATEENGINEUNIT_H
