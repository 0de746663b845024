#include "core/Application.h"
#include "core/Exception.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbError.h"
#include "platform/dataset/DataSetModel.h"
#include "testkit/PumpUntil.h"
#include "testkit/RowArrivalWatch.h"
#include "testkit/TempDatabase.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <gtest/gtest.h>
#include <functional>
#include <memory>

namespace {

// Rows n = 1..count from a selectable block; with failAt, the row of that number fails.
QString NumberedRows(int count, int failAt = 0)
{
    return QStringLiteral("execute block returns (n integer, name varchar(20)) as begin n = 1; "
                          "while (n <= %1) do begin name = 'Строка ' || n; if (n = %2) then n = n / 0; "
                          "suspend; n = n + 1; end end")
        .arg(count)
        .arg(failAt);
}

// The threads that read rows in the background.
std::vector<TThreadUse> RowReaderThreads()
{
    return ThreadsNamed("FbRowReader");
}

// A joined QThread's system thread may still be leaving the process for a moment.
bool RowReaderThreadsGone()
{
    return PumpUntil([] { return RowReaderThreads().empty(); }, 5000);
}

} // namespace

class FbRowReaderTest : public DatabaseTest
{
};

// A grid asks its model for more rows; the rows of a large result are read on a thread of their
// own and appear as they come, in order, while the GUI thread goes on with its events.
TEST_F(FbRowReaderTest, AMillionRowsArriveInOrderWhileTheGuiThreadRuns)
{
    constexpr int Rows = 1000000;
    TFbTransaction tr(&db());
    TFbDataSet ds(&tr);
    ds.SetSQL(NumberedRows(Rows));
    ds.Open();
    TDataSetModel model;
    model.SetDataSet(&ds);
    ASSERT_EQ(1000, model.rowCount());
    TRowArrivalWatch watch(model, "FbRowReader");
    watch.Start();
    QList<int> endedAt;   // rows in when fetchEnded came
    QObject::connect(&ds, &TDataSet::fetchEnded, [&] { endedAt << ds.RecordCount(); });
    QElapsedTimer asked;
    asked.start();
    model.fetchMore(QModelIndex());
    const qint64 askMs = asked.elapsed();
    EXPECT_LT(model.rowCount(), Rows);   // the call does not wait for the rows
    EXPECT_TRUE(ds.FetchingInBackground());
    ASSERT_TRUE(PumpUntil([&] { return !model.canFetchMore(QModelIndex()); }, 120000));
    PumpUntil([&] { return !endedAt.isEmpty(); }, 5000);
    watch.Stop();
    EXPECT_EQ(endedAt, QList<int>{Rows});   // once, with the last row
    EXPECT_FALSE(ds.FetchingInBackground());

    EXPECT_LT(askMs, 1000);
    EXPECT_EQ(Rows, model.rowCount());
    EXPECT_EQ(Rows, watch.rows);
    EXPECT_TRUE(watch.inOrder);
    EXPECT_TRUE(watch.onGuiThread);   // the model hears of the rows on its own thread
    EXPECT_GT(watch.blocks, 10);      // in blocks as they came, not at once
    EXPECT_TRUE(watch.readerSeen);
    EXPECT_FALSE(watch.readerOnGuiThread);
    EXPECT_GT(watch.readerCpuTicks, 0);    // the reading thread did the fetching
    EXPECT_GT(watch.ticks, 20);
    EXPECT_LT(watch.longestGapMs, 1000);
    EXPECT_TRUE(RowReaderThreadsGone());   // the thread ends with the rows

    for (int r = 0; r < Rows; ++r)
        ASSERT_EQ(r + 1, model.data(model.index(r, 0), TDataSetModel::FieldValueRole).toInt()) << r;
    EXPECT_EQ(QStringLiteral("Строка 1000000"), model.data(model.index(Rows - 1, 1)).toString());
}

