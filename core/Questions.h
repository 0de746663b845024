// Questions to the user as the layers below the windows ask them. The window layer answers with
// its confirmation box (gui/kmConfirmUnit.h), registered at start (TRegistration<IQuestions>,
// gui/WindowLayer.h); tests answer with a scripted responder (testkit/ScriptedQuestions.h). With
// none registered every question is answered "no".
#ifndef CORE_QUESTIONS_H
#define CORE_QUESTIONS_H

#include "core/ScopedValue.h"

#include <QString>

class IQuestions
{
public:
    virtual ~IQuestions() = default;
    // A yes/no question; the answer as the confirmation box gives it: 1 yes, 2 no (also a box
    // closed without an answer). Any thread.
    virtual int Confirm(const QString& Text) = 0;
};

// Asks Text; 2 (no) without an answerer.
int AskConfirm(const QString& Text);

#endif // CORE_QUESTIONS_H
