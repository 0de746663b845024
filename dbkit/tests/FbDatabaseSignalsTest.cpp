// The attachment and the program's exit signals. The client library takes SIGINT and SIGTERM for
// its own shut-down at its first attach of the process, even a failed one; every attach gives them
// back to the program, so that a signal asks the program to end and leaves the engine running.
// Each case runs in a process of its own, where its attach is the first.
#include "dbkit/FbDatabase.h"
#include "dbkit/FbService.h"
#include "dbkit/kmFib.h"
#include "services/ExitSignals.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"

#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>

namespace {

using THandler = void (*)(int);

THandler currentHandler(int Signal)
{
    struct sigaction action = {};
    sigaction(Signal, nullptr, &action);
    return action.sa_handler;
}

} // namespace

TEST(FbDatabaseDeathTest, EveryKindOfAttachLeavesTheProgramItsExitSignals)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    struct TCase
    {
        const char* name;
        std::function<void()> attach;
    };
    const TCase cases[] = {
        {"a database", [] { TempDatabase temp; }},
        {"a failed attach", [] {
             TFbDatabase db;
             db.setDatabaseName(QStringLiteral("/nonexistent/folder/none.fdb"));
             try {
                 db.connect();
             } catch (const std::exception&) {
             }
         }},
        {"the service manager", [] {
             TFbService service(ParseDatabaseAddress(QString(), QStringLiteral("/nonexistent/folder/none.fdb")));
             try {
                 service.backup(QStringLiteral("/nonexistent/none.fbk"));
             } catch (const std::exception&) {
             }
         }},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EXIT(
            {
                TExitSignals exitSignals;
                const THandler programs = currentHandler(SIGTERM);
                c.attach();
                const bool kept = currentHandler(SIGTERM) == programs && currentHandler(SIGINT) == programs;
                // As the program does at its end: the engine's own threads (a service run it
                // still finishes) stop before the process does.
                FbShutdown();
                std::exit(kept ? 0 : 1);
            },
            ::testing::ExitedWithCode(0), "");
    }
}

// The library's own shut-down, had it the signal, would end the attachment within moments.
TEST(FbDatabaseDeathTest, ASignalAsksTheProgramToEndAndTheAttachmentWorksOn)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            TExitSignals exitSignals;
            bool asked = false;
            QObject::connect(&exitSignals, &TExitSignals::exitRequested, &exitSignals, [&asked] { asked = true; });
            TempDatabase temp;
            raise(SIGTERM);
            if (!PumpUntil([&asked] { return asked; }))
                std::exit(2);
            QThread::msleep(500);
            try {
                std::exit(FIBQueryValue(QStringLiteral("select 1 from rdb$database"), {}, &temp.db()).toInt() == 1 ? 0 : 3);
            } catch (const std::exception&) {
                std::exit(4);
            }
        },
        ::testing::ExitedWithCode(0), "");
}
