// Conversions between Variants (see core/Variants.h) and plain values, with the two conventions of
// the whole system: reading gives the caller's default for Empty and Null, and writing gives Null
// for the caller's "no value" marker. Also the stream Variant and the value holder of report
// variable lists.
#ifndef CORE_KMVARIANTS_H
#define CORE_KMVARIANTS_H

#include "core/Currency.h"
#include "core/Exception.h"
#include "core/Variants.h"

#include <QChar>
#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <QVariant>

class QIODevice;

// A Variant that cannot be converted (an object, a list, a stream) or does not fit the target.
class EVariantError : public Exception
{
public:
    explicit EVariantError(QString message, std::source_location where = std::source_location::current())
        : Exception(std::move(message), where) {}
};

// ---- Reading --------------------------------------------------------------------------------
// Empty and Null give NullValue. A text (QString, QChar, or QByteArray as Windows-1251) is read
// tolerantly and gives 0 / false / no date when unreadable; any other Variant is converted
// (floats to integers round half to even, true is 1, dates are date-time numbers) and raises
// EVariantError when it cannot be.

int AsInteger(const QVariant& Value, int NullValue = 0);
qint64 AsInt64(const QVariant& Value, qint64 NullValue = 0);
qint64 AsInt64Value(const QVariant& Value, qint64 NullValue = 0);
double AsFloat(const QVariant& Value, double NullValue = 0);
// A text is read as a number and rounded to ten-thousandths: "12,345" is exactly 12.345.
Currency AsCurrency(const QVariant& Value, Currency NullValue = Currency());
// A text goes through StrToDateTimeProtected (ISO texts are UTC); numbers are date-time numbers.
QDateTime AsDateTime(const QVariant& Value, const QDateTime& NullValue = QDateTime());
bool AsBoolean(const QVariant& Value, bool NullValue = false);
// Null gives NullValue but Empty an empty text. Numbers and dates in the format settings' form,
// booleans "True" / "False".
QString AsString(const QVariant& Value, const QString& NullValue = QString());
// The first character of AsString (Empty and Null read as an empty text), or NullValue.
QChar AsChar(const QVariant& Value, QChar NullValue = QChar());

// ---- Writing: Null for the "no value" marker ------------------------------------------------

QVariant AsVarNull_Integer(int Value, int NullValue = 0);
QVariant AsVarNull_Int64(qint64 Value, qint64 NullValue = 0);
QVariant AsVarNull_Double(double Value, double NullValue = 0); // exact comparison
QVariant AsVarNull_DT(const QDateTime& Value, const QDateTime& NullValue = QDateTime());
// With TrimValue the trimmed Value is compared (case-sensitive); the untrimmed Value is returned.
QVariant AsVarNull_String(const QString& Value, const QString& NullValue = QString(), bool TrimValue = false);
// Null for false, the integer 1 for true.
QVariant AsVarNull_Bool(bool Value);

// ---- Comparing and choosing -----------------------------------------------------------------

// Empty is the same only as Empty and Null only as Null; texts compare exactly; a text and a
// number, date or boolean compare after reading the text as that type (unreadable: not the same);
// numbers compare by value (5, 5.0 and 5 in money are the same).
bool VarSameValue(const QVariant& A, const QVariant& B);
QVariant NullIf(const QVariant& TestValue, const QVariant& CheckValue, const QVariant& NullValue = QVariant(0));
QVariant ReplaceIfInArray(const QVariant& V, const QVariantList& Arr, const QVariant& ReplaceValue);
QVariant NullIfInArray(const QVariant& V, const QVariantList& Arr);
// V1, or V2 when V1 is Empty or Null.
QVariant CoalesceVariant(const QVariant& V1, const QVariant& V2);
// The first item that is neither Empty nor Null; Null when none.
QVariant Coalesce_Var(const QVariantList& Values);

// ---- Streams --------------------------------------------------------------------------------
// A stream Variant carries a pointer to a device (usually a QBuffer) that someone else owns and
// keeps alive while the Variant is in use; the Variant never owns, opens or frees it. It is a
// TVariantStream value, so a device pointer put into a QVariant for another reason is never taken
// for one.

struct TVariantStream
{
    QIODevice* Stream = nullptr;
};

QVariant VarFromStream(QIODevice* Stream);
// The device of a stream Variant, else Default; nothing is dereferenced.
QIODevice* VarToStream(const QVariant& V, QIODevice* Default = nullptr);
// Copies the whole content of the device that Source holds (a stream Variant or a QObject pointer
// to a QIODevice, open for reading), from its start, into Destination at its current position,
// 1 MiB at a time. EVariantError when Source holds no device; Exception on a read or write error.
void CopyOleStreamToStream(const QVariant& Source, QIODevice& Destination);

// The value of one named report variable, kept as the object of its line in a string list.
class TVarListObject
{
public:
    TVarListObject() = default;
    explicit TVarListObject(const QVariant& value) : Value(value) {}

    QVariant Value;
};

Q_DECLARE_METATYPE(TVariantStream)
Q_DECLARE_METATYPE(TVarListObject)

#endif // CORE_KMVARIANTS_H
