// TDBThread, the base of all background database work: one job on a worker thread with a
// database connection of its own. It connects with the log-in parameters of the data module's
// connection, runs optional preliminary statements, writes id sets, optionally counts the rows,
// then opens its main query and either hands the rows to a result dataset, writes them to a result
// file (dBASE table, client-dataset file or memory-table file), or walks an update query and
// commits in steps.
//
// While it works it reports to a wait window by the wait messages (1202, 1203, 1204/1205, 1208 of
// core/WaitWindow.h, typed calls with their values) and reads stop requests (1206: the window's
// answer or the thread message that its stop button posts). After a second stop press the data module's timer cuts the attachment the thread
// reported (1208); the thread then fails with "CONNECTION SHUTDOWN" and reports "Процедура
// прервана пользователем".
//
// When the run ends, the termination handler runs on the main thread: it calls the caller's
// OnTerminate, lets the subclass take its results (AfterTerminate), and reports errors and stops
// by desktop notices.
//
// Every thread has an owner, the TDBThreads of its data module: the thread is its child unless
// the caller gives a parent of its own. After the termination handler the owner deletes a thread
// whose FreeOnTerminate is set (deleteLater); at the program's end the data module stops its
// threads through it, and the owner's own end waits for those still running.
//
// Callers: create suspended; assign WaitForm (and usually FreeWaitForm); ReturnData or
// ReturnToFile; parameters, SQL text, preliminary statements, id sets, added fields, flags and
// OnTerminate; then Start. When building fails before the start, clear FreeOnTerminate and delete
// the thread. ReturnData belongs to the thread until the termination handler has run.
#ifndef DBKIT_DBTHREADUNIT_H
#define DBKIT_DBTHREADUNIT_H

#include "core/Application.h"
#include "core/WaitWindow.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/IDArrayUnit.h"
#include "dbkit/kmDBUnify.h"
#include "platform/dataset/ClientDataSet.h"

#include <QHash>
#include <QMutex>
#include <QPointer>
#include <QStringList>
#include <QThread>
#include <QWaitCondition>
#include <QVariant>
#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class TDbf;
class TFbUniDirDataSet;
class IDMUIBInterface;
class TDBThreads;

// The memory table of a thread's "FDM" result: an in-memory dataset saved in our binary form.
class TFDMemTable : public TClientDataSet
{
    Q_OBJECT
public:
    using TClientDataSet::TClientDataSet;
};

// One extra field of the result dataset.
struct TAddFieldRec
{
    QString FName;
    TFieldType FType = ftString;
    int FSize = 0;
    TFieldKind FKind = fkData;
};

// The log-in parameters a thread's own connection takes.
struct TDBLoginParams
{
    QString DatabaseName;
    QString UserName;
    QString Password;
    QString Role;
    QString CharSet;
    int Dialect = 3;
    // USER_SESSION context variable ID_DB_USERS of the current user (0: none).
    qint64 IDDBUsers = 0;
};

class TDBThread : public QThread
{
    Q_OBJECT
public:
    enum TReturnFileTypes { rftNone, rftDBF, rftCDS, rftFDM };
    using TOnGetRecordProc = std::function<void(TDBThread* Sender, TDataSet* DataSet, bool& CanAdd)>;
    using TOnPostRecordProc = std::function<void(TDBThread* Sender, TDataSet* DataSet)>;
    using TOnSetProgressTextAdvancedFunc = std::function<QString(TDBThread* Sender, TDataSet* DataSet)>;

    // Logs in with the parameters of DataModule's connection ("Не найден главный модуль TDM в
    // приложении" when it is no data module); its TDBThreads becomes the owner (and the parent when
    // parent is nullptr). Not suspended: the thread starts once the caller's event loop runs.
    TDBThread(QObject& DataModule, bool CreateSuspended, TDBEngineType pEngineType = enUIB, QObject* parent = nullptr);
    ~TDBThread() override;

