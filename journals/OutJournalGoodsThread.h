// The sales journal's load: a TDBThread that adds each fetched row's sums into a TSummary of its
// own (the window takes it over when the thread ends).
#ifndef JOURNALS_OUTJOURNALGOODSTHREAD_H
#define JOURNALS_OUTJOURNALGOODSTHREAD_H

#include "dbkit/DBThreadUnit.h"

#include <memory>

class TDM;
class TField;
class TSummary;

class TOutJournalGoodsThread : public TDBThread
{
    Q_OBJECT
public:
    // The sums by the VAT rates of Dm.
    TOutJournalGoodsThread(TDM& Dm, bool CreateSuspended, QObject* parent = nullptr);
    ~TOutJournalGoodsThread() override;
    TSummary* Summary() const { return FSummary.get(); }
    // The sums of one result row into Summary.
    static void AddRow(TSummary* Summary, TDataSet* Row);

    // The message of an out-of-memory failure with the hint to use the file buffer.
    static QString OutOfMemoryMessage(const QString& Message);

protected:
    // Out of memory carries the file-buffer hint on a new line.
    void Execute() override;
    void DoGetRecord(TDataSet* Sender, bool& CanAdd) override;

private:
    std::unique_ptr<TSummary> FSummary;
    // The summed columns of the dataset last seen, looked up once.
    TDataSet* FFieldsOf = nullptr;
    QList<TField*> FFields;
};

#endif // JOURNALS_OUTJOURNALGOODSTHREAD_H
