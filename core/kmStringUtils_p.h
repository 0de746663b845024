// Helpers shared by the string units, not part of their interface.
#ifndef CORE_KMSTRINGUTILS_P_H
#define CORE_KMSTRINGUTILS_P_H

#include <QString>
#include <QVariant>

namespace kmStringUtilsPrivate {

// Every character with a code of 32 or less removed from both ends.
QString TrimText(const QString& S);
// Upper case character by character (the Cyrillic and Latin alphabets alike); the length never
// changes, so positions in the result are positions in S.
QString UpperText(const QString& S);
// The trimmed text as a decimal (or "$"/"0x" hexadecimal) integer; Default when it is not one.
qint64 TextToInt64(const QString& S, qint64 Default);
// The text form of a Variant; Empty and Null give an empty text.
QString VariantText(const QVariant& V);

} // namespace kmStringUtilsPrivate

#endif // CORE_KMSTRINGUTILS_P_H
