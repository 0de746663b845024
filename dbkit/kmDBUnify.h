// One set of operations over the components of the access layer (databases, transactions,
// statements), chosen by the component's class, and the named locks shared by all workstations:
// rows of table LOCKERS held by a locking select in a no-wait transaction of their own.
#ifndef DBKIT_KMDBUNIFY_H
#define DBKIT_KMDBUNIFY_H

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>

class TFbTransaction;
class IDMInterface;
class IDMFibInterface;

// The access pack of a background thread's own connection.
enum TDBEngineType { enFibPlus, enUIB, enIB };

class TDBUnify
{
public:
    TDBUnify() = delete;

    static void SetSQL(QObject* component, const QString& sqlText);
    // Appends SQLText as one more line.
    static void AddSQL(QObject* component, const QString& sqlText);
    static QString GetSQL(QObject* component);
    static void SetParamValues(QObject* component, const QVariantList& paramValues);
    static void SetParamValues(QObject* component, const QStringList& paramNames, const QVariantList& paramValues);
    // The transaction of a transaction, statement or dataset; no test whether it runs first.
    static void StartTransaction(QObject* component);
    static void Commit(QObject* component);
    static void Rollback(QObject* component);
    // Closes a statement or dataset; its transaction keeps running.
    static void CloseDataSet(QObject* component);
    // Runs a statement or dataset that holds its SQL text; a statement's result is its first
    // field, a dataset stays closed and gives Empty.
    static QVariant ExecSQL(QObject* component);
    static QVariant ExecSQL(QObject* component, const QVariantList& paramValues);
    static QVariant ExecSQL(QObject* component, const QStringList& paramNames, const QVariantList& paramValues);
    // Runs a text on a transaction (FibExecSQLTr).
    static QVariant ExecSQL(const QString& sqlText, TFbTransaction* transaction);
    static QVariant ExecSQL(const QString& sqlText, const QVariantList& paramValues, TFbTransaction* transaction);
    static QVariant ExecSQL(const QString& sqlText, const QStringList& paramNames,
                            const QVariantList& paramValues, TFbTransaction* transaction);
    static QObject* GetTransaction(QObject* component);

    // Takes the named lock for Owner (a database, transaction, statement or dataset): True when
    // taken; False at once when the lock is held elsewhere or already through this owner.
    static bool LockParam(QObject* owner, const QString& paramName);
    // Releases it; DeleteParam also deletes the LOCKERS row. Nothing happens for a lock this owner
    // does not hold.
    static void UnLockparam(QObject* owner, const QString& paramName, bool deleteParam);
};

// Finders of the data module's interfaces among the data modules of the screen's list
// (kmDBFilesInterfaceUnit.h), in the order of entry (there is no finder of IDMUIBInterface).
bool SupportsDMInterface(QObject* component);
IDMInterface* FindDMInterface();
bool GetDMFibInterface(QObject* obj, IDMFibInterface*& intf);
IDMFibInterface* FindDMFibInterface();

#endif // DBKIT_KMDBUNIFY_H
