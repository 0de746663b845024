// TMyWait, the system's wait and progress window: a small borderless window that stays on top
// (or sits in a host control) with a main text, a grey second line, a progress indicator, the
// elapsed time and, when the operation may be stopped, a stop button.
//
// Code on the main thread drives it through its properties and methods; they are also safe from
// any thread (fields under one re-entrant lock; the window itself is touched only on the main
// thread). A worker that holds only the window's handle talks to it by the wait messages of
// core/WaitWindow.h.
//
// The wait is the window layer's IWaitWindow (and so an IProgress), so lower layers that take an
// IProgress* or make wait windows through core/WaitWindow.h are driven by it.
#ifndef GUI_KMWAITUNIT1_H
#define GUI_KMWAITUNIT1_H

#include "core/WaitWindow.h"
#include "gui/Forms.h"

#include <QColor>
#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QString>
#include <atomic>
#include <memory>

class QAction;
class QFrame;
class QKeyEvent;
class QLabel;
class QMenu;
class QTimer;
class QToolButton;
class TKeptWaitWindow;
class TWaitCursor;
class TWaitForm;

enum tWaitPosition { wpDefault, wpCenter, wpEdge };

// Whether wpDefault means the screen edge (true) or the centre. The workstation settings set it
// from "common"/"IndicatorPosOnEdge".
extern std::atomic<bool> WaitIndicatorOnEdge;

class TMyWait : public QObject, public IWaitWindow
{
    Q_OBJECT
public:
    // Builds the window and shows it at once. pMSG empty: "Идет работа. Пожалуйста, ждите!".
    // pOwner: the owner (the application when nullptr); a wait with an owner must be destroyed
    // before it or by it. pParent: the host control (a top-level window when nullptr). pFormType 1
    // gives the progress-bar style, anything else the percent style. Main thread only.
    explicit TMyWait(const QString& pMSG = QString(), QObject* pOwner = nullptr, QWidget* pParent = nullptr,
                     bool pCanStop = false, bool pDisableControlsOnParent = false, tWaitPosition pWaitPos = wpDefault,
                     bool pWaitCursor = true, bool pTimerActive = true, bool pActivateForm = false,
                     short pFormType = 0);
    // A top-level wait in the percent style on the window Kept keeps (built there on first use),
    // shown at once; at its end the window is hidden and left to Kept for the next. Main thread.
    TMyWait(TKeptWaitWindow& Kept, const QString& pMSG, QObject* pOwner, bool pCanStop = false);
    // Restores the host's controls, calls OnFree, leaves WaitList, frees the window (or hides it
    // for its keeper). Main thread.
    ~TMyWait() override;

    QString Text() const;
    void SetText(const QString& Value);
    QString AdvancedText() const;
    void SetAdvancedText(const QString& Value) override;
    int ProgressBarPos() const;
    void SetProgressBarPos(int Value) { SetProgressBarPosition(Value); }
    int ProgressBarMin() const;
    void SetProgressBarMin(int Value);
    int ProgressBarMax() const override;
    void SetProgressBarMax(int Value);
    bool VisibleProgress() const;
    void SetVisibleProgress(bool Value);
    bool CanStop() const;
    void SetCanStop(bool Value);
    // StoppingCNT above 0.
    bool Stopped() const;
    // True adds a stop request (the first one remembers its tick count) and posts WM_WAIT_STOP to
    // ThreadID (or the calling thread); False clears both. Raises ERangeError, after counting,
    // when ThreadID does not fit in 32 bits.
    void SetStopped(bool Value);
    int StoppingCNT() const override;
    qint64 StoppingStartTC() const override;
    tWaitPosition WaitPosition() const;
    void SetWaitPosition(tWaitPosition Value);
    bool DisableControlsOnParent() const;
    void SetDisableControlsOnParent(bool Value);
    // A virtual-key code (27 Esc, 13 Enter, 65..90 letters, 112.. F1..); 0 for none.
    quint16 StopKey() const;
    void SetStopKey(quint16 Value);
    // Modifiers that must accompany the stop key exactly; none: any.
    Qt::KeyboardModifiers StopKeyShiftState() const;
    void SetStopKeyShiftState(Qt::KeyboardModifiers Value);
    // The window's host; nullptr for a top-level window or without a window.
    QWidget* Parent() const;
    void SetParent(QWidget* Value);
    bool Visible() const;
    void SetVisible(bool Value);
    TNotifyProc OnFree() const;
    void SetOnFree(TNotifyProc Value) override;
    qint64 ThreadID() const;
    void SetThreadID(qint64 Value) override;
    qint64 AttachmentID() const override;
    void SetAttachmentID(qint64 Value) override;
    bool TimerActive() const;
    void SetTimerActive(bool Value);
    TWaitForm* Form() const;
    void SetForm(TWaitForm* Value);
    bool RefreshFull() const { return FRefreshFull; }
    void SetRefreshFull(bool Value);

