/*
 * Runs the data module TDM against a temporary Firebird database and checks what its callers get:
 * values, errors, notices and the state of its two connections. The fixture registers a host and
 * creates a user, then opens a fresh module on the database for each test. Most tests act through
 * the module and read the outcome back through db(), a connection that outlives the module, so
 * they see only what was really committed. Others cut attachments on the server, swap the host's
 * answers or call timer handlers directly, then look at attachment ids and the session context.
 * Notices count as results too, so a test closes the hints it has checked before it provokes the
 * next ones.
 */
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitHost.h"

#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/WinMessages.h"
#include "core/kmMath.h"
#include "core/kmVariants.h"
#include "dbkit/FbError.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "gui/kmShowHintUnit.h"
#include "gui/kmWaitUnit1.h"
#include "gui/tests/NoticeTestSupport.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/ActiveProcessUnit.h"
#include "services/IniFiles.h"
#include "testkit/DataModuleTest.h"
#include "testkit/Printers.h"
#include "testkit/PumpUntil.h"
#include "testkit/TempDatabase.h"
#include "testkit/TestUser.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <atomic>
#include <functional>
#include <gtest/gtest.h>
#include <thread>

namespace {

// The layers above as a test sets them; what it leaves unset keeps the default.
class TestHost : public IDMHost
{
public:
    // A test may leave any of these hooks empty. Calling an empty std::function throws
    // std::bad_function_call, so the overrides below test the hook first and fall back to doing
    // nothing, nullptr, 0 or false.
    std::function<void(TFbDatabase*)> LoginParams;
    std::function<TCustomIniFile*()> Ini;
    std::function<int()> Reconnect;
    std::function<int()> Package;
    std::function<void(const QString&)> Show;

    void SetDBLoginParams(TFbDatabase* DB) override
    {
        if (LoginParams)
            LoginParams(DB);
    }
    TCustomIniFile* AppIni() override { return Ini ? Ini() : nullptr; }
    int ReconnectInterval() override { return Reconnect ? Reconnect() : 0; }
    int AutoPackageInterval() override { return Package ? Package() : 0; }
    bool ShowDocument(const QString& FileName) override
    {
        // False tells the caller that no document was shown. With a hook set the answer is true
        // whatever the hook does with the name.
        if (!Show)
            return false;
        Show(FileName);
        return true;
    }
};

// Reads the user id from the session context of the given connection. The context belongs to one
// attachment, so each connection has to be asked separately, and a reconnected one shows the id
// only if it was written again.
QString sessionUser(TFbDatabase* db)
{
    return AsString(UIBGetContextVariable(db, csSession, QStringLiteral("ID_DB_USERS")));
}

} // namespace

// Shared fixture: the two tables live as long as the suite, while the user, the module and the
// rows of TDM_T are renewed for each test.
class DMTest : public DatabaseTest
{
protected:
    static void SetUpTestSuite()
    {
        DatabaseTest::SetUpTestSuite();
        // TDM_T has a primary key and TDM_NOPK has none; the fast record count relies on that
        // difference.
        FibExecSQL(QStringLiteral("create table TDM_T (ID integer not null primary key, NAME varchar(50))"), {}, &db());
        FibExecSQL(QStringLiteral("create table TDM_NOPK (ID integer)"), {}, &db());
    }

    void SetUp() override
    {
        // The user has to exist, with its ID and refused rights filled in, before the module
        // connects, because connecting copies them into the session context and the access flags.
        user = new TestUser(qApp);
        user->ID = 77;
        // This one refusal is what makes GridExport false after a connect while GridEditor stays
        // true.
        user->Refused = {QStringLiteral("УСТАНОВКИ:ТАБЛИЦЫ:ЭКСПОРТ")};
        dm = ConnectedDM(database().path());
    }

    void TearDown() override
    {
        // The module goes before the user it was connected for. Deleting the user by hand is fine
        // although qApp is its parent, since a QObject takes itself off its parent's list.
        dm.reset();
        delete user;
        // Hints left open would show up in notices() of the next test, so they are closed and
        // pending events get a moment to run.
        CloseHints();
        PumpEvents(50);
        FibExecSQL(QStringLiteral("delete from TDM_T"), {}, &db());
    }

    // Points both connections at the same file before connecting. It is static and takes the
    // module as a parameter, so a test can move its module to another database.
    static void Open(TDM& m, const QString& path)
    {
        m.UIBDB()->setDatabaseName(path);
        m.FibDB()->setDatabaseName(path);
        m.Connect(false);
    }

    // The order of these members matters. The registration takes the address of host, so host must
    // be built first and destroyed last; dm stands at the end so that it goes before both.
    TestHost host;
    const TRegistration<IDMHost> hostRegistration{&host};
    TestUser* user = nullptr;
    std::unique_ptr<TDM> dm;
};