    void Start() { start(); }
    // Asks the thread to end at its next check.
    void Terminate() { FTerminated = true; }
    bool Terminated() const { return FTerminated; }
    // The owner deletes the thread after its termination handler; true unless cleared.
    bool FreeOnTerminate() const { return FFreeOnTerminate; }
    void SetFreeOnTerminate(bool Value) { FFreeOnTerminate = Value; }
    TDBThreads* Owner() const { return FOwner; }
    // The caller's end handler, run on the main thread when the thread ends.
    TNotifyProc OnTerminate;

    // ---- Connection
    TDBEngineType EngineType() const { return FEngineType; }
    // Frees the own statements, dataset, transaction and database and builds new ones.
    void SetEngineType(TDBEngineType Value);
    TFbDatabase* Database() const { return FDB; }
    TFbTransaction* Transaction() const { return FTR; }
    TDataSet* Dataset() const;
    TFbQuery* Query() const { return FQuery; }
    // The log-in parameters of the own connection (taken from the data module's connection).
    const TDBLoginParams& LoginParams() const { return FLoginParams; }

    // ---- Wait window (the window layer's TMyWaitOpening, gui/DBThreadUnitWait.h)
    IWaitWindow* WaitForm() const;
    void SetWaitForm(IWaitWindow* Value);
    bool FreeWaitForm() const { return FFreeWaitForm; }
    void SetFreeWaitForm(bool Value) { FFreeWaitForm = Value; }
    void SetWaitCommunicationType(TWaitCommunicationType Value) { FWaitCommunicationType = Value; }
    void SetAutoInterval(quint32 Value) { FAutoInterval = Value; }

    // ---- Results
    double ReturnDblValue() const { return FReturnDBLValue; }
    QString ReturnStringValue() const { return FREturnStringValue; }
    const QStringList& Log() const { return FLog; }
    TDataSet* ReturnData() const { return FReturnData; }
    // "Нельзя назначать ReturnData при выставленном ReturnToFile" while ReturnToFile is set.
    void SetReturnData(TDataSet* Value);
    void SetReturnToFile(TReturnFileTypes Value);
    // rftDBF: the table's file; rftCDS/rftFDM: the rows saved anew to a unique file of the local
    // temporary folder on every read; otherwise empty.
    QString ReturnFileName();
    // The dataset the run works on: ReturnData when it is a database dataset, else the own one.
    TDataSet* CurrDS() const;

    // ---- Parameters and SQL
    // Names are kept upper-cased.
    void SetParam(const QString& FName, const QVariant& FValue);
    QVariant GetParam(const QString& FName) const;
    bool ParamExists(const QString& FName) const;
    // Stores the value when the parameter is empty, else adds (numbers) or appends (strings).
    void AddParamValue(const QString& FName, const QVariant& FValueAdd);
    QString SQLText() const { return FSQLText; }
    void SetSQLText(const QString& Value) { FSQLText = Value; }
    // Appends a line (CR LF between lines; an empty line is one blank).
    void AddSQL(const QString& Value);
    // ANDs a condition into the main WHERE clause: "(" + old + ") and " + Value.
    void AddMainWhereClause(const QString& Value);
    void AddPrefixSQL(const QString& Value) { FPrefixSQLS.append(Value); }
    // Writes SQLText (UTF-8) to the SQL log file made of Filename.
    void SaveSQLToFile(const QString& Filename);
    TIDArray& IDArr() { return FIDArr; }
    void AddField(const QString& FieldName, TFieldType FieldType, int FieldSize = 0, TFieldKind FieldKind = fkData);
    const QList<TAddFieldRec>& AddFields() const { return FAddFields; }

