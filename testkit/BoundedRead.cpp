/*
 * Holds both ends of one exchange over the peer's output: ReportBoundedRead caps its own process
 * and writes a single line, and BoundedReadOutcome, in the test's process, starts that peer and
 * waits for the line.
 */
#include "testkit/BoundedRead.h"

#include "core/Exception.h"
#include "core/Sanitizers.h"
#include "testkit/TestPeer.h"

#include <QFile>
#include <new>
#include <sys/resource.h>
#include <unistd.h>

int ReportBoundedRead(const std::function<void()>& Read, qint64 HeadroomBytes)
{
    // The first number of statm: the pages of the address space in use.
    QFile statm(QStringLiteral("/proc/self/statm"));
    if (!statm.open(QIODevice::ReadOnly)) {
        TestPeerIO::WriteLine(QStringLiteral("cannot read /proc/self/statm"));
        return 1;
    }
    // statm counts pages, so 50000 pages of 4096 bytes are 204800000 bytes; the headroom is added
    // to that.
    const qint64 used = statm.readAll().split(' ').value(0).toLongLong() * ::sysconf(_SC_PAGESIZE);
    const rlimit limit{rlim_t(used + HeadroomBytes), rlim_t(used + HeadroomBytes)};
    if (!AddressSanitizerBuild && ::setrlimit(RLIMIT_AS, &limit) != 0) {
        TestPeerIO::WriteLine(QStringLiteral("cannot limit the address space"));
        return 1;
    }
    try {
        Read();
        TestPeerIO::WriteLine(QStringLiteral("ok"));
    } catch (const Exception& e) {
        TestPeerIO::WriteLine(QStringLiteral("error: ") + e.message());
    } catch (const std::bad_alloc&) {
        TestPeerIO::WriteLine(QStringLiteral("out of memory"));
    }
    return 0;
}

QString BoundedReadOutcome(const QString& Role, const QStringList& Args, int TimeoutMs)
{
    TestPeer peer(Role, Args);
    const QString line = peer.receive(TimeoutMs);
    // Each outcome writes some text, so an empty line means that none came in time.
    if (line.isEmpty())
        peer.kill();
    return line;
}
