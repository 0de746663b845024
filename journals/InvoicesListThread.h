// The registers' load: a TDBThread that copies the result into the window's local dBASE table and,
// row by row as they arrive, adds each document's per-rate sums into a TSummary of its own; the
// window takes the summary and the document count over when the thread ends.
#ifndef JOURNALS_INVOICESLISTTHREAD_H
#define JOURNALS_INVOICESLISTTHREAD_H

#include "dbkit/DBThreadUnit.h"
#include "journals/InvoicesListTotals.h"

#include <memory>

class TSummary;

class TDBInvoicesListThread : public TDBThread
{
    Q_OBJECT
public:
    // ndsarr: the enumeration's rates taken when the load starts.
    TDBInvoicesListThread(TInvoicesListKind Kind, const QList<int>& ndsarr, QObject* parent = nullptr);
    ~TDBInvoicesListThread() override;
    TSummary* thSummary() const { return FSummary.get(); }
    int QNTDocs() const { return FTotals.Docs(); }
    const QList<int>& ndsarr() const { return FRates; }

protected:
    void DoGetRecord(TDataSet* Sender, bool& CanAdd) override;

private:
    QList<int> FRates;
    std::unique_ptr<TSummary> FSummary;
    TInvoicesListTotals FTotals;
};

class TDBOutInvoicesListThread : public TDBInvoicesListThread
{
    Q_OBJECT
public:
    explicit TDBOutInvoicesListThread(const QList<int>& ndsarr, QObject* parent = nullptr)
        : TDBInvoicesListThread(TInvoicesListKind::Out, ndsarr, parent)
    {
    }
};

class TDBInInvoicesListThread : public TDBInvoicesListThread
{
    Q_OBJECT
public:
    explicit TDBInInvoicesListThread(const QList<int>& ndsarr, QObject* parent = nullptr)
        : TDBInvoicesListThread(TInvoicesListKind::In, ndsarr, parent)
    {
    }
};

#endif // JOURNALS_INVOICESLISTTHREAD_H
