/*
 * Runs the background query thread against a temporary database, with a small fake data module
 * supplying the connection. A typical test builds a thread on that module, gives it SQL,
 * parameters and somewhere to put the result, starts it, and pumps the main event loop until the
 * end handler has run. The pumping is essential, because the end handler and the wait window's
 * updates are delivered on the main thread. Where a test reads the thread's state afterwards,
 * self-deletion is switched off and the test deletes the thread itself. On-screen notices outlive
 * a single thread, so the fixture closes them after each test.
 */
#include "dbkit/DBThreadUnit.h"

#include "core/Exception.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmDmUIBInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmFibMeta.h"
#include "gui/DBThreadUnitWait.h"
#include "gui/kmShowHintUnit.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/tables/Table.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <gtest/gtest.h>

// A stand-in for the central data module: a data module of the screen's list that offers its
// connection through IDMUIBInterface, which is all the background threads ask of it.
class FakeDataModule : public QObject, public IDMUIBInterface
{
    Q_OBJECT
    Q_INTERFACES(IDMUIBInterface)
public:
    // The database is borrowed from the fixture, so it has to outlive the module.
    explicit FakeDataModule(TFbDatabase* db) : m_db(db) {}

    // The one override with a real answer; the rest return null, zero or empty, so code under test
    // that starts using another of them needs a real body here.
    TFbDatabase* GetDB() override { return m_db; }
    TFbTransaction* CreateTransaction(bool, bool) override { return nullptr; }
    TFbTransaction* CreateTransaction(QObject*, bool, bool) override { return nullptr; }
    TFbQuery* CreateUIBQuery(bool, bool) override { return nullptr; }
    TFbQuery* CreateUIBQuery(QObject*, bool, bool) override { return nullptr; }
    TFbQuery* CreateUIBQuery(QObject*, TFbTransaction*) override { return nullptr; }
    TFbDataSet* CreateUIBDataSet(bool, bool) override { return nullptr; }
    TFbDataSet* CreateUIBDataSet(QObject*, bool, bool) override { return nullptr; }
    TFbDataSet* CreateUIBDataSet(QObject*, TFbTransaction*) override { return nullptr; }
    QVariant GET_DB_VARS(const QString&) override { return {}; }
    qint64 GET_DATABASE_VERSIONS_MAX() override { return 0; }
    void ReadQuery(TClientDataSet*, const QString&, const QVariantList&, TFbTransaction*) override {}
    void ReadQuery(TClientDataSet*, const QString&, const QStringList&, const QVariantList&, TFbTransaction*) override {}
    void ReadQuery(TClientDataSet*, const QString&, TFbTransaction*) override {}
    QVariant QueryValue(const QString&, const QVariantList&, TFbTransaction*) override { return {}; }
    QVariant QueryValue(const QString&, const QStringList&, const QVariantList&, TFbTransaction*) override { return {}; }
    QVariant QueryValue(const QString&, TFbTransaction*) override { return {}; }
    QVariantList QueryValues(const QString&, const QVariantList&, TFbTransaction*) override { return {}; }
    QVariantList QueryValues(const QString&, const QStringList&, const QVariantList&, TFbTransaction*) override { return {}; }
    QVariantList QueryValues(const QString&, TFbTransaction*) override { return {}; }
    QVariant QueryValues2D(const QString&, const QVariantList&, TFbTransaction*) override { return {}; }
    QVariant QueryValues2D(const QString&, const QStringList&, const QVariantList&, TFbTransaction*) override { return {}; }
    QVariant QueryValues2D(const QString&, TFbTransaction*) override { return {}; }
    QVariant ExecSQL(const QString&, const QStringList&, const QVariantList&, TFbTransaction*) override { return {}; }
    QVariant UpdateSQL(const QString&, const QVariantList&, TFbTransaction*) override { return {}; }
    void Connect(bool) override {}
    void DropOtherConnections(QObject*) override {}
    void FreeConnections(QObject*, bool) override {}
    int GetOtherConnectionsCount(QObject*) override { return 0; }
    TableFieldARR GetFields(const QString&) override { return {}; }
    TableFieldREC GetField(const QString&, const QString&) override { return {}; }
    TableFieldREC GetField(const TableFieldARR&, const QString&) override { return {}; }
    bool FieldExists(const QString&, const QString&) override { return false; }
    bool FieldExists(const TableFieldARR&, const QString&) override { return false; }
    bool TableExists(const QString&) override { return false; }
    ProcParamsARR GetProcParameters(const QString&, bool) override { return {}; }
    bool IsProcedure(const QString&) override { return false; }

private:
    TFbDatabase* m_db;
    // Keeps the module in the screen's list for exactly its own lifetime. It is declared after
    // m_db, so the pointer is already set when the module is listed, and the listing ends before
    // the other members go.
    const TScreenDataModuleScope m_listed{this};
};

