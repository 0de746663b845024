// Base64, hexadecimal and SHA-256 forms of texts, bytes and streams; GUID texts; texts into and
// out of streams in a chosen or detected encoding. A stream is a QIODevice (a QBuffer for memory).
#ifndef CORE_KMSTRINGUTILSCODING_H
#define CORE_KMSTRINGUTILSCODING_H

#include "core/kmStringUtilsCodePage.h"

#include <QByteArray>
#include <QString>

class QCryptographicHash;
class QIODevice;

// Base64 (standard alphabet, "=" padding) in lines of 76 characters joined by CR LF, or on one
// line when DeleteEOL.
QString EncodeString(const QString& Value, bool DeleteEOL = true); // of the UTF-8 bytes
QString BytesToBase64(const QByteArray& Bytes, bool DeleteEOL);
QString StreamToBase64(QIODevice& Stream, bool DeleteEOL); // the whole stream from position 0
// Decoding skips characters outside the alphabet (line breaks among them).
QString DecodeString(const QString& ValueBase64); // the bytes read as UTF-8
void DecodeStringToStream(const QString& ValueBase64, QIODevice& OutStream); // at its position
// False for an empty S; otherwise S trimmed has a length divisible by 4 and holds only the Base64
// alphabet, "=", TAB, LF, CR and blanks.
bool IsBase64Text(const QString& S);

// The bytes of Value in the ANSI code page as upper-case hexadecimal pairs, blank-separated when
// InsertDelimiter.
QString StringToHex(const QString& Value, bool InsertDelimiter = false);
// Blanks removed, the pairs as bytes of an 8-bit text of half the length; from the first pair that
// is not hexadecimal on, the bytes are blanks.
QString HexToString(const QString& Value);
QString ByteToHex(uchar Value);
// The first two characters ("0" put in front of a shorter text) as a byte; 0 when not hexadecimal.
uchar HexToByte(const QString& Value);
QString StreamToHex(QIODevice& Stream); // the whole stream from position 0

// SHA-256 of Size bytes from the stream's position, or of the whole stream from position 0 when
// Size < 1; 64 upper-case hexadecimal digits, or Base64 (44 characters) unless UseHexEncoding.
QString GetHashSHA256(QIODevice& Stream, qint64 Size = 0, bool UseHexEncoding = true);
// The same on a given SHA-256 object (reset first).
QString HashStreamSHA256(QCryptographicHash& Hash, QIODevice& Stream, bool UseHexEncoding, qint64 Size);

// The program's own hash of a text: Value cut into SectionsCount consecutive sections whose
// lengths differ by at most one (the longer ones first); the character codes of each section
// summed, a sum above 1000 taken modulo 1000; section i (from 1) adds its sum times 10^(3(i-1)).
// EIntOverflow when the result leaves the 64-bit range; SectionsCount below 1 counts as 1.
qint64 GetHashKM(const QString& Value, int SectionsCount);

// A new random GUID, upper-case, as {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX} or without braces.
QString CreateGUIDString(bool WithBrackets = true);
// True when S trimmed is a GUID without braces.
bool IsGUIDString(const QString& S);

// The bytes of AString in Encoding (code page 1251 when none), without a byte-order mark, written
// at the stream's position; unless Append the stream is emptied first.
void StringToStream(const QString& AString, QIODevice& Stream, const TTextEncoding& Encoding = TTextEncoding(),
                    bool Append = false);
// The whole stream from position 0 (left at its end) as text: in Encoding when given; otherwise
// ASCII when every byte is below 128, UTF-8 when the bytes are valid UTF-8 (a byte-order mark
// stays as U+FEFF), else code page 1251.
QString StreamToString(QIODevice& Stream, const TTextEncoding& Encoding = TTextEncoding());

#endif // CORE_KMSTRINGUTILSCODING_H
