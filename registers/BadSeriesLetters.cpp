/*
 * Connects the letters table to the reference-book framework: it supplies the list query, names
 * the edit and selection forms, and moves field values between the record and the edit dialog.
 * OnGetValues fills the dialog and OnSetValues takes the values back, so the two must stay mirror
 * images. Both expect the form class that GetEditFormClass returns.
 */
#include "registers/BadSeriesLetters.h"

#include "core/Variants.h"
#include "registers/BadSeriesLettersEdit.h"
#include "registers/BadSeriesLettersForm.h"
#include "refbooks/r7RefUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPlainTextEdit>

QString tr7RefElementLabLetters::SQLText()
{
    // The computed organ_type_name column feeds the "Орган" column of the letters grid. The
    // closing condition is true for every row, so more conditions can follow it with "and".
    return QStringLiteral("select a.*,(") + OrganTypeCaseSQL(QStringLiteral("a.organ_type"))
           + QStringLiteral(") as organ_type_name from ") + TableName() + QStringLiteral(" a  where 1=1");
}

TRefEditFormClass tr7RefElementLabLetters::GetEditFormClass()
{
    return RefEditFormClass<TEditLabLettersForm>();
}

TRefSelectFormClass tr7RefElementLabLetters::GetSelectFormClass()
{
    return RefSelectFormClass<tR7RefLabLettersForm>();
}

void tr7RefElementLabLetters::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditLabLettersForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    f->SetDate(f->EditDateDOc, AsDateTime(QStringLiteral("DATE_DOC")).date());
    f->SetDate(f->EditDateReg, AsDateTime(QStringLiteral("DATE_REG")).date());
    f->EditDescr->setPlainText(AsString(QStringLiteral("DESCR")));
    f->EditCODE->setText(AsString(QStringLiteral("CODE")));
    SetColumnMaxLength(f->EditCODE, TableName(), QStringLiteral("CODE"));
    const QVariant type = GetValue(QStringLiteral("ORGAN_TYPE"));
    // Stored types count from 1 and combo items from 0: type 3 selects item 2. Null, 0 or a number
    // past the last item leaves nothing selected.
    const int index = VarIsClear(type) ? -1 : type.toInt() - 1;
    f->EditOrganType->setCurrentIndex(index >= 0 && index < f->EditOrganType->count() ? index : -1);
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementLabLetters::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditLabLettersForm*>(Form);
    // Used for DESCR and CODE, whose empty text is stored as Null; NAME is passed on as typed.
    const auto textOrNull = [](const QString& text) { return text.isEmpty() ? VarNull() : QVariant(text); };
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("DATE_DOC"), f->DateValue(f->EditDateDOc));
    SetValue(QStringLiteral("DATE_REG"), f->DateValue(f->EditDateReg));
    // Reverses the shift made in OnGetValues: item 2 is stored as 3. With nothing selected the
    // index is -1, so 0 is stored, which is read back as no selection.
    SetValue(QStringLiteral("ORGAN_TYPE"), f->EditOrganType->currentIndex() + 1);
    SetValue(QStringLiteral("DESCR"), textOrNull(f->EditDescr->toPlainText()));
    SetValue(QStringLiteral("CODE"), textOrNull(f->EditCODE->text()));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}
