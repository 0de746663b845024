/*
 * Converts the value of one dataset column between its stored form, QVariant and the C++ type a
 * caller asks for. The field keeps no value itself: it holds metadata, a column number and a
 * pointer to the dataset, whose storage, view and change log it reads directly. A read takes the
 * row from ActiveSlot and goes straight to storage where the storage kind allows, otherwise
 * through AsVariant with a conversion by kind. A write either gets a slot from DirectWriteSlot,
 * stores there and finishes with AfterDirectWrite, or passes through ConvertValue into
 * WriteFieldValue. ConvertError turns a failed conversion into an Exception with a message for the
 * user.
 */
#include "platform/dataset/Field.h"

#include "core/Exception.h"
#include "core/SysUtils.h"
#include "core/Variants.h"
#include "core/kmMath.h"
#include "platform/dataset/DBValues.h"
#include "platform/dataset/DataSet.h"

#include <QMetaType>
#include <cmath>
#include <limits>
#include <optional>
#include <stdexcept>

namespace {

// Bool is not counted as a number, so callers test for it separately. Currency is a custom type
// whose id is known only at run time and cannot be a case label, hence the comparison in the
// default branch.
bool IsNumberVariant(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Long: case QMetaType::ULong: case QMetaType::Char: case QMetaType::SChar:
    case QMetaType::UChar:
        return true;
    default:
        return v.metaType() == QMetaType::fromType<Currency>();
    }
}

// The integer part of IsNumberVariant. These values can go through toLongLong without rounding,
// while a detour through double would lose digits beyond 2^53.
bool IsIntegerVariant(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::Int: case QMetaType::UInt: case QMetaType::LongLong: case QMetaType::ULongLong:
    case QMetaType::Short: case QMetaType::UShort: case QMetaType::Long: case QMetaType::ULong:
    case QMetaType::Char: case QMetaType::SChar: case QMetaType::UChar:
        return true;
    default:
        return false;
    }
}

bool IsDateVariant(const QVariant& v)
{
    const int id = v.metaType().id();
    return id == QMetaType::QDateTime || id == QMetaType::QDate || id == QMetaType::QTime;
}

double VariantToDouble(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Currency>())
        return v.value<Currency>().toDouble();
    return v.toDouble();
}

// Round half to even, as the platform's Round; nullopt for NaN, an infinity or a number beyond
// 64 bits.
std::optional<qint64> RoundHalfEven(double x)
{
    const double r = std::nearbyint(x);   // default rounding mode: to nearest, ties to even
    // The check must come before the cast, because casting a double outside the integer's range is
    // undefined behaviour. At this point 2.5 has become 2 and 3.5 has become 4.
    if (!FitsInt64(r))
        return std::nullopt;
    return qint64(r);
}

// Milliseconds of a date-time number (days from day zero); nullopt where they do not fit 64 bits.
std::optional<qint64> DaysToStoredMs(double days)
{
    // A day has 86400000 ms, so 1.5 days gives 129600000. Unlike RoundHalfEven, llround below
    // takes a half away from zero.
    const double ms = days * double(MSecsPerDay);
    if (!FitsInt64(ms))
        return std::nullopt;
    return qint64(std::llround(ms));
}

// Money of a double; nullopt for NaN, an infinity or a sum beyond the money's range.
std::optional<::Currency> CurrencyOfDouble(double x)
{
    // NaN and infinities are sorted out first, which leaves the overflow as the one failure to
    // catch below. Any other exception passes on to the caller.
    if (!std::isfinite(x))
        return std::nullopt;
    try {
        return ::Currency::fromDouble(x);
    } catch (const std::overflow_error&) {
        return std::nullopt;   // beyond the range
    }
}

QDateTime VariantToDateTime(const QVariant& v)
{
    switch (v.metaType().id()) {
    case QMetaType::QDateTime: return v.toDateTime();
    case QMetaType::QDate: return QDateTime(v.toDate(), QTime(0, 0));
    // A bare time needs a date to become a QDateTime. FormatValue joins time fields to this same
    // date.
    case QMetaType::QTime: return QDateTime(QDate(1899, 12, 30), v.toTime());
    default: return QDateTime();
    }
}

// The answer comes back in lo and hi, both inclusive and set on every path. A type without its own
// case gets the full 64-bit range, so the check in ConvertValue can never reject a value for it.
QString IntFieldRange(TFieldType type, qint64& lo, qint64& hi)
{
    switch (type) {
    case ftSmallint: lo = -32768; hi = 32767; break;
    case ftWord: lo = 0; hi = 65535; break;
    case ftShortint: lo = -128; hi = 127; break;
    case ftByte: lo = 0; hi = 255; break;
    case ftLongWord: lo = 0; hi = 4294967295LL; break;
    case ftInteger: case ftAutoInc: lo = INT_MIN; hi = INT_MAX; break;
    default: lo = std::numeric_limits<qint64>::min(); hi = std::numeric_limits<qint64>::max(); break;
    }
    return QString();
}

} // namespace

