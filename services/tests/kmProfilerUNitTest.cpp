/*
 * Tests a profiler that sums the time between Start and Stop for each named point and then works
 * out shares of time and count. A hand-driven clock replaces the real one, so the expected
 * durations are exact. Start and Stop collect the raw sums; CalcResults turns them into totals,
 * percentages and group rows, which stay as they are until the next calculation. The last test
 * reaches the global profiler from scripts in two syntaxes.
 */
#include "services/kmProfilerUNit.h"

#include "core/ScopedValue.h"
#include "platform/script/fsScript.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <chrono>

namespace {

// Global because the clock is installed as a plain function, which cannot carry state of its own.
qint64 profilerNow = 0;
qint64 profilerTestClock() { return profilerNow; }

// Nanoseconds in a millisecond; the profiler's times are in nanoseconds.
constexpr qint64 Ms = 1000000;

class Profiler : public ::testing::Test
{
protected:
    // A point measured for the given milliseconds.
    void measure(const QString& name, const QString& group, qint64 ms)
    {
        profiler.Start(name, group);
        profilerNow += ms * Ms;
        profiler.Stop(name);
    }

    // The clock starts at 1000 ms and not at 0, because a start time of 0 marks a point that is
    // not running. Members are built in this order and destroyed in reverse, so the profiler lives
    // entirely under the test clock.
    const TScopedValue<qint64> now{profilerNow, 1000 * Ms};
    const TScopedSetting<TProfilerClockFunc> clock{SetProfilerClockFunc, &profilerTestClock};
    TkmProfiler profiler;
};

} // namespace

TEST_F(Profiler, StartsAndStopsSumPerPoint)
{
    measure(QStringLiteral("Load"), QStringLiteral("io"), 30);
    profilerNow += 500 * Ms; // between the intervals: not counted
    // Names are compared without case and kept in upper case, so this adds to the first point: 30
    // + 20 = 50 ms in two counts.
    measure(QStringLiteral("LOAD"), QStringLiteral("other"), 20);
    // Stopping an unknown name must not create a point, hence the size of 1 below.
    profiler.Stop(QStringLiteral("never started"));
    ASSERT_EQ(profiler.Pointers().size(), 1);
    const PointRec& p = profiler.Pointers()[0];
    EXPECT_EQ(p.pName, QStringLiteral("LOAD"));
    EXPECT_EQ(p.pGroupName, QStringLiteral("IO")); // the group of the first start stays
    EXPECT_EQ(p.pTime, 50 * Ms);
    EXPECT_EQ(p.pCount, 2);
    EXPECT_EQ(p.pStartTime, 0);
    EXPECT_TRUE(p.pInSummary);
}

// A stop of a point that is not running adds nothing (with a monotonic clock its start of 0 would
// add the clock's whole reading).
TEST_F(Profiler, SecondStopAddsNothing)
{
    measure(QStringLiteral("a"), QString(), 10);
    // Moves the clock so that a wrongly added interval would show: counted from the first stop,
    // the sum would be 80 ms instead of 10.
    profilerNow += 70 * Ms;
    profiler.Stop(QStringLiteral("A"));
    EXPECT_EQ(profiler.Pointers()[0].pTime, 10 * Ms);
}

// Regression: times of day made a point measured over midnight negative; the clock is monotonic.
TEST_F(Profiler, TheRealClockIsTheSteadyClock)
{
    // nullptr brings back the built-in clock for this test.
    const TScopedSetting<TProfilerClockFunc> real{SetProfilerClockFunc, nullptr};
    const auto steady = [] {
        return qint64(std::chrono::duration_cast<std::chrono::nanoseconds>(
                          std::chrono::steady_clock::now().time_since_epoch()).count());
    };
    // Two steady_clock readings enclose the profiler's own. That holds just when both use the same
    // clock and the same unit.
    const qint64 before = steady();
    const qint64 reading = ProfilerClock();
    const qint64 after = steady();
    EXPECT_LE(before, reading);
    EXPECT_LE(reading, after);
    EXPECT_GT(reading, 0);
}

