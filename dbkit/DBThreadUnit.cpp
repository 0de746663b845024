/*
 * Runs a Firebird statement on a worker thread and delivers its rows into the caller's dataset,
 * into a table of the thread's own, or in batches the caller takes. ExecuteQuery connects, starts
 * a transaction, fills the id array, runs the prefix statements in it and then reads the select
 * part by part. Progress goes to a wait window by messages, whose answers can end the run.
 * Afterwards ThreadFinished re-enables controls, calls the handler and reports errors. TDBThreads
 * lists one data module's threads so that they can be stopped together. SQL, parameters and result
 * are read without a lock, so set them before the run.
 */
#include "dbkit/DBThreadUnit.h"

#include "core/Exception.h"
#include "core/LogWindow.h"
#include "core/Variants.h"
#include "dbkit/FbError.h"
#include "dbkit/FbSelectParser.h"
#include "dbkit/kmDBDbf.h"
#include "dbkit/kmDmUIBInterfaceUnit.h"
#include "dbkit/kmFib.h"
#include "platform/tables/Table.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QFileInfo>
#include <algorithm>

// The thread's own dataset: forward-only, holding only the current row, so that rows copied
// elsewhere are never buffered twice.
class TFbUniDirDataSet : public TFbDataSet
{
public:
    using TFbDataSet::TFbDataSet;

    // Moves to the next row of the cursor (into the one record); false at the end.
    bool FetchNext()
    {
        TFbQuery* q = Query();
        if (!m_rows || !q->isOpen() || !q->next())
            return false;
        // Slot 0 is overwritten on each call, so whatever is needed from the previous row must
        // have been copied before.
        TFbQueryStorage::StoreRow(*m_rows, 0, *q);
        return true;
    }

protected:
    // Executes the query, builds the field list from its columns and loads the first row. FetchRow
    // relies on this: for the first row it only asks whether the dataset is empty.
    void InternalOpen() override
    {
        TFbQuery* q = Query();
        q->execute();
        TFieldDefs defs;
        for (int i = 0; i < q->fieldCount(); ++i) {
            TFieldDef def = FieldDefOf(q->field(i));
            QString name = def.Name;
            // Field names must be unique for lookups by name: two columns called ID become ID and
            // ID_1, and a third becomes ID_2.
            for (int n = 1; defs.IndexOf(name) >= 0; ++n)
                name = def.Name + u'_' + QString::number(n);
            def.Name = name;
            defs.Add(def);
        }
        FieldDefs() = defs;
        m_rows = std::make_shared<TMemoryStorage>(defs);
        // An empty result gets no slot at all, and that is how IsEmpty tells it apart from a
        // result with one row.
        if (!q->eof()) {
            m_rows->AppendSlot();
            TFbQueryStorage::StoreRow(*m_rows, 0, *q);
        }
        SetStorage(m_rows);
    }
    void InternalClose() override
    {
        // The base class closes first, while the storage it was given still has its second owner
        // here.
        TFbDataSet::InternalClose();
        m_rows.reset();
    }

private:
    std::shared_ptr<TMemoryStorage> m_rows;
};

namespace {

// Records appended to a table read on demand between two writes of it.
constexpr qint64 FlushRows = 20000;

// Written in upper case because parameter names are stored that way. Execute puts the start tick
// under it, so a statement can use it as a parameter.
const QString kStartTC = QStringLiteral("STARTTC");

// Objects made on the worker thread for a dataset that lives on the caller's thread.
void adopt(QObject* object, QObject* owner)
{
    // Qt does not allow a parent from another thread, so the object changes threads before it gets
    // its owner. It must have no parent when it comes in, or moveToThread refuses.
    object->moveToThread(owner->thread());
    object->setParent(owner);
}

void applyLoginParams(TFbDatabase* db, const TDBLoginParams& p)
{
    db->setDatabaseName(p.DatabaseName);
    db->setUserName(p.UserName);
    db->setPassword(p.Password);
    db->setRole(p.Role);
    if (!p.CharSet.isEmpty())
        db->setCharSet(p.CharSet);
    db->setSqlDialect(3);
}

// Goes by the type held and not by the content: a string of digits is not a number here, and
// AddParamValue joins it as text.
bool isNumber(const QVariant& v)
{
    switch (v.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Double:
    case QMetaType::Float:
    case QMetaType::Short:
    case QMetaType::UShort:
        return true;
    default:
        return false;
    }
}

bool isInteger(const QVariant& v) { return isNumber(v) && v.typeId() != QMetaType::Double && v.typeId() != QMetaType::Float; }

// Stored parameters that the statement has.
void setStoredParams(TFbQuery* q, const QHash<QString, QVariant>& params)
{
    // Goes through the statement's parameters, not the stored ones, so a stored value the
    // statement does not mention does no harm. A parameter with no stored value is left as it was.
    const int count = q->paramCount();
    for (int i = 0; i < count; ++i) {
        const auto it = params.constFind(q->paramName(i).toUpper());
        if (it != params.constEnd())
            q->setParam(i, *it);
    }
}

} // namespace

// ---- The data module's log-in

bool DataModuleLoginParams(QObject& DataModule, TDBLoginParams& Params)
{
    auto* dm = qobject_cast<IDMUIBInterface*>(&DataModule);
    if (!dm)
        return false;
    // An existing database supplies the whole log-in. Without one the call still succeeds, but
    // only the user's id is filled in.
    if (TFbDatabase* db = dm->GetDB()) {
        Params = DatabaseLoginParams(*db);
        return true;
    }
    IInterfaceUserProgram* user = nullptr;
    if (FindUserProgramInterface(nullptr, user) && user)
        Params.IDDBUsers = user->GetID();
    return true;
}

TDBLoginParams DatabaseLoginParams(const TFbDatabase& DB)
{
    TDBLoginParams params;
    params.DatabaseName = DB.databaseName();
    params.UserName = DB.userName();
    params.Password = DB.password();
    params.Role = DB.role();
    params.CharSet = DB.charSet();
    params.Dialect = DB.sqlDialect();
    IInterfaceUserProgram* user = nullptr;
    if (FindUserProgramInterface(nullptr, user) && user)
        params.IDDBUsers = user->GetID();
    return params;
}

std::unique_ptr<TFbDatabase> ConnectWithLoginParams(const TDBLoginParams& Params)
{
    // The caller owns the returned connection. If connect throws, the unique_ptr frees the object.
    auto db = std::make_unique<TFbDatabase>();
    db->setDatabaseName(Params.DatabaseName);
    db->setUserName(Params.UserName);
    db->setPassword(Params.Password);
    db->setRole(Params.Role);
    if (!Params.CharSet.isEmpty())
        db->setCharSet(Params.CharSet);
    db->setSqlDialect(Params.Dialect > 0 ? Params.Dialect : 3);
    db->connect();
    // The context variable belongs to the session, so it can only be set once the connection
    // exists. An id of 0 means no user is known, and nothing is set.
    if (Params.IDDBUsers != 0)
        FibSetContextParams(db.get(), csSession, QStringLiteral("ID_DB_USERS"), QString::number(Params.IDDBUsers));
    return db;
}

