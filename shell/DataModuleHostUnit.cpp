#include "shell/DataModuleHostUnit.h"

#include "dbkit/FbDatabase.h"
#include "shell/FBGetUserLocUnit.h"
#include "shell/IniUnit.h"
#include "shell/r7UserProgramUnit.h"

void TShellDMHost::SetDBLoginParams(TFbDatabase* DB) { ::SetDBLoginParams(DB); }

void TShellDMHost::SetDBContextVariables(TFbDatabase* DB) { ::SetDBContextVariables(DB); }

TCustomIniFile* TShellDMHost::AppIni() { return &AppIniFile(); }

void TShellDMHost::CurrentUserLogin(QString& UserName, QString& Password)
{
    TFBUserProgram* user = FBUserProgram();
    UserName = user->UserNameLoc();
    Password = user->PasswordLoc();
}

int TShellDMHost::ReconnectInterval() { return AppIniFile().GetReconnectInterval(); }

int TShellDMHost::AutoPackageInterval() { return AppIniFile().GetAutoPackageInterval(); }

bool TShellDMHost::ShowNotify() { return AppIniFile().GetShowNotify(); }

bool TShellDMHost::CheckGroupAccess(const QString& Key, qint64 GroupID) { return ::CheckGroupAccess(Key, GroupID); }

bool TShellDMHost::IsArchiveOperator(const QString& UserName) { return ::IsArchiveOperator(UserName); }
