// Contact types: the rows of CONTACT_TYPES.
#ifndef CLIENTS_R7REFELEMENTCONTACTTYPESUNIT_H
#define CLIENTS_R7REFELEMENTCONTACTTYPESUNIT_H

#include "refbooks/kmRefElementUnit.h"

// Ties the CONTACT_TYPES table to the book framework by overriding the hooks of TkmRefElement for
// windows and form values. The constructor is Q_INVOKABLE because Qt can create an object from its
// staticMetaObject only through such a constructor.
class tr7RefElementContactTypes : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementContactTypes(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("CONTACT_TYPES"); }
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;

protected:
    void InitElement() override;
};

#endif // CLIENTS_R7REFELEMENTCONTACTTYPESUNIT_H
