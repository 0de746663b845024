/*
 * Gives statements, datasets and transactions one set of calls: a plain QObject comes in, its real
 * class is found by cast, and the work goes to that class or to the Fib helper functions. A null
 * or unsupported component ends in an exception that names the operation. The second half keeps
 * named locks as rows of the lockers table. LockParam hangs a holder statement under the owner and
 * UnLockparam finds it again by object name, so both must be given the same owner. While the
 * holder's transaction is open, the row stays locked.
 */
#include "dbkit/kmDBUnify.h"

#include "core/Exception.h"
#include "dbkit/FbError.h"
#include "dbkit/kmDB.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmDmInterfaceUnit.h"
#include "dbkit/kmFib.h"

#include <QPointer>

namespace {

// The holder's object name is this prefix plus the parameter name; no other record of a held lock
// is kept here.
const QString kLockPrefix = QStringLiteral("LOCKERS_");

[[noreturn]] void missing(const QString& operation)
{
    throw Exception(QStringLiteral("Не указана компонента в ") + operation);
}

[[noreturn]] void unsupported(QObject* component, const QString& operation)
{
    throw Exception(QStringLiteral("Данный тип компоненты ")
                    + QString::fromLatin1(component->metaObject()->className())
                    + QStringLiteral(" не предусмотрен в ") + operation);
}

// A statement, or a dataset (then Q is its statement and DS the dataset).
TFbQuery* statementOf(QObject* component, const QString& operation, TFbDataSet** ds = nullptr)
{
    if (!component)
        missing(operation);
    if (auto* q = qobject_cast<TFbQuery*>(component))
        return q;
    if (auto* d = qobject_cast<TFbDataSet*>(component)) {
        // Written only for a dataset, so callers start with a null pointer and then test it to
        // choose between the dataset's own methods and the bare statement's.
        if (ds)
            *ds = d;
        return d->Query();
    }
    unsupported(component, operation);
}

// Operation goes into the messages for a null component or one without a transaction, label into
// the one for an unsupported class. The result is never null: each failure throws.
TFbTransaction* transactionOf(QObject* component, const QString& operation, const QString& label)
{
    if (!component)
        missing(operation);
    if (auto* tr = qobject_cast<TFbTransaction*>(component))
        return tr;
    TFbTransaction* tr = nullptr;
    if (auto* q = qobject_cast<TFbQuery*>(component))
        tr = q->transaction();
    else if (auto* ds = qobject_cast<TFbDataSet*>(component))
        tr = ds->Transaction();
    else
        unsupported(component, label);
    if (!tr)
        throw Exception(QStringLiteral("У компоненты не указана транзакция (%1)").arg(operation));
    return tr;
}

// The lock holder of a name among the owner's own components (names without regard to case).
QObject* findHolder(QObject* owner, const QString& paramName)
{
    const QString name = kLockPrefix + paramName;
    // Looks at direct children only, so a lock taken through a transaction is not found through a
    // dataset that uses it.
    for (QObject* child : owner->children()) {
        if (child->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return child;
    }
    return nullptr;
}

// Ends a lock whose owner is a caller's transaction when that transaction ends.
class TransactionLockWatcher : public QObject, public IFbTransactionUser
{
public:
    // Being a child of the holder, the watcher is deleted with it, so m_holder cannot outlive its
    // target and nobody has to keep a pointer to the watcher.
    TransactionLockWatcher(TFbTransaction* owner, TFbQuery* holder)
        : QObject(holder), m_owner(owner), m_holder(holder)
    {
        m_owner->addUser(this);
    }
    ~TransactionLockWatcher() override
    {
        // The guarded pointer turns null if the owner is destroyed first; otherwise the
        // transaction must forget this user before it disappears.
        if (m_owner)
            m_owner->removeUser(this);
    }
    void transactionEnding() override
    {
        // Only the lock's transaction ends here. The holder stays under the owner with its name,
        // and the next LockParam or UnLockparam for that name deletes it.
        m_holder->close();
        TFbTransaction* tr = m_holder->transaction();
        if (tr && tr->inTransaction()) {
            try {
                tr->rollback();
            } catch (const Exception&) {
                // The lock goes with the attachment.
            }
        }
    }

private:
    QPointer<TFbTransaction> m_owner;
    TFbQuery* m_holder;
};

} // namespace

void TDBUnify::SetSQL(QObject* component, const QString& sqlText)
{
    TFbDataSet* ds = nullptr;
    TFbQuery* q = statementOf(component, QStringLiteral("SetSQL"), &ds);
    if (ds)
        ds->SetSQL(sqlText);
    else
        q->setSQL(sqlText);
}

void TDBUnify::AddSQL(QObject* component, const QString& sqlText)
{
    TFbDataSet* ds = nullptr;
    TFbQuery* q = statementOf(component, QStringLiteral("AddSQL"), &ds);
    if (ds)
        ds->AddSQL(sqlText);
    else
        q->addSQL(sqlText);
}

QString TDBUnify::GetSQL(QObject* component)
{
    return statementOf(component, QStringLiteral("GetSQL"))->sql();
}

void TDBUnify::SetParamValues(QObject* component, const QVariantList& paramValues)
{
    FibSetParamValues(statementOf(component, QStringLiteral("SetParamValues")), {}, paramValues);
}

void TDBUnify::SetParamValues(QObject* component, const QStringList& paramNames, const QVariantList& paramValues)
{
    FibSetParamValues(statementOf(component, QStringLiteral("SetParamValues")), paramNames, paramValues);
}

void TDBUnify::StartTransaction(QObject* component)
{
    transactionOf(component, QStringLiteral("StartTransaction"), QStringLiteral("TDM.StartTransaction"))->start();
}

void TDBUnify::Commit(QObject* component)
{
    transactionOf(component, QStringLiteral("Commit"), QStringLiteral("Commit"))->commit();
}

void TDBUnify::Rollback(QObject* component)
{
    transactionOf(component, QStringLiteral("Rollback"), QStringLiteral("Rollback"))->rollback();
}

void TDBUnify::CloseDataSet(QObject* component)
{
    TFbDataSet* ds = nullptr;
    TFbQuery* q = statementOf(component, QStringLiteral("CloseDataSet"), &ds);
    if (ds)
        ds->Close();
    else
        q->close();
}

QVariant TDBUnify::ExecSQL(QObject* component)
{
    return ExecSQL(component, QStringList(), QVariantList());
}

QVariant TDBUnify::ExecSQL(QObject* component, const QVariantList& paramValues)
{
    return ExecSQL(component, QStringList(), paramValues);
}

// A dataset is opened with the new parameters and yields an empty QVariant. A statement yields the
// first column of its first row, so a "select count(*)" that counts 5 rows returns 5; with no
// columns or no rows the result is empty too. The statement is not closed after the read;
// CloseDataSet does that.
QVariant TDBUnify::ExecSQL(QObject* component, const QStringList& paramNames, const QVariantList& paramValues)
{
    TFbDataSet* ds = nullptr;
    TFbQuery* q = statementOf(component, QStringLiteral("ExecSQL"), &ds);
    if (ds)
        ds->Close();
    // Runs for both kinds, before the parameters change, so the new values never meet a cursor
    // still open from the last run.
    q->close();
    FibSetParamValues(q, paramNames, paramValues);
    if (ds) {
        ds->ExecQuery();
        return QVariant();
    }
    q->execute();
    if (q->fieldCount() > 0 && !q->eof())
        return q->value(0);
    return QVariant();
}

QVariant TDBUnify::ExecSQL(const QString& sqlText, TFbTransaction* transaction)
{
    return ExecSQL(sqlText, QStringList(), QVariantList(), transaction);
}

QVariant TDBUnify::ExecSQL(const QString& sqlText, const QVariantList& paramValues, TFbTransaction* transaction)
{
    return ExecSQL(sqlText, QStringList(), paramValues, transaction);
}

QVariant TDBUnify::ExecSQL(const QString& sqlText, const QStringList& paramNames,
                           const QVariantList& paramValues, TFbTransaction* transaction)
{
    if (!transaction)
        throw Exception(QStringLiteral("Не указана транзакция в ExecSQL"));
    return FibExecSQLTr(sqlText, paramNames, paramValues, transaction);
}

QObject* TDBUnify::GetTransaction(QObject* component)
{
    if (!component)
        throw Exception(QStringLiteral("Не указана компонента в GetTransaction "));
    return transactionOf(component, QStringLiteral("GetTransaction"), QStringLiteral("GetTransaction"));
}

// True means the row is now locked through this owner. A second call with the same owner and name
// returns False while the first lock lives, so calls do not nest and one UnLockparam releases it.
bool TDBUnify::LockParam(QObject* owner, const QString& paramName)
{
    if (!owner)
        throw Exception(QStringLiteral("Не указана компонента в LockParam"));
    if (!ObjectOfClasses(owner, {&TFbDatabase::staticMetaObject, &TFbTransaction::staticMetaObject,
                                 &TFbQuery::staticMetaObject, &TFbDataSet::staticMetaObject}))
        unsupported(owner, QStringLiteral("LockParam"));
    if (QObject* holder = findHolder(owner, paramName)) {
        // Held through this owner, unless its transaction ended with a lost connection.
        auto* q = qobject_cast<TFbQuery*>(holder);
        if (q && q->transaction() && q->transaction()->inTransaction())
            return false;
        delete holder;
    }
    TFbDatabase* db = FibGetDatabase(owner);
    if (!db)
        throw Exception(QStringLiteral("У компоненты не указана база данных (LockParam)"));

    // The lock has a transaction of its own, so taking it never ends the caller's work.
    auto* holder = new TFbQuery(nullptr, owner);
    // The transaction is a child of the holder, so deleting the holder frees both on every path
    // below.
    auto* tr = new TFbTransaction(db, holder);
    tr->setParams(true, false, false);
    holder->setTransaction(tr);
    try {
        tr->start();
        holder->setSQL(QStringLiteral("select id from lockers where name = :name"));
        holder->setParam(0, paramName);
        holder->execute();
        if (holder->eof()) {
            holder->close();
            FibExecSQLTr(QStringLiteral("insert into lockers (name) values (:name)"),
                         {QStringLiteral("name")}, {paramName}, tr);
            // The new row must be committed before it can serve as a lock, since other
            // transactions do not see an uncommitted one. The commit ends the transaction, hence
            // the second start before the locking select.
            tr->commit();
            tr->start();
        }
        holder->close();
        holder->setObjectName(kLockPrefix + paramName);
        holder->setSQL(QStringLiteral("select id from lockers where name = :name  with lock "));
        holder->setParam(0, paramName);
        holder->execute();
        // The row can vanish between the check and the lock, for instance through UnLockparam with
        // deleteParam elsewhere. The exception is caught just below, and with the transaction
        // still open the caller gets False.
        if (holder->eof())
            throw Exception(QStringLiteral("Строка блокировки удалена"));
        // Other kinds of owner need no watcher: their lock lasts until UnLockparam or until the
        // owner deletes its children.
        if (auto* ownerTr = qobject_cast<TFbTransaction*>(owner))
            new TransactionLockWatcher(ownerTr, holder);
        return true;
    } catch (const Exception&) {
        // Busy elsewhere (or no lock table): False. A connection that cannot even end the
        // transaction reports its error.
        if (!tr->inTransaction()) {
            delete holder;
            throw;
        }
        try {
            tr->rollback();
        } catch (const Exception&) {
            delete holder;
            // Rethrows the rollback's error, not the one that led here.
            throw;
        }
        delete holder;
        return false;
    }
}

// Does nothing without an owner or a holder, so a repeated call is harmless.
void TDBUnify::UnLockparam(QObject* owner, const QString& paramName, bool deleteParam)
{
    if (!owner)
        return;
    QObject* holder = findHolder(owner, paramName);
    if (!holder)
        return;
    if (auto* q = qobject_cast<TFbQuery*>(holder)) {
        q->close();
        TFbTransaction* tr = q->transaction();
        try {
            if (tr && tr->inTransaction()) {
                if (deleteParam) {
                    // The delete runs in the transaction that holds the row lock; from another one
                    // it would collide with that lock. The commit then removes the row and
                    // releases the lock together, and a later LockParam inserts the row again.
                    FibExecSQLTr(QStringLiteral("delete from lockers where name = :name"),
                                 {QStringLiteral("name")}, {paramName}, tr);
                }
                tr->commit();
            }
        } catch (const Exception&) {
            // Dropped: the lock ends with its transaction when the holder goes.
        }
    }
    delete holder;
}

bool SupportsDMInterface(QObject* component)
{
    return component && qobject_cast<IDMInterface*>(component);
}

IDMInterface* FindDMInterface() { return FindScreenDataModule<IDMInterface>(); }

bool GetDMFibInterface(QObject* obj, IDMFibInterface*& intf)
{
    // The output is overwritten on failure as well, so no earlier pointer is left in it.
    intf = obj ? qobject_cast<IDMFibInterface*>(obj) : nullptr;
    return intf != nullptr;
}

IDMFibInterface* FindDMFibInterface() { return FindScreenDataModule<IDMFibInterface>(); }
