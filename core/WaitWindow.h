// The wait window as the layers below the windows use it. The window layer's wait (TMyWait of
// gui/kmWaitUnit1.h) implements IWaitWindow, and its maker (IWaitWindows) is installed at start;
// without one no window is made and CreateWaitWindow gives nullptr.
//
// A worker thread that holds only the window's handle talks to it by the numbered messages
// below (SendMessage / PostMessage of core/WinMessages.h). A stop pressed by the user is counted
// in the wait and posted to the worker thread as thread message WM_WAIT_STOP; a second press
// makes it an immediate stop, after which the data module may cut the worker's database
// attachment.
#ifndef CORE_WAITWINDOW_H
#define CORE_WAITWINDOW_H

#include "core/Application.h"
#include "core/Progress.h"
#include "core/WinMessages.h"

#include <QList>
#include <QString>
#include <memory>

// How a worker thread talks to its wait window (used by the background query threads).
enum TWaitCommunicationType { wctActive, wctPassive, wctActiveAutoInterval, wctCS };

// The wait-window messages. "Answer" is 1 when the wait may be stopped and has been stopped.
// Texts travel as the address of a QString variable: sent with WM_WAIT_TEXTS (the sender keeps
// it until SendMessage returns), posted with WM_WAIT_TEXTS_POSTED (allocated with new; the window
// deletes it; PostWaitTexts does this and also frees them when the window is gone). When a
// message carries both texts, the second line (LParam) is applied first; 0 leaves a text as is.
constexpr unsigned WM_WAIT_POSITION_MAX = 1201;  // WParam position, LParam maximum; answer
constexpr unsigned WM_WAIT_MAX = 1202;           // LParam maximum; answer
constexpr unsigned WM_WAIT_POSITION = 1203;      // WParam position; answer
constexpr unsigned WM_WAIT_TEXTS = 1204;         // WParam main text, LParam second line; answer
constexpr unsigned WM_WAIT_TEXTS_POSTED = 1205;  // as 1204, the window deletes the texts; 0
constexpr unsigned WM_WAIT_STOP = 1206;          // the stop query; answer. Also the thread message of a stop
constexpr unsigned WM_WAIT_SHOW = 1207;          // WParam non-zero show, 0 hide; answer
constexpr unsigned WM_WAIT_ATTACHMENT = 1208;    // WParam high 32 bits, LParam low 32 bits of the attachment id; 0
constexpr unsigned WM_WAIT_REFRESH = 1209;       // the window refreshes; 0
constexpr unsigned WM_WAIT_SHOW_PROGRESS = 1210; // the window shows its progress part; 0
constexpr unsigned WM_WAIT_HIDE_PROGRESS = 1211; // the window hides its progress part; 0

// Removes one thread message WM_WAIT_STOP from the calling thread's queue; True when there was one.
bool PeekWaitStopMessage();
// Posts both texts to a wait window (WM_WAIT_TEXTS_POSTED); a null QString leaves that text.
bool PostWaitTexts(HWND Wnd, const QString& Text, const QString& AdvancedText = QString());
// Sends both texts (WM_WAIT_TEXTS) and returns the answer; a null QString leaves that text.
LRESULT SendWaitTexts(HWND Wnd, const QString& Text, const QString& AdvancedText = QString());

// A wait window. Its methods are safe from any thread.
class IWaitWindow : public IProgress
{
public:
    // The object whose destruction ends the wait (a QPointer to it tells whether it lives).
    virtual QObject* WaitObject() = 0;
    // The window's handle, 0 without a window.
    virtual HWND HANDLE() const = 0;
    // On the main thread first processes pending events; True when stopped or the application
    // is ending.
    virtual bool CheckStop() = 0;
    // CheckStop; when True also shows the notice "Остановлено пользователем".
    virtual bool CheckStopHint() = 0;
    virtual void SetAdvancedText(const QString& Value) = 0;
    virtual void SetProgressBounds(int MinValue, int MaxValue) = 0;
    virtual void SetProgressBarPosition(int Value) = 0;
    virtual void IncProgress() = 0;
    // The stop presses so far, and the tick count of the first one.
    virtual int StoppingCNT() const = 0;
    virtual qint64 StoppingStartTC() const = 0;
    // The database attachment of the worker the wait watches (0: none).
    virtual qint64 AttachmentID() const = 0;
    virtual void SetAttachmentID(qint64 Value) = 0;
    // The thread a stop is posted to (0: the thread that presses).
    virtual void SetThreadID(qint64 Value) = 0;
    // Runs when the wait is freed.
    virtual void SetOnFree(TNotifyProc Value) = 0;
};

// Makes the wait windows and lists the live ones (main thread).
class IWaitWindows
{
public:
    virtual ~IWaitWindows() = default;
    // A new wait window, shown at once; an empty Text gives the default text.
    virtual std::unique_ptr<IWaitWindow> Create(const QString& Text, bool CanStop) = 0;
    // Every live wait, in creation order.
    virtual QList<IWaitWindow*> All() = 0;
};

// Installs the maker (nullptr: none); returns the one before.
IWaitWindows* SetWaitWindows(IWaitWindows* Windows);
// Installs one for its lifetime, then puts back the one before.
class TWaitWindowsScope
{
public:
    explicit TWaitWindowsScope(IWaitWindows* Windows) : m_before(SetWaitWindows(Windows)) {}
    ~TWaitWindowsScope() { SetWaitWindows(m_before); }
    TWaitWindowsScope(const TWaitWindowsScope&) = delete;
    TWaitWindowsScope& operator=(const TWaitWindowsScope&) = delete;

private:
    IWaitWindows* m_before;
};

// A new wait window; nullptr without a maker.
std::unique_ptr<IWaitWindow> CreateWaitWindow(const QString& Text = QString(), bool CanStop = false);
// Every live wait window; none without a maker.
QList<IWaitWindow*> WaitWindows();

#endif // CORE_WAITWINDOW_H
