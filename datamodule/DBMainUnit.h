// TDM, the central data module: the two connections to the database (FibDB and UIBDB, two
// attachments of the one Firebird layer, opened, lost and restored together) and the facade that
// every window and library unit runs its SQL through. Each group of its services is a class of its
// own unit that TDM owns and forwards to: queries (DBMainUnitQuery), metadata (DBMainUnitMetadata),
// database variables and service records (DBMainUnitVars), maintenance (DBMainUnitMaintenance),
// the file store (DBMainUnitFiles), named locks and events (DBMainUnitLocks), numbering
// (DBMainUnitNumbering) and enumerations (DBMainUnitEnums). Library code reaches it through the
// interfaces it implements (IDMInterface, IDMFibInterface, IDMUIBInterface, IDBFilesInterface).
//
// Threads: the module lives on the main thread. The facade's queries may also be called from
// other threads (the local HTTP service): there every call runs on a connection of that thread's
// own, never on the module's connections, statement pools or transactions.
//
// The parts that belong to higher layers (log-in parameters, workstation settings, the
// notifications list, the grid saver ...) come in through the registered host (DBMainUnitHost.h).
#ifndef DATAMODULE_DBMAINUNIT_H
#define DATAMODULE_DBMAINUNIT_H

#include "core/Exception.h"
#include "datamodule/DBMainUnitConnections.h"
#include "datamodule/DBMainUnitDiscounts.h"
#include "datamodule/DBMainUnitDocReasons.h"
#include "datamodule/DBMainUnitEnums.h"
#include "datamodule/DBMainUnitFiles.h"
#include "datamodule/DBMainUnitGoods.h"
#include "datamodule/DBMainUnitHelpers.h"
#include "datamodule/DBMainUnitHttpServer.h"
#include "datamodule/DBMainUnitLocks.h"
#include "datamodule/DBMainUnitMaintenance.h"
#include "datamodule/DBMainUnitMarks.h"
#include "datamodule/DBMainUnitMetadata.h"
#include "datamodule/DBMainUnitNumbering.h"
#include "datamodule/DBMainUnitOrgs.h"
#include "datamodule/DBMainUnitPrices.h"
#include "datamodule/DBMainUnitQuery.h"
#include "datamodule/DBMainUnitReconnect.h"
#include "datamodule/DBMainUnitStock.h"
#include "datamodule/DBMainUnitVars.h"
#include "dbkit/FbSchema.h"
#include "dbkit/kmDBUnify.h"
#include "dbkit/kmDmFibInterfaceUnit.h"
#include "dbkit/kmDmUIBInterfaceUnit.h"
#include "dbkit/kmUIB.h"

#include <QDateTime>
#include <QObject>
#include <QPointer>
#include <atomic>
#include <memory>

class QTimer;
class TClientDataSet;
class TCustomIniFile;
class TDBIniFile;
class TStringList;

// The access pack of the pack-neutral operations (enUIB in the program); a test changes it for its
// own time through TScopedValue (core/ScopedValue.h).
extern std::atomic<TDBEngineType> DefaultEngineType;
// The data module's FIBPlus-era connection while a module exists (reports take it as theirs); the
// module sets and clears it, a test that stands in for it holds it in a TScopedValue.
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

// Work asked of the module's connections while they are lost and being restored.
class EDBNoConnection : public Exception
{
public:
    using Exception::Exception;
};

// The text of a lost connection: "CONNECTION SHUTDOWN" (with Both also "KILLED BY DATABASE
// ADMINISTRATOR"); a layer error that reports a lost attachment counts too, and so does
// EDBNoConnection.
bool IsLostConnectionError(const std::exception& E, bool Both = false);

// Window message of the after-connect work: the main window re-checks its controls.
constexpr unsigned WM_DM_CONNECTED = 1567;