TField::TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size,
               TFieldKind kind)
    : m_dataSet(dataSet), m_fieldName(fieldName), m_dataType(dataType), m_kind(kind), m_size(size)
{
    // Only ftCurrency starts with the money display on; SetCurrency can switch it for any field.
    // FormatValue looks at this flag only when no format is given.
    m_currency = dataType == ftCurrency;
}

void TField::SetFieldName(const QString& name)
{
    // The check precedes the change, so if it raises, the name and the index stay as they were.
    // The index is rebuilt last because it has to see the new name.
    m_dataSet->CheckInactive();
    m_fieldName = name;
    m_dataSet->RebuildFieldIndex();
}

void TField::SetFieldKind(TFieldKind kind)
{
    m_dataSet->CheckInactive();
    m_kind = kind;
}

int TField::Index() const
{
    // The position is not stored but found by comparing pointers, so it follows any reordering at
    // the cost of a pass over the fields. The result is -1 when the dataset does not list this
    // field.
    for (int i = 0; i < m_dataSet->FieldCount(); ++i)
        if (m_dataSet->Fields(i) == this)
            return i;
    return -1;
}

void TField::SetSize(int size)
{
    m_dataSet->CheckInactive();
    m_size = size;
}

void TField::SetVisible(bool visible)
{
    // Setting the same value again sends no notification; the other display setters notify on each
    // call.
    if (m_visible == visible)
        return;
    m_visible = visible;
    m_dataSet->NotifyFieldsChanged();
}

void TField::SetDisplayLabel(const QString& label)
{
    m_displayLabel = label;
    m_dataSet->NotifyFieldsChanged();
}

void TField::SetDisplayFormat(const QString& format)
{
    m_displayFormat = format;
    m_dataSet->NotifyFieldsChanged();
}

int TField::DisplayWidth() const
{
    // A width of zero or below means that none was chosen, and the default then follows from the
    // storage kind.
    if (m_displayWidth > 0)
        return m_displayWidth;
    switch (StorageKindOf(m_dataType)) {
    // The declared size is held within 1 to 255: size 0 gives 1, 40 gives 40 and 1000 gives 255.
    // The size of a memo is ignored.
    case TStorageKind::String: return IsMemoType(m_dataType) ? 10 : std::max(1, std::min(m_size, 255));
    case TStorageKind::Int: return m_dataType == ftLargeint ? 15 : 10;
    case TStorageKind::Bool: return 5;
    case TStorageKind::DateTime: return m_dataType == ftDateTime || m_dataType == ftTimeStamp ? 18 : 10;
    default: return 10;
    }
}

void TField::SetDisplayWidth(int width)
{
    m_displayWidth = width;
    m_dataSet->NotifyFieldsChanged();
}

Qt::Alignment TField::Alignment() const
{
    if (m_alignmentSet)
        return m_alignment;
    const TStorageKind k = StorageKindOf(m_dataType);
    if (k == TStorageKind::Int || k == TStorageKind::Float || k == TStorageKind::Currency)
        return Qt::AlignRight;
    return Qt::AlignLeft;
}

void TField::SetAlignment(Qt::Alignment alignment)
{
    m_alignment = alignment;
    // A separate flag marks the alignment as chosen. Without it, picking left for a number column
    // could not be told from the initial state and the column would stay right-aligned.
    m_alignmentSet = true;
    m_dataSet->NotifyFieldsChanged();
}

void TField::SetCurrency(bool currency)
{
    m_currency = currency;
    m_dataSet->NotifyFieldsChanged();
}

void TField::SetDisplayValues(const QString& values)
{
    m_displayValues = values;
    m_dataSet->NotifyFieldsChanged();
}

// ---- Reading

QVariant TField::FromStorage(int slot) const
{
    // There are no checks here: the caller must first rule out a negative slot and a field without
    // a column.
    return m_dataSet->m_storage->GetVariant(slot, m_column);
}

bool TField::IsNull() const
{
    // A field that is not a data field, or has no column yet, has nothing in storage; its value
    // comes from the dataset's CalcFieldValue. The readers below make the same split.
    if (!IsDataField() || m_column < 0)
        return VarIsClear(m_dataSet->CalcFieldValue(this));
    const int slot = m_dataSet->ActiveSlot();
    // Having no current row counts as null.
    return slot < 0 || m_dataSet->m_storage->IsNull(slot, m_column);
}

