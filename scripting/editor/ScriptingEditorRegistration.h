// What the script editor registers: its window by class name. What the libraries below it register
// comes first (RegisterScriptingForms). Called once by the program's wiring and by the tests that
// need it; a second call does nothing.
#ifndef SCRIPTING_EDITOR_SCRIPTINGEDITORREGISTRATION_H
#define SCRIPTING_EDITOR_SCRIPTINGEDITORREGISTRATION_H

void RegisterScriptingEditor();

#endif // SCRIPTING_EDITOR_SCRIPTINGEDITORREGISTRATION_H
