// What the services library registers: its script modules (the log files, the profiler, the mail
// sender). Called once by the program's wiring and by the tests that need them; a second call
// does nothing.
#ifndef SERVICES_SERVICESREGISTRATION_H
#define SERVICES_SERVICESREGISTRATION_H

void RegisterServices();

#endif // SERVICES_SERVICESREGISTRATION_H
