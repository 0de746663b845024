// Club members: the rows of ORGS marked IS_OUT_ORGS, with their extra values (ORGS_ADV) and
// main photo (ORGS_IMAGES). The card is TEditClubmansForm, the chooser the clients list window.
// The row, its extra values and its photo are written in one transaction.
#ifndef CLIENTS_R7REFELEMENTCLUBMANSUNIT_H
#define CLIENTS_R7REFELEMENTCLUBMANSUNIT_H

#include "refbooks/kmRefElementUnit.h"

class tr7RefElementClubMans : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementClubMans(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("ORGS"); }
    QString SQLText() override;
    TRefEditFormClass GetEditFormClass() override;
    TRefSelectFormClass GetSelectFormClass() override;
    void OnGetValues(QDialog* Form, bool IsInserting) override;
    void OnSetValues(QDialog* Form, bool IsInserting) override;
    void OnAfterUpdateTr(TFbTransaction& Tr) override;
    void OnAfterUpdate() override;
    QStringList GetOrderFieldArr() override;

protected:
    void InitElement() override;
};

// The names of the extra values of a club member in ORGS_ADV.
QStringList ClubMansAdvNames();
// How many clients bear Name once the database has normalised it as it normalises their names.
qint64 ClubMansWithName(TFbDatabase* db, const QString& Name);

#endif // CLIENTS_R7REFELEMENTCLUBMANSUNIT_H