namespace {

// Rows 1..n of a recursive CTE (at most 1024 levels deep), n from the parameter :N.
const QString kRows = QStringLiteral(
    "with recursive r (n) as (select 1 from rdb$database union all select n + 1 from r where n < 1000) "
    "select a.n + (b.n - 1) * 1000 as n, 'Строка ' || a.n as name from r a, r b "
    "where b.n <= (:N + 999) / 1000 and a.n + (b.n - 1) * 1000 <= :N order by 1");

// Rows enough to last minutes, delivered one by one.
const QString kEndlessRows = QStringLiteral(
    "with recursive r (n) as (select 1 from rdb$database union all select n + 1 from r where n < 1000) "
    "select a.n, b.n, c.n from r a, r b, r c");

// One row that takes minutes to compute: the thread waits inside the server.
const QString kSlowCount = QStringLiteral(
    "with recursive r (n) as (select 1 from rdb$database union all select n + 1 from r where n < 1000) "
    "select count(*) from r a, r b, r c");

} // namespace

// Gives each test a fresh module over the temporary database and leaves no notice behind for the
// next one.
class DBThreadTest : public DatabaseTest
{
protected:
    void SetUp() override { dm = new FakeDataModule(&db()); }
    void TearDown() override
    {
        // The module goes first, while the database it points to is still there. A test that has
        // deleted it already must set dm to null, which makes this a no-op.
        delete dm;
        CloseHints();
        // Closed hints disappear only as events are processed. One left over would show up in the
        // next test's notices().
        PumpUntil([] { return GetHintsCount() == 0; }, 5000);
    }

    // Starts the thread and pumps until its end handler ran; the thread is kept for inspection.
    static void runToEnd(TDBThread* t)
    {
        bool ended = false;
        // Copied before the field is overwritten, so the test's own handler still runs, and runs
        // before ended is set. Whatever that handler records is therefore complete when the pump
        // returns.
        TNotifyProc callers = t->OnTerminate;
        t->OnTerminate = [&ended, callers](QObject* s) {
            if (callers)
                callers(s);
            ended = true;
        };
        // Without this the thread would free itself after the run, and the caller's later reads
        // and its delete would touch a dead object.
        t->SetFreeOnTerminate(false);
        t->Start();
        // A failed ASSERT leaves only this helper, not the calling test, so callers check
        // ExceptionMessage or their results themselves.
        ASSERT_TRUE(PumpUntil([&] { return ended; }, 60000));
    }

    FakeDataModule* dm = nullptr;
};

TEST_F(DBThreadTest, NotBuiltWithoutTheDataModule)
{
    // A plain QObject does not implement IDMUIBInterface, so the constructor has nothing to take a
    // connection from and must throw.
    QObject notModule;
    try {
        TDBThread t(notModule, true, enUIB);
        FAIL() << "built without a data module";
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Не найден главный модуль TDM в приложении"), e.message());
    }
}

