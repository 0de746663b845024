/*
 * Checks how access rights are decided for a user's group, and how the current user's data reach
 * database connections and scripts. RightsTest seeds groups and rules, then asks CheckGroupAccess
 * directly or through the user object; a key without a rule falls back to the default in the
 * catalogue of registered rights. The tests on LoginTest fill the user object and read the result
 * from a connection or a script. FBUserProgram() and the catalogue are shared by the whole
 * process, so the user's fields are written under its CS lock and each test sets the values it
 * relies on.
 */
#include "shell/r7UserProgramUnit.h"

#include "platform/script/fsScript.h"
#include "shell/PoliciesUnit.h"
#include "shell/tests/LoginFixture.h"

#include <QObject>

namespace {

// Groups: 1 administrators, 2 cashiers, 3 disabled; 99 does not exist; -1 is the archive operator's.
class RightsTest : public LoginTest
{
protected:
    void SetUp() override
    {
        // The base goes first, since the groups and rules below are written to the database it
        // prepares.
        LoginTest::SetUp();
        // The third argument disables a group and the fourth makes it one of administrators; both
        // are left out for the ordinary group 2.
        addGroup(1, QStringLiteral("Администраторы"), false, true);
        addGroup(2, QStringLiteral("Кассиры"));
        addGroup(3, QStringLiteral("Уволенные"), true);
        // A denial for the administrators, there to show that their rules are not consulted.
        addRule(QStringLiteral("REF"), 1, false);
        addRule(QStringLiteral("REF"), 2, false);
        // Enabled below the denied REF: the pair shows that a denial higher up outweighs a
        // permission on the key itself.
        addRule(QStringLiteral("REF:ORGS:EDIT"), 2, true);
        addRule(QStringLiteral("OPER:IN_INVOICES:EDIT"), 2, false);
        addRule(QStringLiteral("MONEYS:PAY"), 2, false);
        // An enabling rule for the disabled group, which must still be refused.
        addRule(QStringLiteral("MONEYS"), 3, true);
    }
};

struct RightsCase
{
    const char* what;
    qint64 group;
    // Kept as UTF-8 because some keys are Cyrillic; the loop converts it with fromUtf8.
    const char* key;
    bool granted;
};

} // namespace

TEST_F(RightsTest, CasesOfGroupsAndRules)
{
    // The key is checked level by level at its colons, not by text prefix. For group 2,
    // OPER:IN_INVOICES:EDIT:BODY has no rule of its own but its parent is denied, so it is
    // refused. MONEYS:PAYSUMM begins with the text of the denied MONEYS:PAY, yet its parent is
    // MONEYS, for which group 2 has no rule, so it is granted.
    const RightsCase cases[] = {
        {"no group: every right, also one not granted by default", 0, "УСТАНОВКИ:PARAMSPROG", true},
        {"no group, a key denied elsewhere", 0, "REF:ORGS", true},
        {"administrators: rules play no part", 1, "REF:ORGS:EDIT", true},
        {"administrators: a key not granted by default", 1, "УСТАНОВКИ:PARAMSPROG", true},
        {"ordinary group: denied on the parent, enabled on the key", 2, "REF:ORGS:EDIT", false},
        {"ordinary group: the same key unnormalised", 2, "ref : orgs: edit ", false},
        {"ordinary group: the parent itself", 2, "REF", false},
        {"ordinary group: no rule on the way up", 2, "OPER:IN_INVOICES", true},
        {"ordinary group: denied on the key", 2, "OPER:IN_INVOICES:EDIT", false},
        {"ordinary group: denied on the parent", 2, "OPER:IN_INVOICES:EDIT:BODY", false},
        {"ordinary group: a sibling with the same prefix is not a child", 2, "MONEYS:PAYSUMM", true},
        {"ordinary group: the default of the catalogue", 2, "УСТАНОВКИ:PARAMSPROG", false},
        {"ordinary group: a key nobody registered", 2, "NEVER:REGISTERED", true},
        {"ordinary group: an empty key", 2, "", true},
        {"disabled group: enabled by a rule", 3, "MONEYS", false},
        {"disabled group: without a rule", 3, "OPER", false},
        {"disabled group: a key nobody registered", 3, "NEVER:REGISTERED", false},
        {"missing group", 99, "OPER", false},
        {"missing group: a key nobody registered", 99, "NEVER:REGISTERED", false},
        {"archive operator", -1, "OPER", false},
        {"archive operator: a key nobody registered", -1, "NEVER:REGISTERED", false},
        {"archive operator: a key not granted by default", -1, "УСТАНОВКИ:PARAMSPROG", false},
    };
    for (const RightsCase& c : cases)
        EXPECT_EQ(c.granted, CheckGroupAccess(QString::fromUtf8(c.key), c.group)) << c.what;
}