// ---- TDBThread

TDBThread::TDBThread(QObject& DataModule, bool CreateSuspended, TDBEngineType pEngineType, QObject* parent)
    : QThread(parent)
{
    // The log-in is copied while still on the creating thread, so the worker never has to ask the
    // data module for it. An object without the IDMUIBInterface makes the constructor throw.
    if (!DataModuleLoginParams(DataModule, FLoginParams))
        throw Exception(QStringLiteral("Не найден главный модуль TDM в приложении"));
    FEngineType = pEngineType;
    SetEngineType(pEngineType);
    // The thread object belongs to the thread that created it, so this slot runs there and not on
    // the worker.
    connect(this, &QThread::finished, this, &TDBThread::ThreadFinished);
    FOwner = TDBThreads::Of(&DataModule);
    FOwner->Adopt(this);
    // The start is queued, not immediate: the caller can still set SQL, parameters and handlers
    // after construction, and the run begins when its event loop gets to the call.
    if (!CreateSuspended)
        QMetaObject::invokeMethod(this, [this] { start(); }, Qt::QueuedConnection);
}

TDBThread::~TDBThread()
{
    // Taken off the owner's list first, so that Stop and Wait no longer come across an object
    // being destroyed.
    if (FOwner)
        FOwner->Forget(this);
    // A running QThread must not be destroyed: the run is asked to end and then waited for without
    // a time limit.
    if (isRunning()) {
        Terminate();
        wait();
    }
    IWaitWindow* w = nullptr;
    {
        // The worker may be reading these fields until they are cleared, so the window is let go
        // under the lock. The calls to the window itself come after the lock is released.
        QMutexLocker locker(&FWaitLock);
        w = liveWait();
        WF = nullptr;
        WFObject = nullptr;
        WFHandle = 0;
    }
    if (w) {
        w->SetThreadID(0);
        w->SetAttachmentID(0);
        // The callback captures this thread. Without clearing it, a window closed later would call
        // into a deleted object.
        w->SetOnFree({});
    }
    FreeOwnComponents();
    FreeInternalDataSets();
    if (w && FFreeWaitForm)
        delete w;
}

void TDBThread::FreeOwnComponents()
{
    // A lost connection is closed without any talk to the server. Otherwise the dataset is closed
    // before the transaction that carries its cursor is committed.
    if (FDB && FDB->connected()) {
        if (FConnectionLost) {
            FDB->closeLost();
        } else if (FTR && FTR->inTransaction()) {
            try {
                if (FDS)
                    FDS->Close();
                FTR->commit();
            } catch (...) {
                // A connection that died meanwhile.
                if (FDB->connected())
                    FDB->closeLost();
            }
        }
    }
    // Users go before what they use: queries and dataset, then the transaction, then the database.
    // The pointers are cleared because SetEngineType calls this method and then builds a new set.
    delete FQuery;
    delete FQuery1;
    delete FDS;
    delete FTR;
    FQuery = FQuery1 = nullptr;
    FDS = nullptr;
    FTR = nullptr;
    if (FDB) {
        try {
            delete FDB;
        } catch (...) {
            // Teardown goes on regardless.
        }
        FDB = nullptr;
    }
}

void TDBThread::FreeInternalDataSets()
{
    // FReturnData is let go only if it points at one of the three internal tables. The test has to
    // come before the deletes, and a dataset given by the caller is left alone.
    if (FReturnData && (FReturnData == FInternalDBF || FReturnData == FInternalCDS || FReturnData == FInternalFDM))
        FReturnData = nullptr;
    delete FInternalDBF;
    delete FInternalCDS;
    delete FInternalFDM;
    FInternalDBF = nullptr;
    FInternalCDS = nullptr;
    FInternalFDM = nullptr;
}

void TDBThread::SetEngineType(TDBEngineType Value)
{
    FEngineType = Value;
    // Everything is built anew, so a pointer obtained earlier from Dataset() is invalid after this
    // call, and settings made on that dataset are lost.
    FreeOwnComponents();
    // Both access packs are one layer here; the engine type only names the caller's choice.
    FDB = new TFbDatabase(this);
    applyLoginParams(FDB, FLoginParams);
    FTR = new TFbTransaction(FDB, this);
    FibSetTransactionParams(FTR, FIsUpdate, false, false);
    FDS = new TFbUniDirDataSet(FTR, this);
    FQuery = new TFbQuery(FTR, this);
    FQuery1 = new TFbQuery(FTR, this);
}

TDataSet* TDBThread::Dataset() const { return FDS; }

IWaitWindow* TDBThread::WaitForm() const
{
    QMutexLocker locker(&FWaitLock);
    return liveWait();
}

// WFObject decides whether WF may still be used. Call it with FWaitLock held, as the methods here
// do.
IWaitWindow* TDBThread::liveWait() const { return WFObject ? WF : nullptr; }

void TDBThread::SetWaitForm(IWaitWindow* Value)
{
    QMutexLocker locker(&FWaitLock);
    // The old window loses its callback, or its later destruction would run WaitFreed and wipe out
    // the new window.
    if (IWaitWindow* old = liveWait(); old && old != Value)
        old->SetOnFree({});
    WF = Value;
    WFObject = Value ? Value->WaitObject() : nullptr;
    FAssignedProgress = Value != nullptr;
    // The handle is kept apart from the object, so that the worker can send messages without
    // touching a window that belongs to another thread.
    WFHandle = Value ? Value->HANDLE() : 0;
    if (Value) {
        Value->SetOnFree([this](QObject* Sender) { WaitFreed(Sender); });
        // Before the run there may be no useful id yet; run passes it to the window once the
        // thread has started.
        Value->SetThreadID(FThreadId);
        Value->SetAttachmentID(0);
    }
}

void TDBThread::WaitFreed(QObject*)
{
    // FAssignedProgress stays set on purpose of the checks elsewhere: assigned with a handle of 0
    // means that the window has gone, and TargetHandle and CheckProgressStopping then end the run.
    QMutexLocker locker(&FWaitLock);
    WF = nullptr;
    WFObject = nullptr;
    WFHandle = 0;
}

void TDBThread::SetReturnData(TDataSet* Value)
{
    // ReturnData and ReturnToFile exclude each other, and each setter refuses while the other is
    // in use.
    if (FReturnToFile != rftNone)
        throw Exception(QStringLiteral("Нельзя назначать ReturnData при выставленном ReturnToFile"));
    FReturnData = Value;
}

