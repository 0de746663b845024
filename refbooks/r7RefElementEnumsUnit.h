// Enumerations (table ENUMS) with the caption of their value type.
#ifndef REFBOOKS_R7REFELEMENTENUMSUNIT_H
#define REFBOOKS_R7REFELEMENTENUMSUNIT_H

#include "refbooks/kmRefElementUnit.h"

// The four type numbers named in SQLText and the positions in the edit form's type list have to
// agree.
class tr7RefElementEnums : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets the element be created from its metaobject.
    Q_INVOKABLE explicit tr7RefElementEnums(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("ENUMS"); }
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
};

#endif // REFBOOKS_R7REFELEMENTENUMSUNIT_H
