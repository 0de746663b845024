// The data module's UIB-era connection and its typed statements.
#ifndef DBKIT_KMDMUIBINTERFACEUNIT_H
#define DBKIT_KMDMUIBINTERFACEUNIT_H

#include "dbkit/kmDmInterfaceUnit.h"
#include "dbkit/kmUIB.h"

// Abstract access to a data module's connection, built on the same TFb classes as IDMFibInterface
// but with its own names for the database getter and the factories. The caller obtains a
// transaction, query or dataset here, or passes an SQL text together with the transaction it shall
// run in. Since the component types are the same, objects from either interface fit the same
// helper functions.
class IDMUIBInterface
{
public:
    // Lets an object be deleted through a pointer to this interface with the implementing class's
    // destructor running.
    virtual ~IDMUIBInterface() = default;

    virtual TFbDatabase* GetDB() = 0;
    virtual TFbTransaction* CreateTransaction(bool Write, bool SnapShot) = 0;
    virtual TFbTransaction* CreateTransaction(QObject* AOwner, bool Write, bool SnapShot) = 0;
    virtual TFbQuery* CreateUIBQuery(bool Write, bool Snapshot) = 0;
    virtual TFbQuery* CreateUIBQuery(QObject* AOwner, bool Write, bool Snapshot) = 0;
    // The owner must be a QObject pointer, because a pointer to an unrelated class converts to
    // bool and selects the overload with two flags.
    virtual TFbQuery* CreateUIBQuery(QObject* AOwner, TFbTransaction* Transaction) = 0;
    virtual TFbDataSet* CreateUIBDataSet(bool Write, bool Snapshot) = 0;
    virtual TFbDataSet* CreateUIBDataSet(QObject* AOwner, bool Write, bool Snapshot) = 0;
    // Takes a single transaction, where the counterpart in IDMFibInterface takes a second one for
    // updates.
    virtual TFbDataSet* CreateUIBDataSet(QObject* AOwner, TFbTransaction* Transaction) = 0;
    virtual QVariant GET_DB_VARS(const QString& VAR_NAME) = 0;
    virtual qint64 GET_DATABASE_VERSIONS_MAX() = 0;
    virtual void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues,
                           TFbTransaction* Transaction) = 0;
    virtual void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                           const QVariantList& ParamValues, TFbTransaction* Transaction) = 0;
    virtual void ReadQuery(TClientDataSet* Destination, const QString& SQL, TFbTransaction* Transaction) = 0;
    virtual QVariant QueryValue(const QString& SQL, const QVariantList& ParamValues, TFbTransaction* Transaction) = 0;
    virtual QVariant QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                                TFbTransaction* Transaction) = 0;
    virtual QVariant QueryValue(const QString& SQL, TFbTransaction* Transaction) = 0;
    virtual QVariantList QueryValues(const QString& SQL, const QVariantList& ParamValues,
                                     TFbTransaction* Transaction) = 0;
    virtual QVariantList QueryValues(const QString& SQL, const QStringList& ParamNames,
                                     const QVariantList& ParamValues, TFbTransaction* Transaction) = 0;
    virtual QVariantList QueryValues(const QString& SQL, TFbTransaction* Transaction) = 0;
    virtual QVariant QueryValues2D(const QString& SQL, const QVariantList& ParamValues,
                                   TFbTransaction* Transaction) = 0;
    virtual QVariant QueryValues2D(const QString& SQL, const QStringList& ParamNames,
                                   const QVariantList& ParamValues, TFbTransaction* Transaction) = 0;
    virtual QVariant QueryValues2D(const QString& SQL, TFbTransaction* Transaction) = 0;
    // ExecSQL exists here only with parameter names and UpdateSQL only with positional values.
    // IDMFibInterface has both forms of each, so a call moved from there may not find its
    // overload.
    virtual QVariant ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                             TFbTransaction* Transaction) = 0;
    virtual QVariant UpdateSQL(const QString& SQL, const QVariantList& ParamValues, TFbTransaction* Transaction) = 0;
    // No semicolon follows because the macro's last declaration brings its own.
    OST_DM_COMMON_OPERATIONS
};

#define IDMUIBInterface_iid "{371756A5-661B-44D5-8533-D5616DB3F2BA}"
// Makes qobject_cast to this interface work for classes that list it in Q_INTERFACES.
Q_DECLARE_INTERFACE(IDMUIBInterface, IDMUIBInterface_iid)

#endif // DBKIT_KMDMUIBINTERFACEUNIT_H
