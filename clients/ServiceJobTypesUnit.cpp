/*
 * Connects the service types table with its edit form and its list window. The element names both
 * classes, so generic reference book code can create them, and it carries values between the
 * record and the form: OnGetValues fills the form, OnSetValues takes the edits back. Both expect
 * the form class that GetEditFormClass returns.
 */
#include "clients/ServiceJobTypesUnit.h"

#include "core/kmVariants.h"

#include <QAction>
#include <QCheckBox>
#include <QFormLayout>
#include <QLineEdit>

void tr7RefElementServiceJobTypes::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass tr7RefElementServiceJobTypes::GetEditFormClass() { return RefEditFormClass<TEditServiceJobTypesForm>(); }
TRefSelectFormClass tr7RefElementServiceJobTypes::GetSelectFormClass()
{
    return RefSelectFormClass<tr7RefServiceJobTypesForm>();
}

void tr7RefElementServiceJobTypes::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditServiceJobTypesForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    // Limits typing to the length of the NAME column.
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    // The box says "active" while the column says "disabled", so the two helpers here and in
    // OnSetValues turn the meaning round.
    SetIsEnabledCheck(f->CheckIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementServiceJobTypes::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditServiceJobTypesForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->CheckIsEnabled));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}

TEditServiceJobTypesForm::TEditServiceJobTypesForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Тип услуги"))
{
    setObjectName(QStringLiteral("EditServiceJobTypesForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Название:"), EditName);
    CheckIsEnabled = new QCheckBox(QStringLiteral("Активен"), this);
    CheckIsEnabled->setObjectName(QStringLiteral("CheckIsEnabled"));
    Fields()->addRow(QString(), CheckIsEnabled);
    EditID = AddIDField();
}

// The base creates the actions' initial state first, and the settings here are laid over it.
// Adding, changing and deleting are switched on without a rights check, and the join action is
// shown just when it is enabled.
void tr7RefServiceJobTypesForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Виды услуг"));
    for (QAction* action : {ActionAdd, ActionUpdate, ActionDelete}) {
        action->setEnabled(true);
        action->setVisible(true);
    }
    ActionJoin->setVisible(ActionJoin->isEnabled());
}

TkmRefElementClass tr7RefServiceJobTypesForm::GetElementClass()
{
    return &tr7RefElementServiceJobTypes::staticMetaObject;
}
