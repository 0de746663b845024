// What the reports library registers: the report manager's script module. Called once by the program's
// wiring and by the tests that need them; a second call does nothing.
#ifndef REPORTS_REPORTSREGISTRATION_H
#define REPORTS_REPORTSREGISTRATION_H

void RegisterReports();

#endif // REPORTS_REPORTSREGISTRATION_H