TEST_F(RightsTest, TheUserAsksWithItsGroup)
{
    TFBUserProgram* user = FBUserProgram();
    // Group and level change together under the lock, which is released when the lambda returns,
    // before the test calls GetAccess or IsAdmin.
    const auto setGroup = [&](qint64 group, int level) {
        QMutexLocker lock(&user->CS);
        user->FUserGroup = group;
        user->FUserLevel = level;
    };
    setGroup(-1, 2);
    EXPECT_FALSE(user->GetAccess(QStringLiteral("OPER")));
    EXPECT_FALSE(user->IsAdmin());
    setGroup(2, 2);
    EXPECT_TRUE(user->GetAccess(QStringLiteral("OPER")));
    // REF:ORGS has no rule in group 2; the refusal comes from its parent REF.
    EXPECT_FALSE(user->GetAccess(QStringLiteral("REF:ORGS")));
    EXPECT_FALSE(user->IsAdmin());
    setGroup(1, 1);
    EXPECT_TRUE(user->IsAdmin());
    setGroup(0, 0);
    EXPECT_TRUE(user->IsAdmin());

    IInterfaceUserProgram* found = nullptr;
    ASSERT_TRUE(FindUserProgramInterface(nullptr, found));
    // The cast gives the address of the interface part, which may differ from the address of the
    // object itself, so that like is compared with like.
    EXPECT_EQ(static_cast<IInterfaceUserProgram*>(user), found);
}

