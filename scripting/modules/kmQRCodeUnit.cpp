/*
 * Turns text into a QR symbol with libqrencode, paints it into a QImage and delivers that to a
 * stream, a bitmap object or a file for scripts. GenerateQRCodeImage is the shared core: encode
 * supplies the module matrix, which is then drawn at the wanted scale. QRCodeBmp serialises the
 * image for the stream and file routes, while the bitmap route keeps the image itself. The
 * constructor declares the script procedures and CallMethod routes them by upper-case name.
 * Failures to encode or write leave as exceptions.
 */
#include "scripting/modules/kmQRCodeUnit.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "platform/script/fsArgs.h"
#include "platform/script/fsConvert.h"
#include "platform/script/fsGraphics.h"
#include "platform/script/fsScript.h"
#include "platform/script/fsStreams.h"
#include "platform/script/fsValue.h"

#include <QBuffer>
#include <QFile>
#include <QIODevice>
#include <algorithm>
#include <cerrno>
#include <memory>
#include <qrencode.h>

namespace kmQRCodeUnit {
namespace {

const QString BarcodesCategory = QStringLiteral("Barcodes /Kimbra");
constexpr int QRWhite = 0xFFFFFF;
constexpr int QRBlack = 0;

// A TColor keeps red in its lowest byte, the reverse of QRgb, so the bytes change places: 0x0000FF
// becomes qRgb(255, 0, 0). Bits above the third byte are ignored.
QRgb colorOf(int color) { return qRgb(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF); }

// These deleters return the C library's objects through its own free functions, on throwing paths
// too.
struct QRcodeFree { void operator()(QRcode* c) const { QRcode_free(c); } };
struct QRinputFree { void operator()(QRinput* i) const { QRinput_free(i); } };

// Encodes the data as one segment of a fixed mode; version 0 lets the library pick the smallest
// symbol that fits. A byte outside the mode's alphabet, such as a letter in numeric mode, makes
// the append fail and gives null. The caller owns the result.
QRcode* encodeSegment(QRencodeMode mode, const QByteArray& data)
{
    std::unique_ptr<QRinput, QRinputFree> input(QRinput_new2(0, QR_ECLEVEL_L));
    if (!input || QRinput_append(input.get(), mode, int(data.size()), reinterpret_cast<const unsigned char*>(data.constData())) != 0)
        return nullptr;
    return QRcode_encodeInput(input.get());
}

QRcode* encode(const QString& code, int encoding)
{
    switch (encoding) {
    case 1: return encodeSegment(QR_MODE_NUM, code.toLatin1());
    case 2: return encodeSegment(QR_MODE_AN, code.toLatin1());
    case 3: return encodeSegment(QR_MODE_8, code.toLatin1());
    case 4: return encodeSegment(QR_MODE_8, code.toUtf8());
    case 5: return encodeSegment(QR_MODE_8, QByteArray("\xEF\xBB\xBF") + code.toUtf8());
    // No single mode is forced: the library splits the text into segments itself, and the last
    // argument keeps lower-case letters as they are.
    default: return QRcode_encodeString(code.toUtf8().constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1);
    }
}


} // namespace
} // namespace kmQRCodeUnit

QImage GenerateQRCodeImage(const QString& Code, int Scale, int Encoding, int BColor, int FColor)
{
    // The library reports an oversized text as ERANGE. Without this reset, a stale value could
    // turn another failure into the too-long message.
    errno = 0;
    std::unique_ptr<QRcode, kmQRCodeUnit::QRcodeFree> qr(kmQRCodeUnit::encode(Code, Encoding));
    if (!qr) {
        if (errno == ERANGE)
            throw Exception(QStringLiteral("Текст слишком длинный для QR-кода"));
        throw Exception(QStringLiteral("Текст нельзя закодировать в QR-код: ") + Code);
    }
    const int modules = qr->width;
    // A scale of zero or less is drawn as 1. The smallest symbol has 21 modules a side, so scale 4
    // gives 84 by 84 pixels.
    const int scale = std::max(1, Scale);
    const int size = modules * scale;
    const bool mono = BColor == kmQRCodeUnit::QRWhite && FColor == kmQRCodeUnit::QRBlack;
    QImage image(size, size, mono ? QImage::Format_Mono : QImage::Format_RGB32);
    if (mono) {
        // In a one-bit image a pixel holds a palette index, so the fill uses 0 for white and the
        // loop sets 1 instead of a colour.
        image.setColorCount(2);
        image.setColor(0, qRgb(255, 255, 255));
        image.setColor(1, qRgb(0, 0, 0));
        image.fill(0);
    } else {
        image.fill(kmQRCodeUnit::colorOf(BColor));
    }
    const QRgb dark = kmQRCodeUnit::colorOf(FColor);
    for (int row = 0; row < modules; ++row) {
        for (int col = 0; col < modules; ++col) {
            // Bit 0 tells dark from light; the other bits are masked off. Light modules keep the
            // background from the fill.
            if (!(qr->data[row * modules + col] & 1))
                continue;
            for (int y = row * scale; y < (row + 1) * scale; ++y) {
                for (int x = col * scale; x < (col + 1) * scale; ++x) {
                    if (mono)
                        image.setPixel(x, y, 1);
                    else
                        image.setPixel(x, y, dark);
                }
            }
        }
    }
    return image;
}

