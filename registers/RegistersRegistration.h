// What the registers' library registers: their windows and books by class name, the access rights they
// check and the main window's loading commands. Called once by the program's wiring and by the tests that
// need them; a second call does nothing.
#ifndef REGISTERS_REGISTERSREGISTRATION_H
#define REGISTERS_REGISTERSREGISTRATION_H

void RegisterRegisters();

#endif // REGISTERS_REGISTERSREGISTRATION_H
