// The data module's FIBPlus-era connection and its typed statements.
#ifndef DBKIT_KMDMFIBINTERFACEUNIT_H
#define DBKIT_KMDMFIBINTERFACEUNIT_H

#include "dbkit/kmDmInterfaceUnit.h"

// Abstract access to a data module's connection through the TFb database, transaction, query and
// dataset classes. The factory methods make transactions, queries and datasets, and the methods
// that run an SQL text take the transaction as their last argument, so the caller decides which
// statements are committed together. Many signatures, such as QueryValue, ReadQuery and
// GET_DB_VARS, are the same in IDMUIBInterface, so in a class that implements both interfaces one
// override answers for both.
class IDMFibInterface
{
public:
    // Lets an object be deleted through a pointer to this interface with the implementing class's
    // destructor running.
    virtual ~IDMFibInterface() = default;

    virtual TFbDatabase* GetFibDB() = 0;
    virtual TFbTransaction* CreateFibTransaction(bool Write, bool SnapShot) = 0;
    virtual TFbTransaction* CreateFibTransaction(QObject* AOwner, bool Write, bool SnapShot) = 0;
    virtual TFbQuery* CreateFibQuery(bool Write, bool Snapshot) = 0;
    virtual TFbQuery* CreateFibQuery(QObject* AOwner, bool Write, bool Snapshot) = 0;
    // With two arguments, overload resolution chooses between this form and the one with two
    // flags. The owner must be a QObject pointer: a pointer to an unrelated class converts to bool
    // and selects the flags instead.
    virtual TFbQuery* CreateFibQuery(QObject* AOwner, TFbTransaction* Transaction) = 0;
    virtual TFbDataSet* CreateFibDataSet(bool Write, bool Snapshot) = 0;
    virtual TFbDataSet* CreateFibDataSet(QObject* AOwner, bool Write, bool Snapshot) = 0;
    // The capitals in FIB differ from the other dataset factories. An override has to repeat them,
    // since another spelling declares a new method and leaves the class abstract.
    virtual TFbDataSet* CreateFIBDataSet(QObject* AOwner, TFbTransaction* Transaction,
                                         TFbTransaction* UpdateTransaction) = 0;
    virtual QVariant GET_DB_VARS(const QString& VAR_NAME) = 0;
    virtual QVariant GET_FIB_DB_VARS(const QString& VAR_NAME) = 0;
    virtual qint64 GET_DATABASE_VERSIONS_MAX() = 0;
    virtual QVariant QueryValue(const QString& SQL, const QVariantList& ParamValues, TFbTransaction* Transaction) = 0;
    virtual QVariant QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                                TFbTransaction* Transaction) = 0;
    virtual QVariant QueryValue(const QString& SQL, TFbTransaction* Transaction) = 0;
    virtual QVariantList QueryValues(const QString& SQL, const QVariantList& ParamValues,
                                     TFbTransaction* Transaction) = 0;
    virtual QVariantList QueryValues(const QString& SQL, const QStringList& ParamNames,
                                     const QVariantList& ParamValues, TFbTransaction* Transaction) = 0;
    virtual QVariantList QueryValues(const QString& SQL, TFbTransaction* Transaction) = 0;
    // Gives one QVariant where QueryValues gives a QVariantList, so the caller has to unwrap it
    // before indexing.
    virtual QVariant QueryValues2D(const QString& SQL, const QVariantList& ParamValues,
                                   TFbTransaction* Transaction) = 0;
    virtual QVariant QueryValues2D(const QString& SQL, const QStringList& ParamNames,
                                   const QVariantList& ParamValues, TFbTransaction* Transaction) = 0;
    virtual QVariant QueryValues2D(const QString& SQL, TFbTransaction* Transaction) = 0;
    virtual QVariant UpdateSQL(const QString& SQL, const QVariantList& ParamValues, TFbTransaction* Transaction) = 0;
    virtual QVariant UpdateSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                               TFbTransaction* Transaction) = 0;
    virtual QVariant ExecSQL(const QString& SQL, const QVariantList& ParamValues, TFbTransaction* Transaction) = 0;
    virtual QVariant ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                             TFbTransaction* Transaction) = 0;
    virtual void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues,
                           TFbTransaction* Transaction) = 0;
    virtual void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                           const QVariantList& ParamValues, TFbTransaction* Transaction) = 0;
    virtual void ReadQuery(TClientDataSet* Destination, const QString& SQL, TFbTransaction* Transaction) = 0;
    // No semicolon follows because the macro's last declaration brings its own.
    OST_DM_COMMON_OPERATIONS
};

// qobject_cast finds the interface by this string, so it must differ from the identifiers of the
// other interfaces.
#define IDMFibInterface_iid "{CEA90853-0D75-4C6C-B139-7D363465009B}"
Q_DECLARE_INTERFACE(IDMFibInterface, IDMFibInterface_iid)

#endif // DBKIT_KMDMFIBINTERFACEUNIT_H
