/*
 * Lays out the edit form of a curator on the Tr7EditForm base, with a date editor that can also
 * stand for no date.
 */
#include "refbooks/r7EditCuratorsUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QLineEdit>

TEditCuratorsForm::TEditCuratorsForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Куратор"))
{
    setObjectName(QStringLiteral("EditCuratorsForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("ФИО:"), EditName);
    CheckIsEnabled = new QCheckBox(this);
    CheckIsEnabled->setObjectName(QStringLiteral("CheckIsEnabled"));
    CheckIsEnabled->setText(QStringLiteral("Активен"));
    Fields()->addRow(QString(), CheckIsEnabled);
    EditDateDisabled = new QDateEdit(this);
    EditDateDisabled->setObjectName(QStringLiteral("EditDateDisabled"));
    EditDateDisabled->setToolTip(QStringLiteral("Дата активации/дезактивации"));
    Fields()->addRow(QStringLiteral("Дата:"), EditDateDisabled);
    EditID = AddIDField();
    // The least date stands for "none" and shows blank.
    EditDateDisabled->setMinimumDate(QDate(1899, 12, 30));
    // Qt shows this text only while the date equals the minimum, and an empty string would switch
    // the feature off, hence the single blank.
    EditDateDisabled->setSpecialValueText(QStringLiteral(" "));
    EditDateDisabled->setCalendarPopup(true);
}
