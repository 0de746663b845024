/*
 * Builds the edit form of a user and switches the password box between masked and plain display.
 * The check box drives CheckShowPasswordClick, which the constructor also calls once itself; the
 * group combo is tied to the user-groups book last.
 */
#include "refbooks/r7EditUsersUnit.h"

#include "gui/kmComboEdit.h"
#include "refbooks/r7RefElementUserGroupsUnit.h"

#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

TEditUsersForm::TEditUsersForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Пользователь"))
{
    setObjectName(QStringLiteral("EditUsersForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Имя:"), EditName);
    EditINN = new QLineEdit(this);
    EditINN->setObjectName(QStringLiteral("EditINN"));
    Fields()->addRow(QStringLiteral("ИНН:"), EditINN);
    EditPassword = new QLineEdit(this);
    EditPassword->setObjectName(QStringLiteral("EditPassword"));
    Fields()->addRow(QStringLiteral("Пароль:"), EditPassword);
    CheckShowPassword = new QCheckBox(this);
    CheckShowPassword->setObjectName(QStringLiteral("CheckShowPassword"));
    CheckShowPassword->setText(QStringLiteral("Показать пароль"));
    Fields()->addRow(QString(), CheckShowPassword);
    EditID_USERS_GROUPS = new TkmComboEdit(this);
    EditID_USERS_GROUPS->setObjectName(QStringLiteral("EditID_USERS_GROUPS"));
    Fields()->addRow(QStringLiteral("Группа:"), EditID_USERS_GROUPS);
    EditIsEnabled = new QCheckBox(this);
    EditIsEnabled->setObjectName(QStringLiteral("EditIsEnabled"));
    EditIsEnabled->setText(QStringLiteral("Пользователь активен"));
    Fields()->addRow(QString(), EditIsEnabled);
    EditID = AddIDField();
    // 35 is the character code of "#", used in place of the style's default mask character.
    EditPassword->setStyleSheet(QStringLiteral("lineedit-password-character: 35"));
    connect(CheckShowPassword, &QCheckBox::toggled, this, &TEditUsersForm::CheckShowPasswordClick);
    // toggled fires only on a change, so the first state is applied by hand. Without this call the
    // password would be readable until the box was toggled twice.
    CheckShowPasswordClick();
    InitComboEdit<tr7RefElementUserGroups>(EditID_USERS_GROUPS);
}

// Only the display changes; the text of the edit stays the same.
void TEditUsersForm::CheckShowPasswordClick()
{
    EditPassword->setEchoMode(CheckShowPassword->isChecked() ? QLineEdit::Normal : QLineEdit::Password);
}
