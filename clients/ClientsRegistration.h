// What the clients library registers: its windows and books by class name, the access rights they check and
// the book classes that the contracts' windows bind by name. Called once by the program's wiring and by the
// tests that need them; a second call does nothing.
#ifndef CLIENTS_CLIENTSREGISTRATION_H
#define CLIENTS_CLIENTSREGISTRATION_H

void RegisterClients();

#endif // CLIENTS_CLIENTSREGISTRATION_H
