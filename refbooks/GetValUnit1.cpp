/*
 * Edits one number as free text in a right-aligned line edit. SetValue formats a number into the
 * edit, and ReadNumber does the way back for both Value and CanAccept, which differ in the number
 * of decimals they let through. Nothing is checked while typing; CanAccept judges the text when
 * the form is to close.
 */
#include "refbooks/GetValUnit1.h"

#include "gui/kmShowHintUnit.h"
#include "platform/dataset/DBValues.h"

#include <QLineEdit>
#include <QLocale>
#include <QVBoxLayout>

TGetVal1Form::TGetVal1Form(QWidget* Owner) : TGetValBaseForm(Owner)
{
    setObjectName(QStringLiteral("GetVal1Form"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    EditValue = new QLineEdit(this);
    EditValue->setObjectName(QStringLiteral("EditValue"));
    EditValue->setAlignment(Qt::AlignRight);
    layout->addWidget(EditValue);
    WatchKeys(this);
}

bool TGetVal1Form::ReadNumber(const QString& Text, int Decimals, double& Value)
{
    QString t = Text.trimmed();
    t.remove(u' ').remove(QChar(0x00A0));
    Value = 0;
    if (t.isEmpty())
        return true;
    for (const QChar c : t)
        if (!c.isDigit() && c != u',' && c != u'.' && c != u'-' && c != u'+')
            return false;
    if (!DBStrToFloat(t, Value))
        return false;
    // Counts the decimals as typed, trailing zeros included: "1 234,50" is "1234,50" by now, the
    // separator stands at 4, and 7 - 4 - 1 gives 2. A text without a separator passes with point
    // -1.
    const qsizetype point = qMax(t.indexOf(u','), t.indexOf(u'.'));
    return point < 0 || t.size() - point - 1 <= Decimals;
}

double TGetVal1Form::Value() const
{
    double value = 0;
    // Reads with the loose limit of 18, so a text over the set decimals still yields its number.
    return ReadNumber(EditValue->text(), 18, value) ? value : 0;
}

void TGetVal1Form::SetValue(double Value)
{
    // Rounds to four decimals first, so 0.00004 becomes 0 and shows empty.
    const double rounded = qRound64(Value * 10000) / 10000.0;
    if (rounded == 0) {
        EditValue->setText(QString());
        return;
    }
    const QLocale locale;
    QString text = locale.toString(rounded, 'f', 4);
    text.remove(locale.groupSeparator());
    // The decimal separator ends the zero stripping in time: "100,0000" shrinks to "100,", then
    // loses the separator and keeps the zeros of 100.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(locale.decimalPoint()))
        text.chop(locale.decimalPoint().size());
    EditValue->setText(text);
}

bool TGetVal1Form::CanAccept()
{
    double value = 0;
    if (ReadNumber(EditValue->text(), FDecimals, value))
        return true;
    const QString text = EditValue->text().trimmed();
    CreateHintW(FDecimals == 0 ? QStringLiteral("«%1» — не целое число. Введите целое число или нажмите Esc, чтобы оставить прежнее значение.").arg(text)
                               : QStringLiteral("«%1» — не число. Введите число (не больше %2 знаков после запятой) или нажмите Esc, "
                                                "чтобы оставить прежнее значение.")
                                     .arg(text)
                                     .arg(FDecimals),
                QStringLiteral("Неверное значение"));
    EditValue->setFocus();
    EditValue->selectAll();
    return false;
}

QWidget* TGetVal1Form::SizeContent()
{
    return EditValue;
}

void TGetVal1Form::showEvent(QShowEvent* e)
{
    TGetValBaseForm::showEvent(e);
    EditValue->setFocus();
}

void TGetVal1Form::PlaceCaret()
{
    if (seltext)
        EditValue->selectAll();
    else
        EditValue->setCursorPosition(int(EditValue->text().size()));
}
