// QR codes for scripts: the code drawn as a bitmap of Scale pixels per module, without a quiet
// zone, and written as a Windows BMP (1 bit per pixel for white and black) to a file, a stream or
// a script bitmap.
#ifndef SCRIPTING_MODULES_KMQRCODEUNIT_H
#define SCRIPTING_MODULES_KMQRCODEUNIT_H

#include "platform/script/fsRTTIModule.h"

#include <QByteArray>
#include <QImage>
#include <QString>

// Encoding: 0 the encoder chooses (numeric, alphanumeric and UTF-8 byte segments), 1 numeric,
// 2 alphanumeric, 3 ISO 8859-1 bytes, 4 UTF-8, 5 UTF-8 with a byte-order mark; other numbers as 0.
// Colours are TColor values ($BBGGRR). Throws for a text that the encoding cannot take or that is
// too long for the largest QR version.
QImage GenerateQRCodeImage(const QString& Code, int Scale = 1, int Encoding = 0, int BColor = 0xFFFFFF,
                           int FColor = 0);
// The image in the BMP file format.
QByteArray QRCodeBmp(const QImage& Image);
void GenerateQRCodeToFile(const QString& Code, const QString& FileName, int Scale = 1, int Encoding = 0,
                          int BColor = 0xFFFFFF, int FColor = 0);

class TCallMethodQRCode : public TfsRTTIModule
{
public:
    explicit TCallMethodQRCode(TfsScript* AScript);

    QVariant CallMethod(QObject* Instance, TfsClassVariable* ClassType, const QString& MethodName,
                        TfsMethodParams& Params);
};

#endif // SCRIPTING_MODULES_KMQRCODEUNIT_H
