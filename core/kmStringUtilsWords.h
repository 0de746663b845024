// Words and their positions, replacing and cleaning texts, quotes and enclosing characters,
// character classes and case, fixed-width filling, first non-empty values, counter texts
// (document numbers) and barcodes with the EAN-13 check digit.
//
// Positions are 1-based; "trimmed" removes characters with a code of 32 or less from both ends;
// case rules are the same for Cyrillic as for Latin letters. No routine keeps state.
#ifndef CORE_KMSTRINGUTILSWORDS_H
#define CORE_KMSTRINGUTILSWORDS_H

#include <QFlags>
#include <QString>
#include <QStringList>

// A word found: its text and 1-based start (-1 when none was found, where a routine says so).
struct PositionRecord
{
    QString Text;
    int Position = -1;

    bool operator==(const PositionRecord&) const = default;
};

// The alphabet of a counter text.
enum LocalizeParams { lpALL, lpOnlyOEM, lpOnlyANSI, lpONlyDigits };

enum TReplaceFlag { rfReplaceAll = 0x1, rfIgnoreCase = 0x2 };
Q_DECLARE_FLAGS(TReplaceFlags, TReplaceFlag)
Q_DECLARE_OPERATORS_FOR_FLAGS(TReplaceFlags)

// ---- Words and positions -----------------------------------------------------------------------

// The first word of Str: with LeftTrim the characters of SpaceChars before it are skipped (but not
// where a token begins). A token at the start is the word itself, as written; otherwise the word
// runs up to a character of SpaceChars or a token, upper-cased when UpperCase. Position -1 when
// nothing is left.
PositionRecord GetWord(const QString& Str, const QString& SpaceChars = QStringLiteral(" \r\t"),
                       bool LeftTrim = true, const QStringList& Tokens = QStringList(), bool UpperCase = false);
// The first word after blanks, where a word may be a double-quoted text ("" inside stands for a
// quote) running on to the next character of SpaceChars; as written, quotes included. An empty
// Text (Position one past the end) when only blanks remain.
PositionRecord GetQuotedWord(const QString& Str, const QString& SpaceChars, bool IgnoreQuotes = false);
// The first letter and the letters and digits right after it; Position -1 when S holds no letter.
PositionRecord GetFirstIdentifier(const QString& S);
// Start of the word ending at or before Pos; 0 when only separators precede or the word starts S.
int GetWordStartPos(const QString& S, int Pos, const QString& Separators);
// Index of the first token with which Text from position Index begins; -1 when none, when Tokens
// is empty or Index is past the end. An empty token matches at once.
int IndexOfStartingToken(const QString& Text, const QStringList& Tokens, bool IgnoreCase, int Index);

// ---- Replacing, escaping and cleaning ----------------------------------------------------------

// Each old pattern in turn replaced by the new one of the same index, or by the last new one when
// NewPatterns is shorter.
QString StringReplaceArr(const QString& S, const QStringList& OldPatterns, const QStringList& NewPatterns,
                         TReplaceFlags Flags);
QString StringReplaceEx(const QString& S, const QStringList& OldPatterns, const QStringList& NewPatterns,
                        TReplaceFlags Flags);
// Every character of S found in Chars replaced by ReplaceWith, or deleted when it is #0.
QString ReplaceChars(const QString& S, const QString& Chars, QChar ReplaceWith);
// Every Marker (ignoring case) becomes CR LF.
QString ReplaceWithCRLF(const QString& S, const QString& Marker);
// Every CR LF becomes NewText.
QString ReplaceCRLF(const QString& S, const QString& NewText);
// Line breaks as a window shows them: CR LF and a bare CR (as the Windows texts break lines)
// become LF.
QString ShownLineBreaks(const QString& S);
// TAB, LF and CR become blanks, runs of blanks one blank, blanks at the ends go.
QString DeleteSpaces(const QString& Value);
QString EncodeXHTML(const QString& ASource);
// Named character entities and numeric ones ("&#65;", "&#x42;", also "&67;"), each decoded once.
QString DecodeXHtml(const QString& ASource);
// "\uXXXX" for every character whose code (up to 255) is in Chars, or for every character when
// Chars is empty.
QString EscapeCharsU(const QString& S, const QString& Chars);
QString CharToUEscape(QChar Ch);

