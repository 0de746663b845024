// The registrations of the mdlp library's units that need names private to their unit, in the
// order RegisterMdlp() makes them.
#ifndef MDLP_MDLPREGISTRATION_P_H
#define MDLP_MDLPREGISTRATION_P_H

void RegisterMDLPUtilsFSUnit();

#endif // MDLP_MDLPREGISTRATION_P_H
