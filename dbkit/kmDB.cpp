/*
 * Finds objects in lists by address or by class, maps sound indexes to beep types, and times the
 * upkeep of a prepared-statement cache. The look-up overloads all end in the two QList versions.
 * Changing an interval re-arms the timer, whose ticks reach OnTimer; that calls FreeIdle and
 * CommitTR, which the descendant supplies.
 */
#include "dbkit/kmDB.h"

#include <QAbstractEventDispatcher>
#include <QThread>

int IndexOfObject(const QList<const void*>& items, const void* obj)
{
    // Addresses alone are compared, so a null obj matches a null item.
    for (int i = 0; i < items.size(); ++i) {
        if (items[i] == obj)
            return i;
    }
    return -1;
}

int IndexOfObject(std::initializer_list<const void*> items, const void* obj)
{
    return IndexOfObject(QList<const void*>(items), obj);
}

int IndexOfObject(const void* obj, std::initializer_list<const void*> items)
{
    return IndexOfObject(QList<const void*>(items), obj);
}

int IndexOfClass(const QList<const QMetaObject*>& classes, const QObject* obj)
{
    if (!obj)
        return -1;
    const QMetaObject* meta = obj->metaObject();
    for (int i = 0; i < classes.size(); ++i) {
        // Null entries are skipped but still count in the index. A base class listed before its
        // descendant wins, so put the more specific class first.
        if (classes[i] && meta->inherits(classes[i]))
            return i;
    }
    return -1;
}

int IndexOfClass(std::initializer_list<const QMetaObject*> classes, const QObject* obj)
{
    return IndexOfClass(QList<const QMetaObject*>(classes), obj);
}

int IndexOfClass(const QObject* obj, std::initializer_list<const QMetaObject*> classes)
{
    return IndexOfClass(QList<const QMetaObject*>(classes), obj);
}

bool ObjectInArray(const void* obj, std::initializer_list<const void*> items)
{
    return IndexOfObject(items, obj) >= 0;
}

bool ObjectOfClasses(const QObject* obj, std::initializer_list<const QMetaObject*> classes)
{
    return IndexOfClass(classes, obj) >= 0;
}

bool ObjectOfClasses(const QObject* obj, const QList<const QMetaObject*>& classes)
{
    return IndexOfClass(classes, obj) >= 0;
}

int SoundIndexToBeepType(int index)
{
    switch (index) {
    case 1: return 0;    // MB_OK
    case 2: return 16;   // MB_ICONHAND
    case 3: return 32;   // MB_ICONQUESTION
    case 4: return 48;   // MB_ICONEXCLAMATION
    case 5: return 64;   // MB_ICONASTERISK
    default: return -1;  // the simple beep
    }
}

TPreparedSQLBase::TPreparedSQLBase(QObject* owner) : QObject(owner)
{
    m_clock.start();
    // The qualified name avoids virtual dispatch, which cannot reach a descendant's override
    // during construction.
    m_lastCheckCommitInterval = TPreparedSQLBase::TickCount();
}

TPreparedSQLBase::~TPreparedSQLBase() = default;

qint64 TPreparedSQLBase::TickCount() const { return m_clock.elapsed(); }

void TPreparedSQLBase::SetPreparedLiveInterval(qint64 ms)
{
    // An unchanged value must not re-arm: that would restart the commit wait.
    if (ms == m_preparedLiveInterval)
        return;
    m_preparedLiveInterval = ms;
    ArmTimer();
}

void TPreparedSQLBase::SetCommitInterval(qint64 ms)
{
    if (ms == m_commitInterval)
        return;
    m_commitInterval = ms;
    ArmTimer();
}

void TPreparedSQLBase::DropTimer()
{
    delete m_timer;
    // Cleared so that ArmTimer can create a new timer later.
    m_timer = nullptr;
}

void TPreparedSQLBase::ArmTimer()
{
    if (m_preparedLiveInterval <= 0 && m_commitInterval <= 0) {
        DropTimer();
        return;
    }
    // Changing either interval restarts the commit wait, even when no timer can run.
    m_lastCheckCommitInterval = TickCount();
    // A thread without an event loop (a plain worker thread) would never run the timer: its owner
    // calls OnTimer between pieces of work instead.
    if (!thread()->eventDispatcher())
        return;
    if (!m_timer) {
        m_timer = new QTimer(this);
        connect(m_timer, &QTimer::timeout, this, &TPreparedSQLBase::OnTimer);
    }
    // The period follows the shorter positive interval, at most 10 s.
    qint64 period = 10000;
    // For example, 180000 and 30000 give 10000, while 180000 and 4000 give 4000.
    if (m_preparedLiveInterval > 0)
        period = std::min(period, m_preparedLiveInterval);
    if (m_commitInterval > 0)
        period = std::min(period, m_commitInterval);
    m_timer->start(int(period));
}

void TPreparedSQLBase::OnTimer()
{
    const qint64 now = TickCount();
    if (m_preparedLiveInterval > 0)
        FreeIdle(now);
    // Checked only on ticks, so a 12 s interval with 10 s ticks commits at about 20 s. A stored
    // time ahead of now also commits.
    if (m_commitInterval > 0
        && (m_lastCheckCommitInterval > now || now - m_lastCheckCommitInterval >= m_commitInterval)) {
        CommitTR();
        // Read again so that the time spent committing is not counted in the next wait.
        m_lastCheckCommitInterval = TickCount();
    }
}
