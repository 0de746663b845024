// The detached signature of a program file: the file FileName + ".sig" beside it (in the folder or
// the database file store) holds the 64-byte Ed25519 signature of the file's bytes. The public key
// is the workstation setting "WebUpdatePublicKey": its 32 raw bytes in base64. A program file is
// installed only when its signature verifies under that key.
#ifndef SHELL_PROGRAMSIGNATURE_H
#define SHELL_PROGRAMSIGNATURE_H

#include <QByteArray>
#include <QString>

QString ProgramSignatureName(const QString& FileName);

// Empty when Signature is a valid signature of the file's bytes under PublicKey (base64 of the 32
// raw bytes of an Ed25519 key); otherwise the reason, as a Russian text.
QString CheckProgramSignature(const QString& FilePath, const QByteArray& Signature, const QString& PublicKey);

#endif // SHELL_PROGRAMSIGNATURE_H
