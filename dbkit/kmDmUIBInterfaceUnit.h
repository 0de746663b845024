// The data module's UIB-era connection and its typed statements.
#ifndef DBKIT_KMDMUIBINTERFACEUNIT_H
#define DBKIT_KMDMUIBINTERFACEUNIT_H

#include "dbkit/kmDmInterfaceUnit.h"
#include "dbkit/kmUIB.h"

class IDMUIBInterface
{
public:
    virtual ~IDMUIBInterface() = default;

    virtual TUIBDataBase* GetDB() = 0;
    virtual TUIBTransaction* CreateTransaction(bool Write, bool SnapShot) = 0;
    virtual TUIBTransaction* CreateTransaction(QObject* AOwner, bool Write, bool SnapShot) = 0;
    virtual TUIBQuery* CreateUIBQuery(bool Write, bool Snapshot) = 0;
    virtual TUIBQuery* CreateUIBQuery(QObject* AOwner, bool Write, bool Snapshot) = 0;
    virtual TUIBQuery* CreateUIBQuery(QObject* AOwner, TUIBTransaction* Transaction) = 0;
    virtual TUIBDataSet* CreateUIBDataSet(bool Write, bool Snapshot) = 0;
    virtual TUIBDataSet* CreateUIBDataSet(QObject* AOwner, bool Write, bool Snapshot) = 0;
    virtual TUIBDataSet* CreateUIBDataSet(QObject* AOwner, TUIBTransaction* Transaction) = 0;
    virtual QVariant GET_DB_VARS(const QString& VAR_NAME) = 0;
    virtual qint64 GET_DATABASE_VERSIONS_MAX() = 0;
    virtual void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues,
                           TUIBTransaction* Transaction) = 0;
    virtual void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                           const QVariantList& ParamValues, TUIBTransaction* Transaction) = 0;
    virtual void ReadQuery(TClientDataSet* Destination, const QString& SQL, TUIBTransaction* Transaction) = 0;
    virtual QVariant QueryValue(const QString& SQL, const QVariantList& ParamValues, TUIBTransaction* Transaction) = 0;
    virtual QVariant QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                                TUIBTransaction* Transaction) = 0;
    virtual QVariant QueryValue(const QString& SQL, TUIBTransaction* Transaction) = 0;
    virtual QVariantList QueryValues(const QString& SQL, const QVariantList& ParamValues,
                                     TUIBTransaction* Transaction) = 0;
    virtual QVariantList QueryValues(const QString& SQL, const QStringList& ParamNames,
                                     const QVariantList& ParamValues, TUIBTransaction* Transaction) = 0;
    virtual QVariantList QueryValues(const QString& SQL, TUIBTransaction* Transaction) = 0;
    virtual QVariant QueryValues2D(const QString& SQL, const QVariantList& ParamValues,
                                   TUIBTransaction* Transaction) = 0;
    virtual QVariant QueryValues2D(const QString& SQL, const QStringList& ParamNames,
                                   const QVariantList& ParamValues, TUIBTransaction* Transaction) = 0;
    virtual QVariant QueryValues2D(const QString& SQL, TUIBTransaction* Transaction) = 0;
    virtual QVariant ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                             TUIBTransaction* Transaction) = 0;
    virtual QVariant UpdateSQL(const QString& SQL, const QVariantList& ParamValues, TUIBTransaction* Transaction) = 0;
    OST_DM_COMMON_OPERATIONS
};

#define IDMUIBInterface_iid "{371756A5-661B-44D5-8533-D5616DB3F2BA}"
Q_DECLARE_INTERFACE(IDMUIBInterface, IDMUIBInterface_iid)

#endif // DBKIT_KMDMUIBINTERFACEUNIT_H