TEST_F(DBThreadTest, RowsLandInAClientDataSetAndAreTakenOverOnTheMainThread)
{
    TClientDataSet result;
    auto* t = new TDBThread(*dm, true, enUIB);
    TMyWaitOpening wait(QStringLiteral("Сбор данных.."));
    t->SetWaitForm(&wait);
    t->SetReturnData(&result);
    t->SetSQLText(kRows);
    // The lower-case name has to match :N in the text. With 1500 the query takes (1500 + 999) /
    // 1000 = 2 blocks of 1000 rows, and its second condition cuts the 2000 candidates to 1500.
    t->SetParam(QStringLiteral("n"), 1500);
    t->SetRecordCountSQL(QStringLiteral("select 1500 from rdb$database"));
    // This field is not in the query; OnPostRecord fills it for each row before the row is stored,
    // which shows that handlers can compute columns of the result.
    t->AddField(QStringLiteral("DOUBLED"), ftLargeint);
    std::atomic<int> posted = 0;
    t->OnPostRecord = [&posted](TDBThread*, TDataSet* ds) {
        ds->FieldByName(QStringLiteral("DOUBLED"))->SetAsLargeInt(ds->FieldByName(QStringLiteral("N"))->AsLargeInt() * 2);
        ++posted;
    };
    bool onMainThread = false;
    // Starts at -1 so that a handler that never ran cannot be mistaken for an empty result.
    int rowsSeen = -1;
    t->OnTerminate = [&](QObject*) {
        onMainThread = QThread::currentThread() == qApp->thread();
        // Counted inside the handler to prove that the caller's dataset is already filled when
        // OnTerminate is called.
        rowsSeen = result.RecordCount();
    };
    runToEnd(t);
    EXPECT_TRUE(onMainThread);
    EXPECT_EQ(1500, rowsSeen);
    EXPECT_EQ(1500, posted.load());
    EXPECT_EQ(1500, t->AllRecordCount());
    EXPECT_EQ(QString(), t->ExceptionMessage());
    EXPECT_TRUE(t->ParamExists(QStringLiteral("StartTC")));
    EXPECT_EQ(t->StartTickCount(), t->GetParam(QStringLiteral("starttc")).toLongLong());
    // Row 1234 comes from the second block: a.n = 234 and b.n = 2, so N = 234 + 1000, the name
    // ends in 234 and DOUBLED is 2468.
    ASSERT_TRUE(result.Locate(QStringLiteral("N"), 1234));
    EXPECT_EQ(QStringLiteral("Строка 234"), result.FieldByName(QStringLiteral("NAME"))->AsString());
    EXPECT_EQ(2468, result.FieldByName(QStringLiteral("DOUBLED"))->AsLargeInt());
    // The window may show its last progress slightly after the end handler, so the loop gets up to
    // two seconds. The outcome is judged by the next check, which prints the actual value on
    // failure.
    PumpUntil([&] { return wait.ProgressBarMax() == 100; }, 2000);
    EXPECT_EQ(100, wait.ProgressBarMax());
    EXPECT_NE(0, wait.AttachmentID());
    EXPECT_EQ(QStringList(), notices());
    delete t;
}

// A database dataset of the caller's is the run's own result: it gets a connection made for it,
// keeps its rows after that connection is dropped, and is positioned on its first row even when
// empty.
TEST_F(DBThreadTest, ADatabaseDataSetOfTheCallerKeepsItsRows)
{
    struct Case { int rows; };
    // 2500 rows need three blocks, (2500 + 999) / 1000 = 3. For 0 the division gives 0, no b.n
    // qualifies, and the run returns an open but empty dataset.
    for (const Case c : {Case{2500}, Case{0}}) {
        SCOPED_TRACE(c.rows);
        TFbDataSet result;
        TMyWaitOpening wait(QStringLiteral("Сбор данных.."));
        auto* t = new TDBThread(*dm, true, enUIB);
        t->SetWaitForm(&wait);
        t->SetReturnData(&result);
        t->SetSQLText(kRows);
        t->SetParam(QStringLiteral("N"), c.rows);
        t->SetDoFirstRecord(true);
        t->SetDisconnectAfterExecute(true);
        runToEnd(t);
        ASSERT_EQ(QString(), t->ExceptionMessage());
        ASSERT_TRUE(result.Database());
        // The dataset must not share the module's connection: dropping that one after the run
        // would cut off everyone else using it.
        EXPECT_NE(&db(), result.Database());
        // The connection object is still there but closed, while the dataset stays active on the
        // rows it has already fetched.
        EXPECT_FALSE(result.Database()->connected());
        EXPECT_TRUE(result.Active());
        EXPECT_EQ(c.rows, result.RecordCount());
        EXPECT_TRUE(result.Bof());
        if (c.rows > 0)
            EXPECT_EQ(1, result.FieldByName(QStringLiteral("N"))->AsInteger());
        PumpUntil([&] { return wait.AdvancedText() == QStringLiteral("Возврат к первой строке"); }, 2000);
        EXPECT_EQ(QStringLiteral("Возврат к первой строке"), wait.AdvancedText());
        EXPECT_EQ(0, wait.ProgressBarPos());  // no count asked: no percentages
        delete t;
    }
}

