// The UIB-named forms of the Firebird routines: the same layer and the same routines as kmFib.h
// under the names that UIB-era code and user scripts call.
#ifndef DBKIT_KMUIB_H
#define DBKIT_KMUIB_H

#include "dbkit/kmDB.h"
#include "dbkit/kmFib.h"

// The UIB-era names of the layer's classes, for user scripts and callers written against them;
// our own code names the TFb classes.
using TUIBDataBase = TFbDatabase;
using TUIBTransaction = TFbTransaction;
using TUIBQuery = TFbQuery;
using TUIBStatement = TFbQuery;
using TUIBDataSet = TFbDataSet;

inline void UIBSetTransactionParams(TFbTransaction* transaction, bool write, bool snapshot, bool wait)
{
    FibSetTransactionParams(transaction, write, snapshot, wait);
}

inline void UIBSetParamValues(TFbQuery* query, const QStringList& paramNames, const QVariantList& paramValues)
{
    kmfib::SetParamValues(query, paramNames, paramValues, QStringLiteral("kmUIB"));
}

// Parameters always travel in the connection's character set here: nothing to do.
inline void UIBSetParamsCharacterSet(QObject*) {}

inline QVariant UIBQueryValue(const QString& sql, const QStringList& n, const QVariantList& v, TFbTransaction* tr)
{ return FIBQueryValue(sql, n, v, tr); }
inline QVariant UIBQueryValue(const QString& sql, const QVariantList& v, TFbTransaction* tr)
{ return FIBQueryValue(sql, v, tr); }
inline QVariant UIBQueryValue(const QString& sql, const QStringList& n, const QVariantList& v, TFbDatabase* db)
{ return FIBQueryValue(sql, n, v, db); }
inline QVariant UIBQueryValue(const QString& sql, const QVariantList& v, TFbDatabase* db)
{ return FIBQueryValue(sql, v, db); }
inline QVariant UIBQueryValue(const QString& sql, TFbDatabase* db)
{ return FIBQueryValue(sql, QVariantList(), db); }
inline QVariant UIBExecSQLTr(const QString& sql, const QStringList& n, const QVariantList& v, TFbTransaction* tr)
{ return FibExecSQLTr(sql, n, v, tr); }
inline QVariant UIBExecSQLTr(const QString& sql, const QVariantList& v, TFbTransaction* tr)
{ return FibExecSQLTr(sql, v, tr); }
inline QVariant UIBExecSQL(const QString& sql, const QStringList& n, const QVariantList& v, TFbDatabase* db)
{ return FibExecSQL(sql, n, v, db); }
inline QVariant UIBExecSQL(const QString& sql, const QVariantList& v, TFbDatabase* db)
{ return FibExecSQL(sql, v, db); }

inline QVariantList UIBQueryValues(const QString& sql, const QStringList& n, const QVariantList& v, TFbTransaction* tr)
{ return FIBQueryValues(sql, n, v, tr); }
inline QVariantList UIBQueryValues(const QString& sql, const QVariantList& v, TFbTransaction* tr)
{ return FIBQueryValues(sql, v, tr); }
inline QVariantList UIBQueryValues(const QString& sql, const QStringList& n, const QVariantList& v, TFbDatabase* db)
{ return FIBQueryValues(sql, n, v, db); }

inline QVariantList UIBQueryValuesRows(const QString& sql, const QStringList& n, const QVariantList& v,
                                       TFbTransaction* tr)
{ return FIBQueryValuesRows(sql, n, v, tr); }
inline QVariantList UIBQueryValuesRows(const QString& sql, const QVariantList& v, TFbTransaction* tr)
{ return FIBQueryValuesRows(sql, v, tr); }
inline QVariantList UIBQueryValuesRows(const QString& sql, const QStringList& n, const QVariantList& v,
                                       TFbDatabase* db)
{ return FIBQueryValuesRows(sql, n, v, db); }

inline QVariant UIBQueryValues2D(const QString& sql, const QStringList& n, const QVariantList& v, TFbTransaction* tr)
{ return FIBQueryValues2D(sql, n, v, tr); }
inline QVariant UIBQueryValues2D(const QString& sql, const QVariantList& v, TFbTransaction* tr)
{ return FIBQueryValues2D(sql, v, tr); }
inline QVariant UIBQueryValues2D(const QString& sql, const QStringList& n, const QVariantList& v, TFbDatabase* db)
{ return FIBQueryValues2D(sql, n, v, db); }
inline QVariant UIBQueryValues2D(const QString& sql, const QVariantList& v, TFbDatabase* db)
{ return FIBQueryValues2D(sql, v, db); }

