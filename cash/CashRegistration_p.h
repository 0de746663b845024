// The registrations of the cash library's units that need names private to their unit, in the
// order RegisterCash() makes them.
#ifndef CASH_CASHREGISTRATION_P_H
#define CASH_CASHREGISTRATION_P_H

void RegisterCashUnit();
void RegisterCashSoundsFeature();
void RegisterCashRevenueFeature();
void RegisterCashDeviceModule();

#endif // CASH_CASHREGISTRATION_P_H
