// What the import library registers: its windows and books by class name, the access rights they check, the
// main window's commands and its script module. Called once by the program's wiring and by the tests that
// need them; a second call does nothing.
#ifndef IMPORT_IMPORTREGISTRATION_H
#define IMPORT_IMPORTREGISTRATION_H

void RegisterImport();

#endif // IMPORT_IMPORTREGISTRATION_H
