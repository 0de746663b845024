// Groups of the program's users.
#ifndef REFBOOKS_R7REFELEMENTUSERGROUPSUNIT_H
#define REFBOOKS_R7REFELEMENTUSERGROUPSUNIT_H

#include "refbooks/kmRefElementUnit.h"

class tr7RefElementUserGroups : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementUserGroups(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("DB_USERS_GROUPS"); }

    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
    // A new group is given no right (the administrator grants them in its rules' editor).
    void OnAfterInsertTr(TFbTransaction& Tr) override;
protected:
    void InitElement() override;
};

#endif // REFBOOKS_R7REFELEMENTUSERGROUPSUNIT_H
