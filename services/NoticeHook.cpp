#include "services/NoticeHook.h"

#include <QDebug>
#include <QMutex>

namespace {

QMutex& hookLock()
{
    static QMutex lock;
    return lock;
}

NoticeFunc& hook()
{
    static NoticeFunc func;
    return func;
}

} // namespace

NoticeFunc SetNoticeFunc(NoticeFunc func)
{
    QMutexLocker locker(&hookLock());
    return std::exchange(hook(), std::move(func));
}

void ShowNotice(const QString& msg, const QString& header, int sec, int kind)
{
    NoticeFunc func;
    {
        QMutexLocker locker(&hookLock());
        func = hook();
    }
    if (func)
        func(msg, header, sec, kind);
    else
        qWarning().noquote() << "notice:" << header.trimmed() << msg;
}
