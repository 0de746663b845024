// The application as the layers below the windows see it: the terminating state, processing of
// pending events, the screen's cursor, the handler of exceptions raised inside event handlers,
// the main form's handle and the components the application owns. The window layer
// (gui/Forms.h) keeps the parts that need windows and feeds the main form and its ownerless
// windows in here.
#ifndef CORE_APPLICATION_H
#define CORE_APPLICATION_H

#include "core/WinMessages.h"

#include <QList>
#include <QObject>
#include <exception>
#include <functional>

using TNotifyProc = std::function<void(QObject* Sender)>;

// The application is ending (ApplicationTerminate was called, or the application object is going
// or gone).
bool ApplicationTerminated();
// Marks the application as ending and leaves its event loops, the modal ones too, without asking
// any window; a loop started later returns at once (a modal window closes as cancelled).
void ApplicationTerminate();
// Tests reset the mark.
void SetApplicationTerminated(bool Terminated);

// Handles the pending events of the calling thread's event loop.
void ApplicationProcessMessages();

// The screen's cursor: Qt::ArrowCursor is the default (no override), any other shape shows over
// every window until it is set back. The window layer shows it (IScreen); without the window
// layer the shape is only kept.
Qt::CursorShape ScreenCursor();
void SetScreenCursor(Qt::CursorShape Shape);

// The screen as the window layer shows it: the cursor over every window.
class IScreen
{
public:
    virtual ~IScreen() = default;
    virtual Qt::CursorShape CursorShape() const = 0;
    virtual void SetCursorShape(Qt::CursorShape Shape) = 0;
};

// Installs the window layer's screen (nullptr: none); returns the one before.
IScreen* SetScreen(IScreen* Screen);

// The hourglass on the whole screen for the lifetime of the object (main thread). Each puts back
// the cursor it found; ones freed out of order hand what they found to the one created after
// them, so that the screen ends with the cursor it had before the first one whatever the order.
class TScreenWaitCursor
{
public:
    TScreenWaitCursor();
    ~TScreenWaitCursor();
    TScreenWaitCursor(const TScreenWaitCursor&) = delete;
    TScreenWaitCursor& operator=(const TScreenWaitCursor&) = delete;

private:
    Qt::CursorShape OldScreenCursor = Qt::ArrowCursor;
};

// What escapes an event handler that the event loop must not see (a window's message handler)
// goes to the application's handler: the global exception handler installs itself here; until
// then the message goes to the Qt message log.
using TApplicationExceptionHandler = std::function<void(QObject* Sender, const std::exception& E)>;
TApplicationExceptionHandler SetApplicationExceptionHandler(TApplicationExceptionHandler Handler);
void ApplicationHandleException(QObject* Sender, const std::exception& E);
// The exception being handled (call inside a catch block).
void ApplicationHandleCurrentException(QObject* Sender);

// The handle of the main form; 0 before the shell sets one (SetApplicationMainForm of the window
// layer keeps it).
HWND ApplicationMainFormHandle();
void SetApplicationMainFormHandle(HWND Handle);

// The components the application owns: its child objects, then the windows without an owner in
// creation order (the window layer adds and removes them).
QObjectList ApplicationComponents();
void AddApplicationWindow(QObject* Window);
void RemoveApplicationWindow(QObject* Window);

#endif // CORE_APPLICATION_H
