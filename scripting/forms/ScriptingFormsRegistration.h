// What the scripting windows register: the file-store browser by class name and the main window's
// commands of the user menu editor and the scheduler. What the libraries below it register comes
// first (RegisterGrid, RegisterScripting). Called once by the program's wiring and by the tests
// that need them; a second call does nothing.
#ifndef SCRIPTING_FORMS_SCRIPTINGFORMSREGISTRATION_H
#define SCRIPTING_FORMS_SCRIPTINGFORMSREGISTRATION_H

void RegisterScriptingForms();

#endif // SCRIPTING_FORMS_SCRIPTINGFORMSREGISTRATION_H
