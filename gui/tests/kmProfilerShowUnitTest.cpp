/*
 * Checks the window that shows a profiler's results: points, groups and totals, sorting by header
 * click, clearing, and how long the window lives. Time comes from a fake clock that measure()
 * moves forward, so durations are exact and cost no waiting. The usual course is to measure some
 * points, open the window through the profiler and compare the texts of its lists. Windows and
 * deferred deletions depend on the event loop, so events are run where a window has to be gone.
 */
#include "gui/kmProfilerShowUnit.h"

#include "gui/kmFormSaver.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempAppFolder.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>

namespace {

// The clock is a function without arguments, so its time lives at namespace scope. It counts
// nanoseconds, with Ms as one millisecond.
qint64 showNow = 0;
qint64 showTestClock() { return showNow; }

constexpr qint64 Ms = 1000000;

class ProfilerWindow : public TempAppFolder
{
protected:
    void TearDown() override
    {
        // Windows are closed and events run first, so that deferred deletions are done before the
        // ini file of form placements is closed and the base class finishes with the folder.
        for (TForm* f : AllForms())
            if (qobject_cast<TShowPointsForm*>(f))
                f->close();
        PumpEvents();
        CloseFormsIniFile();
        TempAppFolder::TearDown();
    }

    void measure(const QString& name, const QString& group, qint64 ms, int times = 1)
    {
        for (int k = 0; k < times; ++k) {
            profiler.Start(name, group);
            // The total is shared between the runs: 300 ms in 2 runs moves the clock by 300 * Ms /
            // 2, or 150 ms, each time. The division is in whole numbers, so a count that doesn't
            // divide evenly makes the total slightly short.
            showNow += ms * Ms / times;
            profiler.Stop(name);
        }
    }

    // a 100 ms in G1; b 2 x 150 ms in G1; c 600 ms without a group; d 1000 ms in G2 out of the
    // summary.
    void measureFour()
    {
        measure(QStringLiteral("a"), QStringLiteral("g1"), 100);
        measure(QStringLiteral("b"), QStringLiteral("g1"), 300, 2);
        measure(QStringLiteral("c"), QString(), 600);
        measure(QStringLiteral("d"), QStringLiteral("g2"), 1000);
        profiler.SetInSummary(QStringLiteral("d"), false);
    }

    static QList<QStringList> rows(const QTreeWidget* list)
    {
        QList<QStringList> out;
        for (int r = 0; r < list->topLevelItemCount(); ++r) {
            QStringList cells;
            for (int c = 0; c < list->columnCount(); ++c)
                cells << list->topLevelItem(r)->text(c);
            out << cells;
        }
        return out;
    }

    static QStringList column(const QTreeWidget* list, int c)
    {
        QStringList out;
        for (int r = 0; r < list->topLevelItemCount(); ++r)
            out << list->topLevelItem(r)->text(c);
        return out;
    }

    // Emits the signal that a real click would cause, so the connected handlers run without mouse
    // events.
    static void clickHeader(QTreeWidget* list, int c) { emit list->header()->sectionClicked(c); }

    TShowPointsForm* show()
    {
        QPointer<QObject> window = profiler.ShowResults(false);
        auto* form = qobject_cast<TShowPointsForm*>(window.data());
        // An ASSERT can't be used in a function that returns a value, so callers repeat this check
        // as ASSERT_NE before they use the pointer.
        EXPECT_NE(form, nullptr);
        return form;
    }

    // The order of these members matters. The time is set and the clock installed before the
    // profiler is built; destruction runs backwards, so the profiler is gone before the previous
    // clock returns.
    const TScopedValue<qint64> now{showNow, 5000 * Ms};
    const TScopedSetting<TProfilerClockFunc> clock{SetProfilerClockFunc, &showTestClock};
    TkmProfiler profiler;
};

using Rows = QList<QStringList>;

} // namespace

