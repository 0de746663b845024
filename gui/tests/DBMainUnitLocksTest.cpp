/*
 * Checks named locks and database events between separate connections to one temporary database,
 * each connection standing for a workstation. Lock tests take and release the same names from two
 * sides. Event tests register a listener, post from another connection and pump the event loop
 * until a notice, callback or window message arrives. Notices are shared between tests, so they
 * are closed after each one.
 */
#include "datamodule/DBMainUnitLocks.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/FbEvents.h"
#include "dbkit/kmFib.h"
#include "gui/Forms.h"
#include "gui/kmShowHintUnit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <gtest/gtest.h>

namespace {

// A window that notes the mail announcements it gets.
class MailForm : public TForm
{
public:
    // WParam and LParam of each WM_MAIL_ACTIVITY, in order of arrival.
    QList<QPair<WPARAM, LPARAM>> got;

protected:
    void WndProc(TMessage& Message) override
    {
        if (Message.Msg == WM_MAIL_ACTIVITY)
            got.append({Message.WParam, Message.LParam});
        TForm::WndProc(Message);
    }
};

// Posts a database event by name. POST_EVENT exists only inside procedural code, hence the execute
// block. The name is pasted into a quoted literal, so it must not contain an apostrophe. Firebird
// delivers events when the posting transaction commits.
void post(TFbDatabase* db, const QString& event)
{
    FibExecSQL(QStringLiteral("execute block as begin post_event '") + event + QStringLiteral("'; end"), {}, db);
}

} // namespace

class DMLocksTest : public DatabaseTest
{
protected:
    void TearDown() override { CloseHints(); }
};

// A lock held through one connection is refused to the other without waiting, and a second attempt
// by its own holder is refused as well.
TEST_F(DMLocksTest, TwoWorkstationsContendForOneJob)
{
    auto first = database().connect();
    auto second = database().connect();
    TDMLocks a(first.get()), b(second.get());
    EXPECT_TRUE(a.LockCheckMail());
    QElapsedTimer clock;
    clock.start();
    EXPECT_FALSE(b.LockCheckMail());
    EXPECT_LT(clock.elapsed(), 2000);  // refused at once
    EXPECT_TRUE(b.LockParsing());
    EXPECT_FALSE(b.LockParsing());     // the same process twice
    b.UnLockSendMail();                // not held: nothing happens
    a.UnLockCheckMail();
    EXPECT_TRUE(b.LockCheckMail());
    // Read through a third connection, so the rows for both names are already committed while the
    // second workstation holds the locks.
    EXPECT_EQ(2, FIBQueryValue(QStringLiteral("select count(*) from lockers where name in ('checkmail', 'parsing')"), {}, &db())
                     .toInt());
    // Releases the lock by its name; with true here, the row is gone from the table afterwards.
    b.UnLockparam(QStringLiteral("parsing"), true);
    EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select count(*) from lockers where name = 'parsing'"), {}, &db()).toInt());
    // The lock ends with the connection.
    second->disconnect();
    EXPECT_TRUE(a.LockCheckMail());
    a.UnLockCheckMail();
}