// With a first-rows limit the run fetches only the first screen into the caller's database dataset
// (above or below the block an open reads by itself) and leaves its cursor open; the caller fetches
// the rest in the background, in order.
TEST_F(DBThreadTest, ADatabaseDataSetGetsTheFirstRowsAndTheCallerTheRest)
{
    constexpr int Rows = 5000;
    // Each limit gets its own dataset, window and thread, so the second pass cannot profit from
    // rows fetched in the first.
    for (const int First : {1500, 40}) {
        SCOPED_TRACE(First);
        TFbDataSet result;
        TMyWaitOpening wait(QStringLiteral("Сбор данных.."));
        auto* t = new TDBThread(*dm, true, enUIB);
        t->SetWaitForm(&wait);
        t->SetReturnData(&result);
        t->SetSQLText(kRows);
        t->SetParam(QStringLiteral("N"), Rows);
        t->SetFirstRows(First);
        runToEnd(t);
        ASSERT_EQ(QString(), t->ExceptionMessage());
        ASSERT_TRUE(result.Active());
        EXPECT_EQ(First, result.RecordCount());
        EXPECT_TRUE(result.CanFetchMore());
        // The open cursor lives in this transaction; if the run had ended it, the remaining rows
        // could not be fetched.
        ASSERT_TRUE(result.Transaction() && result.Transaction()->inTransaction());
        EXPECT_EQ(1, result.FieldByName(QStringLiteral("N"))->AsInteger());
        // Deleted before the rest is fetched, so the background fetch has to manage with what the
        // dataset itself holds.
        delete t;
        bool ended = false;
        // Connected before the fetch starts, so that its end cannot be missed.
        QObject::connect(&result, &TDataSet::fetchEnded, [&] { ended = true; });
        ASSERT_TRUE(result.FetchInBackground());
        ASSERT_TRUE(PumpUntil([&] { return ended; }, 60000));
        ASSERT_EQ(Rows, result.RecordCount());
        // Samples rows 0, 499, 998 and so on up to 4990. The query is ordered by N, so the row at
        // index r must hold r + 1; a block lost or repeated where the two fetches meet would shift
        // the later samples.
        for (int r = 0; r < Rows; r += 499) {
            const TDataSet::TRowScope row(&result, r);
            ASSERT_EQ(r + 1, result.FieldByName(QStringLiteral("N"))->AsInteger()) << r;
        }
    }
}

// Rows handed over: the run makes the caller's dataset and posts nothing into it; the caller takes
// every row, in order, with a value per field, over more than one telling.
TEST_F(DBThreadTest, HandedOverRowsComeInOrderToTheCallerWhoTakesThem)
{
    // More than twice HandOverAhead, so the rows cannot all arrive in one telling, and the odd 7
    // leave an incomplete last portion.
    constexpr int Rows = TDBThread::HandOverAhead * 2 + 7, First = 10;
    TClientDataSet result;
    auto* t = new TDBThread(*dm, true, enUIB);
    t->SetReturnData(&result);
    t->SetSQLText(kRows);
    t->SetParam(QStringLiteral("N"), Rows);
    t->SetHandOverRows(First);
    t->OnPostRecord = [](TDBThread*, TDataSet*) { ADD_FAILURE() << "a handed row was posted"; };
    QList<QVariantList> taken;
    int tellings = 0, firstTake = 0;
    // The signal carries no rows; it only says that some are waiting. The queued connection to
    // qApp runs the lambda from the main event loop, so by then TakeRows may return more than had
    // been ready when the signal was sent.
    QObject::connect(t, &TDBThread::rowsReady, qApp, [&] {
        ++tellings;
        taken << t->TakeRows();
        if (tellings == 1)
            firstTake = taken.size();
    }, Qt::QueuedConnection);
    // Takes whatever is left after the last telling was handled; without it the tail of the result
    // could be missing from taken.
    t->OnTerminate = [&](QObject*) { taken << t->TakeRows(); };
    runToEnd(t);
    ASSERT_EQ(QString(), t->ExceptionMessage());
    EXPECT_GE(firstTake, First);
    EXPECT_GT(tellings, 1);
    EXPECT_TRUE(result.Active());
    // The dataset is opened for its field definitions only. The rows exist solely in the lists
    // taken from the thread.
    EXPECT_EQ(0, result.RecordCount());
    ASSERT_EQ(Rows, taken.size());
    // Values in a handed row stand in field order, so the field's index in the dataset is also its
    // position in each list.
    const int n = result.FieldByName(QStringLiteral("N"))->Index();
    for (int r = 0; r < Rows; ++r) {
        ASSERT_EQ(result.FieldCount(), taken[r].size());
        ASSERT_EQ(r + 1, taken[r][n].toInt()) << r;
    }
    delete t;
}

