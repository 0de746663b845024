/*
 * Passes settings on to the grid library's own setters and readers, keeping no copy in the object.
 */
#include "grid/GridSettingsLinks.h"

#include "grid/kmCopyTable2TableUnit.h"
#include "grid/kmdbGridSaver.h"

#include "datamodule/TaxSummaryUnit.h"

void TGridSettingsLinks::ApplySharedDir(const QString& SharedDir)
{
    SetTab2TabSharedDir(SharedDir);
}

// The leading :: is needed: without it the call would resolve to this method and recurse without
// end.
void TGridSettingsLinks::ReadGlobalGridOptions(TAppIniFile& Ini)
{
    ::ReadGlobalGridOptions(Ini);
}

void TGridSettingsLinks::ApplyGridSaver(std::optional<bool> InDatabase, bool PerUser)
{
    SetGridSaverLocation(InDatabase, PerUser);
}

// Copied field by field, so a setting added to both structs also needs a line here to reach the
// formulas.
void TGridSettingsLinks::ApplyTaxSummaryParams(const TTaxSummaryParams& Params)
{
    TTaxSummaryValues v;
    v.IsNDSOut = Params.IsNDSOut;
    v.RoundNDS = Params.RoundNDS;
    v.FirstPercentFormula = Params.FirstPercentFormula;
    v.FirstPercentFormulaGNVLS = Params.FirstPercentFormulaGNVLS;
    v.IsLiveNeedPercEnabled = Params.IsLiveNeedPercEnabled;
    v.IsLiveNeedPercWHSStorages = Params.IsLiveNeedPercWHSStorages;
    v.NacenType = Params.NacenType;
    v.FirstNacenType = Params.FirstNacenType;
    v.MaxOutPriceFromRegistryPriority = Params.MaxOutPriceFromRegistryPriority;
    SetTaxSummaryValues(v);
}
