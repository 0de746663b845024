// The shell's part of the data module's host: the user's log-in parameters, context variables and
// log-in name and password (r7UserProgramUnit) and the workstation settings (IniUnit). The program registers it, or a host
// of the layers above made from it, at start (app/main.cpp).
#ifndef SHELL_DATAMODULEHOSTUNIT_H
#define SHELL_DATAMODULEHOSTUNIT_H

#include "datamodule/DBMainUnitHost.h"

class TAppIniFile;
class TkmBarCodeScaner;

// The workstation's scanner settings into Scaner, in their order; it is switched on for a keyboard
// or serial scanner and off otherwise. An error shows the notice "Ошибка установки параметров
// сканера"; what was applied before it stays.
void Checkscanerparams(TkmBarCodeScaner& Scaner, TAppIniFile& Ini);

class TShellDMHost : public IDMHost
{
public:
    void SetDBLoginParams(TFbDatabase* DB) override;
    void SetDBContextVariables(TFbDatabase* DB) override;
    TCustomIniFile* AppIni() override;
    void CurrentUserLogin(QString& UserName, QString& Password) override;
    int ReconnectInterval() override;
    int AutoPackageInterval() override;
    bool ShowNotify() override;
    // The notification manager shows the newest unread notification.
    void ShowLastNotify() override;
    // The data module's scanner (made as its child on first use) takes the settings.
    void CheckScanerParams() override;
    // The access cache is dropped and the current user's group read again.
    void PoliciesChanged() override;
    bool CheckGroupAccess(const QString& Key, qint64 GroupID) override;
    bool IsArchiveOperator(const QString& UserName) override;
};

#endif // SHELL_DATAMODULEHOSTUNIT_H
