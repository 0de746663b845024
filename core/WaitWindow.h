// The wait window as the layers below the windows use it. The window layer's wait (TMyWait of
// gui/kmWaitUnit1.h) implements IWaitWindow, and its maker (IWaitWindows) is registered at start
// (TRegistration<IWaitWindows>); without one no window is made and CreateWaitWindow gives nullptr.
//
// A worker thread that holds only the window's handle talks to it by the wait messages below,
// typed calls that carry their values (SendWaitMessage / PostWaitMessage, over SendToWindow /
// PostToWindow of core/WinMessages.h). A stop pressed by the user is counted in the wait and
// posted to the worker thread as thread message WM_WAIT_STOP; a second press makes it an
// immediate stop, after which the data module may cut the worker's database attachment.
#ifndef CORE_WAITWINDOW_H
#define CORE_WAITWINDOW_H

#include "core/Application.h"
#include "core/Progress.h"
#include "core/ScopedValue.h"
#include "core/WinMessages.h"

#include <QList>
#include <QString>
#include <memory>
#include <optional>

// How a worker thread talks to its wait window (used by the background query threads).
enum TWaitCommunicationType { wctActive, wctPassive, wctActiveAutoInterval, wctCS };

// The wait-window messages, by the protocol's numbers. "Answer" is 1 when the wait may be stopped
// and has been stopped. The texts travel as values: sent with WM_WAIT_TEXTS, posted with
// WM_WAIT_TEXTS_POSTED; when a message carries both texts, the second line is applied first. The
// messages without texts are also understood as numbered window messages (SendMessage of
// core/WinMessages.h) with their values in the parameters noted here.
constexpr unsigned WM_WAIT_POSITION_MAX = 1201;  // WParam position, LParam maximum; answer
constexpr unsigned WM_WAIT_MAX = 1202;           // LParam maximum; answer
constexpr unsigned WM_WAIT_POSITION = 1203;      // WParam position; answer
constexpr unsigned WM_WAIT_TEXTS = 1204;         // the main text and the second line; answer
constexpr unsigned WM_WAIT_TEXTS_POSTED = 1205;  // as 1204, posted; 0
constexpr unsigned WM_WAIT_STOP = 1206;          // the stop query; answer. Also the thread message of a stop
constexpr unsigned WM_WAIT_SHOW = 1207;          // WParam non-zero show, 0 hide; answer
constexpr unsigned WM_WAIT_ATTACHMENT = 1208;    // WParam high 32 bits, LParam low 32 bits of the attachment id; 0
constexpr unsigned WM_WAIT_REFRESH = 1209;       // the window refreshes; 0
constexpr unsigned WM_WAIT_SHOW_PROGRESS = 1210; // the window shows its progress part; 0
constexpr unsigned WM_WAIT_HIDE_PROGRESS = 1211; // the window hides its progress part; 0

// One wait message with its values; each number uses the fields its line above names.
struct TWaitMessage
{
    unsigned Msg = 0;
    int Position = 0;
    int Max = 0;
    std::optional<QString> Text{};          // nullopt leaves the main text as it is
    std::optional<QString> AdvancedText{};  // nullopt leaves the second line as it is
    bool Show = false;
    qint64 AttachmentID = 0;
};

// The wait window's side: its form handles the messages on the main thread and gives the answer.
class IWaitMessages
{
public:
    virtual LRESULT WaitMessage(const TWaitMessage& Message) = 0;

protected:
    ~IWaitMessages() = default;
};

// Sends the message to the wait window the handle names and gives its answer; 0 for a handle that
// names no live wait window.
LRESULT SendWaitMessage(HWND Wnd, const TWaitMessage& Message);
// Posts it; false for a handle that names no live window.
bool PostWaitMessage(HWND Wnd, const TWaitMessage& Message);
// Removes one thread message WM_WAIT_STOP from the calling thread's queue; True when there was one.
bool PeekWaitStopMessage();
// Posts both texts (WM_WAIT_TEXTS_POSTED); a null QString leaves that text.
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
    virtual int ProgressBarMax() const = 0;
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

// A new wait window; nullptr without a maker.
std::unique_ptr<IWaitWindow> CreateWaitWindow(const QString& Text = QString(), bool CanStop = false);
// Every live wait window; none without a maker.
QList<IWaitWindow*> WaitWindows();

#endif // CORE_WAITWINDOW_H
