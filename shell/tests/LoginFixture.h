// A workstation with a database: the settings of AppIniFixture, a fresh database from the schema
// scripts, and a stand-in for the central data module that offers that database's connection the
// way the data module does (in the screen's list of data modules, IDMInterface to be found,
// IDMUIBInterface for the connection).
#ifndef SHELL_TESTS_LOGINFIXTURE_H
#define SHELL_TESTS_LOGINFIXTURE_H

#include "core/Exception.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmDmUIBInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "services/NoticeHook.h"
#include "services/kmStringCrypt.h"
#include "shell/PoliciesUnit.h"
#include "shell/r7UserProgramUnit.h"
#include "shell/tests/AppIniFixture.h"
#include "testkit/TempDatabase.h"

#include <QStringList>
#include <memory>

// Only GetDB() answers; the other overrides throw, so code that starts to use more of the data
// module fails with a message instead of working on made-up results. Q_INTERFACES is what lets
// qobject_cast reach both interfaces from a plain QObject pointer.
class FakeDataModule : public QObject, public IDMInterface, public IDMUIBInterface
{
    Q_OBJECT
    Q_INTERFACES(IDMInterface IDMUIBInterface)
public:
    // The database is borrowed and has to outlive this object. Building the object also lists it
    // among the screen's data modules, through m_listed.
    explicit FakeDataModule(TFbDatabase* db) : m_db(db) {}

    TFbDatabase* GetDB() override { return m_db; }

    // Nothing else is asked of the data module here.
    qint64 GET_DATABASE_VERSIONS_MAX() override { unused(); }
    // No override here needs a return statement, whatever its result type, because unused() is
    // marked noreturn.
    void ReadQuery(TClientDataSet*, const QString&, const QVariantList&) override { unused(); }
    void ReadQuery(TClientDataSet*, const QString&) override { unused(); }
    TClientDataSet* ReadQuery(const QString&, const QStringList&, const QVariantList&, QObject*) override { unused(); }
    TClientDataSet* ReadQuery(const QString&, const QVariantList&, QObject*) override { unused(); }
    std::unique_ptr<TClientDataSet> ReadQuery(const QString&, const QStringList&, const QVariantList&) override { unused(); }
    std::unique_ptr<TClientDataSet> ReadQuery(const QString&, const QVariantList&) override { unused(); }
    std::unique_ptr<TClientDataSet> ReadQuery(const QString&) override { unused(); }
    TDataSet* CreateDataSet(const QString&, QObject*) override { unused(); }
    TDataSet* CreateDataSet(const QString&, const QVariantList&, QObject*) override { unused(); }
    TDataSet* CreateDataSet(const QString&, const QStringList&, const QVariantList&, QObject*) override { unused(); }
    void SetParamValues(QObject*, const QStringList&, const QVariantList&) override { unused(); }
    void SetParamValues(QObject*, const QVariantList&) override { unused(); }
    void SetSQL(QObject*, const QString&) override { unused(); }
    QString GetSQL(QObject*) override { unused(); }
    void AddSQL(QObject*, const QString&) override { unused(); }
    void StartTransaction(QObject*) override { unused(); }
    void Commit(QObject*) override { unused(); }
    void Rollback(QObject*) override { unused(); }
    QVariant ExecSQL(QObject*) override { unused(); }
    QVariant ExecSQL(QObject*, const QVariantList&) override { unused(); }
    QVariant ExecSQL(QObject*, const QStringList&, const QVariantList&) override { unused(); }
    QVariant ExecSQL(const QString&, const QVariantList&) override { unused(); }
    QVariant ExecSQL(const QString&, const QStringList&, const QVariantList&) override { unused(); }
    QVariant UpdateSQL(const QString&, const QVariantList&) override { unused(); }
    QVariant UpdateSQL(const QString&, const QStringList&, const QVariantList&) override { unused(); }
    QVariant QueryValue(const QString&, const QVariantList&) override { unused(); }
    QVariant QueryValue(const QString&, const QStringList&, const QVariantList&) override { unused(); }
    QVariant QueryValue(const QString&) override { unused(); }
    QVariantList QueryValues(const QString&, const QVariantList&) override { unused(); }
    QVariantList QueryValues(const QString&, const QStringList&, const QVariantList&) override { unused(); }
    QVariantList QueryValues(const QString&) override { unused(); }
    QVariant QueryValues2D(const QString&, const QVariantList&) override { unused(); }
    QVariant QueryValues2D(const QString&, const QStringList&, const QVariantList&) override { unused(); }
    QVariant QueryValues2D(const QString&) override { unused(); }

