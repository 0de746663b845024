// The registrations of the import library's units that need names private to their unit, in the
// order RegisterImport() makes them.
#ifndef IMPORT_IMPORTREGISTRATION_P_H
#define IMPORT_IMPORTREGISTRATION_P_H

void RegisterImportScriptFunctions();

#endif // IMPORT_IMPORTREGISTRATION_P_H
