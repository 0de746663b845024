// A GOST 2012 key and its self-signed certificate for the signing tests, made once per test
// process with the openssl program and its gost engine; the certificate's SHA-1 thumbprint in
// upper-case hex, as the settings name a certificate.
#ifndef TESTKIT_GOSTTESTKEY_H
#define TESTKIT_GOSTTESTKEY_H

#include "testkit/TestPeer.h"

#include <QCryptographicHash>
#include <QFile>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <gtest/gtest.h>

struct TGostTestKey
{
    QString KeyFile, CertFile, Thumb;
};

// The openssl program's exit code (-1 when it did not end normally).
inline int RunOpensslProgram(const QStringList& Arguments)
{
    QProcess p;
    p.setStandardOutputFile(QProcess::nullDevice());
    p.start(QStringLiteral("openssl"), Arguments);
    p.waitForFinished(TestPeerWaitMs);
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

inline const TGostTestKey& GostTestKey()
{
    static const TGostTestKey key = [] {
        static QTemporaryDir dir;
        TGostTestKey k{dir.filePath(QStringLiteral("gost.key")), dir.filePath(QStringLiteral("gost.pem")), {}};
        const QStringList gost{QStringLiteral("-engine"), QStringLiteral("gost")};
        EXPECT_EQ(0, RunOpensslProgram(QStringList{QStringLiteral("genpkey")} + gost
                                       + QStringList{"-algorithm", "gost2012_256", "-pkeyopt", "paramset:A", "-out",
                                                     k.KeyFile}));
        EXPECT_EQ(0, RunOpensslProgram(QStringList{QStringLiteral("req")} + gost
                                       + QStringList{"-new", "-x509", "-key", k.KeyFile, "-subj", "/CN=test", "-days", "30",
                                                     "-out", k.CertFile}));
        const QString der = k.CertFile + QStringLiteral(".der");
        EXPECT_EQ(0, RunOpensslProgram({"x509", "-in", k.CertFile, "-outform", "DER", "-out", der}));
        QFile f(der);
        k.Thumb = f.open(QIODevice::ReadOnly)
                      ? QString::fromLatin1(QCryptographicHash::hash(f.readAll(), QCryptographicHash::Sha1).toHex().toUpper())
                      : QString();
        return k;
    }();
    return key;
}

#endif // TESTKIT_GOSTTESTKEY_H
