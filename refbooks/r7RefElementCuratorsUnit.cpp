/*
 * Describes curators, which share the table ORGS with other organisations, to the reference book
 * framework. The query picks them by a mark that OnSetValues sets on each save, so a record
 * entered here shows up in this list. A missing closing date travels through the form as the date
 * box's minimum date.
 */
#include "refbooks/r7RefElementCuratorsUnit.h"

#include "core/Variants.h"
#include "core/kmVariants.h"
#include "refbooks/r7EditCuratorsUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7RefCuratorsUnit.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QLineEdit>

QString tr7RefElementCurators::SQLText()
{
    // The mark limits the list to curators; without it all organisations in the table would
    // appear.
    return QStringLiteral("select a.* from ORGS a where a.is_curator=1");
}

void tr7RefElementCurators::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass tr7RefElementCurators::GetEditFormClass()
{
    return RefEditFormClass<TEditCuratorsForm>();
}

TRefSelectFormClass tr7RefElementCurators::GetSelectFormClass()
{
    return RefSelectFormClass<tr7RefCuratorsForm>();
}

void tr7RefElementCurators::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditCuratorsForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    SetIsEnabledCheck(f->CheckIsEnabled, GetValue(QStringLiteral("ISDISABLED")));
    // A date box cannot be empty, so a Null date is shown as the box's minimum date, which
    // OnSetValues turns back into Null.
    const QDate date = AsDateTime(QStringLiteral("DATE_DISABLED")).date();
    f->EditDateDisabled->setDate(date.isValid() ? date : f->EditDateDisabled->minimumDate());
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementCurators::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditCuratorsForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    // Written on every save: a new row without the mark would not be found by SQLText.
    SetValue(QStringLiteral("IS_CURATOR"), 1);
    SetValue(QStringLiteral("ISDISABLED"), IsDisabledValue(f->CheckIsEnabled));
    // The minimum date means no date. Any other day is saved as the start of that day, so 5 March
    // becomes 5 March 00:00.
    const QDate date = f->EditDateDisabled->date();
    SetValue(QStringLiteral("DATE_DISABLED"),
             date == f->EditDateDisabled->minimumDate() ? VarNull() : AsVarNull_DT(date.startOfDay()));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}
