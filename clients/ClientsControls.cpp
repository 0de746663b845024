/*
 * Lets a date box stand empty and a combo box be read as a plain number. The date 30.12.1899 is
 * the box's minimum and starting value; the getter and setter turn it into an invalid QDate and
 * back, so callers never handle it.
 */
#include "clients/ClientsControls.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmComboEdit.h"
#include "refbooks/kmRefElementUnit.h"

#include <QDateEdit>

QDate NoDateValue()
{
    return QDate(1899, 12, 30);
}

QDateEdit* CreateOptionalDateEdit(QWidget* Parent, const char* Name)
{
    auto* e = new QDateEdit(Parent);
    e->setObjectName(QLatin1String(Name));
    e->setMinimumDate(NoDateValue());
    // Qt shows this text only at the minimum date and ignores an empty one, hence the space.
    e->setSpecialValueText(QStringLiteral(" "));
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd.MM.yyyy"));
    e->setDate(NoDateValue());
    return e;
}

QDate OptionalDate(const QDateEdit* Edit)
{
    const QDate d = Edit->date();
    return d == NoDateValue() ? QDate() : d;
}

void SetOptionalDate(QDateEdit* Edit, const QDate& Date)
{
    Edit->setDate(Date.isValid() ? Date : NoDateValue());
}

qint64 ComboEditID(TkmComboEdit* Edit)
{
    TkmRefElement* e = GetElement(Edit, false);
    return e ? e->IDInt() : 0;
}

void SetComboEditID(TkmComboEdit* Edit, qint64 ID)
{
    // Id 0 clears the choice through an empty string, not "0".
    if (TkmRefElement* e = GetElement(Edit, false))
        e->SetID(ID == 0 ? QString() : QString::number(ID));
}

std::unique_ptr<TFbDBIniFile> ClientsSharedIni(TDM& Dm)
{
    return std::make_unique<TFbDBIniFile>(Dm.FibDB(), QStringLiteral("INI"));
}
