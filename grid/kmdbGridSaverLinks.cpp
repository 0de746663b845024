// Where the workstation and shared settings reach the layout saver. Kept apart from the saver's
// own unit: the settings headers bring colour names of their own.
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

// kmdbGridSaver.h
void ReadGlobalGridOptions(TCustomIniFile& Ini);
void SetGridSaverLocation(std::optional<bool> InDatabase, bool PerUser);
// kmCopyTable2TableUnit.h
void SetTab2TabSharedDir(const QString& SharedDir);

void InstallGridSettingsLinks()
{
    AppIniLinks().ReadGlobalGridOptions = [](TAppIniFile& Ini) { ReadGlobalGridOptions(Ini); };
    AppIniLinks().SharedDirReceivers.push_back([](const QString& SharedDir) { SetTab2TabSharedDir(SharedDir); });
    MyDBIniLinks().GridSaver = [](std::optional<bool> InDatabase, bool PerUser) {
        SetGridSaverLocation(InDatabase, PerUser);
    };
}
