#include "testkit/TestPeer.h"

#include "core/Exception.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <poll.h>
#include <sys/prctl.h>
#include <unistd.h>

namespace {

const QString Option = QStringLiteral("--test-peer");
// Lines of the conversation carry it, so that whatever else the peer prints is passed over.
const QByteArray Mark = QByteArrayLiteral("@peer ");

// Registrations run while other files' statics are being initialised, in no fixed order; a static
// inside the function exists by the first call.
QHash<QString, TestPeerRole>& roles()
{
    static QHash<QString, TestPeerRole> map;
    return map;
}

} // namespace

bool RegisterTestPeerRole(const QString& Name, TestPeerRole Role)
{
    // A second role of the same name replaces the first.
    roles().insert(Name, std::move(Role));
    return true;
}

bool RunTestPeerRole(int argc, char** argv, int& ExitCode)
{
    if (argc < 3 || QString::fromLocal8Bit(argv[1]) != Option)
        return false;
    const QString name = QString::fromLocal8Bit(argv[2]);
    QStringList args;
    for (int i = 3; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    // An unknown role gives exit code 2 and an exception 3, so a role's own results are best kept
    // apart from these. The return is true even then, or the child would go on to run the tests.
    const auto role = roles().constFind(name);
    if (role == roles().constEnd()) {
        std::fprintf(stderr, "no test peer role %s\n", qPrintable(name));
        ExitCode = 2;
        return true;
    }
    try {
        ExitCode = (*role)(args);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "test peer %s failed: %s\n", qPrintable(name), e.what());
        ExitCode = 3;
    }
    return true;
}

namespace TestPeerIO {

QString ReadLine(int TimeoutMs)
{
    // One read may bring several lines or part of one, so the rest is kept between calls:
    // "a\nb\nc" gives "a", then "b", while "c" waits for its line end.
    static QByteArray buffer;
    QDeadlineTimer deadline(TimeoutMs);
    for (;;) {
        const qsizetype end = buffer.indexOf('\n');
        if (end >= 0) {
            const QByteArray line = buffer.left(end);
            buffer.remove(0, end + 1);
            return QString::fromUtf8(line);
        }
        if (deadline.hasExpired())
            throw Exception(QStringLiteral("the test sent nothing in time"));
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // Events and input take turns of about 10 ms, so that neither holds up the other for long.
        pollfd input{STDIN_FILENO, POLLIN, 0};
        if (::poll(&input, 1, 10) > 0) {
            char chunk[4096];
            // Reads the descriptor directly, since poll() does not see bytes a buffered stream has
            // already taken. A result of 0 is the end of input, as after TestPeer::finish().
            const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
            if (got <= 0)
                throw Exception(QStringLiteral("the test closed the conversation"));
            buffer.append(chunk, got);
        }
    }
}

void WriteLine(const QString& Line)
{
    const QByteArray bytes = Mark + Line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    // Standard output to a pipe is buffered in blocks; without the flush the test would wait for a
    // line still held here.
    std::fflush(stdout);
}

} // namespace TestPeerIO

void EndWithTestProcess(QProcess& Child)
{
    // Runs in the child between fork and exec, and the setting survives exec. Linux sends the
    // signal when the thread that started the child ends, so that thread should live as long as
    // the child is needed.
    Child.setChildProcessModifier([] { ::prctl(PR_SET_PDEATHSIG, SIGKILL); });
}

QString PythonWithModule(const QString& Module)
{
    // Failures are remembered too, as an empty string, so a missing module is probed for once per
    // process.
    static QHash<QString, QString> found;
    if (const auto it = found.constFind(Module); it != found.constEnd())
        return *it;
    QString result;
    for (const QString& python : {QStringLiteral("/usr/bin/python3"), QStandardPaths::findExecutable(QStringLiteral("python3"))}) {
        if (python.isEmpty() || !QFile::exists(python))
            continue;
        QProcess probe;
        probe.start(python, {QStringLiteral("-c"), QStringLiteral("import ") + Module});
        if (probe.waitForFinished(TestPeerWaitMs) && probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0) {
            result = python;
            break;
        }
    }
    found.insert(Module, result);
    return result;
}

TestPeer::TestPeer(const QString& Role, const QStringList& Args)
{
    EndWithTestProcess(m_process);
    // The peer inherits the environment and so works in the same process folders as the test.
    m_process.start(QCoreApplication::applicationFilePath(), QStringList{Option, Role} + Args);
    if (!m_process.waitForStarted(TestPeerWaitMs))
        throw Exception(QStringLiteral("the test peer did not start: ") + m_process.errorString());
}

TestPeer::~TestPeer()
{
    if (m_process.state() != QProcess::NotRunning)
        finish(5000);
}

void TestPeer::send(const QString& Line)
{
    m_process.write(Line.toUtf8() + '\n');
    // Pushes the line out now, as the test may not return to an event loop.
    m_process.waitForBytesWritten(TestPeerWaitMs);
}

QString TestPeer::receive(int TimeoutMs)
{
    QDeadlineTimer deadline(TimeoutMs);
    for (;;) {
        // Lines already received are used before the state is looked at, so a peer's last words
        // still arrive after it ended. "@peer ready\n" becomes "ready"; unmarked lines are
        // dropped.
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine();
            if (line.startsWith(Mark))
                return QString::fromUtf8(line.mid(Mark.size())).chopped(1);
        }
        if (m_process.state() == QProcess::NotRunning || deadline.hasExpired())
            break;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        m_process.waitForReadyRead(10);
    }
    ADD_FAILURE() << (m_process.state() == QProcess::NotRunning ? "the test peer ended" : "the test peer said nothing in time")
                  << "; its errors: " << errors().toStdString();
    return QString();
}

void TestPeer::kill()
{
    m_process.kill();
    m_process.waitForFinished(5000);
}

int TestPeer::finish(int TimeoutMs)
{
    // The peer sees this as the end of its input, so a role waiting in ReadLine stops waiting and
    // can end by itself.
    m_process.closeWriteChannel();
    // A peer that ended while another one was waited for has been seen ending already.
    if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(TimeoutMs)) {
        m_process.kill();
        m_process.waitForFinished(5000);
        return -1;
    }
    return m_process.exitStatus() == QProcess::NormalExit ? m_process.exitCode() : -1;
}

QString TestPeer::errors()
{
    // Reading empties the pipe, so the text is gathered and every call returns all of it so far.
    m_errors += m_process.readAllStandardError();
    return QString::fromUtf8(m_errors);
}
