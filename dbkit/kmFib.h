// Firebird query routines: one SQL statement with parameters run on a transaction (the caller's)
// or on a database (a temporary transaction), giving a single value, the first row, the first
// column or the whole result; creation of transactions and statements with the standard settings;
// parameter filling by name or by position. The UIB-named forms of kmUIB.h are the same routines.
//
// Calling rules: a transaction that was running when a routine was called is never ended by it;
// a transaction the routine started is committed at the end and rolled back on failure.
#ifndef DBKIT_KMFIB_H
#define DBKIT_KMFIB_H

#include "dbkit/FbDataSet.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"

#include <QStringList>
#include <QVariant>
#include <QVariantList>

// The pack-era names of the layer's classes, for user scripts and callers written against them;
// our own code names the TFb classes.
using TpFIBDatabase = TFbDatabase;
using TpFIBTransaction = TFbTransaction;
using TpFIBQuery = TFbQuery;
using TFIBDatabase = TFbDatabase;
using TFIBTransaction = TFbTransaction;
using TFIBQuery = TFbQuery;
using TpFIBDataSet = TFbDataSet;
using TFIBDataSet = TFbDataSet;

class TClientDataSet;

// The standard settings: write or read, snapshot or read committed with record versions, wait or
// no wait.
void FibSetTransactionParams(TFbTransaction* transaction, bool write, bool snapshot, bool wait);

// Fills the parameters of a statement: by name when ParamNames is given (names the statement lacks
// are skipped), else by position. Null gives SQL NULL, a QIODevice* is loaded into a blob.
void FibSetParamValues(TFbQuery* query, const QStringList& paramNames, const QVariantList& paramValues);
void FibSetParamValues(TFbDataSet* dataSet, const QStringList& paramNames, const QVariantList& paramValues);

// Single value: the first field of the first row (or of the output of a procedure or RETURNING);
// Empty when there is none.
QVariant FIBQueryValue(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                       TFbTransaction* transaction);
QVariant FIBQueryValue(const QString& sql, const QVariantList& paramValues, TFbTransaction* transaction);
QVariant FIBQueryValue(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                       TFbDatabase* db);
QVariant FIBQueryValue(const QString& sql, const QVariantList& paramValues, TFbDatabase* db);
QVariant FibExecSQLTr(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                      TFbTransaction* transaction);
QVariant FibExecSQLTr(const QString& sql, const QVariantList& paramValues, TFbTransaction* transaction);
// The writing database forms: a temporary write transaction, committed.
QVariant FibExecSQL(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                    TFbDatabase* db);
QVariant FibExecSQL(const QString& sql, const QVariantList& paramValues, TFbDatabase* db);
QVariant FibExecSQLFRX(const QString& sql, const QVariantList& paramValues, TFbDatabase* db);

// The first row's fields; empty when there is no row.
QVariantList FIBQueryValues(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                            TFbTransaction* transaction);
QVariantList FIBQueryValues(const QString& sql, const QVariantList& paramValues, TFbTransaction* transaction);
QVariantList FIBQueryValues(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                            TFbDatabase* db);
QVariantList FIBQueryValues(const QString& sql, const QVariantList& paramValues, TFbDatabase* db);

// Every row's first field.
QVariantList FIBQueryValuesRows(const QString& sql, const QStringList& paramNames,
                                const QVariantList& paramValues, TFbTransaction* transaction);
QVariantList FIBQueryValuesRows(const QString& sql, const QVariantList& paramValues, TFbTransaction* transaction);
QVariantList FIBQueryValuesRows(const QString& sql, const QStringList& paramNames,
                                const QVariantList& paramValues, TFbDatabase* db);
QVariantList FIBQueryValuesRows(const QString& sql, const QVariantList& paramValues, TFbDatabase* db);

// The whole result as a two-dimensional array: a QVariantList of fields, each a QVariantList of
// the rows' values ([field][row]); Empty when there is no row.
QVariant FIBQueryValues2D(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                          TFbTransaction* transaction);
QVariant FIBQueryValues2D(const QString& sql, const QVariantList& paramValues, TFbTransaction* transaction);
QVariant FIBQueryValues2D(const QString& sql, const QStringList& paramNames, const QVariantList& paramValues,
                          TFbDatabase* db);
QVariant FIBQueryValues2D(const QString& sql, const QVariantList& paramValues, TFbDatabase* db);

// The whole result into a client dataset: its fields are made from the result columns (see
// FibQueryToClientDataSet) and it holds every row, positioned on the first.
void FIBReadQuery(TClientDataSet* destination, const QString& sql, const QStringList& paramNames,
                  const QVariantList& paramValues, TFbTransaction* transaction);
void FIBReadQuery(TClientDataSet* destination, const QString& sql, const QVariantList& paramValues,
                  TFbTransaction* transaction);
void FIBReadQuery(TClientDataSet* destination, const QString& sql, const QStringList& paramNames,
                  const QVariantList& paramValues, TFbDatabase* db);
void FIBReadQuery(TClientDataSet* destination, const QString& sql, const QVariantList& paramValues,
                  TFbDatabase* db);
// Copies the rows of a statement (executed here when it is not open) into a client dataset whose
// fields are made anew: text as strings, DOUBLE/FLOAT and scaled SMALLINT/INTEGER as floats,
// BIGINT as a float, NUMERIC(18,1..4) as BCD, TIMESTAMP as date-time, text blobs as memos ...
// The destination's after-scroll handler runs once at the end, not per row.
void FibQueryToClientDataSet(TClientDataSet* destination, TFbQuery* query);

// A transaction with the standard settings (no wait) on DB, else on the database of Owner; owned
// by Owner (nullptr: the caller frees it).
TFbTransaction* FibCreateTransaction(QObject* owner, TFbDatabase* db, bool write, bool snapshot);
// A statement on Transaction, owned by Owner.
TFbQuery* FibCreateQuery(QObject* owner, TFbTransaction* transaction);
// A statement owned by Owner: on Owner itself when it is a transaction, else on a new transaction
// of DB (or Owner's database) that the statement owns.
TFbQuery* FibCreateQuery(QObject* owner, TFbDatabase* db, bool write, bool snapshot);
// On TransactionOrOwner when it is a transaction, else as above with the owner's database.
TFbQuery* FibCreateQuery(QObject* transactionOrOwner, bool write, bool snapshot);
// A dataset on Transaction, owned by Owner (datasets here never write back: no update transaction).
TFbDataSet* FibCreateDataSet(QObject* owner, TFbTransaction* transaction,
                             TFbTransaction* updateTransaction = nullptr);
// A dataset owned by Owner: on Owner when it is a transaction, else on a new transaction of DB
// (or of Owner's database) that the dataset owns.
TFbDataSet* FibCreateDataSet(QObject* owner, TFbDatabase* db, bool write, bool snapshot);
TFbDataSet* FibCreateDataSet(QObject* transactionOrOwner, bool write, bool snapshot);
// The database of a component: a database itself, a transaction's, a statement's, a dataset's;
// else Default.
TFbDatabase* FibGetDatabase(QObject* component, TFbDatabase* defaultDb = nullptr);

namespace kmfib {
// The parameter filling with the unit name that its messages carry.
void SetParamValues(TFbQuery* query, const QStringList& paramNames, const QVariantList& paramValues,
                    const QString& unitName);
} // namespace kmfib

#include "dbkit/kmFibMeta.h"

#endif // DBKIT_KMFIB_H
