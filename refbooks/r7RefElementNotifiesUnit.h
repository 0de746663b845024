// Notifications (NOTIFY_LOGS): no edit window; the list window is their chooser.
#ifndef REFBOOKS_R7REFELEMENTNOTIFIESUNIT_H
#define REFBOOKS_R7REFELEMENTNOTIFIESUNIT_H

#include "refbooks/kmRefElementUnit.h"

class tr7RefElementNotifies : public TkmRefElement
{
    Q_OBJECT
public:
    Q_INVOKABLE explicit tr7RefElementNotifies(QObject* Owner) : TkmRefElement(Owner) {}
    QString TableName() override { return QStringLiteral("NOTIFY_LOGS"); }
    QString SQLText() override;
    QStringList GetOrderFieldArr() override;
    TRefSelectFormClass GetSelectFormClass() override;
    // Sets (Set) or clears the time of Column (REGDT_READ or REGDT_CLOSE) on the notifications
    // IDs, in one transaction: on all of them or on none.
    void SetMarks(const QStringList& IDs, const QString& Column, bool Set);
};

#endif // REFBOOKS_R7REFELEMENTNOTIFIESUNIT_H