    void SHOW(bool pActivateForm = false);
    void HIDE();
    void ShowProgress() { SetVisibleProgress(true); }
    void HideProgress() { SetVisibleProgress(false); }
    void SetProgressBounds(int MinValue, int MaxValue) override;
    // Stores the position; strictly between the bounds it also shows the progress indicator.
    void SetProgressBarPosition(int Value) override;
    void IncProgress() override;
    void SaveText();
    void RestoreText();
    // On the main thread first processes pending events; True when stopped or the application
    // is ending.
    bool CheckStop() override;
    // CheckStop; when True also shows the notice "Остановлено пользователем".
    bool CheckStopHint() override;
    // CheckStop; when True raises the silent abort.
    bool CheckStopAbort();
    // The window's handle, 0 without a window.
    HWND HANDLE() const override;
    HWND FormHandle() const;
    bool FormAssigned() const;
    // On the main thread the window refreshes at once; from other threads WM_WAIT_REFRESH is
    // posted to it.
    void RefreshData();
    // The progress bar (style 1) or the percent label; nullptr without a window. Main thread.
    QWidget* GetProgressControl() const;

    // IWaitWindow
    QObject* WaitObject() override { return this; }
    // IProgress
    void setMax(qint64 max) override;
    void setPosition(qint64 position) override;
    void setText(const QString& text, const QString& advancedText = QString()) override;
    void setAdvancedText(const QString& advancedText) override { SetAdvancedText(advancedText); }
    bool stopRequested() override;

private:
    friend class TWaitForm;
    void init(TWaitForm* Form, QWidget* pParent, bool pWaitCursor, bool pActivateForm);
    void formGone();
    void formVisibilityChanged(bool visible);
    void onMainThread(const std::function<void()>& work);

    mutable QRecursiveMutex CS;
    int FProgressBarPos = 0;
    QString FText;
    QString FAdvancedText;
    QString FOldText;
    QString FOldAdvancedText;
    bool FVisibleProgress = false;
    int FProgressBarMin = 0;
    int FProgressBarMax = 100;
    QPointer<TWaitForm> FForm;
    HWND FHandle = 0;
    bool FFormVisible = false;
    bool FParentDisabled = false; // the host's controls are disabled by this wait (main thread)
    int FStoppingCNT = 0;
    qint64 FStoppingStartTC = 0;
    tWaitPosition FWaitPosition = wpDefault;
    bool FDisableControlsOnParent = false;
    quint16 FStopKey = 0;
    Qt::KeyboardModifiers FStopKeyShiftState;
    bool FCanStop = false;
    TNotifyProc FOnFree;
    qint64 FThreadID = 0;
    qint64 FAttachmentID = 0;
    bool FTimerActive = true;
    std::atomic<bool> FRefreshFull = false;
    // The window goes back to its keeper at the end instead of being freed.
    QPointer<TKeptWaitWindow> FKeeper;
};