QVariant TField::AsVariant() const
{
    if (!IsDataField() || m_column < 0) {
        const QVariant v = m_dataSet->CalcFieldValue(this);
        // Whatever VarIsClear accepts is turned into VarNull, so callers see a single form of an
        // empty value.
        return VarIsClear(v) ? VarNull() : v;
    }
    const int slot = m_dataSet->ActiveSlot();
    return slot < 0 ? VarNull() : FromStorage(slot);
}

QString TField::AsString() const
{
    // A stored text is read directly, without building a QVariant. Everything else, calculated
    // text included, goes through ValueToString.
    if (IsDataField() && m_column >= 0 && StorageKindOf(m_dataType) == TStorageKind::String) {
        const int slot = m_dataSet->ActiveSlot();
        return slot < 0 ? QString() : m_dataSet->m_storage->GetString(slot, m_column).toString();
    }
    return ValueToString(AsVariant());
}

void TField::ConvertError(const QString& text, const char* target) const
{
    // The target word selects the message, and an unknown word ends up in the general message at
    // the bottom. Every path throws, and the callers rely on it: the Float case of AsLargeInt, for
    // one, would run on into the next case if this returned.
    const QString t = QString::fromLatin1(target);
    if (t == QLatin1String("integer"))
        throw Exception(QStringLiteral("'%1' не является целым числом").arg(text));
    if (t == QLatin1String("float"))
        throw Exception(QStringLiteral("'%1' не является числом").arg(text));
    if (t == QLatin1String("boolean"))
        throw Exception(QStringLiteral("'%1' не является логическим значением поля '%2'").arg(text, DisplayName()));
    if (t == QLatin1String("datetime"))
        throw Exception(QStringLiteral("'%1' не является датой и временем").arg(text));
    if (t == QLatin1String("currency"))
        throw Exception(QStringLiteral("%1 не является допустимым значением поля '%2'").arg(text, DisplayName()));
    throw Exception(QStringLiteral("Значение поля '%1' нельзя получить как %2").arg(DisplayName(), t));
}

qint64 TField::AsLargeInt() const
{
    if (StorageKindOf(m_dataType) == TStorageKind::Int && IsDataField() && m_column >= 0) {
        const int slot = m_dataSet->ActiveSlot();
        return slot < 0 ? 0 : m_dataSet->m_storage->GetInt(slot, m_column);   // a null holds 0
    }
    // Reached by fields of other kinds and by integer fields without a column.
    const QVariant v = AsVariant();
    if (VarIsClear(v))
        return 0;
    switch (StorageKindOf(m_dataType)) {
    case TStorageKind::Int: return v.toLongLong();
    case TStorageKind::Float: {
        const double d = v.toDouble();
        // Rounds half to even, so 2.5 reads as 2 and 3.5 as 4. NaN or a number beyond 64 bits
        // raises the integer message.
        if (const std::optional<qint64> r = RoundHalfEven(d))
            return *r;
        ConvertError(DBFloatToStr(d), "integer");
    }
    // Dereferenced without a check: this relies on the whole money range fitting into 64 bits once
    // it is expressed in units.
    case TStorageKind::Currency: return *RoundHalfEven(v.value<::Currency>().toDouble());
    case TStorageKind::Bool: return v.toBool() ? 1 : 0;
    case TStorageKind::String: {
        qint64 r = 0;
        if (!DBStrToInt64(v.toString(), r))
            ConvertError(v.toString(), "integer");
        return r;
    }
    default:
        ConvertError(ValueToString(v), "integer");
    }
}

int TField::AsInteger() const
{
    return int(AsLargeInt());
}

double TField::AsFloat() const
{
    if (IsDataField() && m_column >= 0) {
        const TStorageKind kind = StorageKindOf(m_dataType);
        // These three kinds are read without a QVariant. A null is not tested for here, so the
        // result is whatever number the storage holds for it.
        if (kind == TStorageKind::Float || kind == TStorageKind::Int || kind == TStorageKind::Currency) {
            const int slot = m_dataSet->ActiveSlot();
            if (slot < 0)
                return 0;
            const TDataStorage* st = m_dataSet->m_storage.get();
            if (kind == TStorageKind::Float)
                return st->GetFloat(slot, m_column);
            if (kind == TStorageKind::Int)
                return double(st->GetInt(slot, m_column));
            // Money lies in the storage as its raw integer and must be rebuilt with fromRaw; taken
            // as a plain integer it would give the raw number instead of the sum.
            return ::Currency::fromRaw(st->GetInt(slot, m_column)).toDouble();
        }
    }
    const QVariant v = AsVariant();
    if (VarIsClear(v))
        return 0;
    switch (StorageKindOf(m_dataType)) {
    case TStorageKind::Int: return double(v.toLongLong());
    case TStorageKind::Float: return v.toDouble();
    case TStorageKind::Currency: return v.value<::Currency>().toDouble();
    case TStorageKind::Bool: return v.toBool() ? 1 : 0;
    case TStorageKind::DateTime: {
        // The reverse of DaysToStoredMs: 129600000 ms reads as 1.5 days.
        const qint64 ms = DateTimeToStoredMs(VariantToDateTime(v));
        return double(ms) / double(MSecsPerDay);
    }
    case TStorageKind::String: {
        double r = 0;
        if (!DBStrToFloat(v.toString(), r))
            ConvertError(v.toString(), "float");
        return r;
    }
    default:
        ConvertError(ValueToString(v), "float");
    }
}

