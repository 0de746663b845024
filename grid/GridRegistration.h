// What the grid library registers: its table windows by class name and the main window's
// "Администратор таблиц BDE". What the libraries below it register comes first (RegisterShell).
// Called once by the program's wiring and by the tests that need them; a second call does nothing.
#ifndef GRID_GRIDREGISTRATION_H
#define GRID_GRIDREGISTRATION_H

void RegisterGrid();

#endif // GRID_GRIDREGISTRATION_H
