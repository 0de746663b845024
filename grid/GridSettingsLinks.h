// The grid library's share of the settings' links: the shared folder of table copies, the global
// grid options and where the grid layouts are kept. The application registers it for both.
#ifndef GRID_GRIDSETTINGSLINKS_H
#define GRID_GRIDSETTINGSLINKS_H

#include "shell/IniUnit.h"
#include "shell/MyDBIniUnit.h"

class TGridSettingsLinks final : public IAppIniLinks, public IMyDBIniLinks
{
public:
    void ApplySharedDir(const QString& SharedDir) override;
    void AddScriptFolder(const QString&) override {}
    void ApplyHourGlassCursor(const std::optional<QCursor>&) override {}
    void ReadGlobalGridOptions(TAppIniFile& Ini) override;
    // The formulas' copies of the VAT and mark-up settings.
    void ApplyTaxSummaryParams(const TTaxSummaryParams& Params) override;
    void ApplyGridSaver(std::optional<bool> InDatabase, bool PerUser) override;
};

#endif // GRID_GRIDSETTINGSLINKS_H