TEST_F(DBThreadTest, ResultFilesForTheCaller)
{
    auto* t = new TDBThread(*dm, true, enUIB);
    t->SetReturnToFile(TDBThread::rftDBF);
    t->SetSQLText(kRows);
    t->SetParam(QStringLiteral("N"), 300);
    runToEnd(t);
    ASSERT_EQ(QString(), t->ExceptionMessage());
    const QString dbfName = t->ReturnFileName();
    ASSERT_TRUE(QFile::exists(dbfName)) << qPrintable(dbfName);
    {
        // Scoped so that the table is closed before the file is removed at the end of the test.
        TDbf table;
        table.SetTableName(dbfName);
        table.Open();
        EXPECT_EQ(300, table.RecordCount());
        ASSERT_TRUE(table.Locate(QStringLiteral("N"), 17));
        // Character fields in a DBF file are padded with spaces to their full width, hence the
        // trim.
        EXPECT_EQ(QStringLiteral("Строка 17"), table.FieldByName(QStringLiteral("NAME"))->AsString().trimmed());
    }
    // Switching to a client dataset drops the table; each read of the name writes a new file.
    EXPECT_THROW(t->SetReturnData(new TClientDataSet(t)), Exception);
    t->SetReturnToFile(TDBThread::rftNone);
    t->SetReturnToFile(TDBThread::rftCDS);
    t->SetFreeOnTerminate(false);
    bool ended = false;
    // Replaces the handler that runToEnd left on the thread, which refers to a local variable of
    // that finished call. Calling runToEnd again would wrap and call that old handler, so the
    // second run is started by hand.
    t->OnTerminate = [&ended](QObject*) { ended = true; };
    t->Start();
    ASSERT_TRUE(PumpUntil([&] { return ended; }, 60000));
    const QString first = t->ReturnFileName();
    const QString second = t->ReturnFileName();
    // The two names differ because each call writes a file of its own. The caller owns both files
    // and has to remove them.
    EXPECT_NE(first, second);
    for (const QString& name : {first, second}) {
        TClientDataSet cds;
        cds.LoadFromFile(name);
        cds.Open();
        EXPECT_EQ(300, cds.RecordCount()) << qPrintable(name);
        QFile::remove(name);
    }
    QFile::remove(dbfName);
    delete t;
}

TEST_F(DBThreadTest, ReturnDataTheLayerCannotFillIsRefused)
{
    // The base dataset class is neither a client nor a database dataset, so the run has no way to
    // fill it and reports its type by name.
    TDataSet plain;
    auto* t = new TDBThread(*dm, true, enUIB);
    t->SetReturnData(&plain);
    t->SetSQLText(QStringLiteral("select 1 from rdb$database"));
    runToEnd(t);
    EXPECT_EQ(QStringLiteral("Ошибка выполнения запроса: \r\nДанный тип результирующего датасета TDataSet не определен"),
              t->ExceptionMessage());
    EXPECT_EQ(QStringList{QStringLiteral("Произошла ошибка|") + t->ExceptionMessage()}, notices());
    delete t;
    // An empty text, and an error the caller reports itself.
    t = new TDBThread(*dm, true, enUIB);
    // Tells the thread that the caller reports the error. The message is still stored, but no
    // notice is shown.
    t->SetExceptionProcessed(true);
    runToEnd(t);
    EXPECT_EQ(QStringLiteral("Ошибка выполнения запроса: \r\nНе указан текст запроса"), t->ExceptionMessage());
    // The single notice is the one from the first thread; a second would mean that the flag was
    // ignored.
    EXPECT_EQ(1, notices().size());
    delete t;
}

TEST_F(DBThreadTest, UpdateRunLogsAndCommits)
{
    auto* t = new TDBThread(*dm, true, enUIB);
    t->SetIsUpdate(true);
    t->SetUpdateStep(2);
    t->SetUseQueryAsLog(true);
    // Runs before the main text and shares its :PREFIX parameter. If it ran afterwards, it would
    // delete the five new rows and the count below would be 0.
    t->AddPrefixSQL(QStringLiteral("delete from db_generators where name starting with :PREFIX"));
    t->SetParam(QStringLiteral("PREFIX"), QStringLiteral("THREAD_"));
    // Inserts THREAD_1 to THREAD_5 and returns one line of text after each insert, so a single
    // statement both changes data and yields rows for the log.
    t->SetSQLText(QStringLiteral(
        "execute block (P varchar(20) = :PREFIX) returns (s varchar(100)) as declare i int = 0; begin "
        "while (i < 5) do begin i = i + 1; "
        "insert into db_generators (name, fvalue) values (:P || :i, :i); "
        "s = 'Записано ' || i; suspend; end end"));
    t->SetShowReturnStringOnTerminate(true);
    runToEnd(t);
    ASSERT_EQ(QString(), t->ExceptionMessage());
    EXPECT_EQ(5, t->Log().size());
    // The return string is the text of the last row, not of the first and not a concatenation.
    EXPECT_EQ(QStringLiteral("Записано 5"), t->ReturnStringValue());
    // A separate connection sees only committed rows, so a count of 5 proves that the run
    // committed its work.
    auto other = database().connect();
    EXPECT_EQ(5, FIBQueryValue(QStringLiteral("select count(*) from db_generators where name starting with 'THREAD_'"),
                               {}, other.get())
                     .toInt());
    EXPECT_EQ(QStringList{QStringLiteral("Процедура завершена|Записано 5")}, notices());
    delete t;
}

