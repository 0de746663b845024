/*
 * Runs SQL text with named parameters and hands back one value, one row, the first column of the
 * rows, a two-dimensional result, or a filled client dataset. Forms without a transaction take the
 * engine connection and reuse a prepared statement where that connection has a pool; forms with
 * one run inside the caller's transaction, and most of them fall back to a transaction of their
 * own when given nullptr. These paths meet in runOn or PooledRead, which bind, execute, read the
 * shape and close, in that order. The creation methods at the end only build transactions, queries
 * and datasets on the connection chosen by a flag or by DefaultEngineType.
 */
#include "datamodule/DBMainUnitQuery.h"

#include "core/Exception.h"
#include "core/Variants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmUIB.h"
#include "platform/dataset/ClientDataSet.h"

namespace {

bool isSelect(TFbQuery* q)
{
    const TFbStatementType type = q->statementType();
    return type == TFbStatementType::Select || type == TFbStatementType::SelectForUpdate;
}

// One result shape read from an executed statement.
template <class Shape>
QVariant readShape(Shape shape, TFbQuery& q)
{
    using S = Shape;
    // The rows come from the open cursor, so this must run after execute and before close. The
    // enum arrives as a template parameter, so the free helpers need not name its type.
    switch (shape) {
    case S::Value:
        // No row and no column both give Null, so a caller cannot tell an empty result from a Null
        // stored in the first column.
        if (q.eof() || q.fieldCount() == 0)
            return VarNull();
        return q.value(0);
    case S::Values:
        return q.eof() ? QVariant(QVariantList()) : QVariant(q.row());
    // Keeps only the first column of each row: rows (1, A) and (2, B) give the list 1, 2. No rows
    // give an empty list.
    case S::Rows: {
        QVariantList out;
        while (!q.eof()) {
            out << q.value(0);
            q.next();
        }
        return out;
    }
    case S::D2:
        return q.eof() ? VarNull() : QVariant(q.restAsColumns());
    }
    return {};
}

void setParams(TFbQuery* q, const QStringList& names, const QVariantList& values)
{
    // A pooled query still carries the values of its previous call, so they are cleared before the
    // new ones are bound.
    q->clearParams();
    kmfib::SetParamValues(q, names, values, QStringLiteral("kmUIB"));
}

// Runs a statement of any kind in a transaction and reads the shape (a transaction that was not
// running is started here, committed at the end and rolled back on failure).
template <class Shape>
QVariant runOn(Shape shape, const QString& sql, const QStringList& names, const QVariantList& values,
               TFbTransaction* tr)
{
    // True only when this call started the transaction. A transaction the caller already had
    // running is neither committed nor rolled back here, so its earlier work stays in the caller's
    // hands.
    const bool started = tr->ensureStarted();
    try {
        TFbQuery q(tr);
        q.setSQL(sql);
        setParams(&q, names, values);
        q.execute();
        QVariant result = readShape(shape, q);
        q.close();
        if (started)
            tr->commit();
        return result;
    } catch (...) {
        // The query was local to the try block and is already destroyed here, so no statement is
        // open during the rollback. The inTransaction test covers a failure after the transaction
        // has ended.
        if (started && tr->inTransaction()) {
            try {
                tr->rollback();
            } catch (...) {
                // The first error is the one to report.
            }
        }
        throw;
    }
}

// The transaction is local and new, so runOn starts it and also ends it: the work is committed
// before the result is returned, for reads as well as writes.
template <class Shape>
QVariant runFresh(Shape shape, const QString& sql, const QStringList& names, const QVariantList& values,
                  TFbDatabase* db, bool write)
{
    TFbTransaction tr(db);
    tr.setParams(write, false, false);
    return runOn(shape, sql, names, values, &tr);
}

// A statement text that only reads (a select, or one with a common table expression).
bool looksLikeSelect(const QString& sql)
{
    // Seven characters are enough for both prefixes: "  SELECT ID" becomes "select " and matches.
    // A text that opens with a comment or with EXECUTE BLOCK does not match and so gets a write
    // transaction, where a select still returns its rows.
    const QString head = sql.trimmed().left(7).toLower();
    return head.startsWith(QLatin1String("select")) || head.startsWith(QLatin1String("with"));
}

// A variant that holds no list, Null included, becomes an empty list.
QVariantList asList(const QVariant& v) { return v.toList(); }

} // namespace

TDMQueries::TDMQueries(IDMConnections& Connections) : FConnections(Connections) {}


// ---- Pack-neutral forms -------------------------------------------------------------------------

QVariant TDMQueries::PooledRead(TShape Shape, TUIBPreparedQ& Pool, TFbDatabase* DB, const QString& SQL,
                                const QStringList& ParamNames, const QVariantList& ParamValues)
{
    TFbQuery* q = Pool.Get(SQL);
    // A statement that writes cannot run on the pool's read-only transaction: it gets a write
    // transaction of its own, committed.
    if (!isSelect(q))
        return runFresh(Shape, SQL, ParamNames, ParamValues, DB, true);
    // The pool's transaction is started on demand and left running, so later reads can share it.
    // The query belongs to the pool and is closed on success and on failure alike, which leaves it
    // ready for the next call with the same SQL.
    try {
        Pool.Transaction()->ensureStarted();
        setParams(q, ParamNames, ParamValues);
        q->execute();
        QVariant result = readShape(Shape, *q);
        q->close();
        return result;
    } catch (...) {
        q->close();
        throw;
    }
}

