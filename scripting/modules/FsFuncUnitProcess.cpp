/*
 * Runs one child program at a time for a script and turns the bytes it writes into a list of
 * lines. Run resets the list, the unfinished tail and the exit code, then records the process id
 * that TerminateTree needs to address the group. Output is gathered by collect, both when a script
 * asks for it and when the process finishes. State and the ending methods wait on the QProcess, so
 * the finished handler, and with it OnTerminate, can run inside those calls.
 */
#include "scripting/modules/FsFuncUnitProcess.h"

#include "core/Exception.h"
#include "core/kmStringUtilsCodePage.h"

#include <csignal>
#include <unistd.h>

TJvCreateProcess::TJvCreateProcess(QObject* owner) : QObject(owner), m_output(new TfsStringList(this))
{
    // Its own process group, so that TerminateTree reaches what the program started.
    m_process.setChildProcessModifier([] { ::setpgid(0, 0); });
    connect(&m_process, &QProcess::finished, this, [this](int code) {
        // The exit code and the remaining output are stored before the signal goes out, so a
        // handler of OnTerminate can already read both.
        m_exitCode = code;
        collect();
        emit OnTerminate(this);
    });
}

TJvCreateProcess::~TJvCreateProcess()
{
    if (m_process.state() != QProcess::NotRunning) {
        m_process.kill();
        m_process.waitForFinished(1000);
    }
}

void TJvCreateProcess::Run()
{
    if (m_process.state() != QProcess::NotRunning)
        throw Exception(QStringLiteral("Процесс уже запущен"));
    // With ApplicationName empty, the first token is the program: tool -a "b c" starts tool with
    // the arguments -a and b c. With it set, every token of CommandLine is an argument.
    QStringList args = QProcess::splitCommand(CommandLine);
    QString program = ApplicationName;
    if (program.isEmpty()) {
        if (args.isEmpty())
            throw Exception(QStringLiteral("Не задана командная строка"));
        program = args.takeFirst();
    }
    m_output->List.Clear();
    m_pending.clear();
    m_exitCode = 0;
    m_process.setProcessChannelMode((ConsoleOptions & coSeparateError) ? QProcess::SeparateChannels
                                                                       : QProcess::MergedChannels);
    if (!CurrentDirectory.isEmpty())
        m_process.setWorkingDirectory(CurrentDirectory);
    m_process.start(program, args);
    if (!m_process.waitForStarted())
        throw Exception(QStringLiteral("Не удалось запустить \"%1\": %2").arg(program, m_process.errorString()));
    m_pid = m_process.processId();
}

bool TJvCreateProcess::Write(const QString& S)
{
    if (m_process.state() != QProcess::Running)
        return false;
    const QByteArray bytes = StringToAnsi(S);
    if (m_process.write(bytes) != bytes.size())
        return false;
    // The wait also returns false when nothing is left to write, so an empty buffer counts as
    // success too.
    return m_process.waitForBytesWritten(5000) || m_process.bytesToWrite() == 0;
}

void TJvCreateProcess::CloseWrite() { m_process.closeWriteChannel(); }

bool TJvCreateProcess::CloseApplication(bool)
{
    if (m_process.state() == QProcess::NotRunning)
        return true;
    m_process.terminate();
    return m_process.waitForFinished(3000);
}

void TJvCreateProcess::Terminate()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    m_process.kill();
    m_process.waitForFinished(3000);
}

void TJvCreateProcess::TerminateTree()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    ::kill(-pid_t(m_pid), SIGKILL);
    m_process.waitForFinished(3000);
}

TJvCPSState TJvCreateProcess::State()
{
    // Scripts poll the state in a loop: the wait lets the process's end be seen without an event loop.
    if (m_process.state() != QProcess::NotRunning)
        m_process.waitForFinished(5);
    return m_process.state() == QProcess::NotRunning ? psReady : psRunning;
}

TfsStringList* TJvCreateProcess::ConsoleOutput()
{
    collect();
    return m_output;
}

void TJvCreateProcess::collect()
{
    // Only complete lines are added: from "ab\ncd" the list gets "ab", while "cd" waits in
    // m_pending for its line end or for the process to end.
    m_pending += m_process.readAllStandardOutput();
    const bool ended = m_process.state() == QProcess::NotRunning;
    qsizetype start = 0;
    for (qsizetype nl = m_pending.indexOf('\n'); nl >= 0; nl = m_pending.indexOf('\n', start)) {
        QByteArray line = m_pending.mid(start, nl - start);
        if (line.endsWith('\r'))
            line.chop(1);
        m_output->List.Add(Utf8OrAnsiToString(line));
        start = nl + 1;
    }
    m_pending.remove(0, start);
    if (ended && !m_pending.isEmpty()) {
        m_output->List.Add(Utf8OrAnsiToString(m_pending));
        m_pending.clear();
    }
}
