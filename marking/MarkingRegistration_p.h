// The registrations of the marking library's units that need names private to their unit, in the
// order RegisterMarking() makes them.
#ifndef MARKING_MARKINGREGISTRATION_P_H
#define MARKING_MARKINGREGISTRATION_P_H

void RegisterEgaisScripts();
void RegisterGISMTUtilsFSUnit();

#endif // MARKING_MARKINGREGISTRATION_P_H
