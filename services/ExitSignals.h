// The requests to end that the desktop session or the system sends as signals (SIGTERM, SIGINT,
// SIGHUP) reach the main thread as a Qt signal. The handler only writes the signal's number into a
// pipe that a socket notifier of the main thread reads. A second signal, once the first one has
// asked for the exit, ends the process at once (_exit with 128 + its number).
//
// The Firebird client library takes SIGINT and SIGTERM for its own shut-down at its first attach
// of a database or of the service manager (even a failed one), and on a signal shuts the engine
// down under the running program. The database layer calls ReclaimExitSignals after each attach,
// which puts the program's handlers back.
#ifndef SERVICES_EXITSIGNALS_H
#define SERVICES_EXITSIGNALS_H

#include <QObject>

class QSocketNotifier;

class TExitSignals : public QObject
{
    Q_OBJECT
public:
    // Installs the handlers; one object at a time.
    explicit TExitSignals(QObject* parent = nullptr);
    // Puts back the handlers that were there before.
    ~TExitSignals() override;

    // The exit code of a process that a second signal ended.
    static int SecondSignalExitCode(int Signal) { return 128 + Signal; }

signals:
    // On the object's thread, once: the number of the first signal.
    void exitRequested(int Signal);

private:
    void readPipe();

    int m_pipe[2] = {-1, -1};
    QSocketNotifier* m_notifier = nullptr;
};

// Installs the handlers of the TExitSignals object again (a library replaced them); nothing
// without one. Any thread.
void ReclaimExitSignals();

#endif // SERVICES_EXITSIGNALS_H
