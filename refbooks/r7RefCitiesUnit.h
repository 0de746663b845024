// The list window of the cities.
#ifndef REFBOOKS_R7REFCITIESUNIT_H
#define REFBOOKS_R7REFCITIESUNIT_H

#include "refbooks/r7RefUnit.h"

// GetElementClass ties the window to Tr7RefElementCities, whose GetSelectFormClass names this
// window in turn.
class tr7RefCitiesForm : public Tr7RefForm
{
    Q_OBJECT
public:
    explicit tr7RefCitiesForm(QObject* Owner = nullptr) : Tr7RefForm(Owner) {}
    void FormCreate();

protected:
    TkmRefElementClass GetElementClass() override;
};

#endif // REFBOOKS_R7REFCITIESUNIT_H
