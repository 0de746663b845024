// A second workstation for a test: the same test executable started again as a process of its own
// that runs a role (a function the test file registers) instead of the tests. The two talk in
// lines, the test through the peer's standard input, the peer through its standard output. Every
// wait has a time limit, and a peer whose test has gone ends with it.
#ifndef TESTKIT_TESTPEER_H
#define TESTKIT_TESTPEER_H

#include <QProcess>
#include <QStringList>
#include <functional>

// The default limit of every wait for the other side: a guard against a hang only, long enough
// for a busy machine to start a process and open a database.
inline constexpr int TestPeerWaitMs = 240000;

// A role gets the arguments the test started it with; its result is the peer's exit code.
using TestPeerRole = std::function<int(const QStringList& Args)>;

// Registers a role at start-up: static const bool registered = RegisterTestPeerRole(...).
bool RegisterTestPeerRole(const QString& Name, TestPeerRole Role);

// For the test executables' main: runs the role that "--test-peer NAME ARGS..." names instead of
// the tests and gives its exit code; nothing (false) without that option.
bool RunTestPeerRole(int argc, char** argv, int& ExitCode);

// The peer's side of the conversation.
namespace TestPeerIO {
// The test's next line; events are processed while waiting. Throws after TimeoutMs or when the
// test closed the conversation.
QString ReadLine(int TimeoutMs = TestPeerWaitMs);
void WriteLine(const QString& Line);
} // namespace TestPeerIO

// Ends the child process when the test process ends, however it ends (crashes and kills too).
void EndWithTestProcess(QProcess& Child);

// The python3 that imports Module (the system's, then the first on PATH), for stand-ins written in
// Python; empty when none does.
QString PythonWithModule(const QString& Module);

// The test's side: the peer process and the conversation with it.
class TestPeer
{
public:
    TestPeer(const QString& Role, const QStringList& Args);
    // Closes the conversation and waits for the peer's end (killed when it does not end).
    ~TestPeer();
    TestPeer(const TestPeer&) = delete;
    TestPeer& operator=(const TestPeer&) = delete;

    void send(const QString& Line);
    // The peer's next line; events are processed while waiting. After TimeoutMs, or when the peer
    // ended, a test failure is added and the text is empty.
    QString receive(int TimeoutMs = TestPeerWaitMs);
    // Ends the peer at once, as a crash would.
    void kill();
    // Closes the conversation and waits for the end: the peer's exit code, -1 when it crashed or
    // did not end in time.
    int finish(int TimeoutMs = TestPeerWaitMs);
    // What the peer wrote to its standard error.
    QString errors();

private:
    QProcess m_process;
    QByteArray m_errors;
};

#endif // TESTKIT_TESTPEER_H