::Currency TField::AsCurrency() const
{
    if (StorageKindOf(m_dataType) == TStorageKind::Currency && IsDataField() && m_column >= 0) {
        const int slot = m_dataSet->ActiveSlot();
        return slot < 0 ? ::Currency() : ::Currency::fromRaw(m_dataSet->m_storage->GetInt(slot, m_column));
    }
    if (StorageKindOf(m_dataType) == TStorageKind::Currency) {
        const QVariant v = AsVariant();
        return VarIsClear(v) ? ::Currency() : v.value<::Currency>();
    }
    // Integers go through fromInt and not through AsFloat, since a double cannot hold every
    // integer beyond 2^53.
    if (StorageKindOf(m_dataType) == TStorageKind::Int) {
        const qint64 units = AsLargeInt();
        try {
            return ::Currency::fromInt(units);
        } catch (const std::overflow_error&) {
            ConvertError(QString::number(units), "currency");   // beyond the money's range
        }
    }
    // The remaining kinds borrow the rules of AsFloat: a date gives its number of days, True gives
    // 1, and text that is not a number raises the float message from there.
    const double d = AsFloat();
    if (const std::optional<::Currency> c = CurrencyOfDouble(d))
        return *c;
    ConvertError(DBFloatToStr(d), "currency");
}

bool TField::AsBoolean() const
{
    if (StorageKindOf(m_dataType) == TStorageKind::Bool && IsDataField() && m_column >= 0) {
        const int slot = m_dataSet->ActiveSlot();
        return slot >= 0 && m_dataSet->m_storage->GetBool(slot, m_column);
    }
    const QVariant v = AsVariant();
    if (VarIsClear(v))
        return false;
    switch (StorageKindOf(m_dataType)) {
    case TStorageKind::Bool: return v.toBool();
    case TStorageKind::Int: return v.toLongLong() != 0;
    case TStorageKind::Float: return v.toDouble() != 0;
    case TStorageKind::Currency: return !v.value<::Currency>().isZero();
    case TStorageKind::String: {
        const QString s = v.toString();
        // Only the first character decides, and no text raises an error: "Yes" and "t" are true,
        // while "no", "1" and an empty text are false. ConvertValue uses different rules when it
        // writes text into a boolean field.
        return !s.isEmpty() && QStringLiteral("TtYy").contains(s.at(0));
    }
    default:
        ConvertError(ValueToString(v), "boolean");
    }
}

QDateTime TField::AsDateTime() const
{
    const QVariant v = AsVariant();
    if (VarIsClear(v))
        return QDateTime();
    switch (StorageKindOf(m_dataType)) {
    case TStorageKind::DateTime: return VariantToDateTime(v);
    case TStorageKind::String: {
        const QDateTime dt = DBStrToDateTime(v.toString());
        // The parser reports failure as an invalid QDateTime. A null field has already returned an
        // invalid QDateTime above without raising.
        if (!dt.isValid())
            ConvertError(v.toString(), "datetime");
        return dt;
    }
    case TStorageKind::Float:
    case TStorageKind::Int:
    case TStorageKind::Currency: {
        // The number is taken as days: 1.5 becomes 129600000 ms and then a date-time. Days whose
        // milliseconds do not fit 64 bits raise an error.
        const double days = AsFloat();
        if (const std::optional<qint64> ms = DaysToStoredMs(days))
            return StoredMsToDateTime(*ms);
        ConvertError(DBFloatToStr(days), "datetime");
    }
    default:
        ConvertError(ValueToString(v), "datetime");
    }
}

QByteArray TField::AsBytes() const
{
    const QVariant v = AsVariant();
    if (VarIsClear(v))
        return QByteArray();
    if (StorageKindOf(m_dataType) == TStorageKind::Bytes)
        return v.toByteArray();
    // Fields that are not binary give the UTF-8 bytes of the same text that ValueToString builds,
    // so a boolean field gives its display words here.
    return ValueToString(v).toUtf8();
}

