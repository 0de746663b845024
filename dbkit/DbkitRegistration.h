// What the database kit registers: the script module of the HTTP client (TCallMethodSynapse). What
// the libraries below it register comes first (RegisterServices). Called once by the program's
// wiring and by the tests that need it; a second call does nothing.
#ifndef DBKIT_DBKITREGISTRATION_H
#define DBKIT_DBKITREGISTRATION_H

void RegisterDbkit();

#endif // DBKIT_DBKITREGISTRATION_H
