// TDM, the central data module: the two connections to the database (FibDB and UIBDB, two
// attachments of the one Firebird layer, opened, lost and restored together), the query facade
// that every window and library unit runs its SQL through, the database variables and service
// records, the maintenance operations, and the file store, named locks, events, numbering and
// enumerations of the DBMainUnitXxx units. Library code reaches it through the interfaces it
// implements (IDMInterface, IDMFibInterface, IDMUIBInterface, IDBFilesInterface).
//
// Threads: the module lives on the main thread. The facade's queries may also be called from
// other threads (the local HTTP service): there every call runs on a connection of that thread's
// own, never on the module's connections, statement pools or transactions.
//
// The parts that belong to higher layers (log-in parameters, workstation and shared settings, the
// notifications list, the grid saver ...) come in through DMLinks().
#ifndef DATAMODULE_DBMAINUNIT_H
#define DATAMODULE_DBMAINUNIT_H

#include "core/Exception.h"
#include "datamodule/DBMainUnitEnums.h"
#include "datamodule/DBMainUnitFiles.h"
#include "datamodule/DBMainUnitLocks.h"
#include "datamodule/DBMainUnitNumbering.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmDmUIBInterfaceUnit.h"
#include "dbkit/kmUIB.h"

#include <QDateTime>
#include <QHash>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <functional>
#include <memory>

class QTimer;
class TClientDataSet;
class TCustomIniFile;
class TDBIniFile;
class TStringList;

// The kind of this database among the exchanging ones.
enum class TSTIDTypes { stNone, stMain, stStorage };

enum TSyncTimeType { sttSended, sttConfirmed, sttCustom };
// Kinds of the rows of NOTIFY_LOGS.
enum TNotifyLogTypes { atInformation, atError, atALERT, atAnnouncement, atOutput };

// The access pack of the pack-neutral operations (enUIB in the program).
extern std::atomic<TDBEngineType> DefaultEngineType;
// The data module's FIBPlus-era connection while a module exists (reports take it as theirs).
extern QPointer<TFbDatabase> DefaultFibDatabase;

// Rights of the current user copied after every connect, read by the report and grid layers.
struct TDMAccessFlags
{
    std::atomic<bool> Print{true};        // "УСТАНОВКИ:ПЕЧАТЬ"
    std::atomic<bool> PrintEdit{true};    // "УСТАНОВКИ:ПЕЧАТЬ:РЕДАКТИРОВАНИЕ"
    std::atomic<bool> GridEditor{true};   // "УСТАНОВКИ:ТАБЛИЦЫ:РЕДАКТОР"
    std::atomic<bool> GridExport{true};   // "УСТАНОВКИ:ТАБЛИЦЫ:ЭКСПОРТ"
};
TDMAccessFlags& DMAccessFlags();

// A pack-neutral operation asked of an engine that has none.
class EDBEngineExcept : public Exception
{
public:
    using Exception::Exception;
};

// The text of a lost connection: "CONNECTION SHUTDOWN" (with Both also "KILLED BY DATABASE
// ADMINISTRATOR"); a layer error that reports a lost attachment counts too.
bool IsLostConnectionError(const std::exception& E, bool Both = false);

// What the module takes from the layers above it; each owner installs its member at start, an
// empty member is skipped (or its default used).
struct TDMLinks
{
    // The current user's log-in parameters put into a connection before it connects.
    std::function<void(TFbDatabase* DB)> SetDBLoginParams;
    // The user's context variables set on a fresh attachment. Default: USER_SESSION
    // "ID_DB_USERS" of the current user (IInterfaceUserProgram) when there is one.
    std::function<void(TFbDatabase* DB)> SetDBContextVariables;
    // The workstation settings store (section "ADVANCED" of GetAdvancedVar).
    std::function<TCustomIniFile*()> AppIni;
    // Workstation settings: minutes of the reconnect and package timers, notices on.
    std::function<int()> ReconnectInterval;
    std::function<int()> AutoPackageInterval;
    std::function<bool()> ShowNotify;
    // The notifications list shows its newest notice.
    std::function<void()> ShowLastNotify;
    // The settings work of the after-connect steps: the grid saver's place, the VAT and mark-up
    // summary's parameters, the list of vital drugs.
    std::function<void()> AfterConnectSettings;
    // The scanner, the HTTP service and the auto-scan folders apply their settings.
    std::function<void()> CheckScanerParams;
    std::function<void()> CheckHTTPServer;
    std::function<void()> CheckAutoScanDir;
    // Shows a text file without blocking (the SQL log).
    std::function<void(const QString& FileName)> ShowDocument;
};
TDMLinks& DMLinks();

