/*
 * Checks that an event posted in one attachment reaches a TFbEvents listening on another as an
 * eventAlert signal with the event's name and count. The tests that post collect alerts in a list
 * through a connected lambda and pump the Qt event loop until something arrives. The order is the
 * same in them: set the names, connect the signal, register, pump once so the starting counts are
 * taken, and only then post. The same path is tried on the test database and through a server, and
 * a further test covers a disconnect while listening.
 */
#include "dbkit/FbEvents.h"
#include "dbkit/kmFib.h"
#include "testkit/FirebirdServer.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

class FbEventsTest : public DatabaseTest
{
};

TEST_F(FbEventsTest, PostedInOneAttachmentReceivedInAnother)
{
    // Declared before events, so it is destroyed after the object that holds a pointer to it.
    auto listenerDb = database().connect();
    TFbEvents events(listenerDb.get());
    events.setEvents({QStringLiteral("TEST_EVENT"), QStringLiteral("ini updated"), QStringLiteral("Need shutdown")});
    QList<QPair<QString, int>> got;
    QObject::connect(&events, &TFbEvents::eventAlert,
                     [&](const QString& name, int count) { got.append({name, count}); });
    events.registerEvents();
    // The first delivery only sets the counts.
    PumpEvents(300);
    EXPECT_TRUE(got.isEmpty());

    // The engine delivers events when the posting transaction commits, so the alert also depends
    // on FibExecSQL having committed.
    FibExecSQL(QStringLiteral("execute block as begin post_event 'TEST_EVENT'; end"), {}, &db());
    // An assertion rather than an expectation, because got[0] is read next and the list must not
    // be empty.
    ASSERT_TRUE(PumpUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(QStringLiteral("TEST_EVENT"), got[0].first);
    EXPECT_EQ(1, got[0].second);

    // A change of shared settings announces itself.
    got.clear();
    // The statement posts nothing itself; the alert has to come from the database's own reaction
    // to the insert.
    FibExecSQL(QStringLiteral("insert into ini (fsection, ident, fvalue) values ('EV', 'K', '1')"), {}, &db());
    ASSERT_TRUE(PumpUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(QStringLiteral("ini updated"), got[0].first);

    // Two posts in one transaction arrive as one alert of count 2; unregistered, nothing arrives.
    got.clear();
    FibExecSQL(QStringLiteral("execute block as begin post_event 'Need shutdown'; post_event 'Need shutdown'; end"),
               {}, &db());
    ASSERT_TRUE(PumpUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(QStringLiteral("Need shutdown"), got[0].first);
    EXPECT_EQ(2, got[0].second);
    // Unregistering comes before the list is cleared and the event posted, so anything found in
    // the list afterwards was delivered without a registration.
    events.unregisterEvents();
    got.clear();
    FibExecSQL(QStringLiteral("execute block as begin post_event 'TEST_EVENT'; end"), {}, &db());
    // An alert that must not come gives no condition to wait for, so the loop is pumped for a
    // fixed time.
    PumpEvents(300);
    EXPECT_TRUE(got.isEmpty());
}

TEST_F(FbEventsTest, DisconnectEndsListeningQuietly)
{
    auto listenerDb = database().connect();
    auto events = std::make_unique<TFbEvents>(listenerDb.get());
    events->setEvents({QStringLiteral("TEST_EVENT")});
    events->registerEvents();
    EXPECT_TRUE(events->registered());
    // The connection goes while the registration is still active; the listener has to notice this
    // without unregisterEvents being called.
    listenerDb->disconnect();
    EXPECT_FALSE(events->registered());
    // Destroyed explicitly after the disconnect, to show that the destructor copes with a
    // registration that has already ended.
    events.reset();
}

// Through a server the events come over a connection of their own, and the client library calls
// back without counts whenever a wait ends unfired (each delivery releases the wait before it).
TEST_F(FbEventsTest, PostedOnAServerReceivedInAnotherAttachment)
{
    // Declared first, so the server outlives both connections and the listener.
    FirebirdServer server;
    server.copyTemplateDatabase(QStringLiteral("shared.fdb"));
    auto listenerDb = server.sysdbaDatabase(QStringLiteral("shared.fdb"));
    auto poster = server.sysdbaDatabase(QStringLiteral("shared.fdb"));
    TFbEvents events(listenerDb.get());
    events.setEvents({QStringLiteral("TEST_EVENT"), QStringLiteral("ini updated")});
    QList<QPair<QString, int>> got;
    QObject::connect(&events, &TFbEvents::eventAlert,
                     [&](const QString& name, int count) { got.append({name, count}); });
    events.registerEvents();
    PumpEvents(300);
    EXPECT_TRUE(got.isEmpty());

    // Several rounds show that listening is renewed after each delivery. The count has to be 1
    // every time, not a running total of 1, 2, 3.
    for (int round = 1; round <= 3; ++round) {
        got.clear();
        FibExecSQL(QStringLiteral("execute block as begin post_event 'TEST_EVENT'; end"), {}, poster.get());
        ASSERT_TRUE(PumpUntil([&] { return !got.isEmpty(); })) << round;
        EXPECT_EQ((QList<QPair<QString, int>>{{QStringLiteral("TEST_EVENT"), 1}}), got) << round;
    }
    got.clear();
    FibExecSQL(QStringLiteral("insert into ini (fsection, ident, fvalue) values ('EV', 'K', '1')"), {}, poster.get());
    ASSERT_TRUE(PumpUntil([&] { return !got.isEmpty(); }));
    EXPECT_EQ(QStringLiteral("ini updated"), got[0].first);
}
