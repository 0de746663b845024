/*
 * Turns SIGTERM, SIGINT and SIGHUP into a Qt signal by way of a pipe. The handler writes the
 * signal number into the pipe, and a socket notifier in the event loop calls readPipe, which emits
 * exitRequested where ordinary code may run. A further signal ends the process at once. The
 * handlers belong to the process, so only one TExitSignals can be installed at a time.
 */
#include "services/ExitSignals.h"

#include "core/Exception.h"

#include <QMutex>
#include <QSocketNotifier>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <iterator>
#include <unistd.h>

namespace {

constexpr int ExitSignalNumbers[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int ExitSignalCount = int(std::size(ExitSignalNumbers));

// What the handler touches: lock-free atomics only.
static_assert(std::atomic<int>::is_always_lock_free);
std::atomic<int> signalPipeFd{-1};
std::atomic<int> signalsReceived{0};

// The installed state, changed outside the handler.
QMutex signalInstallLock;
bool signalsInstalled = false;
struct sigaction previousActions[ExitSignalCount];

// One counter serves all three signals, so SIGINT followed by SIGTERM counts as a second one.
// _exit may be called from a handler and runs no destructors.
void onExitSignal(int Signal)
{
    // write can change errno, which the interrupted code may be about to read.
    const int savedErrno = errno;
    if (signalsReceived.fetch_add(1) > 0)
        _exit(TExitSignals::SecondSignalExitCode(Signal));
    const int fd = signalPipeFd.load();
    if (fd >= 0) {
        const unsigned char number = static_cast<unsigned char>(Signal);
        [[maybe_unused]] const ssize_t written = ::write(fd, &number, 1);
    }
    errno = savedErrno;
}

// Under signalInstallLock.
void setHandlers(struct sigaction* Previous)
{
    struct sigaction action = {};
    action.sa_handler = onExitSignal;
    sigemptyset(&action.sa_mask);
    // Lets restartable system calls resume instead of failing with EINTR.
    action.sa_flags = SA_RESTART;
    for (int i = 0; i < ExitSignalCount; ++i)
        sigaction(ExitSignalNumbers[i], &action, Previous ? &Previous[i] : nullptr);
}

} // namespace

TExitSignals::TExitSignals(QObject* parent) : QObject(parent)
{
    QMutexLocker lock(&signalInstallLock);
    if (signalsInstalled)
        throw Exception(QStringLiteral("Обработчики сигналов завершения уже установлены"));
    // Non-blocking in both directions: the handler must not wait on a full pipe, and readPipe ends
    // its loop on an empty one.
    if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        throw Exception(QStringLiteral("Не удалось создать канал для сигналов завершения: ")
                        + QString::fromLocal8Bit(std::strerror(errno)));
    m_notifier = new QSocketNotifier(m_pipe[0], QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &TExitSignals::readPipe);
    // Counter and descriptor are set before the handlers go in, so the very first signal finds
    // both ready.
    signalsReceived = 0;
    signalPipeFd = m_pipe[1];
    setHandlers(previousActions);
    signalsInstalled = true;
}

TExitSignals::~TExitSignals()
{
    {
        QMutexLocker lock(&signalInstallLock);
        // The old handlers return first; only then is the descriptor withdrawn and the pipe
        // closed.
        for (int i = 0; i < ExitSignalCount; ++i)
            sigaction(ExitSignalNumbers[i], &previousActions[i], nullptr);
        signalsInstalled = false;
        signalPipeFd = -1;
    }
    delete m_notifier;
    ::close(m_pipe[0]);
    ::close(m_pipe[1]);
}

void TExitSignals::readPipe()
{
    unsigned char number = 0;
    bool got = false;
    unsigned char byte = 0;
    // Drains the pipe but keeps the first byte as the reported signal.
    while (::read(m_pipe[0], &byte, 1) == 1) {
        if (!got)
            number = byte;
        got = true;
    }
    if (got) {
        // Only the first signal writes: the pipe is read once.
        m_notifier->setEnabled(false);
        emit exitRequested(number);
    }
}

// Puts the handlers back after other code has replaced them. It passes no array, so
// previousActions keeps the actions the destructor restores.
void ReclaimExitSignals()
{
    QMutexLocker lock(&signalInstallLock);
    if (signalsInstalled)
        setHandlers(nullptr);
}