TEST_F(DMTest, ConnectOpensBothConnectionsWithTheUsersContext)
{
    EXPECT_TRUE(dm->UIBDB()->connected());
    EXPECT_TRUE(dm->FibDB()->connected());
    // Different attachment ids prove that the server sees two connections, not one shared by both
    // objects.
    EXPECT_NE(dm->UIBDB()->attachmentId(), dm->FibDB()->attachmentId());
    EXPECT_EQ(QStringLiteral("77"), sessionUser(dm->UIBDB()));
    EXPECT_EQ(QStringLiteral("77"), sessionUser(dm->FibDB()));
    EXPECT_TRUE(DMAccessFlags().GridEditor);
    EXPECT_FALSE(DMAccessFlags().GridExport);
    // DMAccessFlags returns a reference, so this changes the shared flags themselves and not a
    // copy.
    DMAccessFlags().GridExport = true;
    EXPECT_EQ(dm.get(), DM);
    EXPECT_EQ(dm->FibDB(), DefaultFibDatabase.data());

    // The rounding mode and the storage id are read again after every connect.
    const qint64 stid = dm->MyID();
    // The change is made behind the module's back through db(). MyID still gives the old value on
    // the next line, which shows that it is kept in memory until a connect.
    FibExecSQL(QStringLiteral("update DB_VARS set DEFAULTROUNDPARAM = 2, STID = STID + 1"), {}, &db());
    EXPECT_EQ(stid, dm->MyID());
    int logins = 0;
    host.LoginParams = [&](TFbDatabase*) { ++logins; };
    dm->Connect(true);
    EXPECT_EQ(4, logins);  // both reloaded, both connected
    EXPECT_EQ(2, int(DefaultRoundMode));
    EXPECT_EQ(stid + 1, dm->MyID());
    EXPECT_EQ(TSTIDTypes::stNone, dm->MyType());
    // TearDown clears only TDM_T, so the test undoes its change to DB_VARS itself. The connect
    // that follows brings the global DefaultRoundMode back to 0 for the tests after it.
    FibExecSQL(QStringLiteral("update DB_VARS set DEFAULTROUNDPARAM = 0, STID = STID - 1"), {}, &db());
    dm->Connect(true);
    EXPECT_EQ(0, int(DefaultRoundMode));

    dm->Disconnect();
    EXPECT_FALSE(dm->UIBDB()->connected());
    EXPECT_FALSE(dm->FibDB()->connected());
}

TEST_F(DMTest, LibraryCodeFindsTheModuleThroughItsInterfaces)
{
    IDMInterface* intf = FindDMInterface();
    ASSERT_NE(nullptr, intf);
    EXPECT_EQ(1, intf->QueryValue(QStringLiteral("select 1 from rdb$database")).toInt());
    IDMFibInterface* fib = FindDMFibInterface();
    ASSERT_NE(nullptr, fib);
    EXPECT_EQ(dm->FibDB(), fib->GetFibDB());
    auto* uib = qobject_cast<IDMUIBInterface*>(dm.get());
    ASSERT_NE(nullptr, uib);
    EXPECT_EQ(dm->UIBDB(), uib->GetDB());
    // The cast moves the pointer to the IDBFilesInterface part of the object. With several
    // interfaces on one class its address may differ from that of the TDM.
    EXPECT_EQ(static_cast<IDBFilesInterface*>(dm.get()), GetDBFilesInterface());
    EXPECT_EQ(826, intf->GET_DATABASE_VERSIONS_MAX());

    // A module of another owner is found among the screen's data modules.
    QObject owner;
    // Once the fixture's module is gone the look-up must give null, not a pointer to the dead
    // object.
    dm.reset();
    EXPECT_EQ(nullptr, FindDMInterface());
    // Both the owner and the unique_ptr could delete this module. Declared after owner, the
    // unique_ptr always acts first, and the module then leaves the owner's children, so it is
    // deleted once.
    auto other = std::make_unique<TDM>(&owner);
    EXPECT_EQ(static_cast<IDBFilesInterface*>(other.get()), GetDBFilesInterface());
    other.reset();
    EXPECT_EQ(nullptr, GetDBFilesInterface());
}

// Every shape on both engines the pack-neutral forms can choose.
class DMFacadeTest : public DMTest, public ::testing::WithParamInterface<TDBEngineType>
{
};

// Runs once for each engine. The forms that take no transaction choose their connection by
// DefaultEngineType, and both engines must give results of the same shape.
TEST_P(DMFacadeTest, ShapesOfTheResults)
{
    // Puts the old engine back when the test ends, even if an assertion returns early; otherwise
    // the choice would leak into other tests.
    const TScopedValue engine(DefaultEngineType, GetParam());
    const QString none = QStringLiteral("select ID, NAME from TDM_T where ID < 0");
    // With no rows a single value and the 2D form are null, the list forms are empty lists, and a
    // dataset still knows its two columns.
    EXPECT_TRUE(VarIsNull(dm->QueryValue(none)));
    EXPECT_TRUE(dm->QueryValues(none).isEmpty());
    EXPECT_TRUE(dm->QueryValuesRows(none).isEmpty());
    EXPECT_TRUE(VarIsNull(dm->QueryValues2D(none)));
    std::unique_ptr<TClientDataSet> empty(dm->ReadQuery(none, QVariantList(), nullptr));
    EXPECT_EQ(0, empty->RecordCount());
    EXPECT_EQ(2, empty->FieldCount());

    // A statement that writes, through the reading form too.
    EXPECT_EQ(1, dm->QueryValue(QStringLiteral("insert into TDM_T (ID, NAME) values (1, 'один') returning ID")).toInt());
    EXPECT_EQ(2, dm->ExecSQL(QStringLiteral("insert into TDM_T (ID, NAME) values (:ID, :NAME) returning ID"),
                             {2, QStringLiteral("два")}).toInt());
    // Names and values are given in the opposite order to the placeholders in the SQL. Getting ID
    // 3 back shows that they are matched by name, not by position.
    EXPECT_EQ(3, dm->UpdateSQL(QStringLiteral("insert into TDM_T (ID, NAME) values (:ID, :NAME) returning ID"),
                               {QStringLiteral("NAME"), QStringLiteral("ID")}, {QStringLiteral("три"), 3}).toInt());
    // A statement without a returning clause has no row to give, so the result is null. The count
    // through db() on the next line then shows that all three inserts were committed.
    EXPECT_TRUE(VarIsNull(dm->ExecSQL(QStringLiteral("update TDM_T set NAME = NAME where ID = 1"), QVariantList())));
    EXPECT_EQ(3, FIBQueryValue(QStringLiteral("select count(*) from TDM_T"), {}, &db()).toInt());

    const QString all = QStringLiteral("select ID, NAME from TDM_T where ID >= :FROM_ID order by ID");
    // QueryValues gives the fields of the first row only: for ID >= 2 that is (2, "два"), so index
    // 1 is the name.
    EXPECT_EQ(QStringLiteral("два"), dm->QueryValues(all, {2}).value(1).toString());
    // QueryValuesRows goes the other way and gives the first column of every row, here 1, 2, 3.
    EXPECT_EQ((QVariantList{1, 2, 3}), dm->QueryValuesRows(all, {QStringLiteral("FROM_ID")}, {1}));
    // The 2D result is ordered by column, then row. Two fields and three rows give an outer size
    // of 2, and d2[1] is the whole NAME column.
    const QVariantList d2 = dm->QueryValues2D(all, {1}).toList();
    ASSERT_EQ(2, d2.size());
    EXPECT_EQ((QVariantList{QStringLiteral("один"), QStringLiteral("два"), QStringLiteral("три")}), d2[1].toList());
    TClientDataSet cds;
    dm->ReadQuery(&cds, all, {QStringLiteral("FROM_ID")}, {2});
    EXPECT_EQ(2, cds.RecordCount());
    EXPECT_EQ(QStringLiteral("два"), cds.FieldByName(QStringLiteral("NAME"))->AsString());

    // A statement used again gets no value of the call before it.
    const QString pair = QStringLiteral("select cast(:A as integer), cast(:B as integer) from rdb$database");
    EXPECT_EQ((QVariantList{1, 2}), dm->QueryValues(pair, {1, 2}));
    // Only :A is given this time. The second field must come back null and not 2, the value bound
    // by the previous call.
    const QVariantList second = dm->QueryValues(pair, {3});
    EXPECT_EQ(3, second.value(0).toInt());
    EXPECT_TRUE(VarIsNull(second.value(1)));

    // Database errors reach the caller unchanged.
    EXPECT_THROW(dm->QueryValue(QStringLiteral("select NOPE from TDM_T")), EFbError);
}

