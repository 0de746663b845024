// Helpers of the window tests: waiting on the event loop (testkit/PumpUntil.h) and scoped hooks
// of the window layer.
#ifndef TESTKIT_GUITESTSUPPORT_H
#define TESTKIT_GUITESTSUPPORT_H

#include "core/Forms.h"
#include "testkit/PumpUntil.h"

#include <QStringList>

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
