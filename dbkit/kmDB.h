// General tools of the database library: look-ups of objects and classes in lists, and the
// prepared-statement cache. (The look-ups of windows by interface are gui/kmDBForms.h.)
#ifndef DBKIT_KMDB_H
#define DBKIT_KMDB_H

#include "platform/dataset/DBTypes.h"

#include <QElapsedTimer>
#include <QHash>
#include <QList>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <initializer_list>

// ---- Objects and classes ----

// Index of the first item that is the very same object (or class: &T::staticMetaObject) as Obj,
// -1 when none.
int IndexOfObject(std::initializer_list<const void*> items, const void* obj);
int IndexOfObject(const void* obj, std::initializer_list<const void*> items);
int IndexOfObject(const QList<const void*>& items, const void* obj);
// Index of the first class of which Obj is an instance (the class or a descendant), -1 when none
// or when Obj is nullptr.
int IndexOfClass(std::initializer_list<const QMetaObject*> classes, const QObject* obj);
int IndexOfClass(const QObject* obj, std::initializer_list<const QMetaObject*> classes);
int IndexOfClass(const QList<const QMetaObject*>& classes, const QObject* obj);
bool ObjectInArray(const void* obj, std::initializer_list<const void*> items);
bool ObjectOfClasses(const QObject* obj, std::initializer_list<const QMetaObject*> classes);
bool ObjectOfClasses(const QObject* obj, const QList<const QMetaObject*>& classes);
inline QObject* AsObject(QObject* obj) { return obj; }

// The sound type of a message beep for an index of the list of sounds ("Простой биип", "Ok",
// "Ошибка, предупреждение, стоп", "Вопрос", "Восклицание, предупреждение", "Информация").
int SoundIndexToBeepType(int index);

// ---- Prepared-statement cache ----

// The timer and the intervals of the cache; the statements are the template's.
class TPreparedSQLBase : public QObject
{
    Q_OBJECT
public:
    ~TPreparedSQLBase() override;

    qint64 PreparedLiveInterval() const { return m_preparedLiveInterval; }
    void SetPreparedLiveInterval(qint64 ms);
    void SetCommitInterval(qint64 ms);
    virtual int Count() const = 0;

    // The timer, present while an interval is positive and the cache's thread runs an event loop.
    const QTimer* Timer() const { return m_timer; }
    qint64 LastCheckCommitInterval() const { return m_lastCheckCommitInterval; }

    // The timer's tick: frees statements idle for longer than the live interval and commits the
    // shared transaction once the commit interval has passed. Without a timer the owner calls it.
    void OnTimer();

protected:
    explicit TPreparedSQLBase(QObject* owner);
    // Milliseconds of a monotonic clock.
    virtual qint64 TickCount() const;
    virtual void FreeIdle(qint64 now) = 0;
    virtual void CommitTR() = 0;
    void DropTimer();

private:
    void ArmTimer();

    QTimer* m_timer = nullptr;
    qint64 m_preparedLiveInterval = 0;
    qint64 m_commitInterval = 0;
    qint64 m_lastCheckCommitInterval = 0;
    QElapsedTimer m_clock;
};

// Statements (T) kept by their exact SQL text, all on one shared transaction (TTR) of a database
// (TDB), prepared once and reused. The caller starts the transaction when it is not running, runs
// the statement and closes it keeping the transaction; the cache's timer commits it.
template <class T, class TDB, class TTR>
class TPreparedSQL : public TPreparedSQLBase
{
public:
    ~TPreparedSQL() override
    {
        DropTimer();
        if (m_tr && m_tr->parent() == this) {
            try {
                delete m_tr.data();
            } catch (...) {
                // An error while ending the transaction cannot be reported here.
            }
        }
        m_tr = nullptr;
        for (auto& item : m_statements)
            delete item.Item;
        m_statements.clear();
    }

    // The statement for the text, made on first use.
    T* Get(const QString& sql)
    {
        const qint64 now = TickCount();
        auto it = m_statements.find(sql);
        if (it != m_statements.end()) {
            it->LastTC = now;
            return it->Item;
        }
        T* item = GetNewItem(sql);
        m_statements.insert(sql, {item, now});
        return item;
    }
    int Count() const override { return int(m_statements.size()); }
    TTR* Transaction() const { return m_tr; }

protected:
    struct TInternalItem
    {
        T* Item = nullptr;
        qint64 LastTC = 0;
    };

    // TR is the shared transaction; nullptr lets the descendant set it (SetTR).
    TPreparedSQL(QObject* owner, TTR* tr) : TPreparedSQLBase(owner), m_tr(tr)
    {
        SetPreparedLiveInterval(180000);
        SetCommitInterval(30000);
    }
    void SetTR(TTR* tr) { m_tr = tr; }
    virtual T* GetNewItem(const QString& sql) = 0;
    virtual TTR* GetNewTR(TDB* db, bool write, bool snapshot) = 0;

    void FreeIdle(qint64 now) override
    {
        const qint64 live = PreparedLiveInterval();
        for (auto it = m_statements.begin(); it != m_statements.end();) {
            if (it->LastTC > now || now - it->LastTC > live) {
                delete it->Item;
                it = m_statements.erase(it);
            } else {
                ++it;
            }
        }
    }

    QPointer<TTR> m_tr;

private:
    QHash<QString, TInternalItem> m_statements;
};

// The unit's dataset helpers and dataset export.
#include "dbkit/kmDBDataSet.h"
#include "dbkit/kmDBDbf.h"
#include "dbkit/kmDBExport.h"

#endif // DBKIT_KMDB_H