INSTANTIATE_TEST_SUITE_P(Engines, DMFacadeTest, ::testing::Values(enUIB, enFibPlus));

// A client dataset read without an owner is the caller's: none of them stays with the module.
TEST_F(DMTest, AResultWithoutAnOwnerIsTheCallers)
{
    // The module may hold client datasets of its own, so the test compares the number before and
    // after instead of expecting zero.
    const qsizetype kept = dm->findChildren<TClientDataSet*>().size();
    IDMInterface* intf = FindDMInterface();
    ASSERT_NE(nullptr, intf);
    for (int i = 0; i < 3; ++i) {
        // No parent means that the unique_ptr alone deletes the result. Had the module stayed the
        // parent, its children would grow by one with every pass.
        const std::unique_ptr<TClientDataSet> rows =
            intf->ReadQuery(QStringLiteral("select cast(:N as integer) from rdb$database"), {i});
        EXPECT_EQ(nullptr, rows->parent());
        EXPECT_EQ(i, rows->Fields(0)->AsInteger());
    }
    EXPECT_EQ(kept, dm->findChildren<TClientDataSet*>().size());
}

TEST_F(DMTest, AnEngineWithoutFormsIsRefused)
{
    const TScopedValue engine(DefaultEngineType, enIB);
    // Caught by hand because the text of the message is checked as well, which EXPECT_THROW cannot
    // do.
    try {
        dm->QueryValue(QStringLiteral("select 1 from rdb$database"));
        FAIL();
    } catch (const EDBEngineExcept& e) {
        EXPECT_EQ(QStringLiteral("Не реализовано для данного типа движка баз данных"), e.message());
    }
    EXPECT_THROW(dm->CreateDataSet(QStringLiteral("select 1 from rdb$database"), nullptr), Exception);
}

TEST_F(DMTest, FormsWithATransaction)
{
    // An inactive transaction is started, committed at the end.
    std::unique_ptr<TFbTransaction> tr(dm->CreateFibTransaction(nullptr, true, false));
    EXPECT_EQ(1, dm->ExecSQL(QStringLiteral("insert into TDM_T (ID) values (1) returning ID"), QVariantList(), tr.get())
                     .toInt());
    EXPECT_FALSE(tr->inTransaction());
    EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from TDM_T"), {}, &db()).toInt());
    // An active one stays active: its work is not seen elsewhere until it commits.
    tr->start();
    // Inside the transaction two rows are visible, outside it only the committed one. The rollback
    // then leaves one row for the checks below.
    dm->UpdateSQL(QStringLiteral("insert into TDM_T (ID) values (:ID)"), {2}, tr.get());
    EXPECT_TRUE(tr->inTransaction());
    EXPECT_EQ(2, dm->QueryValue(QStringLiteral("select count(*) from TDM_T"), tr.get()).toInt());
    EXPECT_EQ(1, dm->QueryValue(QStringLiteral("select count(*) from TDM_T")).toInt());
    tr->rollback();
    // No transaction: a fresh one of the module.
    EXPECT_EQ((QVariantList{1}), dm->QueryValuesRows(QStringLiteral("select ID from TDM_T"), nullptr));
    TClientDataSet cds;
    // Null means two things here: QueryValuesRows above takes a fresh transaction for it, while
    // reading into the caller's dataset refuses it. The cast is there to pick the TFbTransaction
    // overload.
    EXPECT_THROW(dm->ReadQuery(&cds, QStringLiteral("select ID from TDM_T"), static_cast<TFbTransaction*>(nullptr)),
                 Exception);
    std::unique_ptr<TFbTransaction> read(dm->CreateTransaction(nullptr, false, false));
    dm->ReadQuery(&cds, QStringLiteral("select ID from TDM_T"), read.get());
    EXPECT_EQ(1, cds.RecordCount());

    // Creators: unopened datasets and queries of the module's connections.
    std::unique_ptr<TDataSet> ds(dm->CreateDataSet(QStringLiteral("select ID from TDM_T where ID = :ID"), {1}, nullptr));
    ds->Open();
    EXPECT_EQ(1, ds->RecordCount());
    // Created without an owner, so the test holds the query in a unique_ptr and deletes it itself.
    std::unique_ptr<TFbQuery> q(dm->CreateUIBQuery(nullptr, true, false));
    EXPECT_EQ(dm->UIBDB(), q->database());
    dm->SetSQL(q.get(), QStringLiteral("select count(*) from TDM_T where ID = :ID"));
    EXPECT_EQ(1, dm->ExecSQL(q.get(), {1}).toInt());
}

