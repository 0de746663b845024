// The SQL monitor: a process-wide hook that sees what the Firebird layer does (connects,
// prepares, executes, transaction starts and ends). Nothing is built while no hook is attached:
// the call sites test one atomic counter first.
#ifndef DBKIT_FBMONITOR_H
#define DBKIT_FBMONITOR_H

#include <QDateTime>
#include <QString>
#include <atomic>
#include <functional>

namespace FbMonitor {

// Called on the thread that did the work.
using THook = std::function<void(const QDateTime& When, const QString& Text)>;

// Attaches a hook; the id detaches it.
int Attach(THook Hook);
void Detach(int Id);

extern std::atomic<int> g_hooks;
inline bool Active() { return g_hooks.load(std::memory_order_relaxed) > 0; }
// Hands the text to every hook; call only when Active().
void Report(const QString& Text);

} // namespace FbMonitor

#endif // DBKIT_FBMONITOR_H