QString TField::ValueToString(const QVariant& value) const
{
    if (VarIsClear(value))
        return QString();
    switch (StorageKindOf(m_dataType)) {
    case TStorageKind::Int: return QString::number(value.toLongLong());
    case TStorageKind::Float: return DBFloatToStr(value.toDouble());
    case TStorageKind::Currency: return CurrToStr(value.value<::Currency>());
    case TStorageKind::Bool: {
        // With "On;Off" true reads as "On" and false as "Off". Fewer than two parts are ignored in
        // favour of True and False.
        const QStringList texts = m_displayValues.split(QLatin1Char(';'));
        if (!m_displayValues.isEmpty() && texts.size() >= 2)
            return value.toBool() ? texts.at(0) : texts.at(1);
        return value.toBool() ? QStringLiteral("True") : QStringLiteral("False");
    }
    case TStorageKind::DateTime:
        if (m_dataType == ftDate)
            return DBDateToStr(value.toDate());
        if (m_dataType == ftTime)
            return DBTimeToStr(value.toTime());
        return DBDateTimeToStr(VariantToDateTime(value));
    case TStorageKind::String: return value.toString();
    // Latin-1 maps each byte to the character of the same code, so ConvertValue, which uses
    // toLatin1 for binary fields, gets the same bytes back from this text.
    case TStorageKind::Bytes: return QString::fromLatin1(value.toByteArray());
    case TStorageKind::None: break;
    }
    return value.toString();
}

QString TField::ValueToDisplayText(const QVariant& value) const
{
    return FormatValue(value, m_displayFormat, true);
}

QString TField::FormatValue(const QVariant& value, const QString& format, bool display) const
{
    // The display flag separates text to show from text to edit: only the former gets the blob
    // placeholder and the money style. A format that is not empty takes precedence over the money
    // style.
    const TStorageKind kind = StorageKindOf(m_dataType);
    if (IsBlobType(m_dataType) && display && !(IsMemoType(m_dataType) && m_dataSet->BlobDisplayFull)) {
        // The platform shows the kind of a blob, not its contents.
        QString word = IsMemoType(m_dataType) ? QStringLiteral("MEMO")
                     : m_dataType == ftGraphic ? QStringLiteral("GRAPHIC") : QStringLiteral("BLOB");
        if (m_dataType == ftWideMemo)
            word = QStringLiteral("WIDEMEMO");
        // The case of the word tells an empty blob from a filled one: "(memo)" is null and
        // "(MEMO)" holds a value. This is why the null check comes only after this branch.
        return QLatin1Char('(') + (VarIsClear(value) ? word.toLower() : word) + QLatin1Char(')');
    }
    if (VarIsClear(value))
        return QString();
    switch (kind) {
    case TStorageKind::Int:
        if (!format.isEmpty())
            return FormatFloat(format, double(value.toLongLong()));
        return QString::number(value.toLongLong());
    case TStorageKind::Float:
        if (!format.isEmpty())
            return FormatFloat(format, value.toDouble());
        if (m_currency && display)
            return FloatToStrF(value.toDouble(), TFloatFormat::ffCurrency, 15, FormatSettings.CurrencyDecimals);
        return FloatToStrF(value.toDouble(), TFloatFormat::ffGeneral, 15, 0);
    case TStorageKind::Currency: {
        const ::Currency c = value.value<::Currency>();
        if (!format.isEmpty())
            return FormatFloat(format, c.toDouble());
        if (m_currency && display)
            return CurrToStrF(c, TFloatFormat::ffCurrency, FormatSettings.CurrencyDecimals);
        return CurrToStr(c);
    }
    case TStorageKind::DateTime:
        if (!format.isEmpty()) {
            // A QTime does not convert to QDateTime through QVariant, so a time is joined to a
            // date before formatting.
            if (m_dataType == ftTime)
                return FormatDateTime(format, QDateTime(QDate(1899, 12, 30), value.toTime()));
            if (m_dataType == ftDate)
                return FormatDateTime(format, value.toDate());
            return FormatDateTime(format, value.toDateTime());
        }
        return ValueToString(value);
    default:
        return ValueToString(value);
    }
}

QString TField::DisplayText() const
{
    // A handler replaces the formatting altogether, null values included, and if it leaves the
    // text alone the result is empty. The last argument tells it whether display text (true) or
    // edit text (false) is wanted. The const_cast is there because the handler takes a non-const
    // field.
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField*>(this), text, true);
        return text;
    }
    return ValueToDisplayText(AsVariant());
}

QString TField::Text() const
{
    if (OnGetText) {
        QString text;
        OnGetText(const_cast<TField*>(this), text, false);
        return text;
    }
    // Numbers use the edit format and skip the money style, so that the text can be typed back.
    // Other kinds use AsString, which gives a memo's contents and not its placeholder.
    const TStorageKind kind = StorageKindOf(m_dataType);
    if (kind == TStorageKind::Int || kind == TStorageKind::Float || kind == TStorageKind::Currency)
        return FormatValue(AsVariant(), m_editFormat, false);
    return AsString();
}

