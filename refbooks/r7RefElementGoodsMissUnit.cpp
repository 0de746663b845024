/*
 * Describes the excluded goods names to the reference book framework and passes the name and ID
 * between the record and the edit form. The rest, including the list query, is left to the base
 * class.
 */
#include "refbooks/r7RefElementGoodsMissUnit.h"

#include "refbooks/r7EditGoodsMissUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QLineEdit>

TRefEditFormClass Tr7RefElementGoodsMiss::GetEditFormClass()
{
    return RefEditFormClass<TEditGoodsMissForm>();
}

// Form must be a TEditGoodsMissForm, the class given by GetEditFormClass.
void Tr7RefElementGoodsMiss::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditGoodsMissForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void Tr7RefElementGoodsMiss::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditGoodsMissForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}
