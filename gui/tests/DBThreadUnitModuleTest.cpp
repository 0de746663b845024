// Background query threads with the real data module: the thread finds the module, logs in on a
// connection of its own with the module's parameters and the user's context, reports to its wait
// window, hands its rows over on the main thread, and is cut by the module's timer after two stop
// presses.
#include "datamodule/DBMainUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "testkit/DataModuleTest.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <iostream>
#include <gtest/gtest.h>

namespace {

// A loader of the kind other subsystems derive: it takes its results in AfterTerminate.
class RowsLoader : public TDBThread
{
public:
    using TDBThread::TDBThread;
    // Where the loader puts what it took (the thread frees itself afterwards).
    bool* TakenOnMainThread = nullptr;
    int* RowsTaken = nullptr;

protected:
    void AfterTerminate(QObject*) override
    {
        *TakenOnMainThread = QThread::currentThread() == qApp->thread();
        *RowsTaken = ReturnData() ? ReturnData()->RecordCount() : -1;
    }
};

const QString kLevels = QStringLiteral(
    "with recursive r (n) as (select 1 from rdb$database union all select n + 1 from r where n < 1000) ");

// Rows enough to last minutes, delivered one by one.
const QString kEndlessRows = kLevels + QStringLiteral("select a.n, b.n, c.n from r a, r b, r c");

// One row that takes minutes to compute: the thread waits inside the server.
const QString kSlowCount = kLevels + QStringLiteral("select count(*) from r a, r b, r c");

} // namespace

class DBThreadModuleTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        user = new TestUser(qApp);
        user->ID = 41;
        user->Name = QStringLiteral("Оператор");
        dm = ConnectedDM(database().path());
    }
    void TearDown() override
    {
        dm.reset();
        delete user;
        CloseHints();
        PumpUntil([] { return GetHintsCount() == 0; }, 5000);
    }

    TestUser* user = nullptr;
    std::unique_ptr<TDM> dm;
};

TEST_F(DBThreadModuleTest, RunsOnItsOwnConnectionAndHandsTheRowsToTheMainThread)
{
    TClientDataSet result;
    TMyWaitOpening wait(QStringLiteral("Сбор данных.."));
    auto* t = new RowsLoader(*dm, true, enUIB);
    t->SetWaitForm(&wait);
    t->SetWaitCommunicationType(wctActiveAutoInterval);
    t->SetReturnData(&result);
    t->SetSQLText(kLevels + QStringLiteral(
        "select a.n + (b.n - 1) * 1000 as n, current_connection as att, "
        "rdb$get_context('USER_SESSION', 'ID_DB_USERS') as user_id from r a, r b where b.n <= 3"));
    t->SetRecordCountSQL(QStringLiteral("select 3000 from rdb$database"));
    bool takenOnMainThread = false;
    int rowsTaken = -1;
    t->TakenOnMainThread = &takenOnMainThread;
    t->RowsTaken = &rowsTaken;
    bool ended = false, onMainThread = false;
    QString error;
    qint64 reported = 0;
    t->OnTerminate = [&, t](QObject*) {
        onMainThread = QThread::currentThread() == qApp->thread();
        reported = wait.AttachmentID();
        error = t->ExceptionMessage();
        ended = true;
    };
    bool freed = false;
    QObject::connect(t, &QObject::destroyed, [&freed] { freed = true; });
    t->Start();
    ASSERT_TRUE(PumpUntil([&] { return ended && freed; }, 60000));
    EXPECT_EQ(QString(), error);
    EXPECT_TRUE(onMainThread);
    EXPECT_TRUE(takenOnMainThread);
    EXPECT_EQ(3000, rowsTaken);
    ASSERT_EQ(3000, result.RecordCount());

    // A connection of its own, logged in as the module's and carrying the user's context.
    const qint64 attachment = result.FieldByName(QStringLiteral("ATT"))->AsLargeInt();
    EXPECT_NE(dm->UIBDB()->attachmentId(), attachment);
    EXPECT_NE(dm->FibDB()->attachmentId(), attachment);
    EXPECT_EQ(attachment, reported);
    EXPECT_EQ(0, wait.AttachmentID());  // the freed thread's window forgets it
    EXPECT_EQ(QStringLiteral("41"), result.FieldByName(QStringLiteral("USER_ID"))->AsString());
    // The thread's attachment ends with it.
    EXPECT_EQ(0, dm->QueryValue(QStringLiteral("select count(*) from mon$attachments where mon$attachment_id = ?"),
                                {attachment})
                     .toInt());
    EXPECT_EQ(100, wait.ProgressBarMax());
    EXPECT_EQ(QStringList(), notices());
}

// A thread needs no module in the screen's list: it logs in as the module it is given and is owned
// by it.
TEST_F(DBThreadModuleTest, TheModuleGivenIsTheOneUsed)
{
    RemoveScreenDataModule(dm.get());

    auto* t = new TDBThread(*dm, true, enUIB);
    EXPECT_EQ(TDBThreads::Of(dm.get()), t->Owner());
    EXPECT_EQ(dm->UIBDB()->databaseName(), t->LoginParams().DatabaseName);
    t->SetSQLText(QStringLiteral("select current_connection from rdb$database"));
    std::atomic<qint64> attachment = 0;
    t->OnGetRecord = [&attachment](TDBThread*, TDataSet* row, bool&) { attachment = row->Fields(0)->AsLargeInt(); };
    bool ended = false;
    QString error;
    t->OnTerminate = [&, t](QObject*) {
        error = t->ExceptionMessage();
        ended = true;
    };
    t->Start();
    ASSERT_TRUE(PumpUntil([&] { return ended; }, 60000));
    EXPECT_EQ(QString(), error);
    EXPECT_NE(0, attachment);
    EXPECT_NE(dm->UIBDB()->attachmentId(), attachment);
}