void TDBThread::SetReturnToFile(TReturnFileTypes Value)
{
    // Switching between the file types is allowed, because then FReturnData is one of the internal
    // tables; only a dataset from outside blocks it.
    const bool foreign = FReturnData && FReturnData != FInternalDBF && FReturnData != FInternalCDS
        && FReturnData != FInternalFDM;
    if (Value != rftNone && foreign)
        throw Exception(QStringLiteral("ReturnData уже назначен, нельзя включить ReturnToFile"));
    FReturnToFile = Value;
    switch (Value) {
    case rftDBF:
        if (!FInternalDBF) {
            FInternalDBF = new TDbf(this);
            // Reading on demand is also what later lets ExecuteQuery write the table out in
            // portions while it fills.
            FInternalDBF->SetOnDemand(true);
        }
        // The result moves to the new table before the tables of the other types are deleted, so
        // it does not point at a deleted one.
        FReturnData = FInternalDBF;
        delete FInternalCDS;
        delete FInternalFDM;
        FInternalCDS = nullptr;
        FInternalFDM = nullptr;
        break;
    case rftCDS:
        if (!FInternalCDS)
            FInternalCDS = new TClientDataSet(this);
        FReturnData = FInternalCDS;
        delete FInternalDBF;
        delete FInternalFDM;
        FInternalDBF = nullptr;
        FInternalFDM = nullptr;
        break;
    case rftFDM:
        if (!FInternalFDM)
            FInternalFDM = new TFDMemTable(this);
        FReturnData = FInternalFDM;
        delete FInternalDBF;
        delete FInternalCDS;
        FInternalDBF = nullptr;
        FInternalCDS = nullptr;
        break;
    case rftNone:
        FreeInternalDataSets();
        break;
    }
}

QString TDBThread::ReturnFileName()
{
    // For a DBF this is the name of the table's own file. For the other two types each call writes
    // a new uniquely named file, so call it once per result; with no open result it returns an
    // empty string.
    switch (FReturnToFile) {
    case rftDBF:
        if (FInternalDBF && FReturnData == FInternalDBF)
            return QFileInfo(FInternalDBF->FullFileName()).absoluteFilePath();
        break;
    case rftCDS:
        if (FInternalCDS && FReturnData == FInternalCDS && FInternalCDS->Active()) {
            const QString name = GetUniqueFileName1(GetLocalTempDir(), QString(), QStringLiteral("CDS"), ntGUID);
            FInternalCDS->SaveToFile(name, dfBinary);
            return name;
        }
        break;
    case rftFDM:
        if (FInternalFDM && FReturnData == FInternalFDM && FInternalFDM->Active()) {
            const QString name = GetUniqueFileName1(GetLocalTempDir(), QString(), QStringLiteral("FDM"), ntGUID);
            FInternalFDM->SaveToFile(name, dfBinary);
            return name;
        }
        break;
    case rftNone:
        break;
    }
    return QString();
}

bool TDBThread::IsDatabaseDataSet(const TDataSet* ds) const { return qobject_cast<const TFbDataSet*>(ds) != nullptr; }

TFbDataSet* TDBThread::CurrFbDS() const
{
    // When the caller's result is itself a Firebird dataset, the statement runs directly in it,
    // with its own transaction and database. In the other cases it runs in the thread's FDS, and
    // the rows are copied if a result is set.
    if (auto* ds = qobject_cast<TFbDataSet*>(FReturnData.data()))
        return ds;
    return FDS;
}

TDataSet* TDBThread::CurrDS() const { return CurrFbDS(); }

void TDBThread::SetParam(const QString& FName, const QVariant& FValue) { FParams.insert(FName.toUpper(), FValue); }

QVariant TDBThread::GetParam(const QString& FName) const { return FParams.value(FName.toUpper()); }

bool TDBThread::ParamExists(const QString& FName) const { return FParams.contains(FName.toUpper()); }

// Adds to a stored parameter by type: 2 and 3 give 5 in 64-bit integers, 2 and 0.5 give 2.5 as
// doubles, and the text "1" with 2 gives "12". A parameter with no value yet simply takes the new
// one.
void TDBThread::AddParamValue(const QString& FName, const QVariant& FValueAdd)
{
    const QString key = FName.toUpper();
    const QVariant old = FParams.value(key);
    if (VarIsClear(old)) {
        FParams.insert(key, FValueAdd);
        return;
    }
    if (isNumber(old) && isNumber(FValueAdd)) {
        if (isInteger(old) && isInteger(FValueAdd))
            FParams.insert(key, old.toLongLong() + FValueAdd.toLongLong());
        else
            FParams.insert(key, old.toDouble() + FValueAdd.toDouble());
        return;
    }
    FParams.insert(key, old.toString() + FValueAdd.toString());
}

void TDBThread::AddSQL(const QString& Value)
{
    if (!FSQLText.isEmpty())
        FSQLText += QLatin1String("\r\n");
    // An empty line is stored as one space, so the text is no longer empty and the next line is
    // put on a line of its own.
    FSQLText += Value.isEmpty() ? QStringLiteral(" ") : Value;
}

QString TDBThread::MainWhereClause() const
{
    // The thread's own text takes precedence, as in ExecuteQuery; the dataset's SQL counts only
    // while that text is empty.
    const QString sql = CurrFbDS() && !CurrFbDS()->SQL().isEmpty() && FSQLText.isEmpty() ? CurrFbDS()->SQL() : FSQLText;
    return FbGetMainWhereClause(sql);
}

void TDBThread::AddMainWhereClause(const QString& Value)
{
    const QString where = FbGetMainWhereClause(FSQLText);
    // The old condition is bracketed, so "a or b" with "c" becomes "(a or b) and c". The added
    // value is not, so one that contains "or" must bring its own brackets.
    FSQLText = FbSetMainWhereClause(FSQLText, where.isEmpty() ? Value : QStringLiteral("(") + where + QStringLiteral(") and ") + Value);
}

void TDBThread::SaveSQLToFile(const QString& Filename)
{
    QFile file(GetSQLLogFileName(Filename));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw Exception(QStringLiteral("Не удалось создать файл ") + file.fileName());
    file.write(FSQLText.toUtf8());
}

void TDBThread::AddField(const QString& FieldName, TFieldType FieldType, int FieldSize, TFieldKind FieldKind)
{
    FAddFields.append({FieldName, FieldType, FieldSize, FieldKind});
}

void TDBThread::SetIsUpdate(bool Value)
{
    FIsUpdate = Value;
    TFbDataSet* ds = CurrFbDS();
    TFbTransaction* tr = ds ? ds->Transaction() : nullptr;
    // Parameters can only take effect on a transaction that has not started. Isolation and wait
    // mode are kept as they were.
    if (tr && !tr->inTransaction())
        tr->setParams(Value, tr->isSnapshot(), tr->isWait());
}

// ---- Talking to the wait window