QVariant TField::OldValue() const
{
    return m_dataSet->m_state == dsInactive ? VarNull() : [this] {
        // The value before the change log's changes: the first saved version of the record.
        const int slot = m_dataSet->ActiveSlot();
        // A field without a column leaves no trace in the change log, so its current value is the
        // best answer.
        if (slot < 0 || !IsDataField() || m_column < 0)
            return AsVariant();
        int record = slot;
        // While a record is being edited, the active slot may be the edit buffer, which log
        // entries do not refer to. The record's own slot is taken from the view at the current
        // position; otherwise the search below would look for the wrong slot.
        if (m_dataSet->m_state == dsEdit && slot == m_dataSet->m_editSlot)
            record = m_dataSet->m_view[size_t(m_dataSet->m_pos)];
        // The first entry for the record decides, so the log must stay in the order of the
        // changes. If slot 5 was modified twice, the first entry's prevSlot holds the original
        // values. A record that was inserted had no earlier value and gives null.
        for (const auto& e : m_dataSet->m_log) {
            if (e.slot != record)
                continue;
            if (e.kind == TDataSet::LogEntry::Insert)
                return VarNull();
            if (e.kind == TDataSet::LogEntry::Modify)
                return FromStorage(e.prevSlot);
        }
        // Without a log entry the record itself holds the old value. During an edit this is the
        // value before the unsaved changes, because record no longer points at the edit buffer.
        return FromStorage(record);
    }();
}

// ---- Writing

