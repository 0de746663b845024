#include "core/kmVariants.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsCodePage.h"
#include "core/kmStringUtilsConv.h"

#include <QIODevice>
#include <cmath>
#include <stdexcept>

namespace {

enum class Kind { Empty, Null, Text, Boolean, Integer, Unsigned, Float, Money, Date, Other };

Kind kindOf(const QVariant& v)
{
    if (!v.isValid())
        return Kind::Empty;
    const int id = v.metaType().id();
    switch (id) {
    case QMetaType::Nullptr: return Kind::Null;
    case QMetaType::QString:
    case QMetaType::QChar:
    case QMetaType::QByteArray: return Kind::Text;
    case QMetaType::Bool: return Kind::Boolean;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Long:
    case QMetaType::Short:
    case QMetaType::Char:
    case QMetaType::SChar: return Kind::Integer;
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::ULong:
    case QMetaType::UShort:
    case QMetaType::UChar: return Kind::Unsigned;
    case QMetaType::Double:
    case QMetaType::Float: return Kind::Float;
    case QMetaType::QDateTime:
    case QMetaType::QDate:
    case QMetaType::QTime: return Kind::Date;
    default: break;
    }
    if (id == qMetaTypeId<Currency>())
        return Kind::Money;
    return Kind::Other;
}

QString typeName(const QVariant& v) { return QString::fromLatin1(v.metaType().name()); }

[[noreturn]] void cannotConvert(const QVariant& v, const char* target)
{
    throw EVariantError(QStringLiteral("Невозможно преобразовать значение типа %1 в %2")
                            .arg(typeName(v), QString::fromLatin1(target)));
}

[[noreturn]] void overflow(const QVariant& v, const char* target)
{
    throw EVariantError(QStringLiteral("Переполнение при преобразовании значения типа %1 в %2")
                            .arg(typeName(v), QString::fromLatin1(target)));
}

QString textOf(const QVariant& v)
{
    if (v.metaType().id() == QMetaType::QByteArray)
        return AnsiToString(v.toByteArray());
    return v.toString();
}

QDateTime dateTimeOf(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDate: {
        const QDate d = v.toDate();
        return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
    }
    case QMetaType::QTime: {
        const QTime t = v.toTime();
        return t.isValid() ? QDateTime(QDate(1899, 12, 30), t) : QDateTime();
    }
    default: return v.toDateTime();
    }
}

// A non-text, non-clear Variant as a double.
double toDouble(const QVariant& v, const char* target)
{
    switch (kindOf(v)) {
    case Kind::Boolean: return v.toBool() ? 1 : 0;
    case Kind::Integer: return double(v.toLongLong());
    case Kind::Unsigned: return double(v.toULongLong());
    case Kind::Float: return v.toDouble();
    case Kind::Money: return v.value<Currency>().toDouble();
    case Kind::Date: return DateTimeToDouble(dateTimeOf(v));
    default: cannotConvert(v, target);
    }
}

// A non-text, non-clear Variant as a 64-bit integer; floats round half to even.
qint64 toInt64(const QVariant& v, const char* target)
{
    switch (kindOf(v)) {
    case Kind::Boolean: return v.toBool() ? 1 : 0;
    case Kind::Integer: return v.toLongLong();
    case Kind::Unsigned: {
        const qulonglong u = v.toULongLong();
        if (u > qulonglong(INT64_MAX))
            overflow(v, target);
        return qint64(u);
    }
    case Kind::Money: {
        const Currency c = v.value<Currency>();
        qint64 q = c.raw() / Currency::Scale;
        const qint64 r = c.raw() % Currency::Scale;
        const qint64 twice = 2 * (r < 0 ? -r : r);
        if (twice > Currency::Scale || (twice == Currency::Scale && q % 2 != 0))
            q += c.raw() < 0 ? -1 : 1;
        return q;
    }
    default: {
        const double d = std::nearbyint(toDouble(v, target));
        if (!(d >= -9223372036854775808.0 && d < 9223372036854775808.0))
            overflow(v, target);
        return qint64(d);
    }
    }
}

Currency toCurrency(const QVariant& v)
{
    switch (kindOf(v)) {
    case Kind::Money: return v.value<Currency>();
    case Kind::Boolean:
    case Kind::Integer:
    case Kind::Unsigned:
        try {
            return Currency::fromInt(toInt64(v, "Currency"));
        } catch (const std::overflow_error&) {
            overflow(v, "Currency");
        }
    default:
        try {
            return Currency::fromDouble(toDouble(v, "Currency"));
        } catch (const std::overflow_error&) {
            overflow(v, "Currency");
        }
    }
}

} // namespace

// ---- Reading --------------------------------------------------------------------------------

qint64 AsInt64(const QVariant& Value, qint64 NullValue)
{
    switch (kindOf(Value)) {
    case Kind::Empty:
    case Kind::Null: return NullValue;
    case Kind::Text: return StrToInt64Protected(textOf(Value), 0);
    default: return toInt64(Value, "Int64");
    }
}