TEST_F(ProfilerWindow, ListsShowPointsGroupsAndTotals)
{
    measureFour();
    TShowPointsForm* form = show();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->Caption(), QStringLiteral("Show Profiler Results"));
    // Shares are taken of the summary, 100 + 300 + 600 = 1000 ms and 1 + 2 + 1 = 4 calls. B
    // therefore has 30 % of the time and 50 % of the calls, at 300 / 2 = 150 ms each. D is outside
    // the summary: its time is listed, but both shares are blank.
    EXPECT_EQ(rows(form->ListView),
              (Rows{{"0001", "A", "G1", "00:00:00.100", "10", "1", "25", "00:00:00.100"},
                    {"0002", "B", "G1", "00:00:00.300", "30", "2", "50", "00:00:00.150"},
                    {"0003", "C", "", "00:00:00.600", "60", "1", "25", "00:00:00.600"},
                    {"0004", "D", "G2", "00:00:01.000", "", "1", "", "00:00:01.000"}}));
    // G1 joins A and B: 400 ms in 3 calls, on average 400 / 3 = 133 ms. C has no group and falls
    // under "Other groups"; G2 has no row because its one point is outside the summary.
    EXPECT_EQ(rows(form->ListViewGroups), (Rows{{"1", "G1", "00:00:00.400", "40", "3", "75", "00:00:00.133"},
                                                {"2", "Other groups", "00:00:00.600", "60", "1", "25", "00:00:00.600"}}));
    EXPECT_EQ(form->LabItog->text(), QStringLiteral(" summ of time = 00:00:01.000  count = 4 "));
    form->ButtonClose->click();
    // The form leaves the list of forms once events have run. The pointer may dangle by then, so
    // it is compared and not dereferenced.
    EXPECT_TRUE(PumpUntil([&] { return AllForms().indexOf(form) < 0; }));
}

TEST_F(ProfilerWindow, NoPointsShowEmptyListsAndZeroTotals)
{
    TShowPointsForm* form = show();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->ListView->topLevelItemCount(), 0);
    EXPECT_EQ(form->ListViewGroups->topLevelItemCount(), 0);
    // With nothing measured both totals are 0, the case in which shares and averages would have
    // nothing to divide by.
    EXPECT_EQ(form->LabItog->text(), QStringLiteral(" summ of time = 00:00:00.000  count = 0 "));
}