    // Transactions, queries and datasets are refused as well. Code under test has to build its own
    // on the database that GetDB() returns.
    TFbTransaction* CreateTransaction(bool, bool) override { unused(); }
    TFbTransaction* CreateTransaction(QObject*, bool, bool) override { unused(); }
    TFbQuery* CreateUIBQuery(bool, bool) override { unused(); }
    TFbQuery* CreateUIBQuery(QObject*, bool, bool) override { unused(); }
    TFbQuery* CreateUIBQuery(QObject*, TFbTransaction*) override { unused(); }
    TFbDataSet* CreateUIBDataSet(bool, bool) override { unused(); }
    TFbDataSet* CreateUIBDataSet(QObject*, bool, bool) override { unused(); }
    TFbDataSet* CreateUIBDataSet(QObject*, TFbTransaction*) override { unused(); }
    QVariant GET_DB_VARS(const QString&) override { unused(); }
    void ReadQuery(TClientDataSet*, const QString&, const QVariantList&, TFbTransaction*) override { unused(); }
    void ReadQuery(TClientDataSet*, const QString&, const QStringList&, const QVariantList&, TFbTransaction*) override { unused(); }
    void ReadQuery(TClientDataSet*, const QString&, TFbTransaction*) override { unused(); }
    QVariant QueryValue(const QString&, const QVariantList&, TFbTransaction*) override { unused(); }
    QVariant QueryValue(const QString&, const QStringList&, const QVariantList&, TFbTransaction*) override { unused(); }
    QVariant QueryValue(const QString&, TFbTransaction*) override { unused(); }
    QVariantList QueryValues(const QString&, const QVariantList&, TFbTransaction*) override { unused(); }
    QVariantList QueryValues(const QString&, const QStringList&, const QVariantList&, TFbTransaction*) override { unused(); }
    QVariantList QueryValues(const QString&, TFbTransaction*) override { unused(); }
    QVariant QueryValues2D(const QString&, const QVariantList&, TFbTransaction*) override { unused(); }
    QVariant QueryValues2D(const QString&, const QStringList&, const QVariantList&, TFbTransaction*) override { unused(); }
    QVariant QueryValues2D(const QString&, TFbTransaction*) override { unused(); }
    QVariant ExecSQL(const QString&, const QStringList&, const QVariantList&, TFbTransaction*) override { unused(); }
    QVariant UpdateSQL(const QString&, const QVariantList&, TFbTransaction*) override { unused(); }
    // Connections cannot be opened, dropped or counted through this object; the test database's
    // connection belongs to the TempDatabase behind m_db.
    void Connect(bool) override { unused(); }
    void DropOtherConnections(QObject*) override { unused(); }
    void FreeConnections(QObject*, bool) override { unused(); }
    int GetOtherConnectionsCount(QObject*) override { unused(); }
    TableFieldARR GetFields(const QString&) override { unused(); }
    TableFieldREC GetField(const QString&, const QString&) override { unused(); }
    TableFieldREC GetField(const TableFieldARR&, const QString&) override { unused(); }
    bool FieldExists(const QString&, const QString&) override { unused(); }
    bool FieldExists(const TableFieldARR&, const QString&) override { unused(); }
    bool TableExists(const QString&) override { unused(); }
    ProcParamsARR GetProcParameters(const QString&, bool) override { unused(); }
    bool IsProcedure(const QString&) override { unused(); }

private:
    [[noreturn]] static void unused() { throw Exception(QStringLiteral("not used by these tests")); }
    TFbDatabase* m_db;
    // Declared last, so the object is listed after m_db is set and taken off the list before the
    // other members go.
    const TScreenDataModuleScope m_listed{this};
};

// The notices shown, as "header|message".
class NoticeRecorder
{
public:
    // Both lists are emptied together to keep their indexes matched.
    void clear() { texts.clear(); kinds.clear(); }

    QStringList texts;
    // The kind of the notice at the same index in texts.
    QList<int> kinds;

private:
    // The hook holds this recorder's address, so the recorder must stay where it was built. It is
    // declared after the lists so that they exist before the first notice can arrive and outlive
    // the hook.
    const TScopedSetting<NoticeFunc> m_hook{SetNoticeFunc, [this](const QString& msg, const QString& header, int, int kind) {
        // The hook receives the message first, but the header is written first: message "X" with
        // header " " becomes " |X".
        texts << header + u'|' + msg;
        kinds << kind;
    }};
};

// The workstations' fixed account may use every object of a test database (the schema scripts grant
// it nothing yet; the databases are made by another account).
inline void GrantEverythingToTheAccount(TFbDatabase& db)
{
    // Each query returns ready statements, one per row, such as "grant all on DB_USERS to OSTREL".
    // Names in the system tables are padded with blanks, hence trim. A system flag of null or 0
    // marks an object that is not Firebird's own. Views are listed in rdb$relations too, so the
    // first query covers them along with the tables.
    const QStringList grants = {
        QStringLiteral("select 'grant all on ' || trim(rdb$relation_name) || ' to OSTREL' from rdb$relations "
                       "where coalesce(rdb$system_flag, 0) = 0"),
        QStringLiteral("select 'grant execute on procedure ' || trim(rdb$procedure_name) || ' to OSTREL' "
                       "from rdb$procedures where coalesce(rdb$system_flag, 0) = 0"),
        QStringLiteral("select 'grant execute on function ' || trim(rdb$function_name) || ' to OSTREL' "
                       "from rdb$functions where coalesce(rdb$system_flag, 0) = 0"),
        QStringLiteral("select 'grant usage on sequence ' || trim(rdb$generator_name) || ' to OSTREL' "
                       "from rdb$generators where coalesce(rdb$system_flag, 0) = 0"),
    };
    // The catalogue is read and the grants are executed in this one transaction, so they take
    // effect together.
    TFbTransaction tr(&db);
    FibSetTransactionParams(&tr, true, false, false);
    TFbTransactionScope scope(tr);
    for (const QString& sql : grants)
        for (const QVariant& grant : FIBQueryValuesRows(sql, QVariantList(), &tr))
            FibExecSQLTr(grant.toString(), QVariantList(), &tr);
    // Firebird applies grants at commit; before it the account would still be refused.
    scope.commit();
}

