// What the settlements library registers: its script modules, its windows by class name and the
// access rights they check. Called once by the program's wiring and by the tests that need them;
// a second call does nothing.
#ifndef SETTLEMENTS_SETTLEMENTSREGISTRATION_H
#define SETTLEMENTS_SETTLEMENTSREGISTRATION_H

void RegisterSettlements();

#endif // SETTLEMENTS_SETTLEMENTSREGISTRATION_H
