// The program's users with the name and administrator flag of their group.
#ifndef REFBOOKS_R7REFELEMENTUSERSUNIT_H
#define REFBOOKS_R7REFELEMENTUSERSUNIT_H

#include "refbooks/kmRefElementUnit.h"

// Supplies the DB_USERS table name, a select of its own, the windows and the card transfer to
// TkmRefElement. The select is overridden because the list needs columns of db_users_groups, which
// the table itself does not hold.
class tr7RefElementusers : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementusers(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("DB_USERS"); }
    QString SQLText() override;

    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
protected:
    void InitElement() override;
};

#endif // REFBOOKS_R7REFELEMENTUSERSUNIT_H
