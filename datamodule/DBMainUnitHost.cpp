#include "datamodule/DBMainUnitHost.h"

#include "datamodule/DBMainUnit.h"
#include "dbkit/FbDatabase.h"
#include "dbkit/kmUIB.h"
#include "services/UserProgramInterface.h"

namespace {

// Every service absent.
class TDefaultHost : public IDMHost
{
};

IDMHost& defaultHost()
{
    static TDefaultHost host;
    return host;
}

} // namespace

void IDMHost::SetDBLoginParams(TFbDatabase*) {}

void IDMHost::SetDBContextVariables(TFbDatabase* DB)
{
    IInterfaceUserProgram* user = nullptr;
    if (FindUserProgramInterface(nullptr, user) && user)
        UIBSetContextVariable(DB, csSession, QStringLiteral("ID_DB_USERS"), QString::number(user->GetID()));
}

TCustomIniFile* IDMHost::AppIni() { return nullptr; }

void IDMHost::CurrentUserLogin(QString& UserName, QString& Password)
{
    UserName.clear();
    Password.clear();
}

int IDMHost::ReconnectInterval() { return 0; }
int IDMHost::AutoPackageInterval() { return 0; }
bool IDMHost::ShowNotify() { return false; }
void IDMHost::ShowLastNotify() {}
void IDMHost::AfterConnectSettings() {}
void IDMHost::CheckScanerParams() {}
void IDMHost::CheckHTTPServer()
{
    if (DM)
        DM->HttpServer().CheckHTTPServer();
}
void IDMHost::CheckAutoScanDir() {}
void IDMHost::PoliciesChanged() {}
bool IDMHost::CheckGroupAccess(const QString&, qint64) { return false; }
bool IDMHost::IsArchiveOperator(const QString&) { return false; }
bool IDMHost::ShowDocument(const QString&) { return false; }

IDMHost& DMHost()
{
    IDMHost* host = Registered<IDMHost>();
    return host ? *host : defaultHost();
}

std::unique_ptr<TFbDatabase> OpenConnectionLike(const TFbDatabase& Source)
{
    auto db = std::make_unique<TFbDatabase>();
    db->setDatabaseName(Source.databaseName());
    db->setUserName(Source.userName());
    db->setPassword(Source.password());
    db->setRole(Source.role());
    db->setCharSet(Source.charSet());
    db->setSqlDialect(Source.sqlDialect());
    DMHost().SetDBLoginParams(db.get());
    db->connect();
    DMHost().SetDBContextVariables(db.get());
    return db;
}
