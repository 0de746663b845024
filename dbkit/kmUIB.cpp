#include "dbkit/kmUIB.h"

#include "core/Exception.h"
#include "core/Variants.h"

namespace {

const QString kGetSql = QStringLiteral("select rdb$get_context(:NameSpace,:VarName) from rdb$database");
const QString kSetSql = QStringLiteral("select rdb$set_context(:NameSpace,:VarName,:VarValue) from rdb$database");

// The transaction of a statement, else its database; both missing is an error naming the routine.
void resolveStatement(TFbQuery* q, const QString& routine, TFbTransaction*& tr, TFbDatabase*& db)
{
    tr = q->transaction();
    db = tr ? nullptr : q->database();
    if (!tr && !db) {
        throw Exception(QStringLiteral("В компоненте DBComponent(TUIBQuery) не указана транзакция или база (%1)")
                            .arg(routine));
    }
}

void resolveDataSet(TFbDataSet* ds, const QString& routine, TFbTransaction*& tr, TFbDatabase*& db)
{
    tr = ds->Transaction();
    db = tr ? nullptr : ds->Database();
    if (!tr && !db) {
        throw Exception(QStringLiteral("В компоненте DBComponent(TUIBDataset) не указана транзакция или база (%1)")
                            .arg(routine));
    }
}

} // namespace

QVariant UIBGetContextVariable(QObject* component, TContextSpace space, const QString& varName)
{
    const QVariantList values{ContextSpaceName(space), varName};
    TFbTransaction* tr = qobject_cast<TFbTransaction*>(component);
    TFbDatabase* db = qobject_cast<TFbDatabase*>(component);
    if (auto* q = qobject_cast<TFbQuery*>(component))
        resolveStatement(q, QStringLiteral("GetContextVariable"), tr, db);
    if (auto* ds = qobject_cast<TFbDataSet*>(component))
        resolveDataSet(ds, QStringLiteral("GetContextVariable"), tr, db);
    if (tr)
        return UIBQueryValue(kGetSql, values, tr);
    if (db)
        return UIBQueryValue(kGetSql, values, db);
    return QVariant();
}

void UIBSetContextVariable(QObject* component, TContextSpace space, const QString& varName,
                           const QString& varValue)
{
    const QVariantList values{ContextSpaceName(space), varName,
                              varValue.isEmpty() ? VarNull() : QVariant(varValue)};
    TFbTransaction* tr = qobject_cast<TFbTransaction*>(component);
    TFbDatabase* db = qobject_cast<TFbDatabase*>(component);
    if (auto* q = qobject_cast<TFbQuery*>(component))
        resolveStatement(q, QStringLiteral("SetContextVariable"), tr, db);
    if (auto* ds = qobject_cast<TFbDataSet*>(component))
        resolveDataSet(ds, QStringLiteral("SetContextVariable"), tr, db);
    if (tr)
        UIBExecSQLTr(kSetSql, values, tr);
    else if (db)
        UIBExecSQL(kSetSql, values, db);
}

TUIBPreparedQ::TUIBPreparedQ(QObject* owner, TFbDatabase* db) : TPreparedSQL(owner, nullptr)
{
    SetTR(GetNewTR(db, false, false));
}

TUIBPreparedQ::TUIBPreparedQ(QObject* owner, TFbTransaction* tr) : TPreparedSQL(owner, tr) {}

TFbQuery* TUIBPreparedQ::GetNewItem(const QString& sql)
{
    TFbQuery* q = UIBCreateQuery(this, m_tr.data());
    q->setSQL(sql);
    return q;
}

TFbTransaction* TUIBPreparedQ::GetNewTR(TFbDatabase* db, bool write, bool snapshot)
{
    return UIBCreateTransaction(this, db, write, snapshot);
}

namespace {

// Commits a cache's shared transaction when it runs; a failing commit is rolled back and dropped.
void commitShared(TFbTransaction* tr)
{
    if (!tr || !tr->inTransaction())
        return;
    try {
        tr->commit();
    } catch (const Exception&) {
        if (tr->inTransaction()) {
            try {
                tr->rollback();
            } catch (const Exception&) {
                // The next tick tries again.
            }
        }
    }
}

} // namespace

void TUIBPreparedQ::CommitTR() { commitShared(m_tr.data()); }

TUIBPreparedDS::TUIBPreparedDS(QObject* owner, TFbDatabase* db) : TPreparedSQL(owner, nullptr)
{
    SetTR(GetNewTR(db, false, false));
}

TUIBPreparedDS::TUIBPreparedDS(QObject* owner, TFbTransaction* tr) : TPreparedSQL(owner, tr) {}

TFbDataSet* TUIBPreparedDS::GetNewItem(const QString& sql)
{
    TFbDataSet* ds = UIBCreateDataSet(this, m_tr.data());
    ds->SetSQL(sql);
    return ds;
}

TFbTransaction* TUIBPreparedDS::GetNewTR(TFbDatabase* db, bool write, bool snapshot)
{
    return UIBCreateTransaction(this, db, write, snapshot);
}

void TUIBPreparedDS::CommitTR() { commitShared(m_tr.data()); }
