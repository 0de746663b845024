#include "dbkit/FbDataSet.h"
#include "grid/tests/GridTestKit.h"
#include "testkit/PumpUntil.h"
#include "testkit/RowArrivalWatch.h"
#include "testkit/TempDatabase.h"

#include <QApplication>
#include <QScrollBar>

class DBGridModelTest : public GridTest
{
protected:
    TempDatabase Database;
};

// A grid shown over a query of a million rows: scrolled to the end of the rows it has, it asks for
// more, and they are read on a thread of their own and appear as they come while the window keeps
// handling its events; the last row is the million-th.
TEST_F(DBGridModelTest, AMillionRowsOfAQueryFillTheShownGridWhileItRuns)
{
    constexpr int Rows = 1000000;
    TFbTransaction tr(&Database.db());
    TFbDataSet ds(&tr);
    ds.SetSQL(QStringLiteral("execute block returns (n integer, name varchar(20)) as begin n = 1; "
                             "while (n <= %1) do begin name = 'Строка ' || n; suspend; n = n + 1; end end")
                  .arg(Rows));
    ds.Open();
    TkmDBGrid* grid = MakeGrid(&ds);
    Form->show();
    QApplication::processEvents();
    QAbstractItemModel* model = grid->model();
    ASSERT_EQ(1000, model->rowCount());

    TRowArrivalWatch watch(*model, "FbRowReader");
    watch.Start();
    QScrollBar* bar = grid->verticalScrollBar();
    bar->setValue(bar->maximum());
    EXPECT_LT(model->rowCount(), Rows);   // scrolling does not wait for the rows
    ASSERT_TRUE(PumpUntil([&] { return !ds.CanFetchMore(); }, 120000));
    QApplication::processEvents();
    watch.Stop();

    EXPECT_EQ(Rows, model->rowCount());
    EXPECT_EQ(Rows, watch.rows);
    EXPECT_TRUE(watch.inOrder);
    EXPECT_TRUE(watch.onGuiThread);
    EXPECT_GT(watch.blocks, 10);
    EXPECT_TRUE(watch.readerSeen);
    EXPECT_FALSE(watch.readerOnGuiThread);
    EXPECT_GT(watch.readerCpuTicks, 0);
    EXPECT_GT(watch.ticks, 20);
    EXPECT_LT(watch.longestGapMs, 1000);
    EXPECT_TRUE(ThreadsNamed("FbRowReader").empty());

    bar->setValue(bar->maximum());
    QApplication::processEvents();
    const QModelIndex last = model->index(Rows - 1, 0);
    EXPECT_FALSE(grid->visualRect(last).isEmpty());   // the last row is on screen
    EXPECT_EQ(QStringLiteral("1000000"), model->data(last).toString());
    EXPECT_EQ(QStringLiteral("Строка 1000000"), model->data(model->index(Rows - 1, 1)).toString());
}
