// Groups of organisations.
#ifndef REFBOOKS_R7REFELEMENTORGGROUPSUNIT_H
#define REFBOOKS_R7REFELEMENTORGGROUPSUNIT_H

#include "refbooks/kmRefElementUnit.h"

// Describes the ORGS_GROUPS table to the shared record code in TkmRefElement: its name, its two
// windows and the transfer of its fields. It holds no state of its own and leaves the select to
// the base class.
class tr7RefElementOrgGroups : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementOrgGroups(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("ORGS_GROUPS"); }
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
};

#endif // REFBOOKS_R7REFELEMENTORGGROUPSUNIT_H
