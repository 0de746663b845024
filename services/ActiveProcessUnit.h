// The busy marker and the deferred-call queue.
//
// Every TActiveProcess that exists counts as one running database operation; timers and the
// deferred calls wait while the count is not zero. A deferred call is a method of an object with
// a sender and a time-out, run on the main thread by a one-second timer once its time-out has
// passed and nothing is busy.
#ifndef SERVICES_ACTIVEPROCESSUNIT_H
#define SERVICES_ACTIVEPROCESSUNIT_H

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <functional>
#include <type_traits>
#include <typeinfo>

class TActiveProcess
{
public:
    TActiveProcess();
    ~TActiveProcess();
    TActiveProcess(const TActiveProcess&) = delete;
    TActiveProcess& operator=(const TActiveProcess&) = delete;

    // The number of busy markers alive in the process.
    static int Count();
};

// A method with one argument Sender, bound to its object. Code names the method whatever the
// object, so that RemoveFromProcessStack can drop every queued call of one method.
struct TNotifyEvent
{
    QByteArray Code;
    std::function<void(QObject*)> Call;

    bool isSet() const { return bool(Call); }
};

// A method of an object. A QObject target that is destroyed before the call is not called.
template <class T>
TNotifyEvent NotifyEvent(T* object, void (T::*method)(QObject*))
{
    TNotifyEvent ev;
    ev.Code = QByteArray(typeid(T).name()) + '|'
        + QByteArray(reinterpret_cast<const char*>(&method), sizeof(method));
    if constexpr (std::is_base_of_v<QObject, T>) {
        QPointer<T> guard(object);
        ev.Call = [guard, method](QObject* sender) {
            if (guard)
                (guard.data()->*method)(sender);
        };
    } else {
        ev.Call = [object, method](QObject* sender) { (object->*method)(sender); };
    }
    return ev;
}

// A free function or a static method.
TNotifyEvent NotifyEvent(void (*func)(QObject*));

// Queues a call; returns its index in the queue. Main thread only.
int AddToProcessStack(QObject* Sender, int TimeOut, const TNotifyEvent& Func);
// Drops every queued call of the same method, whatever its object.
void RemoveFromProcessStack(const TNotifyEvent& Func);
int ProcessStackCount();
// Runs the due calls in the order they were queued; Force runs every call. Nothing runs while a
// busy marker exists. A call that raises shows an error notice and ends the run.
void RunProcessStack(bool Force);

// The clock of the queue in milliseconds (monotonic); tests drive it by hand.
using ProcessStackClock = std::function<qint64()>;
ProcessStackClock SetProcessStackClock(ProcessStackClock clock); // empty: the real clock; returns the one before

#endif // SERVICES_ACTIVEPROCESSUNIT_H