HWND TDBThread::TargetHandle()
{
    // Returns 0 in two cases: no window was ever assigned, and the run goes on silently, or the
    // assigned window has gone, and the run is also told to stop.
    HWND h = 0;
    {
        QMutexLocker locker(&FWaitLock);
        if (!FAssignedProgress)
            return 0;
        h = WFHandle;
    }
    if (h == 0 || !IsWindow(h)) {
        Terminate();
        return 0;
    }
    return h;
}

TDBThread::TDelivery TDBThread::Delivery(bool activeAnswerIgnored)
{
    switch (FWaitCommunicationType) {
    case wctActive:
        return activeAnswerIgnored ? TDelivery::SendIgnoreAnswer : TDelivery::Send;
    case wctPassive:
        return TDelivery::Post;
    case wctActiveAutoInterval:
    case wctCS:
        break;
    }
    // The interval modes wait for an answer at most once per FAutoInterval and otherwise post.
    // With an interval of 1000, a send at tick 5000 makes messages up to tick 6000 posts, and one
    // at 6001 is sent again. LastStoppingTC is shared with CheckProgressStopping, so either one
    // puts off the other.
    const qint64 now = GetTickCount64();
    if (now >= LastStoppingTC && now - LastStoppingTC > qint64(FAutoInterval)) {
        LastStoppingTC = now;
        return TDelivery::Send;
    }
    return TDelivery::Post;
}

void TDBThread::Answer(LRESULT Result)
{
    // The window answers 1 when the user wants to stop; other answers change nothing.
    if (Result == 1 && !FTerminated)
        Terminate();
}

void TDBThread::SendWait(const TWaitMessage& Message, bool ignoreActiveAnswer)
{
    const HWND h = TargetHandle();
    if (!h)
        return;
    // A send blocks the worker until the window has answered, while a post does not and brings no
    // answer. The ignore flag matters only in wctActive.
    switch (Delivery(ignoreActiveAnswer)) {
    case TDelivery::Send:
        Answer(SendWaitMessage(h, Message));
        break;
    case TDelivery::SendIgnoreAnswer:
        SendWaitMessage(h, Message);
        break;
    case TDelivery::Post:
        PostWaitMessage(h, Message);
        break;
    }
}

void TDBThread::SendProgressText(const QString& Text)
{
    const HWND h = TargetHandle();
    if (!h)
        return;
    // Delivery(false) cannot yield SendIgnoreAnswer, so what is not posted here is sent and its
    // answer counts.
    if (Delivery(false) == TDelivery::Post)
        PostWaitTexts(h, QString(), Text);
    else
        Answer(SendWaitTexts(h, QString(), Text));
}

void TDBThread::SendProgressMax(int Max) { SendWait({.Msg = WM_WAIT_MAX, .Max = Max}); }

void TDBThread::SendProgressPos(int Pos) { SendWait({.Msg = WM_WAIT_POSITION, .Position = std::max(0, Pos)}); }

// Called between the steps of a run; true means leave. In wctActive it asks the window each time,
// in wctActiveAutoInterval at most once per interval. In the other modes, or without a window, it
// looks for a stop message in the thread's own queue.
bool TDBThread::CheckProgressStopping()
{
    if (FTerminated)
        return true;
    bool assigned = false;
    HWND h = 0;
    {
        QMutexLocker locker(&FWaitLock);
        assigned = FAssignedProgress;
        h = WFHandle;
    }
    // A window that was assigned and has been closed counts as a stop.
    if (assigned && (h == 0 || !IsWindow(h))) {
        Terminate();
        return true;
    }
    if (h && FWaitCommunicationType == wctActive) {
        Answer(SendWaitMessage(h, {.Msg = WM_WAIT_STOP}));
    } else if (h && FWaitCommunicationType == wctActiveAutoInterval) {
        const qint64 now = GetTickCount64();
        if (now >= LastStoppingTC && now - LastStoppingTC > qint64(FAutoInterval)) {
            LastStoppingTC = now;
            Answer(SendWaitMessage(h, {.Msg = WM_WAIT_STOP}));
        }
    } else if (PeekWaitStopMessage()) {
        Terminate();
    }
    return FTerminated;
}

// ---- The run

void TDBThread::ConnectDB()
{
    TFbDatabase* db = CurrFbDS()->Database();
    if (!db)
        throw Exception(QStringLiteral("Ошибка выполнения запроса: \r\nНе указана база данных"));
    // A caller's dataset that is already connected keeps its connection and its session variables;
    // they are set only on a connection opened here.
    if (!db->connected()) {
        db->connect();
        if (FLoginParams.IDDBUsers != 0)
            FibSetContextParams(db, csSession, QStringLiteral("ID_DB_USERS"), QString::number(FLoginParams.IDDBUsers));
    }
    const qint64 id = db->attachmentId();
    // Published for TDBThreads::Stop, which collects the ids of running threads, and sent to the
    // window below.
    FAttachmentID = id;
    SendWait({.Msg = WM_WAIT_ATTACHMENT, .AttachmentID = id}, true);
}

void TDBThread::StartTransaction()
{
    if (TFbTransaction* tr = CurrFbDS()->Transaction())
        tr->ensureStarted();
}

void TDBThread::Commit()
{
    TFbTransaction* tr = CurrFbDS()->Transaction();
    if (tr && tr->inTransaction())
        tr->commit();
}

QString TDBThread::ExceptionMessage() const { return FExceptionMessage; }

bool TDBThread::IsShutDownError(bool OnlyByUser) const { return ::IsShutDownError(FExceptionMessage, OnlyByUser); }

void TDBThread::run()
{
    // The message queue has to exist before the id is given out, because Windows rejects a message
    // posted to a thread that has none.
    EnsureThreadMessageQueue();
    FThreadId = GetCurrentThreadId();
    {
        QMutexLocker locker(&FWaitLock);
        if (IWaitWindow* w = liveWait()) {
            w->SetThreadID(FThreadId);
            // A stop pressed before the thread had an id reaches it now.
            if (w->StoppingCNT() > 0)
                PostThreadMessage(FThreadId, WM_WAIT_STOP, 0, 0);
        }
    }
    // An exception must not leave run, since that would end the program. It is kept in
    // FFatalException and turned into a text that is shown after the thread has ended.
    try {
        Execute();
    } catch (...) {
        FFatalException = std::current_exception();
        try {
            throw;
        } catch (const EFbError& e) {
            FExceptionMessage = e.message();
            // Remembered so that FreeOwnComponents does not try to commit over a dead connection.
            if (e.isConnectionLost())
                FConnectionLost = true;
        } catch (const std::exception& e) {
            FExceptionMessage = ::ExceptionMessage(e);
        } catch (...) {
            FExceptionMessage = QStringLiteral("Неизвестная ошибка");
        }
        // DoTerminateThread recognises a failure by a non-empty message, so an error without a
        // text gets one here.
        if (FExceptionMessage.isEmpty())
            FExceptionMessage = QStringLiteral("Неизвестная ошибка");
    }
}

