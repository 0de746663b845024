// The registrations of the journals library's units that need names private to their unit, in the
// order RegisterJournals() makes them.
#ifndef JOURNALS_JOURNALSREGISTRATION_P_H
#define JOURNALS_JOURNALSREGISTRATION_P_H

void RegisterOutInvoicesListUnit();
void RegisterInInvoicesListUnit();

#endif // JOURNALS_JOURNALSREGISTRATION_P_H
