// Two workstations on one Firebird server, as an administrator works: a group made and given its
// rights on one, its user logged in on the other (running since before the group existed) with
// exactly the group's rights; a rule changed later reaches the running workstation by itself.
#include "refbooks/r7RefElementUserGroupsUnit.h"

#include "core/ScopedValue.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "services/IniFiles.h"
#include "services/kmFiles.h"
#include "services/kmStringCrypt.h"
#include "shell/DataModuleHostUnit.h"
#include "shell/FBGetUserLocUnit.h"
#include "shell/FirstStartUnit.h"
#include "shell/IniUnit.h"
#include "shell/PoliciesUnit.h"
#include "shell/r7UserProgramUnit.h"
#include "testkit/FirebirdServer.h"
#include "testkit/PumpUntil.h"
#include "testkit/TestPeer.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const QString RightsAdminName = QStringLiteral("Админ");
const QString RightsAdminPassword = QStringLiteral("пароль админа");
const QString RightsCashierName = QStringLiteral("Кассир");
const QString RightsCashierPassword = QStringLiteral("пароль кассира");
const QStringList RightsKeys = {QStringLiteral("OPER"), QStringLiteral("OPER:CASH_INVOICES"),
                          QStringLiteral("OPER:CASH_INVOICES:CASH_RETURN"), QStringLiteral("OPER:IN_INVOICES"),
                          QStringLiteral("REF"), QStringLiteral("REF:ORGS"), QStringLiteral("REPORTS"),
                          QStringLiteral("УСТАНОВКИ:PARAMSPROG")};

// "KEY=1 KEY=0 ..." of the current user, then "admin=0/1".
QString groupRights()
{
    TFBUserProgram* user = FBUserProgram();
    QStringList out;
    for (const QString& key : RightsKeys)
        out << key + u'=' + (user->GetAccess(key) ? u'1' : u'0');
    out << QStringLiteral("admin=") + (user->IsAdmin() ? u'1' : u'0');
    return out.join(u' ');
}

// A workstation of the program: its own settings folder, the shell's host, a data module
// connected for whoever logs in.
class TRightsWorkstation
{
public:
    TRightsWorkstation(const QString& Database, const QString& User, const QString& Password) : FDatabase(Database)
    {
        if (!LoginUserProgram(false, false, User, Password, Database, QString(), true))
            throw Exception(QStringLiteral("не вошёл ") + User);
        Dm.Connect(false);
    }
    ~TRightsWorkstation() { FreeAppIniFile(); }

    // "Подключиться к другой базе, сменить пользователя".
    bool LogIn(const QString& User, const QString& Password)
    {
        if (!LoginUserProgram(false, false, User, Password, FDatabase, QString(), true))
            return false;
        Dm.Connect(true);
        return true;
    }

    const QString FDatabase;

    QTemporaryDir Folder;
    const TScopedSetting<QString> ExeName{SetAppExeFileName, Folder.path() + QStringLiteral("/ostprice")};
    TShellDMHost Host;
    const TRegistration<IDMHost> HostRegistration{&Host};
    TDM Dm{QCoreApplication::instance()};
};

// The other workstation, running since before the group was made: it logs in as told and answers
// with the rights it finds.
int rightsWorkstation(const QStringList& Args)
{
    TRightsWorkstation ws(Args.value(0), RightsAdminName, RightsAdminPassword);
    TestPeerIO::WriteLine(QStringLiteral("connected ") + groupRights());
    for (;;) {
        const QStringList command = TestPeerIO::ReadLine().split(u' ');
        if (command.value(0) == QStringLiteral("end"))
            return 0;
        if (command.value(0) == QStringLiteral("login")) {
            const bool logged = ws.LogIn(RightsCashierName, RightsCashierPassword);
            TestPeerIO::WriteLine((logged ? QStringLiteral("logged ") : QStringLiteral("refused ")) + groupRights());
        } else if (command.value(0) == QStringLiteral("await")) {
            // A right as the other workstation set it, once the database's event has come.
            const QString key = command.value(1);
            const bool wanted = command.value(2) == QStringLiteral("1");
            PumpUntil([&] { return FBUserProgram()->GetAccess(key) == wanted; }, 60000);
            TestPeerIO::WriteLine(groupRights());
        }
    }
}