qint64 AsInt64Value(const QVariant& Value, qint64 NullValue) { return AsInt64(Value, NullValue); }

int AsInteger(const QVariant& Value, int NullValue)
{
    switch (kindOf(Value)) {
    case Kind::Empty:
    case Kind::Null: return NullValue;
    case Kind::Text: return StrToIntProtected(textOf(Value), 0);
    default: {
        const qint64 v = toInt64(Value, "Integer");
        if (v < INT32_MIN || v > INT32_MAX)
            overflow(Value, "Integer");
        return int(v);
    }
    }
}

double AsFloat(const QVariant& Value, double NullValue)
{
    switch (kindOf(Value)) {
    case Kind::Empty:
    case Kind::Null: return NullValue;
    case Kind::Text: return StrToFloatProtected(textOf(Value), 0);
    default: return toDouble(Value, "Double");
    }
}

Currency AsCurrency(const QVariant& Value, Currency NullValue)
{
    switch (kindOf(Value)) {
    case Kind::Empty:
    case Kind::Null: return NullValue;
    case Kind::Text:
        try {
            return Currency::fromDouble(StrToFloatProtected(textOf(Value), 0));
        } catch (const std::overflow_error&) {
            return Currency(); // an unreadable text gives 0
        }
    default: return toCurrency(Value);
    }
}

QDateTime AsDateTime(const QVariant& Value, const QDateTime& NullValue)
{
    switch (kindOf(Value)) {
    case Kind::Empty:
    case Kind::Null: return NullValue;
    case Kind::Text: return StrToDateTimeProtected(textOf(Value), QDateTime());
    case Kind::Date: return dateTimeOf(Value);
    default: return DoubleToDateTime(toDouble(Value, "DateTime"));
    }
}

bool AsBoolean(const QVariant& Value, bool NullValue)
{
    switch (kindOf(Value)) {
    case Kind::Empty:
    case Kind::Null: return NullValue;
    case Kind::Text: return StrToBoolProtected(textOf(Value));
    case Kind::Boolean: return Value.toBool();
    default: return toDouble(Value, "Boolean") != 0;
    }
}

QString AsString(const QVariant& Value, const QString& NullValue)
{
    switch (kindOf(Value)) {
    case Kind::Empty: return QString();
    case Kind::Null: return NullValue;
    case Kind::Text: return textOf(Value);
    case Kind::Boolean: return Value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    case Kind::Integer: return QString::number(Value.toLongLong());
    case Kind::Unsigned: return QString::number(Value.toULongLong());
    case Kind::Float: return FloatToStr(Value.toDouble());
    case Kind::Money: return CurrToStr(Value.value<Currency>());
    case Kind::Date:
        switch (Value.metaType().id()) {
        case QMetaType::QDate: return DateToStr(Value.toDate());
        case QMetaType::QTime: return TimeToStr(Value.toTime());
        default: return DateTimeToStr(Value.toDateTime());
        }
    case Kind::Other: break;
    }
    if (Value.canConvert<QString>() && Value.metaType() != QMetaType::fromType<TVariantStream>())
        return Value.toString();
    cannotConvert(Value, "String");
}

QChar AsChar(const QVariant& Value, QChar NullValue)
{
    const QString s = VarIsNull(Value) ? QString() : AsString(Value);
    return s.isEmpty() ? NullValue : s[0];
}

// ---- Writing --------------------------------------------------------------------------------

QVariant AsVarNull_Integer(int Value, int NullValue) { return Value == NullValue ? VarNull() : QVariant(Value); }

QVariant AsVarNull_Int64(qint64 Value, qint64 NullValue)
{
    return Value == NullValue ? VarNull() : QVariant(Value);
}

QVariant AsVarNull_Double(double Value, double NullValue) { return Value == NullValue ? VarNull() : QVariant(Value); }

QVariant AsVarNull_DT(const QDateTime& Value, const QDateTime& NullValue)
{
    const bool same = Value.isValid() == NullValue.isValid() && (!Value.isValid() || Value == NullValue);
    return same ? VarNull() : QVariant(Value);
}

QVariant AsVarNull_String(const QString& Value, const QString& NullValue, bool TrimValue)
{
    const bool same = TrimValue ? Trim(Value) == NullValue : Value == NullValue;
    return same ? VarNull() : QVariant(Value);
}

QVariant AsVarNull_Bool(bool Value) { return Value ? QVariant(int(1)) : VarNull(); }

// ---- Comparing and choosing -----------------------------------------------------------------

