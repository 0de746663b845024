#include "core/Questions.h"

int AskConfirm(const QString& Text)
{
    IQuestions* answerer = Registered<IQuestions>();
    return answerer ? answerer->Confirm(Text) : 2;
}
