// Cities with the names of their country.
#ifndef REFBOOKS_R7REFELEMENTCITIESUNIT_H
#define REFBOOKS_R7REFELEMENTCITIESUNIT_H

#include "refbooks/kmRefElementUnit.h"

// The class getters link the element to its two windows; the joined country names serve the list
// and are not written back.
class Tr7RefElementCities : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE makes the constructor reachable through staticMetaObject, which
    // tr7RefCitiesForm::GetElementClass returns.
    Q_INVOKABLE explicit Tr7RefElementCities(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("CITIES"); }
    QString SQLText() override;

    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
protected:
    void InitElement() override;
};

#endif // REFBOOKS_R7REFELEMENTCITIESUNIT_H
