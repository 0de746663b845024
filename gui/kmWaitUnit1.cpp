/*
 * Shows a small window while long work runs and lets the user ask that work to stop. A TMyWait
 * keeps the texts, progress values and stop counter under the mutex CS, and its TWaitForm reads
 * them back through the getters on each refresh. A worker thread changes the state directly and
 * posts a message that makes the main thread refresh, while showing, hiding and changing the host
 * run on the main thread through a blocking call. Stop requests go the other way: the button, the
 * menu, the stop key or an attempt to close the host form raises the counter, and the work sees it
 * when it polls CheckStop. Wait and form point at each other, so whichever goes first has to clear
 * the link in the other.
 */
#include "gui/kmWaitUnit1.h"

#include "core/CoreHints.h"
#include "core/Exception.h"
#include "gui/kmControls.h"
#include "gui/kmCursorUnit.h"
#include "gui/kmGraphics.h"
#include "gui/kmWaitunitF4.h"
#include "gui/kmWaitunitF5.h"

#include <QAction>
#include <QApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include <limits>

// Decides what wpDefault means: true puts such windows at the top right, false in the centre. It
// is read at every placement, so a change also moves windows already shown at their next refresh.
std::atomic<bool> WaitIndicatorOnEdge = true;

namespace {

// The static is built on the first call, so it is ready whatever the initialisation order of other
// units. The list does not own the waits: init appends them and the destructor takes them out.
QList<TMyWait*>& waitList()
{
    static QList<TMyWait*> list;
    return list;
}

// Also false when there is no application object; onMainThread then drops its work instead of
// queueing it.
bool onMain()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

bool meansEdge(tWaitPosition p) { return p == wpEdge || (p == wpDefault && WaitIndicatorOnEdge); }

// Virtual-key codes of the keys a stop key may name.
quint16 virtualKey(int qtKey)
{
    // Qt's codes for these keys are the ASCII codes, which are also the virtual-key codes, so a
    // cast is enough: Key_A is 65 in both.
    if ((qtKey >= Qt::Key_A && qtKey <= Qt::Key_Z) || (qtKey >= Qt::Key_0 && qtKey <= Qt::Key_9))
        return quint16(qtKey);
    // Both ranges run without gaps, so the offset carries over: F5 gives 112 + 4 = 116.
    if (qtKey >= Qt::Key_F1 && qtKey <= Qt::Key_F24)
        return quint16(112 + (qtKey - Qt::Key_F1));
    switch (qtKey) {
    case Qt::Key_Escape: return 27;
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Space: return 32;
    case Qt::Key_Backspace: return 8;
    case Qt::Key_Tab: return 9;
    case Qt::Key_Pause: return 19;
    case Qt::Key_Cancel: return 3;
    case Qt::Key_Delete: return 46;
    case Qt::Key_Insert: return 45;
    case Qt::Key_Home: return 36;
    case Qt::Key_End: return 35;
    case Qt::Key_PageUp: return 33;
    case Qt::Key_PageDown: return 34;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    // 0 stands for a key without a mapping. It cannot match by accident, because keyReleaseEvent
    // gives up on a stop key of 0 before it compares.
    default: return 0;
    }
}

// Leaves out flags such as KeypadModifier, so a stop key pressed on the keypad compares like the
// same key on the main block.
constexpr Qt::KeyboardModifiers ShiftMask = Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier;

// Saturates instead of wrapping: 3000000000 becomes 2147483647, not a negative number.
int clampToInt(qint64 v)
{
    return int(qBound(qint64(std::numeric_limits<int>::min()), v, qint64(std::numeric_limits<int>::max())));
}

} // namespace

// --- TMyWait ------------------------------------------------------------------------------------

TMyWait::TMyWait(const QString& pMSG, QObject* pOwner, QWidget* pParent, bool pCanStop, bool pDisableControlsOnParent,
                 tWaitPosition pWaitPos, bool pWaitCursor, bool pTimerActive, bool pActivateForm, short pFormType)
    : QObject(pOwner ? pOwner : QCoreApplication::instance())
{
    // The fields are filled before init, because init ends in SHOW and the form then reads them
    // through the getters. Without pOwner the application object owns the wait.
    FWaitPosition = pWaitPos;
    FDisableControlsOnParent = pDisableControlsOnParent;
    FCanStop = pCanStop;
    FText = pMSG.isEmpty() ? QStringLiteral("Идет работа. Пожалуйста, ждите!") : pMSG;
    FTimerActive = pTimerActive;
    init(pFormType == 1 ? static_cast<TWaitForm*>(new TWaitForm4(this, pParent))
                        : static_cast<TWaitForm*>(new TWaitForm5(this, pParent)),
         pParent, pWaitCursor, pActivateForm);
}

// Borrows the keeper's window if it is free. If the keeper has none yet, the new window is handed
// to it; if its window is busy, the new one belongs to this wait alone and is deleted with it.
TMyWait::TMyWait(TKeptWaitWindow& Kept, const QString& pMSG, QObject* pOwner, bool pCanStop)
    : QObject(pOwner ? pOwner : QCoreApplication::instance())
{
    FCanStop = pCanStop;
    FText = pMSG.isEmpty() ? QStringLiteral("Идет работа. Пожалуйста, ждите!") : pMSG;
    TWaitForm* form = Kept.FForm;
    // A window still on another wait stays with it; this wait then builds its own.
    if (form && form->m_wait)
        form = nullptr;
    if (form) {
        form->m_wait = this;
    } else {
        form = new TWaitForm5(this, nullptr);
        if (!Kept.FForm)
            Kept.FForm = form;
    }
    // FKeeper is set only when the window in use is the keeper's own; the destructor relies on
    // this to choose between hiding the window and deleting it.
    if (form == Kept.FForm)
        FKeeper = &Kept;
    init(form, nullptr, true, false);
}

