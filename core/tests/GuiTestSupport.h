// Helpers of the window tests: pumping events until a condition holds, and scoped hooks.
#ifndef CORE_TESTS_GUITESTSUPPORT_H
#define CORE_TESTS_GUITESTSUPPORT_H

#include "core/Forms.h"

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

// Answers modal dialogs for the lifetime of the object.
class ScopedModalAnswerer
{
public:
    explicit ScopedModalAnswerer(TModalAnswerer answerer) : m_old(SetModalAnswerer(std::move(answerer))) {}
    ~ScopedModalAnswerer() { SetModalAnswerer(m_old); }

private:
    TModalAnswerer m_old;
};

// Collects what reaches the application's exception handler.
class ScopedExceptionCollector
{
public:
    ScopedExceptionCollector()
        : m_old(SetApplicationExceptionHandler([this](QObject*, const std::exception& e) {
              messages.append(QString::fromUtf8(e.what()));
          }))
    {
    }
    ~ScopedExceptionCollector() { SetApplicationExceptionHandler(m_old); }
    QStringList messages;

private:
    TApplicationExceptionHandler m_old;
};

#endif // CORE_TESTS_GUITESTSUPPORT_H
