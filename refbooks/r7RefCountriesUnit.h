// The list window of the countries; holders of "REF:GLOSSARY" open a country's glossary from it.
#ifndef REFBOOKS_R7REFCOUNTRIESUNIT_H
#define REFBOOKS_R7REFCOUNTRIESUNIT_H

#include "refbooks/r7RefUnit.h"

class tr7RefCountriesForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tr7RefCountriesForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

    // Opens the glossary window on the current row.
    void BtnGlossaryClick();

protected:
    TkmRefElementClass GetElementClass() override;
};

#endif // REFBOOKS_R7REFCOUNTRIESUNIT_H
