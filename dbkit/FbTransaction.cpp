/*
 * Runs one transaction of an attachment, with a non-null m_handle as the sign that it is running.
 * start() builds the parameter block and obtains the handle; commit(), rollback() and a disconnect
 * from a live attachment go through end(), which first tells the registered users to drop their
 * state and clears the handle once the server call has succeeded. The scope class ends only a
 * transaction it started itself, and the two write helpers repeat a body in fresh transactions
 * after a conflict.
 */
#include "dbkit/FbTransaction.h"

#include "dbkit/FbApi_p.h"
#include "dbkit/FbError.h"
#include "dbkit/FbMonitor.h"
#include "dbkit/FbWriteTries.h"

#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QThread>

using namespace Firebird;

TFbTransaction::TFbTransaction(TFbDatabase* database, QObject* parent) : QObject(parent)
{
    setDatabase(database);
}

TFbTransaction::~TFbTransaction()
{
    if (m_handle) {
        try {
            end(m_defaultAction == TFbTransactionAction::Commit);
        } catch (const EFbError&) {
            // A destructor cannot report; the server ends the transaction with the attachment.
            if (m_handle) {
                m_handle->release();
                m_handle = nullptr;
            }
        }
    }
    if (m_database)
        m_database->removeUser(this);
}

void TFbTransaction::setDatabase(TFbDatabase* database)
{
    if (database == m_database)
        return;
    // The handle belongs to the current attachment, so the database can change only between
    // transactions.
    if (m_handle)
        throw Exception(QStringLiteral("Нельзя сменить базу данных активной транзакции"));
    if (m_database)
        m_database->removeUser(this);
    m_database = database;
    if (m_database)
        m_database->addUser(this);
}

void TFbTransaction::setParams(bool write, bool snapshot, bool wait)
{
    m_write = write;
    m_snapshot = snapshot;
    m_wait = wait;
}

void TFbTransaction::start()
{
    if (m_handle)
        throw Exception(QStringLiteral("Транзакция уже запущена"));
    if (!m_database)
        throw Exception(QStringLiteral("У транзакции не указана база данных"));
    if (!m_database->connected())
        m_database->connect();
    fbapi::Xpb tpb(IXpbBuilder::TPB);
    tpb.tag(m_write ? isc_tpb_write : isc_tpb_read);
    tpb.tag(m_wait ? isc_tpb_wait : isc_tpb_nowait);
    if (m_wait && m_lockTimeout > 0)
        tpb.num(isc_tpb_lock_timeout, m_lockTimeout);
    if (m_snapshot) {
        tpb.tag(isc_tpb_concurrency);
    } else {
        // With record versions a reader gets the last committed version of a row instead of
        // stopping at another transaction's uncommitted change.
        tpb.tag(isc_tpb_read_committed);
        tpb.tag(isc_tpb_rec_version);
    }
    fbapi::Status st;
    m_handle = fbapi::reportingTo(m_database, [&] {
        return m_database->checkedHandle()->startTransaction(&st, tpb.length(), tpb.buffer());
    });
    if (FbMonitor::Active())
        FbMonitor::Report(QStringLiteral("Transaction start"));
}

bool TFbTransaction::ensureStarted()
{
    if (m_handle)
        return false;
    start();
    return true;
}

ITransaction* TFbTransaction::checkedHandle() const
{
    if (!m_handle)
        throw Exception(QStringLiteral("Транзакция не запущена"));
    return m_handle;
}

void TFbTransaction::notifyEnding()
{
    // Iterates over a copy because a user may remove itself or others from m_users while it is
    // being told; the check against the live list then skips those already gone, whose pointers
    // may no longer be valid.
    const QList<IFbTransactionUser*> users = m_users;
    for (IFbTransactionUser* user : users) {
        if (m_users.contains(user))
            user->transactionEnding();
    }
}

void TFbTransaction::end(bool commit)
{
    ITransaction* handle = checkedHandle();
    notifyEnding();
    fbapi::Status st;
    // If the call throws, m_handle stays set and inTransaction() stays true, so after a failed
    // commit the caller can still roll back, as writeWithTries() does.
    fbapi::reportingTo(m_database, [&] {
        if (commit)
            handle->commit(&st);
        else
            handle->rollback(&st);
    });
    // On success the library has released the interface.
    m_handle = nullptr;
    if (FbMonitor::Active())
        FbMonitor::Report(commit ? QStringLiteral("Commit") : QStringLiteral("Rollback"));
}

void TFbTransaction::commit() { end(true); }

void TFbTransaction::rollback() { end(false); }

