// Helpers of the window tests: pumping events until a condition holds, and scoped hooks.
#ifndef GUI_TESTS_GUITESTSUPPORT_H
#define GUI_TESTS_GUITESTSUPPORT_H

#include "core/ScopedValue.h"
#include "gui/Forms.h"
#include "testkit/PumpUntil.h"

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

#endif // GUI_TESTS_GUITESTSUPPORT_H
