/*
 * Builds the edit form of a user group: a name, two check boxes and the code field of the base
 * form. The constructor only lays them out and connects no signals.
 */
#include "refbooks/r7EditUserGroupsUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

TEditUserGroupsForm::TEditUserGroupsForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Группа пользователей"))
{
    setObjectName(QStringLiteral("EditUserGroupsForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Наименование:"), EditName);
    EditIsEnabled = new QCheckBox(this);
    EditIsEnabled->setObjectName(QStringLiteral("EditIsEnabled"));
    EditIsEnabled->setText(QStringLiteral("Группа активна"));
    Fields()->addRow(QString(), EditIsEnabled);
    // Both boxes start unchecked, so a new form shows neither an active group nor administrator
    // rights.
    CheckAdmins = new QCheckBox(this);
    CheckAdmins->setObjectName(QStringLiteral("CheckAdmins"));
    CheckAdmins->setText(QStringLiteral("У группы права администраторов"));
    Fields()->addRow(QString(), CheckAdmins);
    EditID = AddIDField();
}