// Unlike end(), the retaining calls keep the handle and notify no users: the work is settled but
// the transaction goes on under the same object.
void TFbTransaction::commitRetaining()
{
    ITransaction* handle = checkedHandle();
    fbapi::Status st;
    fbapi::reportingTo(m_database, [&] { handle->commitRetaining(&st); });
}

void TFbTransaction::rollbackRetaining()
{
    ITransaction* handle = checkedHandle();
    fbapi::Status st;
    fbapi::reportingTo(m_database, [&] { handle->rollbackRetaining(&st); });
}

qint64 TFbTransaction::transactionId()
{
    ITransaction* handle = checkedHandle();
    const unsigned char item = isc_info_tra_id;
    unsigned char buffer[32];
    fbapi::Status st;
    handle->getInfo(&st, 1, &item, sizeof buffer, buffer);
    // The reply is the item code, a two-byte length and then the number itself; any other leading
    // byte means the id was not delivered, and 0 is returned.
    if (buffer[0] != item)
        return 0;
    const int length = isc_portable_integer(buffer + 1, 2);
    return isc_portable_integer(buffer + 3, short(length));
}

void TFbTransaction::addUser(IFbTransactionUser* user, bool first)
{
    // A user is listed once; adding it again changes nothing, not even its place when first is
    // set.
    if (m_users.contains(user))
        return;
    if (first)
        m_users.prepend(user);
    else
        m_users.append(user);
}

void TFbTransaction::removeUser(IFbTransactionUser* user) { m_users.removeAll(user); }

void TFbTransaction::attachmentEnding(bool lost)
{
    if (!m_handle)
        return;
    // Users are told here even when the attachment is lost and end() is not called. Otherwise
    // end() tells them again, so transactionEnding() must bear a second call.
    notifyEnding();
    if (!lost) {
        try {
            end(m_defaultAction == TFbTransactionAction::Commit);
            return;
        } catch (const EFbError&) {
            // Fall through: the local handle is all that is left.
        }
    }
    if (m_handle) {
        m_handle->release();
        m_handle = nullptr;
    }
}

TFbTransactionScope::~TFbTransactionScope()
{
    if (m_started && m_tr.inTransaction()) {
        try {
            m_tr.rollback();
        } catch (const EFbError&) {
            // The failure that got us here is the one to report.
        }
    }
}

void TFbTransactionScope::commit()
{
    // Does nothing to a transaction that was already running when the scope began: its owner
    // decides. If the commit throws, m_started stays true and the destructor rolls back.
    if (m_started && m_tr.inTransaction())
        m_tr.commit();
    m_started = false;
}

namespace {

// Body in write transactions of their own until one commits; after a conflict with another
// writer the transaction is rolled back and, while Again(tries so far, ms so far) holds, Body runs
// again after Pause(tries so far) ms; otherwise the error is raised.
void writeWithTries(TFbDatabase* db, const std::function<void(TFbTransaction&)>& body,
                    const std::function<bool(int, qint64)>& again, const std::function<int(int)>& pause)
{
    QElapsedTimer clock;
    clock.start();
    for (int tries = 1;; ++tries) {
        TFbTransaction tr(db);
        // Write, read committed, no wait: a conflicting lock raises an error at once, and the
        // waiting is done by the pauses between tries.
        tr.setParams(true, false, false);
        try {
            tr.start();
            body(tr);
            tr.commit();
            return;
        } catch (const EFbError& e) {
            // The rollback comes before the pause, so no locks are held while sleeping. Exceptions
            // other than EFbError skip this block and leave the rollback to the destructor of tr.
            if (tr.inTransaction()) {
                try {
                    tr.rollback();
                } catch (...) {
                    // The first error is the one to report.
                }
            }
            if (!(e.isLockConflict() || e.isUniqueViolation()) || !again(tries, clock.elapsed()))
                throw;
        }
        QThread::msleep(pause(tries));
    }
}

} // namespace

void FbWriteRetrying(TFbDatabase* db, qint64 waitMs, const std::function<void(TFbTransaction&)>& body)
{
    // The time is checked only after a failure, so the body runs at least once even with waitMs 0.
    // The random pause of 10 to 59 ms keeps competing writers from retrying in step.
    writeWithTries(
        db, body, [waitMs](int, qint64 elapsed) { return elapsed < waitMs; },
        [](int) { return QRandomGenerator::global()->bounded(10, 60); });
}

void FbWriteTrying(TFbDatabase* db, int tries, const std::function<void(TFbTransaction&)>& body)
{
    // With tries = 3 the body runs at most three times, since the third failure finds 3 < 3 false.
    // The pause grows with the count: 10 to 59 ms after the first failure, 20 to 118 ms after the
    // second.
    writeWithTries(
        db, body, [tries](int done, qint64) { return done < tries; },
        [](int done) { return QRandomGenerator::global()->bounded(10, 60) * done; });
}