// Closing the dataset, ending its transaction or destroying the dataset while rows are read in the
// background ends the reading thread first; the calls queued for rows that never came do nothing.
TEST_F(FbRowReaderTest, TheReaderEndsBeforeItsDataSetOrTransaction)
{
    struct Case
    {
        const char* what;
        std::function<void(std::unique_ptr<TFbDataSet>& ds, TFbTransaction& tr)> end;
        int rowsAfter;   // rows of the model afterwards
        int ended;       // fetchEnded sent
    };
    constexpr int Rows = 1000000;
    const Case cases[] = {
        {"close", [](auto& ds, auto&) { ds->Close(); }, 0, 0},
        {"commit", [](auto&, auto& tr) { tr.commit(); }, Rows, 1},   // the rest is fetched first
        {"destroy", [](auto& ds, auto&) { ds.reset(); }, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TFbTransaction tr(&db());
        auto ds = std::make_unique<TFbDataSet>(&tr);
        ds->SetSQL(NumberedRows(Rows));
        ds->Open();
        TDataSetModel model;
        model.SetDataSet(ds.get());
        int ended = 0;
        QObject::connect(ds.get(), &TDataSet::fetchEnded, [&] { ++ended; });
        model.fetchMore(QModelIndex());
        ASSERT_TRUE(PumpUntil([&] { return model.rowCount() > 5000; }));
        ASSERT_LT(model.rowCount(), Rows);
        ASSERT_FALSE(RowReaderThreads().empty());
        c.end(ds, tr);
        EXPECT_TRUE(RowReaderThreadsGone());
        PumpUntil([] { return false; }, 200);   // calls still queued arrive
        EXPECT_EQ(c.rowsAfter, model.rowCount());
        EXPECT_EQ(c.ended, ended);
        if (ds) {
            ds->Close();
            ds->Open();   // opens afresh
            EXPECT_EQ(1, ds->FieldByName(QStringLiteral("N"))->AsInteger());
        }
    }
}

// A row that fails mid-result: the rows before it stay, and the failure reaches the application's
// exception handler on the GUI thread with the message a fetch on that thread would throw.
TEST_F(FbRowReaderTest, AFailingRowKeepsTheRowsBeforeItAndReportsTheError)
{
    constexpr int Rows = 100000, FailAt = 70000;
    TFbTransaction tr(&db());
    QString syncMessage;
    {
        TFbDataSet ds(&tr);
        ds.SetSQL(NumberedRows(Rows, FailAt));
        ds.Open();
        try {
            ds.FetchAll();
        } catch (const EFbError& e) {
            syncMessage = ExceptionMessage(e);
        }
    }
    ASSERT_FALSE(syncMessage.isEmpty());

    TFbDataSet ds(&tr);
    ds.SetSQL(NumberedRows(Rows, FailAt));
    ds.Open();
    TDataSetModel model;
    model.SetDataSet(&ds);
    QStringList errors;
    const TApplicationExceptionHandler former = SetApplicationExceptionHandler(
        [&errors](QObject*, const std::exception& e) { errors << ExceptionMessage(e); });
    const auto restore = qScopeGuard([&former] { SetApplicationExceptionHandler(former); });
    int ended = 0;
    QObject::connect(&ds, &TDataSet::fetchEnded, [&] { ++ended; });
    model.fetchMore(QModelIndex());
    ASSERT_TRUE(PumpUntil([&] { return !model.canFetchMore(QModelIndex()); }, 60000));
    EXPECT_EQ(FailAt - 1, model.rowCount());
    EXPECT_EQ(QStringList{syncMessage}, errors);
    EXPECT_EQ(1, ended);   // the failed fetch has ended too
    EXPECT_EQ(FailAt - 1, model.data(model.index(FailAt - 2, 0), TDataSetModel::FieldValueRole).toInt());
    ds.Last();   // nothing more to fetch, nothing more to report
    EXPECT_EQ(FailAt - 1, ds.FieldByName(QStringLiteral("N"))->AsInteger());
    EXPECT_EQ(1, errors.size());
}

// The dataset's own operations during a background fetch take the rest at once: Last() waits for
// the reader's rows, then the cursor stands on the last row; the calls queued meanwhile add nothing.
TEST_F(FbRowReaderTest, LastDuringABackgroundFetchTakesEveryRow)
{
    constexpr int Rows = 300000;
    TFbTransaction tr(&db());
    TFbDataSet ds(&tr);
    ds.SetSQL(NumberedRows(Rows));
    ds.Open();
    TDataSetModel model;
    model.SetDataSet(&ds);
    TRowArrivalWatch watch(model, "FbRowReader");
    watch.Start();
    int ended = 0;
    QObject::connect(&ds, &TDataSet::fetchEnded, [&] { ++ended; });
    model.fetchMore(QModelIndex());
    ASSERT_TRUE(PumpUntil([&] { return model.rowCount() > 2000; }));
    ASSERT_LT(model.rowCount(), Rows);
    ds.Last();
    EXPECT_EQ(1, ended);   // the background fetch ended with Last()'s rows
    EXPECT_EQ(Rows, ds.RecordCount());
    EXPECT_EQ(Rows, ds.RecNo());
    EXPECT_EQ(Rows, ds.FieldByName(QStringLiteral("N"))->AsInteger());
    EXPECT_FALSE(ds.CanFetchMore());
    EXPECT_TRUE(RowReaderThreadsGone());
    PumpUntil([] { return false; }, 200);
    watch.Stop();
    EXPECT_EQ(1, ended);
    EXPECT_EQ(Rows, model.rowCount());
    EXPECT_EQ(Rows, watch.rows);
    EXPECT_TRUE(watch.inOrder);
    for (int r = 0; r < Rows; r += 997)
        ASSERT_EQ(r + 1, model.data(model.index(r, 0), TDataSetModel::FieldValueRole).toInt()) << r;
}

// A result with blobs is read where it is stored (its blobs are read through the server as each
// row is stored): the model fetches its next rows at once.
TEST_F(FbRowReaderTest, ARowWithBlobsIsFetchedOnTheCallingThread)
{
    TFbTransaction tr(&db());
    TFbDataSet ds(&tr);
    ds.SetSQL(QStringLiteral("execute block returns (n integer, memo blob sub_type text) as begin n = 1; "
                             "while (n <= 2500) do begin memo = 'текст ' || n; suspend; n = n + 1; end end"));
    ds.Open();
    TDataSetModel model;
    model.SetDataSet(&ds);
    model.fetchMore(QModelIndex());
    EXPECT_EQ(2000, model.rowCount());
    EXPECT_TRUE(RowReaderThreadsGone());
    EXPECT_EQ(QStringLiteral("текст 2000"), model.data(model.index(1999, 1), TDataSetModel::FieldValueRole).toString());
}

// Rows whose text columns take tens of kilobytes each come whole and in order, fewer of them to a
// batch, in the background and when every row is fetched at once; the row memory is not cleared
// in advance, so a short text after a long one must keep no trace of it.
TEST_F(FbRowReaderTest, WideRowsComeWholeInSmallerBatches)
{
    constexpr int Rows = 3000;
    const QString sql = QStringLiteral(
                            "execute block returns (n integer, a varchar(8191), b varchar(8191), c varchar(8191)) as "
                            "begin n = 1; while (n <= %1) do begin "
                            "a = lpad('', mod(n, 7) * 1000, 'ж') || n; b = 'Б' || n; c = rpad(n, mod(n * 3, 8000), '-'); "
                            "suspend; n = n + 1; end end")
                            .arg(Rows);
    const auto check = [&](TDataSet& ds) {
        ASSERT_EQ(Rows, ds.RecordCount());
        int r = 0;
        for (ds.First(); !ds.Eof(); ds.Next()) {
            const int n = ++r;
            ASSERT_EQ(n, ds.FieldByName(QStringLiteral("N"))->AsInteger());
            ASSERT_EQ(QString(n % 7 * 1000, u'ж') + QString::number(n), ds.FieldByName(QStringLiteral("A"))->AsString()) << n;
            ASSERT_EQ(QStringLiteral("Б") + QString::number(n), ds.FieldByName(QStringLiteral("B"))->AsString()) << n;
            ASSERT_EQ(n * 3 % 8000, ds.FieldByName(QStringLiteral("C"))->AsString().size()) << n;
        }
    };
    TFbTransaction tr(&db());
    {
        TFbDataSet ds(&tr);
        ds.SetSQL(sql);
        ds.Open();
        ASSERT_TRUE(ds.FetchInBackground());
        ASSERT_TRUE(PumpUntil([&] { return !ds.CanFetchMore(); }, 120000));
        check(ds);
    }
    TFbDataSet all(&tr);
    all.SetSQL(sql);
    all.Open();
    all.FetchAll();
    check(all);
    EXPECT_TRUE(RowReaderThreadsGone());
}
