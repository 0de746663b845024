// Banks with the names of their city and country.
#ifndef REFBOOKS_R7REFELEMENTBANKSUNIT_H
#define REFBOOKS_R7REFELEMENTBANKSUNIT_H

#include "refbooks/kmRefElementUnit.h"

// The edit and list windows are linked through the two class getters, while OnGetValues and
// OnSetValues have to stay mirror images.
class Tr7RefElementBanks : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets Qt create the element from its metaobject alone, which is how
    // GetElementClass results identify classes.
    Q_INVOKABLE explicit Tr7RefElementBanks(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("BANKS"); }
    QString SQLText() override;

    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
protected:
    void InitElement() override;
};

#endif // REFBOOKS_R7REFELEMENTBANKSUNIT_H