void TDBThread::Execute()
{
    FStartTickCount = GetTickCount64();
    SetParam(kStartTC, FStartTickCount);
    LastStoppingTC = 0;
    FAllRecordCount = 0;
    // A stop this early leaves OnTerminate in place, and ThreadFinished then calls it directly if
    // no run has installed the handler yet.
    if (CheckProgressStopping())
        return;
    FLog.clear();
    FREturnStringValue.clear();
    FReturnDBLValue = 0;
    FREturnIntvalue = 0;
    // The caller's handler is put aside and the flag set, so that the end goes through
    // DoTerminateThread, which calls it and puts it back.
    FOnTerminateFunc = OnTerminate;
    OnTerminate = nullptr;
    FHandlerInstalled = true;
    ExecuteQuery();
}

void TDBThread::PrepareReturnDataSet()
{
    if (!FReturnData)
        return;
    if (!ObjectOfClasses(FReturnData, {&TClientDataSet::staticMetaObject, &TFbDataSet::staticMetaObject,
                                       &TDbf::staticMetaObject}))
        throw Exception(QStringLiteral("Ошибка выполнения запроса: \r\nДанный тип результирующего датасета ")
                        + QString::fromLatin1(FReturnData->metaObject()->className())
                        + QStringLiteral(" не определен"));
    auto* ds = qobject_cast<TFbDataSet*>(FReturnData.data());
    if (!ds)
        return;
    TFbTransaction* tr = ds->Transaction();
    // Only what the dataset lacks is made. The transaction becomes the dataset's child and the
    // database the transaction's, so they go when the dataset goes.
    if (!tr) {
        tr = new TFbTransaction();
        tr->setParams(FTR ? FTR->isWrite() : FIsUpdate, false, false);
        adopt(tr, ds);
        ds->SetTransaction(tr);
    }
    if (!tr->database()) {
        auto* db = new TFbDatabase();
        applyLoginParams(db, FLoginParams);
        adopt(db, tr);
        tr->setDatabase(db);
    }
}

void TDBThread::AddCalculatedFields(TFbDataSet* ds)
{
    // The result's own columns stay (they would not be made once the dataset has field objects).
    if (ds->FieldCount() == 0) {
        // Preparing is enough to learn the columns. Repeated names are numbered in the same way as
        // in the thread's own dataset, so that both give the same field names.
        TFbQuery* q = ds->Query();
        q->prepare();
        QStringList names;
        for (const TFbColumn& column : q->columns()) {
            const TFieldDef def = TFbDataSet::FieldDefOf(column);
            QString name = def.Name;
            for (int n = 1; names.contains(name, Qt::CaseInsensitive); ++n)
                name = def.Name + u'_' + QString::number(n);
            names << name;
            TField* f = ds->AddField(name, def.DataType, def.Size, fkData);
            f->SetPrecision(def.Precision);
        }
    }
    for (const TAddFieldRec& r : FAddFields)
        if (!ds->FindField(r.FName))
            ds->AddField(r.FName, r.FType, r.FSize, fkCalculated);
}

void TDBThread::CountRecords(TFbDataSet* ds)
{
    SendProgressText(QStringLiteral("Расчет размера данных"));
    if (CheckProgressStopping())
        return;
    QString sql;
    if (FRecordCountSQL.isEmpty()) {
        // The FIBPlus way of asking the server for the rows of the select; UIB has none.
        if (FEngineType == enFibPlus)
            sql = QStringLiteral("select count(*) from (") + ds->SQL() + QStringLiteral(")");
    } else {
        sql = FRecordCountSQL;
        if (FEngineType == enFibPlus && FREcordCountSQLAddMainWhereClause) {
            const QString where = MainWhereClause();
            // The condition is appended as plain text, so a count statement used with this option
            // must not have a where of its own.
            if (!where.isEmpty())
                sql += QStringLiteral(" where ") + where;
        }
    }
    if (!sql.isEmpty()) {
        // The count runs in the dataset's transaction, so it also sees what the prefix statements
        // wrote there. It needs the stored parameters because the condition may use them.
        TFbQuery q(ds->Transaction());
        q.setSQL(sql);
        setStoredParams(&q, FParams);
        q.execute();
        FAllRecordCount = q.eof() ? 0 : q.value(0).toLongLong();
        q.close();
    }
    CheckProgressStopping();
}

void TDBThread::CreateResultStorage(bool& dbfWasExclusive)
{
    TDataSet* rd = FReturnData;
    TDataSet* source = CurrFbDS();
    auto* dbf = qobject_cast<TDbf*>(rd);
    if (dbf) {
        // The file from an earlier run has to be closed before it can be deleted and created with
        // the new columns.
        dbf->Close();
        DeleteDBF(dbf);
        if (dbf->TableName().trimmed().isEmpty())
            dbf->SetTableName(GetUniqueFileName1(GetLocalTempDir(), QStringLiteral("OSTTEMP"), QStringLiteral("DBF"), ntGUID));
        dbf->SetTableLevel(7);
        // Handed back to ExecuteQuery, which returns the table to shared use after filling only if
        // it was shared before.
        dbfWasExclusive = dbf->Exclusive();
    }
    rd->Close();
    rd->FieldDefs().Clear();
    rd->ClearFields();
    CopyFieldDefs(rd, source, 0, 1 | 2 | 8 | 16 | 32);
    for (const TAddFieldRec& r : FAddFields)
        FindOrAddField(rd, r.FName, r.FType, r.FKind, r.FSize);
    // An index or a filter left from the previous contents may name fields that no longer exist.
    rd->SetIndexFieldNames(QString());
    rd->SetIndexName(QString());
    rd->SetFiltered(false);
    if (dbf) {
        dbf->CreateTable();
        dbf->Open();
        // The table is filled under exclusive access where possible, unless the caller asked for a
        // shared file.
        if (!dbfWasExclusive && !FReturnFileShared) {
            try {
                dbf->Close();
                dbf->SetExclusive(true);
                dbf->Open();
            } catch (...) {
                // Another user has it open: it is filled shared.
                dbf->SetExclusive(false);
                if (!dbf->Active())
                    dbf->Open();
            }
        }
    } else if (auto* cds = qobject_cast<TClientDataSet*>(rd)) {
        cds->CreateDataSet();
        // Without this the client dataset would keep each loaded row as a pending change.
        cds->SetLogChanges(false);
    }
}

bool TDBThread::FetchRow(TFbDataSet* ds, bool first)
{
    // Opening FDS has already read its first row, so calling FetchNext for it would lose that row.
    // A dataset of the caller is walked with First and Next instead.
    if (ds == FDS) {
        if (first)
            return !FDS->IsEmpty();
        return FDS->FetchNext();
    }
    if (first)
        ds->First();
    else
        ds->Next();
    return !ds->Eof();
}