TEST_F(DBThreadTest, IdSetsOfMoreThanAHundredReachTheQuery)
{
    QList<qint64> many, few;
    for (int i = 1; i <= 150; ++i)
        many << i * 7;
    // Exactly 100 ids is the largest set that stays out of temp_ids; the 150 above go into it.
    for (int i = 1; i <= 100; ++i)
        few << i;
    TClientDataSet result;
    auto* t = new TDBThread(*dm, true, enUIB);
    t->IDArr().Add(0, QStringLiteral("MANY"), many);
    t->IDArr().Add(0, QStringLiteral("FEW"), few);
    t->SetReturnData(&result);
    t->SetSQLText(QStringLiteral("select tagvalue, count(*), sum(id) from temp_ids group by 1"));
    runToEnd(t);
    ASSERT_EQ(QString(), t->ExceptionMessage());
    // One group only: MANY was written to temp_ids, FEW was not.
    ASSERT_EQ(1, result.RecordCount());
    EXPECT_EQ(QStringLiteral("MANY"), result.Fields(0)->AsString());
    EXPECT_EQ(150, result.Fields(1)->AsInteger());
    // The ids are 7, 14 up to 1050, so their sum is 7 * (1 + ... + 150) = 7 * 11325 = 79275.
    // Together with the count, this rules out lost or repeated ids.
    EXPECT_EQ(7 * 150 * 151 / 2, result.Fields(2)->AsLargeInt());
    delete t;
}

// The stop button pressed once: the thread ends at its next check, whatever way it talks to the
// window.
TEST_F(DBThreadTest, StopPressedOnceEndsTheRunAtTheNextCheck)
{
    for (TWaitCommunicationType type : {wctPassive, wctActive, wctActiveAutoInterval, wctCS}) {
        SCOPED_TRACE(int(type));
        TMyWaitOpening wait(QStringLiteral("Сбор данных.."), nullptr, nullptr, true);
        auto* t = new TDBThread(*dm, true, enUIB);
        t->SetWaitForm(&wait);
        t->SetWaitCommunicationType(type);
        t->SetAutoInterval(50);
        t->SetSQLText(kEndlessRows);
        // Atomic because the pump's condition reads it on the main thread while the run is still
        // counting.
        std::atomic<qint64> rows = 0;
        t->OnGetRecord = [&rows](TDBThread*, TDataSet*, bool&) { ++rows; };
        bool ended = false;
        t->OnTerminate = [&ended](QObject*) { ended = true; };
        t->SetFreeOnTerminate(false);
        t->Start();
        // Waits until rows are really flowing, so that the stop hits a run in progress and not one
        // that is still connecting.
        ASSERT_TRUE(PumpUntil([&] { return rows > 50; }, 60000));
        wait.SetStopped(true);
        ASSERT_TRUE(PumpUntil([&] { return ended; }, 20000));
        EXPECT_TRUE(t->Terminated());
        EXPECT_EQ(QString(), t->ExceptionMessage());
        // The query would deliver 1000 * 1000 * 1000 rows if left alone, so a smaller count shows
        // that it ended early.
        EXPECT_LT(rows.load(), 1000000000);
        EXPECT_EQ(QStringList{QStringLiteral("Внимание|Процедура остановлена")}, notices());
        delete t;
        // The next pass expects exactly one notice, so this one's must be gone first.
        CloseHints();
        PumpUntil([] { return GetHintsCount() == 0; }, 5000);
    }
}

