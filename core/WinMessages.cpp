#include "core/WinMessages.h"

#include "core/Application.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QSemaphore>
#include <QThread>

#include <algorithm>
#include <ctime>
#include <memory>
#include <unistd.h>

namespace {

struct Registry
{
    QMutex lock;
    QHash<HWND, IMessageWindow*> windows;
    HWND next = 0x10000;
};

Registry& registry()
{
    static Registry r;
    return r;
}

struct ThreadQueues
{
    QMutex lock;
    QHash<quint32, QList<TMessage>> queues;
};

ThreadQueues& threadQueues()
{
    static ThreadQueues q;
    return q;
}

constexpr int MaxQueuedThreadMessages = 10000;

// Removes the thread's queue when the thread ends.
struct ThreadQueueOwner
{
    quint32 id = 0;
    ~ThreadQueueOwner()
    {
        if (!id)
            return;
        ThreadQueues& q = threadQueues();
        QMutexLocker locker(&q.lock);
        q.queues.remove(id);
    }
};

thread_local ThreadQueueOwner threadQueueOwner;

bool onMainThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

IMessageWindow* liveWindow(HWND Wnd)
{
    Registry& r = registry();
    QMutexLocker locker(&r.lock);
    return r.windows.value(Wnd);
}

LRESULT runCall(IMessageWindow& Window, const TWindowCall& Call)
{
    try {
        return Call(Window);
    } catch (const std::exception& e) {
        ApplicationHandleException(Window.MessageTarget(), e);
    }
    return 0;
}

// One call on its way to a window's thread. It runs at most once, and only while its handle still
// names the window; when it goes without having run, Dropped runs. A sender waiting for it is
// released either way.
class TQueuedCall
{
public:
    struct TWait
    {
        QSemaphore Done;
        LRESULT Result = 0;
    };

    TQueuedCall(HWND Wnd, TWindowCall Call, std::shared_ptr<TWait> Wait, std::function<void()> Dropped)
        : m_wnd(Wnd), m_call(std::move(Call)), m_wait(std::move(Wait)), m_dropped(std::move(Dropped))
    {
    }
    TQueuedCall(const TQueuedCall&) = delete;
    TQueuedCall& operator=(const TQueuedCall&) = delete;
    ~TQueuedCall()
    {
        if (!m_ran && m_dropped)
            m_dropped();
        if (m_wait)
            m_wait->Done.release();
    }

    void Run()
    {
        IMessageWindow* window = liveWindow(m_wnd);
        if (!window)
            return;
        m_ran = true;
        const LRESULT result = runCall(*window, m_call);
        if (m_wait)
            m_wait->Result = result;
    }

private:
    HWND m_wnd;
    TWindowCall m_call;
    std::shared_ptr<TWait> m_wait;
    std::function<void()> m_dropped;
    bool m_ran = false;
};

// Queues the call to the window's object. Under the registry's lock: the window cannot leave the
// registry before the call is queued, and a window destroyed afterwards drops it.
bool queueCall(HWND Wnd, std::shared_ptr<TQueuedCall> Call)
{
    Registry& r = registry();
    QMutexLocker locker(&r.lock);
    IMessageWindow* window = r.windows.value(Wnd);
    if (!window || !QCoreApplication::instance())
        return false;
    QMetaObject::invokeMethod(window->MessageTarget(), [Call] { Call->Run(); }, Qt::QueuedConnection);
    return true;
}

TWindowCall windowProcedure(unsigned Msg, WPARAM WParam, LPARAM LParam)
{
    return [Msg, WParam, LParam](IMessageWindow& Window) {
        TMessage message{Msg, WParam, LParam, 0};
        Window.HandleMessage(message);
        return message.Result;
    };
}

} // namespace

HWND RegisterWindow(IMessageWindow* Window)
{
    Registry& r = registry();
    QMutexLocker locker(&r.lock);
    const HWND h = r.next++;
    r.windows.insert(h, Window);
    return h;
}

void UnregisterWindow(HWND Wnd)
{
    Registry& r = registry();
    QMutexLocker locker(&r.lock);
    r.windows.remove(Wnd);
}

LRESULT SendToWindow(HWND Wnd, TWindowCall Call)
{
    if (!QCoreApplication::instance())
        return 0;
    if (onMainThread()) {
        IMessageWindow* window = liveWindow(Wnd);
        return window ? runCall(*window, Call) : 0;
    }
    auto wait = std::make_shared<TQueuedCall::TWait>();
    if (!queueCall(Wnd, std::make_shared<TQueuedCall>(Wnd, std::move(Call), wait, nullptr)))
        return 0;
    wait->Done.acquire();
    return wait->Result;
}

bool PostToWindow(HWND Wnd, TWindowCall Call, std::function<void()> Dropped)
{
    auto call = std::make_shared<TQueuedCall>(Wnd, std::move(Call), nullptr, std::move(Dropped));
    return queueCall(Wnd, std::move(call));
}

LRESULT SendMessage(HWND Wnd, unsigned Msg, WPARAM WParam, LPARAM LParam)
{
    return SendToWindow(Wnd, windowProcedure(Msg, WParam, LParam));
}

bool PostMessage(HWND Wnd, unsigned Msg, WPARAM WParam, LPARAM LParam, std::function<void()> Dropped)
{
    return PostToWindow(Wnd, windowProcedure(Msg, WParam, LParam), std::move(Dropped));
}

bool IsWindow(HWND Wnd) { return liveWindow(Wnd) != nullptr; }

void PostMessageToAllForms(unsigned Msg, WPARAM WParam, LPARAM LParam)
{
    QList<HWND> handles;
    {
        Registry& r = registry();
        QMutexLocker locker(&r.lock);
        handles = r.windows.keys();
    }
    // Handles are numbered in the order the windows were made.
    std::sort(handles.begin(), handles.end());
    for (HWND h : std::as_const(handles))
        PostMessage(h, Msg, WParam, LParam);
}

quint32 GetCurrentThreadId() { return quint32(::gettid()); }

void EnsureThreadMessageQueue()
{
    if (threadQueueOwner.id)
        return;
    const quint32 id = GetCurrentThreadId();
    ThreadQueues& q = threadQueues();
    QMutexLocker locker(&q.lock);
    q.queues.insert(id, {});
    threadQueueOwner.id = id;
}

bool PostThreadMessage(quint32 ThreadId, unsigned Msg, WPARAM WParam, LPARAM LParam)
{
    ThreadQueues& q = threadQueues();
    QMutexLocker locker(&q.lock);
    auto it = q.queues.find(ThreadId);
    if (it == q.queues.end() || it.value().size() >= MaxQueuedThreadMessages)
        return false;
    it.value().append(TMessage{Msg, WParam, LParam, 0});
    return true;
}

bool PeekThreadMessage(unsigned Msg, TMessage* Message)
{
    EnsureThreadMessageQueue();
    ThreadQueues& q = threadQueues();
    QMutexLocker locker(&q.lock);
    QList<TMessage>& queue = q.queues[GetCurrentThreadId()];
    for (qsizetype i = 0; i < queue.size(); ++i) {
        if (queue.at(i).Msg == Msg) {
            if (Message)
                *Message = queue.at(i);
            queue.removeAt(i);
            return true;
        }
    }
    return false;
}

qint64 GetTickCount64()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}
