/*
 * The constructor blocks until the child process reports its display number, gives up or exits, so
 * name() never changes afterwards; the destructor stops the process.
 */
#include "testkit/TestXServer.h"

#include "testkit/TestPeer.h"

#include <QDeadlineTimer>
#include <QStandardPaths>

TestXServer::TestXServer(const QStringList& ExtraArgs)
{
    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty())
        return;
    m_process.start(QStringLiteral("Xvfb"),
                    QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-nolisten"), QStringLiteral("tcp")}
                        + ExtraArgs);
    // A busy machine may take long to start it: the deadline only guards against a hang.
    const QDeadlineTimer deadline(TestPeerWaitMs);
    QByteArray out;
    // Output can arrive in pieces, so only the newline proves the number whole: "1" may be the
    // start of "12\n", which gives ":12".
    while (!out.contains('\n') && m_process.state() != QProcess::NotRunning && !deadline.hasExpired()) {
        m_process.waitForReadyRead(1000);
        out += m_process.readAllStandardOutput();
    }
    if (out.contains('\n') && !out.trimmed().isEmpty())
        m_name = ':' + out.trimmed();
}

TestXServer::~TestXServer()
{
    // Both calls return at once when the process never started.
    m_process.terminate();
    m_process.waitForFinished(TestPeerWaitMs);
}