TEST_F(DBThreadTest, WaitWindowFreedDuringTheRunStopsTheThread)
{
    auto* wait = new TMyWaitOpening(QStringLiteral("Сбор данных.."), nullptr, nullptr, true);
    auto* t = new TDBThread(*dm, true, enUIB);
    t->SetWaitForm(wait);
    t->SetSQLText(kEndlessRows);
    std::atomic<qint64> rows = 0;
    t->OnGetRecord = [&rows](TDBThread*, TDataSet*, bool&) { ++rows; };
    bool ended = false;
    t->OnTerminate = [&ended](QObject*) { ended = true; };
    t->SetFreeOnTerminate(false);
    t->Start();
    ASSERT_TRUE(PumpUntil([&] { return rows > 100; }, 60000));
    delete wait;
    // The thread must drop its pointer by the time the window's delete returns, since it is still
    // running and would otherwise talk to a freed window.
    EXPECT_EQ(nullptr, t->WaitForm());
    ASSERT_TRUE(PumpUntil([&] { return ended; }, 20000));
    EXPECT_EQ(QString(), t->ExceptionMessage());
    EXPECT_EQ(QStringList{QStringLiteral("Внимание|Процедура остановлена")}, notices());
    delete t;
}

// The program's end: every thread is asked to stop, also one not started; one reading rows stops
// by itself, one waiting inside the server names its attachment and ends once that is cut.
TEST_F(DBThreadTest, TheProgramsEndStopsEveryThread)
{
    struct TCase
    {
        // Refers to the namespace constants, which outlive the loop; a temporary string here would
        // dangle.
        const QString& sql;
        bool needsCut;
    };
    for (const TCase c : {TCase{kEndlessRows, false}, TCase{kSlowCount, true}}) {
        SCOPED_TRACE(c.needsCut);
        // Never started, so it has no attachment to report, yet Stop must mark it as terminated
        // too.
        auto* idle = new TDBThread(*dm, true, enUIB);
        idle->SetFreeOnTerminate(false);
        auto* t = new TDBThread(*dm, true, enUIB);
        t->SetSQLText(c.sql);
        std::atomic<qint64> rows = 0;
        t->OnGetRecord = [&rows](TDBThread*, TDataSet*, bool&) { ++rows; };
        t->SetFreeOnTerminate(false);
        t->Start();
        // The slow count delivers no row while it computes, so for that case a known attachment is
        // the only sign that the run is under way.
        ASSERT_TRUE(PumpUntil([&] { return t->AttachmentID() != 0 && (c.needsCut || rows > 100); }, 60000));
        QThread::msleep(300);  // well inside the server's work
        const qint64 attachment = t->AttachmentID();

        const QList<qint64> ids = TDBThreads::Of(dm)->Stop();
        EXPECT_TRUE(t->Terminated());
        EXPECT_TRUE(idle->Terminated());
        if (c.needsCut) {
            EXPECT_EQ(QList<qint64>{attachment}, ids);
            // The stop request alone cannot reach a thread that is blocked in the server, so half
            // a second later it must still be running. Only the cut on the next line releases it.
            EXPECT_FALSE(TDBThreads::Of(dm)->Wait(500));
            FibFreeConnections(&db(), ids);
        }
        QElapsedTimer clock;
        clock.start();
        // The wait may take up to 20 seconds, but the check below demands less than 5, so a slow
        // end fails too.
        EXPECT_TRUE(TDBThreads::Of(dm)->Wait(20000));
        EXPECT_LT(clock.elapsed(), 5000);
        EXPECT_FALSE(t->isRunning());
        PumpUntil([] { return GetHintsCount() > 0; }, 2000);
        delete t;
        delete idle;
        CloseHints();
        PumpUntil([] { return GetHintsCount() == 0; }, 5000);
    }
}

// The data module goes while its threads live: the one reading rows is stopped and waited for
// and goes with its owner; the one with a parent of its own stays with that parent.
TEST_F(DBThreadTest, TheDataModuleTakesItsThreadsWithIt)
{
    QObject window;
    auto* kept = new TDBThread(*dm, true, enUIB, &window);
    auto* t = new TDBThread(*dm, true, enUIB);
    TDBThreads* owner = TDBThreads::Of(dm);
    EXPECT_EQ(owner, t->parent());
    EXPECT_EQ(&window, kept->parent());
    EXPECT_EQ((QList<TDBThread*>{kept, t}), owner->Threads());
    t->SetSQLText(kEndlessRows);
    std::atomic<qint64> rows = 0;
    t->OnGetRecord = [&rows](TDBThread*, TDataSet*, bool&) { ++rows; };
    // With self-deletion off, only the module's destruction can free this thread, which is what
    // the null pointer check below relies on.
    t->SetFreeOnTerminate(false);
    t->Start();
    ASSERT_TRUE(PumpUntil([&] { return rows > 100; }, 60000));

    // A QPointer turns null when its object is destroyed, so the thread's end can be checked
    // without touching the raw pointer.
    const QPointer<TDBThread> running(t);
    QElapsedTimer clock;
    clock.start();
    delete dm;
    // Keeps TearDown from deleting the module a second time.
    dm = nullptr;
    EXPECT_TRUE(running.isNull());
    EXPECT_LT(clock.elapsed(), 5000);
    EXPECT_EQ(nullptr, kept->Owner());
    EXPECT_EQ(&window, kept->parent());
}

