// The sales journal's load: a TDBThread that adds each fetched row's sums into a TSummary of its
// own (the window takes it over when the thread ends).
#ifndef JOURNALS_OUTJOURNALGOODSTHREAD_H
#define JOURNALS_OUTJOURNALGOODSTHREAD_H

#include "dbkit/DBThreadUnit.h"

#include <memory>

class TDM;
class TSummary;

class TOutJournalGoodsThread : public TDBThread
{
    Q_OBJECT
public:
    // The sums by the VAT rates of Dm.
    TOutJournalGoodsThread(bool CreateSuspended, TDM* Dm, QObject* parent = nullptr);
    ~TOutJournalGoodsThread() override;
    TSummary* Summary() const { return FSummary.get(); }
    // The sums of one result row into Summary.
    static void AddRow(TSummary* Summary, TDataSet* Row);

protected:
    void DoGetRecord(TDataSet* Sender, bool& CanAdd) override;

private:
    std::unique_ptr<TSummary> FSummary;
};

#endif // JOURNALS_OUTJOURNALGOODSTHREAD_H