[[maybe_unused]] const bool rightsRoleRegistered = RegisterTestPeerRole(QStringLiteral("rights-workstation"), rightsWorkstation);

} // namespace

TEST(UserGroupsOnTwoWorkstations, ANewGroupsUserHasExactlyItsRightsOnARunningWorkstation)
{
    FirebirdServer server;
    server.createUser(DBAccountUserName(), DBAccountPassword());
    const QString database = server.databaseName(QStringLiteral("shop.fdb"));
    CreateFirstDatabase(database, RightsAdminName, RightsAdminPassword);

    TRightsWorkstation admin(database, RightsAdminName, RightsAdminPassword);
    TestPeer other(QStringLiteral("rights-workstation"), {database});
    const QString everything = QStringLiteral("OPER=1 OPER:CASH_INVOICES=1 OPER:CASH_INVOICES:CASH_RETURN=1 "
                                              "OPER:IN_INVOICES=1 REF=1 REF:ORGS=1 REPORTS=1 УСТАНОВКИ:PARAMSPROG=1 admin=1");
    ASSERT_EQ(QStringLiteral("connected ") + everything, other.receive());

    // The group, made in its book: no right at all until the administrator grants one.
    QObject owner;
    auto* groups = CreateRefElement<tr7RefElementUserGroups>(&owner);
    groups->SetValue(QStringLiteral("NAME"), QStringLiteral("Кассиры"));
    groups->SetValue(QStringLiteral("ISDISABLED"), 0);
    groups->SetValue(QStringLiteral("ADMINS"), 0);
    groups->Insert();
    const qint64 group = groups->IDInt();
    ASSERT_GT(group, 0);
    for (const TAccessRight& right : AccessRightsCatalogue())
        if (right.Checking)
            EXPECT_FALSE(CheckGroupAccess(right.Name, group)) << right.Name.toStdString();

    // Granted as the rules' editor writes them: the cash desk and its returns.
    for (const QString& key : {QStringLiteral("OPER"), QStringLiteral("OPER:CASH_INVOICES"),
                               QStringLiteral("OPER:CASH_INVOICES:CASH_RETURN")})
        SaveGroupPolicy(admin.Dm.UIBDB(), key, true, group);
    FibExecSQL(QStringLiteral("insert into db_users (name, pass, id_db_users_groups, isdisabled) values (?, ?, ?, 0)"),
               {RightsCashierName, EncryptStr(RightsCashierPassword, UserPasswordKey()), group}, admin.Dm.UIBDB());

    other.send(QStringLiteral("login"));
    EXPECT_EQ(QStringLiteral("logged OPER=1 OPER:CASH_INVOICES=1 OPER:CASH_INVOICES:CASH_RETURN=1 OPER:IN_INVOICES=0 "
                             "REF=0 REF:ORGS=0 REPORTS=0 УСТАНОВКИ:PARAMSPROG=0 admin=0"),
              other.receive());

    // A rule changed while the cashier works reaches that workstation without a new log-in.
    SaveGroupPolicy(admin.Dm.UIBDB(), QStringLiteral("REF"), true, group);
    SaveGroupPolicy(admin.Dm.UIBDB(), QStringLiteral("REF:ORGS"), true, group);
    SaveGroupPolicy(admin.Dm.UIBDB(), QStringLiteral("OPER:CASH_INVOICES:CASH_RETURN"), false, group);
    other.send(QStringLiteral("await REF:ORGS 1"));
    const QString followed = other.receive();
    EXPECT_TRUE(followed.contains(QStringLiteral("REF:ORGS=1"))) << followed.toStdString();
    other.send(QStringLiteral("await OPER:CASH_INVOICES:CASH_RETURN 0"));
    EXPECT_EQ(QStringLiteral("OPER=1 OPER:CASH_INVOICES=1 OPER:CASH_INVOICES:CASH_RETURN=0 OPER:IN_INVOICES=0 "
                             "REF=1 REF:ORGS=1 REPORTS=0 УСТАНОВКИ:PARAMSPROG=0 admin=0"),
              other.receive());

    other.send(QStringLiteral("end"));
    EXPECT_EQ(0, other.finish()) << other.errors().toStdString();
}