    // ---- Flags
    void SetUseRecordCount(bool Value) { FUseREcordCount = Value; }
    QString RecordCountSQL() const { return FRecordCountSQL; }
    void SetRecordCountSQL(const QString& Value) { FRecordCountSQL = Value; }
    void SetRecordCountSQLAddMainWhereClause(bool Value) { FREcordCountSQLAddMainWhereClause = Value; }
    qint64 AllRecordCount() const { return FAllRecordCount; }
    bool IsQuery() const { return FIsQuery; }
    void SetIsQuery(bool Value) { FIsQuery = Value; }
    // Switches the transaction of CurrDS to write (True) or read.
    void SetIsUpdate(bool Value);
    void SetUseQueryAsLog(bool Value) { FUseQueryAsLog = Value; }
    void SetShowLogOnTerminate(bool Value) { FShowLogOnTerminate = Value; }
    void SetShowReturnStringOnTerminate(bool Value) { FShowReturnStringOnTerminate = Value; }
    void SetShowReturnStringWaitSec(int Value) { FShowReturnStringWaitSec = Value; }
    void SetReturnCaptionOnTerminate(const QString& Value) { FReturnCaptionOnTerminate = Value; }
    void SetUpdateStep(int Value) { FUpdateStep = Value; }
    void SetDisconnectAfterExecute(bool Value) { FDisconnectAfterExecute = Value; }
    void SetDoFirstRecord(bool Value) { FDoFirstRecord = Value; }
    // With a database dataset as ReturnData: the run fetches only this many rows into it (0: all)
    // and leaves its cursor open, so that the caller shows them at once and fetches the rest in the
    // background (TDataSet::FetchInBackground) after the end handler; the rows are not walked
    // (no OnGetRecord, OnPostRecord). The dataset's transaction stays open for the caller.
    int FirstRows() const { return FFirstRows; }
    void SetFirstRows(int Value) { FFirstRows = Value; }
    // rftDBF: the table is filled shared rather than exclusively, so that the caller can read the
    // rows written so far while the run goes on.
    bool ReturnFileShared() const { return FReturnFileShared; }
    void SetReturnFileShared(bool Value) { FReturnFileShared = Value; }
    // With ReturnData a dataset of the caller: the run makes its fields, then hands the rows over
    // rather than posting them (no OnPostRecord): rowsReady once FirstRows rows wait, then a batch at
    // a time; the caller appends what TakeRows gives and owns the dataset from the first rowsReady
    // on (the run no longer touches it). 0: the rows are posted into ReturnData.
    void SetHandOverRows(int FirstRows) { FHandOverFirst = FirstRows; }
    // Main thread: the rows handed over since the last call, in their order, each with one value per
    // field of the result dataset.
    QList<QVariantList> TakeRows();
    // Main thread: appends rows TakeRows gave to Table (values by field position, null ones left
    // empty); the caller keeps its own position and controls.
    static void AppendTakenRows(TDataSet* Table, const QList<QVariantList>& Rows);
    // Rows of each batch after the first, and the rows that may wait untaken before the run waits.
    static constexpr int HandOverBatch = 1000;
    static constexpr int HandOverAhead = 4 * HandOverBatch;
    qint64 StartTickCount() const { return FStartTickCount; }
    void SetExceptionProcessed(bool Value) { FExceptionProcessed = Value; }

    // ---- Events (called on the worker thread)
    TOnGetRecordProc OnGetRecord;
    TOnPostRecordProc OnPostRecord;
    TOnSetProgressTextAdvancedFunc OnSetProgressTextAdvancedFunc;

