// What the cash library registers: its windows by class name, the access rights they check, the cash
// window's revenue, sounds and service features and the register's script module; the other features have
// Register…Feature() functions of their own, called by the program's wiring. Called once by the program's
// wiring and by the tests that need them; a second call does nothing.
#ifndef CASH_CASHREGISTRATION_H
#define CASH_CASHREGISTRATION_H

void RegisterCash();

#endif // CASH_CASHREGISTRATION_H
