// Helpers of the window tests: pumping events until a condition holds, and scoped hooks.
#ifndef CORE_TESTS_GUITESTSUPPORT_H
#define CORE_TESTS_GUITESTSUPPORT_H

#include "core/Forms.h"
#include "core/ScopedValue.h"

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
    explicit ScopedModalAnswerer(TModalAnswerer answerer) : m_answers(SetModalAnswerer, std::move(answerer)) {}

private:
    const TScopedSetting<TModalAnswerer> m_answers;
};

// Collects what reaches the application's exception handler.
class ScopedExceptionCollector
{
public:
    QStringList messages;

private:
    const TScopedSetting<TApplicationExceptionHandler> m_handler{
        SetApplicationExceptionHandler, [this](QObject*, const std::exception& e) { messages.append(QString::fromUtf8(e.what())); }};
};

#endif // CORE_TESTS_GUITESTSUPPORT_H