    // ---- Run
    // Connects the database of CurrDS when needed (then sets the user's context variables) and
    // sends the attachment id to the wait window.
    void ConnectDB();
    void StartTransaction();
    void Commit();
    // Whether the thread is (now) terminated, after reading a stop request.
    bool CheckProgressStopping();
    // The message of the error that ended the run, empty when none.
    QString ExceptionMessage() const;
    std::exception_ptr FatalException() const { return FFatalException; }
    // The error is a lost connection ("CONNECTION SHUTDOWN"; with OnlyByUser also "KILLED BY
    // DATABASE ADMINISTRATOR").
    bool IsShutDownError(bool OnlyByUser) const;
    bool ConnectionLost() const { return FConnectionLost; }
    // The server's id of the attachment the run works on; 0 before it has connected.
    qint64 AttachmentID() const { return FAttachmentID; }
    // Main thread: ReturnStringValue as a plain notice.
    void ShowReturnString(const QString& pCaption, int WaitSec);
    // Main thread: Log in a log window (core/LogWindow.h).
    void ShowLog(const QString& pCaption);

signals:
    // Main thread, after the termination handler.
    void ended(TDBThread* Thread);
    // Worker thread: rows wait for TakeRows (sent again only once they have been taken).
    void rowsReady();

protected:
    void run() final;
    // The job; the default runs the query as described above. Exceptions end the run.
    virtual void Execute();
    // Main thread, after the caller's end handler: subclasses take their results here.
    virtual void AfterTerminate(QObject* Sender);
    // For every row: CanAdd True, then OnGetRecord.
    virtual void DoGetRecord(TDataSet* Sender, bool& CanAdd);
    virtual void DoPostRecord(TDataSet* Sender);
    // A result read a part at a time (worker thread, the run's transaction): called before the main
    // query's first run (Part 0) and after the rows of each run; the subclass sets the next part's
    // parameters and answers whether there is one. False for Part 0: the query runs once, whole.
    virtual bool PreparePart(TFbTransaction* Tr, int Part);
    // Worker thread: queues Rows for TakeRows, tells of them when no news is pending, and waits
    // while more than Ahead rows wait untaken (a stop ends the wait).
    void HandOver(QList<QVariantList> Rows, qsizetype Ahead);
    // The hand-over of the main query's rows (worker thread): Row joins Batch, whose rows are handed
    // over in its order; a subclass may hold rows back until HandOverLastRows.
    virtual void HandOverRow(QVariantList&& Row, QList<QVariantList>& Batch);
    virtual void HandOverLastRows(QList<QVariantList>& Batch);
    // Sends a progress text (second line of the wait window) by the communication rules.
    void SendProgressText(const QString& Text);
    void SendProgressMax(int Max);
    void SendProgressPos(int Pos);

    double FReturnDBLValue = 0;
    QString FREturnStringValue;
    int FREturnIntvalue = 0;
    QStringList FLog;

private:
    friend class TDBThreads;
    enum class TDelivery { Send, Post, SendIgnoreAnswer };
    void DoTerminateThread(QObject* Sender);
    void ThreadFinished();
    void FreeOwnComponents();
    void FreeInternalDataSets();
    void WaitFreed(QObject* Sender);
    // The wait window while it lives (FWaitLock held).
    IWaitWindow* liveWait() const;
    // The handle to talk to; 0 when there is none (and the thread terminated when it was lost).
    HWND TargetHandle();
    TDelivery Delivery(bool passiveAnswerIgnored);
    void SendWait(const TWaitMessage& Message, bool ignoreActiveAnswer = false);
    void Answer(LRESULT Result);
    void ExecuteQuery();
    void PrepareReturnDataSet();
    void AddCalculatedFields(TFbDataSet* ds);
    void CountRecords(TFbDataSet* ds);
    void CreateResultStorage(bool& dbfWasExclusive);
    bool FetchRow(TFbDataSet* ds, bool first);
    QString MainWhereClause() const;
    TFbDataSet* CurrFbDS() const;
    bool IsDatabaseDataSet(const TDataSet* ds) const;

    // The wait window and whether it still lives.
    IWaitWindow* WF = nullptr;
    QPointer<QObject> WFObject;
    HWND WFHandle = 0;
    mutable QMutex FWaitLock;
    std::atomic<quint32> FThreadId = 0;

    TDBEngineType FEngineType = enUIB;
    TFbDatabase* FDB = nullptr;
    TFbUniDirDataSet* FDS = nullptr;
    TFbQuery* FQuery = nullptr;
    TFbQuery* FQuery1 = nullptr;
    TFbTransaction* FTR = nullptr;
    TDBLoginParams FLoginParams;
    QPointer<TDBThreads> FOwner;

