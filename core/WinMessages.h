// Calls to windows from any thread, and the numbered messages of the system's protocols on top of
// them.
//
// A window (a TForm of the window layer) has a handle: a number that stays unique for the
// process, so a handle kept by a worker thread after its window was destroyed reaches nothing.
// A call to a window is typed: a function that gets its values by capture and runs on the main
// thread with the window, queued there with QMetaObject::invokeMethod when the caller is another
// thread. SendToWindow waits for its answer, PostToWindow returns at once; a call the window
// never gets (it was destroyed first) answers 0. The numbered messages (SendMessage, PostMessage)
// are such calls of the window's WndProc, with values in their parameters, never addresses.
// Threads have message queues of their own for thread messages (PostThreadMessage /
// PeekThreadMessage).
#ifndef CORE_WINMESSAGES_H
#define CORE_WINMESSAGES_H

#include <QtGlobal>
#include <functional>

class IMessageWindow;
class QObject;

using HWND = quintptr;
using WPARAM = quintptr;
using LPARAM = qintptr;
using LRESULT = qintptr;

struct TMessage
{
    unsigned Msg = 0;
    WPARAM WParam = 0;
    LPARAM LParam = 0;
    LRESULT Result = 0;
};

using TWindowCall = std::function<LRESULT(IMessageWindow& Window)>;
// Runs Call with the window and returns its answer: directly on the main thread, otherwise on the
// main thread while the caller waits. A worker must not send while the main thread waits for that
// worker without processing events. 0 for a handle that names no live window. An exception of
// Call goes to the application's handler (ApplicationHandleException) and the answer is 0.
LRESULT SendToWindow(HWND Wnd, TWindowCall Call);
// Queues Call for the main thread. False for a handle that names no live window. Dropped runs
// when Call never runs (its window was destroyed first).
bool PostToWindow(HWND Wnd, TWindowCall Call, std::function<void()> Dropped = {});

// The numbered messages: the window's WndProc with the message, sent or posted as above.
LRESULT SendMessage(HWND Wnd, unsigned Msg, WPARAM WParam, LPARAM LParam);
bool PostMessage(HWND Wnd, unsigned Msg, WPARAM WParam, LPARAM LParam,
                 std::function<void()> Dropped = {});
// True while the handle names a live window.
bool IsWindow(HWND Wnd);
// Posts the message to every live window, in the order the windows were made.
void PostMessageToAllForms(unsigned Msg, WPARAM WParam, LPARAM LParam);

// The window side: a window registers at construction for its handle and leaves at destruction;
// the calls queued for it run in the thread of its target object and are dropped with it.
class IMessageWindow
{
public:
    // The object the window's queued calls go to (the window itself).
    virtual QObject* MessageTarget() = 0;
    // The window's message handler; Result stays 0 unless the window answers.
    virtual void HandleMessage(TMessage& Message) = 0;

protected:
    ~IMessageWindow() = default;
};
HWND RegisterWindow(IMessageWindow* Window);
void UnregisterWindow(HWND Wnd);

// The calling thread's id as the system numbers threads (fits in 32 bits).
quint32 GetCurrentThreadId();
// A thread gets its message queue at its first PeekThreadMessage (or EnsureThreadMessageQueue)
// and loses it when it ends, so a new thread that reuses an id starts with an empty queue.
void EnsureThreadMessageQueue();
// Queues a thread message for the thread. Fails for a thread without a queue and for a full queue
// (10000 messages).
bool PostThreadMessage(quint32 ThreadId, unsigned Msg, WPARAM WParam, LPARAM LParam);
// Removes the first message Msg from the calling thread's queue; True when there was one.
bool PeekThreadMessage(unsigned Msg, TMessage* Message = nullptr);

// Milliseconds since the system started.
qint64 GetTickCount64();

#endif // CORE_WINMESSAGES_H
