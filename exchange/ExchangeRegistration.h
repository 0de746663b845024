// What the exchange library registers: the organisations list's exchange parameter dialogs, the main
// window's exchange commands and its script modules. Called once by the program's wiring and by the tests
// that need them; a second call does nothing.
#ifndef EXCHANGE_EXCHANGEREGISTRATION_H
#define EXCHANGE_EXCHANGEREGISTRATION_H

void RegisterExchange();

#endif // EXCHANGE_EXCHANGEREGISTRATION_H
