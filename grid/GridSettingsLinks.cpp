#include "grid/GridSettingsLinks.h"

#include "grid/kmCopyTable2TableUnit.h"
#include "grid/kmdbGridSaver.h"

void TGridSettingsLinks::ApplySharedDir(const QString& SharedDir)
{
    SetTab2TabSharedDir(SharedDir);
}

void TGridSettingsLinks::ReadGlobalGridOptions(TAppIniFile& Ini)
{
    ::ReadGlobalGridOptions(Ini);
}

void TGridSettingsLinks::ApplyGridSaver(std::optional<bool> InDatabase, bool PerUser)
{
    SetGridSaverLocation(InDatabase, PerUser);
}