void TMyWait::init(TWaitForm* Form, QWidget* pParent, bool pWaitCursor, bool pActivateForm)
{
    FForm = Form;
    FHandle = Form->Handle();
    // The form can be destroyed before the wait, for instance together with its host widget; the
    // wait must then drop its pointer and handle.
    connect(Form, &QObject::destroyed, this, [this] { formGone(); });
    Form->ShowWaitCursor = pWaitCursor;
    // One helper per host form is enough. A second would wrap the first one's close handler and
    // send the stop requests twice. Only direct children are searched, so a helper belonging to a
    // nested form does not count.
    if (auto* hostForm = qobject_cast<TForm*>(pParent))
        if (!hostForm->findChild<TFormCloseQueryFuncHelper*>(QString(), Qt::FindDirectChildrenOnly))
            new TFormCloseQueryFuncHelper(hostForm);
    waitList().append(this);
    SHOW(pActivateForm);
}

TMyWait::~TMyWait()
{
    TWaitForm* form = FForm;
    // The host's controls are restored first, while the form can still be asked for its host.
    if (form && FParentDisabled) {
        if (QWidget* host = form->ParentControl())
            SetChildControlsEnabledOfClasses(host, emRestore, {&QWidget::staticMetaObject}, true);
        FParentDisabled = false;
    }
    // Runs while the wait is still listed and still has its form, so the handler can use both.
    if (FOnFree)
        FOnFree(this);
    waitList().removeOne(this);
    if (form) {
        // Cut before the form is deleted or handed back, so that its later destruction does not
        // call formGone on a wait that is being destroyed.
        disconnect(form, nullptr, this, nullptr);
        {
            // Cleared under the lock, so that a worker calling RefreshData from here on sees
            // handle 0 and posts nothing.
            QMutexLocker locker(&CS);
            FForm = nullptr;
            FHandle = 0;
            FFormVisible = false;
        }
        // Must precede the hide or delete below: hideEvent and the other handlers test m_wait and
        // would otherwise call back into this half-destroyed wait.
        form->m_wait = nullptr;
        if (FKeeper && FKeeper->FForm == form) {
            // Hidden for the keeper's next wait, without this wait's progress.
            form->hide();
            if (FVisibleProgress)
                form->HideProgress();
        } else {
            delete form;
        }
    }
}

TKeptWaitWindow::~TKeptWaitWindow()
{
    // Later: the keeper may go with a form that is freed while the forms are walked.
    if (FForm && !FForm->m_wait)
        FForm->deleteLater();
}

// Runs from the destroyed signal, when the form can no longer be asked for its host, so only the
// fields are reset.
void TMyWait::formGone()
{
    QMutexLocker locker(&CS);
    FForm = nullptr;
    FHandle = 0;
    FFormVisible = false;
    FParentDisabled = false;
}

// Keeps a copy of the visibility, so that Visible() can answer on a worker thread without touching
// the widget.
void TMyWait::formVisibilityChanged(bool visible)
{
    QMutexLocker locker(&CS);
    FFormVisible = visible;
}

// Off the main thread the caller blocks until the work has run, which needs a running event loop
// there. Do not call it while holding CS: the work takes CS on the main thread, and each side
// would wait for the other. Without an application object the work is dropped.
void TMyWait::onMainThread(const std::function<void()>& work)
{
    if (onMain())
        work();
    else if (QCoreApplication::instance())
        QMetaObject::invokeMethod(QCoreApplication::instance(), work, Qt::BlockingQueuedConnection);
}

QString TMyWait::Text() const
{
    QMutexLocker locker(&CS);
    return FText;
}

// The lock's scope ends before RefreshData, which takes CS again through HANDLE and the form's
// getters. The other setters that refresh follow the same pattern.
void TMyWait::SetText(const QString& Value)
{
    {
        QMutexLocker locker(&CS);
        FText = Value;
    }
    RefreshData();
}

QString TMyWait::AdvancedText() const
{
    QMutexLocker locker(&CS);
    return FAdvancedText;
}

void TMyWait::SetAdvancedText(const QString& Value)
{
    {
        QMutexLocker locker(&CS);
        FAdvancedText = Value;
    }
    RefreshData();
}

int TMyWait::ProgressBarPos() const
{
    QMutexLocker locker(&CS);
    return FProgressBarPos;
}

int TMyWait::ProgressBarMin() const
{
    QMutexLocker locker(&CS);
    return FProgressBarMin;
}

void TMyWait::SetProgressBarMin(int Value)
{
    {
        QMutexLocker locker(&CS);
        FProgressBarMin = Value;
    }
    RefreshData();
}

int TMyWait::ProgressBarMax() const
{
    QMutexLocker locker(&CS);
    return FProgressBarMax;
}

