/*
 * Sums the journal's rows while they load: for a delivered record ThreadGetRecord copies three
 * amounts and three VAT rates into the summary's current-row members and then calls Add.
 */
#include "journals/InJournalGoodsThread.h"

#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"

namespace inJournalGoodsThread {
namespace {

Currency money(TDataSet* ds, const char* field)
{
    // An absent or null field counts as zero, so a row without this column is still summed.
    TField* f = ds->FindField(QString::fromLatin1(field));
    return f && !f->IsNull() ? Currency::fromDouble(f->AsFloat()) : Currency();
}

int rate(TDataSet* ds, const char* field)
{
    TField* f = ds->FindField(QString::fromLatin1(field));
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

} // namespace
} // namespace inJournalGoodsThread

TInJournalGoodsThread::TInJournalGoodsThread(TDM& Dm, bool CreateSuspended, QObject* parent)
    : TDBThread(Dm, CreateSuspended, enUIB, parent), FSummary(std::make_unique<TSummary>(nullptr, QString(), &Dm))
{
    // The bool parameter is left untouched, so its value for the row stays as the caller set it.
    OnGetRecord = [this](TDBThread*, TDataSet* DataSet, bool&) { ThreadGetRecord(DataSet); };
}

TInJournalGoodsThread::~TInJournalGoodsThread() = default;

void TInJournalGoodsThread::ThreadGetRecord(TDataSet* DataSet)
{
    TSummary& s = *FSummary;
    // All six values are overwritten for each row before Add, so none is carried over from the row
    // before.
    s.CurrSummaryIn = inJournalGoodsThread::money(DataSet, "SUMMARY_PRICE");
    s.CurrSummaryOut = inJournalGoodsThread::money(DataSet, "SUMMARY_PRICE_OUT");
    s.CurrSummarySup = inJournalGoodsThread::money(DataSet, "SUMMARY_SUP");
    s.CurrNDSOut = inJournalGoodsThread::rate(DataSet, "NDS_OUT");
    s.CurrNDSSup = inJournalGoodsThread::rate(DataSet, "NDS_CARDS");
    s.CurrNDSIn = inJournalGoodsThread::rate(DataSet, "NDS");
    s.Add();
}
