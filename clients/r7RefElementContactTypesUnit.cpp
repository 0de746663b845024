/*
 * Copies a contact type between its element values and the edit form, and tells the framework
 * which edit and list windows belong to it.
 */
#include "clients/r7RefElementContactTypesUnit.h"

#include "clients/r7EditContactTypesUnit.h"
#include "clients/r7RefContactTypesUnit.h"

#include <QCheckBox>
#include <QLineEdit>

void tr7RefElementContactTypes::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass tr7RefElementContactTypes::GetEditFormClass()
{
    return RefEditFormClass<TEditContactTypesForm>();
}

TRefSelectFormClass tr7RefElementContactTypes::GetSelectFormClass()
{
    return RefSelectFormClass<tr7RefContactTypesForm>();
}

void tr7RefElementContactTypes::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditContactTypesForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    // SetIsEnabledCheck here and IsDisabledValue in OnSetValues are a pair: the box shows
    // "enabled" while the column stores "disabled", so they must be changed together.
    SetIsEnabledCheck(f->CheckIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementContactTypes::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditContactTypesForm*>(Form);
    // The name is stored as typed; an empty box gives an empty string, not Null.
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->CheckIsEnabled));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}
