// The registrations of the registers library's units that need names private to their unit, in the
// order RegisterRegisters() makes them.
#ifndef REGISTERS_REGISTERSREGISTRATION_P_H
#define REGISTERS_REGISTERSREGISTRATION_P_H

void RegisterRegistryPricesForm();
void RegisterBadSeriesScriptModule();

#endif // REGISTERS_REGISTERSREGISTRATION_P_H
