// The settings of the shell as the grid tests drive them (apart: their headers name colours too),
// with the grid library's share of the shell's links registered as the application registers it.
#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

// kmdbGridSaver.h
void ReadGlobalGridOptions(TCustomIniFile& Ini);
void SetGridSaverLocation(std::optional<bool> InDatabase, bool PerUser);
// kmCopyTable2TableUnit.h
QString SetTab2TabSharedDir(const QString& SharedDir);

namespace {

class GridLinks final : public IAppIniLinks, public IMyDBIniLinks
{
public:
    void ApplySharedDir(const QString& SharedDir) override { SetTab2TabSharedDir(SharedDir); }
    void AddScriptFolder(const QString&) override {}
    void ApplyHourGlassCursor(const std::optional<QCursor>&) override {}
    void ReadGlobalGridOptions(TAppIniFile& Ini) override { ::ReadGlobalGridOptions(Ini); }
    void ApplyTaxSummaryParams(const TTaxSummaryParams&) override {}
    void ApplyGridSaver(std::optional<bool> InDatabase, bool PerUser) override
    {
        SetGridSaverLocation(InDatabase, PerUser);
    }
};

} // namespace

void LoadWorkstationSettings(const QString& FileName)
{
    GridLinks links;
    const TRegistration<IAppIniLinks> registered(&links);
    TAppIniFile settings(FileName, true);
    settings.Load();
}

void PassGridSaverParams(std::optional<bool> InDatabase, bool PerUser)
{
    GridLinks links;
    const TRegistration<IMyDBIniLinks> registered(&links);
    Registered<IMyDBIniLinks>()->ApplyGridSaver(InDatabase, PerUser);
}
