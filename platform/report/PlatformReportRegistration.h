// What the report engine registers: the script module of the report classes (the FR3 report, its
// FIBPlus connection and the band report), listed ahead of the program's modules so that the
// modules that add members to known classes find them. Called once by the program's wiring and by
// the tests that need it; a second call does nothing.
#ifndef PLATFORM_REPORT_PLATFORMREPORTREGISTRATION_H
#define PLATFORM_REPORT_PLATFORMREPORTREGISTRATION_H

void RegisterPlatformReport();

#endif // PLATFORM_REPORT_PLATFORMREPORTREGISTRATION_H