TEST_F(RightsTest, SavingARuleIsSeenAtOnceAndTouchesOneGroup)
{
    addGroup(4, QStringLiteral("Бухгалтеры"));
    // The same key denied in another group: saving for group 2 must neither change this row nor be
    // influenced by it.
    addRule(QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ:РЕДАКТИРОВАНИЕ"), 4, false);
    EXPECT_TRUE(CheckGroupAccess(QStringLiteral("Установки:Печать:Редактирование"), 2));

    // Spaces and lower case on purpose: the row has to be stored under the normalised key, which
    // the query below looks for.
    SaveGroupPolicy(PoliciesDatabase(false), QStringLiteral("установки :печать : редактирование"), false, 2);
    // This key was already asked for group 2 above and granted, so an answer remembered from then
    // would show here.
    EXPECT_FALSE(CheckGroupAccess(QStringLiteral("Установки:Печать:Редактирование"), 2));
    EXPECT_EQ(QVariant(0), FIBQueryValue(QStringLiteral("select ENABLED from DB_POLICIES where NAME = ? and ID_DB_USERS_GROUPS = 2"),
                                         {QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ:РЕДАКТИРОВАНИЕ")}, &db()));

    SaveGroupPolicy(PoliciesDatabase(false), QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ:РЕДАКТИРОВАНИЕ"), true, 2);
    EXPECT_TRUE(CheckGroupAccess(QStringLiteral("Установки:Печать:Редактирование"), 2));
    // One row for group 4 and one for group 2: the second save changed the existing row instead of
    // adding a third.
    EXPECT_EQ(QVariant(2), FIBQueryValue(QStringLiteral("select count(*) from DB_POLICIES where NAME = ?"),
                                         {QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ:РЕДАКТИРОВАНИЕ")}, &db()));
    EXPECT_FALSE(CheckGroupAccess(QStringLiteral("Установки:Печать:Редактирование"), 4));
}

TEST_F(RightsTest, WithoutTheDataModuleOnlyUsersWithoutAGroupHaveRights)
{
    delete m_module;
    // Cleared so that nobody uses or deletes the module again through this pointer.
    m_module = nullptr;
    // Rights remembered while the module was there would otherwise answer the checks below.
    DropAccessCache();
    EXPECT_FALSE(CheckGroupAccess(QStringLiteral("OPER"), 2));
    // Even the administrators are refused, though no rule denies them OPER; only group 0 is
    // granted without the module.
    EXPECT_FALSE(CheckGroupAccess(QStringLiteral("OPER"), 1));
    EXPECT_TRUE(CheckGroupAccess(QStringLiteral("OPER"), 0));
    // Nothing is written without the data module either.
    SaveGroupPolicy(PoliciesDatabase(false), QStringLiteral("OPER"), false, 2);
    // The count is read through the fixture's own connection, which still works after the module
    // is deleted.
    EXPECT_EQ(QVariant(0), FIBQueryValue(QStringLiteral("select count(*) from DB_POLICIES where NAME = 'OPER'"),
                                         QVariantList(), &db()));
}

TEST(AccessRights, KeysAreNormalised)
{
    // Spaces at the ends and around the colons go and letters become upper case, Cyrillic ones
    // too, so differently typed forms of a key meet the same rule.
    EXPECT_EQ(QStringLiteral("REF:BADSERIES:ИМПОРТ"), NormalizeAccessKey(QStringLiteral("  ref :  badseries: Импорт ")));
    EXPECT_EQ(QStringLiteral("A:B"), NormalizeAccessKey(QStringLiteral("a   :   b")));
    EXPECT_EQ(QString(), NormalizeAccessKey(QStringLiteral("   ")));
}

TEST(AccessRights, TheProgramsKeysAreRegisteredAndTheLastRegistrationHolds)
{
    const QList<TAccessRight> all = AccessRightsCatalogue();
    // A lower bound, because the catalogue can grow: this very test registers one more key.
    EXPECT_GE(all.size(), 169);
    // Strictly less, so the loop proves both that the names are sorted and that none occurs twice.
    for (int i = 1; i < all.size(); ++i)
        EXPECT_LT(all[i - 1].Name, all[i].Name);

    const auto moneys = FindAccessRight(QStringLiteral("moneys"));
    ASSERT_TRUE(moneys);
    EXPECT_EQ(-5000, moneys->IndexValue);
    EXPECT_EQ(QStringLiteral("Взаиморасчеты"), moneys->MSG);
    EXPECT_EQ(QStringLiteral("Взаиморасчеты"), moneys->HINT);
    const auto params = FindAccessRight(QStringLiteral("УСТАНОВКИ:PARAMSPROG"));
    ASSERT_TRUE(params);
    // This default is why the ordinary group is refused the key in the table of cases although no
    // rule mentions it.
    EXPECT_FALSE(params->DefaultValue);
    EXPECT_EQ(-1000, params->IndexValue);
    const auto users = FindAccessRight(QStringLiteral("УСТАНОВКИ:ПОЛЬЗОВАТЕЛИ"));
    ASSERT_TRUE(users);
    EXPECT_FALSE(users->Checking);
    EXPECT_TRUE(FindAccessRight(QStringLiteral("Установки:Печать:Редактирование")));
    EXPECT_FALSE(FindAccessRight(QStringLiteral("NEVER:REGISTERED")));

    // A unit registering its key again, through the user object as scripts do.
    EXPECT_TRUE(FBUserProgram()->CreateAccess(QStringLiteral("test : late"), QStringLiteral("Первая"), QString(), true, true, 5));
    // Every value differs from the first registration, so a field that kept its old value would
    // show in the checks below.
    RegisterAccessRight(QStringLiteral("TEST:LATE"), QStringLiteral("Вторая"), QStringLiteral("Описание"), false, false, -7);
    const auto late = FindAccessRight(QStringLiteral("Test:Late"));
    ASSERT_TRUE(late);
    EXPECT_EQ(QStringLiteral("Вторая"), late->MSG);
    EXPECT_EQ(QStringLiteral("Описание"), late->HINT);
    EXPECT_FALSE(late->Checking);
    EXPECT_FALSE(late->DefaultValue);
    EXPECT_EQ(-7, late->IndexValue);
}

TEST_F(LoginTest, LoginParamsGoIntoAConnection)
{
    // EXPECT_THROW looks only at the type, so the inner handler compares the message and throws
    // the exception on.
    EXPECT_THROW(
        {
            try {
                SetDBLoginParams(nullptr);
            } catch (const Exception& e) {
                EXPECT_EQ(QStringLiteral("Не указан параметр базы данных в процедуре SetLoginParams"), e.message());
                throw;
            }
        },
        Exception);
    // A plain QObject is neither a database nor a database component; the messages name the class
    // that was passed.
    QObject other;
    try {
        SetDBLoginParams(&other);
        // Reached only when the call raised nothing; without it the test would pass silently.
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Неизвестный тип базы данных QObject в процедуре SetLoginParams"), e.message());
    }
    try {
        SetDBContextVariables(&other);
        ADD_FAILURE();
    } catch (const Exception& e) {
        EXPECT_EQ(QStringLiteral("Неизвестный тип компонента базы данных QObject в процедуре SetContextParams"), e.message());
    }

    TFBUserProgram* user = FBUserProgram();
    {
        QMutexLocker lock(&user->CS);
        user->FUserName = DBAccountUserName();
        user->FPassword = DBAccountPassword();
        user->FServerName = QStringLiteral("shop/3051");
        user->FDataBaseName = QStringLiteral("/srv/base.fdb");
    }
    // Never connected, so the server named above need not exist; only the assembled parameters are
    // compared.
    TFbDatabase remote;
    SetDBLoginParams(&remote);
    EXPECT_EQ(QStringLiteral("shop/3051:/srv/base.fdb"), remote.databaseName());
    EXPECT_EQ(QStringLiteral("OSTREL"), remote.userName());
    EXPECT_EQ(QStringLiteral("vexmarl"), remote.password());

    {
        QMutexLocker lock(&user->CS);
        // Without a server name the database name is the bare path, with no colon in front, which
        // opens the test's own file.
        user->FServerName.clear();
        user->FDataBaseName = dbPath();
    }
    user->SetID(42);
    TFbDatabase local;
    SetDBLoginParams(&local);
    EXPECT_EQ(dbPath(), local.databaseName());
    // The USER_SESSION variables belong to an open connection, so connecting comes before setting
    // them.
    local.connect();
    SetDBContextVariables(&local);
    // The context variable comes back as text, hence the comparison with "42" and not with a
    // number.
    EXPECT_EQ(QStringLiteral("42"),
              FIBQueryValue(QStringLiteral("select rdb$get_context('USER_SESSION', 'ID_DB_USERS') from rdb$database"),
                            QVariantList(), &local)
                  .toString());
    EXPECT_EQ(42, CurrentUserID());
}

TEST_F(LoginTest, ScriptsSeeTheUserButNotThePassword)
{
    addUser(7, QStringLiteral("Иванова"), QStringLiteral("secret"), 0);
    // addUser is not given this column, so it is filled by a statement of its own before the
    // script asks for it.
    exec(QStringLiteral("update DB_USERS set INN = '7701234567' where ID = 7"));
    TFBUserProgram* user = FBUserProgram();
    {
        QMutexLocker lock(&user->CS);
        user->FUserNameLoc = QStringLiteral("Иванова");
        user->FPasswordLoc = QStringLiteral("secret");
    }
    user->SetID(7);
    TfsScript s;
    s.AddRegisteredModules();
    EXPECT_EQ(QStringLiteral("Иванова"), s.Evaluate(QStringLiteral("UserProgram")).toString());
    EXPECT_EQ(7, s.Evaluate(QStringLiteral("UserProgramID")).toInt());
    EXPECT_EQ(QStringLiteral("7701234567"), s.Evaluate(QStringLiteral("UserProgramINN")).toString());
    // A password was set above, so null means that scripts have no such variable, not that its
    // value is empty.
    EXPECT_EQ(nullptr, s.Find(QStringLiteral("UserProgramPASS")));
}
