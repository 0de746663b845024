// Curators: the rows of ORGS marked IS_CURATOR.
#ifndef REFBOOKS_R7REFELEMENTCURATORSUNIT_H
#define REFBOOKS_R7REFELEMENTCURATORSUNIT_H

#include "refbooks/kmRefElementUnit.h"

// TableName gives the whole of ORGS, while SQLText narrows it to the marked rows, so the two do
// not cover the same set.
class tr7RefElementCurators : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets the element be created from its metaobject.
    Q_INVOKABLE explicit tr7RefElementCurators(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("ORGS"); }
    QString SQLText() override;

    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
protected:
    void InitElement() override;
};

#endif // REFBOOKS_R7REFELEMENTCURATORSUNIT_H
