/*
 * Counts the busy markers of the process and keeps a queue of calls to be made later.
 * AddToProcessStack stamps a record with the queue's clock and starts a one-second timer if there
 * is none; the timer calls RunProcessStack, which leaves the queue alone if a TActiveProcess
 * exists when it starts. A mutex guards the count, while the queue has no lock and depends on
 * being used from the main thread.
 */
#include "services/ActiveProcessUnit.h"

#include "core/Exception.h"
#include "services/NoticeHook.h"

#include <QCoreApplication>
#include <QMutex>
#include <QThread>
#include <QTimer>

#include <chrono>
#include <deque>
#include <memory>

namespace {

QMutex busyLock;
int busyCount = 0;

struct ProcessStackREC
{
    TNotifyEvent Func;
    QPointer<QObject> Sender;
    // Tells a call queued without a sender from one whose sender has died, as Sender reads null in
    // both cases.
    bool hadSender = false;
    qint64 TimeCreate = 0;
    int TimeOut = 0;
};

std::deque<std::unique_ptr<ProcessStackREC>>& queue()
{
    static std::deque<std::unique_ptr<ProcessStackREC>> q;
    return q;
}

qint64 steadyNow()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

ProcessStackClock& queueClock()
{
    static ProcessStackClock c;
    return c;
}

qint64 now() { return queueClock() ? queueClock()() : steadyNow(); }

// The one-second timer of the queue, made with the first queued call (a timer needs the
// application object) and owned by the application.
void ensureTimer()
{
    // Becomes null when the application deletes the timer, so a later application object gets a
    // new one.
    static QPointer<QTimer> timer;
    if (timer || !QCoreApplication::instance())
        return;
    timer = new QTimer(QCoreApplication::instance());
    timer->setInterval(1000);
    QObject::connect(timer, &QTimer::timeout, [] { RunProcessStack(false); });
    timer->start();
}

} // namespace

TActiveProcess::TActiveProcess()
{
    QMutexLocker locker(&busyLock);
    ++busyCount;
}

TActiveProcess::~TActiveProcess()
{
    QMutexLocker locker(&busyLock);
    --busyCount;
}

int TActiveProcess::Count()
{
    QMutexLocker locker(&busyLock);
    return busyCount;
}

TNotifyEvent NotifyEvent(void (*func)(QObject*))
{
    TNotifyEvent ev;
    // Function objects cannot be compared, so the bytes of the pointer serve as the identity that
    // RemoveFromProcessStack matches.
    ev.Code = QByteArray("fn|") + QByteArray(reinterpret_cast<const char*>(&func), sizeof(func));
    ev.Call = func;
    return ev;
}

int AddToProcessStack(QObject* Sender, int TimeOut, const TNotifyEvent& Func)
{
    Q_ASSERT(!QCoreApplication::instance() || QThread::currentThread() == QCoreApplication::instance()->thread());
    auto rec = std::make_unique<ProcessStackREC>();
    rec->Func = Func;
    rec->Sender = Sender;
    rec->hadSender = Sender != nullptr;
    rec->TimeCreate = now();
    rec->TimeOut = TimeOut;
    queue().push_back(std::move(rec));
    ensureTimer();
    // The index holds only until an earlier record is removed or run.
    return int(queue().size()) - 1;
}

void RemoveFromProcessStack(const TNotifyEvent& Func)
{
    auto& q = queue();
    // Going backwards, an erase shifts only records that were already checked.
    for (auto i = q.size(); i-- > 0;) {
        if (q[i]->Func.Code == Func.Code)
            q.erase(q.begin() + qsizetype(i));
    }
}

int ProcessStackCount() { return int(queue().size()); }

void RunProcessStack(bool Force)
{
    if (TActiveProcess::Count() != 0)
        return;
    auto& q = queue();
    size_t i = 0;
    while (i < q.size()) {
        // The comparison is strict: a call queued at 1000 with time-out 500 is not yet due at 1500
        // but is at 1501.
        const bool due = Force || now() > q[i]->TimeCreate + q[i]->TimeOut;
        if (!due) {
            ++i;
            continue;
        }
        // Taken out before the call: a call that pumps events lets the timer run the queue again.
        std::unique_ptr<ProcessStackREC> rec = std::move(q[i]);
        // The next record moves into position i, so i is not advanced after a removal.
        q.erase(q.begin() + qsizetype(i));
        // A sender destroyed meanwhile means the call is stale.
        if (rec->hadSender && !rec->Sender)
            continue;
        try {
            if (rec->Func.isSet())
                rec->Func.Call(rec->Sender.data());
        } catch (const EAbort&) {
            // EAbort ends the run without a notice. The call that raised is already gone from the
            // queue, and the ones behind it wait for the next run.
            return;
        } catch (const std::exception& e) {
            ShowNotice(ExceptionMessage(e), QStringLiteral("Ошибка TTimerEventClass"), -1, nkError);
            return;
        } catch (...) {
            ShowNotice(QStringLiteral("Неизвестная ошибка"), QStringLiteral("Ошибка TTimerEventClass"), -1,
                       nkError);
            return;
        }
    }
}

void SetProcessStackClock(ProcessStackClock c) { queueClock() = std::move(c); }
