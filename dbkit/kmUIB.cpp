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

} // namespace

QVariant UIBGetContextVariable(QObject* component, TContextSpace space, const QString& varName)
{
    const QVariantList values{ContextSpaceName(space), varName};
    TFbTransaction* tr = qobject_cast<TFbTransaction*>(component);
    TFbDatabase* db = qobject_cast<TFbDatabase*>(component);
    if (auto* q = qobject_cast<TFbQuery*>(component))
        resolveStatement(q, QStringLiteral("GetContextVariable"), tr, db);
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

void TUIBPreparedQ::CommitTR()
{
    if (!m_tr || !m_tr->inTransaction())
        return;
    try {
        m_tr->commit();
    } catch (const Exception&) {
        if (m_tr->inTransaction()) {
            try {
                m_tr->rollback();
            } catch (const Exception&) {
                // The next tick tries again.
            }
        }
    }
}
