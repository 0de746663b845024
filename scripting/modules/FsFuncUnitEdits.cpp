/*
 * Keeps the values of script form edits as text and converts them on demand. The text is the
 * single store: the setters format a value into it, and the getters and IsValid parse it again
 * through number(), so typed and assigned values follow the same rules.
 */
#include "scripting/modules/FsFuncUnitEdits.h"

#include <QAction>
#include <cmath>

namespace {

// An owner that is null or no widget gives null, and the edit then starts without a parent.
QWidget* ownerWidget(QObject* owner) { return qobject_cast<QWidget*>(owner); }

} // namespace

TJvValidateEdit::TJvValidateEdit(QObject* owner) : QLineEdit(ownerWidget(owner)) {}

bool TJvValidateEdit::number(double& value) const
{
    QString text = this->text().trimmed();
    // In the percent format "12,5%" loses its sign, then the comma becomes a point, and 12.5 is
    // read.
    if (DisplayFormat == JvValidate::dfPercent && text.endsWith(u'%'))
        text.chop(1);
    text.replace(u',', u'.');
    bool ok = false;
    // Whole-number formats refuse decimals: "12,5" gives false.
    if (DisplayFormat == JvValidate::dfInteger || DisplayFormat == JvValidate::dfYear) {
        value = double(text.toLongLong(&ok));
    } else {
        value = text.toDouble(&ok);
        ok = ok && std::isfinite(value);
    }
    return ok;
}

bool TJvValidateEdit::IsValid() const
{
    switch (DisplayFormat) {
    case JvValidate::dfCurrency:
    case JvValidate::dfFloat:
    case JvValidate::dfInteger:
    case JvValidate::dfPercent:
    case JvValidate::dfScientific:
    case JvValidate::dfYear: {
        double value = 0;
        if (!number(value))
            return false;
        // Both bounds are inclusive and count only with their flag set.
        return !(HasMinValue && value < MinValue) && !(HasMaxValue && value > MaxValue);
    }
    default:
        return true;
    }
}

qint64 TJvValidateEdit::AsInteger() const
{
    double value = 0;
    // Halves round away from zero: 2.5 gives 3.
    return number(value) ? qint64(std::llround(value)) : 0;
}

void TJvValidateEdit::SetAsInteger(qint64 Value) { setText(QString::number(Value)); }

double TJvValidateEdit::AsFloat() const
{
    double value = 0;
    return number(value) ? value : 0.0;
}

void TJvValidateEdit::SetAsFloat(double Value)
{
    // With two places 1234.5 becomes "1234.50"; with none set, up to 15 significant digits appear.
    setText(DecimalPlaces > 0 ? QString::number(Value, 'f', DecimalPlaces) : QString::number(Value, 'g', 15));
}

double TJvValidateEdit::AsCurrency() const { return std::round(AsFloat() * 10000.0) / 10000.0; }

void TJvValidateEdit::SetAsCurrency(double Value) { SetAsFloat(std::round(Value * 10000.0) / 10000.0); }

TJvComboEdit::TJvComboEdit(QObject* owner) : QLineEdit(ownerWidget(owner))
{
    addAction(new QAction(QStringLiteral("…"), this), QLineEdit::TrailingPosition);
}

QDateTime TJvDateEdit::Date() const
{
    const QDate d = QDate::fromString(text().trimmed(), QStringLiteral("dd.MM.yyyy"));
    // A date is given at midnight; SetDate drops the time of day.
    return d.isValid() ? QDateTime(d, QTime(0, 0)) : QDateTime();
}

void TJvDateEdit::SetDate(const QDateTime& Value)
{
    setText(Value.isValid() ? Value.date().toString(QStringLiteral("dd.MM.yyyy")) : QString());
}