// Follows each kind of event from the post to its visible effect. Delivery is asynchronous, so
// every expected effect is waited for by pumping events rather than checked straight after the
// post.
TEST_F(DMLocksTest, EventsOfOtherWorkstationsReachTheModule)
{
    auto listener = database().connect();
    TDMEvents events;
    int iniUpdated = 0, shown = 0;
    bool showNotify = false;
    events.OnIniUpdated = [&] { ++iniUpdated; };
    events.ShowNotify = [&] { return showNotify; };
    events.OnShowLastNotify = [&] { ++shown; };
    events.Register(listener.get());
    ASSERT_TRUE(events.UIBEvents()->registered());
    PumpUntil([] { return false; }, 300);  // the first delivery only sets the counts
    // Has to exist before the mail events are posted, because the announcement is sent to windows
    // that are open at that time.
    MailForm form;

    post(&db(), QStringLiteral("TEST_EVENT"));
    ASSERT_TRUE(PumpUntil([] { return GetHintsCount() > 0; }));
    EXPECT_EQ(QStringList{QStringLiteral("Тестовое уведомление получено|Это тестовое уведомление для проверки доставки "
                                         "событий, ничего не предпринимайте")},
              notices());

    // The shared settings table posts its own event.
    FibExecSQL(QStringLiteral("insert into ini (fsection, ident, fvalue) values ('COMMON', 'X', '1')"), {}, &db());
    EXPECT_TRUE(PumpUntil([&] { return iniUpdated == 1; }));

    post(&db(), QStringLiteral("Incoming Mail"));
    post(&db(), QStringLiteral("Message Sent"));
    ASSERT_TRUE(PumpUntil([&] { return form.got.size() == 2; }));
    std::sort(form.got.begin(), form.got.end());  // one delivery may carry both
    // One pair for each mail event. After the sort the check no longer depends on which event was
    // handled first.
    EXPECT_EQ((QList<QPair<WPARAM, LPARAM>>{{0, 1}, {1, 0}}), form.got);

    post(&db(), QStringLiteral("NOTIFY_LOGS_INSERT"));
    // The condition is never true, so this pumps for the full 500 ms and gives an unwanted
    // callback time to show up before shown is compared with 0.
    PumpUntil([] { return false; }, 500);
    EXPECT_EQ(0, shown);
    // ShowNotify is asked when the event arrives, so changing the variable is enough and no new
    // registration is needed.
    showNotify = true;
    post(&db(), QStringLiteral("NOTIFY_LOGS_INSERT"));
    EXPECT_TRUE(PumpUntil([&] { return shown == 1; }));

    CloseHints();
    // Waits for the test notice to leave the list. Otherwise the next wait for GetHintsCount() > 0
    // could succeed on the old notice, before the shutdown event has arrived.
    PumpUntil([] { return GetHintsCount() == 0; });
    post(&db(), QStringLiteral("Need shutdown"));
    ASSERT_TRUE(PumpUntil([] { return GetHintsCount() > 0; }));
    EXPECT_EQ(QStringList{QStringLiteral("Предупреждение по подключениям|Обновлению программы требуется перезагрузка!\r\n"
                                         "Пожалуйста, завершите работу программы!")},
              notices());
}

// Calls the event handler directly, without a database. An exception from a callback must end as a
// notice and not escape into the caller, and an unknown event name must leave cancel at false.
TEST_F(DMLocksTest, AFailingReactionIsShownAndSwallowed)
{
    TDMEvents events;
    events.OnIniUpdated = [] { throw Exception(QStringLiteral("кэш недоступен")); };
    bool cancel = false;
    events.UIBEventsEvent(nullptr, QStringLiteral("INI UPDATED"), 1, cancel);
    EXPECT_EQ(QStringList{QStringLiteral("Ошибка при рассылке уведомлений по формам|кэш недоступен")}, notices());
    events.UIBEventsEvent(nullptr, QStringLiteral("something else"), 1, cancel);
    EXPECT_FALSE(cancel);
}

// The data module itself: its named locks contend with another workstation's, and an event posted
// by another attachment reaches it once it has connected.
TEST_F(DMLocksTest, TheModuleLocksAndListensOnItsConnection)
{
    TDM dm(QCoreApplication::instance());
    // The module has two database objects, and both need the path before Connect opens them.
    dm.UIBDB()->setDatabaseName(database().path());
    dm.FibDB()->setDatabaseName(database().path());
    dm.Connect(false);
    auto other = database().connect();
    TDMLocks workstation(other.get());
    ASSERT_TRUE(workstation.LockSendMail());
    // The module and the separate connection compete for the same name, so each is refused while
    // the other holds it.
    EXPECT_FALSE(dm.LockSendMail());
    workstation.UnLockSendMail();
    EXPECT_TRUE(dm.LockSendMail());
    EXPECT_FALSE(workstation.LockSendMail());
    dm.UnLockSendMail();

    // Connect alone has registered the listener; the test makes no Register call of its own.
    ASSERT_TRUE(dm.Events()->UIBEvents() && dm.Events()->UIBEvents()->registered());
    PumpUntil([] { return false; }, 300);  // the first delivery only sets the counts
    post(other.get(), QStringLiteral("TEST_EVENT"));
    ASSERT_TRUE(PumpUntil([] { return GetHintsCount() > 0; }));
    EXPECT_EQ(QStringList{QStringLiteral("Тестовое уведомление получено|Это тестовое уведомление для проверки доставки "
                                         "событий, ничего не предпринимайте")},
              notices());
}
