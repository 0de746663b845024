/*
 * Runs the Qt event loop from inside a test, until a condition holds or for a given time.
 */
#include "testkit/GuiTestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QThread>

bool PumpUntil(const std::function<bool()>& pred, int timeoutMs)
{
    QElapsedTimer t;
    t.start();
    while (!pred() && t.elapsed() < timeoutMs) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(1);
    }
    // Asked once more, so a condition met in the last round before the timeout still counts.
    return pred();
}

void PumpEvents(int Ms)
{
    // Objects deleted later from inside processEvents() wait for the outer loop unless sent here.
    const QDeadlineTimer deadline(Ms);
    // At least five rounds run even with Ms 0, so events posted by handlers are delivered too.
    for (int round = 0; round < 5 || !deadline.hasExpired(); ++round) {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
}
