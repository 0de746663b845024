// Waiting in a test for something the event loop brings about.
#ifndef TESTKIT_PUMPUNTIL_H
#define TESTKIT_PUMPUNTIL_H

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

// Processes events until pred() holds or timeoutMs pass; returns pred(). The default limit only
// guards against a hang: a busy machine may take long to bring the condition about.
inline bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return pred();
}

// Delivers the events posted so far, round after round, until pred() holds or timeoutMs pass;
// returns pred(). Events that a round's handlers post wait for the next round, so that pred() sees
// the state after each (a reading thread answered once, say, not yet twice).
inline bool PumpPostedUntil(const std::function<bool()>& pred, int timeoutMs = 120000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) {
        QCoreApplication::sendPostedEvents();
        QThread::yieldCurrentThread();
    }
    return pred();
}

// Processes events, deferred deletions included: a few rounds, then on until Ms milliseconds
// have passed. Objects deleted later from inside processEvents() wait for the outer loop unless
// their deletion is sent here.
inline void PumpEvents(int Ms = 0)
{
    const QDeadlineTimer deadline(Ms);
    for (int round = 0; round < 5 || !deadline.hasExpired(); ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}

#endif // TESTKIT_PUMPUNTIL_H