TEST_F(DMTest, MetadataLookUps)
{
    EXPECT_TRUE(dm->TableExists(QStringLiteral("TDM_T")));
    EXPECT_FALSE(dm->TableExists(QStringLiteral("TDM_NONE")));
    // The field is found although it is asked for in lower case.
    EXPECT_TRUE(dm->FieldExists(QStringLiteral("TDM_T"), QStringLiteral("name")));
    // An unknown field is not an error: the answer is a record with an empty FieldName, and
    // callers have to test that.
    EXPECT_TRUE(dm->GetField(QStringLiteral("TDM_T"), QStringLiteral("NOPE")).FieldName.isEmpty());
    EXPECT_FALSE(dm->FieldExists(dm->GetFields(QStringLiteral("TDM_T")), QStringLiteral("NOPE")));
    EXPECT_TRUE(dm->IsProcedure(QStringLiteral("SAVE_TRADE_SYNC_TIME")));
    EXPECT_EQ(2, dm->GetProcParameters(QStringLiteral("SAVE_TRADE_SYNC_TIME"), true).size());

    const QString first = dm->GetFieldsSQL(QStringLiteral("TDM_T"), QStringLiteral("T"), QStringLiteral("X"), false);
    EXPECT_TRUE(first.contains(QStringLiteral("NAME_X"))) << qPrintable(first);
    // One entry after the first call, still one after the same call again: the second answer comes
    // from the cache. The look-ups above added nothing to this count.
    EXPECT_EQ(1, dm->MetadataCacheCount());
    EXPECT_EQ(first, dm->GetFieldsSQL(QStringLiteral("TDM_T"), QStringLiteral("T"), QStringLiteral("X"), false));
    EXPECT_EQ(1, dm->MetadataCacheCount());
    // A reconnect empties the cache, so field lists are built afresh and cannot describe tables as
    // they were before it.
    dm->Connect(true);
    EXPECT_EQ(0, dm->MetadataCacheCount());
}

TEST_F(DMTest, DatabaseVariables)
{
    // Written under a lower-case name and read under an upper-case one, then the other way round:
    // the case of the name does not matter. The boolean reads back as 1 or 0.
    dm->Set_DB_VARS(QStringLiteral("goods_with_producers"), true);
    EXPECT_EQ(1, dm->GET_DB_VARS(QStringLiteral("GOODS_WITH_PRODUCERS")).toInt());
    dm->Set_DB_VARS(QStringLiteral("GOODS_WITH_PRODUCERS"), false);
    EXPECT_EQ(0, dm->GET_DB_VARS(QStringLiteral("goods_with_producers")).toInt());

    // No column: a row of DB_VARS_EXTENDED, written again in place.
    EXPECT_TRUE(VarIsNull(dm->GET_DB_VARS(QStringLiteral("TDM_TEST_VAR"))));
    dm->Set_DB_VARS(QStringLiteral("TDM_TEST_VAR"), QStringLiteral("первое"));
    dm->Set_DB_VARS(QStringLiteral("TDM_TEST_VAR"), QStringLiteral("второе"));
    EXPECT_EQ(QStringLiteral("второе"), dm->GET_DB_VARS(QStringLiteral("TDM_TEST_VAR")).toString());
    EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from DB_VARS_EXTENDED where NAME = 'TDM_TEST_VAR'"), {},
                               &db()).toInt());
    // A name is never SQL.
    EXPECT_TRUE(VarIsNull(dm->GET_DB_VARS(QStringLiteral("STID from DB_VARS union select 1"))));

    // Advanced variables: the workstation's value wins over the shared one.
    QTemporaryDir dir;
    TMemIniFile app(dir.filePath(QStringLiteral("app.ini")));
    host.Ini = [&]() -> TCustomIniFile* { return &app; };
    dm->Ini()->WriteString(QStringLiteral("ADVANCED"), QStringLiteral("X"), QStringLiteral("общий"));
    // Each row says which stores may be asked and whether the workstation has a value; the shared
    // value exists throughout. With both allowed the answer is "свой" if the workstation has one
    // and "общий" if not. With only the workstation allowed and nothing there, the default comes
    // back.
    struct Case { bool useApp, useDB; bool appHas; const char* expected; };
    const Case cases[] = {
        {false, false, true, "умолч"}, {false, true, true, "общий"}, {true, false, false, "умолч"},
        {true, true, false, "общий"},  {true, true, true, "свой"},
    };
    for (const Case& c : cases) {
        // The same ini object serves every case, so the key has to be removed where a case wants
        // none; the case before may have written it.
        if (c.appHas)
            app.WriteString(QStringLiteral("ADVANCED"), QStringLiteral("X"), QStringLiteral("свой"));
        else
            app.DeleteKey(QStringLiteral("ADVANCED"), QStringLiteral("X"));
        EXPECT_EQ(QString::fromUtf8(c.expected),
                  dm->GetAdvancedVar(QStringLiteral("X"), QStringLiteral("умолч"), c.useApp, c.useDB))
            << c.useApp << c.useDB << c.appHas;
    }
    // The shared value is written through the module's own ini, which TearDown does not clean, so
    // the section is removed here.
    dm->Ini()->EraseSection(QStringLiteral("ADVANCED"));

    // Context variables of the session and of a component.
    dm->SetContextVariable(csSession, QStringLiteral("TDM_X"), QStringLiteral("5"));
    EXPECT_EQ(QStringLiteral("5"), dm->GetContextVariable(csSession, QStringLiteral("TDM_X")).toString());
    EXPECT_EQ(QStringLiteral("5"), dm->GetContextVariable(nullptr, csSession, QStringLiteral("TDM_X")).toString());
    // Setting a null string removes the variable: reading it afterwards gives a clear value, not
    // an empty text.
    dm->SetContextVariable(csSession, QStringLiteral("TDM_X"), QString());
    EXPECT_TRUE(VarIsClear(dm->GetContextVariable(dm->UIBDB(), csSession, QStringLiteral("TDM_X"))));
    // This dataset has neither a transaction nor a database, so there is no session to ask and the
    // call must throw, naming the component.
    TFbDataSet lone;
    try {
        dm->GetContextVariable(&lone, csSession, QStringLiteral("TDM_X"));
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("В компоненте DBComponent(TUIBDataset) не указана транзакция или база "
                                 "(GetContextVariable)"),
                  e.message());
    }
    // An object of a kind the module does not know gives an empty variant instead of an exception.
    QObject other;
    EXPECT_TRUE(VarIsEmpty(dm->GetContextVariable(&other, csSession, QStringLiteral("TDM_X"))));
}

