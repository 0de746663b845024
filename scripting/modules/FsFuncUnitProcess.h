// The console process that scripts start and talk to (TJvCreateProcess): a program started from
// CommandLine in CurrentDirectory, its console input written in the ANSI code page, what it writes
// collected as lines. The handles of the platform are the process id here.
#ifndef SCRIPTING_MODULES_FSFUNCUNITPROCESS_H
#define SCRIPTING_MODULES_FSFUNCUNITPROCESS_H

#include "platform/script/fsStringList.h"

#include <QObject>
#include <QProcess>
#include <QString>

enum TJvCPSState { psReady, psRunning, psWaiting };
// Bits of ConsoleOptions.
enum TJvConsoleOption { coOwnerData = 1, coRedirect = 2, coSeparateError = 4 };

class TJvCreateProcess : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString CommandLine MEMBER CommandLine)
    Q_PROPERTY(QString ApplicationName MEMBER ApplicationName)
    Q_PROPERTY(QString CurrentDirectory MEMBER CurrentDirectory)
    Q_PROPERTY(int ConsoleOptions MEMBER ConsoleOptions)
    Q_PROPERTY(int CreationFlags MEMBER CreationFlags)
    Q_PROPERTY(int Priority MEMBER Priority)
    Q_PROPERTY(bool WaitForTerminate MEMBER WaitForTerminate)
public:
    Q_INVOKABLE explicit TJvCreateProcess(QObject* owner = nullptr);
    ~TJvCreateProcess() override;

    QString CommandLine;
    QString ApplicationName;
    QString CurrentDirectory;
    int ConsoleOptions = coRedirect;
    int CreationFlags = 0;
    int Priority = 1; // ppNormal
    bool WaitForTerminate = true;

    // Starts the program; throws when it cannot start or one is running already.
    void Run();
    // Text in the ANSI code page to the program's input; false when nothing runs.
    bool Write(const QString& S);
    bool WriteLn(const QString& S) { return Write(S + u'\n'); }
    void CloseWrite();
    // Asks the program to end (SIGTERM) and waits a little; true when it ended.
    bool CloseApplication(bool SendQuit);
    void Terminate();
    // Ends the program and every process of its group.
    void TerminateTree();
    void StopWaiting() {}

    TJvCPSState State();
    qint64 ProcessId() const { return m_pid; }
    // The lines the program wrote so far (with coSeparateError its error output is left out).
    TfsStringList* ConsoleOutput();
    int ExitCode() const { return m_exitCode; }

signals:
    void OnTerminate(QObject* Sender);

private:
    void collect();

    QProcess m_process;
    qint64 m_pid = 0;
    int m_exitCode = 0;
    QByteArray m_pending;
    TfsStringList* m_output;
};

#endif // SCRIPTING_MODULES_FSFUNCUNITPROCESS_H
