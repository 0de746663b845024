/*
 * Ties the category rows to their forms: two methods name the edit dialog and the selection
 * window, and two copy NAME and ID between the row and the dialog.
 */
#include "settings_ui/r7RefElementGoodsGroupCatUnit.h"

#include "core/Variants.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "settings_ui/r7EditGoodsGroupsCatUnit.h"
#include "settings_ui/r7RefGoodsGroupsCatUnit.h"

#include <QLineEdit>

TRefEditFormClass Tr7RefElementGoodsGroupCat::GetEditFormClass()
{
    return RefEditFormClass<TEditGoodsGroupsCatForm>();
}

TRefSelectFormClass Tr7RefElementGoodsGroupCat::GetSelectFormClass()
{
    return RefSelectFormClass<tR7RefGoodsGroupsCatForm>();
}

// Form must be the dialog named by GetEditFormClass, as the cast's result is used directly.
void Tr7RefElementGoodsGroupCat::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditGoodsGroupsCatForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    // The column's own length replaces the fixed limit of 100 from the dialog's constructor.
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void Tr7RefElementGoodsGroupCat::OnSetValues(QDialog* Form, bool IsInserting)
{
    auto* f = qobject_cast<TEditGoodsGroupsCatForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
    // A new row starts from the current one's values: its global id is the database's to give.
    if (IsInserting)
        SetValue(QStringLiteral("ID_GLOBAL"), VarNull());
}