TEST_F(DMTest, ServiceRecords)
{
    // Marks of exchange packages; organisation 0 is the row without one.
    const QDateTime t1(QDate(2024, 3, 15), QTime(10, 30));
    const QDateTime t2(QDate(2024, 3, 16), QTime(11, 0));
    dm->SavePackageSyncTime(QStringLiteral("PKG"), 0, sttSended, 100, t1);
    // A custom mark is stored as the confirmed one: both kinds read back 90 with the time t2,
    // while the sent mark stays at 100.
    dm->SavePackageSyncTime(QStringLiteral("PKG"), 0, sttCustom, 90, t2);
    dm->SavePackageSyncTime(QStringLiteral("PKG"), 5, sttSended, 7, t1);
    EXPECT_EQ(100, dm->GetPackageSyncTime(QStringLiteral("PKG"), 0, sttSended));
    EXPECT_EQ(90, dm->GetPackageSyncTime(QStringLiteral("PKG"), 0, sttConfirmed));
    EXPECT_EQ(90, dm->GetPackageSyncTime(QStringLiteral("PKG"), 0, sttCustom));
    EXPECT_EQ(t2, dm->GetPackageSyncTimeAsDateTime(QStringLiteral("PKG"), 0, sttConfirmed));
    EXPECT_EQ(7, dm->GetPackageSyncTime(QStringLiteral("PKG"), 5, sttSended));
    // Organisation 5 has marks of its own. Only its sent mark was saved, so the confirmed one is 0
    // and not the 90 of organisation 0.
    EXPECT_EQ(0, dm->GetPackageSyncTime(QStringLiteral("PKG"), 5, sttConfirmed));
    EXPECT_EQ(0, dm->GetPackageSyncTime(QStringLiteral("NONE"), 0, sttSended));
    // An unknown package gives 0 and an invalid date, so callers test isValid() instead of
    // catching an error.
    EXPECT_FALSE(dm->GetPackageSyncTimeAsDateTime(QStringLiteral("NONE"), 0, sttSended).isValid());
    dm->SaveSRVTableSyncTime(QStringLiteral("GOODS"), t1);
    dm->SaveSRVTableSyncTime(QStringLiteral("GOODS"), t2);
    EXPECT_EQ(t2, dm->GetSRVTableSyncTime(QStringLiteral("GOODS")));
    EXPECT_FALSE(dm->GetSRVTableSyncTime(QStringLiteral("NONE")).isValid());

    // Notices.
    dm->CreateNotify(0, QStringLiteral("готово"), QString(), QString(), atInformation);
    dm->CreateNotify(42, QStringLiteral("письмо не разобрано"), QStringLiteral("почта"), QString(), atInformation);
    // The mail gets a second notice, of the error kind, yet the processing error read back for it
    // is still the text of the first.
    dm->CreateNotify(42, QStringLiteral("ошибка"), QString(), QString(), atError);
    EXPECT_EQ(QStringLiteral("письмо не разобрано"), dm->GetMailProcessingError(42));
    EXPECT_EQ(QString(), dm->GetMailProcessingError(43));
    // Mail id 0 and null strings are stored as SQL nulls, which is why the query tests with "is
    // null".
    EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from notify_logs where msg = 'готово' and "
                                              "id_mail_messages is null and sender is null and subject is null"),
                               {}, &db()).toInt());
    // This module was never connected and names a file that the test does not create. CreateNotify
    // must return without an exception even when there is nowhere to write the notice.
    TDM nowhere(nullptr);
    nowhere.UIBDB()->setDatabaseName(database().folder() + QStringLiteral("/none.fdb"));
    nowhere.CreateNotify(0, QStringLiteral("x"), QString(), QString(), atError);  // no error

    // The GUID registry.
    const QDateTime deletedAt(QDate(2024, 1, 2), QTime(3, 4, 5));
    const qint64 id = dm->GUID_CHECK_ADD_ID(QStringLiteral("{A}"), deletedAt, QStringLiteral("удалён"));
    EXPECT_NE(0, id);
    // A GUID already registered gives 0 instead of a new id, so 0 tells the caller it was a
    // duplicate.
    EXPECT_EQ(0, dm->GUID_CHECK_ADD_ID(QStringLiteral("{A}"), QDateTime(), QString()));
    EXPECT_TRUE(dm->GUID_CHECK_ADD(QStringLiteral("{B}"), QDateTime(), QString()));
    QDateTime when;
    QString comments;
    EXPECT_EQ(id, dm->GUID_CHECK_FIND_ID(QStringLiteral("{A}"), when, comments));
    EXPECT_EQ(deletedAt, when);
    EXPECT_EQ(QStringLiteral("удалён"), comments);
    // when and comments still hold the values of {A}. The call has to overwrite them, because {B}
    // was stored without a date or a comment.
    EXPECT_TRUE(dm->GUID_CHECK_FIND(QStringLiteral("{B}"), when, comments));
    EXPECT_FALSE(when.isValid());
    EXPECT_TRUE(comments.isEmpty());
    EXPECT_TRUE(dm->GUID_CHECK_DELETE(QStringLiteral("{A}")));
    EXPECT_FALSE(dm->GUID_CHECK_DELETE(QStringLiteral("{A}")));
    EXPECT_FALSE(dm->GUID_CHECK_FIND(QStringLiteral("{A}")));
    EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select count(*) from GUID_CHECK"), {}, &db()).toInt());

    std::unique_ptr<TFbTransaction> tr(dm->CreateTransaction(nullptr, false, false));
    EXPECT_GT(dm->GetMaxSID(tr.get()), 0);
}