void TMyWait::SetProgressBarMax(int Value)
{
    {
        QMutexLocker locker(&CS);
        FProgressBarMax = Value;
    }
    RefreshData();
}

bool TMyWait::VisibleProgress() const
{
    QMutexLocker locker(&CS);
    return FVisibleProgress;
}

// An unchanged value returns early. Without a window only the flag is stored; otherwise the switch
// is made directly on the main thread or posted to it from a worker.
void TMyWait::SetVisibleProgress(bool Value)
{
    HWND handle = 0;
    {
        QMutexLocker locker(&CS);
        if (FVisibleProgress == Value)
            return;
        FVisibleProgress = Value;
        handle = FHandle;
    }
    if (!handle)
        return;
    if (onMain()) {
        if (TWaitForm* f = FForm) {
            if (Value)
                f->ShowProgress();
            else
                f->HideProgress();
        }
    } else {
        PostWaitMessage(handle, {.Msg = Value ? WM_WAIT_SHOW_PROGRESS : WM_WAIT_HIDE_PROGRESS});
    }
}

bool TMyWait::CanStop() const
{
    QMutexLocker locker(&CS);
    return FCanStop;
}

void TMyWait::SetCanStop(bool Value)
{
    {
        QMutexLocker locker(&CS);
        FCanStop = Value;
    }
    RefreshData();
}

bool TMyWait::Stopped() const
{
    QMutexLocker locker(&CS);
    return FStoppingCNT > 0;
}

void TMyWait::SetStopped(bool Value)
{
    qint64 threadId = 0;
    {
        QMutexLocker locker(&CS);
        // Every request raises the counter, but the start tick is kept from the first one. Passing
        // false clears both, so the next request starts afresh.
        if (Value) {
            ++FStoppingCNT;
            if (FStoppingStartTC == 0)
                FStoppingStartTC = GetTickCount64();
        } else {
            FStoppingCNT = 0;
            FStoppingStartTC = 0;
        }
        threadId = FThreadID;
    }
    // The message goes to the work's thread if an ID was set, otherwise to the calling thread,
    // which is also where a false Value is posted. An ID that does not fit 32 bits raises
    // ERangeError after the counter has gone up, so the request itself stays recorded.
    if (Value && threadId != 0) {
        if (threadId < 0 || threadId > qint64(std::numeric_limits<quint32>::max()))
            throw ERangeError();
        PostThreadMessage(quint32(threadId), WM_WAIT_STOP, 0, 0);
    } else {
        PostThreadMessage(GetCurrentThreadId(), WM_WAIT_STOP, 0, 0);
    }
    RefreshData();
}

int TMyWait::StoppingCNT() const
{
    QMutexLocker locker(&CS);
    return FStoppingCNT;
}

qint64 TMyWait::StoppingStartTC() const
{
    QMutexLocker locker(&CS);
    return FStoppingStartTC;
}

tWaitPosition TMyWait::WaitPosition() const
{
    QMutexLocker locker(&CS);
    return FWaitPosition;
}

void TMyWait::SetWaitPosition(tWaitPosition Value)
{
    QMutexLocker locker(&CS);
    FWaitPosition = Value;
}

bool TMyWait::DisableControlsOnParent() const
{
    QMutexLocker locker(&CS);
    return FDisableControlsOnParent;
}

// A visible window goes through SHOW again, so turning this on disables the host's controls at
// once. Turning it off restores nothing here; that happens in HIDE or in the destructor.
void TMyWait::SetDisableControlsOnParent(bool Value)
{
    {
        QMutexLocker locker(&CS);
        FDisableControlsOnParent = Value;
    }
    if (Visible())
        SHOW(false);
}

quint16 TMyWait::StopKey() const
{
    QMutexLocker locker(&CS);
    return FStopKey;
}

// 0 means that no key stops the wait. The value is a virtual-key code as returned by virtualKey,
// not a Qt key.
void TMyWait::SetStopKey(quint16 Value)
{
    QMutexLocker locker(&CS);
    FStopKey = Value;
}

Qt::KeyboardModifiers TMyWait::StopKeyShiftState() const
{
    QMutexLocker locker(&CS);
    return FStopKeyShiftState;
}

// Masked in the same way as the pressed modifiers in keyReleaseEvent, because the two are compared
// for equality.
void TMyWait::SetStopKeyShiftState(Qt::KeyboardModifiers Value)
{
    QMutexLocker locker(&CS);
    FStopKeyShiftState = Value & ShiftMask;
}

// Widgets may only be touched on the main thread, so a worker gets null even when there is a host.
QWidget* TMyWait::Parent() const
{
    if (!onMain())
        return nullptr;
    TWaitForm* f = FForm;
    return f ? f->ParentControl() : nullptr;
}

void TMyWait::SetParent(QWidget* Value)
{
    // The form is looked up inside the lambda, since it may go away while a worker's call is still
    // queued.
    onMainThread([this, Value] {
        TWaitForm* f = FForm;
        if (!f)
            return;
        f->SetHost(Value);
        if (auto* hostForm = qobject_cast<TForm*>(Value))
            if (!hostForm->findChild<TFormCloseQueryFuncHelper*>(QString(), Qt::FindDirectChildrenOnly))
                new TFormCloseQueryFuncHelper(hostForm);
    });
    RefreshData();
}

