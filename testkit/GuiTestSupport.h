// Helpers of the tests that run the event loop: waiting while events are processed, until a
// condition holds or for a time, and scoped hooks of the window layer.
#ifndef TESTKIT_GUITESTSUPPORT_H
#define TESTKIT_GUITESTSUPPORT_H

#include "core/Forms.h"

#include <QStringList>
#include <functional>

// Processes events until pred() holds or timeoutMs pass; returns pred().
bool PumpUntil(const std::function<bool()>& pred, int timeoutMs = 5000);

// Processes events, deferred deletions included: a few rounds, then on until Ms milliseconds
// have passed.
void PumpEvents(int Ms = 0);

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

#endif // TESTKIT_GUITESTSUPPORT_H