// Window message of the after-connect work: the main window re-checks its controls.
constexpr unsigned WM_DM_CONNECTED = 1567;

class TDM : public QObject,
            public TDMFiles,
            public TDMLocks,
            public TDMNumbering,
            public TDMEnums,
            public IDMInterface,
            public IDMFibInterface,
            public IDMUIBInterface
{
    Q_OBJECT
    Q_INTERFACES(IDMInterface IDMFibInterface IDMUIBInterface IDBFilesInterface)
public:
    // DataModuleCreate; the first module becomes DM.
    explicit TDM(QObject* AOwner = nullptr);
    // DataModuleDestroy.
    ~TDM() override;

    TFbDatabase* FibDB() const { return FFibDB; }
    TFbDatabase* UIBDB() const { return FUIBDB; }
    TDMEvents* Events() const { return FEvents; }
    // The shared settings store (table INI) on the connection of DefaultEngineType.
    TDBIniFile* Ini() const { return FIni.get(); }
    TStringList* TypesList() const { return FTypesList.get(); }
    TStringList* GenTypesList() const { return FGenTypesList.get(); }
    TUIBPreparedQ* PreparedQ() const { return FPreparedQ; }
    TUIBPreparedDS* PreparedDS() const { return FPreparedDS; }
    QTimer* TimerReconnectInterval() const { return FTimerReconnectInterval; }
    QTimer* TimerHardDisconnectThreads() const { return FTimerHardDisconnectThreads; }
    QTimer* TimerSetGoodsBalances() const { return FTimerSetGoodsBalances; }
    QTimer* TimerRobotGenPackages() const { return FTimerRobotGenPackages; }

    // ---- Connections ----------------------------------------------------------------------------
    // Opens UIBDB, then FibDB, then runs the after-connect work; Reconnect closes both first and
    // gives them the log-in parameters again.
    void Connect(bool Reconnect) override;
    void Disconnect();
    // The program's end: every background query is asked to stop and the attachment of one that
    // does not end at once is cut, so that a statement inside the server ends too (TimeoutMs at
    // most is spent waiting for them); then both connections close, their transactions rolled back.
    void CloseForExit(int TimeoutMs = 10000);
    bool Connected() const;
    void InitAfterConnect();
    // A connection found lost: both are closed (the other one too), the user is told; the next
    // use of the facade restores them.
    void FibDBLostConnect();
    void UIBDBConnectionLost();
    bool ConnectionLost() const { return FLost; }
    // Opens both connections again after a loss; on failure counts the attempt, tells the user
    // and raises.
    void RestoreConnection();
    int AttemptRestoreConn() const { return FAttemptRestoreConn; }
    // Waits with a stoppable wait window until the database answers; False when stopped.
    bool WaitConnection();
    void DropOtherConnections(QObject* DB) override;
    void FreeConnections(QObject* DB, bool FreeWithcurrentconnection) override;
    void FreeConnections(QObject* DB, const QList<qint64>& Arr);
    int GetOtherConnectionsCount(QObject* DB) override;
    void CheckTimerProperties();
    void TimerReconnectIntervalTimer();
    void TimerHardDisconnectThreadsTimer();
    void SQLMonitorSQL(const QString& EventText, const QDateTime& EventTime);
    static QString GetSQLLogFileName();
    static void ShowSQLLog();
    // Closes the connections the calling thread opened for the facade (a worker ending its work).
    static void ReleaseThreadConnections();
    // The global exception handler's hook: nothing is recorded.
    void SaveExceptionData(QObject* Sender, const std::exception& E);

    // ---- IDMInterface ---------------------------------------------------------------------------
    QVariant GET_DB_VARS(const QString& VAR_NAME) override;
    qint64 GET_DATABASE_VERSIONS_MAX() override { return kDatabaseVersionsMax; }
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues) override;
    void ReadQuery(TClientDataSet* Destination, const QString& SQL) override;
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                   const QVariantList& ParamValues);
    TClientDataSet* ReadQuery(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                              QObject* AOwner) override;
    TClientDataSet* ReadQuery(const QString& SQL, const QStringList& ParamNames,
                              const QVariantList& ParamValues) override;
    TClientDataSet* ReadQuery(const QString& SQL, const QVariantList& ParamValues, QObject* AOwner) override;
    TClientDataSet* ReadQuery(const QString& SQL, const QVariantList& ParamValues) override;
    TClientDataSet* ReadQuery(const QString& SQL) override;
    TDataSet* CreateDataSet(QObject* AOwner);
    TDataSet* CreateDataSet(const QString& SQL, QObject* AOwner) override;
    TDataSet* CreateDataSet(const QString& SQL, const QVariantList& ParamValues, QObject* AOwner) override;
    TDataSet* CreateDataSet(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                            QObject* AOwner) override;
    QObject* CreateQuery(const QString& SQL, bool Write, bool Snapshot, QObject* AOwner);
    void SetParamValues(QObject* Component, const QStringList& ParamNames, const QVariantList& ParamValues) override;
    void SetParamValues(QObject* Component, const QVariantList& ParamValues) override;
    void SetSQL(QObject* Component, const QString& SQLText) override;
    QString GetSQL(QObject* Component) override;
    void AddSQL(QObject* Component, const QString& SQLText) override;
    void StartTransaction(QObject* Component) override;
    void Commit(QObject* Component) override;
    void Rollback(QObject* Component) override;
    QVariant ExecSQL(QObject* Component) override;
    QVariant ExecSQL(QObject* Component, const QVariantList& ParamVAlues) override;
    QVariant ExecSQL(QObject* Component, const QStringList& ParamNames, const QVariantList& ParamVAlues) override;
    QVariant ExecSQL(const QString& SQL, const QVariantList& ParamValues) override;
    QVariant ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues) override;
    QVariant UpdateSQL(const QString& SQL, const QVariantList& ParamValues) override;
    QVariant UpdateSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues) override;
    QVariant QueryValue(const QString& SQL, const QVariantList& ParamValues) override;
    QVariant QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues) override;
    QVariant QueryValue(const QString& SQL) override;
    QVariantList QueryValues(const QString& SQL, const QVariantList& ParamValues) override;
    QVariantList QueryValues(const QString& SQL, const QStringList& ParamNames,
                             const QVariantList& ParamValues) override;
    QVariantList QueryValues(const QString& SQL) override;
    QVariantList QueryValuesRows(const QString& SQL, const QVariantList& ParamValues);
    QVariantList QueryValuesRows(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues);
    QVariantList QueryValuesRows(const QString& SQL);
    QVariant QueryValues2D(const QString& SQL, const QVariantList& ParamValues) override;
    QVariant QueryValues2D(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues) override;
    QVariant QueryValues2D(const QString& SQL) override;

    // ---- IDMFibInterface (Tr: a transaction of FibDB; nullptr runs in a fresh one) --------------
    TpFIBDatabase* GetFibDB() override { return FFibDB; }
    TpFIBTransaction* CreateFibTransaction(bool Write, bool SnapShot) override;
    TpFIBTransaction* CreateFibTransaction(QObject* AOwner, bool Write, bool SnapShot) override;
    TpFIBQuery* CreateFibQuery(bool Write, bool Snapshot) override;
    TpFIBQuery* CreateFibQuery(QObject* AOwner, bool Write, bool Snapshot) override;
    TpFIBQuery* CreateFibQuery(QObject* AOwner, TFIBTransaction* Transaction) override;
    TpFIBDataSet* CreateFibDataSet(bool Write, bool Snapshot) override;
    TpFIBDataSet* CreateFibDataSet(QObject* AOwner, bool Write, bool Snapshot) override;
    TpFIBDataSet* CreateFIBDataSet(QObject* AOwner, TFIBTransaction* Transaction,
                                   TFIBTransaction* UpdateTransaction) override;
    QVariant GET_FIB_DB_VARS(const QString& VAR_NAME) override { return GET_DB_VARS(VAR_NAME); }
    QVariant QueryValue(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr) override;
    QVariant QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                        TFIBTransaction* Tr) override;
    QVariant QueryValue(const QString& SQL, TFIBTransaction* Tr) override;
    QVariantList QueryValues(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr) override;
    QVariantList QueryValues(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                             TFIBTransaction* Tr) override;
    QVariantList QueryValues(const QString& SQL, TFIBTransaction* Tr) override;
    QVariantList QueryValuesRows(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr);
    QVariantList QueryValuesRows(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                                 TFIBTransaction* Tr);
    QVariantList QueryValuesRows(const QString& SQL, TFIBTransaction* Tr);
    QVariant QueryValues2D(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr) override;
    QVariant QueryValues2D(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                           TFIBTransaction* Tr) override;
    QVariant QueryValues2D(const QString& SQL, TFIBTransaction* Tr) override;
    QVariant UpdateSQL(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr) override;
    QVariant UpdateSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                       TFIBTransaction* Tr) override;
    QVariant ExecSQL(const QString& SQL, const QVariantList& ParamValues, TFIBTransaction* Tr) override;
    QVariant ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                     TFIBTransaction* Tr) override;
    // The transaction is required here.
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues,
                   TFIBTransaction* Tr) override;
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                   const QVariantList& ParamValues, TFIBTransaction* Tr) override;
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, TFIBTransaction* Tr) override;

    // ---- IDMUIBInterface (UIB-era names over UIBDB; the same layer types) -----------------------
    TUIBDataBase* GetDB() override { return FUIBDB; }
    TUIBTransaction* CreateTransaction(bool Write, bool SnapShot) override;
    TUIBTransaction* CreateTransaction(QObject* AOwner, bool Write, bool SnapShot) override;
    TUIBQuery* CreateUIBQuery(bool Write, bool Snapshot) override;
    TUIBQuery* CreateUIBQuery(QObject* AOwner, bool Write, bool Snapshot) override;
    TUIBQuery* CreateUIBQuery(QObject* AOwner, TUIBTransaction* Transaction) override;
    TUIBDataSet* CreateUIBDataSet(bool Write, bool Snapshot) override;
    TUIBDataSet* CreateUIBDataSet(QObject* AOwner, bool Write, bool Snapshot) override;
    TUIBDataSet* CreateUIBDataSet(QObject* AOwner, TUIBTransaction* Transaction) override;
    // The UIB and FIB forms with a transaction are one set here (both packs are one layer):
    // the transaction's own connection runs the statement.

    // ---- Shared operations: metadata ------------------------------------------------------------
    TableFieldARR GetFields(const QString& TableName) override;
    TableFieldREC GetField(const QString& TableName, const QString& FieldName) override;
    TableFieldREC GetField(const TableFieldARR& ARR, const QString& FieldName) override;
    bool FieldExists(const QString& TableName, const QString& FieldName) override;
    bool FieldExists(const TableFieldARR& ARR, const QString& FieldName) override;
    bool TableExists(const QString& TableName) override;
    ProcParamsARR GetProcParameters(const QString& ProcName, bool Input) override;
    bool IsProcedure(const QString& ProcName) override;
    // Cached until the next connect.
    QString GetFieldsSQL(const QString& SourceName, const QString& SourceAliasName,
                         const QString& DestinationAliasName, bool Quote);
    QString GetFieldsSQL(const QString& SourceName, const QStringList& IncludeFields,
                         const QStringList& ExcludeFields, const QString& SourceAliasName,
                         const QString& DestinationAliasName, bool Quote);
    int MetadataCacheCount() const;

    // ---- Database variables and service records -------------------------------------------------
    // A Boolean is stored as 1 or 0.
    void Set_DB_VARS(const QString& VAR_NAME, const QVariant& Value);
    QString GetAdvancedVar(const QString& VarName, const QString& DefaultValue, bool UseAppIniFile,
                           bool UseDBIniFile);
    qint64 MyID();
    TSTIDTypes MyType();
    int GetDefaultRoundParam();
    qint64 GetMaxSID(TUIBTransaction* TR);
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

    // ---- Maintenance ----------------------------------------------------------------------------
    void CheckIndexStatistics();
    // Rows estimated from the primary key's selectivity; -1 without a primary key.
    qint64 GetFastTableRecordCount(const QString& TableName, bool CheckStatistics);
    void RecompileAllProcedures();
    void RecompileAllTriggers();

