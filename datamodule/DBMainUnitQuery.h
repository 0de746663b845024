// The query services of the data module: one statement with parameters giving a value, the first
// row, the first column or the whole result, a write, or a client dataset; and the creation of
// transactions, statements and datasets on the module's connections.
//
// The pack-neutral forms run on the connection of DefaultEngineType (the module's UIBDB reads
// through its shared statement cache; a statement that writes gets a write transaction of its own,
// committed). The forms with a transaction run on it (one that was not running is started,
// committed at the end and rolled back on failure); a null transaction runs in a fresh one of
// FibDB. Parameters go by name when names are given, else by position.
#ifndef DATAMODULE_DBMAINUNITQUERY_H
#define DATAMODULE_DBMAINUNITQUERY_H

#include "datamodule/DBMainUnitConnections.h"

#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

class QObject;
class TClientDataSet;
class TDataSet;
class TFbDataSet;
class TFbQuery;
class TFbTransaction;

class TDMQueries
{
public:
    explicit TDMQueries(IDMConnections& Connections);

    // ---- Pack-neutral forms
    // The first field of the first row; Null when there is none.
    QVariant QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues);
    // The first row's fields; empty without a row.
    QVariantList QueryValues(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues);
    // Every row's first field.
    QVariantList QueryValuesRows(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues);
    // [field][row]; Null without a row.
    QVariant QueryValues2D(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues);
    // In a write transaction of its own, committed; the first field of a result (RETURNING).
    QVariant ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues);
    // The whole result into Destination (its fields made anew).
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                   const QVariantList& ParamValues);
    // The whole result in a client dataset of the caller's.
    std::unique_ptr<TClientDataSet> ReadQuery(const QString& SQL, const QStringList& ParamNames,
                                              const QVariantList& ParamValues);

    // ---- Forms with a transaction (nullptr: a fresh one of FibDB; ReadQuery requires one)
    QVariant QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                        TFbTransaction* Tr);
    QVariantList QueryValues(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                             TFbTransaction* Tr);
    QVariantList QueryValuesRows(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                                 TFbTransaction* Tr);
    QVariant QueryValues2D(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                           TFbTransaction* Tr);
    QVariant ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                     TFbTransaction* Tr);
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                   const QVariantList& ParamValues, TFbTransaction* Tr);

    // ---- Creation, owned by AOwner (nullptr: by the caller). Fib picks FibDB, else UIBDB.
    TFbTransaction* CreateTransaction(QObject* AOwner, bool Fib, bool Write, bool SnapShot);
    TFbQuery* CreateQuery(QObject* AOwner, bool Fib, bool Write, bool Snapshot);
    TFbDataSet* CreateDataSet(QObject* AOwner, bool Fib, bool Write, bool Snapshot);
    // On the caller's transaction (of either connection, or of none of the module's).
    TFbQuery* CreateQuery(QObject* AOwner, TFbTransaction* Tr);
    TFbDataSet* CreateDataSet(QObject* AOwner, TFbTransaction* Tr);
    // On the connection of DefaultEngineType, read-only; raises for another pack.
    TDataSet* CreateDataSet(QObject* AOwner);
    TDataSet* CreateDataSet(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                            QObject* AOwner);
    TFbQuery* CreateQuery(const QString& SQL, bool Write, bool Snapshot, QObject* AOwner);

private:
    enum class TShape { Value, Values, Rows, D2 };

    QVariant NeutralRead(TShape Shape, const QString& SQL, const QStringList& ParamNames,
                         const QVariantList& ParamValues);
    // On the cache's statement and shared read transaction; a statement that writes runs on a
    // write transaction of its own.
    QVariant PooledRead(TShape Shape, TUIBPreparedQ& Pool, TFbDatabase* DB, const QString& SQL,
                        const QStringList& ParamNames, const QVariantList& ParamValues);
    QVariant TrRead(TShape Shape, const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                    TFbTransaction* Tr);

    IDMConnections& FConnections;
};

#endif // DATAMODULE_DBMAINUNITQUERY_H
