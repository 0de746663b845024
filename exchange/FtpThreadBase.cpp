/*
 * Carries one transfer from start to end. Start opens the optional wait window and launches the
 * thread, run calls the subclass's Execute and keeps any failure as text, and the queued finished
 * signal brings control back to endHandler. That handler reports, prepares a restart if one is
 * due, calls the callback and the script, and only then starts the new attempt. The stop flag
 * links the two threads: RequestStop sets it and Stopping polls it.
 */
#include "exchange/FtpThreadBase.h"

#include "core/Exception.h"
#include "core/WaitWindow.h"
#include "scripting/FastScriptUnit.h"
#include "services/NoticeHook.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QMutexLocker>

TkmTransferThread::TkmTransferThread(QObject* Parent) : QThread(Parent)
{
    // The finished signal is emitted on the worker thread; the queued connection moves endHandler
    // to the thread this object lives in, where the window and callbacks belong.
    connect(this, &QThread::finished, this, &TkmTransferThread::endHandler, Qt::QueuedConnection);
    if (QCoreApplication* app = QCoreApplication::instance())
        connect(app, &QCoreApplication::aboutToQuit, this, [this] {
            RequestStop();
            wait();
        });
}

TkmTransferThread::~TkmTransferThread()
{
    if (isRunning()) {
        RequestStop();
        wait();
    }
}

QString TkmTransferThread::ExceptionMessage() const
{
    QMutexLocker lock(&m_messageLock);
    return m_exceptionMessage;
}

void TkmTransferThread::Start()
{
    if (ShowWaitForm && !m_wait) {
        m_wait = CreateWaitWindow(WaitText(), true);
        // If the window is destroyed first, m_wait gives up its pointer here; otherwise it would
        // delete the window a second time.
        if (m_wait)
            m_wait->SetOnFree([this](QObject*) { m_wait.release(); });
    }
    start();
}

void TkmTransferThread::RequestStop()
{
    // The exchange lets just the first request through, so AbortTransfer runs once however many
    // threads ask.
    if (!m_stop.exchange(true)) {
        m_stoppedByUser = true;
        AbortTransfer();
    }
}

bool TkmTransferThread::Stopping()
{
    // The window's stop button is only polled, so a press takes effect when the transfer next
    // calls this.
    if (!m_stop.load() && m_wait && m_wait->stopRequested())
        RequestStop();
    return m_stop.load() || isInterruptionRequested();
}

void TkmTransferThread::SetWaitText(const QString& Text)
{
    if (m_wait)
        m_wait->setText(Text);
}

void TkmTransferThread::SetWaitPosition(int Percent)
{
    if (m_wait) {
        m_wait->setMax(100);
        m_wait->setPosition(Percent);
    }
}

void TkmTransferThread::CopySettingsTo(TkmTransferThread& Other) const
{
    Other.Directory = Directory;
    Other.LocalDirectory = LocalDirectory;
    Other.FilesToTransfer = FilesToTransfer;
    Other.WithSubDirs = WithSubDirs;
    Other.WorkMode = WorkMode;
    Other.CanResume = CanResume;
    Other.ShowWaitForm = ShowWaitForm;
    Other.ShowResultFilesCount = ShowResultFilesCount;
    Other.DeleteAfterLoad = DeleteAfterLoad;
    Other.RewriteFiles = RewriteFiles;
    Other.UseDateAsSubDir = UseDateAsSubDir;
    Other.LockingErrorType = LockingErrorType;
    Other.FailIfNotSrcDirExists = FailIfNotSrcDirExists;
    Other.RestartOnError = RestartOnError;
    Other.MaxErrorCount = MaxErrorCount;
    Other.FreeOnTerminate = FreeOnTerminate;
    Other.OnTerminate = OnTerminate;
}

void TkmTransferThread::run()
{
    m_resultFilesCount = 0;
    m_fullSize = 0;
    m_currSize = 0;
    m_completed = false;
    // Every exception is caught below, so the matching -1 is reached however Execute ends.
    CountRun(+1);
    try {
        if (m_errorCount > 0)
            BeforeRestartedRun();
        // Checked again because a stop may have arrived during the wait before a restarted run.
        if (!Stopping())
            Execute();
        m_completed = !Stopping();
    } catch (const EAbort&) {
        // No message is stored, so endHandler does not take this ending for an error.
        m_silentAbort = true;
    } catch (...) {
        // A failure caused by our own stop request is the stop, not an error.
        if (!m_stop.load()) {
            QMutexLocker lock(&m_messageLock);
            m_exceptionMessage = CurrentExceptionMessage();
        }
    }
    CountRun(-1);
}

void TkmTransferThread::endHandler()
{
    // The signal can arrive before the thread has fully wound down; joining it makes the later
    // deletion possible.
    wait();
    m_wait.reset();
    if (!ExceptionMessage().isEmpty())
        m_stoppedByError = true;
    ReportEnd();
    TkmTransferThread* attempt = nullptr;
    if (m_stoppedByError && RestartOnError && MayRestart() && !m_stop.load()) {
        attempt = NewAttempt();
        CopySettingsTo(*attempt);
        // The first run has count 0, its retry 1, the next 2.
        attempt->m_errorCount = m_errorCount + 1;
        // Nobody else holds a new attempt: it frees itself.
        attempt->FreeOnTerminate = true;
    }
    if (OnTerminate)
        OnTerminate(this);
    if (!OnTerminateScript.trimmed().isEmpty())
        runTerminateScript();
    // Started only after the callback and script, so both have finished with this run before the
    // next begins.
    if (attempt)
        attempt->Start();
    emit Ended(this, attempt);
    if (FreeOnTerminate)
        deleteLater();
}

void TkmTransferThread::runTerminateScript()
{
    // Nothing thrown by the script leaves this method; endHandler must still start the attempt,
    // emit Ended and free the thread.
    try {
        TMyFastScript script;
        if (QFileInfo(OnTerminateScript.trimmed()).isFile())
            script.LoadFromFile(OnTerminateScript.trimmed());
        else
            script.Lines = OnTerminateScript.split(u'\n');
        const QVariant self = QVariant::fromValue<QObject*>(this);
        script.SetVariable(QStringLiteral("SelfThread"), ScriptClassName(), self);
        script.SetVariable(QStringLiteral("Sender"), ScriptClassName(), self);
        if (!script.Compile())
            script.RaiseErrorStr();
        script.Execute();
        if (!script.ErrorMsg.isEmpty())
            script.RaiseErrorStr();
    } catch (...) {
        const QString message = CurrentExceptionMessage();
        if (HintsOn())
            ShowNotice(message,
                       QStringLiteral("Произошла ошибка в процедуре ") + DirectionText() +
                           QStringLiteral(" (FOnTerminateScript)"),
                       -1, nkError);
        LogLine(QStringLiteral("Ошибка в процедуре ") + DirectionText() + QStringLiteral(" (FOnTerminateScript): ") +
                message);
    }
}
