// Managers: the rows of ORGS marked IS_AGENT.
#ifndef CLIENTS_R7REFELEMENTMANAGERSUNIT_H
#define CLIENTS_R7REFELEMENTMANAGERSUNIT_H

#include "refbooks/kmRefElementUnit.h"

class tr7RefElementManagers : public TkmRefElement
{
    Q_OBJECT
public:
    // Q_INVOKABLE lets QMetaObject::newInstance reach this constructor through staticMetaObject,
    // which tr7RefManagersForm::GetElementClass hands out as the element class. Without it, or
    // with another argument type than QObject*, the element could not be built that way.
    Q_INVOKABLE explicit tr7RefElementManagers(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("ORGS"); }
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;

protected:
    void InitElement() override;
};

#endif // CLIENTS_R7REFELEMENTMANAGERSUNIT_H