TEST_F(Profiler, ResultsShareTimesAndCountsAndGroupThem)
{
    measure(QStringLiteral("a"), QStringLiteral("g1"), 100);
    measure(QStringLiteral("b"), QStringLiteral("G1"), 100);
    // The missing group does not move b out of G1: it ends with 100 + 200 = 300 ms and two counts.
    measure(QStringLiteral("b"), QString(), 200);
    measure(QStringLiteral("c"), QString(), 600);
    measure(QStringLiteral("d"), QStringLiteral("g2"), 1000);
    // The first calculation includes d: 1000 of 2000 ms is 50%, and 1 of 5 counts is 20%.
    profiler.CalcResults();
    profiler.SetInSummary(QStringLiteral("D"), false);
    // An unknown name is ignored here and reads as not in the summary below.
    profiler.SetInSummary(QStringLiteral("nothing"), false);
    EXPECT_FALSE(profiler.GetInSummary(QStringLiteral("d")));
    EXPECT_TRUE(profiler.GetInSummary(QStringLiteral("a")));
    EXPECT_FALSE(profiler.GetInSummary(QStringLiteral("nothing")));
    // Without d the totals are 1000 ms and 4 counts, so B gets 300 ms = 30% and 2 counts = 50%.
    profiler.CalcResults();
    EXPECT_EQ(profiler.FullTime(), 1000 * Ms);
    EXPECT_EQ(profiler.FullCount(), 4);

    struct Row
    {
        const char* name;
        const char* group;
        qint64 ms;
        int count;
        double timeShare;
        double countShare;
    };
    // d keeps the shares of the first calculation, when it was in the summary.
    const Row points[] = {{"A", "G1", 100, 1, 10, 25}, {"B", "G1", 300, 2, 30, 50}, {"C", "", 600, 1, 60, 25},
                          {"D", "G2", 1000, 1, 50, 20}};
    // G1 joins A and B: 400 ms and 3 of 4 counts. C has no group and goes under "Other groups"; G2
    // has no row because its single point is out of the summary.
    const Row groups[] = {{"", "G1", 400, 3, 40, 75}, {"", "Other groups", 600, 1, 60, 25}};
    const auto check = [](const PointArr& actual, const auto& expected) {
        // Must come before the loop, which indexes the expected rows by the actual size. A failure
        // here leaves the lambda, not the test.
        ASSERT_EQ(actual.size(), qsizetype(std::size(expected)));
        for (qsizetype k = 0; k < actual.size(); ++k) {
            const Row& e = expected[k];
            SCOPED_TRACE(e.group);
            EXPECT_EQ(actual[k].pName, QString::fromLatin1(e.name));
            EXPECT_EQ(actual[k].pGroupName, QString::fromLatin1(e.group));
            EXPECT_EQ(actual[k].pTime, e.ms * Ms);
            EXPECT_EQ(actual[k].pCount, e.count);
            EXPECT_DOUBLE_EQ(actual[k].pTimePercents, e.timeShare);
            EXPECT_DOUBLE_EQ(actual[k].pCountPercents, e.countShare);
        }
    };
    check(profiler.Pointers(), points);
    check(profiler.GrPointers(), groups);
}

TEST_F(Profiler, NoTimeAtAllGivesZeroTimeShares)
{
    measure(QStringLiteral("a"), QString(), 0);
    profiler.CalcResults();
    EXPECT_EQ(profiler.FullTime(), 0);
    // A total of zero must not be divided by, so the share is 0; the single count still makes
    // 100%.
    EXPECT_EQ(profiler.Pointers()[0].pTimePercents, 0);
    EXPECT_EQ(profiler.Pointers()[0].pCountPercents, 100);
}

TEST_F(Profiler, InitForgetsThePointsButNotTheTotals)
{
    measure(QStringLiteral("a"), QString(), 5);
    profiler.CalcResults();
    profiler.Init();
    EXPECT_TRUE(profiler.Pointers().isEmpty());
    EXPECT_TRUE(profiler.GrPointers().isEmpty());
    // The total belongs to the last calculation, so Init leaves it alone. ShowResults calculates
    // again without points and brings it to 0.
    EXPECT_EQ(profiler.FullTime(), 5 * Ms);
    // Without the window layer ShowResults only calculates.
    EXPECT_TRUE(profiler.ShowResults().isNull());
    EXPECT_EQ(profiler.FullTime(), 0);
}

TEST_F(Profiler, ScriptsReachTheGlobalProfiler)
{
    TkmProfiler* global = kmProfiler();
    ASSERT_NE(global, nullptr);
    EXPECT_EQ(kmProfiler(), global);
    // The global object may hold points from earlier use, which would spoil the counts below.
    global->Init();
    for (const char* syntax : {"PascalScript", "JScript"}) {
        SCOPED_TRACE(syntax);
        TfsScript script;
        // Makes the name kmProfiler known to the script, so it has to come before Compile.
        script.AddRegisteredModules();
        script.SyntaxType = QString::fromLatin1(syntax);
        script.Lines = QString::fromLatin1(
                           QLatin1String(syntax) == QLatin1String("JScript")
                               ? "var p = kmProfiler();\np.Start('step', 'G');\np.Stop('Step');\np.CalcResults();"
                               : "begin\n  kmProfiler.Start('step', 'G');\n  kmProfiler.Stop('Step');\n"
                                 "  kmProfiler.ShowResults;\nend.")
                           .split(u'\n');
        ASSERT_TRUE(script.Compile()) << script.ErrorMsg.toStdString();
        script.Execute();
    }
    // Both scripts feed one point, as "step" and "Step" are the same name: one count from each
    // syntax, two in all.
    ASSERT_EQ(global->Pointers().size(), 1);
    EXPECT_EQ(global->Pointers()[0].pName, QStringLiteral("STEP"));
    EXPECT_EQ(global->Pointers()[0].pCount, 2);
    EXPECT_EQ(global->FullCount(), 2);
    // Deleting the global object must also make kmProfiler() forget it, or the next call would
    // return a dangling pointer. The replacement it creates is deleted here as well.
    delete global;
    EXPECT_NE(kmProfiler(), nullptr); // a new one after the old one went
    delete kmProfiler();
}