// Users and groups in a fresh database, the data module's stand-in, the user object reset.
class LoginTest : public AppIniTest
{
protected:
    // The order matters: the module and the grants need the database. The user object and the
    // access cache outlive a single test, so they are cleared here too, whatever ran before.
    void SetUp() override
    {
        AppIniTest::SetUp();
        m_database = std::make_unique<TempDatabase>();
        // Held by a raw pointer and without a parent, so TearDown has to delete it.
        m_module = new FakeDataModule(&m_database->db());
        GrantEverythingToTheAccount(m_database->db());
        resetUser();
        DropAccessCache();
    }

    void TearDown() override
    {
        // The module goes first, since it points into the database that is released below and
        // would otherwise stay listed with a dangling pointer.
        delete m_module;
        DropAccessCache();
        resetUser();
        // Loading from an ini into which nothing was written replaces the secrets a test may have
        // loaded from its own settings, so they do not reach the next test.
        TMemIniFile defaults{QString()};
        LoadLoginSecrets(defaults);
        // Released only after the module that borrowed it is gone, and before the base class takes
        // down the settings it was set up on.
        m_database.reset();
        AppIniTest::TearDown();
    }

    // Clears the shared user object field by field instead of replacing it, so pointers to it stay
    // valid. A field added to the user object has to be added here as well, or its value passes
    // from one test to the next.
    static void resetUser()
    {
        TFBUserProgram* u = FBUserProgram();
        // The lock is held until the function returns, so another thread that takes CS sees either
        // the old user or the cleared one, not a mixture.
        QMutexLocker lock(&u->CS);
        u->FUserName.clear();
        u->FUserNameLoc.clear();
        u->FPasswordLoc.clear();
        u->FID = 0;
        u->FPassword.clear();
        u->FDataBaseName.clear();
        u->FServerName.clear();
        u->FCharSet.clear();
        u->Flogged = false;
        u->FUserLevel = 0;
        u->FUserGroup = 0;
    }

    // Usable only between SetUp and TearDown, as m_database is empty outside them.
    TFbDatabase& db() { return m_database->db(); }
    QString dbPath() const { return m_database->path(); }

    void exec(const QString& sql, const QVariantList& values = {})
    {
        // The values are bound to the question marks in order, so their number and order must
        // follow the statement's column list.
        FibExecSQL(sql, values, &db());
    }
    void addGroup(qint64 id, const QString& name, bool disabled = false, bool admins = false)
    {
        // Flags are stored as numbers: addGroup(2, "A", false, true) writes 2, "A", 0, 1.
        exec(QStringLiteral("insert into DB_USERS_GROUPS (ID, NAME, ISDISABLED, ADMINS) values (?, ?, ?, ?)"),
             {id, name, disabled ? 1 : 0, admins ? 1 : 0});
    }
    void addUser(qint64 id, const QString& name, const QString& password, qint64 group, bool disabled = false)
    {
        // The caller passes the password in plain form; it is stored encrypted under
        // UserPasswordKey(), so a test that reads PASS does not get back the text it gave.
        exec(QStringLiteral("insert into DB_USERS (ID, NAME, PASS, ID_DB_USERS_GROUPS, ISDISABLED) values (?, ?, ?, ?, ?)"),
             {id, name, EncryptStr(password, UserPasswordKey()), group, disabled ? 1 : 0});
    }
    void addRule(const QString& key, qint64 group, bool enabled)
    {
        // The key goes into NAME, and a rule that is switched off is still a row, with ENABLED 0,
        // which differs from having no rule for the group.
        exec(QStringLiteral("insert into DB_POLICIES (NAME, ID_DB_USERS_GROUPS, ENABLED) values (?, ?, ?)"),
             {key, group, enabled ? 1 : 0});
    }

    std::unique_ptr<TempDatabase> m_database;
    // Owned by the fixture although it is a raw pointer. It is null until SetUp creates the
    // module, so deleting it after a SetUp that stopped earlier does nothing.
    FakeDataModule* m_module = nullptr;
};

#endif // SHELL_TESTS_LOGINFIXTURE_H
