// Texts for the network: percent-encoding for URLs, IDNA host names, one value out of a JSON text,
// JSON escaping, and e-mail address lists.
#ifndef CORE_KMSTRINGUTILSWEB_H
#define CORE_KMSTRINGUTILSWEB_H

#include <QString>

class QJsonValue;
class TStringList;

// Percent-encodes the bytes of an 8-bit text: the unreserved characters A-Z a-z 0-9 - _ . ~ stay,
// every other byte, the blank included, becomes "%" and two upper-case hexadecimal digits.
QString URLEncodeAnsi(const QString& Data);
// URLEncodeAnsi of the UTF-8 bytes of Value: "a b/ж" -> "a%20b%2F%D0%B6".
QString URLString(const QString& Value);
// The older form some peers read (the mark codes of the marking system): a blank becomes "+";
// LF, CR, the double quote, # % & ' * + < > become %XX; other printable ASCII stays; control
// characters and every non-ASCII character are percent-encoded in UTF-8.
QString URLEncodeStr(const QString& S);
// The URL with its host in IDNA (punycode) form; the rest unchanged.
QString URLToIDNA(const QString& URL);

// The scalar text of the top-level member Name of the JSON object in Text: a string unescaped, a
// number, true, false or null; empty for an object, an array or a missing member. Text that is
// not JSON gives an empty text, or with RaiseError the exception "Ошибка парсинга выражения JSON".
QString GetJSONValue(const QString& Text, const QString& Name, bool RaiseError);
// The same on a parsed value (nullptr for none); with RaiseError a missing value or member raises.
QString GetJSONPairValue(const QJsonValue* Value, const QString& Name, bool RaiseError);
// The text escaped for use inside a JSON string (no enclosing quotes): \b \t \n \f \r, \" \/ \\,
// other control characters as \uXXXX; everything else stays.
QString EscapeString(const QString& Value);
// The JSON string literal of Value; without its enclosing quotes when StripQuotes.
QString JSONQuoteString(const QString& Value, bool StripQuotes);

#endif // CORE_KMSTRINGUTILSWEB_H