TEST_F(DBThreadTest, StopBeforeTheStartRunsOnlyTheCallersHandler)
{
    TMyWaitOpening wait(QStringLiteral("Сбор данных.."), nullptr, nullptr, true);
    auto* t = new TDBThread(*dm, true, enUIB);
    t->SetWaitForm(&wait);
    t->SetSQLText(QStringLiteral("select 1 from rdb$database"));
    wait.SetStopped(true);
    bool freed = false;
    // Self-deletion stays on here, so t must not be used after the start; the flag set by the
    // destroyed signal is how the test learns that it has gone.
    QObject::connect(t, &QObject::destroyed, [&freed] { freed = true; });
    bool ended = false;
    t->OnTerminate = [&ended](QObject*) { ended = true; };
    t->Start();
    ASSERT_TRUE(PumpUntil([&] { return ended && freed; }, 60000));
    // A run stopped before it began has nothing to tell the user, so even the usual notice about
    // stopping is left out.
    EXPECT_EQ(QStringList(), notices());
}

TEST_F(DBThreadTest, ParametersAndSqlText)
{
    TDBThread t(*dm, true, enUIB);
    // Adding to an existing name accumulates: numbers are summed, 2 + 3 = 5, and strings are
    // joined, ab + cd = abcd. Names match whatever their case.
    t.AddParamValue(QStringLiteral("sum"), 2);
    t.AddParamValue(QStringLiteral("SUM"), 3);
    t.AddParamValue(QStringLiteral("Text"), QStringLiteral("ab"));
    t.AddParamValue(QStringLiteral("text"), QStringLiteral("cd"));
    EXPECT_EQ(5, t.GetParam(QStringLiteral("Sum")).toInt());
    EXPECT_EQ(QStringLiteral("abcd"), t.GetParam(QStringLiteral("TEXT")).toString());
    EXPECT_FALSE(t.GetParam(QStringLiteral("none")).isValid());

    t.AddSQL(QStringLiteral("select *"));
    // An empty piece becomes a line with a single space, so the lines around it remain separate.
    t.AddSQL(QString());
    t.AddSQL(QStringLiteral("from goods"));
    EXPECT_EQ(QStringLiteral("select *\r\n \r\nfrom goods"), t.SQLText());

    // The condition must go to the outermost select, before its group by or order by, ignoring any
    // where inside a subquery, a string literal or a CTE. An existing condition is bracketed
    // first: without that, a = 1 or b = 2 and id > 5 would let rows with a = 1 through whatever
    // their id.
    struct Case { QString sql, added, expected; };
    const QList<Case> cases = {
        {QStringLiteral("select * from goods g order by 1"), QStringLiteral("g.id > 5"),
         QStringLiteral("select * from goods g where g.id > 5 order by 1")},
        {QStringLiteral("select * from goods g where g.a = 1 or g.b = 2 group by 1"), QStringLiteral("g.id > 5"),
         QStringLiteral("select * from goods g where (g.a = 1 or g.b = 2) and g.id > 5 group by 1")},
        {QStringLiteral("select (select max(x) from t where t.y = 'where') from goods where id in (select id from x where z = 1)"),
         QStringLiteral("k = 2"),
         QStringLiteral("select (select max(x) from t where t.y = 'where') from goods where (id in (select id from x where z = 1)) and k = 2")},
        {QStringLiteral("with recursive r as (select 1 n from rdb$database where 1=1) select * from r"),
         QStringLiteral("n > 0"),
         QStringLiteral("with recursive r as (select 1 n from rdb$database where 1=1) select * from r where n > 0")},
    };
    for (const Case& c : cases) {
        t.SetSQLText(c.sql);
        t.AddMainWhereClause(c.added);
        // simplified() reduces each run of whitespace to one space, so the expected texts do not
        // depend on the line breaks used for the insertion.
        EXPECT_EQ(c.expected, t.SQLText().simplified());
    }
}

#include "DBThreadUnitTest.moc"
