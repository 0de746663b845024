// The sales statement's load: a TDBThread that adds each fetched row's sums by VAT rate into a
// TSummary of its own (the window takes it over when the thread ends) and keeps the count of
// distinct goods.
#ifndef JOURNALS_SALESSTATEMENTTHREAD_H
#define JOURNALS_SALESSTATEMENTTHREAD_H

#include "dbkit/DBThreadUnit.h"

#include <memory>

class TDM;
class TField;
class TSummary;

class TSalesStatementThread : public TDBThread
{
    Q_OBJECT
public:
    TSalesStatementThread(TDM& Dm, bool CreateSuspended, QObject* parent = nullptr);
    ~TSalesStatementThread() override;
    TSummary* Summary() const { return FSummary.get(); }
    int CNT_ID_GOODS() const { return FCntIdGoods; }

protected:
    void DoGetRecord(TDataSet* Sender, bool& CanAdd) override;

private:
    std::unique_ptr<TSummary> FSummary;
    int FCntIdGoods = 0;
    TDataSet* FFieldsOf = nullptr;
    QList<TField*> FFields;
};

#endif // JOURNALS_SALESSTATEMENTTHREAD_H
