/*
 * Feeds the journal's rows into running totals as the database thread reads them. For each record
 * DoGetRecord runs the base handling, then copies seven amounts and rates into FSummary and calls
 * its Add. Execute turns a memory failure into an exception with advice for the user.
 */
#include "journals/OutJournalGoodsThread.h"

#include "datamodule/DBMainUnit.h"
#include "datamodule/TaxSummaryUnit.h"
#include "core/Exception.h"
#include "platform/dataset/DataSet.h"

#include <new>

namespace outJournalGoodsThread {
namespace {

// The order is a contract with add, which reads the fields by position: four amounts, then three
// rates.
const char* const summed[] = {"SUMMARY_PRICE", "SUMMARY_OUT", "SUMMARY_SUP", "SUMMARY_IN",
                                 "NDS_OUT_IIR",   "NDS_CARDS",   "NDS_IIR"};

Currency money(TField* f)
{
    // A missing field or a null value counts as zero, so a dataset lacking some columns can still
    // be summed.
    return f && !f->IsNull() ? Currency::fromDouble(f->AsFloat()) : Currency();
}

int rate(TField* f)
{
    return f && !f->IsNull() ? f->AsInteger() : 0;
}

void add(TSummary* s, const QList<TField*>& f)
{
    s->CurrSummaryOut = money(f[0]);
    s->CurrSummaryOut1 = money(f[1]);
    s->CurrSummarySup = money(f[2]);
    s->CurrSummaryIn = money(f[3]);
    s->CurrNDSOut = rate(f[4]);
    s->CurrNDSSup = rate(f[5]);
    s->CurrNDSIn = rate(f[6]);
    s->Add();
}

QList<TField*> fields(TDataSet* ds)
{
    QList<TField*> r;
    for (const char* name : summed)
        r << ds->FindField(QString::fromLatin1(name));
    return r;
}

} // namespace
} // namespace outJournalGoodsThread

TOutJournalGoodsThread::TOutJournalGoodsThread(TDM& Dm, bool CreateSuspended, QObject* parent)
    : TDBThread(Dm, CreateSuspended, enUIB, parent), FSummary(std::make_unique<TSummary>(nullptr, QString(), &Dm))
{
}

TOutJournalGoodsThread::~TOutJournalGoodsThread() = default;

void TOutJournalGoodsThread::AddRow(TSummary* Summary, TDataSet* Row)
{
    outJournalGoodsThread::add(Summary, outJournalGoodsThread::fields(Row));
}

void TOutJournalGoodsThread::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    TDBThread::DoGetRecord(Sender, CanAdd);
    // Field lookup by name is repeated only when the dataset changes, not for each record.
    if (Sender != FFieldsOf) {
        FFieldsOf = Sender;
        FFields = outJournalGoodsThread::fields(Sender);
    }
    outJournalGoodsThread::add(FSummary.get(), FFields);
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
