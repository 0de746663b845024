// What the MDLP library registers: its script module. Called once by the program's wiring and by the tests
// that need them; a second call does nothing.
#ifndef MDLP_MDLPREGISTRATION_H
#define MDLP_MDLPREGISTRATION_H

void RegisterMdlp();

#endif // MDLP_MDLPREGISTRATION_H