QVariant TDMQueries::NeutralRead(TShape Shape, const QString& SQL, const QStringList& ParamNames,
                                 const QVariantList& ParamValues)
{
    // The pool is looked up for this very connection, so the statement and the fallback
    // transaction cannot end up on different ones. With a pool the prepared statement's type
    // decides between reading and writing; without one the text has to decide.
    TFbDatabase* db = FConnections.EngineDB();
    return DMGuarded(FConnections, db, [&] {
        // UIBDB and a thread's own connection keep their statements prepared.
        if (TUIBPreparedQ* pool = FConnections.PreparedQ(db))
            return PooledRead(Shape, *pool, db, SQL, ParamNames, ParamValues);
        // FibDB: a fresh read transaction; a statement that writes gets a write transaction.
        return runFresh(Shape, SQL, ParamNames, ParamValues, db, !looksLikeSelect(SQL));
    });
}

QVariant TDMQueries::QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    return NeutralRead(TShape::Value, SQL, ParamNames, ParamValues);
}

QVariantList TDMQueries::QueryValues(const QString& SQL, const QStringList& ParamNames,
                                     const QVariantList& ParamValues)
{
    return asList(NeutralRead(TShape::Values, SQL, ParamNames, ParamValues));
}

QVariantList TDMQueries::QueryValuesRows(const QString& SQL, const QStringList& ParamNames,
                                         const QVariantList& ParamValues)
{
    return asList(NeutralRead(TShape::Rows, SQL, ParamNames, ParamValues));
}

QVariant TDMQueries::QueryValues2D(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    return NeutralRead(TShape::D2, SQL, ParamNames, ParamValues);
}

// Bypasses the pool and always uses a write transaction, committed before the return. An INSERT
// with RETURNING ID gives the new ID; a statement without a result row gives Null.
QVariant TDMQueries::ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
{
    TFbDatabase* db = FConnections.EngineDB();
    return DMGuarded(FConnections, db,
                     [&] { return runFresh(TShape::Value, SQL, ParamNames, ParamValues, db, true); });
}

void TDMQueries::ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                           const QVariantList& ParamValues)
{
    TFbDatabase* db = FConnections.EngineDB();
    DMGuarded(FConnections, db, [&] {
        TUIBPreparedDS* pool = FConnections.PreparedDS();
        // The dataset pool serves UIBDB alone; any other connection, or a missing pool, goes
        // through UIBReadQuery. Nothing here reroutes a statement that writes, so SQL is expected
        // to be a select.
        if (db == FConnections.UIBDB() && pool) {
            TFbDataSet* ds = pool->Get(SQL);
            try {
                pool->Transaction()->ensureStarted();
                setParams(ds->Query(), ParamNames, ParamValues);
                ds->Open();
                // The rows are copied while the dataset is open. It is closed on both paths
                // because the pool keeps it for the next call.
                UIBCopyToClientDataSet(Destination, ds);
                ds->Close();
            } catch (...) {
                ds->Close();
                throw;
            }
        } else {
            UIBReadQuery(Destination, SQL, ParamNames, ParamValues, db);
        }
        return 0;
    });
}

std::unique_ptr<TClientDataSet> TDMQueries::ReadQuery(const QString& SQL, const QStringList& ParamNames,
                                                      const QVariantList& ParamValues)
{
    // Created without an owner, so the returned pointer alone owns it, and it is freed if the read
    // throws.
    auto cds = std::make_unique<TClientDataSet>(nullptr);
    ReadQuery(cds.get(), SQL, ParamNames, ParamValues);
    return cds;
}

// ---- Forms with a transaction -------------------------------------------------------------------

QVariant TDMQueries::TrRead(TShape Shape, const QString& SQL, const QStringList& ParamNames,
                            const QVariantList& ParamValues, TFbTransaction* Tr)
{
    // Without a transaction the read gets a fresh read-only one on the module connection, whatever
    // the statement is; there is no switch to a write transaction as in NeutralRead.
    if (!Tr) {
        TFbDatabase* db = FConnections.ModuleDB(true);
        return DMGuarded(FConnections, db, [&] { return runFresh(Shape, SQL, ParamNames, ParamValues, db, false); });
    }
    return DMGuarded(FConnections, Tr->database(), [&] { return runOn(Shape, SQL, ParamNames, ParamValues, Tr); });
}

// Passing nullptr as Tr differs from calling the form without it: this one then reads on ModuleDB
// without the pool, the other on EngineDB.
QVariant TDMQueries::QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                                TFbTransaction* Tr)
{
    return TrRead(TShape::Value, SQL, ParamNames, ParamValues, Tr);
}

