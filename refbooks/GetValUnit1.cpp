#include "refbooks/GetValUnit1.h"

#include <QDoubleValidator>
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
    auto* validator = new QDoubleValidator(EditValue);
    validator->setDecimals(4);
    validator->setNotation(QDoubleValidator::StandardNotation);
    EditValue->setValidator(validator);
    layout->addWidget(EditValue);
    WatchKeys(this);
}

double TGetVal1Form::Value() const
{
    const QString text = EditValue->text().trimmed();
    bool ok = false;
    const double value = QLocale().toDouble(text, &ok);
    return ok ? value : QString(text).replace(u',', u'.').toDouble();
}

void TGetVal1Form::SetValue(double Value)
{
    const double rounded = qRound64(Value * 10000) / 10000.0;
    if (rounded == 0) {
        EditValue->setText(QString());
        return;
    }
    const QLocale locale;
    QString text = locale.toString(rounded, 'f', 4);
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(locale.decimalPoint()))
        text.chop(locale.decimalPoint().size());
    EditValue->setText(text);
}

QWidget* TGetVal1Form::SizeContent()
{
    return EditValue;
}

void TGetVal1Form::showEvent(QShowEvent* e)
{
    TGetValBaseForm::showEvent(e);
    EditValue->setFocus();
    if (seltext)
        EditValue->selectAll();
    else
        EditValue->setCursorPosition(int(EditValue->text().size()));
}
