// The data module's part of the start-up, kept apart from the settings' headers.
#ifndef SHELL_STARTEXITUNIT_P_H
#define SHELL_STARTEXITUNIT_P_H

#include <functional>

class QObject;
class TCustomIniFile;

// What the data module takes from the workstation settings.
struct TStartSettingsLinks
{
    std::function<TCustomIniFile*()> AppIni;
    std::function<int()> ReconnectInterval;
    std::function<int()> AutoPackageInterval;
    std::function<bool()> ShowNotify;
};

// The data module, owned by the application, with the settings' links installed.
QObject* CreateStartDataModule(const TStartSettingsLinks& Links);
// Opens its connections and makes it the error handler's recorder.
void ConnectStartDataModule(QObject* DataModule);
// Its FIBPlus-era connection is open.
bool StartDataModuleConnected(QObject* DataModule);

#endif // SHELL_STARTEXITUNIT_P_H
