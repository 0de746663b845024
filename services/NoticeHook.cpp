#include "services/NoticeHook.h"

#include <QDebug>
#include <QMutex>

namespace {

QMutex& noticeLock()
{
    static QMutex lock;
    return lock;
}

NoticeFunc& noticeFunc()
{
    static NoticeFunc func;
    return func;
}

} // namespace

NoticeFunc SetNoticeFunc(NoticeFunc func)
{
    QMutexLocker locker(&noticeLock());
    return std::exchange(noticeFunc(), std::move(func));
}

void ShowNotice(const QString& msg, const QString& header, int sec, int kind)
{
    NoticeFunc func;
    {
        QMutexLocker locker(&noticeLock());
        func = noticeFunc();
    }
    if (func)
        func(msg, header, sec, kind);
    else
        qWarning().noquote() << "notice:" << header.trimmed() << msg;
}
