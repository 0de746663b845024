// What the FTP and folder-copy transfer threads share: the settings of a folder transfer, the
// outcome, the stop flag, the wait window, the end handler on the main thread and the restart
// after an error.
//
// A thread is made on the main thread and started there; it frees itself (deleteLater on the main
// thread) once its end handler has run, unless FreeOnTerminate is off, when its maker deletes it.
// A thread that hands files to per-file threads owns them and waits for them before it ends.
// Threads still running when the application quits are stopped and waited for.
#ifndef EXCHANGE_FTPTHREADBASE_H
#define EXCHANGE_FTPTHREADBASE_H

#include "exchange/FtpThreadFiles.h"
#include "services/kmFiles.h"

#include <QMutex>
#include <QString>
#include <QThread>
#include <atomic>
#include <functional>
#include <memory>

class IWaitWindow;

class TkmTransferThread : public QThread
{
    Q_OBJECT
public:
    using TNotifyFunc = std::function<void(QObject* Sender)>;

    explicit TkmTransferThread(QObject* Parent = nullptr);
    ~TkmTransferThread() override;

    // Settings, given before Start.
    QString Directory;
    QString LocalDirectory;
    QString FilesToTransfer;
    bool WithSubDirs = true;
    TWorkMode WorkMode = TWorkMode::wmRead;
    bool CanResume = true;
    bool ShowWaitForm = false;
    bool ShowResultFilesCount = true;
    bool DeleteAfterLoad = false;
    bool RewriteFiles = false;
    bool UseDateAsSubDir = false;
    TLockingErrorType LockingErrorType = letException;
    bool FailIfNotSrcDirExists = true;
    bool RestartOnError = false;
    int MaxErrorCount = 0;
    // A script file name, or the script's text when no such file is found.
    QString OnTerminateScript;
    bool FreeOnTerminate = true;
    // Called on the main thread at the very end; carried over to a restarted thread.
    TNotifyFunc OnTerminate;

    int ResultFilesCount() const { return m_resultFilesCount; }
    bool StoppedByUser() const { return m_stoppedByUser; }
    bool StoppedByError() const { return m_stoppedByError; }
    bool IsAborted() const { return m_isAborted; }
    // The message of the exception that ended the run; empty otherwise.
    QString ExceptionMessage() const;

    // Main thread: makes the wait window when asked and runs the thread.
    void Start();
    // Any thread: asks the run to stop at its next check, aborting the current transfer.
    void RequestStop();
    bool StopRequested() const { return m_stop.load(); }

signals:
    // After the end handler, on the main thread; a restarted attempt is passed when one starts.
    void Ended(TkmTransferThread* Sender, TkmTransferThread* Restarted);

protected:
    void run() final;
    // The transfer itself, on the thread.
    virtual void Execute() = 0;
    // Aborts the running transfer of the thread's client (any thread).
    virtual void AbortTransfer() {}
    // A new attempt with every setting copied (not yet started, error count not yet set).
    virtual TkmTransferThread* NewAttempt() = 0;
    // The wait window's first text.
    virtual QString WaitText() const = 0;
    // "чтения с FTP" ..., the direction in the end texts.
    virtual QString DirectionText() const = 0;
    // The type name of the script variables "SelfThread" and "Sender".
    virtual QString ScriptClassName() const = 0;
    // A restart is allowed by the error limit.
    virtual bool MayRestart() const = 0;
    // The end handler's texts and log (main thread); Stopped/Failed/Terminated/Completed.
    virtual void ReportEnd() = 0;
    // Whether end notices are shown, and where the end handler's lines are logged.
    virtual bool HintsOn() const { return true; }
    virtual void LogLine(const QString& Line) const { Q_UNUSED(Line); }
    // Waits before a restarted attempt starts (on the thread).
    virtual void BeforeRestartedRun() {}

    // The thread's counting: the running count goes up when the run starts, down when it ends.
    virtual void CountRun(int Delta) = 0;

    // True when a stop was asked here or on the wait window (which also marks StoppedByUser).
    bool Stopping();
    void SetWaitText(const QString& Text);
    void SetWaitPosition(int Percent);
    bool HasWaitWindow() const { return m_wait != nullptr; }
    // Copies the settings of this class to Other.
    void CopySettingsTo(TkmTransferThread& Other) const;

    std::atomic<int> m_resultFilesCount = 0;
    std::atomic<bool> m_stoppedByUser = false;
    std::atomic<bool> m_stoppedByError = false;
    std::atomic<bool> m_isAborted = false;
    int m_errorCount = 0;
    qint64 m_fullSize = 0;
    qint64 m_currSize = 0;
    bool m_completed = false;
    bool m_silentAbort = false;

private:
    void endHandler();
    void runTerminateScript();

    std::atomic<bool> m_stop = false;
    std::unique_ptr<IWaitWindow> m_wait;
    mutable QMutex m_messageLock;
    QString m_exceptionMessage;
};

#endif // EXCHANGE_FTPTHREADBASE_H
