// Answers a dialog that runs its own modal loop: the test queues the answer before the call.
#ifndef SCRIPTING_DIALOGS_TESTS_ANSWERMODAL_H
#define SCRIPTING_DIALOGS_TESTS_ANSWERMODAL_H

#include <QApplication>
#include <QTimer>
#include <functional>
#include <memory>

// Runs Act on the next modal dialog of class Form once it shows.
template <class Form>
void answer(std::function<void(Form*)> Act)
{
    auto poll = std::make_shared<std::function<void()>>();
    *poll = [Act, poll] {
        if (auto* form = qobject_cast<Form*>(QApplication::activeModalWidget())) {
            Act(form);
            return;
        }
        QTimer::singleShot(5, *poll);
    };
    QTimer::singleShot(0, *poll);
}

#endif // SCRIPTING_DIALOGS_TESTS_ANSWERMODAL_H
