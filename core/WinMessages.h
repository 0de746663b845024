// Numbered messages between threads and windows, as the system's protocols number them.
//
// A window (a TForm of the window layer) has a handle: a number that stays unique for the
// process, so a handle kept by a worker thread after its window was destroyed reaches nothing.
// SendMessage runs the window's WndProc on the main thread and waits for its answer; PostMessage
// queues it and returns at once. A message a window never handles (it was destroyed first)
// answers 0. Threads have message queues of their own for thread messages (PostThreadMessage /
// PeekThreadMessage).
#ifndef CORE_WINMESSAGES_H
#define CORE_WINMESSAGES_H

#include <QtGlobal>
#include <functional>

class QEvent;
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

// Runs the window's WndProc and returns its Result: directly on the main thread, otherwise on the
// main thread while the caller waits. A worker must not send while the main thread waits for that
// worker without processing events. 0 for a handle that names no live window. An exception of the
// handler goes to the application's handler (ApplicationHandleException) and the answer is 0.
LRESULT SendMessage(HWND Wnd, unsigned Msg, WPARAM WParam, LPARAM LParam);
// Queues the message for the main thread. False for a handle that names no live window. Dropped
// runs when the message is never handled (its window was destroyed first), so that a sender can
// hand over what the message carries.
bool PostMessage(HWND Wnd, unsigned Msg, WPARAM WParam, LPARAM LParam,
                 std::function<void()> Dropped = {});
// True while the handle names a live window.
bool IsWindow(HWND Wnd);
// Posts the message to every live window, in the order the windows were made.
void PostMessageToAllForms(unsigned Msg, WPARAM WParam, LPARAM LParam);

// The window side: a window registers at construction for its handle and leaves at destruction;
// the messages queued for it arrive as events of its target object, which hands them to
// DeliverWindowMessage.
class IMessageWindow
{
public:
    // The object that receives the window's queued messages (the window itself).
    virtual QObject* MessageTarget() = 0;
    // The window's message handler; Result stays 0 unless the window answers.
    virtual void HandleMessage(TMessage& Message) = 0;

protected:
    ~IMessageWindow() = default;
};
HWND RegisterWindow(IMessageWindow* Window);
void UnregisterWindow(HWND Wnd);
// True when E is a message queued for the window; it has then been handled.
bool DeliverWindowMessage(IMessageWindow* Window, QEvent* E);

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
