// The HTTPS identity of the local HTTP service: the certificate and key named in the settings, or a
// pair the service makes for itself on first use and keeps; its fingerprint, which the clients of
// other workstations are given to pin.
#ifndef DATAMODULE_DBMAINUNITHTTPTLS_H
#define DATAMODULE_DBMAINUNITHTTPTLS_H

#include <QByteArray>
#include <QString>

namespace HttpService {

// PEM texts of the service's certificate and key; empty: plain HTTP.
struct TTlsIdentity
{
    QByteArray Certificate;
    QByteArray Key;
    bool Empty() const { return Certificate.isEmpty(); }
};

// Whether Address reaches only this machine (127.0.0.0/8, ::1, "localhost").
bool IsLoopbackAddress(const QString& Address);

// The PEM files CertFile and KeyFile when both are named; else "httpserver.crt" and
// "httpserver.key" in Folder, made when missing (a P-256 key, readable by its owner only, and a
// certificate signed by it for ten years). Raises when a file cannot be read or made.
TTlsIdentity LoadTlsIdentity(const QString& CertFile, const QString& KeyFile, const QString& Folder);

// SHA-256 of the certificate's public key (its SubjectPublicKeyInfo) as upper-case hexadecimal
// pairs joined by ":"; empty for a text that is not a PEM certificate.
QString TlsFingerprint(const QByteArray& CertificatePem);

// The pin libcurl checks ("sha256//" and the Base64 of the digest) for a fingerprint as above;
// empty when the text is not 32 hexadecimal pairs (separators and case do not matter).
QString TlsPinOfFingerprint(const QString& Fingerprint);

} // namespace HttpService

#endif // DATAMODULE_DBMAINUNITHTTPTLS_H
