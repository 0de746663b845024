/*
 * Hangs two per-record callbacks on the loading thread: one fills the answer texts, the other adds
 * to the running total.
 */
#include "import/ImportRegisterFormThread.h"

#include "import/ImportRegisterFormQuery.h"
#include "platform/dataset/DataSet.h"

TDBImportInvoicesJournalThread::TDBImportInvoicesJournalThread(QObject& DataModule, QObject* parent)
    : TDBThread(DataModule, true, enUIB, parent)
{
    OnPostRecord = [](TDBThread*, TDataSet* DataSet) { ImportRegister::CalcAnswerTexts(DataSet); };
    OnGetRecord = [this](TDBThread*, TDataSet* DataSet, bool&) {
        // A missing or Null SUMMARY adds nothing to the total.
        if (TField* f = DataSet->FindField(QStringLiteral("SUMMARY")); f && !f->IsNull())
            Summary += Currency::fromDouble(f->AsFloat());
    };
}
