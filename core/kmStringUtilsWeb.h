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
// The JSON string literal of Value; with DeleteBrackets without its enclosing quotes and trimmed
// of blanks at both ends.
QString EscapeJSonString(const QString& Value, bool DeleteBrackets = true);

// E-mail address lists: items of an optional display name and the address in angle brackets
// ("Иванов И. <ivanov@example.ru>"), separated by commas or semicolons; names in double quotes where
// they hold special characters; "user@host (Name)" also gives a name. Addresses are numbered from 0.

// Clears every given list and fills it with one line per address of Value: the bare address, the
// display name, the user part and the domain part. Addresses must be given.
void DecodeEMailAddresses(const QString& Value, TStringList* Addresses, TStringList* Names = nullptr,
                          TStringList* Users = nullptr, TStringList* Domains = nullptr);
// The parts of address RecNumber of Text; all empty when there is no such address.
void EMailAddressDecode1(const QString& Text, QString& Name, QString& Address, QString& User, QString& Domain,
                         int RecNumber = 0);
void EMailAddressDecode(const QString& Text, QString& Name, QString& Address, int RecNumber = 0);
QString EMailAddressGetName(const QString& Text, int RecNumber = 0);
QString EMailAddressGetAddress(const QString& Text, int RecNumber = 0);
QString EMailAddressGetDomain(const QString& Text, int RecNumber = 0);
QString EMailAddressGetUser(const QString& Text, int RecNumber = 0);
// The item text of one address: the bare address without a name, else name <address>.
QString EMailAddressEncode(const QString& Name, const QString& Address);
QString EMailAddressEncode1(const QString& Name, const QString& Domain, const QString& User);
// AddressList is cleared and receives the item text of every address of Text.
void EMailAddressesSplit(const QString& Text, TStringList& AddressList);
// Every line read as one address; the items joined by ", ".
QString EMailAddressesMerge(const TStringList& AddressList);

#endif // CORE_KMSTRINGUTILSWEB_H