QVariant TField::ConvertValue(const QVariant& v) const
{
    // Brings a value to the type that suits the field, or raises. Null is accepted for any field
    // type, and no check for a required value is made here.
    if (VarIsClear(v))
        return VarNull();
    const int id = v.metaType().id();
    switch (StorageKindOf(m_dataType)) {
    case TStorageKind::Int: {
        qint64 r = 0;
        if (IsIntegerVariant(v)) {
            r = v.toLongLong();
        } else if (IsNumberVariant(v)) {
            // Fractions are rounded half to even before the range check, so 255.4 is accepted by
            // an ftByte field as 255, while 255.5 becomes 256 and is refused.
            const double d = VariantToDouble(v);
            const std::optional<qint64> rounded = RoundHalfEven(d);
            if (!rounded)
                ConvertError(DBFloatToStr(d), "integer");
            r = *rounded;
        } else if (id == QMetaType::Bool) {
            r = v.toBool() ? 1 : 0;
        } else if (id == QMetaType::QString || id == QMetaType::QByteArray) {
            const QString s = v.toString();
            // Blank text means null for numbers, dates and booleans; in text fields it is kept as
            // text.
            if (s.trimmed().isEmpty())
                return VarNull();
            if (!DBStrToInt64(s, r))
                ConvertError(s, "integer");
        } else {
            ConvertError(v.toString(), "integer");
        }
        qint64 lo, hi;
        IntFieldRange(m_dataType, lo, hi);
        if (r < lo || r > hi)
            throw Exception(QStringLiteral("%1 не является допустимым значением поля '%2'. Допустимый диапазон от %3 до %4")
                                .arg(r).arg(DisplayName()).arg(lo).arg(hi));
        // ftLongWord reaches 4294967295, more than a 32-bit int holds, so it travels as a 64-bit
        // value like ftLargeint.
        if (m_dataType == ftLargeint || m_dataType == ftLongWord)
            return QVariant(qlonglong(r));
        return QVariant(int(r));
    }
    case TStorageKind::Float: {
        if (IsNumberVariant(v))
            return QVariant(VariantToDouble(v));
        if (id == QMetaType::Bool)
            return QVariant(v.toBool() ? 1.0 : 0.0);
        // A date becomes its number of days, by the same formula as in AsFloat.
        if (IsDateVariant(v))
            return QVariant(double(DateTimeToStoredMs(VariantToDateTime(v))) / double(MSecsPerDay));
        const QString s = v.toString();
        if (s.trimmed().isEmpty())
            return VarNull();
        double r = 0;
        if (!DBStrToFloat(s, r))
            ConvertError(s, "float");
        return QVariant(r);
    }
    case TStorageKind::Currency: {
        // Money and integers are taken exactly. Only other numbers and text go through a double
        // below.
        if (v.metaType() == QMetaType::fromType<::Currency>())
            return v;
        if (id == QMetaType::Bool)
            return QVariant::fromValue(::Currency::fromInt(v.toBool() ? 1 : 0));
        if (IsIntegerVariant(v)) {
            try {
                return QVariant::fromValue(::Currency::fromInt(v.toLongLong()));
            } catch (const std::overflow_error&) {
                ConvertError(v.toString(), "currency");   // beyond the money's range
            }
        }
        double r = 0;
        // Kept for the error message: the number as formatted, or the text as it was typed.
        QString text;
        if (IsNumberVariant(v)) {
            r = v.toDouble();
            text = DBFloatToStr(r);
        } else {
            text = v.toString();
            if (text.trimmed().isEmpty())
                return VarNull();
            // Text that is not a number raises the float message; a number too large for money
            // raises the currency message further down.
            if (!DBStrToFloat(text, r))
                ConvertError(text, "float");
        }
        const std::optional<::Currency> c = CurrencyOfDouble(r);
        if (!c)
            ConvertError(text, "currency");
        return QVariant::fromValue(*c);
    }
    case TStorageKind::Bool: {
        if (id == QMetaType::Bool)
            return v;
        if (IsNumberVariant(v))
            return QVariant(VariantToDouble(v) != 0);
        const QString s = v.toString().trimmed();
        // An empty text must leave here, because every word starts with an empty string and would
        // match below.
        if (s.isEmpty())
            return VarNull();
        const QStringList texts = m_displayValues.split(QLatin1Char(';'));
        auto matches = [&](const QString& word) {
            // The input may be any beginning of the word, in any case: "t" and "TR" match True,
            // "truest" does not.
            return !word.isEmpty() && word.startsWith(s, Qt::CaseInsensitive);
        };
        // The field's own words are tried before the built-in ones, so with "No;Yes" the text "n"
        // gives true. If both words begin alike, as in "On;Off", the text "o" takes the first and
        // gives true.
        if (texts.size() >= 2 && matches(texts.at(0)))
            return QVariant(true);
        if (texts.size() >= 2 && matches(texts.at(1)))
            return QVariant(false);
        if (matches(QStringLiteral("True")) || matches(QStringLiteral("Yes")) || s == QLatin1String("1")
            || s == QLatin1String("-1"))
            return QVariant(true);
        if (matches(QStringLiteral("False")) || matches(QStringLiteral("No")) || s == QLatin1String("0"))
            return QVariant(false);
        ConvertError(s, "boolean");
    }
    case TStorageKind::DateTime: {
        QDateTime dt;
        if (IsDateVariant(v)) {
            dt = VariantToDateTime(v);
        } else if (IsNumberVariant(v)) {
            const double days = VariantToDouble(v);
            const std::optional<qint64> ms = DaysToStoredMs(days);
            if (!ms)
                ConvertError(DBFloatToStr(days), "datetime");
            dt = StoredMsToDateTime(*ms);
        } else {
            const QString s = v.toString();
            if (s.trimmed().isEmpty())
                return VarNull();
            // A time field tries the text as a bare time first. If that fails, a full date and
            // time is accepted too, and its date is dropped at the end.
            if (m_dataType == ftTime) {
                const QTime t = DBStrToTime(s);
                if (t.isValid())
                    return QVariant(t);
            }
            dt = DBStrToDateTime(s);
            if (!dt.isValid())
                ConvertError(s, "datetime");
        }
        // An invalid date passed in as a QDateTime, QDate or QTime becomes null instead of an
        // error; text that cannot be parsed has already raised.
        if (!dt.isValid())
            return VarNull();
        if (m_dataType == ftDate)
            return QVariant(dt.date());
        if (m_dataType == ftTime)
            return QVariant(dt.time());
        return QVariant(dt);
    }
    case TStorageKind::String: {
        QString s;
        // Numbers, money and dates use the same helpers as ValueToString, so a value copied into a
        // text field reads as it did in its source field.
        if (id == QMetaType::QString)
            s = v.toString();
        else if (id == QMetaType::Double || id == QMetaType::Float)
            s = DBFloatToStr(v.toDouble());
        else if (v.metaType() == QMetaType::fromType<::Currency>())
            s = CurrToStr(v.value<::Currency>());
        else if (id == QMetaType::Bool)
            s = v.toBool() ? QStringLiteral("True") : QStringLiteral("False");
        else if (id == QMetaType::QDate)
            s = DBDateToStr(v.toDate());
        else if (id == QMetaType::QTime)
            s = DBTimeToStr(v.toTime());
        else if (id == QMetaType::QDateTime)
            s = DBDateTimeToStr(v.toDateTime());
        else if (id == QMetaType::QByteArray)
            s = QString::fromUtf8(v.toByteArray());
        else
            s = v.toString();
        // Longer text is cut without an error: size 3 turns "abcd" into "abc". The size counts
        // UTF-16 units, and zero means no limit.
        if (m_size > 0 && IsStringType(m_dataType) && s.size() > m_size)
            s.truncate(m_size);
        return QVariant(s);
    }
    case TStorageKind::Bytes:
        if (id == QMetaType::QByteArray)
            return v;
        return QVariant(v.toString().toLatin1());
    case TStorageKind::None:
        break;
    }
    return v;
}

void TField::SetAsVariant(const QVariant& value)
{
    m_dataSet->WriteFieldValue(this, ConvertValue(value));
}