bool TMyWait::Visible() const
{
    QMutexLocker locker(&CS);
    return FHandle != 0 && FFormVisible;
}

void TMyWait::SetVisible(bool Value)
{
    if (Value == Visible())
        return;
    if (Value)
        SHOW(false);
    else
        HIDE();
}

TNotifyProc TMyWait::OnFree() const
{
    QMutexLocker locker(&CS);
    return FOnFree;
}

void TMyWait::SetOnFree(TNotifyProc Value)
{
    QMutexLocker locker(&CS);
    FOnFree = std::move(Value);
}

qint64 TMyWait::ThreadID() const
{
    QMutexLocker locker(&CS);
    return FThreadID;
}

void TMyWait::SetThreadID(qint64 Value)
{
    QMutexLocker locker(&CS);
    FThreadID = Value;
}

qint64 TMyWait::AttachmentID() const
{
    QMutexLocker locker(&CS);
    return FAttachmentID;
}

void TMyWait::SetAttachmentID(qint64 Value)
{
    QMutexLocker locker(&CS);
    FAttachmentID = Value;
}

bool TMyWait::TimerActive() const
{
    QMutexLocker locker(&CS);
    return FTimerActive;
}

void TMyWait::SetTimerActive(bool Value)
{
    {
        QMutexLocker locker(&CS);
        FTimerActive = Value;
    }
    RefreshData();
}

TWaitForm* TMyWait::Form() const
{
    QMutexLocker locker(&CS);
    return FForm;
}

// Pointer and handle change together under the lock, because FormAssigned and RefreshData judge by
// the handle alone whether there is a window.
void TMyWait::SetForm(TWaitForm* Value)
{
    QMutexLocker locker(&CS);
    FForm = Value;
    FHandle = Value ? Value->Handle() : 0;
}

// While set, a refresh repaints the labels even if their texts have not changed.
void TMyWait::SetRefreshFull(bool Value)
{
    FRefreshFull = Value;
    RefreshData();
}

void TMyWait::SHOW(bool pActivateForm)
{
    if (FormAssigned()) {
        onMainThread([this, pActivateForm] {
            TWaitForm* f = FForm;
            if (!f)
                return;
            // Texts and position are brought up to date before the window appears. The attribute
            // must also be set before show(), since it decides whether showing takes the focus.
            f->RefreshData();
            f->setAttribute(Qt::WA_ShowWithoutActivating, !pActivateForm);
            f->show();
            f->raise();
            if (pActivateForm) {
                f->activateWindow();
                f->setFocus();
            }
            QWidget* host = f->ParentControl();
            // FParentDisabled makes repeated SHOW calls disable the controls once, to be matched
            // by a single restore. Wait windows are exempt, so a stop button lying on the host can
            // still be clicked.
            if (DisableControlsOnParent() && host && !FParentDisabled) {
                SetChildControlsEnabledEx(host, emRememberDisable, {&QWidget::staticMetaObject},
                                          {&TWaitForm::staticMetaObject}, true);
                FParentDisabled = true;
            }
        });
    }
    onMainThread([] { UpdateVisibleForms(); });
}

void TMyWait::HIDE()
{
    if (FormAssigned()) {
        onMainThread([this] {
            TWaitForm* f = FForm;
            if (!f)
                return;
            f->hide();
            QWidget* host = f->ParentControl();
            // Goes by what SHOW actually did, not by the present DisableControlsOnParent, so
            // changing that setting in between does not leave the controls disabled.
            if (host && FParentDisabled) {
                SetChildControlsEnabledOfClasses(host, emRestore, {&QWidget::staticMetaObject}, true);
                FParentDisabled = false;
            }
        });
    }
    onMainThread([] { UpdateVisibleForms(); });
}

// Both bounds change under one lock with one refresh, so no new minimum is shown against an old
// maximum.
void TMyWait::SetProgressBounds(int MinValue, int MaxValue)
{
    {
        QMutexLocker locker(&CS);
        FProgressBarMin = MinValue;
        FProgressBarMax = MaxValue;
    }
    RefreshData();
}

void TMyWait::SetProgressBarPosition(int Value)
{
    {
        QMutexLocker locker(&CS);
        FProgressBarPos = Value;
        // Only a position strictly inside the bounds switches the progress on: with 0 to 100,
        // position 1 does, 0 and 100 do not. Nothing here switches it off again.
        if (FProgressBarMin < Value && Value < FProgressBarMax)
            FVisibleProgress = true;
    }
    RefreshData();
}

void TMyWait::IncProgress() { SetProgressBarPosition(ProgressBarPos() + 1); }

// There is a single slot: a second SaveText overwrites the first, so saves cannot be nested.
void TMyWait::SaveText()
{
    QMutexLocker locker(&CS);
    FOldText = FText;
    FOldAdvancedText = FAdvancedText;
}

void TMyWait::RestoreText()
{
    QString text, advanced;
    {
        QMutexLocker locker(&CS);
        text = FOldText;
        advanced = FOldAdvancedText;
    }
    SetText(text);
    SetAdvancedText(advanced);
}

bool TMyWait::CheckStop()
{
    // The click on the stop button is itself an event, so on the main thread events must be
    // handled here for it to be noticed. Other handlers can therefore run inside this call, and
    // callers must be ready for that. A worker only reads the counter.
    if (onMain())
        ApplicationProcessMessages();
    return Stopped() || ApplicationTerminated();
}

