/*
 * Lays out the manager's card on the shared edit form: full name, active flag, a date that may
 * stay empty, and the ID field from the base class.
 */
#include "clients/r7EditManagersUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>

TEditManagersForm::TEditManagersForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Менеджер"))
{
    setObjectName(QStringLiteral("EditManagersForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("ФИО:"), EditName);
    CheckIsEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    CheckIsEnabled->setObjectName(QStringLiteral("CheckIsEnabled"));
    Fields()->addRow(QString(), CheckIsEnabled);
    EditDateDisabled = new QDateEdit(this);
    EditDateDisabled->setObjectName(QStringLiteral("EditDateDisabled"));
    EditDateDisabled->setToolTip(QStringLiteral("Дата активации/дезактивации"));
    // The least date stands for "none" and shows blank.
    EditDateDisabled->setMinimumDate(QDate(1899, 12, 30));
    // Qt shows this text in place of the minimum date. It must be a blank, since an empty string
    // turns the feature off and the minimum date itself would show.
    EditDateDisabled->setSpecialValueText(QStringLiteral(" "));
    EditDateDisabled->setCalendarPopup(true);
    Fields()->addRow(QStringLiteral("Дата:"), EditDateDisabled);
    EditID = AddIDField();
}
