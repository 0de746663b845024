// Waiting in a test for something the event loop brings about.
#ifndef TESTKIT_PUMPUNTIL_H
#define TESTKIT_PUMPUNTIL_H

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

// Processes events until pred() holds or timeoutMs pass; returns pred().
inline bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    return pred();
}

#endif // TESTKIT_PUMPUNTIL_H
