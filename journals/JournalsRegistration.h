// What the journals' library registers: their windows by class name and the access rights they check.
// Called once by the program's wiring and by the tests that need them; a second call does nothing.
#ifndef JOURNALS_JOURNALSREGISTRATION_H
#define JOURNALS_JOURNALSREGISTRATION_H

void RegisterJournals();

#endif // JOURNALS_JOURNALSREGISTRATION_H
