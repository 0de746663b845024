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

// The certificate's SHA-256 fingerprint as upper-case hexadecimal pairs joined by ":", as
// "openssl x509 -noout -fingerprint -sha256" shows it; empty for a text that is not a PEM
// certificate.
QString TlsFingerprint(const QByteArray& CertificatePem);

// The digest a fingerprint typed on a client stands for: 20 bytes (SHA-1, what "openssl x509
// -fingerprint" shows by default) or 32 (SHA-256). Separators, case and a leading "... Fingerprint="
// as openssl prints it do not matter; empty for any other text.
QByteArray TlsFingerprintDigest(const QString& Fingerprint);

// Whether the certificate (DER) is the one Digest names: its SHA-1 or SHA-256, or the SHA-256 of
// its public key (the form the settings page showed before).
bool TlsCertificateMatches(const QByteArray& CertificateDer, const QByteArray& PublicKeyDer, const QByteArray& Digest);

} // namespace HttpService

#endif // DATAMODULE_DBMAINUNITHTTPTLS_H
