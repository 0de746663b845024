#include "journals/SalesStatementThread.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "core/kmRationalUnit.h"
#include "platform/dataset/DataSet.h"

namespace {

enum TSalesField { sfQuantity, sfNds, sfNdsOut, sfNdsSup, sfNdsIn, sfRate, sfRateSup, sfSum, sfOut, sfSup, sfIn, sfCnt };

const char* const sstSummed[] = {"QUANTITY_DBL", "SUMMARY_NDS", "SUMMARY_NDS_OUT", "SUMMARY_NDS_SUP",
                                "SUMMARY_NDS_IN", "NDS",        "NDS_SUP",         "SUMMARY",
                                "SUMMARY_OUT",  "SUMMARY_SUP",  "SUMMARY_IN",      "CNT_ID_GOODS"};

Currency sstMoney(TField* f)
{
    return f && !f->IsNull() ? Currency::fromDouble(f->AsFloat()) : Currency();
}

// A row without a rate goes to the catch-all rate.
int sstRate(TField* f)
{
    return f && !f->IsNull() ? f->AsInteger() : TaxSummary::OtherRate;
}

} // namespace

TSalesStatementThread::TSalesStatementThread(TDM& Dm, bool CreateSuspended, QObject* parent)
    : TDBThread(Dm, CreateSuspended, enUIB, parent), FSummary(std::make_unique<TSummary>(nullptr, QString(), &Dm))
{
}

TSalesStatementThread::~TSalesStatementThread() = default;

void TSalesStatementThread::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    TDBThread::DoGetRecord(Sender, CanAdd);
    if (Sender != FFieldsOf) {
        FFieldsOf = Sender;
        FFields.clear();
        for (const char* name : sstSummed)
            FFields << Sender->FindField(QString::fromLatin1(name));
    }
    const QList<TField*>& f = FFields;
    TSummary* s = FSummary.get();
    s->CurrQuantity = f[sfQuantity] && !f[sfQuantity]->IsNull() ? ParseFloatToRational(f[sfQuantity]->AsFloat(), -6)
                                                                : TRational{0, 1};
    s->CurrSummaryNDSOut = sstMoney(f[sfNds]);
    s->CurrSummaryNDSOut1 = sstMoney(f[sfNdsOut]);
    s->CurrSummaryNDSSup = sstMoney(f[sfNdsSup]);
    s->CurrSummaryNDSIn = sstMoney(f[sfNdsIn]);
    s->CurrNDSOut = sstRate(f[sfRate]);
    s->CurrNDSSup = sstRate(f[sfRateSup]);
    s->CurrNDSIn = s->CurrNDSSup;
    s->CurrSummaryOut = sstMoney(f[sfSum]);
    s->CurrSummaryOut1 = sstMoney(f[sfOut]);
    s->CurrSummarySup = sstMoney(f[sfSup]);
    s->CurrSummaryIn = sstMoney(f[sfIn]);
    s->Add();
    if (f[sfCnt])
        FCntIdGoods = f[sfCnt]->AsInteger();
}
