// Reading an untrusted file in a test's peer process (testkit/TestPeer.h) under bounds: the peer's
// address space may grow only by a headroom, so that an allocation that the file's size does not
// justify fails there, and the test waits for the outcome only so long, so that a read that does
// not end fails the test instead of holding it.
#ifndef TESTKIT_BOUNDEDREAD_H
#define TESTKIT_BOUNDEDREAD_H

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <functional>

// In the peer's role: limits the address space to what the peer uses now plus HeadroomBytes (not
// under the address sanitizer, which watches allocations itself), runs Read and reports the
// outcome as one line: "ok", "error: " and the message of the Exception it threw, or "out of
// memory". Returns the role's exit code.
int ReportBoundedRead(const std::function<void()>& Read, qint64 HeadroomBytes = qint64(512) << 20);

// In the test: runs the role in a peer with the arguments and returns its line; a failure is added
// and the text is empty when no line comes within TimeoutMs (the peer is then ended).
QString BoundedReadOutcome(const QString& Role, const QStringList& Args, int TimeoutMs = 10000);

#endif // TESTKIT_BOUNDEDREAD_H
