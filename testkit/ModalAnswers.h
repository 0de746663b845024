// The answers to the program's modal dialogs, given in advance: installed for the object's
// lifetime, each dialog that would run modally gets the next step of the list, which may fill
// and read it and returns its result (Cancel once the list is used up).
#ifndef TESTKIT_MODALANSWERS_H
#define TESTKIT_MODALANSWERS_H

#include "gui/Forms.h"

#include <QDialog>
#include <QList>
#include <functional>

class TModalAnswers
{
public:
    explicit TModalAnswers(QList<std::function<int(QDialog*)>> Steps) : m_steps(std::move(Steps))
    {
        m_old = SetModalAnswerer([this](QDialog* d) {
            ++Asked;
            return m_steps.isEmpty() ? int(QDialog::Rejected) : m_steps.takeFirst()(d);
        });
    }
    ~TModalAnswers() { SetModalAnswerer(m_old); }
    TModalAnswers(const TModalAnswers&) = delete;
    TModalAnswers& operator=(const TModalAnswers&) = delete;
    int Asked = 0;

private:
    QList<std::function<int(QDialog*)>> m_steps;
    TModalAnswerer m_old;
};

#endif // TESTKIT_MODALANSWERS_H
