/*
 * Builds the country list window and adds a glossary action to it. BookGlossaryAvailable is asked
 * once, while the window is being built, and its answer both enables and shows the action.
 */
#include "refbooks/r7RefCountriesUnit.h"

#include "platform/dataset/DataSet.h"
#include "refbooks/r7RefElementCountriesUnit.h"
#include "refbooks/r7SmallBooksUnit.h"

#include <QAction>

void tr7RefCountriesForm::FormCreate()
{
    Tr7RefForm::FormCreate();
    SetCaption(QStringLiteral("Справочник стран"));
    const bool glossary = BookGlossaryAvailable();
    BtnGlossary->setEnabled(glossary);
    BtnGlossary->setVisible(glossary);
    connect(BtnGlossary, &QAction::triggered, this, [this] { BtnGlossaryClick(); });
}

TkmRefElementClass tr7RefCountriesForm::GetElementClass()
{
    return &Tr7RefElementCountries::staticMetaObject;
}

void tr7RefCountriesForm::BtnGlossaryClick()
{
    TDataSet* t = Table();
    // A missing, closed or empty table gives an empty ID, so no field is read without a current
    // row.
    ShowBookGlossary(QStringLiteral("gtCountry"),
                     t && t->Active() && !t->IsEmpty() ? t->FieldByName(QStringLiteral("ID"))->AsString() : QString());
}
