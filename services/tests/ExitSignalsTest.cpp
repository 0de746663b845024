// The signals that end the program: each reaches the main thread once, from whatever thread it
// came; a second one ends the process at once; a library that takes the signals gives them back on
// ReclaimExitSignals; the handlers from before come back with the object's end.
#include "services/ExitSignals.h"

#include "testkit/PumpUntil.h"

#include <QThread>
#include <csignal>
#include <gtest/gtest.h>
#include <thread>

namespace {

// Stands for the handler a library installs.
void libraryHandler(int) {}

using THandler = void (*)(int);

THandler currentHandler(int Signal)
{
    struct sigaction action = {};
    sigaction(Signal, nullptr, &action);
    return action.sa_handler;
}

THandler setHandler(int Signal, THandler Handler)
{
    struct sigaction action = {};
    struct sigaction before = {};
    action.sa_handler = Handler;
    sigemptyset(&action.sa_mask);
    sigaction(Signal, &action, &before);
    return before.sa_handler;
}

struct TRequests
{
    QList<int> received;
    bool onMainThread = true;

    explicit TRequests(TExitSignals& Source)
    {
        QObject::connect(&Source, &TExitSignals::exitRequested, &Source, [this](int Signal) {
            received << Signal;
            onMainThread = onMainThread && QThread::currentThread() == qApp->thread();
        });
    }
};

} // namespace

TEST(ExitSignals, EachSignalAsksForTheExitOnceOnTheMainThread)
{
    for (int number : {SIGTERM, SIGINT, SIGHUP}) {
        SCOPED_TRACE(number);
        TExitSignals exitSignals;
        TRequests requests(exitSignals);
        // Raised on another thread: its handler runs there.
        std::thread([number] { raise(number); }).join();
        ASSERT_TRUE(PumpUntil([&] { return !requests.received.isEmpty(); }));
        PumpUntil([] { return false; }, 100);
        EXPECT_EQ(QList<int>{number}, requests.received);
        EXPECT_TRUE(requests.onMainThread);
    }
}

TEST(ExitSignals, ALibrarysHandlerGivesWayToReclaimAndTheOldOnesComeBack)
{
    const THandler saved = setHandler(SIGTERM, libraryHandler);
    {
        TExitSignals exitSignals;
        TRequests requests(exitSignals);
        EXPECT_NE(libraryHandler, currentHandler(SIGTERM));

        // A library installs its own (the database client does at its first attach).
        setHandler(SIGTERM, libraryHandler);
        ReclaimExitSignals();
        raise(SIGTERM);
        ASSERT_TRUE(PumpUntil([&] { return !requests.received.isEmpty(); }));
        EXPECT_EQ(QList<int>{SIGTERM}, requests.received);
    }
    EXPECT_EQ(libraryHandler, currentHandler(SIGTERM));
    // Without the object nothing is taken.
    ReclaimExitSignals();
    EXPECT_EQ(libraryHandler, currentHandler(SIGTERM));
    setHandler(SIGTERM, saved);
}

TEST(ExitSignalsDeathTest, ASecondSignalEndsTheProcessAtOnce)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct TCase
    {
        int first;
        bool firstHandled;  // the main thread has taken the first request before the second comes
        int second;
    };
    for (const TCase c : {TCase{SIGTERM, false, SIGINT}, TCase{SIGHUP, false, SIGHUP}, TCase{SIGINT, true, SIGTERM}}) {
        SCOPED_TRACE(c.second);
        EXPECT_EXIT(
            {
                TExitSignals exitSignals;
                TRequests requests(exitSignals);
                raise(c.first);
                if (c.firstHandled && !PumpUntil([&] { return !requests.received.isEmpty(); }))
                    std::exit(1);
                raise(c.second);
                std::exit(0);
            },
            ::testing::ExitedWithCode(TExitSignals::SecondSignalExitCode(c.second)), "");
    }
}
