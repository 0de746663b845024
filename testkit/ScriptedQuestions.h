// The answers to the questions of core/Questions.h, given in advance: installed for the object's
// lifetime, it answers each question with the next answer of its list (2, no, once the list is
// used up) and keeps the texts asked.
#ifndef TESTKIT_SCRIPTEDQUESTIONS_H
#define TESTKIT_SCRIPTEDQUESTIONS_H

#include "core/Questions.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <QStringList>

class TScriptedQuestions : public IQuestions
{
public:
    explicit TScriptedQuestions(QList<int> Answers) : m_answers(std::move(Answers)) {}
    TScriptedQuestions(const TScriptedQuestions&) = delete;
    TScriptedQuestions& operator=(const TScriptedQuestions&) = delete;

    int Confirm(const QString& Text) override
    {
        QMutexLocker lock(&m_lock);
        m_asked << Text;
        return m_answers.isEmpty() ? 2 : m_answers.takeFirst();
    }

    QStringList Asked() const
    {
        QMutexLocker lock(&m_lock);
        return m_asked;
    }

private:
    mutable QMutex m_lock;
    QList<int> m_answers;
    QStringList m_asked;
    TQuestionsScope m_scope{this};
};

#endif // TESTKIT_SCRIPTEDQUESTIONS_H