// Each list sorts by the caption of the clicked column: text columns ascending, the numeric ones
// largest first with a point outside the summary read as 0.
TEST_F(ProfilerWindow, HeaderClickSortsThatListByTheColumn)
{
    measureFour();
    measure(QStringLiteral("e"), QStringLiteral("a0"), 900, 9); // a tenth group row, "10"
    // These points make ties in the count columns, with one call each. Their 10 to 16 ms in a sum
    // of 1991 ms are shares between 0.5 and 0.81 %, so the sort by column 4 has to tell apart
    // values that differ by less than 1 %.
    for (int k = 0; k < 7; ++k)
        measure(QStringLiteral("f%1").arg(k), QStringLiteral("grp%1").arg(k), 10 + k);
    TShowPointsForm* form = show();
    ASSERT_NE(form, nullptr);
    struct Case
    {
        QTreeWidget* list;
        int column;
        int shown; // the column whose texts show the order
        QStringList order;
    };
    const QStringList points{"A", "B", "C", "D", "E", "F0", "F1", "F2", "F3", "F4", "F5", "F6"};
    // The cases run in this order on one window, and a sort starts from the rows the previous one
    // left, so moving a case can change the ties. In column 7 both E (900 / 9) and A average 100
    // ms, and E comes first because it did before. D is outside the summary, counts as 0 and ends
    // last in the numeric columns.
    const Case cases[] = {
        {form->ListView, 1, 1, points},
        {form->ListView, 3, 1, {"E", "C", "B", "A", "F6", "F5", "F4", "F3", "F2", "F1", "F0", "D"}},
        // Rows the order finds equal keep their order from the sort before.
        {form->ListView, 5, 1, {"E", "B", "C", "A", "F6", "F5", "F4", "F3", "F2", "F1", "F0", "D"}},
        {form->ListView, 6, 1, {"E", "B", "C", "A", "F6", "F5", "F4", "F3", "F2", "F1", "F0", "D"}},
        {form->ListView, 7, 1, {"C", "B", "E", "A", "F6", "F5", "F4", "F3", "F2", "F1", "F0", "D"}},
        {form->ListView, 2, 1, {"C", "E", "B", "A", "D", "F0", "F1", "F2", "F3", "F4", "F5", "F6"}},
        {form->ListView, 4, 1, {"E", "C", "B", "A", "F6", "F5", "F4", "F3", "F2", "F1", "F0", "D"}},
        {form->ListView, 0, 1, points},
        {form->ListViewGroups, 4, 1, {"A0", "G1", "Other groups", "GRP0", "GRP1", "GRP2", "GRP3", "GRP4", "GRP5", "GRP6"}},
        {form->ListViewGroups, 1, 1, {"A0", "G1", "GRP0", "GRP1", "GRP2", "GRP3", "GRP4", "GRP5", "GRP6", "Other groups"}},
        {form->ListViewGroups, 6, 1, {"Other groups", "G1", "A0", "GRP6", "GRP5", "GRP4", "GRP3", "GRP2", "GRP1", "GRP0"}},
        // "#" compares the plain numbers as text: "10" before "2".
        {form->ListViewGroups, 0, 0, {"1", "10", "2", "3", "4", "5", "6", "7", "8", "9"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.list->objectName().toStdString() << " column " << c.column);
        clickHeader(c.list, c.column);
        EXPECT_EQ(c.list->sortColumn(), c.column);
        EXPECT_EQ(column(c.list, c.shown), c.order);
    }
    // The other list keeps its own order.
    EXPECT_EQ(column(form->ListView, 1), points);
}

TEST_F(ProfilerWindow, InitEmptiesTheProfilerAndTheLists)
{
    measureFour();
    TShowPointsForm* form = show();
    ASSERT_NE(form, nullptr);
    form->ButtonInit->click();
    // No events are run between the click and the checks, so the lists and the profiler have to be
    // emptied within the click itself.
    EXPECT_EQ(form->ListView->topLevelItemCount(), 0);
    EXPECT_EQ(form->ListViewGroups->topLevelItemCount(), 0);
    EXPECT_TRUE(profiler.Pointers().isEmpty());
}

TEST_F(ProfilerWindow, WindowGoesWithItsProfiler)
{
    QPointer<QObject> window;
    {
        TkmProfiler own;
        window = own.ShowResults(false);
        ASSERT_FALSE(window.isNull());
    }
    // The window's deletion may be left to the event loop, so events are run before the QPointer
    // is checked.
    PumpEvents();
    EXPECT_TRUE(window.isNull());
}

TEST_F(ProfilerWindow, ModalShowReturnsOnceClosed)
{
    measureFour();
    QStringList seen;
    QTimer closer;
    // A modal ShowResults() doesn't return until the window is closed, so a timer served by its
    // event loop has to close it. The timer repeats because the window may not be visible at the
    // first tick; a closed window is skipped, so seen gets a single pair of entries.
    QObject::connect(&closer, &QTimer::timeout, [&] {
        for (TForm* f : AllForms()) {
            auto* form = qobject_cast<TShowPointsForm*>(f);
            if (form && form->isVisible()) {
                seen << QString::number(form->isModal()) << QString::number(form->ListView->topLevelItemCount());
                form->close();
            }
        }
    });
    closer.start(10);
    // The modal call hands back a null pointer, since the window has been closed by the time it
    // returns.
    EXPECT_TRUE(profiler.ShowResults(true).isNull());
    EXPECT_EQ(seen, (QStringList{"1", "4"}));
}