void TField::SetAsString(const QString& value)
{
    if (StorageKindOf(m_dataType) == TStorageKind::String) {
        // A negative slot means that a direct write is not possible now, and the value takes the
        // general route below. The same pattern serves all typed setters.
        const int slot = m_dataSet->DirectWriteSlot(this);
        if (slot >= 0) {
            QStringView text = value;
            // Repeats the cut made in ConvertValue, which this path bypasses; the two must stay
            // alike.
            if (m_size > 0 && IsStringType(m_dataType) && text.size() > m_size)
                text = text.left(m_size);
            m_dataSet->m_storage->SetString(slot, m_column, text);
            m_dataSet->AfterDirectWrite(this);
            return;
        }
    }
    // An empty text clears every field but a text field.
    if (value.isEmpty() && StorageKindOf(m_dataType) != TStorageKind::String) {
        Clear();
        return;
    }
    SetAsVariant(QVariant(value));
}

// The typed setters write straight into the storage when the field's type takes the value as it
// is; everything else goes through ConvertValue.

void TField::SetAsInteger(int value)
{
    SetAsLargeInt(value);
}

void TField::SetAsLargeInt(qint64 value)
{
    if (StorageKindOf(m_dataType) == TStorageKind::Int) {
        const int slot = m_dataSet->DirectWriteSlot(this);
        qint64 lo, hi;
        IntFieldRange(m_dataType, lo, hi);
        // A value out of range is not refused here but falls through to ConvertValue, which raises
        // the message with the allowed range.
        if (slot >= 0 && value >= lo && value <= hi) {
            m_dataSet->m_storage->SetInt(slot, m_column, value);
            m_dataSet->AfterDirectWrite(this);
            return;
        }
    }
    SetAsVariant(QVariant(qlonglong(value)));
}

void TField::SetAsFloat(double value)
{
    if (StorageKindOf(m_dataType) == TStorageKind::Float) {
        const int slot = m_dataSet->DirectWriteSlot(this);
        if (slot >= 0) {
            m_dataSet->m_storage->SetFloat(slot, m_column, value);
            m_dataSet->AfterDirectWrite(this);
            return;
        }
    }
    SetAsVariant(QVariant(value));
}

void TField::SetAsCurrency(::Currency value)
{
    if (StorageKindOf(m_dataType) == TStorageKind::Currency) {
        const int slot = m_dataSet->DirectWriteSlot(this);
        if (slot >= 0) {
            // Stored as the raw integer, which AsCurrency and AsFloat read back with fromRaw.
            m_dataSet->m_storage->SetInt(slot, m_column, value.raw());
            m_dataSet->AfterDirectWrite(this);
            return;
        }
    }
    SetAsVariant(QVariant::fromValue(value));
}

void TField::SetAsBoolean(bool value)
{
    if (StorageKindOf(m_dataType) == TStorageKind::Bool) {
        const int slot = m_dataSet->DirectWriteSlot(this);
        if (slot >= 0) {
            m_dataSet->m_storage->SetBool(slot, m_column, value);
            m_dataSet->AfterDirectWrite(this);
            return;
        }
    }
    SetAsVariant(QVariant(value));
}

void TField::SetAsBytes(const QByteArray& value)
{
    SetAsVariant(QVariant(value));
}

void TField::SetAsDateTime(const QDateTime& value)
{
    // An invalid date-time must not reach the storage as a number; it is written as null at the
    // end.
    if (value.isValid() && StorageKindOf(m_dataType) == TStorageKind::DateTime) {
        const int slot = m_dataSet->DirectWriteSlot(this);
        if (slot >= 0) {
            // Only the part that the field's type keeps is stored, just as ConvertValue cuts a
            // date-time down to its date or time.
            const qint64 ms = m_dataType == ftDate ? DateToStoredMs(value.date())
                            : m_dataType == ftTime ? TimeToStoredMs(value.time())
                                                   : DateTimeToStoredMs(value);
            m_dataSet->m_storage->SetInt(slot, m_column, ms);
            m_dataSet->AfterDirectWrite(this);
            return;
        }
    }
    SetAsVariant(value.isValid() ? QVariant(value) : VarNull());
}

void TField::SetText(const QString& text)
{
    // A handler takes over the write completely: unless it sets the value itself, the field stays
    // unchanged.
    if (OnSetText)
        OnSetText(this, text);
    else
        SetAsString(text);
}

void TField::Clear()
{
    // Null needs no conversion for any type, so ConvertValue is skipped.
    m_dataSet->WriteFieldValue(this, VarNull());
}

bool TField::CanModify() const
{
    if (m_readOnly || !m_dataSet->Active())
        return false;
    // Fields of any other kind answer false even when the dataset is active and the field is not
    // read-only.
    return m_kind == fkData || m_kind == fkInternalCalc;
}