// ---- Quotes and enclosing characters -----------------------------------------------------------

// S trimmed is at least two characters long and starts and ends with '"' or "'" (either).
bool IsQuotedStr(const QString& S);
// The text between a matching pair of quotes (both "'" or both '"'); otherwise S. Not trimmed.
QString UnquoteString(const QString& S);
// S as an SQL string literal: enclosed in single quotes, every single quote inside doubled.
QString QuotedStr(const QString& S);
// S trimmed; when enclosed in double quotes they go and doubled quotes inside become one.
QString UnquoteDoubled(const QString& S);
// S trimmed, with First in front and Last behind unless already there.
QString EncloseStr(const QString& S, QChar First, QChar Last);
// S trimmed without one leading First and one trailing Last, trimmed again.
QString StripEnclosing(const QString& S, QChar First, QChar Last);
QString TrimCharEnds(const QString& S, QChar Ch, bool Left = true, bool Right = true);
QString IncludeTrailingStr(const QString& S, const QString& Suffix, bool IgnoreCase = false);

// ---- Characters and case -----------------------------------------------------------------------

// The first character, #0 for an empty text.
QChar FirstChar(const QString& S);
QString FirstUpperCase(const QString& value);
QString ReverseCase(const QString& Value);
bool IsAlphaDigit(QChar Value, bool OnlyAlpha = false, bool OnlyUpper = false);
bool IsDigitChar(QChar Ch);
// The virtual key types a character: space, a key whose code reads as a letter or digit, the
// number pad's 0 and the punctuation keys; never Enter, Shift, Ctrl, Alt or a function key.
bool IsCharKey(int Key);
// "NUL".."US", "SP", "DEL", or the character of the byte in code page 1251; empty outside 0..255.
QString CharToName(int Code);

// ---- Fixed width, first non-empty, counters ----------------------------------------------------

// SourceValue cut or filled to Len characters; the fill (a blank when PadValue is empty, PadValue
// repeated and cut otherwise) goes in front when LeftPad.
QString StrPad(const QString& SourceValue, int Len, const QString& PadValue = QString(), bool LeftPad = true);
QString CoalesceStr(const QString& First, const QString& Second);
// The first non-empty value, empty when none.
QString Coalesce_String(const QStringList& Values);
// The next value of a counter text such as a document number.
QString NextStr(const QString& Value, int FirstSymbol, int MaxLength, int DefaultLength,
                LocalizeParams LocParams = lpALL);
// The successor of one counter character.
QChar NextCounterChar(QChar Ch, LocalizeParams LocParams);

// ---- Barcodes ----------------------------------------------------------------------------------

// Twelve decimal digits get their EAN-13 check digit; anything else stays as it is.
QString BarcodeAdd13(const QString& Barcode);
// Trimmed; a 14-character code's leading "0" dropped; then, as asked, the 13th character removed,
// the check digit added to 12 characters, leading zeros removed, non-digits removed.
QString CorrectBarCode(const QString& BarCode, bool Trim13, bool Add13, bool OnlyDigits, bool TrimNullsBefore);
// Cut to its first 12 characters and padded on the left with "0" to 12.
QString PadEAN13Value(const QString& Value);
// The 15 characters that print PadEAN13Value(Value) with its check digit in an EAN-13 barcode font:
// the leading digit, six digits in set A ("A".."J") or B ("K".."T") by the leading digit's
// parity pattern, "*", five digits and the check digit in set C ("a".."j"), "+". Empty when the
// padded value is not 12 digits.
QString EAN13FontText(const QString& Value);

#endif // CORE_KMSTRINGUTILSWORDS_H