class TDM : public QObject,
            public IDMInterface,
            public IDMFibInterface,
            public IDMUIBInterface,
            public IDBFilesInterface,
            public IDMConnections
{
    Q_OBJECT
    Q_INTERFACES(IDMInterface IDMFibInterface IDMUIBInterface IDBFilesInterface)
public:
    // DataModuleCreate; the first module becomes DM. The module enters the screen's list of data
    // modules, where the finders of its interfaces look (kmDBFilesInterfaceUnit.h).
    explicit TDM(QObject* AOwner = nullptr);
    // DataModuleDestroy; the module leaves the list first.
    ~TDM() override;

    TFbDatabase* FibDB() const override { return FFibDB; }
    TFbDatabase* UIBDB() const override { return FUIBDB; }
    TDMEvents* Events() const { return FEvents; }
    // The supervisor of lost connections: its signals tell when the module lost and got back its
    // connections; its Generation, whether a connection of one's own predates the last loss.
    TDMReconnect& Reconnect() const { return *FReconnect; }
    // The shared settings store (table INI) on the connection of DefaultEngineType.
    TDBIniFile* Ini() const { return FIni.get(); }
    TUIBPreparedQ* PreparedQ() const override { return FPreparedQ; }
    TUIBPreparedDS* PreparedDS() const override { return FPreparedDS; }
    TUIBPreparedQ* PreparedQ(TFbDatabase* DB) override;
    QTimer* TimerReconnectInterval() const { return FTimerReconnectInterval; }
    QTimer* TimerHardDisconnectThreads() const { return FTimerHardDisconnectThreads; }
    QTimer* TimerSetGoodsBalances() const { return FTimerSetGoodsBalances; }
    QTimer* TimerRobotGenPackages() const { return FTimerRobotGenPackages; }

    // The groups of services the facade below forwards to.
    TDMQueries& Queries() { return *FQueries; }
    TDMMetadata& Metadata() { return *FMetadata; }
    TDMVars& Vars() { return *FVars; }
    TDMMaintenance& Maintenance() { return *FMaintenance; }
    TDMFiles& Files() { return *FFiles; }
    TDMLocks& Locks() { return *FLocks; }
    TDMNumbering& Numbering() { return *FNumbering; }
    TDMOrgs& Orgs() { return *FOrgs; }
    TDMDocReasons& DocReasons() { return *FDocReasons; }
    TDMHelpers& Helpers() { return *FHelpers; }
    TDMDiscounts& Discounts() { return *FDiscounts; }
    TDMPrices& Prices() { return *FPrices; }
    TDMGoods& Goods() { return *FGoods; }
    TDMMarks& Marks() { return *FMarks; }
    TDMStock& Stock() { return *FStock; }
    TDMHttpServer& HttpServer() { return *FHttpServer; }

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
    // A connection found lost: both are closed (the other one too) and the supervisor takes over
    // (DBMainUnitReconnect.h): the user is told once; a server gone away is tried again with a
    // growing pause, a cut attachment by the next use of the facade.
    void FibDBLostConnect();
    void UIBDBConnectionLost();
    bool ConnectionLost() const { return FReconnect->Lost(); }
    // Opens both connections again after a loss; on failure counts the attempt and raises.
    void RestoreConnection();
    int AttemptRestoreConn() const { return FReconnect->Attempts(); }
    // What the module takes from the shared settings: their cache emptied, the settings of the
    // after-connect work applied again ("ini updated").
    void ApplySharedSettings();
    // The access rules changed: the rights are read again and the main window re-checks
    // ("policies updated").
    void ApplyPolicies();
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
    // The calling thread's own connection to the module's database (a worker of the local
    // service), opened on first use and kept until the thread ends.
    TFbDatabase* WorkerDB() { return ThreadDB(); }
    // Puts UserID into the session context ("ID_DB_USERS") of the calling thread's own connection
    // (a worker of the local service, working for the user of a request); nothing is run when the
    // context holds that id already.
    void SetThreadUser(qint64 UserID);
    // Between two pieces of work of the calling thread (a worker's requests): what the module's
    // timer does for its own cache, done for the thread's cache (statements idle for long go, the
    // shared read transaction is committed once its interval has passed).
    void TidyThreadConnection();
    // Closes the connections the calling thread opened for the facade (a worker ending its work).
    static void ReleaseThreadConnections();
    // The global exception handler's hook: nothing is recorded.
    void SaveExceptionData(QObject* Sender, const std::exception& E);

    // ---- Queries (TDMQueries): pack-neutral forms -----------------------------------------------
    QVariant GET_DB_VARS(const QString& VAR_NAME) override { return FVars->GET_DB_VARS(VAR_NAME); }
    qint64 GET_DATABASE_VERSIONS_MAX() override { return kDatabaseVersionsMax; }
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues) override
    { FQueries->ReadQuery(Destination, SQL, {}, ParamValues); }
    void ReadQuery(TClientDataSet* Destination, const QString& SQL) override
    { FQueries->ReadQuery(Destination, SQL, {}, {}); }
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                   const QVariantList& ParamValues)
    { FQueries->ReadQuery(Destination, SQL, ParamNames, ParamValues); }
    // Owned by AOwner (nullptr: by the caller).
    TClientDataSet* ReadQuery(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                              QObject* AOwner) override;
    TClientDataSet* ReadQuery(const QString& SQL, const QVariantList& ParamValues, QObject* AOwner) override
    { return ReadQuery(SQL, {}, ParamValues, AOwner); }
    std::unique_ptr<TClientDataSet> ReadQuery(const QString& SQL, const QStringList& ParamNames,
                                              const QVariantList& ParamValues) override;
    std::unique_ptr<TClientDataSet> ReadQuery(const QString& SQL, const QVariantList& ParamValues) override;
    std::unique_ptr<TClientDataSet> ReadQuery(const QString& SQL) override;
    TDataSet* CreateDataSet(QObject* AOwner) { return FQueries->CreateDataSet(AOwner); }
    TDataSet* CreateDataSet(const QString& SQL, QObject* AOwner) override
    { return FQueries->CreateDataSet(SQL, {}, {}, AOwner); }
    TDataSet* CreateDataSet(const QString& SQL, const QVariantList& ParamValues, QObject* AOwner) override
    { return FQueries->CreateDataSet(SQL, {}, ParamValues, AOwner); }
    TDataSet* CreateDataSet(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                            QObject* AOwner) override
    { return FQueries->CreateDataSet(SQL, ParamNames, ParamValues, AOwner); }
    QObject* CreateQuery(const QString& SQL, bool Write, bool Snapshot, QObject* AOwner);
    QVariant ExecSQL(const QString& SQL, const QVariantList& ParamValues) override
    { return FQueries->ExecSQL(SQL, {}, ParamValues); }
    QVariant ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues) override
    { return FQueries->ExecSQL(SQL, ParamNames, ParamValues); }
    QVariant UpdateSQL(const QString& SQL, const QVariantList& ParamValues) override
    { return FQueries->ExecSQL(SQL, {}, ParamValues); }
    QVariant UpdateSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues) override
    { return FQueries->ExecSQL(SQL, ParamNames, ParamValues); }
    QVariant QueryValue(const QString& SQL, const QVariantList& ParamValues) override
    { return FQueries->QueryValue(SQL, {}, ParamValues); }
    QVariant QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues) override
    { return FQueries->QueryValue(SQL, ParamNames, ParamValues); }
    QVariant QueryValue(const QString& SQL) override { return FQueries->QueryValue(SQL, {}, {}); }
    QVariantList QueryValues(const QString& SQL, const QVariantList& ParamValues) override
    { return FQueries->QueryValues(SQL, {}, ParamValues); }
    QVariantList QueryValues(const QString& SQL, const QStringList& ParamNames,
                             const QVariantList& ParamValues) override
    { return FQueries->QueryValues(SQL, ParamNames, ParamValues); }
    QVariantList QueryValues(const QString& SQL) override { return FQueries->QueryValues(SQL, {}, {}); }
    QVariantList QueryValuesRows(const QString& SQL, const QVariantList& ParamValues)
    { return FQueries->QueryValuesRows(SQL, {}, ParamValues); }
    QVariantList QueryValuesRows(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues)
    { return FQueries->QueryValuesRows(SQL, ParamNames, ParamValues); }
    QVariantList QueryValuesRows(const QString& SQL) { return FQueries->QueryValuesRows(SQL, {}, {}); }
    QVariant QueryValues2D(const QString& SQL, const QVariantList& ParamValues) override
    { return FQueries->QueryValues2D(SQL, {}, ParamValues); }
    QVariant QueryValues2D(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues) override
    { return FQueries->QueryValues2D(SQL, ParamNames, ParamValues); }
    QVariant QueryValues2D(const QString& SQL) override { return FQueries->QueryValues2D(SQL, {}, {}); }

    // ---- Operations on a component of the access layer (TDBUnify) -------------------------------
    void SetParamValues(QObject* Component, const QStringList& ParamNames, const QVariantList& ParamValues) override
    { TDBUnify::SetParamValues(Component, ParamNames, ParamValues); }
    void SetParamValues(QObject* Component, const QVariantList& ParamValues) override
    { TDBUnify::SetParamValues(Component, ParamValues); }
    void SetSQL(QObject* Component, const QString& SQLText) override { TDBUnify::SetSQL(Component, SQLText); }
    QString GetSQL(QObject* Component) override { return TDBUnify::GetSQL(Component); }
    void AddSQL(QObject* Component, const QString& SQLText) override { TDBUnify::AddSQL(Component, SQLText); }
    void StartTransaction(QObject* Component) override { TDBUnify::StartTransaction(Component); }
    void Commit(QObject* Component) override { TDBUnify::Commit(Component); }
    void Rollback(QObject* Component) override { TDBUnify::Rollback(Component); }
    QVariant ExecSQL(QObject* Component) override { return TDBUnify::ExecSQL(Component); }
    QVariant ExecSQL(QObject* Component, const QVariantList& ParamVAlues) override
    { return TDBUnify::ExecSQL(Component, ParamVAlues); }
    QVariant ExecSQL(QObject* Component, const QStringList& ParamNames, const QVariantList& ParamVAlues) override
    { return TDBUnify::ExecSQL(Component, ParamNames, ParamVAlues); }

    // ---- Queries with a transaction (Tr: nullptr runs in a fresh one of FibDB) ------------------
    TFbDatabase* GetFibDB() override { return FFibDB; }
    TFbTransaction* CreateFibTransaction(bool Write, bool SnapShot) override
    { return CreateFibTransaction(this, Write, SnapShot); }
    TFbTransaction* CreateFibTransaction(QObject* AOwner, bool Write, bool SnapShot) override
    { return FQueries->CreateTransaction(AOwner, true, Write, SnapShot); }
    TFbQuery* CreateFibQuery(bool Write, bool Snapshot) override { return CreateFibQuery(this, Write, Snapshot); }
    TFbQuery* CreateFibQuery(QObject* AOwner, bool Write, bool Snapshot) override
    { return FQueries->CreateQuery(AOwner, true, Write, Snapshot); }
    TFbQuery* CreateFibQuery(QObject* AOwner, TFbTransaction* Transaction) override
    { return FQueries->CreateQuery(AOwner, Transaction); }
    TFbDataSet* CreateFibDataSet(bool Write, bool Snapshot) override { return CreateFibDataSet(this, Write, Snapshot); }
    TFbDataSet* CreateFibDataSet(QObject* AOwner, bool Write, bool Snapshot) override
    { return FQueries->CreateDataSet(AOwner, true, Write, Snapshot); }
    // Datasets here never write back: the update transaction is not used.
    TFbDataSet* CreateFIBDataSet(QObject* AOwner, TFbTransaction* Transaction, TFbTransaction*) override
    { return FQueries->CreateDataSet(AOwner, Transaction); }
    QVariant GET_FIB_DB_VARS(const QString& VAR_NAME) override { return GET_DB_VARS(VAR_NAME); }
    QVariant QueryValue(const QString& SQL, const QVariantList& ParamValues, TFbTransaction* Tr) override
    { return FQueries->QueryValue(SQL, {}, ParamValues, Tr); }
    QVariant QueryValue(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                        TFbTransaction* Tr) override
    { return FQueries->QueryValue(SQL, ParamNames, ParamValues, Tr); }
    QVariant QueryValue(const QString& SQL, TFbTransaction* Tr) override
    { return FQueries->QueryValue(SQL, {}, {}, Tr); }
    QVariantList QueryValues(const QString& SQL, const QVariantList& ParamValues, TFbTransaction* Tr) override
    { return FQueries->QueryValues(SQL, {}, ParamValues, Tr); }
    QVariantList QueryValues(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                             TFbTransaction* Tr) override
    { return FQueries->QueryValues(SQL, ParamNames, ParamValues, Tr); }
    QVariantList QueryValues(const QString& SQL, TFbTransaction* Tr) override
    { return FQueries->QueryValues(SQL, {}, {}, Tr); }
    QVariantList QueryValuesRows(const QString& SQL, const QVariantList& ParamValues, TFbTransaction* Tr)
    { return FQueries->QueryValuesRows(SQL, {}, ParamValues, Tr); }
    QVariantList QueryValuesRows(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                                 TFbTransaction* Tr)
    { return FQueries->QueryValuesRows(SQL, ParamNames, ParamValues, Tr); }
    QVariantList QueryValuesRows(const QString& SQL, TFbTransaction* Tr)
    { return FQueries->QueryValuesRows(SQL, {}, {}, Tr); }
    QVariant QueryValues2D(const QString& SQL, const QVariantList& ParamValues, TFbTransaction* Tr) override
    { return FQueries->QueryValues2D(SQL, {}, ParamValues, Tr); }
    QVariant QueryValues2D(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                           TFbTransaction* Tr) override
    { return FQueries->QueryValues2D(SQL, ParamNames, ParamValues, Tr); }
    QVariant QueryValues2D(const QString& SQL, TFbTransaction* Tr) override
    { return FQueries->QueryValues2D(SQL, {}, {}, Tr); }
    QVariant UpdateSQL(const QString& SQL, const QVariantList& ParamValues, TFbTransaction* Tr) override
    { return FQueries->ExecSQL(SQL, {}, ParamValues, Tr); }
    QVariant UpdateSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                       TFbTransaction* Tr) override
    { return FQueries->ExecSQL(SQL, ParamNames, ParamValues, Tr); }
    QVariant ExecSQL(const QString& SQL, const QVariantList& ParamValues, TFbTransaction* Tr) override
    { return FQueries->ExecSQL(SQL, {}, ParamValues, Tr); }
    QVariant ExecSQL(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                     TFbTransaction* Tr) override
    { return FQueries->ExecSQL(SQL, ParamNames, ParamValues, Tr); }
    // The transaction is required here.
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QVariantList& ParamValues,
                   TFbTransaction* Tr) override
    { FQueries->ReadQuery(Destination, SQL, {}, ParamValues, Tr); }
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, const QStringList& ParamNames,
                   const QVariantList& ParamValues, TFbTransaction* Tr) override
    { FQueries->ReadQuery(Destination, SQL, ParamNames, ParamValues, Tr); }
    void ReadQuery(TClientDataSet* Destination, const QString& SQL, TFbTransaction* Tr) override
    { FQueries->ReadQuery(Destination, SQL, {}, {}, Tr); }

    // ---- UIB-era names over UIBDB (the UIB and FIB forms with a transaction are one set here:
    // the transaction's own connection runs the statement) ----------------------------------------
    TFbDatabase* GetDB() override { return FUIBDB; }
    TFbTransaction* CreateTransaction(bool Write, bool SnapShot) override
    { return CreateTransaction(this, Write, SnapShot); }
    TFbTransaction* CreateTransaction(QObject* AOwner, bool Write, bool SnapShot) override
    { return FQueries->CreateTransaction(AOwner, false, Write, SnapShot); }
    TFbQuery* CreateUIBQuery(bool Write, bool Snapshot) override { return CreateUIBQuery(this, Write, Snapshot); }
    TFbQuery* CreateUIBQuery(QObject* AOwner, bool Write, bool Snapshot) override
    { return FQueries->CreateQuery(AOwner, false, Write, Snapshot); }
    TFbQuery* CreateUIBQuery(QObject* AOwner, TFbTransaction* Transaction) override
    { return FQueries->CreateQuery(AOwner, Transaction); }
    TFbDataSet* CreateUIBDataSet(bool Write, bool Snapshot) override { return CreateUIBDataSet(this, Write, Snapshot); }
    TFbDataSet* CreateUIBDataSet(QObject* AOwner, bool Write, bool Snapshot) override
    { return FQueries->CreateDataSet(AOwner, false, Write, Snapshot); }
    TFbDataSet* CreateUIBDataSet(QObject* AOwner, TFbTransaction* Transaction) override
    { return FQueries->CreateDataSet(AOwner, Transaction); }

    // ---- Metadata (TDMMetadata) -----------------------------------------------------------------
    TableFieldARR GetFields(const QString& TableName) override { return FMetadata->GetFields(TableName); }
    TableFieldREC GetField(const QString& TableName, const QString& FieldName) override
    { return FMetadata->GetField(TableName, FieldName); }
    TableFieldREC GetField(const TableFieldARR& ARR, const QString& FieldName) override
    { return FMetadata->GetField(ARR, FieldName); }
    bool FieldExists(const QString& TableName, const QString& FieldName) override
    { return FMetadata->FieldExists(TableName, FieldName); }
    bool FieldExists(const TableFieldARR& ARR, const QString& FieldName) override
    { return FMetadata->FieldExists(ARR, FieldName); }
    bool TableExists(const QString& TableName) override { return FMetadata->TableExists(TableName); }
    ProcParamsARR GetProcParameters(const QString& ProcName, bool Input) override
    { return FMetadata->GetProcParameters(ProcName, Input); }
    bool IsProcedure(const QString& ProcName) override { return FMetadata->IsProcedure(ProcName); }
    // Cached until the next connect.
    QString GetFieldsSQL(const QString& SourceName, const QString& SourceAliasName,
                         const QString& DestinationAliasName, bool Quote)
    { return FMetadata->GetFieldsSQL(SourceName, {}, {}, SourceAliasName, DestinationAliasName, Quote); }
    QString GetFieldsSQL(const QString& SourceName, const QStringList& IncludeFields,
                         const QStringList& ExcludeFields, const QString& SourceAliasName,
                         const QString& DestinationAliasName, bool Quote)
    {
        return FMetadata->GetFieldsSQL(SourceName, IncludeFields, ExcludeFields, SourceAliasName,
                                       DestinationAliasName, Quote);
    }
    int MetadataCacheCount() const { return FMetadata->CacheCount(); }

    // ---- Database variables and service records (TDMVars) --------------------------------------
    void Set_DB_VARS(const QString& VAR_NAME, const QVariant& Value) { FVars->Set_DB_VARS(VAR_NAME, Value); }
    QString GetAdvancedVar(const QString& VarName, const QString& DefaultValue, bool UseAppIniFile,
                           bool UseDBIniFile)
    { return FVars->GetAdvancedVar(VarName, DefaultValue, UseAppIniFile, UseDBIniFile); }
    qint64 MyID() { return FVars->MyID(); }
    TSTIDTypes MyType() { return FVars->MyType(); }
    int GetDefaultRoundParam() { return FVars->GetDefaultRoundParam(); }
    qint64 GetMaxSID(TFbTransaction* TR) { return FVars->GetMaxSID(TR); }
    QVariant GetContextVariable(TContextSpace ContextSpace, const QString& VarName)
    { return FVars->GetContextVariable(ContextSpace, VarName); }
    QVariant GetContextVariable(QObject* DBComponent, TContextSpace ContextSpace, const QString& VarName)
    { return FVars->GetContextVariable(DBComponent, ContextSpace, VarName); }
    void SetContextVariable(TContextSpace ContextSpace, const QString& VarName, const QString& VarValue)
    { FVars->SetContextVariable(ContextSpace, VarName, VarValue); }
    void SetContextVariable(QObject* DBComponent, TContextSpace ContextSpace, const QString& VarName,
                            const QString& VarValue)
    { FVars->SetContextVariable(DBComponent, ContextSpace, VarName, VarValue); }
    qint64 GetPackageSyncTime(const QString& PackageType, qint64 id_org, TSyncTimeType SyncTimeType)
    { return FVars->GetPackageSyncTime(PackageType, id_org, SyncTimeType); }
    QDateTime GetPackageSyncTimeAsDateTime(const QString& PackageType, qint64 id_org, TSyncTimeType SyncTimeType)
    { return FVars->GetPackageSyncTimeAsDateTime(PackageType, id_org, SyncTimeType); }
    void SavePackageSyncTime(const QString& PackageType, qint64 id_org, TSyncTimeType SyncTimeType, qint64 Value,
                             const QDateTime& TimeValue)
    { FVars->SavePackageSyncTime(PackageType, id_org, SyncTimeType, Value, TimeValue); }
    QDateTime GetSRVTableSyncTime(const QString& Name) { return FVars->GetSRVTableSyncTime(Name); }
    void SaveSRVTableSyncTime(const QString& p_Name, const QDateTime& Value)
    { FVars->SaveSRVTableSyncTime(p_Name, Value); }
    void CreateNotify(qint64 IDMessage, const QString& Msg, const QString& Sender, const QString& Subject,
                      TNotifyLogTypes NOtifyLogType)
    { FVars->CreateNotify(IDMessage, Msg, Sender, Subject, NOtifyLogType); }
    QString GetMailProcessingError(qint64 MsgId) { return FVars->GetMailProcessingError(MsgId); }
    qint64 GUID_CHECK_FIND_ID(const QString& GUID, QDateTime& REGDT_DELETED, QString& COMMENTS)
    { return FVars->GUID_CHECK_FIND_ID(GUID, REGDT_DELETED, COMMENTS); }
    bool GUID_CHECK_FIND(const QString& GUID, QDateTime& REGDT_DELETED, QString& COMMENTS)
    { return FVars->GUID_CHECK_FIND(GUID, REGDT_DELETED, COMMENTS); }
    bool GUID_CHECK_FIND(const QString& GUID, QDateTime& REGDT_DELETED)
    { return FVars->GUID_CHECK_FIND(GUID, REGDT_DELETED); }
    bool GUID_CHECK_FIND(const QString& GUID, QString& COMMENTS) { return FVars->GUID_CHECK_FIND(GUID, COMMENTS); }
    bool GUID_CHECK_FIND(const QString& GUID) { return FVars->GUID_CHECK_FIND(GUID); }
    qint64 GUID_CHECK_ADD_ID(const QString& GUID, const QDateTime& REGDT_DELETED, const QString& COMMENTS)
    { return FVars->GUID_CHECK_ADD_ID(GUID, REGDT_DELETED, COMMENTS); }
    bool GUID_CHECK_ADD(const QString& GUID, const QDateTime& REGDT_DELETED, const QString& COMMENTS)
    { return FVars->GUID_CHECK_ADD(GUID, REGDT_DELETED, COMMENTS); }
    bool GUID_CHECK_DELETE(const QString& GUID) { return FVars->GUID_CHECK_DELETE(GUID); }

    // ---- Maintenance (TDMMaintenance) -----------------------------------------------------------
    void CheckIndexStatistics() { FMaintenance->CheckIndexStatistics(); }
    qint64 GetFastTableRecordCount(const QString& TableName, bool CheckStatistics)
    { return FMaintenance->GetFastTableRecordCount(TableName, CheckStatistics); }
    void RecompileAllProcedures() { FMaintenance->RecompileAllProcedures(); }
    void RecompileAllTriggers() { FMaintenance->RecompileAllTriggers(); }

    // ---- File store (TDMFiles) ------------------------------------------------------------------
    qint64 DBFileID(const QString& DbFilename) { return FFiles->DBFileID(DbFilename); }
    void DbFileCheckExists(const QString& DbFilename) override { FFiles->DbFileCheckExists(DbFilename); }
    bool DBFileExists(const QString& DBFilename) override { return FFiles->DBFileExists(DBFilename); }
    qint64 DBFileSize(const QString& DBFilename) override { return FFiles->DBFileSize(DBFilename); }
    qint64 DBFileRealSize(const QString& DBFilename) override { return FFiles->DBFileRealSize(DBFilename); }
    QDateTime DBFileDT(const QString& DBFilename) override { return FFiles->DBFileDT(DBFilename); }
    QDateTime DBFileREGDT(const QString& DBFilename) override { return FFiles->DBFileREGDT(DBFilename); }
    void DBFileList(const QString& DBFileMask, TStringList& List) override { FFiles->DBFileList(DBFileMask, List); }
    DBFileInfoARR DbFileList(const QString& DBFileMask) override { return FFiles->DbFileList(DBFileMask); }
    void DBFileDelete(const QString& DBFilename) override { FFiles->DBFileDelete(DBFilename); }
    void DBFileRename(const QString& DBFilename, const QString& NewFilename) override
    { FFiles->DBFileRename(DBFilename, NewFilename); }
    void DBFileCopy(const QString& DBFilename, const QString& NewFilename, bool ReplaceExisting) override
    { FFiles->DBFileCopy(DBFilename, NewFilename, ReplaceExisting); }
    void DBFileToStream(const QString& DBFilename, QIODevice& Stream) override
    { FFiles->DBFileToStream(DBFilename, Stream); }
    void DBFileToFile(const QString& DBFilename, const QString& OutFileName) override
    { FFiles->DBFileToFile(DBFilename, OutFileName); }
    void DBFileFromStream(const QString& DBFilename, QIODevice& Stream, const QDateTime& FileAge,
                          TPackType PackType) override
    { FFiles->DBFileFromStream(DBFilename, Stream, FileAge, PackType); }
    void DBFileFromFile(const QString& DBFileName, const QString& FileName, TPackType PackType) override
    { FFiles->DBFileFromFile(DBFileName, FileName, PackType); }
    QString DBFileCheckName(const QString& DBFileName) override { return FFiles->DBFileCheckName(DBFileName); }
    void DBFileToIni(const QString& DBFileName, TCustomIniFile& Ini) override { FFiles->DBFileToIni(DBFileName, Ini); }
    void DBFileFromIni(const QString& DBFileName, TCustomIniFile& Ini, const QDateTime& FileAge,
                       TPackType PackType) override
    { FFiles->DBFileFromIni(DBFileName, Ini, FileAge, PackType); }
    void DBFileToStrings(const QString& DBFileName, TStringList& Strings) override
    { FFiles->DBFileToStrings(DBFileName, Strings); }
    void DBFileFromStrings(const QString& DBFileName, TStringList& Strings, const QDateTime& FileAge,
                           TPackType PackType) override
    { FFiles->DBFileFromStrings(DBFileName, Strings, FileAge, PackType); }
    QString DBFilePathDelimiter() override { return FFiles->DBFilePathDelimiter(); }
    QString DBFileExtractFileName(const QString& DBFileName) override
    { return FFiles->DBFileExtractFileName(DBFileName); }
    QString DBFileExtractFilePath(const QString& DBFileName) override
    { return FFiles->DBFileExtractFilePath(DBFileName); }
    void LoadFileFromPackData(TField* PackField, QIODevice& OutStream, const QString& Filemask)
    { FFiles->LoadFileFromPackData(PackField, OutStream, Filemask); }
    void LoadFileFromPackData(const QString& TableName, qint64 ID, QIODevice& OutStream, const QString& Filemask,
                              const QString& PackFieldName)
    { FFiles->LoadFileFromPackData(TableName, ID, OutStream, Filemask, PackFieldName); }
    void LoadXMLFromPackData(TField* PackField, QDomDocument& OutXML, const QString& Filemask)
    { FFiles->LoadXMLFromPackData(PackField, OutXML, Filemask); }
    void LoadXMLFromPackData(const QString& TableName, qint64 ID, QDomDocument& OutXML, const QString& Filemask,
                             const QString& PackFieldName)
    { FFiles->LoadXMLFromPackData(TableName, ID, OutXML, Filemask, PackFieldName); }
    void SaveFileToPackDAta(const QString& TableName, qint64 ID, QIODevice& Stream, const QString& Filename,
                            const QString& PackFieldName)
    { FFiles->SaveFileToPackDAta(TableName, ID, Stream, Filename, PackFieldName); }

    // ---- Named locks (TDMLocks) -----------------------------------------------------------------
    bool LockParam(const QString& ParamName) { return FLocks->LockParam(ParamName); }
    void UnLockparam(const QString& ParamName, bool DeleteParam) { FLocks->UnLockparam(ParamName, DeleteParam); }
    bool LockCheckMail() { return FLocks->LockCheckMail(); }
    bool LockParsing() { return FLocks->LockParsing(); }
    bool LockSendMail() { return FLocks->LockSendMail(); }
    void UnLockCheckMail() { FLocks->UnLockCheckMail(); }
    void UnLockSendMail() { FLocks->UnLockSendMail(); }

    // ---- Document numbers and counters (TDMNumbering) -------------------------------------------
    QString GetNewDocNumber(TFbTransaction* TR, TDocumentType DocumentType, qint64 ID_STORAGE, const QDate& DateDoc,
                            qint64 id_doc_reason, const QString& FName = QString(), bool ShowWaitPrompt = false)
    { return FNumbering->GetNewDocNumber(TR, DocumentType, ID_STORAGE, DateDoc, id_doc_reason, FName, ShowWaitPrompt); }
    QString GetDBGenerator(const QString& pName, bool WithLock) { return FNumbering->GetDBGenerator(pName, WithLock); }
    void SetDBGenerator(const QString& pName, const QString& pValue) { FNumbering->SetDBGenerator(pName, pValue); }
    void ClearDBGenerator(const QString& pName, bool ByPath) { FNumbering->ClearDBGenerator(pName, ByPath); }
    void ClearGens() { FNumbering->ClearGens(); }

    // ---- Enumerations (TDMEnums) ----------------------------------------------------------------
    TEnumParams GetEnum(const QString& Name) { return FEnums->GetEnum(Name); }
    QStringList GetEnumArr(const QString& Name) { return FEnums->GetEnumArr(Name); }
    void GetEnumList(const QString& Name, TStringList& List) { FEnums->GetEnumList(Name, List); }
    QList<int> GetEnumNDSArr() { return FEnums->GetEnumNDSArr(); }
    void AddEnum(const QString& Name, const QString& Value) { FEnums->AddEnum(Name, Value); }

