// The registrations of the prices library's units that need names private to their unit, in the
// order RegisterPrices() makes them.
#ifndef PRICES_PRICESREGISTRATION_P_H
#define PRICES_PRICESREGISTRATION_P_H

void RegisterPriceLoaderScript();
void RegisterPReqExportScript();
void RegisterPriceRowsRegistrationScript();
void RegisterEPreqEngineScript();
void RegisterDefectLoaderScript();

#endif // PRICES_PRICESREGISTRATION_P_H