namespace {

bool numeric(Kind k)
{
    return k == Kind::Boolean || k == Kind::Integer || k == Kind::Unsigned || k == Kind::Float || k == Kind::Money;
}

// A text compared with a non-text value: the text read as that value's type.
bool textSameAs(const QString& text, const QVariant& other, Kind kind)
{
    if (kind == Kind::Boolean)
        return StrToBoolProtected(text) == other.toBool();
    if (numeric(kind)) {
        double d;
        return TryStrToFloat(text, d) && d == toDouble(other, "Double");
    }
    if (kind == Kind::Date) {
        QDateTime dt;
        return TryStrToDateTime(text, dt) && DateTimeToDouble(dt) == DateTimeToDouble(dateTimeOf(other));
    }
    return false;
}

} // namespace

bool VarSameValue(const QVariant& A, const QVariant& B)
{
    const Kind ka = kindOf(A), kb = kindOf(B);
    if (ka == Kind::Empty || kb == Kind::Empty)
        return ka == kb;
    if (ka == Kind::Null || kb == Kind::Null)
        return ka == kb;
    if (ka == Kind::Text && kb == Kind::Text)
        return textOf(A) == textOf(B);
    if (ka == Kind::Text)
        return textSameAs(textOf(A), B, kb);
    if (kb == Kind::Text)
        return textSameAs(textOf(B), A, ka);
    if ((ka == Kind::Integer || ka == Kind::Unsigned) && (kb == Kind::Integer || kb == Kind::Unsigned)) {
        if (ka == Kind::Unsigned && kb == Kind::Unsigned)
            return A.toULongLong() == B.toULongLong();
        const QVariant& s = ka == Kind::Integer ? A : B;
        const QVariant& o = ka == Kind::Integer ? B : A;
        if (kindOf(o) == Kind::Integer)
            return s.toLongLong() == o.toLongLong();
        return s.toLongLong() >= 0 && qulonglong(s.toLongLong()) == o.toULongLong();
    }
    if ((ka == Kind::Money || kb == Kind::Money) && numeric(ka) && numeric(kb) && ka != Kind::Float && kb != Kind::Float) {
        try {
            return toCurrency(A) == toCurrency(B);
        } catch (const EVariantError&) {
            return false;
        }
    }
    if ((numeric(ka) || ka == Kind::Date) && (numeric(kb) || kb == Kind::Date))
        return toDouble(A, "Double") == toDouble(B, "Double");
    return A == B;
}

QVariant NullIf(const QVariant& TestValue, const QVariant& CheckValue, const QVariant& NullValue)
{
    return VarSameValue(TestValue, CheckValue) ? NullValue : TestValue;
}

QVariant ReplaceIfInArray(const QVariant& V, const QVariantList& Arr, const QVariant& ReplaceValue)
{
    for (const QVariant& item : Arr)
        if (VarSameValue(V, item))
            return ReplaceValue;
    return V;
}

QVariant NullIfInArray(const QVariant& V, const QVariantList& Arr) { return ReplaceIfInArray(V, Arr, VarNull()); }

QVariant CoalesceVariant(const QVariant& V1, const QVariant& V2) { return VarIsClear(V1) ? V2 : V1; }

QVariant Coalesce_Var(const QVariantList& Values)
{
    for (const QVariant& v : Values)
        if (!VarIsClear(v))
            return v;
    return VarNull();
}

// ---- Streams --------------------------------------------------------------------------------

QVariant VarFromStream(QIODevice* Stream) { return QVariant::fromValue(TVariantStream{Stream}); }

QIODevice* VarToStream(const QVariant& V, QIODevice* Default)
{
    if (V.metaType() == QMetaType::fromType<TVariantStream>())
        return V.value<TVariantStream>().Stream;
    return Default;
}

void CopyOleStreamToStream(const QVariant& Source, QIODevice& Destination)
{
    QIODevice* source = VarToStream(Source);
    if (!source && (Source.metaType().flags() & QMetaType::PointerToQObject))
        source = qobject_cast<QIODevice*>(Source.value<QObject*>());
    if (!source)
        throw EVariantError(QStringLiteral("Значение типа %1 не является потоком (CopyOleStreamToStream)")
                                .arg(Source.isValid() ? typeName(Source) : QStringLiteral("Empty")));
    if (!source->isReadable())
        throw Exception(QStringLiteral("Поток не открыт для чтения (CopyOleStreamToStream)"));
    if (!source->isSequential() && !source->seek(0))
        throw Exception(QStringLiteral("Ошибка позиционирования потока: %1").arg(source->errorString()));

    constexpr qint64 BlockSize = 1048576;
    QByteArray block(BlockSize, Qt::Uninitialized);
    for (;;) {
        const qint64 n = source->read(block.data(), BlockSize);
        if (n < 0)
            throw Exception(QStringLiteral("Ошибка чтения потока: %1").arg(source->errorString()));
        if (n == 0)
            break;
        if (Destination.write(block.constData(), n) != n)
            throw Exception(QStringLiteral("Ошибка записи в поток: %1").arg(Destination.errorString()));
    }
}
