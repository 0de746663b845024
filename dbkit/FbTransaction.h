// A transaction of one attachment with the standard settings (write or read, wait or no wait,
// snapshot or read committed with record versions). A running transaction that is destroyed or
// whose database disconnects ends by its default action: rollback unless set otherwise.
#ifndef DBKIT_FBTRANSACTION_H
#define DBKIT_FBTRANSACTION_H

#include "dbkit/FbDatabase.h"

#include <QObject>
#include <functional>
#include <QPointer>

namespace Firebird { class ITransaction; }

enum class TFbTransactionAction { Commit, Rollback };

// Something that keeps state of a running transaction (an open cursor) and must drop it when the
// transaction ends.
class IFbTransactionUser
{
public:
    virtual ~IFbTransactionUser() = default;
    virtual void transactionEnding() = 0;
};

class TFbTransaction : public QObject, public IFbAttachmentUser
{
    Q_OBJECT
public:
    explicit TFbTransaction(TFbDatabase* database = nullptr, QObject* parent = nullptr);
    ~TFbTransaction() override;

    TFbDatabase* database() const { return m_database; }
    void setDatabase(TFbDatabase* database);

    // The standard settings; a running transaction keeps its settings until it ends.
    void setParams(bool write, bool snapshot, bool wait);
    bool isWrite() const { return m_write; }
    bool isSnapshot() const { return m_snapshot; }
    bool isWait() const { return m_wait; }
    // Seconds a waiting transaction waits for a lock; 0 waits for ever.
    void setLockTimeout(int seconds) { m_lockTimeout = seconds; }

    TFbTransactionAction defaultAction() const { return m_defaultAction; }
    void setDefaultAction(TFbTransactionAction action) { m_defaultAction = action; }

    // Starts the transaction, connecting the database when needed. Starting a running
    // transaction is an error.
    void start();
    void commit();
    void rollback();
    void commitRetaining();
    void rollbackRetaining();
    bool inTransaction() const { return m_handle != nullptr; }
    // Starts the transaction when it is not running; true when it did.
    bool ensureStarted();
    qint64 transactionId();

    Firebird::ITransaction* handle() const { return m_handle; }
    Firebird::ITransaction* checkedHandle() const;

    // First: told before the users added without it (a dataset fetches its rest before its
    // statement's cursor closes).
    void addUser(IFbTransactionUser* user, bool first = false);
    void removeUser(IFbTransactionUser* user);

    void attachmentEnding(bool lost) override;

private:
    void notifyEnding();
    void end(bool commit);

    QPointer<TFbDatabase> m_database;
    Firebird::ITransaction* m_handle = nullptr;
    bool m_write = false;
    bool m_snapshot = false;
    bool m_wait = false;
    int m_lockTimeout = 0;
    TFbTransactionAction m_defaultAction = TFbTransactionAction::Rollback;
    QList<IFbTransactionUser*> m_users;
};

// Rolls a transaction back at the end of a scope unless it was committed.
class TFbTransactionScope
{
public:
    explicit TFbTransactionScope(TFbTransaction& tr) : m_tr(tr) { m_started = m_tr.ensureStarted(); }
    ~TFbTransactionScope();
    TFbTransactionScope(const TFbTransactionScope&) = delete;
    TFbTransactionScope& operator=(const TFbTransactionScope&) = delete;
    void commit();

private:
    TFbTransaction& m_tr;
    bool m_started;
};

// Runs Body in a write transaction of its own and commits it; while another writer holds the row
// or the unique key, rolls back and runs Body again after a short pause until WaitMs have passed,
// then raises the last error.
void FbWriteRetrying(TFbDatabase* db, qint64 waitMs, const std::function<void(TFbTransaction&)>& body);

#endif // DBKIT_FBTRANSACTION_H
