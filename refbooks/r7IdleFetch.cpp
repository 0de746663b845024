#include "refbooks/r7IdleFetch.h"

#include "platform/dataset/DataSet.h"

#include <QElapsedTimer>
#include <QPointer>
#include <QTimer>

namespace {

// Rows are fetched for this long at most each time, so that the window answers in between.
constexpr int kSliceMs = 50;

void fetchNextBlockOnIdle(QPointer<TDataSet> DataSet, QObject* Context)
{
    QTimer::singleShot(0, Context, [DataSet, Context] {
        if (!DataSet || !DataSet->Active() || !DataSet->CanFetchMore())
            return;
        QElapsedTimer slice;
        slice.start();
        do
            DataSet->FetchMoreRows(100);
        while (DataSet && DataSet->Active() && DataSet->CanFetchMore() && slice.elapsed() < kSliceMs);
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