bool TMyWait::CheckStopHint()
{
    const bool stopped = CheckStop();
    if (stopped)
        CoreCreateHint(QStringLiteral("Остановлено пользователем"), QStringLiteral(" "), -1, mtCustom);
    return stopped;
}

bool TMyWait::CheckStopAbort()
{
    const bool stopped = CheckStop();
    if (stopped)
        Abort();
    return stopped;
}

HWND TMyWait::HANDLE() const
{
    QMutexLocker locker(&CS);
    return FHandle;
}

HWND TMyWait::FormHandle() const { return HANDLE(); }

bool TMyWait::FormAssigned() const { return HANDLE() != 0; }

// From a worker this returns before the window has changed. The form reads the values when the
// message arrives, so it shows the latest ones, not those at the time of posting.
void TMyWait::RefreshData()
{
    const HWND handle = HANDLE();
    if (!handle)
        return;
    if (onMain()) {
        if (TWaitForm* f = FForm)
            f->RefreshData();
    } else {
        PostWaitMessage(handle, {.Msg = WM_WAIT_REFRESH});
    }
}

QWidget* TMyWait::GetProgressControl() const
{
    TWaitForm* f = onMain() ? FForm.data() : nullptr;
    return f ? f->GetProgressControl() : nullptr;
}

void TMyWait::setMax(qint64 max) { SetProgressBarMax(clampToInt(max)); }

void TMyWait::setPosition(qint64 position) { SetProgressBarPosition(clampToInt(position)); }

// Sets both lines with one refresh, where SetText and SetAdvancedText together would make two.
void TMyWait::setText(const QString& text, const QString& advancedText)
{
    {
        QMutexLocker locker(&CS);
        FText = text;
        FAdvancedText = advancedText;
    }
    RefreshData();
}

bool TMyWait::stopRequested() { return CheckStop(); }

// --- unit-level operations --------------------------------------------------------------------

QList<TMyWait*> WaitList() { return waitList(); }

int GetWaitFormCount() { return int(waitList().size()); }

void DelayProcessMessages(quint32 MS, TMyWait* Wait)
{
    const qint64 start = GetTickCount64();
    // Ends early when the application terminates or Wait is stopped. Wait may be null; otherwise
    // it must outlive the call, because it is read again after event handlers have run. The 1 ms
    // sleep keeps the loop from taking a whole core.
    while (GetTickCount64() - start < qint64(MS) && !ApplicationTerminated() && !(Wait && Wait->Stopped())) {
        ApplicationProcessMessages();
        QThread::msleep(1);
    }
}

// Returns true only if the form has no waits. Any wait found makes it false, even one that cannot
// be stopped, so the form stays open until the work has ended and a later close finds none.
bool StopFormWaits(TForm* Form)
{
    bool result = true;
    QList<TMyWait*> stopped;
    auto stop = [&](TMyWait* w) {
        result = false;
        // A wait can be owned by the form and also have its window on it. Counting it twice would
        // raise the counter to 2 and show the wording of an immediate stop after a single request.
        if (w->CanStop() && !stopped.contains(w)) {
            stopped.append(w);
            w->SetStopped(true);
        }
    };
    for (QObject* c : OwnedComponents(Form))
        if (auto* w = qobject_cast<TMyWait*>(c))
            stop(w);
    // Finds waits whose window lies on this form although another object owns them.
    for (QWidget* c : ChildControls(Form))
        if (auto* wf = qobject_cast<TWaitForm*>(c))
            if (TMyWait* w = wf->Wait())
                stop(w);
    return result;
}

// --- TFormCloseQueryFuncHelper ----------------------------------------------------------------

TFormCloseQueryFuncHelper::TFormCloseQueryFuncHelper(TForm* AOwner) : QObject(AOwner)
{
    // The earlier handler is kept and asked only when no wait holds the form open; it may still
    // refuse. The lambda uses this helper, which as a child of the form lives until the form goes.
    FOldFormcloseProc = AOwner->OnCloseQuery;
    AOwner->OnCloseQuery = [this, AOwner](QObject* Sender, bool& CanClose) {
        CanClose = StopFormWaits(AOwner);
        if (CanClose && FOldFormcloseProc)
            FOldFormcloseProc(Sender, CanClose);
    };
}

// --- TWaitForm ----------------------------------------------------------------------------------

