// The settings of the shell as the grid tests drive them (apart: their headers name colours too).
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

void LoadWorkstationSettings(const QString& FileName)
{
    TAppIniFile settings(FileName, true);
    settings.Load();
}

void PassGridSaverParams(std::optional<bool> InDatabase, bool PerUser)
{
    MyDBIniLinks().GridSaver(InDatabase, PerUser);
}
