/*
 * Feeds a running TSummary while the base thread fetches the statement's rows. DoGetRecord lets
 * the base handle a row first, then moves its amounts, VAT sums and rates into the summary's Curr
 * fields and calls Add. The columns are looked up once per dataset and reached by position through
 * the enum below.
 */
#include "journals/SalesStatementThread.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "core/kmRationalUnit.h"
#include "platform/dataset/DataSet.h"

namespace salesStatementThread {
namespace {

// Each value is an index into summed and FFields, so the two lists must keep the same order:
// sfRate is 5 and picks "NDS".
enum TSalesField { sfQuantity, sfNds, sfNdsOut, sfNdsSup, sfNdsIn, sfRate, sfRateSup, sfSum, sfOut, sfSup, sfIn, sfCnt };

const char* const summed[] = {"QUANTITY_DBL", "SUMMARY_NDS", "SUMMARY_NDS_OUT", "SUMMARY_NDS_SUP",
                                "SUMMARY_NDS_IN", "NDS",        "NDS_SUP",         "SUMMARY",
                                "SUMMARY_OUT",  "SUMMARY_SUP",  "SUMMARY_IN",      "CNT_ID_GOODS"};

Currency money(TField* f)
{
    return f && !f->IsNull() ? Currency::fromDouble(f->AsFloat()) : Currency();
}

// A row without a rate goes to the catch-all rate.
int rate(TField* f)
{
    return f && !f->IsNull() ? f->AsInteger() : TaxSummary::OtherRate;
}

} // namespace
} // namespace salesStatementThread

TSalesStatementThread::TSalesStatementThread(TDM& Dm, bool CreateSuspended, QObject* parent)
    : TDBThread(Dm, CreateSuspended, enUIB, parent), FSummary(std::make_unique<TSummary>(nullptr, QString(), &Dm))
{
}

// Defined here because the header only declares TSummary, and unique_ptr needs the full type to
// delete it.
TSalesStatementThread::~TSalesStatementThread() = default;

void TSalesStatementThread::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    TDBThread::DoGetRecord(Sender, CanAdd);
    // A new dataset rebuilds the list, because the cached fields belong to the previous one. A
    // column that is not found keeps its slot as null, so later indexes don't shift.
    if (Sender != FFieldsOf) {
        FFieldsOf = Sender;
        FFields.clear();
        for (const char* name : salesStatementThread::summed)
            FFields << Sender->FindField(QString::fromLatin1(name));
    }
    const QList<TField*>& f = FFields;
    TSummary* s = FSummary.get();
    s->CurrQuantity = f[salesStatementThread::sfQuantity] && !f[salesStatementThread::sfQuantity]->IsNull() ? ParseFloatToRational(f[salesStatementThread::sfQuantity]->AsFloat(), -6)
                                                                : TRational{0, 1};
    // SUMMARY_NDS fills the plain Out field and SUMMARY_NDS_OUT the one with 1; SUMMARY and
    // SUMMARY_OUT are paired the same way below.
    s->CurrSummaryNDSOut = salesStatementThread::money(f[salesStatementThread::sfNds]);
    s->CurrSummaryNDSOut1 = salesStatementThread::money(f[salesStatementThread::sfNdsOut]);
    s->CurrSummaryNDSSup = salesStatementThread::money(f[salesStatementThread::sfNdsSup]);
    s->CurrSummaryNDSIn = salesStatementThread::money(f[salesStatementThread::sfNdsIn]);
    s->CurrNDSOut = salesStatementThread::rate(f[salesStatementThread::sfRate]);
    s->CurrNDSSup = salesStatementThread::rate(f[salesStatementThread::sfRateSup]);
    // The select has no separate purchase rate here, so NDS_SUP serves both.
    s->CurrNDSIn = s->CurrNDSSup;
    s->CurrSummaryOut = salesStatementThread::money(f[salesStatementThread::sfSum]);
    s->CurrSummaryOut1 = salesStatementThread::money(f[salesStatementThread::sfOut]);
    s->CurrSummarySup = salesStatementThread::money(f[salesStatementThread::sfSup]);
    s->CurrSummaryIn = salesStatementThread::money(f[salesStatementThread::sfIn]);
    // Add gets no arguments, so every Curr field is set before it, including those of null
    // columns; otherwise the previous row's value would be counted again.
    s->Add();
    if (f[salesStatementThread::sfCnt])
        FCntIdGoods = f[salesStatementThread::sfCnt]->AsInteger();
}
