/*
 * Builds the dialog for a counterparty group's name and id, leaving the title, form rows and id
 * box to the Tr7EditForm base.
 */
#include "refbooks/r7EditOrgGroupsUnit.h"

#include <QFormLayout>
#include <QLineEdit>

TEditOrgGroupsForm::TEditOrgGroupsForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Группа контрагентов"))
{
    setObjectName(QStringLiteral("EditOrgGroupsForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Наименование:"), EditName);
    EditID = AddIDField();
}