QByteArray QRCodeBmp(const QImage& Image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    if (!Image.save(&buffer, "BMP"))
        throw Exception(QStringLiteral("Не удалось записать изображение QR-кода"));
    return buffer.data();
}

void GenerateQRCodeToFile(const QString& Code, const QString& FileName, int Scale, int Encoding, int BColor,
                          int FColor)
{
    // The image is made before the file is opened, so a text that cannot be encoded throws without
    // truncating an existing file.
    const QImage image = GenerateQRCodeImage(Code, Scale, Encoding, BColor, FColor);
    QFile file(FileName);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Не удалось создать файл ") + FileName + QStringLiteral(": ") + file.errorString());
    const QByteArray bmp = QRCodeBmp(image);
    if (file.write(bmp) != bmp.size())
        throw Exception(QStringLiteral("Не удалось записать файл ") + FileName + QStringLiteral(": ") + file.errorString());
}

TCallMethodQRCode::TCallMethodQRCode(TfsScript* AScript) : TfsRTTIModule(AScript)
{
    // The declarations below use TColor, clWhite and clBlack, so these names must exist first; the
    // ones the script already knows are left alone.
    if (!AScript->Find(QStringLiteral("TColor")))
        AScript->AddType(QStringLiteral("TColor"), QStringLiteral("Integer"));
    if (!AScript->Find(QStringLiteral("clWhite")))
        AScript->AddConst(QStringLiteral("clWhite"), QStringLiteral("Integer"), kmQRCodeUnit::QRWhite);
    if (!AScript->Find(QStringLiteral("clBlack")))
        AScript->AddConst(QStringLiteral("clBlack"), QStringLiteral("Integer"), kmQRCodeUnit::QRBlack);
    const TfsCallMethodEvent call = Method(&TCallMethodQRCode::CallMethod);
    AScript->AddMethod(QStringLiteral("procedure GenerateQRCodeToStream(const Code :string; Stream :TStream; Scale :integer = "
                                      "1; Encoding:integer=0; BColor :TColor = clWhite; FColor :TColor = clBlack)"),
                       call, kmQRCodeUnit::BarcodesCategory, QStringLiteral("Сгенерировать QR-код в поток"));
    AScript->AddMethod(QStringLiteral("procedure GenerateQRCodeToBMP(const Code :string; BMP :tBitmap; Scale :integer =1; "
                                      "Encoding :integer =0; BColor :TColor = clWhite; FColor :TColor = clBlack)"),
                       call, kmQRCodeUnit::BarcodesCategory, QStringLiteral("Сгенерировать QR-код в объект класса TBitmap"));
    AScript->AddMethod(QStringLiteral("procedure GenerateQRCodeToFile(const Code :string; const Filename :string; Scale "
                                      ":integer = 1; Encoding:integer=0; BColor :TColor = clWhite; FColor :TColor = clBlack)"),
                       call, kmQRCodeUnit::BarcodesCategory, QStringLiteral("Сгенерировать QR-код в файл"));
}

// The three procedures share one parameter order: text, target, scale, encoding, background,
// foreground. None belongs to a class, so a call with a class answers null, as does an unknown
// name.
QVariant TCallMethodQRCode::CallMethod(QObject*, TfsClassVariable* ClassType, const QString& MethodName,
                                       TfsMethodParams& Params)
{
    if (ClassType)
        return VarNull();
    const TfsMethodParams& P = Params;
    if (MethodName == u"GENERATEQRCODETOSTREAM") {
        TfsStream& stream = *fs::paramAs<TfsStream>(P, 1);
        stream.WriteBytes(QRCodeBmp(GenerateQRCodeImage(fs::paramStr(P, 0), fs::paramInt(P, 2), fs::paramInt(P, 3), fs::paramInt(P, 4), fs::paramInt(P, 5))));
    } else if (MethodName == u"GENERATEQRCODETOBMP") {
        // The bitmap takes the image and its size.
        TfsGraphic& bitmap = *fs::paramAs<TfsGraphic>(P, 1);
        bitmap.Image = GenerateQRCodeImage(fs::paramStr(P, 0), fs::paramInt(P, 2), fs::paramInt(P, 3), fs::paramInt(P, 4), fs::paramInt(P, 5));
        bitmap.Size = bitmap.Image.size();
        bitmap.Format = "BMP";
    } else if (MethodName == u"GENERATEQRCODETOFILE")
        GenerateQRCodeToFile(fs::paramStr(P, 0), fs::paramStr(P, 1), fs::paramInt(P, 2), fs::paramInt(P, 3), fs::paramInt(P, 4), fs::paramInt(P, 5));
    return VarNull();
}
