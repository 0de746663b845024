// Helpers of the window tests: pumping events until a condition holds, and scoped hooks.
#ifndef GUI_TESTS_GUITESTSUPPORT_H
#define GUI_TESTS_GUITESTSUPPORT_H

#include "gui/Forms.h"
#include "testkit/PumpUntil.h"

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

#endif // GUI_TESTS_GUITESTSUPPORT_H
