/*
 * Keeps "no date" and "no choice" out of the callers' way: a blank date box reads as an invalid
 * QDate, and a combo edit without an element as id 0.
 */
#include "clients/ServiceJobControls.h"

#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"

#include <QDateEdit>

namespace {

const QDate noServiceJobDate(1899, 12, 30);

} // namespace

QDateEdit* ServiceJobDateEdit(QWidget* Parent, const char* Name)
{
    auto* edit = new QDateEdit(Parent);
    edit->setObjectName(QString::fromLatin1(Name));
    edit->setMinimumDate(noServiceJobDate);  // the least date shows blank and stands for none
    edit->setSpecialValueText(QStringLiteral(" "));
    edit->setCalendarPopup(true);
    edit->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    // Needed because a new QDateEdit starts at 01.01.2000, not blank.
    edit->setDate(noServiceJobDate);
    return edit;
}

QDate ServiceJobDate(const QDateEdit* Edit)
{
    return Edit->date() == Edit->minimumDate() ? QDate() : Edit->date();
}

void SetServiceJobDate(QDateEdit* Edit, const QDate& Date)
{
    // A date before the minimum also ends up blank: 01.01.1800 is treated as none.
    Edit->setDate(Date.isValid() && Date >= Edit->minimumDate() ? Date : Edit->minimumDate());
}

qint64 ServiceJobComboID(TkmComboEdit* Edit)
{
    // The result may be null here, so both combo functions test it; setting an id then does
    // nothing.
    TkmRefElement* e = GetElement(Edit, false);
    return e ? e->IDInt() : 0;
}

void SetServiceJobComboID(TkmComboEdit* Edit, qint64 ID)
{
    if (TkmRefElement* e = GetElement(Edit, false))
        e->SetID(QString::number(ID));
}