TEST_F(DBThreadModuleTest, StoppedOnceTheRunEndsAtItsNextCheck)
{
    TMyWaitOpening wait(QStringLiteral("Сбор данных.."), nullptr, nullptr, true);
    auto* t = new TDBThread(*dm, true, enUIB);
    t->SetWaitForm(&wait);
    t->SetSQLText(kEndlessRows);
    std::atomic<qint64> rows = 0;
    t->OnGetRecord = [&rows](TDBThread*, TDataSet*, bool&) { ++rows; };
    bool ended = false;
    QString error;
    t->OnTerminate = [&ended, &error, t](QObject*) {
        error = t->ExceptionMessage();
        ended = true;
    };
    t->Start();
    ASSERT_TRUE(PumpUntil([&] { return rows > 100; }, 60000));
    wait.SetStopped(true);
    ASSERT_TRUE(PumpUntil([&] { return ended; }, 20000));
    EXPECT_EQ(QString(), error);
    PumpUntil([] { return GetHintsCount() > 0; }, 2000);
    EXPECT_EQ(QStringList{QStringLiteral("Внимание|Процедура остановлена")}, notices());
    // Stopped once is not cut: the module's timer leaves the attachment alone.
    EXPECT_TRUE(dm->UIBDB()->connected());
}

// Pressed twice while the thread waits inside the server: the module's own timer cuts the
// attachment the thread reported, the thread fails with the server's shutdown error, and the user
// is told the run was interrupted.
TEST_F(DBThreadModuleTest, StoppedTwiceTheModuleCutsTheAttachment)
{
    TMyWaitOpening wait(QStringLiteral("Сбор данных.."), nullptr, nullptr, true);
    auto* t = new TDBThread(*dm, true, enUIB);
    t->SetWaitForm(&wait);
    t->SetSQLText(kSlowCount);
    bool ended = false;
    QString error;
    bool shutdown = false;
    t->OnTerminate = [&, t](QObject*) {
        error = t->ExceptionMessage();
        shutdown = t->IsShutDownError(false);
        ended = true;
    };
    t->Start();
    ASSERT_TRUE(PumpUntil(
        [&] { return wait.AttachmentID() != 0 && wait.AdvancedText() == QStringLiteral("Открытие данных"); },
        60000));
    const qint64 attachment = wait.AttachmentID();
    ASSERT_NE(dm->UIBDB()->attachmentId(), attachment);
    QThread::msleep(300);  // well inside the server's work
    wait.SetStopped(true);
    wait.SetStopped(true);
    QElapsedTimer clock;
    clock.start();
    ASSERT_TRUE(PumpUntil([&] { return ended; }, 30000));
    EXPECT_GE(clock.elapsed(), 900);  // not before a second has passed since the first press
    EXPECT_TRUE(shutdown) << qPrintable(error);
    EXPECT_TRUE(error.toUpper().contains(QLatin1String("CONNECTION SHUTDOWN"))) << qPrintable(error);
    PumpUntil([] { return GetHintsCount() > 0; }, 2000);
    EXPECT_EQ(QStringList{QStringLiteral("Внимание|Процедура прервана пользователем")}, notices());
    // Only the thread's attachment went; the module's connections stay.
    EXPECT_EQ(1, dm->QueryValue(QStringLiteral("select 1 from rdb$database")).toInt());
    EXPECT_TRUE(dm->FibDB()->connected());
    EXPECT_EQ(0, dm->QueryValue(QStringLiteral("select count(*) from mon$attachments where mon$attachment_id = ?"),
                                {attachment})
                     .toInt());
}

// The program's end: a thread waiting inside the server and one reading rows both end at once,
// the first by the cut of its attachment; then the module's connections close. Seen from another
// workstation, neither the module's attachments nor the cut one are left.
TEST_F(DBThreadModuleTest, TheProgramsEndStopsTheThreadsAndClosesTheConnections)
{
    auto* counting = new TDBThread(*dm, true, enUIB);
    counting->SetSQLText(kSlowCount);
    auto* reading = new TDBThread(*dm, true, enUIB);
    reading->SetSQLText(kEndlessRows);
    std::atomic<qint64> rows = 0;
    reading->OnGetRecord = [&rows](TDBThread*, TDataSet*, bool&) { ++rows; };
    for (TDBThread* t : {counting, reading}) {
        t->SetFreeOnTerminate(false);
        t->Start();
    }
    ASSERT_TRUE(PumpUntil([&] { return counting->AttachmentID() != 0 && rows > 100; }, 60000));
    QThread::msleep(300);  // well inside the server's work
    const QList<qint64> gone = {counting->AttachmentID(), dm->UIBDB()->attachmentId(), dm->FibDB()->attachmentId()};

    QElapsedTimer clock;
    clock.start();
    dm->CloseForExit();
    const qint64 took = clock.elapsed();
    EXPECT_LT(took, 5000);
    EXPECT_FALSE(counting->isRunning());
    EXPECT_FALSE(reading->isRunning());
    EXPECT_FALSE(dm->UIBDB()->connected());
    EXPECT_FALSE(dm->FibDB()->connected());
    std::unique_ptr<TFbDatabase> other = database().connect();
    QStringList ids;
    for (qint64 id : gone)
        ids << QString::number(id);
    EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select count(*) from mon$attachments where mon$attachment_id in (")
                                   + ids.join(u',') + u')',
                               {}, other.get())
                     .toInt());
    std::cout << "[          ] the module's end took " << took << " ms\n";

    PumpUntil([] { return GetHintsCount() >= 2; }, 2000);
    delete counting;
    delete reading;
}
