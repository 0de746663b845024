// Helpers shared by the string units, not part of their interface.
#ifndef CORE_KMSTRINGUTILS_P_H
#define CORE_KMSTRINGUTILS_P_H

#include <QString>

namespace kmStringUtilsPrivate {

// Upper case character by character (the Cyrillic and Latin alphabets alike); the length never
// changes, so positions in the result are positions in S.
QString UpperText(const QString& S);

} // namespace kmStringUtilsPrivate

#endif // CORE_KMSTRINGUTILS_P_H
