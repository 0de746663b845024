#include "core/kmZLIBUtils.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"

#include <QBuffer>
#include <QIODevice>

#include <zlib.h>

namespace {

constexpr int ChunkSize = 256 * 1024;

int zlibLevel(TCompressionLevel level)
{
    switch (level) {
    case TCompressionLevel::clNone:
        return Z_NO_COMPRESSION;
    case TCompressionLevel::clFastest:
        return Z_BEST_SPEED;
    case TCompressionLevel::clMax:
        return Z_BEST_COMPRESSION;
    case TCompressionLevel::clDefault:
        break;
    }
    return Z_DEFAULT_COMPRESSION;
}

[[noreturn]] void throwZlib(const z_stream& zs, int code)
{
    QString text = zs.msg ? QString::fromLatin1(zs.msg) : QString::fromLatin1(zError(code));
    throw Exception(QStringLiteral("Ошибка сжатия zlib: ") + text);
}

void writeAll(QIODevice& out, const char* data, qint64 size)
{
    if (out.write(data, size) != size)
        throw Exception(QStringLiteral("Не удалось записать сжатые данные: ") + out.errorString());
}

// Runs deflate or inflate over the whole input.
void pump(QIODevice& in, QIODevice& out, bool compress, int level)
{
    z_stream zs{};
    const int init = compress ? deflateInit(&zs, level) : inflateInit(&zs);
    if (init != Z_OK)
        throwZlib(zs, init);
    struct End
    {
        z_stream& zs;
        bool compress;
        ~End() { compress ? deflateEnd(&zs) : inflateEnd(&zs); }
    } end{zs, compress};

    in.seek(0);
    std::vector<char> input(ChunkSize);
    std::vector<char> output(ChunkSize);
    bool finished = false;
    bool inputDone = false;
    while (!finished) {
        if (zs.avail_in == 0 && !inputDone) {
            const qint64 n = in.read(input.data(), ChunkSize);
            if (n < 0)
                throw Exception(QStringLiteral("Не удалось прочитать данные: ") + in.errorString());
            inputDone = n == 0 || in.atEnd();
            zs.next_in = reinterpret_cast<Bytef*>(input.data());
            zs.avail_in = uInt(n);
        }
        zs.next_out = reinterpret_cast<Bytef*>(output.data());
        zs.avail_out = uInt(ChunkSize);
        int r;
        if (compress) {
            r = deflate(&zs, inputDone && zs.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
            if (r == Z_STREAM_ERROR)
                throwZlib(zs, r);
            finished = r == Z_STREAM_END;
        } else {
            r = inflate(&zs, Z_NO_FLUSH);
            if (r == Z_NEED_DICT || r == Z_DATA_ERROR || r == Z_MEM_ERROR || r == Z_STREAM_ERROR)
                throw Exception(QStringLiteral("Ошибка распаковки zlib: ")
                                + (zs.msg ? QString::fromLatin1(zs.msg) : QString::fromLatin1(zError(r))));
            finished = r == Z_STREAM_END;
            if (!finished && r == Z_BUF_ERROR && inputDone && zs.avail_in == 0)
                throw Exception(QStringLiteral("Ошибка распаковки zlib: данные обрываются"));
        }
        writeAll(out, output.data(), ChunkSize - qint64(zs.avail_out));
    }
    out.seek(0);
}

} // namespace

void ZLibCompress(QIODevice& InStream, QIODevice& OutStream, TCompressionLevel Level)
{
    pump(InStream, OutStream, true, zlibLevel(Level));
}

void ZLibDecompress(QIODevice& InStream, QIODevice& OutStream)
{
    pump(InStream, OutStream, false, 0);
}

QByteArray ZLibCompressBytes(const QByteArray& Data, TCompressionLevel Level)
{
    QByteArray in = Data;
    QBuffer input(&in);
    input.open(QIODevice::ReadOnly);
    QByteArray result;
    QBuffer output(&result);
    output.open(QIODevice::WriteOnly);
    ZLibCompress(input, output, Level);
    return result;
}

QByteArray ZLibDecompressBytes(const QByteArray& Data)
{
    QByteArray in = Data;
    QBuffer input(&in);
    input.open(QIODevice::ReadOnly);
    QByteArray result;
    QBuffer output(&result);
    output.open(QIODevice::WriteOnly);
    ZLibDecompress(input, output);
    return result;
}

void ZLibCompressString(const QString& Text, QIODevice& OutStream, TCompressionLevel Level)
{
    QByteArray bytes = StringToAnsi(Text);
    QBuffer input(&bytes);
    input.open(QIODevice::ReadOnly);
    ZLibCompress(input, OutStream, Level);
}

QString ZLibDecompressString(QIODevice& InStream)
{
    QByteArray result;
    QBuffer output(&result);
    output.open(QIODevice::WriteOnly);
    ZLibDecompress(InStream, output);
    return AnsiToString(result);
}