private:
    enum class TShape { Value, Values, Rows, D2 };

    bool OnOwnerThread() const;
    // The connection of this thread: the module's in its own thread (of the engine given), else
    // the calling thread's own connection.
    TFbDatabase* ModuleDB(bool Fib);
    TFbDatabase* ThreadDB();
    // Runs Work on DB's behalf: restores lost connections first and notices a loss.
    template <class F>
    auto Guarded(TFbDatabase* DB, F&& Work) -> decltype(Work());
    void NoticeLost(TFbDatabase* DB);
    void EnsureRestored();
    void ConnectOne(TFbDatabase* DB);
    void AfterConnectDB(TFbDatabase* DB);
    TFbDatabase* EngineDB();
    TFbDatabase* AsModuleDB(QObject* DB) const;

    QVariant NeutralRead(TShape Shape, const QString& SQL, const QStringList& ParamNames,
                         const QVariantList& ParamValues);
    QVariant PooledRead(TShape Shape, const QString& SQL, const QStringList& ParamNames,
                        const QVariantList& ParamValues);
    QVariant NeutralWrite(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues);
    void NeutralReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                          const QVariantList& ParamValues);
    QVariant TrRead(TShape Shape, const QString& SQL, const QStringList& ParamNames,
                    const QVariantList& ParamValues, TFbTransaction* Tr);
    QVariant TrWrite(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                     TFbTransaction* Tr);
    void TrReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                     const QVariantList& ParamValues, TFbTransaction* Tr);

    TFbDatabase* FFibDB = nullptr;
    TFbDatabase* FUIBDB = nullptr;
    TDMEvents* FEvents = nullptr;
    QTimer* FTimerReconnectInterval = nullptr;
    QTimer* FTimerHardDisconnectThreads = nullptr;
    QTimer* FTimerSetGoodsBalances = nullptr;
    QTimer* FTimerRobotGenPackages = nullptr;

    std::unique_ptr<TDBIniFile> FIni;
    std::atomic<qint64> FMyID{-1};
    TSTIDTypes FMyType = TSTIDTypes::stNone;
    int FAttemptRestoreConn = 0;
    std::unique_ptr<TStringList> FTypesList;
    std::unique_ptr<TStringList> FGenTypesList;
    mutable QMutex FMetadataCS;
    QHash<QString, QString> FMetadataStrings;
    TUIBPreparedQ* FPreparedQ = nullptr;
    TUIBPreparedDS* FPreparedDS = nullptr;
    bool FDestroying = false;
    bool FLost = false;
    bool FRestoring = false;
    // Tells the connections of other threads apart from another module's.
    quint64 FSerial = 0;
};

// The program's data module (the first one created), nullptr without one.
extern TDM* DM;

#endif // DATAMODULE_DBMAINUNIT_H
