// The program's start-up and exit in their fixed order: the start log, the workstation settings,
// the error handler, the splash window, the data module, the log-in (creating the embedded
// database on a first start) and connection, the work files, the main window, the deferred
// start-up calls, the main scripts, the message loop, and the exit: the windows go without being
// asked, the background queries stop, the data module closes its connections (rolling back), the
// engine shuts down, and the exit log gets its line.
//
// The signals by which the desktop session or the system asks the program to end (SIGTERM,
// SIGINT, SIGHUP) end the message loop as the session's end does: nothing is asked.
//
// Modes from the command line: ordinary; automatic (AUTO: hidden, in the notification area, only
// administrators may log in); exit (EXIT or TERMINATE: the start-up work and the main scripts,
// then the end).
#ifndef SHELL_STARTEXITUNIT_H
#define SHELL_STARTEXITUNIT_H

#include "core/ScopedValue.h"

#include <QString>

class TActiveProcess;

// Held from before the data module until the main scripts have run: no deferred call queued at
// start-up runs before.
extern TActiveProcess* StartupBusyMarker;
// The style named by the local setting CurrentStyleFile at start.
extern QString CurrentStyleName;
// The work files the start-up check replaced, joined by ", ".
extern QString UpdatedWorkFiles;

// What the start-up takes from the subsystems above the shell. The application registers its
// implementation (TRegistration<IStartupLinks>); while none is registered the step is skipped.
class IStartupLinks
{
public:
    virtual ~IStartupLinks() = default;
    // Runs one main script's command line; returns the error text, empty on success. While no
    // implementation is registered every main script is refused with an error text.
    virtual QString RunMainScript(const QString& CommandLine) = 0;
};

// One entry in the log "StartExit"; errors are swallowed.
void WriteStartExitLog(const QString& Text);
// Waits the seconds of the key SLEEP (0 when it is not a number).
void SleepOnStart();

// The whole run, once the application object exists; returns the process's exit code.
int OstPriceMain();

#endif // SHELL_STARTEXITUNIT_H
