// The log window as the layers below the windows use it: a text (the log of a job) shown in a
// window of its own that stays open. The window layer implements it (gui/WindowLayer.h) and
// installs it; without it the text goes to the message log.
#ifndef CORE_LOGWINDOW_H
#define CORE_LOGWINDOW_H

#include <QString>

class ILogWindow
{
public:
    virtual ~ILogWindow() = default;
    // Shows Text; an empty Caption keeps the window's own caption. Main thread.
    virtual void Show(const QString& Caption, const QString& Text) = 0;
};

// Installs the implementation (nullptr: none); returns the one before.
ILogWindow* SetLogWindow(ILogWindow* Window);
// Installs one for its lifetime, then puts back the one before.
class TLogWindowScope
{
public:
    explicit TLogWindowScope(ILogWindow* Window) : m_before(SetLogWindow(Window)) {}
    ~TLogWindowScope() { SetLogWindow(m_before); }
    TLogWindowScope(const TLogWindowScope&) = delete;
    TLogWindowScope& operator=(const TLogWindowScope&) = delete;

private:
    ILogWindow* m_before;
};

void ShowLogWindow(const QString& Caption, const QString& Text);

#endif // CORE_LOGWINDOW_H
