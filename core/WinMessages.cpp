#include "core/WinMessages.h"

#include "core/Application.h"
#include "core/WinMessages_p.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QThread>

#include <algorithm>
#include <ctime>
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

QEvent::Type TMessageEvent::EventType()
{
    static const QEvent::Type type = QEvent::Type(QEvent::registerEventType());
    return type;
}

TMessageEvent::TMessageEvent(const TMessage& Message, std::shared_ptr<SendState> State,
                             std::function<void()> Dropped)
    : QEvent(EventType()), m_message(Message), m_state(std::move(State)), m_dropped(std::move(Dropped))
{
}

TMessageEvent::~TMessageEvent()
{
    if (!m_handled && m_dropped)
        m_dropped();
    if (m_state)
        m_state->Done.release();
}

void TMessageEvent::Deliver(IMessageWindow* Window)
{
    m_handled = true;
    TMessage msg = m_message;
    try {
        Window->HandleMessage(msg);
    } catch (const std::exception& e) {
        ApplicationHandleException(Window->MessageTarget(), e);
        msg.Result = 0;
    }
    if (m_state)
        m_state->Result = msg.Result;
}

LRESULT SendMessage(HWND Wnd, unsigned Msg, WPARAM WParam, LPARAM LParam)
{
    if (!QCoreApplication::instance())
        return 0;
    Registry& r = registry();
    const TMessage msg{Msg, WParam, LParam, 0};
    if (onMainThread()) {
        IMessageWindow* window = nullptr;
        {
            QMutexLocker locker(&r.lock);
            window = r.windows.value(Wnd);
        }
        if (!window)
            return 0;
        auto state = std::make_shared<TMessageEvent::SendState>();
        TMessageEvent sent(msg, state, {});
        sent.Deliver(window);
        return state->Result;
    }
    auto state = std::make_shared<TMessageEvent::SendState>();
    {
        QMutexLocker locker(&r.lock);
        IMessageWindow* window = r.windows.value(Wnd);
        if (!window)
            return 0;
        // Posted under the lock: the window cannot leave the registry before the event is queued,
        // and a window destroyed afterwards drops it (which releases the wait).
        QCoreApplication::postEvent(window->MessageTarget(), new TMessageEvent(msg, state, {}));
    }
    state->Done.acquire();
    return state->Result;
}

bool PostMessage(HWND Wnd, unsigned Msg, WPARAM WParam, LPARAM LParam, std::function<void()> Dropped)
{
    Registry& r = registry();
    QMutexLocker locker(&r.lock);
    IMessageWindow* window = r.windows.value(Wnd);
    if (!window || !QCoreApplication::instance()) {
        locker.unlock();
        if (Dropped)
            Dropped();
        return false;
    }
    QCoreApplication::postEvent(window->MessageTarget(),
                                new TMessageEvent(TMessage{Msg, WParam, LParam, 0}, nullptr, std::move(Dropped)));
    return true;
}

bool IsWindow(HWND Wnd)
{
    Registry& r = registry();
    QMutexLocker locker(&r.lock);
    return r.windows.contains(Wnd);
}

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

bool DeliverWindowMessage(IMessageWindow* Window, QEvent* E)
{
    if (E->type() != TMessageEvent::EventType())
        return false;
    static_cast<TMessageEvent*>(E)->Deliver(Window);
    return true;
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
