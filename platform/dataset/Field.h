// A field: one column of a dataset, read and written for the dataset's current record.
//
// One class serves every field type; the type decides the conversions (the platform's rules:
// a float read as an integer is rounded, a string read as a Boolean is true when it starts with
// T or Y, a null reads as 0, False, an empty text or a null date). Values travel as Variants:
// integers as int (qlonglong for 64-bit types), floats as double, money (ftCurrency, ftBCD) as
// Currency, dates as QDate, times as QTime, date-times as QDateTime, texts as QString, blobs as
// QByteArray, a null as VarNull().
#ifndef PLATFORM_DATASET_FIELD_H
#define PLATFORM_DATASET_FIELD_H

#include "core/Currency.h"
#include "platform/dataset/DBTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QVariant>
#include <functional>

class TDataSet;
class TField;

using TFieldNotifyEvent = std::function<void(TField* Sender)>;
using TFieldGetTextEvent = std::function<void(TField* Sender, QString& Text, bool DisplayText)>;
using TFieldSetTextEvent = std::function<void(TField* Sender, const QString& Text)>;

class TField
{
public:
    TField(TDataSet* dataSet, const QString& fieldName, TFieldType dataType, int size = 0,
           TFieldKind kind = fkData);
    TField(const TField&) = delete;
    TField& operator=(const TField&) = delete;

    TDataSet* DataSet() const { return m_dataSet; }
    const QString& FieldName() const { return m_fieldName; }
    void SetFieldName(const QString& name);
    TFieldType DataType() const { return m_dataType; }
    TFieldKind FieldKind() const { return m_kind; }
    void SetFieldKind(TFieldKind kind);
    bool IsDataField() const { return m_kind == fkData || m_kind == fkInternalCalc; }
    bool Calculated() const { return m_kind == fkCalculated || m_kind == fkLookup; }
    bool Lookup() const { return m_kind == fkLookup; }
    // Position in the dataset's field list (0-based).
    int Index() const;
    // 1-based number of a stored field, 0 for calculated ones.
    int FieldNo() const { return m_column >= 0 ? m_column + 1 : 0; }

    int Size() const { return m_size; }
    void SetSize(int size);
    int Precision() const { return m_precision; }
    void SetPrecision(int precision) { m_precision = precision; }
    bool Required() const { return m_required; }
    void SetRequired(bool required) { m_required = required; }
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly) { m_readOnly = readOnly; }
    bool Visible() const { return m_visible; }
    void SetVisible(bool visible);
    // DisplayLabel falls back to the field name.
    QString DisplayLabel() const { return m_displayLabel.isEmpty() ? m_fieldName : m_displayLabel; }
    void SetDisplayLabel(const QString& label);
    QString DisplayName() const { return DisplayLabel(); }
    const QString& DisplayFormat() const { return m_displayFormat; }
    void SetDisplayFormat(const QString& format);
    const QString& EditFormat() const { return m_editFormat; }
    void SetEditFormat(const QString& format) { m_editFormat = format; }
    // Characters a grid column shows (0: from the size and type).
    int DisplayWidth() const;
    void SetDisplayWidth(int width);
    Qt::Alignment Alignment() const;
    void SetAlignment(Qt::Alignment alignment);
    // Float fields shown as money.
    bool Currency() const { return m_currency; }
    void SetCurrency(bool currency);
    // Boolean texts "True;False" (a field may set e.g. "Да;Нет").
    QString DisplayValues() const { return m_displayValues; }
    void SetDisplayValues(const QString& values);
    qint64 Tag = 0;

    // Lookup fields: the value of LookupResultField in LookupDataSet's record whose
    // LookupKeyFields equal this dataset's KeyFields.
    TDataSet* LookupDataSet = nullptr;
    QString LookupKeyFields;
    QString LookupResultField;
    QString KeyFields;

    TFieldNotifyEvent OnChange;
    TFieldNotifyEvent OnValidate;
    TFieldGetTextEvent OnGetText;
    TFieldSetTextEvent OnSetText;

    // Value of the current record.
    bool IsNull() const;
    QVariant AsVariant() const;
    QVariant Value() const { return AsVariant(); }
    QString AsString() const;
    int AsInteger() const;
    qint64 AsLargeInt() const;
    double AsFloat() const;
    ::Currency AsCurrency() const;
    bool AsBoolean() const;
    // A null QDateTime for null.
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    // Text for display (OnGetText, else DisplayFormat) and for editing (OnGetText, else EditFormat).
    QString DisplayText() const;
    QString Text() const;
    // Value before the changes of the change log (the stored value while editing).
    QVariant OldValue() const;

    void SetAsVariant(const QVariant& value);
    void SetValue(const QVariant& value) { SetAsVariant(value); }
    void SetAsString(const QString& value);
    void SetAsInteger(int value);
    void SetAsLargeInt(qint64 value);
    void SetAsFloat(double value);
    void SetAsCurrency(::Currency value);
    void SetAsBoolean(bool value);
    void SetAsDateTime(const QDateTime& value);
    void SetAsBytes(const QByteArray& value);
    // Through OnSetText when assigned, else as AsString.
    void SetText(const QString& text);
    void Clear();
    // Whether the field can be written now.
    bool CanModify() const;

    // Converts a Variant to this field's value type (VarNull() for null input); throws on
    // values that do not convert.
    QVariant ConvertValue(const QVariant& value) const;
    // The text of a value of this field's type as AsString gives it.
    QString ValueToString(const QVariant& value) const;
    QString ValueToDisplayText(const QVariant& value) const;

private:
    friend class TDataSet;

    [[noreturn]] void ConvertError(const QString& text, const char* target) const;
    QString FormatValue(const QVariant& value, const QString& format, bool display) const;
    QVariant FromStorage(int slot) const;

    TDataSet* m_dataSet;
    QString m_fieldName;
    TFieldType m_dataType;
    TFieldKind m_kind;
    int m_size;
    int m_precision = 0;
    int m_column = -1;       // storage column of a data field while open
    int m_displayWidth = 0;
    bool m_required = false;
    bool m_readOnly = false;
    bool m_visible = true;
    bool m_currency = false;
    bool m_alignmentSet = false;
    Qt::Alignment m_alignment;
    QString m_displayLabel;
    QString m_displayFormat;
    QString m_editFormat;
    QString m_displayValues;
};

#endif // PLATFORM_DATASET_FIELD_H
