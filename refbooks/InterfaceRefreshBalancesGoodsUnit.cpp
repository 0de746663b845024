/*
 * Passes a balance refresh on to the open forms, through the deferred call queue rather than at
 * once. QueueRefreshBalancesGoods keeps a single call waiting on the helper object, and
 * RefreshBalancesGoodsInOpenForms does the work when it runs.
 */
#include "refbooks/InterfaceRefreshBalancesGoodsUnit.h"

#include "core/Application.h"
#include "gui/Forms.h"
#include "services/ActiveProcessUnit.h"

#include <QPointer>

void TRefreshBalancesGoodsHelper::RefreshBalancesGoodsInOpenForms(QObject*)
{
    // Walks a copied list of guarded pointers: a refresh or the events pumped after it may delete
    // forms, and QPointer then turns null.
    for (const QPointer<TForm>& form : [] {
             QList<QPointer<TForm>> forms;
             for (TForm* f : AllForms())
                 forms << f;
             return forms;
         }()) {
        if (ApplicationTerminated())
            return;
        // A form closed by an earlier refresh is skipped.
        if (!form)
            continue;
        if (auto* target = qobject_cast<IInterfaceRefreshBalancesGoods*>(form.data())) {
            target->RefreshBalancesGoods();
            ApplicationProcessMessages();
        }
    }
}

TRefreshBalancesGoodsHelper* TRefreshBalancesGoodsHelper::GetSelf()
{
    static TRefreshBalancesGoodsHelper self;
    return &self;
}

void QueueRefreshBalancesGoods()
{
    // One refresh waiting is enough: it rereads every window when it runs.
    const TNotifyEvent refresh = NotifyEvent(&TRefreshBalancesGoodsHelper::RefreshBalancesGoodsInOpenForms);
    RemoveFromProcessStack(refresh);
    AddToProcessStack(TRefreshBalancesGoodsHelper::GetSelf(), 0, refresh);
}
