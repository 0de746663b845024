/*
 * Lays out the card of one contact type on the shared edit form: a name, an active flag without a
 * row label, and the ID field that the base class supplies.
 */
#include "clients/r7EditContactTypesUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

TEditContactTypesForm::TEditContactTypesForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Тип контактов"))
{
    setObjectName(QStringLiteral("EditContactTypesForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Наименование:"), EditName);
    CheckIsEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    CheckIsEnabled->setObjectName(QStringLiteral("CheckIsEnabled"));
    Fields()->addRow(QString(), CheckIsEnabled);
    EditID = AddIDField();
}
