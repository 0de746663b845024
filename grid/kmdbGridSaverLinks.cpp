// Where the workstation and shared settings reach the layout saver. Kept apart from the saver's
// own unit: the settings headers bring colour names of their own.
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

// kmdbGridSaver.h
void ReadGlobalGridOptions(TCustomIniFile& Ini);
void SetGridSaverLocation(std::optional<bool> InDatabase, bool PerUser);

void InstallGridSettingsLinks()
{
    AppIniLinks().ReadGlobalGridOptions = [](TAppIniFile& Ini) { ReadGlobalGridOptions(Ini); };
    MyDBIniLinks().GridSaver = [](std::optional<bool> InDatabase, bool PerUser) {
        SetGridSaverLocation(InDatabase, PerUser);
    };
}
