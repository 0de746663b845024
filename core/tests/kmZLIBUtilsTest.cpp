/*
 * Checks zlib packing and unpacking of byte arrays, streams and texts, and the messages given for
 * damaged data. Python's zlib module serves as the second opinion: both sides pack the same
 * inputs, each unpacks what the other wrote, and they meet through numbered files in a temporary
 * directory. The other tests fix the rules callers depend on, namely where streams are read and
 * written, where they are left, and how texts become bytes.
 */
#include "core/kmZLIBUtils.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"
#include "testkit/ArchiveTestSupport.h"

#include <QBuffer>
#include <QTemporaryDir>

using namespace archivetest;

namespace {

// An empty result means that the data unpacked without an error. Exceptions of other types are not
// caught and fail the test.
QString errorOf(const QByteArray& compressed)
{
    try {
        ZLibDecompressBytes(compressed);
    } catch (const Exception& e) {
        return e.message();
    }
    return QString();
}

} // namespace

TEST(ZLib, StreamsAgreeWithPythonsZlibBothWaysAtEveryLevel)
{
    QTemporaryDir tmp;
    QByteArray mixed;
    for (int i = 0; i < 20000; ++i)
        mixed += "Строка прайс-листа " + QByteArray::number(i) + ';';
    mixed += noise(1024 * 1024, 1);
    // The inputs go from no bytes and a single byte to a large mixture, where repeated text packs
    // well and a megabyte of noise hardly at all.
    const QList<QByteArray> inputs = {QByteArray(), QByteArray("x"), StringToAnsi(u"Привет, мир"), mixed};
    struct Level
    {
        TCompressionLevel level;
        int zlib;
    };
    // The numbers are zlib's own levels, -1 being its default. They also form part of the file
    // names, so they must match the tuple in the script: input 3 at the default level is ours3.-1
    // on both sides.
    const Level levels[] = {{TCompressionLevel::clNone, 0}, {TCompressionLevel::clFastest, 1}, {TCompressionLevel::clDefault, -1}, {TCompressionLevel::clMax, 9}};
    for (int i = 0; i < inputs.size(); ++i) {
        writeFile(tmp.path() + QStringLiteral("/in%1").arg(i), inputs[i]);
        for (const Level& l : levels)
            writeFile(tmp.path() + QStringLiteral("/ours%1.%2").arg(i).arg(l.zlib), ZLibCompressBytes(inputs[i], l.level));
    }
    const QByteArray script = "import sys, zlib, os\n"
                              "d = sys.argv[1]\n"
                              "for i in range(int(sys.argv[2])):\n"
                              "    data = open(os.path.join(d, 'in%d' % i), 'rb').read()\n"
                              "    for level in (0, 1, -1, 9):\n"
                              "        open(os.path.join(d, 'py%d.%d' % (i, level)), 'wb').write(zlib.compress(data, level))\n"
                              "        ours = open(os.path.join(d, 'ours%d.%d' % (i, level)), 'rb').read()\n"
                              "        open(os.path.join(d, 'back%d.%d' % (i, level)), 'wb').write(zlib.decompress(ours))\n";
    writeFile(tmp.path() + QStringLiteral("/z.py"), script);
    const RunResult r = run(python(), {tmp.path() + QStringLiteral("/z.py"), tmp.path(), QString::number(inputs.size())});
    // Python ends with an error if it cannot unpack one of our files, so this stops the test
    // before missing files are compared.
    ASSERT_EQ(r.exitCode, 0) << r.output.toStdString();
    for (int i = 0; i < inputs.size(); ++i) {
        for (const Level& l : levels) {
            const QString suffix = QStringLiteral("%1.%2").arg(i).arg(l.zlib);
            const QByteArray ours = readFile(tmp.path() + QStringLiteral("/ours") + suffix);
            const QByteArray theirs = readFile(tmp.path() + QStringLiteral("/py") + suffix);
            // The arrays are compared inside EXPECT_TRUE because EXPECT_EQ would print megabytes
            // on a mismatch.
            EXPECT_TRUE(readFile(tmp.path() + QStringLiteral("/back") + suffix) == inputs[i]) << suffix.toStdString();
            EXPECT_TRUE(ZLibDecompressBytes(theirs) == inputs[i]) << suffix.toStdString();
            // The same library with the same settings gives the same bytes (stored blocks, level 0,
            // are cut where the buffers end, so only their content is compared).
            if (l.level != TCompressionLevel::clNone) {
                EXPECT_TRUE(ours == theirs) << suffix.toStdString();
            }
        }
    }
}

TEST(ZLib, TextsAreCompressedAsTheirAnsiBytes)
{
    for (const QString& text : {QString(), QStringLiteral("Сводный прайс-лист\r\n[common]\r\nkey=значение")}) {
        QBuffer packed;
        packed.open(QIODevice::ReadWrite);
        ZLibCompressString(text, packed);
        // The output is left at its start, which lets it go straight to ZLibDecompressString
        // below. An empty text still gives a complete stream with the usual first byte 0x78.
        EXPECT_EQ(packed.pos(), 0);
        EXPECT_TRUE(packed.data().startsWith('\x78'));
        EXPECT_EQ(ZLibDecompressBytes(packed.data()), StringToAnsi(text));
        EXPECT_EQ(ZLibDecompressString(packed), text);
    }
}

TEST(ZLib, StreamsWorkFromTheStartAndRewindTheOutput)
{
    QByteArray input("ignored position");
    QBuffer in(&input);
    in.open(QIODevice::ReadOnly);
    // The input position is ignored: all 16 bytes are packed, not just those from the eighth on.
    in.seek(8);
    QByteArray packedData("AB");
    QBuffer packed(&packedData);
    packed.open(QIODevice::ReadWrite);
    packed.seek(2); // written after what the output already holds
    ZLibCompress(in, packed, TCompressionLevel::clMax);
    // The output goes back to 0, not to 2 where the packed data begin, so a caller with a prefix
    // must skip it, as mid(2) does below.
    EXPECT_EQ(packed.pos(), 0);
    EXPECT_TRUE(packedData.startsWith("AB\x78"));
    EXPECT_EQ(ZLibDecompressBytes(packedData.mid(2)), input);
}

TEST(ZLib, CorruptOrCutDataFail)
{
    // The run of equal letters shrinks to almost nothing, so the middle of the packed data lies
    // within the noise.
    const QByteArray good = ZLibCompressBytes(QByteArray(10000, 'a') + noise(10000, 2));
    QByteArray flipped = good;
    flipped[good.size() / 2] = char(flipped[good.size() / 2] ^ 0x55);
    // Only the start of the message is compared, since what zlib notices first depends on where
    // the damage falls.
    EXPECT_TRUE(errorOf(flipped).startsWith(QStringLiteral("Ошибка распаковки zlib: "))) << errorOf(flipped).toStdString();
    // Ten bytes take away the four of the closing checksum and some data before it. An empty input
    // is treated in the same way, as a stream that ends too early.
    EXPECT_EQ(errorOf(good.left(good.size() - 10)), QStringLiteral("Ошибка распаковки zlib: данные обрываются"));
    EXPECT_EQ(errorOf(QByteArray()), QStringLiteral("Ошибка распаковки zlib: данные обрываются"));
    // The first two bytes, read as one number, must be divisible by 31. "PK" is 0x504B, or 20555,
    // which leaves 2, so zlib rejects the header and its own English text follows the prefix.
    EXPECT_EQ(errorOf("PK\x03\x04 not zlib"), QStringLiteral("Ошибка распаковки zlib: incorrect header check"));
}
