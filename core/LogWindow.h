// The log window as the layers below the windows use it: a text (the log of a job) shown in a
// window of its own that stays open. The window layer implements it (gui/WindowLayer.h) and
// registers it (TRegistration<ILogWindow>); without it the text goes to the message log.
#ifndef CORE_LOGWINDOW_H
#define CORE_LOGWINDOW_H

#include "core/ScopedValue.h"

#include <QString>

class ILogWindow
{
public:
    virtual ~ILogWindow() = default;
    // Shows Text; an empty Caption keeps the window's own caption. Main thread.
    virtual void Show(const QString& Caption, const QString& Text) = 0;
};

void ShowLogWindow(const QString& Caption, const QString& Text);

#endif // CORE_LOGWINDOW_H
