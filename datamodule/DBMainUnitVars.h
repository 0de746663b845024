// Database variables (DB_VARS columns and DB_VARS_EXTENDED rows), advanced variables of the
// settings stores, context variables, the storage id, synchronisation marks, notices and the
// GUID registry.
#ifndef DATAMODULE_DBMAINUNITVARS_H
#define DATAMODULE_DBMAINUNITVARS_H

#include "datamodule/DBMainUnitConnections.h"
#include "dbkit/kmFibMeta.h"

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <atomic>

class QObject;
class TCustomIniFile;
class TDMMetadata;
class TDMQueries;
class TFbTransaction;

// The kind of this database among the exchanging ones.
enum class TSTIDTypes { stNone, stMain, stStorage };

enum TSyncTimeType { sttSended, sttConfirmed, sttCustom };
// Kinds of the rows of NOTIFY_LOGS.
enum TNotifyLogTypes { atInformation, atError, atALERT, atAnnouncement, atOutput };

class TDMVars
{
public:
    TDMVars(IDMConnections& Connections, TDMQueries& Queries, TDMMetadata& Metadata);

    // The shared settings (section "ADVANCED" of GetAdvancedVar); the workstation's come from the
    // host.
    void SetSettingsIni(TCustomIniFile* Ini) { FIni = Ini; }

    QVariant GET_DB_VARS(const QString& VAR_NAME);
    // A Boolean is stored as 1 or 0.
    void Set_DB_VARS(const QString& VAR_NAME, const QVariant& Value);
    QString GetAdvancedVar(const QString& VarName, const QString& DefaultValue, bool UseAppIniFile,
                           bool UseDBIniFile);
    // Read once after each connect (ClearCache).
    qint64 MyID();
    TSTIDTypes MyType();
    void ClearCache() { FMyID = -1; }
    int GetDefaultRoundParam();
    qint64 GetMaxSID(TFbTransaction* TR);

    QVariant GetContextVariable(TContextSpace ContextSpace, const QString& VarName);
    QVariant GetContextVariable(QObject* DBComponent, TContextSpace ContextSpace, const QString& VarName);
    void SetContextVariable(TContextSpace ContextSpace, const QString& VarName, const QString& VarValue);
    void SetContextVariable(QObject* DBComponent, TContextSpace ContextSpace, const QString& VarName,
                            const QString& VarValue);

    // id_org 0 is the database itself.
    qint64 GetPackageSyncTime(const QString& PackageType, qint64 id_org, TSyncTimeType SyncTimeType);
    QDateTime GetPackageSyncTimeAsDateTime(const QString& PackageType, qint64 id_org, TSyncTimeType SyncTimeType);
    void SavePackageSyncTime(const QString& PackageType, qint64 id_org, TSyncTimeType SyncTimeType, qint64 Value,
                             const QDateTime& TimeValue);
    QDateTime GetSRVTableSyncTime(const QString& Name);
    void SaveSRVTableSyncTime(const QString& p_Name, const QDateTime& Value);

    // Never raises.
    void CreateNotify(qint64 IDMessage, const QString& Msg, const QString& Sender, const QString& Subject,
                      TNotifyLogTypes NOtifyLogType);
    QString GetMailProcessingError(qint64 MsgId);

    qint64 GUID_CHECK_FIND_ID(const QString& GUID, QDateTime& REGDT_DELETED, QString& COMMENTS);
    bool GUID_CHECK_FIND(const QString& GUID, QDateTime& REGDT_DELETED, QString& COMMENTS);
    bool GUID_CHECK_FIND(const QString& GUID, QDateTime& REGDT_DELETED);
    bool GUID_CHECK_FIND(const QString& GUID, QString& COMMENTS);
    bool GUID_CHECK_FIND(const QString& GUID);
    // 0 when the GUID is registered already (nothing is written).
    qint64 GUID_CHECK_ADD_ID(const QString& GUID, const QDateTime& REGDT_DELETED, const QString& COMMENTS);
    bool GUID_CHECK_ADD(const QString& GUID, const QDateTime& REGDT_DELETED, const QString& COMMENTS);
    bool GUID_CHECK_DELETE(const QString& GUID);

private:
    IDMConnections& FConnections;
    TDMQueries& FQueries;
    TDMMetadata& FMetadata;
    TCustomIniFile* FIni = nullptr;
    std::atomic<qint64> FMyID{-1};
    TSTIDTypes FMyType = TSTIDTypes::stNone;
};

#endif // DATAMODULE_DBMAINUNITVARS_H