    QHash<QString, QVariant> FParams;
    QString FSQLText;
    QPointer<TDataSet> FReturnData;
    bool FUseREcordCount = false;
    QString FRecordCountSQL;
    qint64 FAllRecordCount = 0;
    bool FREcordCountSQLAddMainWhereClause = false;
    TIDArray FIDArr;
    bool FIsQuery = true;
    bool FIsUpdate = false;
    bool FUseQueryAsLog = false;
    QStringList FPrefixSQLS;
    bool FAssignedProgress = false;
    bool FFreeWaitForm = false;
    bool FShowLogOnTerminate = false;
    bool FShowReturnStringOnTerminate = false;
    int FShowReturnStringWaitSec = 0;
    QString FReturnCaptionOnTerminate;
    TNotifyProc FOnTerminateFunc;
    bool FHandlerInstalled = false;
    int FUpdateStep = 0;
    qint64 LastStoppingTC = 0;
    TWaitCommunicationType FWaitCommunicationType = wctPassive;
    quint32 FAutoInterval = 1000;
    bool FDisconnectAfterExecute = false;
    bool FDoFirstRecord = false;
    int FFirstRows = 0;
    QList<TAddFieldRec> FAddFields;
    std::atomic<bool> FConnectionLost = false;
    std::atomic<qint64> FAttachmentID = 0;
    TReturnFileTypes FReturnToFile = rftNone;
    TDbf* FInternalDBF = nullptr;
    TClientDataSet* FInternalCDS = nullptr;
    TFDMemTable* FInternalFDM = nullptr;
    qint64 FStartTickCount = 0;
    bool FExceptionProcessed = false;
    bool FReturnFileShared = false;
    int FHandOverFirst = 0;
    QMutex FHandLock;
    QWaitCondition FHandTaken;
    QList<QVariantList> FHanded;
    bool FHandTold = false;
    std::atomic<bool> FTerminated = false;
    bool FFreeOnTerminate = true;
    std::exception_ptr FFatalException;
    QString FExceptionMessage;
    bool FReturnDataControlsDisabled = false;
};

// The log-in parameters of DataModule's connection; false when it is no IDMUIBInterface.
bool DataModuleLoginParams(QObject& DataModule, TDBLoginParams& Params);
// The log-in parameters of DB, with the current user's id.
TDBLoginParams DatabaseLoginParams(const TFbDatabase& DB);
// A new connection with Params, connected, the user's id (when there is one) in its session
// context; to be used on the calling thread only.
std::unique_ptr<TFbDatabase> ConnectWithLoginParams(const TDBLoginParams& Params);

// The owner of a data module's background query threads (main thread). It lists each thread from
// its creation to its destruction, deletes the finished ones whose FreeOnTerminate is set, and at
// its own end stops every thread and waits (EndWaitMs) for those still running before its
// children go; one that still runs then is left to the process's end.
class TDBThreads : public QObject
{
    Q_OBJECT
public:
    static constexpr int EndWaitMs = 10000;

    explicit TDBThreads(QObject* DataModule);
    ~TDBThreads() override;

    // The owner of the data module's threads: its child of this class, made on first use.
    static TDBThreads* Of(QObject* DataModule);

    // The program's end. Every thread is asked to stop (also one not started yet); the answer
    // lists the attachments (server ids) of those still running, for the caller to cut when a
    // statement inside the server does not end by itself.
    QList<qint64> Stop();
    // Waits at most Ms (below 0: without a limit) until no thread runs; false when one still does.
    bool Wait(int Ms);
    QList<TDBThread*> Threads() const;

private:
    friend class TDBThread;
    void Adopt(TDBThread* Thread);
    void Forget(TDBThread* Thread);

    mutable QMutex m_lock;
    QList<TDBThread*> m_threads;
};

#endif // DBKIT_DBTHREADUNIT_H
