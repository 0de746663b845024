// zlib compression of streams, texts and whole ini files. The data are plain zlib streams
// (header, deflate data, Adler-32) with nothing of our own around them; texts are compressed as
// their bytes in the ANSI code page (1251).
#ifndef CORE_KMZLIBUTILS_H
#define CORE_KMZLIBUTILS_H

#include "core/TStringList.h"

#include <QByteArray>
#include <QString>

class QIODevice;

// Passed to zlib as levels 0, 1, the library default and 9.
enum class TCompressionLevel { clNone, clFastest, clDefault, clMax };

// Compresses the whole input (from position 0) into the output at its position; the output is
// rewound.
void ZLibCompress(QIODevice& InStream, QIODevice& OutStream, TCompressionLevel Level = TCompressionLevel::clDefault);
// Decompresses the whole input (from position 0) into the output at its position; the output is
// rewound. Corrupt or cut-off data throw Exception.
void ZLibDecompress(QIODevice& InStream, QIODevice& OutStream);
void ZLibCompressString(const QString& Text, QIODevice& OutStream, TCompressionLevel Level = TCompressionLevel::clDefault);
QString ZLibDecompressString(QIODevice& InStream);

// The same on bytes in memory.
QByteArray ZLibCompressBytes(const QByteArray& Data, TCompressionLevel Level = TCompressionLevel::clDefault);
QByteArray ZLibDecompressBytes(const QByteArray& Data);

// The ini's text (IniToStrings: each section as "[name]" followed by its name=value lines)
// compressed as text, and back (StringsToIni). Ini is the settings unit's ini file type; the two
// routines are found beside it.
template <class Ini>
void ZLibCompressIni(Ini& Ini_, QIODevice& OutStream, TCompressionLevel Level = TCompressionLevel::clDefault)
{
    TStringList lines;
    IniToStrings(Ini_, lines);
    ZLibCompressString(lines.Text(), OutStream, Level);
}

template <class Ini>
void ZLibDecompressIni(QIODevice& InStream, Ini& Ini_)
{
    TStringList lines;
    lines.SetText(ZLibDecompressString(InStream));
    StringsToIni(Ini_, lines);
}

#endif // CORE_KMZLIBUTILS_H
