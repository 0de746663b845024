// What the scripting library registers: the script module of the script object (TMyFastScript,
// SelfScript, ScriptFilename). What the libraries below it register comes first (RegisterDbkit).
// Called once by the program's wiring and by the tests that need it; a second call does nothing.
#ifndef SCRIPTING_SCRIPTINGREGISTRATION_H
#define SCRIPTING_SCRIPTINGREGISTRATION_H

void RegisterScripting();

#endif // SCRIPTING_SCRIPTINGREGISTRATION_H