// One wait window built once and shown again for each wait made on it, for waits that come and go
// often (a check's close): building, laying out and freeing a window each time costs more than
// the wait's work. Hidden between waits, the window belongs to no wait. Main thread.
class TKeptWaitWindow : public QObject
{
    Q_OBJECT
public:
    explicit TKeptWaitWindow(QObject* Parent = nullptr) : QObject(Parent) {}
    // Frees the window once the events are next processed; a wait still on it frees it at its end.
    ~TKeptWaitWindow() override;
    // The window, nullptr before the first wait.
    TWaitForm* Form() const { return FForm; }

private:
    friend class TMyWait;
    QPointer<TWaitForm> FForm;
};

// Every live wait, in creation order (main thread).
QList<TMyWait*> WaitList();
int GetWaitFormCount();
// Waits MS milliseconds processing events, less when the application ends or Wait is stopped.
void DelayProcessMessages(quint32 MS, TMyWait* Wait = nullptr);
// Requests a stop from every wait that belongs to the form (owned by it, or a wait window placed
// directly on it); True only when the form has none. A wait that belongs twice counts once.
bool StopFormWaits(TForm* Form);

// Keeps a form from closing while waits belong to it: its close query becomes StopFormWaits, then
// the former handler.
class TFormCloseQueryFuncHelper : public QObject
{
    Q_OBJECT
public:
    explicit TFormCloseQueryFuncHelper(TForm* AOwner);

private:
    TCloseQueryProc FOldFormcloseProc;
};

// The window of a wait; two styles derive from it (kmWaitunitF4, kmWaitunitF5).
class TWaitForm : public TForm, public IWaitMessages
{
    Q_OBJECT
public:
    ~TWaitForm() override;

    TMyWait* Wait() const { return m_wait; }
    tWaitPosition WaitPosition() const;
    // The hourglass while visible and not stoppable.
    bool ShowWaitCursor = true;
    // When the window was created or last shown.
    QDateTime ShowTime() const { return m_showTime; }

    virtual void ShowProgress() = 0;
    virtual void HideProgress() = 0;
    // Brings the window up to date with its wait (touching a control only when its value changed).
    void RefreshData();
    virtual QWidget* GetProgressControl() const = 0;
    // Wait windows this style stacks below.
    virtual bool StacksWith(const TWaitForm* Other) const = 0;

    // The elapsed-time text of a number of seconds (days dropped; "" under one second).
    static QString ElapsedText(qint64 Seconds);
    // Wait positions that mean the same place.
    static bool PositionsMatch(tWaitPosition A, tWaitPosition B);
    // The colours of the second line (grey text) and of the elapsed time (button shadow).
    static QColor GrayTextColor() { return QColor(0x6D, 0x6D, 0x6D); }
    static QColor ShadowTextColor() { return QColor(0xA0, 0xA0, 0xA0); }

    // Designed controls shared by both styles.
    QFrame* PanelMain = nullptr;
    QWidget* TextArea = nullptr;
    QLabel* LabText = nullptr;
    QToolButton* BtnStop = nullptr;
    QLabel* LabTimer = nullptr;
    QWidget* PanelBottom = nullptr;
    QLabel* LabAdvancedText = nullptr;
    QMenu* PopupMenu1 = nullptr;
    QAction* NStop = nullptr;
    QTimer* TimerShowTime = nullptr;

protected:
    TWaitForm(TMyWait* Wait, QWidget* Host);
    // The style's part of the refresh: progress controls.
    virtual void RefreshProgress() = 0;
    // The style's part of showing: colours.
    virtual void FormShow() {}
    // The progress part lies in PanelBottom and is shown.
    virtual bool BottomHasProgress() const { return false; }
    void SetHost(QWidget* Host);
    void ShowElapsedTime();

    // The wait messages, main thread.
    LRESULT WaitMessage(const TWaitMessage& Message) override;
    // The wait messages without texts as numbered messages.
    void WndProc(TMessage& Message) override;
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;

    int INRefresh = 0;
    std::unique_ptr<TWaitCursor> WaitC;
    int FirstHeight = 0;

private:
    friend class TMyWait;
    friend class TKeptWaitWindow;
    void placeWindow();
    void stopPressed();
    LRESULT answer() const;

    TMyWait* m_wait;
    QDateTime m_showTime;
    qint64 m_showOrder = 0;
};

#endif // GUI_KMWAITUNIT1_H
