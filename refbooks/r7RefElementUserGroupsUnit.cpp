/*
 * Loads and stores the card of a user group and completes the insertion of a new one. The card's
 * two boxes stand for ISDISABLED, which is stored inverted, and ADMINS, which the users' select
 * reads through its join. Inserting a group also sets up its rights, by way of OnAfterInsertTr.
 */
#include "refbooks/r7RefElementUserGroupsUnit.h"

#include "core/kmVariants.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7EditUserGroupsUnit.h"
#include "refbooks/r7RefUserGroupsUnit.h"
#include "shell/PoliciesUnit.h"

#include <QCheckBox>
#include <QLineEdit>

void tr7RefElementUserGroups::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass tr7RefElementUserGroups::GetEditFormClass()
{
    return RefEditFormClass<TEditUserGroupsForm>();
}

TRefSelectFormClass tr7RefElementUserGroups::GetSelectFormClass()
{
    return RefSelectFormClass<Tr7RefUserGroupsForm>();
}

void tr7RefElementUserGroups::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditUserGroupsForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    SetIsEnabledCheck(f->EditIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    f->CheckAdmins->setChecked(AsInteger(QStringLiteral("ADMINS")) != 0);
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementUserGroups::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditUserGroupsForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->EditIsEnabled));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
    // Stored as 1 or 0; on loading, any value other than 0 ticks the box.
    SetValue(QStringLiteral("ADMINS"), f->CheckAdmins->isChecked() ? 1 : 0);
}

void tr7RefElementUserGroups::OnAfterInsertTr(TFbTransaction& Tr)
{
    // The base class's work after an insert comes first. The rights are then denied through the
    // same Tr, so the new group and its denials are committed or rolled back together.
    TkmRefElement::OnAfterInsertTr(Tr);
    DenyAllRights(Tr, AsInt64(QStringLiteral("ID")));
}
