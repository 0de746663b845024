// The registers' load. Whole: a TDBThread that copies the result into the window's local dBASE
// table and, row by row as they arrive, adds each document's per-rate sums into a TSummary of its
// own; the window takes the summary and the document count over when the thread ends.
// A page at a time: the thread's statement gives the listed documents' ids in the list's order;
// every page of ids runs the register's statement for those documents only, and its rows wait, in
// the list's order, for the window to append them to the local table (at most a few pages ahead).
// The thread creates the table from the first page's columns and touches it no more after.
#ifndef JOURNALS_INVOICESLISTTHREAD_H
#define JOURNALS_INVOICESLISTTHREAD_H

#include "dbkit/DBThreadUnit.h"
#include "journals/InvoicesListQuery.h"
#include "journals/InvoicesListTotals.h"

#include <memory>

class TDM;
class TDbf;
class TFbDataSet;
class TFbQuery;
class TSummary;

class TDBInvoicesListThread : public TDBThread
{
    Q_OBJECT
public:
    // Dm: the data module whose connection the load logs in as; ndsarr: the enumeration's rates
    // taken when the load starts.
    TDBInvoicesListThread(TDM& Dm, TInvoicesListKind Kind, const QList<int>& ndsarr, QObject* parent = nullptr);
    ~TDBInvoicesListThread() override;
    TSummary* thSummary() const { return FSummary.get(); }
    int QNTDocs() const { return FTotals.Docs(); }
    const QList<int>& ndsarr() const { return FRates; }

    // Before the start: the load a page at a time (the SQL text is the ids' statement). Table is
    // made anew from the first page's columns; FirstRows documents make the first page,
    // PageRows each later one.
    void SetPaged(const TInvoicesListSql& Page, TDbf* Table, int FirstRows, int PageRows);
    bool Paged() const { return FPaged; }
    // The pages' rows go to the window by the hand-over of TDBThread (rowsReady, TakeRows), in the
    // list's order, each with one value per field of the table.
    // Pages read ahead of the window at most.
    static constexpr int PagesAhead = 2;

protected:
    void Execute() override;
    void DoGetRecord(TDataSet* Sender, bool& CanAdd) override;

private:
    void ReadPage();
    void MakeTable(TFbDataSet* Page);

    QList<int> FRates;
    std::unique_ptr<TSummary> FSummary;
    TInvoicesListTotals FTotals;
    // The paged load.
    TInvoicesListSql FPage;
    bool FPaged = false;
    TDbf* FTable = nullptr;
    int FWidth = 0;
    int FFirstPage = 0, FPageRows = 0;
    bool FTableMade = false;
    QList<qint64> FPageIDs;
    std::unique_ptr<TFbDataSet> FPageData;
    std::unique_ptr<TFbQuery> FPageClear, FPageWrite;
    // Table field of each column of the page's statement, -1 when it has none.
    QList<int> FColumns;
    int FPageLimit = 0;
};

class TDBOutInvoicesListThread : public TDBInvoicesListThread
{
    Q_OBJECT
public:
    TDBOutInvoicesListThread(TDM& Dm, const QList<int>& ndsarr, QObject* parent = nullptr)
        : TDBInvoicesListThread(Dm, TInvoicesListKind::Out, ndsarr, parent)
    {
    }
};

class TDBInInvoicesListThread : public TDBInvoicesListThread
{
    Q_OBJECT
public:
    TDBInInvoicesListThread(TDM& Dm, const QList<int>& ndsarr, QObject* parent = nullptr)
        : TDBInvoicesListThread(Dm, TInvoicesListKind::In, ndsarr, parent)
    {
    }
};

#endif // JOURNALS_INVOICESLISTTHREAD_H
