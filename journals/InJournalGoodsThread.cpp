#include "journals/InJournalGoodsThread.h"

#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"

namespace {

Currency inJournalMoney(TDataSet* ds, const char* field)
{
    TField* f = ds->FindField(QString::fromLatin1(field));
    return f && !f->IsNull() ? Currency::fromDouble(f->AsFloat()) : Currency();
}

int inJournalRate(TDataSet* ds, const char* field)
{
    TField* f = ds->FindField(QString::fromLatin1(field));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

} // namespace

TInJournalGoodsThread::TInJournalGoodsThread(TDM& Dm, bool CreateSuspended, QObject* parent)
    : TDBThread(Dm, CreateSuspended, enUIB, parent), FSummary(std::make_unique<TSummary>(nullptr, QString(), &Dm))
{
    OnGetRecord = [this](TDBThread*, TDataSet* DataSet, bool&) { ThreadGetRecord(DataSet); };
}

TInJournalGoodsThread::~TInJournalGoodsThread() = default;

void TInJournalGoodsThread::ThreadGetRecord(TDataSet* DataSet)
{
    TSummary& s = *FSummary;
    s.CurrSummaryIn = inJournalMoney(DataSet, "SUMMARY_PRICE");
    s.CurrSummaryOut = inJournalMoney(DataSet, "SUMMARY_PRICE_OUT");
    s.CurrSummarySup = inJournalMoney(DataSet, "SUMMARY_SUP");
    s.CurrNDSOut = inJournalRate(DataSet, "NDS_OUT");
    s.CurrNDSSup = inJournalRate(DataSet, "NDS_CARDS");
    s.CurrNDSIn = inJournalRate(DataSet, "NDS");
    s.Add();
}