private:
    bool OnOwnerThread() const;
    // IDMConnections: the connection of this thread (the module's in its own thread, else the
    // calling thread's own), and the guard that restores lost connections first and notices a
    // loss.
    TFbDatabase* ModuleDB(bool Fib) override;
    TFbDatabase* EngineDB() override;
    void BeforeWork(TFbDatabase* DB) override;
    void WorkFailed(TFbDatabase* DB, const std::exception& E) override;
    TFbDatabase* ThreadDB();
    void NoticeLost(TFbDatabase* DB, bool Killed);
    void EnsureRestored();
    void CopyAccessFlags();
    void ConnectOne(TFbDatabase* DB);
    void AfterConnectDB(TFbDatabase* DB);
    TFbDatabase* AsModuleDB(QObject* DB) const;

    TFbDatabase* FFibDB = nullptr;
    TFbDatabase* FUIBDB = nullptr;
    TDMEvents* FEvents = nullptr;
    QTimer* FTimerReconnectInterval = nullptr;
    QTimer* FTimerHardDisconnectThreads = nullptr;
    QTimer* FTimerSetGoodsBalances = nullptr;
    QTimer* FTimerRobotGenPackages = nullptr;

    std::unique_ptr<TDBIniFile> FIni;
    TDMReconnect* FReconnect = nullptr;
    TUIBPreparedQ* FPreparedQ = nullptr;
    TUIBPreparedDS* FPreparedDS = nullptr;
    bool FDestroying = false;
    bool FRestoring = false;
    // Tells the connections of other threads apart from another module's.
    quint64 FSerial = 0;

    std::unique_ptr<TDMQueries> FQueries;
    std::unique_ptr<TDMMetadata> FMetadata;
    std::unique_ptr<TDMVars> FVars;
    std::unique_ptr<TDMMaintenance> FMaintenance;
    std::unique_ptr<TDMFiles> FFiles;
    std::unique_ptr<TDMLocks> FLocks;
    std::unique_ptr<TDMNumbering> FNumbering;
    std::unique_ptr<TDMEnums> FEnums;
    std::unique_ptr<TDMOrgs> FOrgs;
    std::unique_ptr<TDMDocReasons> FDocReasons;
    std::unique_ptr<TDMHelpers> FHelpers;
    std::unique_ptr<TDMDiscounts> FDiscounts;
    std::unique_ptr<TDMPrices> FPrices;
    std::unique_ptr<TDMGoods> FGoods;
    std::unique_ptr<TDMMarks> FMarks;
    std::unique_ptr<TDMStock> FStock;
    std::unique_ptr<TDMHttpServer> FHttpServer;
};

// The program's data module (the first one created), nullptr without one.
extern TDM* DM;

// *Dm; "Не найден главный модуль TDM в приложении" when it is nullptr.
TDM& RequireDM(TDM* Dm);

#endif // DATAMODULE_DBMAINUNIT_H
