/*
 * Serves two levels of records: a currency with its card, and the dated rates below it with a
 * smaller window. The methods ending in Detail work on the current rate through the Detail
 * accessors, the others on the currency itself. Each level has its own pair of loading and storing
 * methods, and both members of a pair must use the same window class.
 */
#include "refbooks/r7RefElementValutesUnit.h"

#include "core/kmVariants.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7EditValuteRateUnit.h"
#include "refbooks/r7EditValuteUnit.h"
#include "refbooks/r7RefValutesUnit.h"

#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPlainTextEdit>

QString tr7RefElementValutes::SQLTextDetail()
{
    // The parameter id_master carries the currency's id, so only that currency's rates are read.
    // The rows come in no set order, as the select has no order by.
    return QStringLiteral("select *  from valuta_rate where id_valuta = :id_master");
}

TRefEditFormClass tr7RefElementValutes::GetEditFormClass()
{
    return RefEditFormClass<TEditValuteForm>();
}

TRefSelectFormClass tr7RefElementValutes::GetSelectFormClass()
{
    return RefSelectFormClass<tR7RefValutesForm>();
}

void tr7RefElementValutes::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditValuteForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    f->EditSmallName->setText(AsString(QStringLiteral("SMALLNAME")));
    // Only the line edits get a length limit; a QPlainTextEdit such as EditComment has no maximum
    // length property.
    for (const auto& [edit, column] : {std::pair{f->EditName, "NAME"}, std::pair{f->EditSmallName, "SMALLNAME"}})
        SetColumnMaxLength(edit, TableName(), QString::fromLatin1(column));
    f->EditComment->setPlainText(AsString(QStringLiteral("COMMENT")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void tr7RefElementValutes::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditValuteForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("COMMENT"), AsVarNull_String(f->EditComment->toPlainText()));
    SetValue(QStringLiteral("SMALLNAME"), AsVarNull_String(f->EditSmallName->text()));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}

TRefEditFormClass tr7RefElementValutes::GetEditFormClassDetail()
{
    return RefEditFormClass<TEditValuteRateForm>();
}

void tr7RefElementValutes::OnGetValuesDetail(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditValuteRateForm*>(Form);
    // A QDoubleSpinBox rounds to its number of decimals and keeps within its range, so the form's
    // settings decide how precisely a rate is shown and stored again.
    f->EditRate->setValue(DetailAsDouble(QStringLiteral("RATE")));
    // A rate without a valid date, such as a new one still empty, starts with today's date; saving
    // the window then stores that date.
    const QDate date = DetailAsDateTime(QStringLiteral("FIRSTDATE")).date();
    f->EditDate->setDate(date.isValid() ? date : QDate::currentDate());
}

void tr7RefElementValutes::OnSetValuesDetail(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditValuteRateForm*>(Form);
    SetValueDetail(QStringLiteral("RATE"), f->EditRate->value());
    SetValueDetail(QStringLiteral("FIRSTDATE"), f->EditDate->date());
}
