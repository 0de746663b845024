/*
 * Lays out the edit form of a city on the Tr7EditForm base, with plain text editors for the two
 * names and a combo editor for the country.
 */
#include "refbooks/r7EditCitiesUnit.h"

#include "gui/kmComboEdit.h"
#include "refbooks/r7RefElementCountriesUnit.h"

#include <QFormLayout>
#include <QLineEdit>

TEditCitiesForm::TEditCitiesForm(QWidget* Owner) : Tr7EditForm(Owner, QStringLiteral("Город"))
{
    setObjectName(QStringLiteral("EditCitiesForm"));
    EditName = new QLineEdit(this);
    EditName->setObjectName(QStringLiteral("EditName"));
    Fields()->addRow(QStringLiteral("Наименование:"), EditName);
    EditCountry = new TkmComboEdit(this);
    EditCountry->setObjectName(QStringLiteral("EditCountry"));
    Fields()->addRow(QStringLiteral("Страна:"), EditCountry);
    EditNameEng = new QLineEdit(this);
    EditNameEng->setObjectName(QStringLiteral("EditNameEng"));
    Fields()->addRow(QStringLiteral("Наименование (англ.):"), EditNameEng);
    EditID = AddIDField();
    // The element class given here decides which book the country is picked from.
    InitComboEdit<Tr7RefElementCountries>(EditCountry);
}
