// Certification bodies.
#ifndef REFBOOKS_R7REFELEMENTSERTIFUNIT_H
#define REFBOOKS_R7REFELEMENTSERTIFUNIT_H

#include "refbooks/kmRefElementUnit.h"

// Gives TkmRefElement what it needs to work with the CERTIFIERS table: the name, the windows, the
// field transfer and the default filter. It keeps no data members, so a record's values live in
// the base class.
class Tr7RefElementSertif : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit Tr7RefElementSertif(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("CERTIFIERS"); }

    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
protected:
    void InitElement() override;
};

#endif // REFBOOKS_R7REFELEMENTSERTIFUNIT_H
