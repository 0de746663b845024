// QR codes written by scripts as BMP files, read back by an independent decoder (zbarimg).
#include "scripting/modules/kmQRCodeUnit.h"

#include "scripting/FastScriptUnit.h"
#include "scripting/modules/tests/ScriptCorpus.h"
#include "testkit/TestPeer.h"

#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

namespace {

// Gives UTF-8, the form in which the expected Cyrillic literals are compared and printed by the
// test framework.
std::string qrStr(const QString& text) { return text.toStdString(); }

// Puts the statements into a Pascal program that already declares s, t and i, and returns the
// failure text. Empty means the script ran to its end.
QString runQR(const QString& body)
{
    TMyFastScript script;
    script.SyntaxType = QStringLiteral("PascalScript");
    script.Lines = (QStringLiteral("var s: TStringStream; t: string; i: Integer;\nbegin\n") + body + QStringLiteral("\nend.")).split(u'\n');
    return ScriptRunFailure(script);
}

// All zeros stand for a file that could not be read; no expected size is zero, so such a file
// fails the test.
struct BmpHeader
{
    int width = 0;
    int height = 0;
    int bitsPerPixel = 0;
};

BmpHeader readBmpHeader(const QString& name)
{
    QFile f(name);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // The last field read starts at offset 28 and takes two bytes, so 30 bytes suffice and
    // anything shorter is refused before the offsets are used.
    const QByteArray h = f.read(30);
    if (h.size() < 30 || !h.startsWith("BM"))
        return {};
    // The height is stored negative when the rows run from top to bottom, hence the absolute
    // value.
    return {qFromLittleEndian<qint32>(h.constData() + 18), std::abs(qFromLittleEndian<qint32>(h.constData() + 22)),
            qFromLittleEndian<quint16>(h.constData() + 28)};
}

// zbar wants a quiet zone round the code and more than a pixel a module, which a bitmap of scale 1
// does not have: a copy of it, each pixel made 4 x 4, on a white field of 4 modules goes to the decoder.
QString zbarDecodeWithQuietZone(const QString& file, const QString& framed)
{
    const QImage image(file);
    const int k = 4;
    // For a code of 21 modules this is (21 + 8) * 4 = 116 pixels a side.
    QImage field((image.width() + 8) * k, (image.height() + 8) * k, QImage::Format_RGB32);
    field.fill(Qt::white);
    // Runs over target pixels and divides back: x = 83 reads source column 20 and lands at 83 + 16
    // = 99, leaving 16 white pixels on the right.
    for (int y = 0; y < image.height() * k; ++y)
        for (int x = 0; x < image.width() * k; ++x)
            field.setPixel(x + 4 * k, y + 4 * k, image.pixel(x / k, y / k));
    field.save(framed, "BMP");
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), framed});
    // Also false when the program could not be started. The returned text matches no expected
    // code, so the test fails instead of waiting on.
    if (!zbar.waitForFinished(TestPeerWaitMs))
        return QStringLiteral("<zbarimg hung>");
    // The decoder ends its output with a line break, which trimming removes.
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

QString zbarDecode(const QString& file)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), file});
    if (!zbar.waitForFinished(TestPeerWaitMs))
        return QStringLiteral("<zbarimg hung>");
    return QString::fromUtf8(zbar.readAllStandardOutput()).trimmed();
}

