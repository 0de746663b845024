#include "refbooks/r7IdleFetch.h"

#include "platform/dataset/DataSet.h"

#include <QPointer>
#include <QTimer>

namespace {

void fetchNextBlockOnIdle(QPointer<TDataSet> DataSet, QObject* Context)
{
    QTimer::singleShot(0, Context, [DataSet, Context] {
        if (!DataSet || !DataSet->Active() || !DataSet->CanFetchMore())
            return;
        const int count = DataSet->RecordCount();
        DataSet->FetchMoreRows(1000 - count % 1000);
        fetchNextBlockOnIdle(DataSet, Context);
    });
}

} // namespace

void FetchRestInBackground(TDataSet* DataSet, QObject* Context)
{
    if (!DataSet || !DataSet->Active() || !DataSet->CanFetchMore())
        return;
    if (!DataSet->FetchInBackground())
        fetchNextBlockOnIdle(DataSet, Context);
}
