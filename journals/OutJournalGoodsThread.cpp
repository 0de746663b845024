#include "journals/OutJournalGoodsThread.h"

#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/DataSet.h"

namespace {

Currency ojgMoney(TDataSet* ds, const char* name)
{
    TField* f = ds->FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? Currency::fromDouble(f->AsFloat()) : Currency();
}

int ojgRate(TDataSet* ds, const char* name)
{
    TField* f = ds->FindField(QString::fromLatin1(name));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

} // namespace

TOutJournalGoodsThread::TOutJournalGoodsThread(bool CreateSuspended, TDM* Dm, QObject* parent)
    : TDBThread(CreateSuspended, enUIB, parent), FSummary(std::make_unique<TSummary>(nullptr, QString(), Dm))
{
}

TOutJournalGoodsThread::~TOutJournalGoodsThread() = default;

void TOutJournalGoodsThread::AddRow(TSummary* Summary, TDataSet* Row)
{
    Summary->CurrSummaryOut = ojgMoney(Row, "SUMMARY_PRICE");
    Summary->CurrSummaryOut1 = ojgMoney(Row, "SUMMARY_OUT");
    Summary->CurrSummarySup = ojgMoney(Row, "SUMMARY_SUP");
    Summary->CurrSummaryIn = ojgMoney(Row, "SUMMARY_IN");
    Summary->CurrNDSOut = ojgRate(Row, "NDS_OUT_IIR");
    Summary->CurrNDSSup = ojgRate(Row, "NDS_CARDS");
    Summary->CurrNDSIn = ojgRate(Row, "NDS_IIR");
    Summary->Add();
}

void TOutJournalGoodsThread::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    TDBThread::DoGetRecord(Sender, CanAdd);
    AddRow(FSummary.get(), Sender);
}
