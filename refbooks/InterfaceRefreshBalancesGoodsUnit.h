// Windows that show goods balances (the goods list, the invoice windows, the cash return) reread
// them when a document was saved: they implement IInterfaceRefreshBalancesGoods, and the saving
// window calls QueueRefreshBalancesGoods, which asks every such open window once the message loop
// is idle and no database operation is marked busy. Main thread only.
#ifndef REFBOOKS_INTERFACEREFRESHBALANCESGOODSUNIT_H
#define REFBOOKS_INTERFACEREFRESHBALANCESGOODSUNIT_H

#include <QObject>

class IInterfaceRefreshBalancesGoods
{
public:
    virtual ~IInterfaceRefreshBalancesGoods() = default;
    virtual void RefreshBalancesGoods() = 0;
};
#define IInterfaceRefreshBalancesGoods_iid "{B6219159-DD70-488E-93F9-548F15B80F9C}"
Q_DECLARE_INTERFACE(IInterfaceRefreshBalancesGoods, IInterfaceRefreshBalancesGoods_iid)

class TRefreshBalancesGoodsHelper : public QObject
{
    Q_OBJECT
public:
    // Calls RefreshBalancesGoods of every form of the application's list of forms that
    // implements the interface, in order, processing pending events after each; stops when the
    // application is terminating.
    static void RefreshBalancesGoodsInOpenForms(QObject* Sender);
    // The one helper object that the deferred call is queued on.
    static TRefreshBalancesGoodsHelper* GetSelf();
};

// Queues RefreshBalancesGoodsInOpenForms as a deferred call with time-out 0 (AddToProcessStack),
// in place of one queued before and not run yet.
void QueueRefreshBalancesGoods();

#endif // REFBOOKS_INTERFACEREFRESHBALANCESGOODSUNIT_H