void TDBThread::ExecuteQuery()
{
    PrepareReturnDataSet();
    // Taken after PrepareReturnDataSet, which makes sure that a Firebird result has a transaction
    // and a database.
    TFbDataSet* ds = CurrFbDS();
    // A dataset handed over row by row is shown by the caller while the rows come.
    if (FReturnData && FHandOverFirst <= 0) {
        FReturnData->DisableControls();
        FReturnDataControlsDisabled = true;
    }
    // A text set on the thread replaces the dataset's own; with none set, the dataset runs the SQL
    // it came with.
    if (!FSQLText.isEmpty())
        ds->SetSQL(FSQLText);
    if (ds->SQL().trimmed().isEmpty())
        throw Exception(QStringLiteral("Ошибка выполнения запроса: \r\nНе указан текст запроса"));

    SendProgressText(QStringLiteral("Подключение"));
    if (CheckProgressStopping())
        return;
    ConnectDB();
    StartTransaction();

    // The ids are saved in the transaction the select will use, and before the prefix statements,
    // so both can join to them.
    if (FIDArr.Count() > 0) {
        SendProgressText(QStringLiteral("Заполнение массива кодов справочников"));
        if (CheckProgressStopping())
            return;
        FIDArr.Save(ds->Transaction());
    }

    for (int i = 0; i < FPrefixSQLS.size(); ++i) {
        SendProgressText(QStringLiteral("Предварительные SQL (") + QString::number(i) + QStringLiteral(")"));
        TFbQuery q(ds->Transaction());
        q.setSQL(FPrefixSQLS[i]);
        setStoredParams(&q, FParams);
        q.execute();
        q.close();
    }

    SendProgressText(FIsQuery ? QStringLiteral("Открытие данных") : QStringLiteral("Выполнение запроса"));
    if (CheckProgressStopping())
        return;
    setStoredParams(ds->Query(), FParams);

    if (FIsQuery) {
        // Counting costs an extra statement, so it is done only on request or when a count
        // statement was given.
        if (FUseREcordCount || !FRecordCountSQL.isEmpty()) {
            CountRecords(ds);
            if (FTerminated)
                return;
        }
        // This applies to a result that is the query's own dataset. For a copied result
        // CreateResultStorage adds the fields.
        if (FReturnData == ds && !FAddFields.isEmpty())
            AddCalculatedFields(ds);
        // Part 0 is prepared before the first opening. The default PreparePart returns false,
        // which means a single pass.
        const bool inParts = PreparePart(ds->Transaction(), 0);
        // A part may read through a statement of its own.
        if (inParts && ds->SQL() != FSQLText)
            ds->SetSQL(FSQLText);
        // The stored parameters again: preparing for the fields above keeps them, a new text not.
        setStoredParams(ds->Query(), FParams);
        // True for any result the rows are copied into, whether or not it ends up as a file.
        const bool toFile = FReturnData && FReturnData != ds;
        if (ds->Active())
            ds->Close();
        if (FFirstRows > 0 && FReturnData == ds)
            ds->SetOpenRows(FFirstRows);
        ds->Open();
        bool dbfWasExclusive = false;
        // The storage takes its columns from the source, which has them only after Open.
        if (toFile)
            CreateResultStorage(dbfWasExclusive);

        // Positions are sent as percents, so the maximum is fixed.
        SendProgressMax(100);

        // Result columns mapped once a run: by position when the names agree, else by name.
        std::vector<std::pair<TField*, TField*>> map;
        // Rows handed over: the result field's position of each column, by the result's field names
        // taken before the first hand-over (after it the result is the caller's alone).
        std::vector<int> mapIndex;
        QStringList resultNames;
        int width = 0;
        // Run again after each reopening, because the source may have new field objects by then.
        const auto mapColumns = [&] {
            map.clear();
            mapIndex.clear();
            if (!toFile)
                return;
            if (FHandOverFirst > 0) {
                if (resultNames.isEmpty()) {
                    width = FReturnData->FieldCount();
                    for (int i = 0; i < width; ++i)
                        resultNames << FReturnData->Fields(i)->FieldName().toUpper();
                }
                for (int i = 0; i < ds->FieldCount(); ++i) {
                    const QString name = ds->Fields(i)->FieldName().toUpper();
                    // The position is tried first, so that repeated names keep their own columns.
                    // With result fields A and B, a source column B at position 0 does not match A
                    // and is found by name at 1.
                    const int at = i < width && resultNames[i] == name ? i : int(resultNames.indexOf(name));
                    if (at >= 0) {
                        map.emplace_back(ds->Fields(i), nullptr);
                        mapIndex.push_back(at);
                    }
                }
                return;
            }
            for (int i = 0; i < ds->FieldCount(); ++i) {
                TField* src = ds->Fields(i);
                TField* dst = i < FReturnData->FieldCount()
                        && FReturnData->Fields(i)->FieldName().toUpper() == src->FieldName().toUpper()
                    ? FReturnData->Fields(i)
                    : FReturnData->FindField(src->FieldName());
                if (dst)
                    map.emplace_back(src, dst);
            }
        };
        mapColumns();
        if (FFirstRows > 0 && FReturnData == ds) {
            // The first screen only: the caller fetches the rest on its own thread.
            SendProgressText(QStringLiteral("Чтение данных, записей: ") + QString::number(ds->RecordCount()));
            if (ds->RecordCount() < FFirstRows)
                ds->FetchMoreRows(FFirstRows - ds->RecordCount());
            // The cursor and its transaction stay open on purpose of the reading still to come;
            // the closing steps below are skipped.
            return;
        }
        qint64 row = 0;
        qint64 lastProgressTC = 0;
        const bool handing = toFile && FHandOverFirst > 0;
        bool handed = false;
        QList<QVariantList> batch;
        // The first batch goes out after FHandOverFirst rows, so that the caller can show
        // something early, and later ones after HandOverBatch rows. The last call adds what
        // HandOverLastRows contributes and sends a remainder of any size.
        const auto handOver = [&](bool Last) {
            if (Last)
                HandOverLastRows(batch);
            if (batch.isEmpty() || (!Last && batch.size() < (handed ? HandOverBatch : FHandOverFirst)))
                return;
            handed = true;
            HandOver(std::exchange(batch, {}), HandOverAhead);
        };
        // A table read on demand is written out as it fills, so that a long result is never held whole.
        auto* filledDbf = qobject_cast<TDbf*>(FReturnData.data());
        // Without reading on demand there is nothing to release, and the periodic flush is
        // switched off.
        if (!toFile || (filledDbf && !filledDbf->OnDemand()))
            filledDbf = nullptr;
        // Counting starts at 1 because part 0 is already open. The row number runs on across the
        // parts.
        for (int part = 1;; ++part) {
            for (bool more = FetchRow(ds, true); more; more = FetchRow(ds, false)) {
                ++row;
                bool canAdd = true;
                DoGetRecord(ds, canAdd);
                if (canAdd && handing) {
                    // A result field with no source column keeps an invalid value, which
                    // AppendTakenRows skips.
                    QVariantList values(width);
                    for (size_t i = 0; i < map.size(); ++i)
                        values[mapIndex[i]] = map[i].first->AsVariant();
                    HandOverRow(std::move(values), batch);
                    handOver(false);
                } else if (canAdd && toFile) {
                    FReturnData->Append();
                    for (const auto& [src, dst] : map)
                        dst->SetAsVariant(src->AsVariant());
                    // Called before Post, so the handler can still change the record being
                    // written.
                    DoPostRecord(FReturnData);
                    FReturnData->Post();
                    if (filledDbf && row % FlushRows == 0)
                        filledDbf->FlushAndRelease();
                }
                // Texts at most once an interval. The interval of the synchronous exchanges is
                // apart from this one, so that a window that talks actively still gets asked.
                const qint64 now = GetTickCount64();
                if (now < lastProgressTC || now - lastProgressTC > qint64(FAutoInterval)) {
                    lastProgressTC = now;
                    QString text;
                    if (FUseQueryAsLog)
                        text = ds->FieldCount() > 0 ? ds->Fields(0)->AsString() : QString();
                    else if (OnSetProgressTextAdvancedFunc)
                        text = OnSetProgressTextAdvancedFunc(this, ds);
                    else
                        text = QStringLiteral("Чтение данных, записей: ") + QString::number(row);
                    SendProgressText(text);
                    // With 1000 rows counted, row 250 gives 25. Without a count there is no
                    // position to compute.
                    if (FAllRecordCount > 0)
                        SendProgressPos(int(row * 100 / FAllRecordCount));
                }
                // The first column is treated as a line of a log: each goes into FLog, and the
                // last one remains as the return string.
                if (FUseQueryAsLog && ds->FieldCount() > 0) {
                    FREturnStringValue = ds->Fields(0)->AsString();
                    FLog.append(FREturnStringValue);
                }
                // A retaining commit keeps the cursor open; an ordinary one would close it in the
                // middle of the read. With a step of 500 it comes after rows 500, 1000 and so on.
                if (FIsUpdate && FUpdateStep > 0 && row % FUpdateStep == 0)
                    ds->Transaction()->commitRetaining();
                if (CheckProgressStopping())
                    return;
            }
            // PreparePart is asked for the next part only after the current one has been read out.
            // When there is none, the remaining rows are handed over, unless the run was stopped.
            if (!inParts || CheckProgressStopping() || !PreparePart(ds->Transaction(), part)) {
                if (handing && !Terminated())
                    handOver(true);
                break;
            }
            // A part may have changed the statement, so the text and the parameters are both
            // restored before the next opening.
            ds->Close();
            if (ds->SQL() != FSQLText)
                ds->SetSQL(FSQLText);
            setStoredParams(ds->Query(), FParams);
            ds->Open();
            mapColumns();
        }

        // While rows are handed over, the result belongs to the caller and must not be moved from
        // here.
        if (FReturnData && FDoFirstRecord && !handing) {
            SendProgressText(QStringLiteral("Возврат к первой строке"));
            FReturnData->First();
        }
        if (auto* dbf = handing ? nullptr : qobject_cast<TDbf*>(FReturnData.data());
            dbf && toFile && !dbfWasExclusive && !FReturnFileShared) {
            try {
                dbf->Close();
                dbf->SetExclusive(false);
                dbf->Open();
            } catch (...) {
                // The rows are already in the table at this point, so a failed reopening is logged
                // and does not fail the run.
                LogCurrentException(QStringLiteral("TDBThread: reopening the table shared"));
            }
        }
    } else {
        // A statement without rows is committed at once, whether or not FIsUpdate is set.
        ds->ExecQuery();
        Commit();
    }

    if (FIsUpdate) {
        SendProgressText(QStringLiteral("Сохранение"));
        if (!CheckProgressStopping()) {
            TFbTransaction* tr = ds->Transaction();
            if (tr && tr->inTransaction()) {
                // A result that is itself a Firebird dataset still needs its cursor after the run,
                // so its transaction is kept; otherwise it ends here.
                if (IsDatabaseDataSet(FReturnData))
                    tr->commitRetaining();
                else
                    tr->commit();
            }
        }
    }
}

