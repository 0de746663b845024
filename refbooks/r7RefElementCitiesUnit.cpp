/*
 * Describes cities to the reference book framework: the query with country names, the windows for
 * editing and choosing, and the copying of values to and from the edit form. OnGetValues and
 * OnSetValues handle the same four columns in opposite directions.
 */
#include "refbooks/r7RefElementCitiesUnit.h"

#include "core/kmVariants.h"
#include "gui/kmComboEdit.h"
#include "refbooks/r7EditCitiesUnit.h"
#include "refbooks/r7SmallBooksUnit.h"
#include "refbooks/r7RefCitiesUnit.h"

#include <QLineEdit>

QString Tr7RefElementCities::SQLText()
{
    // The left join keeps cities whose country is not set; their two country name columns are then
    // Null.
    return QStringLiteral("select a.*,b.name as Name_country,b.Name_English as NameEng_country from CITIES a "
                          "left join countries b on a.id_countries = b.ID");
}

void Tr7RefElementCities::InitElement()
{
    AddDefaultSelectFilterActions(QStringLiteral("FilterIsDisabledNot"));
}

TRefEditFormClass Tr7RefElementCities::GetEditFormClass()
{
    return RefEditFormClass<TEditCitiesForm>();
}

TRefSelectFormClass Tr7RefElementCities::GetSelectFormClass()
{
    return RefSelectFormClass<tr7RefCitiesForm>();
}

// Form must be a TEditCitiesForm, the class given by GetEditFormClass.
void Tr7RefElementCities::OnGetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditCitiesForm*>(Form);
    f->EditName->setText(AsString(QStringLiteral("NAME")));
    SetColumnMaxLength(f->EditName, TableName(), QStringLiteral("NAME"));
    // The country box works through its own element, which takes the ID here and gives it back by
    // IDInt on saving.
    GetElement(f->EditCountry)->SetID(AsString(QStringLiteral("ID_COUNTRIES")));
    f->EditNameEng->setText(AsString(QStringLiteral("NAME_ENGLISH")));
    f->EditID->setText(AsString(QStringLiteral("ID")));
}

void Tr7RefElementCities::OnSetValues(QDialog* Form, bool IsInserting)
{
    Q_UNUSED(IsInserting)
    auto* f = qobject_cast<TEditCitiesForm*>(Form);
    SetValue(QStringLiteral("NAME"), f->EditName->text());
    SetValue(QStringLiteral("ID_COUNTRIES"), AsVarNull_Int64(GetElement(f->EditCountry)->IDInt()));
    // An empty English name is stored as Null, while NAME above is written as it stands.
    SetValue(QStringLiteral("NAME_ENGLISH"), AsVarNull_String(f->EditNameEng->text()));
    SetValue(QStringLiteral("ID"), IDFieldValue(f->EditID));
}
