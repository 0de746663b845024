// What the script function library registers: its script modules, in the order of the engine's
// module list. What the libraries below it register comes first (RegisterGrid, RegisterScripting);
// the report classes (RegisterPlatformReport) only where the caller wants them, ahead of these
// modules (the program) or after them. Called once by the program's wiring and by the tests that
// need them; a second call does nothing.
#ifndef SCRIPTING_MODULES_SCRIPTINGMODULESREGISTRATION_H
#define SCRIPTING_MODULES_SCRIPTINGMODULESREGISTRATION_H

void RegisterScriptingModules();

#endif // SCRIPTING_MODULES_SCRIPTINGMODULESREGISTRATION_H