TEST_F(DMTest, ALostConnectionIsNoticedAndRestored)
{
    // The probe reads the user id from the session, so a right answer proves both that the
    // connection works and that its context was set.
    const QString probe = QStringLiteral("select rdb$get_context('USER_SESSION', 'ID_DB_USERS') from rdb$database");
    EXPECT_EQ(QStringLiteral("77"), dm->QueryValue(probe).toString());
    const qint64 uib = dm->UIBDB()->attachmentId();
    // Deleting a row of mon$attachments makes Firebird end that attachment. The client object
    // still believes it is connected until its next call to the server.
    FibExecSQL(QStringLiteral("delete from mon$attachments where mon$attachment_id = :ID"), {uib}, &db());

    // The first query after the loss gets the database's own error and sets off the rest: the lost
    // flag goes up, both connections close and a single notice appears.
    EXPECT_THROW(dm->QueryValue(probe), EFbError);
    EXPECT_TRUE(dm->ConnectionLost());
    EXPECT_FALSE(dm->UIBDB()->connected());
    EXPECT_FALSE(dm->FibDB()->connected());
    // notices() gives each hint as its caption and its text, with "|" between them.
    EXPECT_EQ(QStringList{QStringLiteral("Подключение к БД (UIB)|Потеряно соединение с базой.\r\n"
                                         "Попробуйте повторить операцию сейчас или позже")},
              notices());
    // Clears the first notice, so that the check for silence below sees only what the following
    // calls might add.
    CloseHints();
    PumpEvents(50);

    // While lost, work fails at once and says nothing; a transaction of a window's own finds the
    // connection closed and is refused the same way instead of attaching by itself.
    EXPECT_THROW(dm->QueryValue(probe), EDBNoConnection);
    {
        TFbTransaction tr(dm->UIBDB());
        EXPECT_THROW(tr.start(), EDBNoConnection);
    }
    EXPECT_TRUE(notices().isEmpty());

    // The supervisor opens both again by itself, with the user's context.
    ASSERT_TRUE(PumpUntil([&] { return !dm->ConnectionLost(); }, 60000));
    EXPECT_EQ(QStringLiteral("77"), dm->QueryValue(probe).toString());
    EXPECT_TRUE(dm->FibDB()->connected());
    // A new attachment id shows that the connection was really opened again and not just marked as
    // connected.
    EXPECT_NE(uib, dm->UIBDB()->attachmentId());
    EXPECT_EQ(QStringLiteral("77"), sessionUser(dm->FibDB()));
    EXPECT_EQ(QStringList{QStringLiteral("Подключение к БД|Подключение к базе данных восстановлено. Вы можете "
                                         "продолжить работу.")},
              notices());
    CloseHints();
    PumpEvents(50);

    // The FIBPlus-era connection: its loss closes the other one too; failed attempts are counted
    // and said nothing of, and the pause between them grows.
    FibExecSQL(QStringLiteral("delete from mon$attachments where mon$attachment_id = :ID"),
               {dm->FibDB()->attachmentId()}, &db());
    const QString path = database().path();
    // From now on the host gives a file that does not exist, so every attempt to reconnect fails.
    // It is set before the query that discovers the loss, so that no attempt can succeed too
    // early.
    host.LoginParams = [&](TFbDatabase* db) { db->setDatabaseName(path + QStringLiteral(".gone")); };
    // Passing a null transaction sends the query over FibDB, as the "(FIB)" notice shows; the
    // shorter form used above goes over UIBDB.
    EXPECT_THROW(dm->QueryValue(probe, static_cast<TFbTransaction*>(nullptr)), EFbError);
    EXPECT_FALSE(dm->UIBDB()->connected());
    EXPECT_TRUE(notices().value(0).startsWith(QStringLiteral("Подключение к БД (FIB)|")));
    CloseHints();
    ASSERT_TRUE(PumpUntil([&] { return dm->AttemptRestoreConn() >= 2; }, 60000));
    EXPECT_TRUE(dm->ConnectionLost());
    EXPECT_GT(dm->Reconnect().DelayMs(), TDMReconnect::FirstDelayMs);
    EXPECT_TRUE(notices().isEmpty()) << notices().join(u'\n').toStdString();
    // With the right path back the next attempt succeeds. The counter and the pause must then
    // return to their starting values, or a later loss would begin with a long wait.
    host.LoginParams = [&](TFbDatabase* db) { db->setDatabaseName(path); };
    ASSERT_TRUE(PumpUntil([&] { return !dm->ConnectionLost(); }, 60000));
    EXPECT_EQ(QStringLiteral("77"), dm->QueryValue(probe).toString());
    EXPECT_EQ(0, dm->AttemptRestoreConn());
    EXPECT_EQ(TDMReconnect::FirstDelayMs, dm->Reconnect().DelayMs());
}