TWaitForm::TWaitForm(TMyWait* Wait, QWidget* Host) : TForm(nullptr), m_wait(Wait)
{
    QFont f(QStringLiteral("Tahoma"));
    f.setPixelSize(11);
    setFont(f);
    setFixedSize(400, 75);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::Base);
    SetPosition(poDesigned);
    SetBorderStyle(bsNone);
    m_showTime = QDateTime::currentDateTime();

    PanelMain = new QFrame(this);
    PanelMain->setObjectName(QStringLiteral("PanelMain"));
    PanelMain->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    PanelMain->setLineWidth(1);
    PanelMain->setGeometry(rect());
    auto* main = new QVBoxLayout(PanelMain);
    main->setContentsMargins(2, 2, 2, 2);
    main->setSpacing(0);

    TextArea = new QWidget(PanelMain);
    TextArea->setObjectName(QStringLiteral("Panel"));
    auto* textLayout = new QVBoxLayout(TextArea);
    textLayout->setContentsMargins(18, 0, 18, 0);
    LabText = new QLabel(TextArea);
    LabText->setObjectName(QStringLiteral("LabText"));
    LabText->setAlignment(Qt::AlignCenter);
    LabText->setWordWrap(true);
    textLayout->addWidget(LabText);
    main->addWidget(TextArea, 1);

    PanelBottom = new QWidget(PanelMain);
    PanelBottom->setObjectName(QStringLiteral("PanelBottom"));
    auto* bottom = new QHBoxLayout(PanelBottom);
    bottom->setContentsMargins(2, 0, 2, 0);
    bottom->setSpacing(4);
    LabAdvancedText = new QLabel(PanelBottom);
    LabAdvancedText->setObjectName(QStringLiteral("LabAdvancedText"));
    LabAdvancedText->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    LabAdvancedText->hide();
    bottom->addStretch(1);
    bottom->addWidget(LabAdvancedText);
    PanelBottom->hide();
    main->addWidget(PanelBottom);

    // Not in a layout: the button floats over the text, and resizeEvent puts it in its corner.
    BtnStop = new QToolButton(PanelMain);
    BtnStop->setObjectName(QStringLiteral("BtnStop"));
    BtnStop->setText(QStringLiteral("х"));
    QFont bold = f;
    bold.setBold(true);
    BtnStop->setFont(bold);
    BtnStop->setAutoRaise(true);
    BtnStop->setFixedSize(17, 17);
    BtnStop->setToolTip(QStringLiteral("Остановить процесс"));
    BtnStop->hide();
    connect(BtnStop, &QToolButton::clicked, this, [this] { stopPressed(); });

    LabTimer = new QLabel(PanelMain);
    LabTimer->setObjectName(QStringLiteral("LabTimer"));
    QFont small(QStringLiteral("Arial"));
    small.setPixelSize(9);
    LabTimer->setFont(small);
    LabTimer->move(2, 1);
    LabTimer->hide();

    PopupMenu1 = new QMenu(this);
    PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
    NStop = PopupMenu1->addAction(QStringLiteral("Остановить"));
    NStop->setObjectName(QStringLiteral("NStop"));
    NStop->setEnabled(false);
    connect(NStop, &QAction::triggered, this, [this] { stopPressed(); });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& p) { PopupMenu1->popup(mapToGlobal(p)); });

    TimerShowTime = new QTimer(this);
    TimerShowTime->setObjectName(QStringLiteral("TimerShowTime"));
    TimerShowTime->setInterval(1000);
    connect(TimerShowTime, &QTimer::timeout, this, [this] { ShowElapsedTime(); });
    // Runs for the whole life of the form; ShowElapsedTime returns at once while the label is
    // hidden.
    TimerShowTime->start();

    FirstHeight = height();
    SetHost(Host);
    // FormCreate
    setWindowTitle(QStringLiteral("Одну минутку"));
    LabText->setText(QStringLiteral("Одну минутку"));
}

TWaitForm::~TWaitForm() { WaitC.reset(); }

void TWaitForm::SetHost(QWidget* Host)
{
    // Qt hides a widget when its parent or window flags change, so the visibility is noted first
    // and restored at the end.
    const bool wasVisible = isVisible();
    if (Host) {
        SetParentControl(Host);
    } else {
        setParent(nullptr);
        setWindowFlags(Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::NoDropShadowWindowHint);
    }
    if (wasVisible)
        show();
}

tWaitPosition TWaitForm::WaitPosition() const { return m_wait ? m_wait->WaitPosition() : wpDefault; }

// The reply to a sender that reports progress: 1 asks it to stop. A wait that may not be stopped
// answers 0 even if its counter is above zero.
LRESULT TWaitForm::answer() const { return m_wait && m_wait->CanStop() && m_wait->Stopped() ? 1 : 0; }

void TWaitForm::stopPressed()
{
    if (m_wait)
        m_wait->SetStopped(true);
}

// wpDefault matches the position it currently resolves to: wpEdge while WaitIndicatorOnEdge is
// true, otherwise wpCenter.
bool TWaitForm::PositionsMatch(tWaitPosition A, tWaitPosition B)
{
    if (A == B)
        return true;
    if (A == wpDefault)
        return meansEdge(A) ? B == wpEdge : B == wpCenter;
    if (B == wpDefault)
        return meansEdge(B) ? A == wpEdge : A == wpCenter;
    return false;
}

