#include "journals/OutJournalGoodsThread.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "core/Exception.h"
#include "platform/dataset/DataSet.h"

#include <new>

namespace {

const char* const ojgSummed[] = {"SUMMARY_PRICE", "SUMMARY_OUT", "SUMMARY_SUP", "SUMMARY_IN",
                                 "NDS_OUT_IIR",   "NDS_CARDS",   "NDS_IIR"};

Currency ojgMoney(TField* f)
{
    return f && !f->IsNull() ? Currency::fromDouble(f->AsFloat()) : Currency();
}

int ojgRate(TField* f)
{
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

void ojgAdd(TSummary* s, const QList<TField*>& f)
{
    s->CurrSummaryOut = ojgMoney(f[0]);
    s->CurrSummaryOut1 = ojgMoney(f[1]);
    s->CurrSummarySup = ojgMoney(f[2]);
    s->CurrSummaryIn = ojgMoney(f[3]);
    s->CurrNDSOut = ojgRate(f[4]);
    s->CurrNDSSup = ojgRate(f[5]);
    s->CurrNDSIn = ojgRate(f[6]);
    s->Add();
}

QList<TField*> ojgFields(TDataSet* ds)
{
    QList<TField*> r;
    for (const char* name : ojgSummed)
        r << ds->FindField(QString::fromLatin1(name));
    return r;
}

} // namespace

TOutJournalGoodsThread::TOutJournalGoodsThread(TDM& Dm, bool CreateSuspended, QObject* parent)
    : TDBThread(Dm, CreateSuspended, enUIB, parent), FSummary(std::make_unique<TSummary>(nullptr, QString(), &Dm))
{
}

TOutJournalGoodsThread::~TOutJournalGoodsThread() = default;

void TOutJournalGoodsThread::AddRow(TSummary* Summary, TDataSet* Row)
{
    ojgAdd(Summary, ojgFields(Row));
}

void TOutJournalGoodsThread::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    TDBThread::DoGetRecord(Sender, CanAdd);
    if (Sender != FFieldsOf) {
        FFieldsOf = Sender;
        FFields = ojgFields(Sender);
    }
    ojgAdd(FSummary.get(), FFields);
}

QString TOutJournalGoodsThread::OutOfMemoryMessage(const QString& Message)
{
    return Message + QStringLiteral("\r\nИспользуйте опцию \"Использовать файловый буфер\" на закладке \"Общие\"");
}

void TOutJournalGoodsThread::Execute()
{
    try {
        TDBThread::Execute();
    } catch (const std::bad_alloc& e) {
        throw Exception(OutOfMemoryMessage(QString::fromLocal8Bit(e.what())));
    }
}