TEST_F(DMTest, OtherThreadsQueryOnConnectionsOfTheirOwn)
{
    const QString sql = QStringLiteral("select cast(:N as integer) * 2 from rdb$database");
    const QString who = QStringLiteral("select current_connection, rdb$get_context('USER_SESSION', 'ID_DB_USERS') "
                                       "from rdb$database");
    // Prepares the statement once before the pool is counted. The main thread only reuses it
    // afterwards, so an unchanged count at the end shows that the other threads put nothing into
    // this pool.
    dm->QueryValue(sql, {1});
    const int pooled = dm->PreparedQ()->Count();
    const qint64 own = dm->UIBDB()->attachmentId();
    // Four threads raise these counters, so they are atomic. The threads only count, and the
    // assertions are made by the main thread after the join.
    std::atomic<int> wrong{0}, failed{0}, foreign{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&, t] {
            try {
                for (int i = 0; i < 40; ++i) {
                    // The numbers of the worker threads do not overlap: thread 3 at step 39 asks
                    // for 3039 and must get 6078. An answer that belonged to another worker would
                    // be noticed.
                    const int n = t * 1000 + i;
                    if (dm->QueryValue(sql, {n}).toInt() != n * 2)
                        ++wrong;
                    if (dm->QueryValues(QStringLiteral("select ID from TDM_T where ID = :ID"), {n}).size() != 0)
                        ++wrong;
                }
                const QVariantList me = dm->QueryValues(who);
                // The thread must be on an attachment other than the main one, and that attachment
                // must carry the user's id as well.
                if (me.value(0).toLongLong() == own || me.value(1).toString() != QStringLiteral("77"))
                    ++foreign;
            } catch (...) {
                // An exception that leaves a std::thread function ends the whole program, so it is
                // caught and counted here.
                ++failed;
            }
            // Stands after the catch so that the thread gives up its connections even when a query
            // failed.
            TDM::ReleaseThreadConnections();
        });
    }
    // The main thread queries at the same time as the others, so the module's own connection is
    // under use while theirs are opened.
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(i * 2, dm->QueryValue(sql, {i}).toInt());
    // All threads must end before the counters are read and before the locals they captured by
    // reference disappear.
    for (auto& th : threads)
        th.join();
    EXPECT_EQ(0, wrong.load());
    EXPECT_EQ(0, failed.load());
    EXPECT_EQ(0, foreign.load());
    EXPECT_EQ(pooled, dm->PreparedQ()->Count());
}

TEST_F(DMTest, TimersFollowTheSettingsAndCycleTheConnections)
{
    // An interval of 0 or -1 keeps the timer off. The lambdas capture these variables by
    // reference, so a new value counts from the next CheckTimerProperties.
    int reconnect = 0, package = -1;
    host.Reconnect = [&] { return reconnect; };
    host.Package = [&] { return package; };
    dm->CheckTimerProperties();
    EXPECT_FALSE(dm->TimerReconnectInterval()->isActive());
    EXPECT_FALSE(dm->TimerRobotGenPackages()->isActive());
    reconnect = 2;
    package = 1;
    dm->CheckTimerProperties();
    EXPECT_TRUE(dm->TimerReconnectInterval()->isActive());
    // The settings are in minutes and the timers in milliseconds: 2 gives 120000 and 1 gives
    // 60000.
    EXPECT_EQ(120000, dm->TimerReconnectInterval()->interval());
    EXPECT_EQ(60000, dm->TimerRobotGenPackages()->interval());

    const qint64 before = dm->UIBDB()->attachmentId();
    {
        // While a TActiveProcess exists the handler must leave the connections alone, so the
        // attachment id stays the same. The braces end its life before the next call.
        TActiveProcess busy;
        dm->TimerReconnectIntervalTimer();
    }
    EXPECT_EQ(before, dm->UIBDB()->attachmentId());
    // The handler is called directly instead of waiting two minutes. Now that nothing is busy it
    // opens new attachments, and the user's context has to be set on them again.
    dm->TimerReconnectIntervalTimer();
    EXPECT_TRUE(dm->FibDB()->connected());
    EXPECT_NE(before, dm->UIBDB()->attachmentId());
    EXPECT_EQ(QStringLiteral("77"), sessionUser(dm->UIBDB()));
}

TEST_F(DMTest, AThreadStoppedTwiceLosesItsAttachment)
{
    // Stands for the connection of a background thread. Whether it still answers a query shows if
    // the module has cut it off.
    auto worker = database().connect();
    const qint64 id = worker->attachmentId();
    TMyWait wait(QStringLiteral("поток"), nullptr, nullptr, true);
    wait.SetAttachmentID(id);
    wait.SetStopped(true);
    // Longer than the grace period, so only the number of stops can be what protects the
    // attachment in the next check.
    QThread::msleep(1100);
    dm->TimerHardDisconnectThreadsTimer();  // stopped once only
    EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select 1 from rdb$database"), {}, worker.get()).toInt());
    // Takes the first stop back, after which two new ones are made. Right after them the time is
    // still too short, and 1100 ms later both conditions hold.
    wait.SetStopped(false);
    wait.SetStopped(true);
    wait.SetStopped(true);
    dm->TimerHardDisconnectThreadsTimer();  // stopped twice, but just now
    EXPECT_EQ(1, FIBQueryValue(QStringLiteral("select 1 from rdb$database"), {}, worker.get()).toInt());
    QThread::msleep(1100);
    dm->TimerHardDisconnectThreadsTimer();
    EXPECT_THROW(FIBQueryValue(QStringLiteral("select 1 from rdb$database"), {}, worker.get()), EFbError);
    EXPECT_TRUE(dm->UIBDB()->connected());
}