QString TWaitForm::ElapsedText(qint64 Seconds)
{
    // Brings the value into 0 to 86399, also if the clock was set back: -5 becomes 86395 and reads
    // 23:59:55. In the same way 7 reads 7, 65 reads 1:05, 3725 reads 1:02:05, and 0 or a full day
    // gives an empty text.
    const qint64 s = ((Seconds % 86400) + 86400) % 86400;
    const qint64 h = s / 3600, m = (s % 3600) / 60, sec = s % 60;
    auto two = [](qint64 v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
    QString text = QString::number(sec);
    if (m != 0 || h != 0)
        text = QString::number(m) + u':' + two(sec);
    if (h != 0)
        text = QString::number(h) + u':' + two(m) + u':' + two(sec);
    return text == QStringLiteral("0") ? QString() : text;
}

void TWaitForm::ShowElapsedTime()
{
    if (LabTimer->isHidden())
        return;
    const QString text = ElapsedText(m_showTime.msecsTo(QDateTime::currentDateTime()) / 1000);
    // The label is in no layout, so it has to be resized by hand when the text grows, for instance
    // from 59 to 1:00.
    if (LabTimer->text() != text) {
        LabTimer->setText(text);
        LabTimer->adjustSize();
        LabTimer->update();
    } else if (m_wait && m_wait->RefreshFull()) {
        LabTimer->update();
    }
}

void TWaitForm::placeWindow()
{
    const tWaitPosition pos = WaitPosition();
    const bool edge = meansEdge(pos);
    int left = 0, top = 0;
    if (QWidget* host = ParentControl()) {
        if (edge) {
            // On a host 1000 wide, a window 400 wide starts at 590, which leaves 10 pixels on the
            // right.
            left = host->width() - width() - 10;
            top = 10;
        } else {
            left = (host->width() - width()) / 2;
            top = (host->height() - height()) / 2;
        }
        // Stopping at this window means that only those before it push it down, so two windows
        // never push each other in turn. One at y 10 with height 75 moves the next to 85.
        for (QWidget* c : ChildControls(host)) {
            if (c == this)
                break;
            auto* other = qobject_cast<TWaitForm*>(c);
            if (other && StacksWith(other) && other->isVisible() && PositionsMatch(other->WaitPosition(), pos))
                top = qMax(top, other->y() + other->height());
        }
    } else {
        QRect r;
        GetMainFormWorkArea(r);
        if (edge) {
            left = r.x() + r.width() - width() - 10;
            top = 10;
        } else {
            left = r.x() + (r.width() - width()) / 2;
            top = r.y() + (r.height() - height()) / 2;
        }
        for (TForm* f : AllForms()) {
            auto* other = qobject_cast<TWaitForm*>(f);
            if (!other || other == this || !StacksWith(other) || !other->isVisible())
                continue;
            if (other->screen() != screen() || other->ParentControl() != nullptr)
                continue;
            // Once visible, a window gives way only to those shown before it. One not yet shown
            // gives way to all visible ones that pass the other tests.
            if (isVisible() && !(other->m_showOrder < m_showOrder))
                continue;
            if (PositionsMatch(other->WaitPosition(), pos))
                top = qMax(top, other->y() + other->height());
        }
    }
    move(left, top);
}

void TWaitForm::RefreshData()
{
    // A refresh that is triggered from within a refresh returns at once. Leave lowers the counter
    // on every way out, exceptions included; otherwise the form would stop refreshing for good.
    if (INRefresh > 0 || !m_wait)
        return;
    ++INRefresh;
    struct Leave
    {
        int& n;
        ~Leave() { --n; }
    } leave{INRefresh};

    const bool canStop = m_wait->CanStop();
    const bool refreshFull = m_wait->RefreshFull();
    const int stoppingCnt = m_wait->StoppingCNT();

    // 1. The hourglass while a wait that cannot be stopped is shown.
    if (!WaitC && isVisible() && !canStop && ShowWaitCursor)
        WaitC = std::make_unique<TWaitCursor>();
    else if (WaitC && (!isVisible() || canStop || !ShowWaitCursor))
        WaitC.reset();

    // 2. Stop controls.
    if (BtnStop->isHidden() == canStop) {
        BtnStop->setVisible(canStop);
        NStop->setEnabled(canStop);
    }

    // 3. Placement.
    placeWindow();

    // 4. Second line.
    QString advanced = m_wait->AdvancedText();
    // One request puts "Остановка ... " before the advanced text, two or more put "Немедленная
    // остановка ... " there.
    if (stoppingCnt > 0)
        advanced = (stoppingCnt < 2 ? QStringLiteral("О") : QStringLiteral("Немедленная о"))
            + QStringLiteral("становка ... ") + advanced;
    if (LabAdvancedText->text() != advanced) {
        LabAdvancedText->setText(advanced);
        const bool show = !advanced.isEmpty();
        if (LabAdvancedText->isHidden() == show)
            LabAdvancedText->setVisible(show);
        LabAdvancedText->update();
    } else if (refreshFull) {
        LabAdvancedText->update();
    }

    // 5. Elapsed time.
    const bool timer = m_wait->TimerActive();
    if (LabTimer->isHidden() == timer) {
        LabTimer->setVisible(timer);
        LabTimer->raise();
    }

    // 7. Main text.
    const QString text = m_wait->Text();
    if (LabText->text() != text) {
        LabText->setText(text);
        LabText->update();
    } else if (refreshFull) {
        LabText->update();
    }

    // 8, 9. Progress.
    RefreshProgress();

    // 6. The bottom panel shows when it has something to show (the percent label included).
    const bool bottom = !LabAdvancedText->isHidden() || !LabTimer->isHidden() || BottomHasProgress();
    if (PanelBottom->isHidden() == bottom)
        PanelBottom->setVisible(bottom);

    // 10.
    ShowElapsedTime();
}

LRESULT TWaitForm::WaitMessage(const TWaitMessage& Message)
{
    // A kept window between two waits has no wait to pass the message to.
    if (!m_wait)
        return 0;
    switch (Message.Msg) {
    case WM_WAIT_POSITION_MAX:
        m_wait->SetProgressBarMax(Message.Max);
        m_wait->SetProgressBarPos(Message.Position);
        return answer();
    case WM_WAIT_MAX:
        m_wait->SetProgressBarMax(Message.Max);
        return answer();
    case WM_WAIT_POSITION:
        m_wait->SetProgressBarPos(Message.Position);
        return answer();
    case WM_WAIT_TEXTS:
    // A text that is not given leaves its line as it was. The posted form returns 0 because nobody
    // waits for its answer.
    case WM_WAIT_TEXTS_POSTED:
        if (Message.AdvancedText)
            m_wait->SetAdvancedText(*Message.AdvancedText);
        if (Message.Text)
            m_wait->SetText(*Message.Text);
        return Message.Msg == WM_WAIT_TEXTS ? answer() : 0;
    // Only asks whether a stop was requested; it does not request one.
    case WM_WAIT_STOP:
        return answer();
    case WM_WAIT_SHOW:
        m_wait->SetVisible(Message.Show);
        return answer();
    case WM_WAIT_ATTACHMENT:
        m_wait->SetAttachmentID(Message.AttachmentID);
        return 0;
    case WM_WAIT_REFRESH:
        RefreshData();
        return 0;
    case WM_WAIT_SHOW_PROGRESS:
        ShowProgress();
        return 0;
    case WM_WAIT_HIDE_PROGRESS:
        HideProgress();
        return 0;
    default:
        return 0;
    }
}

void TWaitForm::WndProc(TMessage& Message)
{
    // Refuses a value above 2147483647 instead of letting the cast turn it negative.
    auto position = [](WPARAM w) {
        if (w > WPARAM(std::numeric_limits<int>::max()))
            throw ERangeError();
        return int(w);
    };
    TWaitMessage m;
    m.Msg = Message.Msg;
    switch (Message.Msg) {
    case WM_WAIT_POSITION_MAX:
        m.Max = int(Message.LParam);
        if (Message.WParam > WPARAM(std::numeric_limits<int>::max())) {
            // The maximum is taken before the position is refused.
            WaitMessage({.Msg = WM_WAIT_MAX, .Max = m.Max});
            throw ERangeError();
        }
        m.Position = int(Message.WParam);
        break;
    case WM_WAIT_MAX:
        m.Max = int(Message.LParam);
        break;
    case WM_WAIT_POSITION:
        m.Position = position(Message.WParam);
        break;
    case WM_WAIT_SHOW:
        m.Show = Message.WParam != 0;
        break;
    case WM_WAIT_ATTACHMENT:
        if (Message.LParam < 0 || Message.LParam > std::numeric_limits<int>::max())
            throw ERangeError();
        // WParam carries the high 32 bits and LParam the low part, limited to 0 to 2147483647: 1
        // and 5 give 4294967301.
        m.AttachmentID = qint64(quint64(Message.WParam) << 32) + Message.LParam;
        break;
    case WM_WAIT_STOP:
    case WM_WAIT_REFRESH:
    case WM_WAIT_SHOW_PROGRESS:
    case WM_WAIT_HIDE_PROGRESS:
        break;
    // The text messages end up here too, since a plain message carries no strings for them; those
    // go straight to WaitMessage.
    default:
        TForm::WndProc(Message);
        return;
    }
    Message.Result = WaitMessage(m);
}

void TWaitForm::showEvent(QShowEvent* e)
{
    static qint64 showCounter = 0;
    // Spontaneous events come from the window system, such as restoring a minimised window, and
    // must not restart the elapsed time or change the stacking order.
    if (!e->spontaneous()) {
        m_showTime = QDateTime::currentDateTime();
        m_showOrder = ++showCounter;
    }
    TForm::showEvent(e);
    if (m_wait)
        m_wait->formVisibilityChanged(true);
    FormShow();
    // Needed besides the refresh in SHOW, which runs before the window is visible and so cannot
    // yet turn on the hourglass.
    RefreshData();
}

void TWaitForm::hideEvent(QHideEvent* e)
{
    TForm::hideEvent(e);
    // A window merely minimised still counts as visible for the wait and keeps its cursor.
    if (!e->spontaneous()) {
        WaitC.reset();
        if (m_wait)
            m_wait->formVisibilityChanged(false);
    }
}

void TWaitForm::keyReleaseEvent(QKeyEvent* e)
{
    TForm::keyReleaseEvent(e);
    if (!m_wait || !m_wait->CanStop())
        return;
    const quint16 key = m_wait->StopKey();
    if (key == 0 || virtualKey(e->key()) != key)
        return;
    const Qt::KeyboardModifiers shift = m_wait->StopKeyShiftState();
    // Without set modifiers the key stops the wait whatever else is held, so Escape also works as
    // Ctrl+Escape. With them the match is exact: a key set with Ctrl does not react to Ctrl+Shift.
    if (shift == Qt::NoModifier || (e->modifiers() & ShiftMask) == shift)
        m_wait->SetStopped(true);
}

void TWaitForm::resizeEvent(QResizeEvent* e)
{
    TForm::resizeEvent(e);
    PanelMain->setGeometry(rect());
    // At a width of 400 the button starts at 376 and, being 17 wide, ends 7 pixels before the
    // edge. Both floating controls are raised so that the panel's contents do not cover them.
    BtnStop->move(PanelMain->width() - 24, 1);
    BtnStop->raise();
    LabTimer->raise();
}
