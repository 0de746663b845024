// Questions to the user as the layers below the windows ask them. The window layer answers with
// its confirmation box (gui/kmConfirmUnit.h) and installs itself at start (gui/WindowLayer.h);
// tests answer with a scripted responder (testkit/ScriptedQuestions.h). With neither installed
// every question is answered "no".
#ifndef CORE_QUESTIONS_H
#define CORE_QUESTIONS_H

#include <QString>

class IQuestions
{
public:
    virtual ~IQuestions() = default;
    // A yes/no question; the answer as the confirmation box gives it: 1 yes, 2 no (also a box
    // closed without an answer). Any thread.
    virtual int Confirm(const QString& Text) = 0;
};

// Installs the answerer (nullptr: none); returns the one before.
IQuestions* SetQuestions(IQuestions* Questions);
// Installs one for its lifetime, then puts back the one before.
class TQuestionsScope
{
public:
    explicit TQuestionsScope(IQuestions* Questions) : m_before(SetQuestions(Questions)) {}
    ~TQuestionsScope() { SetQuestions(m_before); }
    TQuestionsScope(const TQuestionsScope&) = delete;
    TQuestionsScope& operator=(const TQuestionsScope&) = delete;

private:
    IQuestions* m_before;
};

// Asks Text; 2 (no) without an answerer.
int AskConfirm(const QString& Text);

#endif // CORE_QUESTIONS_H
