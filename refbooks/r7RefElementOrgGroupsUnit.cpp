/*
 * Moves one row of ORGS_GROUPS between the record and its card. GetEditFormClass names the window
 * class whose fields OnGetValues fills from the record and OnSetValues writes back, so the three
 * must change together.
 */
#include "refbooks/r7RefElementOrgGroupsUnit.h"

#include "core/kmVariants.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7EditOrgGroupsUnit.h"
#include "refbooks/r7RefOrgGroupsUnit.h"

#include <QLineEdit>

TRefEditFormClass tr7RefElementOrgGroups::GetEditFormClass()
{
    return RefEditFormClass<TEditOrgGroupsForm>();
}

TRefSelectFormClass tr7RefElementOrgGroups::GetSelectFormClass()
{
    return RefSelectFormClass<tR7RefOrgGroupsForm>();
}

void tr7RefElementOrgGroups::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditOrgGroupsForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementOrgGroups::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditOrgGroupsForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    // The id goes through IDFieldValue instead of being stored as plain text, as in the producers'
    // and currencies' cards.
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}