TEST_F(DMTest, AttachmentsOfTheDatabase)
{
    TempDatabase own;  // every other attachment is dropped here
    dm->Disconnect();
    DMTest::Open(*dm, own.path());
    auto other = own.connect();
    EXPECT_EQ(3, dm->GetOtherConnectionsCount(dm->UIBDB()));  // FibDB, the other and own's
    // An object that is not a connection cannot say which attachment to keep, so nothing is
    // dropped and the module stays connected.
    QObject stranger;
    dm->DropOtherConnections(&stranger);
    EXPECT_TRUE(dm->Connected());
    // The connection passed in is the one that survives. The module's own second connection is
    // dropped like any other.
    dm->DropOtherConnections(dm->FibDB());
    EXPECT_FALSE(dm->UIBDB()->connected());
    EXPECT_TRUE(dm->FibDB()->connected());
    dm->Connect(true);

    // With false the given connection stays open and all others go; with true, at the end of the
    // test, it is closed as well.
    dm->FreeConnections(dm->UIBDB(), false);
    EXPECT_TRUE(dm->UIBDB()->connected());
    EXPECT_FALSE(dm->FibDB()->connected());
    EXPECT_THROW(FIBQueryValue(QStringLiteral("select 1 from rdb$database"), {}, other.get()), EFbError);
    // The server ends a dropped attachment asynchronously: under load it is listed a moment longer.
    PumpUntil([&] { return dm->GetOtherConnectionsCount(dm->UIBDB()) == 0; });
    EXPECT_EQ(0, dm->GetOtherConnectionsCount(dm->UIBDB()));
    // An empty list of attachment ids is refused with an exception.
    EXPECT_THROW(dm->FreeConnections(dm->UIBDB(), QList<qint64>()), Exception);
    dm->FreeConnections(dm->UIBDB(), true);
    EXPECT_FALSE(dm->UIBDB()->connected());
}

TEST_F(DMTest, WaitConnectionAndTheSQLLog)
{
    EXPECT_TRUE(dm->WaitConnection());
    EXPECT_EQ(QStringList{QStringLiteral("|Доступ к базе восстановлен")}, notices());
    CloseHints();
    PumpEvents(50);

    const QString log = TDM::GetSQLLogFileName();
    // Removes a log left by earlier work, so that the first ShowSQLLog meets a missing file and
    // has to give its notice.
    QFile::remove(log);
    QString shown;
    host.Show = [&](const QString& name) { shown = name; };
    TDM::ShowSQLLog();
    EXPECT_EQ(QStringList{QStringLiteral("Внимание|Файл лога ") + log
                          + QStringLiteral(" не найден. Возможно, лог еще не использовался.")},
              notices());
    // Writes the log file, so the second ShowSQLLog finds it and hands its name to the host.
    dm->SQLMonitorSQL(QStringLiteral("select 1 from rdb$database"), QDateTime::currentDateTime());
    TDM::ShowSQLLog();
    EXPECT_EQ(log, shown);
    QFile::remove(log);
}

TEST_F(DMTest, MaintenanceOperations)
{
    for (int i = 1; i <= 200; ++i)
        FibExecSQL(QStringLiteral("insert into TDM_T (ID) values (:ID)"), {i}, &db());
    EXPECT_EQ(200, dm->GetFastTableRecordCount(QStringLiteral("TDM_T"), true));
    // Here the table name must match exactly, unlike the field look-up: the lower-case name gives
    // -1. So does a table without a primary key, and callers must not take -1 for a number of
    // rows.
    EXPECT_EQ(-1, dm->GetFastTableRecordCount(QStringLiteral("tdm_t"), true));
    EXPECT_EQ(-1, dm->GetFastTableRecordCount(QStringLiteral("TDM_NOPK"), true));

    // Every user index gets fresh statistics.
    const QString pk = FIBQueryValue(QStringLiteral("select rdb$index_name from rdb$relation_constraints where "
                                                    "rdb$relation_name = 'TDM_T' and rdb$constraint_type = 'PRIMARY KEY'"),
                                     {}, &db()).toString().trimmed();
    // Halves the table, so that old statistics would show. The selectivity of a unique index is
    // one divided by its keys: 100 rows left give 0.01, while 200 would give 0.005.
    FibExecSQL(QStringLiteral("delete from TDM_T where ID > 100"), {}, &db());
    dm->CheckIndexStatistics();
    const double selectivity =
        FIBQueryValue(QStringLiteral("select rdb$statistics from rdb$indices where rdb$index_name = :N"), {pk}, &db())
            .toDouble();
    EXPECT_NEAR(0.01, selectivity, 1e-6);
    EXPECT_TRUE(notices().value(0).endsWith(QStringLiteral("|Операция завершена"))) << qPrintable(notices().value(0));
    CloseHints();
    PumpEvents(50);

    // Stopped after its first index: no "done" notice.
    QTimer::singleShot(0, [] {
        // The zero timer fires once events are processed, which has to happen inside the call
        // below. By then its wait window is in WaitList and can be told to stop.
        for (TMyWait* w : WaitList())
            w->SetStopped(true);
    });
    dm->CheckIndexStatistics();
    EXPECT_FALSE(notices().join(u'\n').contains(QStringLiteral("Операция завершена")));
    CloseHints();
    PumpEvents(50);

    dm->RecompileAllProcedures();
    dm->RecompileAllTriggers();
    EXPECT_EQ(2, notices().size());
    EXPECT_TRUE(notices().value(0).endsWith(QStringLiteral("|На данный момент процедура в разработке!")));
}
