/*
 * Presents the rows marked is_agent=1 as a book of managers. SQLText selects by that mark and
 * OnSetValues sets it, so the two must agree; OnGetValues and OnSetValues mirror each other field
 * by field.
 */
#include "clients/r7RefElementManagersUnit.h"

#include "clients/r7EditManagersUnit.h"
#include "clients/r7RefManagersUnit.h"
#include "core/Variants.h"
#include "core/kmVariants.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

QString tr7RefElementManagers::SQLText()
{
    return QStringLiteral("select a.* from ") + TableName() + QStringLiteral(" a where a.is_agent=1");
}

void tr7RefElementManagers::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass tr7RefElementManagers::GetEditFormClass()
{
    return RefEditFormClass<TEditManagersForm>();
}

TRefSelectFormClass tr7RefElementManagers::GetSelectFormClass()
{
    return RefSelectFormClass<tr7RefManagersForm>();
}

void tr7RefElementManagers::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditManagersForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    SetIsEnabledCheck(f->CheckIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    const QDate date = IsNull(QStringLiteral("DATE_DISABLED")) ? QDate() : AsDateTime(QStringLiteral("DATE_DISABLED")).date();
    // A QDateEdit cannot be empty, so its minimum date stands for "not disabled on any date".
    f->EditDateDisabled->setDate(date.isValid() ? date : f->EditDateDisabled->minimumDate());
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementManagers::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditManagersForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    // Without this mark a newly added manager would not be selected by SQLText.
    SetValue(QStringLiteral("IS_AGENT"), 1);
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->CheckIsEnabled));
    const QDate date = f->EditDateDisabled->date();
    // Reverses the convention of OnGetValues: the minimum date becomes Null, and another date is
    // stored as the start of that day.
    SetValue(QStringLiteral("DATE_DISABLED"),
             date == f->EditDateDisabled->minimumDate() ? VarNull() : AsVarNull_DT(date.startOfDay()));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}
