// What a long job reports to and polls: the caller passes one down (the wait window is one).
#ifndef CORE_PROGRESS_H
#define CORE_PROGRESS_H

#include <QString>
#include <QtGlobal>

class IProgress
{
public:
    virtual ~IProgress() = default;
    virtual void setMax(qint64 max) = 0;
    virtual void setPosition(qint64 position) = 0;
    virtual void setText(const QString& text, const QString& advancedText = QString()) = 0;
    // The second line alone; the main text stays. A progress without a second line ignores it.
    virtual void setAdvancedText(const QString& advancedText) { Q_UNUSED(advancedText); }
    // True once the user asked to stop.
    virtual bool stopRequested() = 0;
    // Throws EAbort when a stop was asked.
    void checkStopAbort();
};

#endif // CORE_PROGRESS_H
