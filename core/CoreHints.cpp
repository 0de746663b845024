#include "core/CoreHints.h"

#include <QDebug>
#include <QMutex>

namespace {

QMutex& hookLock()
{
    static QMutex lock;
    return lock;
}

TCoreHintFunc& hook()
{
    static TCoreHintFunc func;
    return func;
}

} // namespace

TCoreHintFunc SetCoreHintFunc(TCoreHintFunc Func)
{
    QMutexLocker locker(&hookLock());
    return std::exchange(hook(), std::move(Func));
}

void CoreCreateHint(const QString& Msg, const QString& Header, int Sec, TMsgDlgType HintType)
{
    TCoreHintFunc func;
    {
        QMutexLocker locker(&hookLock());
        func = hook();
    }
    if (func)
        func(Msg, Header, Sec, HintType);
    else
        qWarning().noquote() << "notice:" << Header.trimmed() << Msg;
}
