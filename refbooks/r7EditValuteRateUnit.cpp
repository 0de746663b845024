/*
 * Builds the edit form of a currency rate, with a number box for the rate and a date box with a
 * pop-up calendar.
 */
#include "refbooks/r7EditValuteRateUnit.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLineEdit>

TEditValuteRateForm::TEditValuteRateForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Курс валюты"))
{
    setObjectName(QStringLiteral("EditValuteRateForm"));
    EditRate = new QDoubleSpinBox(this);
    EditRate->setObjectName(QStringLiteral("EditRate"));
    Fields()->addRow(QStringLiteral("Курс к национальной валюте:"), EditRate);
    // Four decimals replace the default two: 0.01234 is kept as 0.0123, not 0.01.
    EditRate->setDecimals(4);
    // The default maximum of 99.99 would clamp larger rates.
    EditRate->setRange(0, 1e12);
    EditDate = new QDateEdit(this);
    EditDate->setCalendarPopup(true);
    EditDate->setObjectName(QStringLiteral("EditDate"));
    Fields()->addRow(QStringLiteral("Дата регистрации:"), EditDate);
}