// A transaction owned by Owner, or (DB, Write, Snapshot) owned by the database. UIB-style: a write
// transaction rolls back when it ends unfinished.
inline TFbTransaction* UIBCreateTransaction(QObject* owner, TFbDatabase* db, bool write, bool snapshot)
{ return FibCreateTransaction(owner, db, write, snapshot); }
inline TFbTransaction* UIBCreateTransaction(TFbDatabase* db, bool write, bool snapshot)
{ return FibCreateTransaction(db, db, write, snapshot); }
inline TFbQuery* UIBCreateQuery(QObject* owner, TFbTransaction* tr) { return FibCreateQuery(owner, tr); }
inline TFbQuery* UIBCreateQuery(QObject* owner, TFbDatabase* db, bool write, bool snapshot)
{ return FibCreateQuery(owner, db, write, snapshot); }
inline TFbQuery* UIBCreateQuery(QObject* transactionOrOwner, bool write, bool snapshot)
{ return FibCreateQuery(transactionOrOwner, write, snapshot); }
inline TFbDataSet* UIBCreateDataSet(QObject* owner, TFbTransaction* tr) { return FibCreateDataSet(owner, tr); }
inline TFbDataSet* UIBCreateDataSet(QObject* owner, TFbDatabase* db, bool write, bool snapshot)
{ return FibCreateDataSet(owner, db, write, snapshot); }
inline TFbDataSet* UIBCreateDataSet(QObject* transactionOrOwner, bool write, bool snapshot)
{ return FibCreateDataSet(transactionOrOwner, write, snapshot); }
inline void UIBSetParamValues(TFbDataSet* dataSet, const QStringList& paramNames, const QVariantList& paramValues)
{ UIBSetParamValues(dataSet->Query(), paramNames, paramValues); }

// The whole result into a client dataset with the dataset's own field types (BIGINT as a
// 64-bit integer, NUMERIC up to 4 decimals as BCD ...).
void UIBReadQuery(TClientDataSet* destination, const QString& sql, const QStringList& paramNames,
                  const QVariantList& paramValues, TFbTransaction* transaction);
void UIBReadQuery(TClientDataSet* destination, const QString& sql, const QVariantList& paramValues,
                  TFbTransaction* transaction);
void UIBReadQuery(TClientDataSet* destination, const QString& sql, const QStringList& paramNames,
                  const QVariantList& paramValues, TFbDatabase* db);
// Every row of an open dataset (fetched to the end) into a client dataset.
void UIBCopyToClientDataSet(TClientDataSet* destination, TFbDataSet* dataSet);

inline TFbDatabase* UIBGetDatabase(QObject* component, TFbDatabase* defaultDb = nullptr)
{ return FibGetDatabase(component, defaultDb); }

inline void UIBFreeConnections(TFbDatabase* db, bool all) { FibFreeConnections(db, all); }
inline void UIBFreeConnections(TFbDatabase* db, const QList<qint64>& ids) { FibFreeConnections(db, ids); }
inline int UIBGetOtherConnectionsCount(TFbDatabase* db) { return FibGetOtherConnectionsCount(db); }
// WithSystem is not used: system tables are never counted.
inline bool UIBTableExists(TFbDatabase* db, const QString& tableName, bool = false)
{ return FibTableExists(db, tableName, false); }
inline bool UIBIsProcedure(TFbDatabase* db, const QString& procName) { return FibIsProcedure(db, procName); }

inline ProcParamsARR UIBGetProcParameters(TFbDatabase* db, const QString& procName, bool input)
{ return FibGetProcParameters(db, procName, input); }
inline TableFieldARR UIBGetFields(TFbDatabase* db, const QString& tableName) { return FibGetFields(db, tableName); }
inline TableFieldREC UIBGetField(TFbDatabase* db, const QString& tableName, const QString& fieldName)
{ return FibGetField(db, tableName, fieldName); }
inline QString UIBGetFieldsSQL(TFbDatabase* db, const QString& sourceName, const QStringList& includeFields,
                               const QStringList& excludeFields, const QString& sourceAliasName,
                               const QString& destinationAliasName, bool quote)
{ return FibGetFieldsSQL(db, sourceName, includeFields, excludeFields, sourceAliasName, destinationAliasName, quote); }

// Context variables: on a transaction (or a statement's) in that transaction; on a database in a
// transaction of its own. Without a component the read gives Empty and the write does nothing.
QVariant UIBGetContextVariable(QObject* component, TContextSpace space, const QString& varName);
// An empty value removes the variable.
void UIBSetContextVariable(QObject* component, TContextSpace space, const QString& varName,
                           const QString& varValue);

// The prepared-statement cache over statements, on a shared read transaction (read committed,
// record versions, no wait) unless a transaction is given.
class TUIBPreparedQ : public TPreparedSQL<TFbQuery, TFbDatabase, TFbTransaction>
{
public:
    TUIBPreparedQ(QObject* owner, TFbDatabase* db);
    TUIBPreparedQ(QObject* owner, TFbTransaction* tr);

protected:
    TFbQuery* GetNewItem(const QString& sql) override;
    TFbTransaction* GetNewTR(TFbDatabase* db, bool write, bool snapshot) override;
    // Commits the shared transaction when it runs; a failing commit is rolled back and dropped.
    void CommitTR() override;
};

// The same cache over datasets (closing one keeps the shared transaction running).
class TUIBPreparedDS : public TPreparedSQL<TFbDataSet, TFbDatabase, TFbTransaction>
{
public:
    TUIBPreparedDS(QObject* owner, TFbDatabase* db);
    TUIBPreparedDS(QObject* owner, TFbTransaction* tr);

protected:
    TFbDataSet* GetNewItem(const QString& sql) override;
    TFbTransaction* GetNewTR(TFbDatabase* db, bool write, bool snapshot) override;
    void CommitTR() override;
};

#endif // DBKIT_KMUIB_H