void TDBThread::AfterTerminate(QObject*) {}

void TDBThread::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    // Rows are accepted unless the handler clears the flag. A refused row still counts in the
    // progress.
    CanAdd = true;
    if (OnGetRecord)
        OnGetRecord(this, Sender, CanAdd);
}

bool TDBThread::PreparePart(TFbTransaction*, int)
{
    // To read a result in parts, return true for each part that has been prepared, starting with
    // 0, and false after the last.
    return false;
}

void TDBThread::HandOverRow(QVariantList&& Row, QList<QVariantList>& Batch)
{
    Batch << std::move(Row);
}

void TDBThread::HandOverLastRows(QList<QVariantList>&) {}

void TDBThread::HandOver(QList<QVariantList> Rows, qsizetype Ahead)
{
    QMutexLocker locker(&FHandLock);
    FHanded << std::move(Rows);
    // One signal is enough until the caller takes the rows: TakeRows resets the flag, and the next
    // batch signals again. This keeps a fast read from flooding the caller's event queue.
    if (!FHandTold) {
        FHandTold = true;
        emit rowsReady();
    }
    // The caller appends at its pace.
    while (FHanded.size() > Ahead && !Terminated())
        FHandTaken.wait(&FHandLock, 100);
}

QList<QVariantList> TDBThread::TakeRows()
{
    // The whole queue is taken and the flag reset under one lock, so a batch arriving just
    // afterwards raises a new signal and is not left lying. Waking the worker lets it read on.
    QMutexLocker locker(&FHandLock);
    QList<QVariantList> rows;
    rows.swap(FHanded);
    FHandTold = false;
    FHandTaken.wakeAll();
    return rows;
}

void TDBThread::AppendTakenRows(TDataSet* Table, const QList<QVariantList>& Rows)
{
    for (const QVariantList& values : Rows) {
        Table->Append();
        // Values are matched to fields by position, so the table must have its fields in the order
        // they had when the columns were mapped. Empty values are skipped, and the field stays as
        // Append left it.
        for (int i = 0; i < values.size(); ++i)
            if (!VarIsClear(values[i]))
                Table->Fields(i)->SetAsVariant(values[i]);
        Table->Post();
    }
}

void TDBThread::DoPostRecord(TDataSet* Sender)
{
    if (OnPostRecord)
        OnPostRecord(this, Sender);
}

// ---- The end, on the main thread

void TDBThread::ThreadFinished()
{
    // finished is emitted shortly before the thread has really ended, so the remainder is waited
    // out before its data is touched.
    wait();
    // The worker switched the controls off. They come back on here even after an error or a stop,
    // and before the caller's handler runs.
    if (FReturnDataControlsDisabled) {
        FReturnDataControlsDisabled = false;
        if (FReturnData)
            FReturnData->EnableControls();
    }
    // An exception from the caller's handler must not escape into the event loop.
    try {
        if (FHandlerInstalled)
            DoTerminateThread(this);
        else if (OnTerminate)
            OnTerminate(this);
    } catch (...) {
        ApplicationHandleCurrentException(this);
    }
    // Comes last, because a listener may then delete the thread.
    emit ended(this);
}

