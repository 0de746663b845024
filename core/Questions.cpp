#include "core/Questions.h"

#include <atomic>

namespace {

std::atomic<IQuestions*> questions{nullptr};

} // namespace

IQuestions* SetQuestions(IQuestions* Questions) { return questions.exchange(Questions); }

int AskConfirm(const QString& Text)
{
    IQuestions* answerer = questions.load();
    return answerer ? answerer->Confirm(Text) : 2;
}
