// Lists held in one text: cutting at separator characters or strings, joining with a delimiter and
// a quote, numbered parts, membership, "%" templates, wildcard masks and the edit distance.
//
// Positions are 1-based. "Trimmed" removes every character with a code of 32 or less from both
// ends. Case is ignored the same way for Cyrillic as for Latin letters. No routine keeps state.
#ifndef CORE_KMSTRINGUTILSLISTS_H
#define CORE_KMSTRINGUTILSLISTS_H

#include "core/TStringList.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QVariantList>

// ---- Cutting (every character of Separators separates) -----------------------------------------

// No item for an empty S; otherwise (separators found + 1) items, empty ones included. An empty
// Separators gives S as the only item.
QStringList StringToArray(const QString& S, const QString& Separators, bool TrimItems = false);
// The same at separator strings, taken in array order (an earlier one wins where two overlap).
QStringList StringToArrayEx(const QString& S, const QStringList& Separators, bool TrimItems = false);
// Appends the items to List, clearing it first unless AddValues; an empty Separators means ";".
void StringToList(const QString& Str, TStrings& List, const QString& Separators = QStringLiteral(";"),
                  bool AddValues = false, bool TrimStrings = false);
void StringToListEx(const QString& S, TStrings& List, const QStringList& Separators, bool TrimItems = false,
                    bool AddValues = false);
// Each item trimmed and read as an integer, 0 when it is not one.
QList<int> StringToIntArray(const QString& S, const QString& Separators);
QList<qint64> StringToInt64Array(const QString& S, const QString& Separators);
QVariantList StringToVariantArray(const QString& S, const QString& Separators);

// ---- Joining (Delimiter is a whole string) -----------------------------------------------------

// Every item enclosed in QuoteWith, joined by Delimiter; empty for no items.
QString StrArrayToString(const QStringList& Arr, const QString& Delimiter, const QString& QuoteWith = QString());
QString IntArrayToString(const QList<int>& Arr, const QString& Delimiter, const QString& QuoteWith = QString());
QString Int64ArrayToString(const QList<qint64>& Arr, const QString& Delimiter,
                           const QString& QuoteWith = QString());
// Null and Empty items as empty texts.
QString ArrayToString(const QVariantList& Arr, const QString& Delimiter = QStringLiteral(";"),
                      const QString& QuoteWith = QString());
// The lines of List, each enclosed in QuoteWith, joined by Separator.
QString ListToString(const TStrings& List, const QString& Separator = QStringLiteral(";"),
                     const QString& QuoteWith = QString());
// Value cut at any character of SeparatorCheckValues, joined again by Separator with every item
// enclosed in QuoteValuesWith: "1; 2,3" at ";," by "," with "'" and trimming gives "'1','2','3'".
QString CheckStringValues(const QString& Value, const QString& Separator, const QString& SeparatorCheckValues,
                          const QString& QuoteValuesWith = QString(), bool TrimValues = false);

// ---- Numbered parts and lists of pairs ---------------------------------------------------------

// Part Index (1-based) of Value cut at the string Delimiter; empty when there is no such part.
QString GetSubstring(const QString& Value, int Index, const QString& Delimiter = QStringLiteral("\r\n"));
// Replaces part Index, adding empty parts up to it; nothing when Index < 1.
void SetSubstring(QString& StrValue, int Index, const QString& SubstrValue,
                  const QString& Delimiter = QStringLiteral("\r\n"));
QString SetSubstring1(const QString& StrValue, int Index, const QString& SubstrValue,
                      const QString& Delimiter = QStringLiteral("\r\n"));
// S as name=value lines cut at the characters of Separator: sets (or with an empty Value deletes)
// the line of Name, ignoring case, and joins the lines again.
QString SetListValue(const QString& S, const QString& Name, const QString& Value, const QString& Separator);
// Appends AddValue, after Delimiter when Value is not empty; nothing for an empty AddValue.
void IncStr(QString& Value, const QString& AddValue, const QString& Delimiter = QString());
// True when every item is empty (trimmed first when TrimFirst); true for no items.
bool AllStringsEmpty(const QStringList& Arr, bool TrimFirst);
bool AllPartsEmpty(const QString& S, const QString& Separators, bool TrimItems);

// ---- Membership and search ---------------------------------------------------------------------

// 0-based index of the first item equal to S, -1 when none.
int IndexOfStr(const QString& S, const QStringList& Values, bool IgnoreCase = false);
bool StrInArray(const QString& S, const QStringList& Values, bool IgnoreCase = false);
// Value (not trimmed) among the items of ListValue.
bool StringInList(const QString& Value, const QString& ListValue, const QString& Separators,
                  bool TrimStrings = true, bool IgnoreCase = false);
bool StringInList1(const QString& Value, const QString& ListValue, const QStringList& Separators,
                   bool TrimStrings = true, bool IgnoreCase = false);
// 1-based position of the last Substr in SourceString; 0 when absent or Substr is empty.
int LastPos(const QString& Substr, const QString& SourceString);
// 0-based index of the first Ch in P before any #0, -1 when absent.
int CharIndexInText(QChar Ch, QStringView P);

// ---- Templates, masks and similarity ------------------------------------------------------------

// pStr (trimmed) matches the "%" template TempStr, or one of the templates that Delimiter
// separates in it when Delimiter is not #0.
bool StrInTemplate(const QString& TempStr, const QString& pStr, bool CaseSensitive = false,
                   QChar Symb = u'%', QChar Delimiter = QChar(0));
// Str matches one of the lines of List, each a single template.
bool StrInTemplateList(const TStrings& List, const QString& Str, bool CaseSensitive = false, QChar Symb = u'%');
// True for the mask "*"; otherwise Name from character Index on matches one of the ";"-separated
// masks ("*" any run, "?" any one character, case-sensitive).
bool NameMatchesMasks(const QString& Masks, const QString& Name, int Index = 1);
// Levenshtein distance over code units, case-sensitive.
int LeveDist(const QString& Value1, const QString& Value2);
// The same over at most the first 199 characters of each text.
int LeveDist1(const QString& Value1, const QString& Value2);

#endif // CORE_KMSTRINGUTILSLISTS_H
