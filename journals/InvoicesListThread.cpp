#include "journals/InvoicesListThread.h"

#include "datamodule/TaxSummaryUnit.h"

TDBInvoicesListThread::TDBInvoicesListThread(TInvoicesListKind Kind, const QList<int>& ndsarr, QObject* parent)
    : TDBThread(true, enUIB, parent), FRates(ndsarr), FSummary(std::make_unique<TSummary>(nullptr, QString(), ndsarr)),
      FTotals(Kind, ndsarr)
{
    SetDisconnectAfterExecute(true);
}

TDBInvoicesListThread::~TDBInvoicesListThread() = default;

void TDBInvoicesListThread::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    TDBThread::DoGetRecord(Sender, CanAdd);
    if (!CanAdd)
        return;
    FTotals.Bind(Sender);
    FTotals.AddRow(FSummary.get());
}
