// Countries.
#ifndef REFBOOKS_R7REFELEMENTCOUNTRIESUNIT_H
#define REFBOOKS_R7REFELEMENTCOUNTRIESUNIT_H

#include "refbooks/kmRefElementUnit.h"

// There is no SQLText here, unlike in the cities and banks, so the list uses the query the base
// class provides.
class Tr7RefElementCountries : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets the element be created from its metaobject.
    Q_INVOKABLE explicit Tr7RefElementCountries(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("COUNTRIES"); }

    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
protected:
    void InitElement() override;
};

#endif // REFBOOKS_R7REFELEMENTCOUNTRIESUNIT_H
