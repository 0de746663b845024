// What the prices library registers: its script modules, its windows by class name, the access rights they
// check and the main window's commands. Called once by the program's wiring and by the tests that need
// them; a second call does nothing.
#ifndef PRICES_PRICESREGISTRATION_H
#define PRICES_PRICESREGISTRATION_H

void RegisterPrices();

#endif // PRICES_PRICESREGISTRATION_H
