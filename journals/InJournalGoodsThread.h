// The background load of the journal of incoming goods: the journal's query on a connection of its
// own into the window's temporary dBASE table, summing the rows by VAT rate as they arrive.
#ifndef JOURNALS_INJOURNALGOODSTHREAD_H
#define JOURNALS_INJOURNALGOODSTHREAD_H

#include "dbkit/DBThreadUnit.h"

#include <memory>

class TDM;
class TSummary;

class TInJournalGoodsThread : public TDBThread
{
    Q_OBJECT
public:
    TInJournalGoodsThread(TDM& Dm, bool CreateSuspended, QObject* parent = nullptr);
    ~TInJournalGoodsThread() override;

    // Written only by the thread while it runs; read after its end.
    TSummary* Summary() const { return FSummary.get(); }

private:
    void ThreadGetRecord(TDataSet* DataSet);
    std::unique_ptr<TSummary> FSummary;
};

#endif // JOURNALS_INJOURNALGOODSTHREAD_H
