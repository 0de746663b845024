// How library code reaches the central data module without knowing its class: the interfaces
// it implements, found at run time (kmDBUnify.h, kmDBFilesInterfaceUnit.h).
#ifndef DBKIT_KMDMINTERFACEUNIT_H
#define DBKIT_KMDMINTERFACEUNIT_H

#include "dbkit/kmFib.h"

#include <QObject>
#include <QStringList>
#include <QVariant>
#include <QVariantList>
#include <memory>

// Defines the contract through which library code runs SQL without knowing the data module's
// class, and the block of operations that its sibling interfaces repeat. IDMInterface takes no
// transaction argument in its SQL calls, unlike the two interfaces that deal in TFb types. Its
// methods come in two groups: some act on a component given as QObject, the others take the SQL
// text itself. The shared block is a macro and not a base class, so each interface declares those
// methods itself and a class implementing several of them overrides each one once.
class TClientDataSet;
// A declaration is enough while only pointers to the class appear here. Code that calls its
// methods needs the full header.
class TDataSet;

// The operations the three data-module interfaces share, declared last in each.
#define OST_DM_COMMON_OPERATIONS                                                                  \
    virtual void Connect(bool Reconnect) = 0;                                                     \
    virtual void DropOtherConnections(QObject* DB) = 0;                                           \
    virtual void FreeConnections(QObject* DB, bool FreeWithcurrentconnection) = 0;                \
    virtual int GetOtherConnectionsCount(QObject* DB) = 0;                                        \
    virtual TableFieldARR GetFields(const QString& TableName) = 0;                                \
    virtual TableFieldREC GetField(const QString& TableName, const QString& FieldName) = 0;       \
    virtual TableFieldREC GetField(const TableFieldARR& ARR, const QString& FieldName) = 0;       \
    virtual bool FieldExists(const QString& TableName, const QString& FieldName) = 0;             \
    virtual bool FieldExists(const TableFieldARR& ARR, const QString& FieldName) = 0;             \
    virtual bool TableExists(const QString& TableName) = 0;                                       \
    virtual ProcParamsARR GetProcParameters(const QString& ProcName, bool Input) = 0;             \
    virtual bool IsProcedure(const QString& ProcName) = 0;

// Queries and statements on the data module's current connection.
class IDMInterface
{
public:
    // Lets an object be deleted through a pointer to this interface with the implementing class's
    // destructor running.
    virtual ~IDMInterface() = default;

    virtual QVariant GET_DB_VARS(const QString& VAR_NAME) = 0;
    virtual qint64 GET_DATABASE_VERSIONS_MAX() = 0;
    // Fills a dataset the caller already has, so no ownership changes hands, unlike the overloads
    // below that return one.
    virtual void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues) = 0;
    virtual void ReadQuery(TClientDataSet* Destination, const QString& SQL) = 0;
    // The whole result in a client dataset owned by AOwner (nullptr: by the caller) ...
    virtual TClientDataSet* ReadQuery(const QString& SQL, const QStringList& ParamNames,
                                      const QVariantList& ParamValues, QObject* AOwner) = 0;
    // The last argument decides who frees the result: with an owner argument, even nullptr, this
    // raw-pointer form is chosen, and without one the unique_ptr form below. Adding or dropping
    // the argument in a call therefore changes ownership as well.
    virtual TClientDataSet* ReadQuery(const QString& SQL, const QVariantList& ParamValues, QObject* AOwner) = 0;
    // ... or handed to the caller.
    virtual std::unique_ptr<TClientDataSet> ReadQuery(const QString& SQL, const QStringList& ParamNames,
                                                      const QVariantList& ParamValues) = 0;
    // The caller needs the full definition of TClientDataSet, because destroying the unique_ptr
    // deletes an object of that class.
    virtual std::unique_ptr<TClientDataSet> ReadQuery(const QString& SQL, const QVariantList& ParamValues) = 0;
    virtual std::unique_ptr<TClientDataSet> ReadQuery(const QString& SQL) = 0;
    // Returns the base class, so callers depend on TDataSet alone and not on the dataset class
    // behind it.
    virtual TDataSet* CreateDataSet(const QString& SQL, QObject* AOwner) = 0;
    virtual TDataSet* CreateDataSet(const QString& SQL, const QVariantList& ParamValues, QObject* AOwner) = 0;
    virtual TDataSet* CreateDataSet(const QString& SQL, const QStringList& ParamNames,
                                    const QVariantList& ParamValues, QObject* AOwner) = 0;
    // The component is passed as a plain QObject, so the compiler accepts classes that cannot hold
    // parameters; the choice by class is left to run time.
    virtual void SetParamValues(QObject* Component, const QStringList& ParamNames, const QVariantList& ParamValues) = 0;
    virtual void SetParamValues(QObject* Component, const QVariantList& ParamValues) = 0;
    virtual void SetSQL(QObject* Component, const QString& SQLText) = 0;
    virtual QString GetSQL(QObject* Component) = 0;
    virtual void AddSQL(QObject* Component, const QString& SQLText) = 0;
    virtual void StartTransaction(QObject* Component) = 0;
    virtual void Commit(QObject* Component) = 0;
    virtual void Rollback(QObject* Component) = 0;
    // The first argument separates the two families of ExecSQL: a QObject is a component that
    // holds its own text, a QString is the text to run.
    virtual QVariant ExecSQL(QObject* Component) = 0;
    virtual QVariant ExecSQL(QObject* Component, const QVariantList& ParamVAlues) = 0;
    virtual QVariant ExecSQL(QObject* Component, const QStringList& ParamNames, const QVariantList& ParamVAlues) = 0;
    virtual QVariant ExecSQL(const QString& SQL, const QVariantList& ParamValues) = 0;
    virtual QVariant ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues) = 0;
    virtual QVariant UpdateSQL(const QString& SQL, const QVariantList& ParamValues) = 0;
    virtual QVariant UpdateSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues) = 0;
    virtual QVariant QueryValue(const QString& SQL, const QVariantList& ParamValues) = 0;
    virtual QVariant QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues) = 0;
    virtual QVariant QueryValue(const QString& SQL) = 0;
    virtual QVariantList QueryValues(const QString& SQL, const QVariantList& ParamValues) = 0;
    virtual QVariantList QueryValues(const QString& SQL, const QStringList& ParamNames,
                                     const QVariantList& ParamValues) = 0;
    virtual QVariantList QueryValues(const QString& SQL) = 0;
    // Gives one QVariant where QueryValues gives a QVariantList, so the caller has to unwrap it
    // before indexing.
    virtual QVariant QueryValues2D(const QString& SQL, const QVariantList& ParamValues) = 0;
    virtual QVariant QueryValues2D(const QString& SQL, const QStringList& ParamNames,
                                   const QVariantList& ParamValues) = 0;
    virtual QVariant QueryValues2D(const QString& SQL) = 0;
    // An operation added to the macro becomes pure virtual in all three interfaces, and every
    // implementing class stays abstract until it overrides it.
    OST_DM_COMMON_OPERATIONS
};

// qobject_cast finds the interface by this string, so it must be unique among the interfaces and
// the same in all binaries that exchange the object.
#define IDMInterface_iid "{8A86FF9D-2EEA-441E-98E8-CC44B7ABD9F8}"
// Makes qobject_cast to IDMInterface possible. It has to follow the class at global scope, and the
// implementing class must also name the interface in Q_INTERFACES, or the cast gives nullptr.
Q_DECLARE_INTERFACE(IDMInterface, IDMInterface_iid)

#endif // DBKIT_KMDMINTERFACEUNIT_H
