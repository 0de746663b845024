// What the marking library registers: its script modules and the access right of the marks' loading. Called
// once by the program's wiring and by the tests that need them; a second call does nothing.
#ifndef MARKING_MARKINGREGISTRATION_H
#define MARKING_MARKINGREGISTRATION_H

void RegisterMarking();

#endif // MARKING_MARKINGREGISTRATION_H
