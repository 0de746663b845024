#include "dbkit/FbMonitor.h"

#include <QList>
#include <QMutex>
#include <QMutexLocker>
#include <utility>

namespace FbMonitor {

std::atomic<int> g_hooks{0};

namespace {

struct TMonitorHooks
{
    QMutex lock;
    QList<std::pair<int, THook>> hooks;
    int lastId = 0;
};

TMonitorHooks& monitorHooks()
{
    static TMonitorHooks hooks;
    return hooks;
}

} // namespace

int Attach(THook Hook)
{
    TMonitorHooks& h = monitorHooks();
    QMutexLocker locker(&h.lock);
    h.hooks.append({++h.lastId, std::move(Hook)});
    g_hooks.store(int(h.hooks.size()));
    return h.lastId;
}

void Detach(int Id)
{
    TMonitorHooks& h = monitorHooks();
    QMutexLocker locker(&h.lock);
    h.hooks.removeIf([Id](const std::pair<int, THook>& p) { return p.first == Id; });
    g_hooks.store(int(h.hooks.size()));
}

void Report(const QString& Text)
{
    TMonitorHooks& h = monitorHooks();
    QList<THook> hooks;
    {
        QMutexLocker locker(&h.lock);
        for (const auto& p : std::as_const(h.hooks))
            hooks.append(p.second);
    }
    const QDateTime now = QDateTime::currentDateTime();
    for (const THook& hook : std::as_const(hooks))
        hook(now, Text);
}

} // namespace FbMonitor