QVariantList TDMQueries::QueryValues(const QString& SQL, const QStringList& ParamNames,
                                     const QVariantList& ParamValues, TFbTransaction* Tr)
{
    return asList(TrRead(TShape::Values, SQL, ParamNames, ParamValues, Tr));
}

QVariantList TDMQueries::QueryValuesRows(const QString& SQL, const QStringList& ParamNames,
                                         const QVariantList& ParamValues, TFbTransaction* Tr)
{
    return asList(TrRead(TShape::Rows, SQL, ParamNames, ParamValues, Tr));
}

QVariant TDMQueries::QueryValues2D(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                                   TFbTransaction* Tr)
{
    return TrRead(TShape::D2, SQL, ParamNames, ParamValues, Tr);
}

QVariant TDMQueries::ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                             TFbTransaction* Tr)
{
    // Without Tr the change is committed before the return. With a running Tr it lasts only if the
    // caller commits; a Tr that was not running is started and committed by runOn.
    if (!Tr) {
        TFbDatabase* db = FConnections.ModuleDB(true);
        return DMGuarded(FConnections, db,
                         [&] { return runFresh(TShape::Value, SQL, ParamNames, ParamValues, db, true); });
    }
    return DMGuarded(FConnections, Tr->database(),
                     [&] { return runOn(TShape::Value, SQL, ParamNames, ParamValues, Tr); });
}

void TDMQueries::ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                           const QVariantList& ParamValues, TFbTransaction* Tr)
{
    // Unlike the other forms with a transaction, this one has no fallback. The test comes first
    // because Tr is dereferenced in the next statement.
    if (!Tr)
        throw Exception(QStringLiteral("Не указана транзакция в ReadQuery"));
    DMGuarded(FConnections, Tr->database(), [&] {
        UIBReadQuery(Destination, SQL, ParamNames, ParamValues, Tr);
        return 0;
    });
}

// ---- Creation -----------------------------------------------------------------------------------

TFbTransaction* TDMQueries::CreateTransaction(QObject* AOwner, bool Fib, bool Write, bool SnapShot)
{
    // Fib selects FibDB, otherwise UIBDB; the query and dataset forms below choose the same way.
    return FibCreateTransaction(AOwner, Fib ? FConnections.FibDB() : FConnections.UIBDB(), Write, SnapShot);
}

TFbQuery* TDMQueries::CreateQuery(QObject* AOwner, bool Fib, bool Write, bool Snapshot)
{
    return FibCreateQuery(AOwner, Fib ? FConnections.FibDB() : FConnections.UIBDB(), Write, Snapshot);
}

TFbDataSet* TDMQueries::CreateDataSet(QObject* AOwner, bool Fib, bool Write, bool Snapshot)
{
    return FibCreateDataSet(AOwner, Fib ? FConnections.FibDB() : FConnections.UIBDB(), Write, Snapshot);
}

TFbQuery* TDMQueries::CreateQuery(QObject* AOwner, TFbTransaction* Tr) { return FibCreateQuery(AOwner, Tr); }

TFbDataSet* TDMQueries::CreateDataSet(QObject* AOwner, TFbTransaction* Tr) { return FibCreateDataSet(AOwner, Tr); }

// Gives a read-only, non-snapshot dataset on the connection of the default engine. An engine type
// not listed throws before anything is created.
TDataSet* TDMQueries::CreateDataSet(QObject* AOwner)
{
    switch (DefaultEngineType.load()) {
    case enUIB:
        return CreateDataSet(AOwner, false, false, false);
    case enFibPlus:
        return CreateDataSet(AOwner, true, false, false);
    default:
        throw Exception(QStringLiteral("Данный тип движка не предусмотрен в CreateDataSet"));
    }
}

TDataSet* TDMQueries::CreateDataSet(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                                    QObject* AOwner)
{
    // The cast holds because each branch of CreateDataSet(AOwner) returns a TFbDataSet; a new
    // engine with another dataset class would break it.
    auto* ds = static_cast<TFbDataSet*>(CreateDataSet(AOwner));
    try {
        ds->SetSQL(SQL);
        setParams(ds->Query(), ParamNames, ParamValues);
    } catch (...) {
        // Deleted even when AOwner is set, otherwise a half-prepared dataset would stay with the
        // owner, or leak without one.
        delete ds;
        throw;
    }
    // The dataset is returned with its SQL and parameters set but not opened; that is left to the
    // caller.
    return ds;
}

// Only the SQL is set here: binding the parameters and executing are up to the caller. Write and
// Snapshot are passed on, whereas the dataset form above fixes both to false.
TFbQuery* TDMQueries::CreateQuery(const QString& SQL, bool Write, bool Snapshot, QObject* AOwner)
{
    TFbQuery* q = nullptr;
    switch (DefaultEngineType.load()) {
    case enUIB:
        q = CreateQuery(AOwner, false, Write, Snapshot);
        break;
    case enFibPlus:
        q = CreateQuery(AOwner, true, Write, Snapshot);
        break;
    default:
        throw Exception(QStringLiteral("Данный тип движка не предусмотрен в CreateQuery"));
    }
    q->setSQL(SQL);
    return q;
}