TEST(TCallMethodQRCode, BitmapsHaveAPixelPerModuleTimesScaleAndDecode)
{
    QTemporaryDir dir;
    const QString small = dir.filePath(QStringLiteral("small.bmp"));
    const QString large = dir.filePath(QStringLiteral("large.bmp"));
    const QString colour = dir.filePath(QStringLiteral("colour.bmp"));
    const QString cyrillic = dir.filePath(QStringLiteral("cyr.bmp"));
    // An assertion, since everything below reads these four files.
    ASSERT_EQ("", qrStr(runQR(QStringLiteral("GenerateQRCodeToFile('4601234567893', '%1');\n"
                                             "GenerateQRCodeToFile('4601234567893', '%2', 4);\n"
                                             "GenerateQRCodeToFile('4601234567893', '%3', 4, 0, $FFFF00, $800000);\n"
                                             "GenerateQRCodeToFile('Аспирин таб. 500 мг №10', '%4', 3, 4);")
                                  .arg(small, large, colour, cyrillic))));
    const BmpHeader s = readBmpHeader(small);
    const BmpHeader l = readBmpHeader(large);
    const BmpHeader c = readBmpHeader(colour);
    // Thirteen digits fit the smallest QR code, 21 modules a side, so scale 1 gives 21 pixels and
    // scale 4 gives 84.
    EXPECT_EQ(21, s.width);
    EXPECT_EQ(21, s.height);
    EXPECT_EQ(1, s.bitsPerPixel) << "white and black give a monochrome bitmap";
    EXPECT_EQ(84, l.width);
    EXPECT_EQ(1, l.bitsPerPixel);
    EXPECT_EQ(84, c.width);
    EXPECT_GT(c.bitsPerPixel, 1) << "other colours do not";
    // No quiet zone: the finder pattern's dark corner is the first pixel; the colours are TColor's $BBGGRR.
    const QImage img(colour);
    // The last script argument, $800000, is the dark colour: blue 0x80, green and red zero.
    EXPECT_EQ(qRgb(0, 0, 0x80), img.pixel(0, 0));
    // At scale 4 this pixel opens module (1, 1), in the light ring of the finder pattern. $FFFF00
    // has blue and green full and no red.
    EXPECT_EQ(qRgb(0, 0xFF, 0xFF), img.pixel(4, 4));

    // Placed after the header and colour checks, so those run even where the decoder is missing.
    if (QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty())
        GTEST_SKIP() << "zbarimg (zbar-tools) is not installed";
    // The bitmaps of 84 pixels decode as written; the one of 21 (a pixel a module) on a white field.
    EXPECT_EQ("4601234567893", qrStr(zbarDecodeWithQuietZone(small, dir.filePath(QStringLiteral("framed.bmp")))));
    EXPECT_EQ("4601234567893", qrStr(zbarDecode(large)));
    EXPECT_EQ("Аспирин таб. 500 мг №10", qrStr(zbarDecode(cyrillic)));
}

TEST(TCallMethodQRCode, StreamsGetTheBitmapAtTheirPosition)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("stream.bin"));
    // Position 2 keeps x and y, and the B of the bitmap overwrites z.
    ASSERT_EQ("", qrStr(runQR(QStringLiteral("s := TStringStream.Create('xyz'); s.Position := 2;\n"
                                             "GenerateQRCodeToStream('4601234567893', s, 2); s.SaveToFile('%1'); s.Free;")
                                  .arg(file))));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    EXPECT_TRUE(bytes.startsWith("xyBM")) << "the bitmap replaces what lay after the position";
    const QImage image = QImage::fromData(bytes.mid(2), "BMP");
    EXPECT_EQ(42, image.width());
    // The size field sits at offset 2 of the bitmap, so at 4 here. The equality also shows that
    // nothing follows the bitmap.
    EXPECT_EQ(qFromLittleEndian<quint32>(bytes.constData() + 4), quint32(bytes.size() - 2)) << "BMP file size";
}

TEST(TCallMethodQRCode, TextsTheEncoderCannotTakeAreErrors)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("x.bmp"));
    // The largest QR code holds 7089 digits, so 8000 cannot fit.
    EXPECT_EQ("error: Текст слишком длинный для QR-кода",
              qrStr(runQR(QStringLiteral("t := ''; for i := 1 to 8000 do t := t + '7'; GenerateQRCodeToFile(t, '%1');").arg(file))));
    EXPECT_EQ("error: Текст нельзя закодировать в QR-код: 12a",
              qrStr(runQR(QStringLiteral("GenerateQRCodeToFile('12a', '%1', 1, 1);").arg(file))));
    // Both failing calls above were given this same path.
    EXPECT_FALSE(QFile::exists(file)) << "nothing is written for a failed code";
    // Only the start is compared, which leaves the rest of the message free.
    EXPECT_TRUE(qrStr(runQR(QStringLiteral("GenerateQRCodeToFile('1', '%1');").arg(dir.filePath("no/such/dir.bmp"))))
                    .starts_with("error: Не удалось создать файл"));
}

} // namespace