void TDBThread::DoTerminateThread(QObject* Sender)
{
    // The file is closed before the handler is called, so the handler can open or move it.
    if (FInternalDBF && FInternalDBF->Active())
        FInternalDBF->Close();
    if (FOnTerminateFunc) {
        // Put back before the call, so that the next run finds the handler where Execute expects
        // it.
        OnTerminate = FOnTerminateFunc;
        OnTerminate(Sender);
    }
    AfterTerminate(Sender);
    // The caller's handler has run by now and can set this flag to take over the reporting.
    if (!FExceptionProcessed) {
        const QString message = ExceptionMessage();
        if (!message.isEmpty()) {
            // The server reports an attachment deleted by another as "connection shutdown", with
            // or without the reason; two stop presses on a live window are what tell it was cut.
            bool cutByUser = false;
            if (IsShutDownError(false) && FAssignedProgress) {
                QMutexLocker locker(&FWaitLock);
                IWaitWindow* w = liveWait();
                // The window must still be registered and its stop count above 1: a single press
                // asks the thread to end and does not prove that the attachment was cut.
                cutByUser = w && WFHandle != 0 && WaitWindows().contains(w) && w->StoppingCNT() > 1;
            }
            if (cutByUser) {
                // The connection is gone on the server's side, so teardown must close it without a
                // commit.
                FConnectionLost = true;
                ShowNotice(QStringLiteral("Процедура прервана пользователем"), QStringLiteral(" "), -1, nkWarning);
            } else {
                ShowNotice(message, QStringLiteral("Произошла ошибка"), -1, nkError);
            }
        } else if (FTerminated) {
            ShowNotice(QStringLiteral("Процедура остановлена"), QStringLiteral(" "), -1, nkWarning);
        }
    }
    if (FDisconnectAfterExecute) {
        auto* ds = qobject_cast<TFbDataSet*>(FReturnData.data());
        if (ds && ds->Active() && ds->Transaction()) {
            // The dataset fetches its remaining rows before its transaction ends.
            if (ds->Transaction()->inTransaction())
                ds->Transaction()->commit();
            TFbDatabase* db = ds->Database();
            // Only a database of the result's own is disconnected, never the one behind FDS.
            if (db && db != FDS->Database() && db->connected())
                db->disconnect();
        }
    }
    if (FFreeWaitForm) {
        IWaitWindow* w = nullptr;
        {
            // The lock is released before the delete, because destroying the window calls
            // WaitFreed, which takes the same lock.
            QMutexLocker locker(&FWaitLock);
            w = liveWait();
        }
        delete w;  // its OnFree makes the thread forget it
    }
    if (FShowReturnStringOnTerminate)
        ShowReturnString(QString(), -1);
    if (FShowLogOnTerminate)
        ShowLog(QString());
}

void TDBThread::ShowReturnString(const QString& pCaption, int WaitSec)
{
    QString header = pCaption;
    // The caption passed in comes first, then the configured one, then a general text. A wait of
    // -1 means the configured time.
    if (header.isEmpty())
        header = FReturnCaptionOnTerminate;
    if (header.isEmpty())
        header = QStringLiteral("Процедура завершена");
    ShowNotice(FREturnStringValue, header, WaitSec == -1 ? FShowReturnStringWaitSec : WaitSec, nkCustom);
}

void TDBThread::ShowLog(const QString& pCaption)
{
    QString caption = pCaption;
    if (caption.isEmpty())
        caption = FReturnCaptionOnTerminate;
    ShowLogWindow(caption, FLog.join(u'\n'));
}

// ---- TDBThreads

TDBThreads::TDBThreads(QObject* DataModule) : QObject(DataModule) {}

TDBThreads::~TDBThreads()
{
    // The normal case ends at Wait: all threads have finished, and those that are children go with
    // this object.
    Stop();
    if (Wait(EndWaitMs))
        return;
    // A thread that does not end (a statement the server does not give up) cannot be deleted
    // while it runs: it is left to the process's end.
    for (TDBThread* t : Threads()) {
        if (!t->isRunning())
            continue;
        qWarning("background query thread still running at its owner's end");
        // Three ties are cut: the list entry, the back pointer that the thread's destructor would
        // follow to a dead owner, and the parent link through which QObject would delete a running
        // thread.
        Forget(t);
        t->FOwner = nullptr;
        if (t->parent() == this)
            t->setParent(nullptr);
    }
}

TDBThreads* TDBThreads::Of(QObject* DataModule)
{
    // There is one owner per data module, made on first use. As its child it is destroyed together
    // with the module, which stops the threads.
    if (auto* owner = DataModule->findChild<TDBThreads*>(QString(), Qt::FindDirectChildrenOnly))
        return owner;
    return new TDBThreads(DataModule);
}

void TDBThreads::Adopt(TDBThread* Thread)
{
    {
        QMutexLocker locker(&m_lock);
        m_threads.append(Thread);
    }
    // A parent chosen by the caller is respected; otherwise this object becomes the parent and so
    // frees the thread in the end.
    if (!Thread->parent())
        Thread->setParent(this);
    // ended is emitted from inside the thread object's own method, so the deletion is left to the
    // event loop.
    connect(Thread, &TDBThread::ended, this, [](TDBThread* Ended) {
        if (Ended->FreeOnTerminate())
            Ended->deleteLater();
    });
}

void TDBThreads::Forget(TDBThread* Thread)
{
    QMutexLocker locker(&m_lock);
    m_threads.removeOne(Thread);
}

QList<TDBThread*> TDBThreads::Threads() const
{
    // Returns a copy, so callers can loop over it without holding the lock while threads are added
    // or removed.
    QMutexLocker locker(&m_lock);
    return m_threads;
}

// Asks the threads to stop and does not wait for them. The returned ids are the attachments of
// those still running, for a caller that has to act on the server's side.
QList<qint64> TDBThreads::Stop()
{
    QList<qint64> ids;
    for (TDBThread* t : Threads()) {
        t->Terminate();
        if (t->isRunning() && t->AttachmentID() != 0)
            ids << t->AttachmentID();
    }
    return ids;
}

bool TDBThreads::Wait(int Ms)
{
    // One deadline is shared by all threads: 5000 means five seconds in total, not for each. A
    // negative value waits without limit.
    const QDeadlineTimer deadline = Ms < 0 ? QDeadlineTimer(QDeadlineTimer::Forever) : QDeadlineTimer(Ms);
    for (TDBThread* t : Threads()) {
        if (!t->wait(deadline))
            return false;
    }
    return true;
}
