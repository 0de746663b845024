// What the shell registers: its script modules (the workstation settings, the rights, the command
// line, the current user), its windows by class name and the main window's commands that open them.
// What the libraries below it register comes first (RegisterDbkit). Called once by the program's
// wiring and by the tests that need them; a second call does nothing.
#ifndef SHELL_SHELLREGISTRATION_H
#define SHELL_SHELLREGISTRATION_H

void RegisterShell();

#endif // SHELL_SHELLREGISTRATION_H
