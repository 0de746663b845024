/*
 * Builds the data module, opens and closes its two connections, and picks the connection that SQL
 * work runs on according to the calling thread. Connect opens the pair; the afterConnect handler
 * then prepares each session and stores UIBDB's parameters under the module's serial, from which
 * ThreadDB opens private connections for other threads. A loss, whether seen by the loss watch, by
 * WorkFailed or by a lost-connection handler, goes through NoticeLost, which closes the pair and
 * informs the supervisor FReconnect. FRestoring marks connecting done by the module itself, so
 * that the connect gate and the loss watch do not react to it. Construction and teardown depend on
 * their order, because services borrow the connections and the settings store as plain pointers.
 */
#include "datamodule/DBMainUnit.h"

#include "core/Application.h"
#include "core/TStringList.h"
#include "core/WaitWindow.h"
#include "core/WinMessages.h"
#include "core/kmMath.h"
#include "core/kmShellUnit.h"
#include "datamodule/DBMainUnitHost.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbError.h"
#include "dbkit/FbEvents.h"
#include "dbkit/FbLossWatch.h"
#include "dbkit/kmDBFilesInterfaceUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "platform/dataset/ClientDataSet.h"
#include "services/ActiveProcessUnit.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"
#include "services/UserProgramInterface.h"
#include "services/kmFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <climits>
#include <unordered_map>

// Atomic because EngineDB reads it from whichever thread calls. The constructor reads it once to
// choose the connection of FIni, so a later change redirects EngineDB but leaves the settings
// store where it was.
std::atomic<TDBEngineType> DefaultEngineType{enUIB};
// A QPointer turns null by itself when the connection object is destroyed.
QPointer<TFbDatabase> DefaultFibDatabase;
// The TDM constructor sets it when it is still null and the destructor clears it when it points to
// the module being destroyed. A second module does not take over when the first one goes.
TDM* DM = nullptr;

TDM& RequireDM(TDM* Dm)
{
    if (!Dm)
        throw Exception(QStringLiteral("Не найден главный модуль TDM в приложении"));
    return *Dm;
}

// A local static, created at the first call, so the flags can be read before a module exists. They
// keep their defaults of true until CopyAccessFlags finds a user.
TDMAccessFlags& DMAccessFlags()
{
    static TDMAccessFlags flags;
    return flags;
}

// The exception's type is tested first and its text last, in upper case so that the match ignores
// case. Both widens the text test alone: a plain exception saying "Killed by database
// administrator" counts only with Both set, while an EFbError that reports a lost connection
// counts either way.
bool IsLostConnectionError(const std::exception& E, bool Both)
{
    if (auto* fb = dynamic_cast<const EFbError*>(&E); fb && fb->isConnectionLost())
        return true;
    if (dynamic_cast<const EDBNoConnection*>(&E))
        return true;
    const QString text = QString::fromUtf8(E.what()).toUpper();
    if (text.contains(QStringLiteral("CONNECTION SHUTDOWN")))
        return true;
    return Both && text.contains(QStringLiteral("KILLED BY DATABASE ADMINISTRATOR"));
}

namespace {

// An Exception hands over its QString unchanged; another std::exception has what() decoded as
// UTF-8, so Cyrillic text survives only if it was encoded that way.
QString messageOf(const std::exception& e)
{
    if (auto* ex = dynamic_cast<const Exception*>(&e))
        return ex->message();
    return QString::fromUtf8(e.what());
}

// Called before each connect the module makes on its own pair, so log-in parameters changed in the
// host take effect the next time a connection opens.
void applyLoginParams(TFbDatabase* db) { DMHost().SetDBLoginParams(db); }

// An administrator cut the attachment: the server is there, and wanted it gone.
bool killedByAdministrator(const QString& Message)
{
    // The answer does not decide whether the connection is lost; it becomes the Killed argument of
    // NoticeLost, which passes it to the supervisor.
    return Message.contains(QLatin1String("KILLED BY DATABASE ADMINISTRATOR"), Qt::CaseInsensitive);
}

bool killedByAdministrator(const std::exception& E) { return killedByAdministrator(QString::fromUtf8(E.what())); }

// What the connections of other threads copy from the module's UIB connection.
struct TConnectParams
{
    QString Name, User, Password, Role, CharSet;
    int Dialect = 3;
    // Empty when the session had no such variable; ThreadDB then sets none on the thread's
    // connection.
    QString UserID; // USER_SESSION "ID_DB_USERS"
};

// Guards connectParams(), which AfterConnectDB writes when the module connects and ThreadDB reads
// on other threads.
QMutex& paramsLock()
{
    static QMutex m;
    return m;
}

// One entry per module serial, replaced each time UIBDB connects and erased by the destructor.
// Disconnect leaves it in place, so a thread can still open its own connection while the module's
// pair is closed.
std::unordered_map<quint64, TConnectParams>& connectParams()
{
    static std::unordered_map<quint64, TConnectParams> params;
    return params;
}

// A connection a thread opened for a module, with the statements prepared on it and the user id
// its session context holds.
struct TThreadConnection
{
    // Members are destroyed in reverse order of declaration, so DB has to stay above Prepared;
    // swapped, the cached statements would outlive their connection.
    std::unique_ptr<TFbDatabase> DB;
    std::unique_ptr<TUIBPreparedQ> Prepared; // made on first use; goes before DB
    // The last id known to be in the session context; SetThreadUser compares against it to avoid a
    // needless statement.
    QString ContextUser;
    int Generation = 0; // the module's losses when it was opened
};

// The connections a thread opened for the modules it called, by module serial.
thread_local std::unordered_map<quint64, TThreadConnection> threadConnections;

} // namespace

// ---- Creation and destruction ----------------------------------------------------------------

TDM::TDM(QObject* AOwner) : QObject(AOwner)
{
    // Serials start at 1 and are not reused. Entries left in another thread's threadConnections by
    // a destroyed module therefore cannot match a new one, even if that is created at the same
    // address.
    static std::atomic<quint64> serials{0};
    FSerial = ++serials;
    setObjectName(QStringLiteral("DM"));

    FFibDB = new TFbDatabase(this);
    FFibDB->setObjectName(QStringLiteral("FibDB"));
    FFibDB->setSqlDialect(3);
    FUIBDB = new TFbDatabase(this);
    FUIBDB->setObjectName(QStringLiteral("UIBDB"));
    FUIBDB->setSqlDialect(3);
    // Hooked to the signal and not to Connect, so connections renewed by
    // TimerReconnectIntervalTimer, which goes round Connect, also get their context and refresh
    // the stored parameters.
    connect(FUIBDB, &TFbDatabase::afterConnect, this, [this] { AfterConnectDB(FUIBDB); });
    connect(FFibDB, &TFbDatabase::afterConnect, this, [this] { AfterConnectDB(FFibDB); });
    // The order matters: FVars takes references to FQueries and FMetadata, FMaintenance to
    // FQueries, and further down FDocReasons to FOrgs, so each of these must exist before its user
    // is made.
    FQueries = std::make_unique<TDMQueries>(*this);
    FMetadata = std::make_unique<TDMMetadata>(*this);
    FVars = std::make_unique<TDMVars>(*this, *FQueries, *FMetadata);
    FMaintenance = std::make_unique<TDMMaintenance>(*this, *FQueries);
    FFiles = std::make_unique<TDMFiles>(FUIBDB);
    FLocks = std::make_unique<TDMLocks>(FUIBDB);
    FNumbering = std::make_unique<TDMNumbering>(FUIBDB);
    FEnums = std::make_unique<TDMEnums>(FUIBDB);
    FGoods = std::make_unique<TDMGoods>(*this);
    FMarks = std::make_unique<TDMMarks>(*this);
    FOrgs = std::make_unique<TDMOrgs>(FUIBDB);
    FDocReasons = std::make_unique<TDMDocReasons>(FUIBDB, *FOrgs);
    FHelpers = std::make_unique<TDMHelpers>(FUIBDB);
    // The store, the counters and the enumerations are also used from other threads (the local
    // HTTP service): there they run on that thread's own connection, as the facade does.
    FFiles->SetDatabaseSource([this] { return ModuleDB(false); });
    // A callback is passed instead of a pointer because the answer depends on the caller:
    // ModuleDB(false) gives UIBDB on the module's thread and the thread's own connection
    // elsewhere.
    FNumbering->SetDatabaseSource([this] { return ModuleDB(false); });
    FEnums->SetDatabaseSource([this] { return ModuleDB(false); });
    FOrgs->SetDatabaseSource([this] { return ModuleDB(false); });
    FDocReasons->SetDatabaseSource([this] { return ModuleDB(false); });
    FHelpers->SetDatabaseSource([this] { return ModuleDB(false); });
    FDiscounts = std::make_unique<TDMDiscounts>(FUIBDB);
    FDiscounts->SetDatabaseSource([this] { return ModuleDB(false); });
    // Borrows FVars and FOrgs as raw pointers. Both are declared above FPrices in the class, so
    // they are destroyed after it.
    FPrices = std::make_unique<TDMPrices>(FUIBDB, nullptr, FVars.get(), FOrgs.get());
    FPrices->SetDatabaseSource([this] { return ModuleDB(false); });
    FStock = std::make_unique<TDMStock>(FUIBDB);
    FStock->SetDatabaseSource([this] { return ModuleDB(false); });
    FHttpServer = std::make_unique<TDMHttpServer>(*this);

    FReconnect = new TDMReconnect(this);
    FReconnect->OnConnect = [this] {
        // Connect copies this flag into bySupervisor on entry. Being set, it keeps Connect from
        // calling FReconnect->Connected(), and the supervisor that made the call judges the
        // outcome itself.
        const TScopedValue<bool> restoring(FRestoring, true);
        Connect(true);
    };
    // The values are read when the callback runs, so a probe uses the parameters the connection
    // holds at that moment.
    FReconnect->OnProbeTarget = [this] {
        return TDMProbeTarget{FUIBDB->databaseName(), FUIBDB->userName(), FUIBDB->password(), FUIBDB->role(),
                              FUIBDB->charSet()};
    };

    // Work that finds a lost connection closed goes through the supervisor, never straight to a
    // server that may not answer; a loss that a window's own work meets first reaches it as well.
    for (TFbDatabase* db : {FFibDB, FUIBDB}) {
        // EnsureRestored may raise, and the exception then stops the opening that asked the gate.
        db->setConnectGate([this] { EnsureRestored(); });
        FbWatchLoss(db, [this, db](const QString& Message) {
            if (!FRestoring && !FDestroying)
                NoticeLost(db, killedByAdministrator(Message));
        });
    }

    // The callbacks are set before the first connect, because AfterConnectDB registers the events
    // as soon as UIBDB opens.
    FEvents = new TDMEvents(this);
    FEvents->OnIniUpdated = [this] { ApplySharedSettings(); };
    FEvents->OnPoliciesUpdated = [this] { ApplyPolicies(); };
    FEvents->ShowNotify = [] { return DMHost().ShowNotify(); };
    FEvents->OnShowLastNotify = [] { DMHost().ShowLastNotify(); };

    // Gets its interval, and is started or left stopped, in CheckTimerProperties below.
    FTimerReconnectInterval = new QTimer(this);
    FTimerReconnectInterval->setObjectName(QStringLiteral("TimerReconnectInterval"));
    connect(FTimerReconnectInterval, &QTimer::timeout, this, &TDM::TimerReconnectIntervalTimer);
    FTimerHardDisconnectThreads = new QTimer(this);
    FTimerHardDisconnectThreads->setObjectName(QStringLiteral("TimerHardDisconnectThreads"));
    FTimerHardDisconnectThreads->setInterval(1000);
    connect(FTimerHardDisconnectThreads, &QTimer::timeout, this, &TDM::TimerHardDisconnectThreadsTimer);
    FTimerHardDisconnectThreads->start();
    // The retry of what the application of pending balance changes left; the robot's timer has no
    // handler.
    FTimerSetGoodsBalances = new QTimer(this);
    FTimerSetGoodsBalances->setObjectName(QStringLiteral("TimerSetGoodsBalances"));
    FTimerSetGoodsBalances->setInterval(TDMStock::RetryMs);
    // The timer is handed to FStock with its interval set but not started here.
    FStock->SetRetryTimer(FTimerSetGoodsBalances);
    connect(FTimerSetGoodsBalances, &QTimer::timeout, this, [this] { FStock->TimerSetGoodsBalancesTimer(); });
    FTimerRobotGenPackages = new QTimer(this);
    FTimerRobotGenPackages->setObjectName(QStringLiteral("TimerRobotGenPackages"));

    FPreparedQ = new TUIBPreparedQ(this, FUIBDB);
    // PreparedQ(DB) gives the caches of other threads the same two limits. Change both places
    // together if the caches are to behave alike.
    FPreparedQ->SetPreparedLiveInterval(180000);
    FPreparedQ->SetCommitInterval(10000);
    FPreparedDS = new TUIBPreparedDS(this, FUIBDB);
    FPreparedDS->SetPreparedLiveInterval(180000);
    FPreparedDS->SetCommitInterval(10000);

    // The services below keep this raw pointer. A service added to the list also needs a line in
    // the destructor, which takes the pointer back before FIni goes.
    FIni = std::make_unique<TUIBDBIniFile>(DefaultEngineType == enUIB ? FUIBDB : FFibDB, QStringLiteral("INI"));
    FNumbering->SetSettingsIni(FIni.get());
    FVars->SetSettingsIni(FIni.get());
    FOrgs->SetSettingsIni(FIni.get());
    FDocReasons->SetSettingsIni(FIni.get());
    FHelpers->SetSettingsIni(FIni.get());
    FDiscounts->SetSettingsIni(FIni.get());
    FPrices->SetSettingsIni(FIni.get());

    {
        TActiveProcess busy;
        DefaultFibDatabase = FFibDB;
        // Needs the reconnect and robot timers made above, since it sets, starts or stops them.
        CheckTimerProperties();
        DMHost().CheckScanerParams();
        FHttpServer->CheckHTTPServer();
    }

    // The module enters the list once it is fully built, so a finder cannot get one whose services
    // are still null.
    AddScreenDataModule(this);
    if (!DM)
        DM = this;
}

TDM::~TDM()
{
    // Set before anything is torn down: from here the loss watch reports nothing, EnsureRestored
    // returns at once and WaitConnection gives up.
    FDestroying = true;
    // A probe that ends now finds nothing to connect.
    FReconnect->OnConnect = nullptr;
    // The service's requests work through the module: they end first.
    FHttpServer.reset();
    if (DM == this)
        DM = nullptr;
    RemoveScreenDataModule(this);
    try {
        // The statement caches go while their connection is still in place; the disconnects come
        // at the end of the destructor.
        delete FPreparedDS;
    } catch (...) {
        // Teardown goes on regardless.
    }
    FPreparedDS = nullptr;
    try {
        delete FPreparedQ;
    } catch (...) {
        // Teardown goes on regardless.
    }
    FPreparedQ = nullptr;
    if (DefaultFibDatabase == FFibDB)
        DefaultFibDatabase = nullptr;
    // The services live until the members are destroyed, after this body has ended, so each must
    // let go of the settings store before FIni.reset() frees it.
    FNumbering->SetSettingsIni(nullptr);
    FVars->SetSettingsIni(nullptr);
    FOrgs->SetSettingsIni(nullptr);
    FDocReasons->SetSettingsIni(nullptr);
    FHelpers->SetSettingsIni(nullptr);
    FDiscounts->SetSettingsIni(nullptr);
    FPrices->SetSettingsIni(nullptr);
    FIni.reset();
    FMetadata->ClearCache();
    {
        QMutexLocker lock(&paramsLock());
        // From now on a thread that has no open connection for this module gets an exception from
        // ThreadDB instead of a new connection.
        connectParams().erase(FSerial);
    }
    // Goes before the connections close, because the events are registered on UIBDB.
    delete FEvents;
    FEvents = nullptr;
    // Each connection has its own try, so trouble with FibDB does not keep UIBDB from being
    // closed.
    for (TFbDatabase* db : {FFibDB, FUIBDB}) {
        try {
            db->disconnect();
        } catch (...) {
            // A connection that cannot end cleanly is dropped.
            db->closeLost();
        }
    }
}

// ---- Connecting ---------------------------------------------------------------------------------

bool TDM::Connected() const { return FUIBDB->connected() && FFibDB->connected(); }

// The parameters have to be set before connect(). An exception from either call goes to the
// caller.
void TDM::ConnectOne(TFbDatabase* DB)
{
    applyLoginParams(DB);
    DB->connect();
}

// When either connection fails to open, the exception leaves at once: InitAfterConnect does not
// run and the supervisor is not told that the loss is over.
void TDM::Connect(bool Reconnect)
{
    // Asked for (a log-in, the supervisor): the connections' gate lets it through.
    const bool bySupervisor = FRestoring;
    // bySupervisor had to be read before this line, which sets the flag for all callers. Without
    // the flag, the gate would send the opening below back to the supervisor while a loss is being
    // repaired.
    const TScopedValue<bool> connecting(FRestoring, true);
    if (Reconnect) {
        for (TFbDatabase* db : {FUIBDB, FFibDB}) {
            try {
                db->disconnect();
            } catch (...) {
                // A connection that cannot end cleanly is dropped.
                db->closeLost();
            }
            // ConnectOne sets the parameters again. Setting them here too means that FibDB already
            // holds the new ones even if opening UIBDB raises.
            applyLoginParams(db);
        }
    }
    ConnectOne(FUIBDB);
    ConnectOne(FFibDB);
    InitAfterConnect();
    // Connected by anyone else (a new log-in): a loss is over.
    if (!bySupervisor)
        FReconnect->Connected();
}

// A deliberate close and not a loss: the supervisor is not told, and the parameters stored for
// other threads stay.
void TDM::Disconnect()
{
    for (TFbDatabase* db : {FFibDB, FUIBDB}) {
        try {
            db->disconnect();
        } catch (...) {
            // A connection that cannot end cleanly is dropped.
            db->closeLost();
        }
    }
}

// With the default of 10000 ms the first wait takes at most 100 ms; then come rounds of cutting
// and waiting, up to 100 ms each, until the threads have ended or the clock has used up the time.
// Disconnect runs in both cases, so threads may still be alive when the pair closes.
void TDM::CloseForExit(int TimeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    TDBThreads* threads = TDBThreads::Of(this);
    threads->Stop();
    // A thread between rows stops by itself at its next one.
    bool ended = threads->Wait(std::min(TimeoutMs, 100));
    // Never the module's own attachments (a thread may work on them).
    QList<qint64> cut;
    // cut starts as the list of attachments to spare and later also collects those already cut.
    for (TFbDatabase* db : {FFibDB, FUIBDB}) {
        try {
            if (db->connected())
                cut << db->attachmentId();
        } catch (const std::exception&) {
        }
    }
    while (!ended) {
        // Asked again: a thread that connected meanwhile is seen too.
        QList<qint64> ids = threads->Stop();
        // With 12 the module's own attachment and Stop() returning 12 and 40, only 40 is cut; cut
        // then holds both, and the next round has nothing left to do for them.
        ids.removeIf([&cut](qint64 id) { return cut.contains(id); });
        // The cutting is done over UIBDB. Once that is closed, the loop just waits for the
        // threads.
        if (!ids.isEmpty() && FUIBDB->connected()) {
            try {
                FreeConnections(FUIBDB, ids);
            } catch (const std::exception&) {
                // The connection is gone: the wait is all that is left.
            }
            // Recorded even when FreeConnections raised, so an attachment is tried once and not in
            // each round.
            cut << ids;
        }
        const qint64 left = TimeoutMs - clock.elapsed();
        if (left <= 0)
            break;
        ended = threads->Wait(int(std::min<qint64>(left, 100)));
    }
    Disconnect();
}

// The AfterConnect of either connection: the user's context, and the events on UIB.
void TDM::AfterConnectDB(TFbDatabase* DB)
{
    // An error here becomes a notice and the connection stays open. The steps after the failing
    // one are skipped, so the stored parameters may still be those of the previous connect.
    try {
        DMHost().SetDBContextVariables(DB);
        if (DB == FUIBDB) {
            TConnectParams p;
            p.Name = DB->databaseName();
            p.User = DB->userName();
            p.Password = DB->password();
            p.Role = DB->role();
            p.CharSet = DB->charSet();
            p.Dialect = DB->sqlDialect();
            // Read from the session, so it has to follow SetDBContextVariables, which prepares
            // that session.
            const QVariant id = UIBGetContextVariable(DB, csSession, QStringLiteral("ID_DB_USERS"));
            p.UserID = VarIsClear(id) ? QString() : id.toString();
            {
                QMutexLocker lock(&paramsLock());
                // Replaced as a whole under the lock, so no thread reads a mix of old and new
                // values. Connections that threads already have open keep the old parameters until
                // they are opened again.
                connectParams()[FSerial] = p;
            }
            FEvents->Register(FUIBDB);
        }
    } catch (const std::exception& e) {
        ShowNotice(messageOf(e), QStringLiteral(" "), -1, nkError);
    }
}

// The caches are emptied first, since they may hold data from before the connect and later steps
// read through FVars. An exception skips the remaining steps and shows a notice, but Connect still
// counts as successful; the access flags, copied last, then keep their former values.
void TDM::InitAfterConnect()
{
    try {
        FVars->ClearCache();
        FMetadata->ClearCache();
        if (DMHost().ShowNotify())
            DMHost().ShowLastNotify();
        if (const HWND main = ApplicationMainFormHandle())
            SendMessage(main, WM_DM_CONNECTED, 0, 0);
        DMHost().AfterConnectSettings();
        FPrices->UpdateGNVLS();
        DefaultRoundMode = qint8(GetDefaultRoundParam());
        CopyAccessFlags();
    } catch (const std::exception& e) {
        ShowNotice(messageOf(e), QStringLiteral(" "), -1, nkError);
    }
}

// Without a user interface object the flags stay as they were. Each one is stored separately, so
// another thread may briefly see new and old rights side by side.
void TDM::CopyAccessFlags()
{
    IInterfaceUserProgram* user = nullptr;
    if (FindUserProgramInterface(nullptr, user) && user) {
        TDMAccessFlags& flags = DMAccessFlags();
        flags.Print = user->GetAccess(QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ"));
        flags.PrintEdit = user->GetAccess(QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ:РЕДАКТИРОВАНИЕ"));
        flags.GridEditor = user->GetAccess(QStringLiteral("УСТАНОВКИ:ТАБЛИЦЫ:РЕДАКТОР"));
        flags.GridExport = user->GetAccess(QStringLiteral("УСТАНОВКИ:ТАБЛИЦЫ:ЭКСПОРТ"));
    }
}

void TDM::ApplySharedSettings()
{
    // The cache is emptied even without a connection, so that settings are not served from it
    // after the next connect. FIni is null early in construction and after the destructor has
    // freed it.
    if (FIni)
        FIni->ClearCash();
    if (!Connected())
        return;
    try {
        DMHost().AfterConnectSettings();
        FPrices->UpdateGNVLS();
        DefaultRoundMode = qint8(GetDefaultRoundParam());
    } catch (...) {
        // Logged and not shown, unlike the same steps in InitAfterConnect, which report an error
        // to the user.
        LogCurrentException(QStringLiteral("ini updated"));
    }
}

// The flags are copied before the message goes out, so that the main window re-checks its controls
// against the new rights.
void TDM::ApplyPolicies()
{
    DMHost().PoliciesChanged();
    CopyAccessFlags();
    if (const HWND main = ApplicationMainFormHandle())
        SendMessage(main, WM_DM_CONNECTED, 0, 0);
}

// ---- Lost connections ---------------------------------------------------------------------------

void TDM::FibDBLostConnect() { NoticeLost(FFibDB, false); }

// No message text reaches this handler, so the loss is passed on as one not caused by an
// administrator.
void TDM::UIBDBConnectionLost() { NoticeLost(FUIBDB, false); }

// Either loss closes both: the FIBPlus-era one disconnects UIB, the UIB one drops the other as
// lost. The supervisor tells the user once and restores them.
void TDM::NoticeLost(TFbDatabase* DB, bool Killed)
{
    // Whichever connection is named, both are closed when this block ends. The named one is
    // dropped as lost; for FibDB the other is first given a normal disconnect, as it may still
    // answer.
    if (DB == FFibDB) {
        FFibDB->closeLost();
        if (FUIBDB->connected()) {
            try {
                FUIBDB->disconnect();
            } catch (...) {
                // A connection that cannot end cleanly is dropped.
                FUIBDB->closeLost();
            }
        }
    } else if (DB == FUIBDB) {
        FUIBDB->closeLost();
        if (FFibDB->connected())
            FibCloseLostConnection(FFibDB);
    } else {
        // Connections that belong to other threads are not handled here: WorkFailed closes those
        // itself.
        return;
    }
    // Checked after the closing, so that during teardown the connections still go but no
    // supervisor starts work for a module about to vanish.
    if (FDestroying || IsApplicationTerminating())
        return;
    FReconnect->ReportLost(Killed, DB == FFibDB ? QStringLiteral("Подключение к БД (FIB)")
                                                : QStringLiteral("Подключение к БД (UIB)"));
    // Waiting messages are handled before this returns, so other handlers may run in between. A
    // caller should look at the connection state again and not rely on what it read earlier.
    ApplicationProcessMessages();
}

// Does nothing without a loss, during teardown, on another thread, or while the module itself
// connects. The FRestoring test also prevents recursion, because the opening made by Connect comes
// back here through the gate.
void TDM::EnsureRestored()
{
    if (!FReconnect->Lost() || FRestoring || FDestroying || !OnOwnerThread())
        return;
    // This branch ends in an exception even if the immediate attempt succeeds, so the user has to
    // repeat the operation. The other branch connects within the call: the work goes on if that
    // succeeds, and an exception stops it if not.
    if (FReconnect->Automatic()) {
        // The server went away: the supervisor's attempts (and one now) bring it back; the work
        // fails at once instead of waiting on the network.
        FReconnect->TryNow();
        throw EDBNoConnection(QStringLiteral("Нет связи с базой данных. Программа подключится к ней снова, как только "
                                             "она станет доступна; повторите операцию после сообщения о восстановлении "
                                             "подключения."));
    }
    FReconnect->ConnectNow();
}

void TDM::RestoreConnection()
{
    FReconnect->ConnectNow();
}

// Each round checks for a stop, sleeps a second, handles messages and then queries. The first
// attempt therefore comes after about one second, and a stop request is noticed at the start of
// the next round.
bool TDM::WaitConnection()
{
    if (FDestroying || IsApplicationTerminating())
        return false;
    // Without a window layer no wait window shows, and only the application's end stops the wait.
    std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(QStringLiteral("Идет восстановление доступа к базе"), true);
    bool result = false;
    while (true) {
        if (IsApplicationTerminating() || (wait && wait->CheckStop()))
            break;
        QThread::msleep(1000);
        ApplicationProcessMessages();
        try {
            // Only success matters; the value is dropped.
            QueryValue(QStringLiteral("select * from db_vars"));
            result = true;
            ShowNotice(QStringLiteral("Доступ к базе восстановлен"), QStringLiteral(" "), -1, nkInformation);
            break;
        } catch (const std::exception& e) {
            // Errors of a lost connection, including the EDBNoConnection that EnsureRestored
            // raises, are expected here and stay silent. Other errors are shown, and the loop goes
            // on.
            if (!IsLostConnectionError(e, false))
                ShowNotice(messageOf(e), QStringLiteral("Ошибка подключения к базе"), 1, nkError);
        }
    }
    return result;
}

// ---- Timers -------------------------------------------------------------------------------------

void TDM::CheckTimerProperties()
{
    TActiveProcess busy;
    // The product is formed in 64 bits and then clamped: 5 minutes give 300000 ms, while 40000
    // minutes would give 2400000000, beyond INT_MAX, and become 2147483647. A negative setting
    // becomes 0, which turns the timer off.
    auto minutes = [](int setting) { return int(std::clamp<qint64>(qint64(setting) * 60000, 0, INT_MAX)); };
    const int package = minutes(DMHost().AutoPackageInterval());
    FTimerRobotGenPackages->setInterval(package);
    // Zero must stop the timer and not start it, since a QTimer with interval 0 fires on each pass
    // of the event loop.
    if (package != 0)
        FTimerRobotGenPackages->start();
    else
        FTimerRobotGenPackages->stop();
    const int reconnect = minutes(DMHost().ReconnectInterval());
    FTimerReconnectInterval->setInterval(reconnect);
    if (reconnect != 0)
        FTimerReconnectInterval->start();
    else
        FTimerReconnectInterval->stop();
    DMHost().CheckAutoScanDir();
}

// Renews the pair at the set interval while nothing else is running; a skipped tick is not made up
// for. FibDB is handled first, and if it fails to open again the loop ends with a notice before
// UIBDB is touched.
void TDM::TimerReconnectIntervalTimer()
{
    // A lost connection is the supervisor's.
    if (TActiveProcess::Count() != 0 || FReconnect->Lost())
        return;
    TActiveProcess busy;
    try {
        for (TFbDatabase* db : {FFibDB, FUIBDB}) {
            // Remembered so that a connection closed before the tick is not opened by it.
            const bool was = db->connected();
            try {
                db->disconnect();
            } catch (...) {
                // A connection that cannot end cleanly is dropped.
                db->closeLost();
            }
            // Goes through ConnectOne, so the afterConnect handler sets the session up again,
            // while the caches, settings and rights handled by InitAfterConnect are left alone.
            if (was)
                ConnectOne(db);
        }
    } catch (const std::exception& e) {
        ShowNotice(messageOf(e), QStringLiteral("Подключение к БД"), -1, nkError);
    }
}

// Cuts the attachments of wait windows whose work did not end after being asked to stop. It needs
// UIBDB open to issue the cut, and it leaves everything alone while a process is active.
void TDM::TimerHardDisconnectThreadsTimer()
{
    if (!FUIBDB->connected() || TActiveProcess::Count() != 0)
        return;
    TActiveProcess busy;
    try {
        const qint64 now = GetTickCount64();
        QList<qint64> ids;
        for (IWaitWindow* wait : WaitWindows()) {
            const qint64 id = wait->AttachmentID();
            // Takes at least two stop requests and more than 1000 ms since StoppingStartTC. With a
            // start at 50000, a tick at 50900 leaves the window alone and the next one, at 51900,
            // cuts it. An id of 0 stands for no attachment.
            if (wait->StoppingCNT() >= 2 && id != 0 && now - wait->StoppingStartTC() > 1000)
                ids << id;
        }
        if (ids.isEmpty())
            return;
        // The cut is issued over UIBDB, which must not end its own attachment.
        ids.removeAll(FUIBDB->attachmentId());
        if (ids.isEmpty())
            return;
        try {
            FreeConnections(FUIBDB, ids);
        } catch (const std::exception& e) {
            ShowNotice(QStringLiteral("Ошибка при отключении потоков: \r\nтекст: ") + messageOf(e), QStringLiteral(" "),
                       -1, nkWarning);
        }
    } catch (...) {
        // The tick never raises.
    }
}

// ---- Attachments --------------------------------------------------------------------------------

TFbDatabase* TDM::AsModuleDB(QObject* DB) const
{
    // Compares addresses, so nullptr or a connection of another module or thread gives nullptr,
    // and the callers then do nothing.
    if (DB == FFibDB)
        return FFibDB;
    if (DB == FUIBDB)
        return FUIBDB;
    return nullptr;
}

void TDM::DropOtherConnections(QObject* DB)
{
    // Works on the module's pair alone: given UIBDB it closes FibDB and the reverse, and other
    // objects are ignored.
    TFbDatabase* other = DB == FFibDB ? FUIBDB : DB == FUIBDB ? FFibDB : nullptr;
    if (!other)
        return;
    try {
        other->disconnect();
    } catch (...) {
        // A connection that cannot end cleanly is dropped.
        other->closeLost();
    }
}

void TDM::FreeConnections(QObject* DB, bool FreeWithcurrentconnection)
{
    TFbDatabase* db = AsModuleDB(DB);
    if (!db)
        return;
    // The module's second connection is closed here before UIBFreeConnections runs, so that it
    // ends from this side and is not among the attachments freed there.
    TFbDatabase* other = db == FUIBDB ? FFibDB : FUIBDB;
    if (db == FUIBDB) {
        if (other->connected())
            FibCloseLostConnection(other);
    } else {
        try {
            other->disconnect();
        } catch (...) {
            // A connection that cannot end cleanly is dropped.
            other->closeLost();
        }
    }
    DMGuarded(*this, db, [&] {
        UIBFreeConnections(db, false);
        return 0;
    });
    // Closes the given connection as well, which leaves the whole pair closed. Nothing here opens
    // it again or reports a loss.
    if (FreeWithcurrentconnection) {
        if (db == FUIBDB) {
            try {
                db->disconnect();
            } catch (...) {
                // A connection that cannot end cleanly is dropped.
                db->closeLost();
            }
        } else {
            FibCloseLostConnection(db);
        }
    }
}

// Runs without DMGuarded, so an error goes straight to the caller and starts no loss handling;
// CloseForExit and the hard-disconnect timer both catch it themselves.
void TDM::FreeConnections(QObject* DB, const QList<qint64>& Arr)
{
    TFbDatabase* db = AsModuleDB(DB);
    if (!db)
        return;
    UIBFreeConnections(db, Arr);
}

int TDM::GetOtherConnectionsCount(QObject* DB)
{
    // Anything other than UIBDB, nullptr included, is counted over FibDB.
    TFbDatabase* db = DB == FUIBDB ? FUIBDB : FFibDB;
    return DMGuarded(*this, db, [&] { return UIBGetOtherConnectionsCount(db); });
}

// ---- SQL log ------------------------------------------------------------------------------------

QString TDM::GetSQLLogFileName()
{
    // For a program file app.exe this gives app.sql.log in the local data folder.
    return GetAppLocalDataFolder() + ExtractFileNameWithoutExt(QCoreApplication::applicationFilePath())
        + QStringLiteral(".sql.log");
}

void TDM::SQLMonitorSQL(const QString& EventText, const QDateTime&)
{
    TLogFile log(GetSQLLogFileName(), false, 10000000);
    log.AddStr(EventText);
}

void TDM::ShowSQLLog()
{
    const QString name = GetSQLLogFileName();
    // The notice below appears when the file is missing, but also when it exists and ShowDocument
    // returns false.
    if (!name.isEmpty() && QFileInfo::exists(name) && DMHost().ShowDocument(name))
        return;
    ShowNotice(QStringLiteral("Файл лога ") + name + QStringLiteral(" не найден. Возможно, лог еще не использовался."),
               QStringLiteral(" "), -1, nkWarning);
}

void TDM::SaveExceptionData(QObject*, const std::exception&) {}

// ---- Threads ------------------------------------------------------------------------------------

bool TDM::OnOwnerThread() const { return QThread::currentThread() == thread(); }

TFbDatabase* TDM::ThreadDB()
{
    // Creates an empty entry on the thread's first call. Being thread_local, the map needs no
    // lock.
    TThreadConnection& connection = threadConnections[FSerial];
    std::unique_ptr<TFbDatabase>& slot = connection.DB;
    if (!slot)
        slot = std::make_unique<TFbDatabase>();
    // A connection opened before the module's last loss may have gone with it.
    if (slot->connected() && connection.Generation != FReconnect->Generation()) {
        // The prepared statements go while their connection is still there, before it is closed or
        // dropped.
        connection.Prepared.reset();
        try {
            slot->disconnect();
        } catch (...) {
            // A connection that cannot end cleanly is dropped.
            slot->closeLost();
        }
    }
    if (!slot->connected()) {
        // What was prepared on the attachment that ended goes with it.
        connection.Prepared.reset();
        // A new session holds no user yet, so an id remembered from the old one would make
        // SetThreadUser skip a statement that is needed.
        connection.ContextUser.clear();
        TConnectParams p;
        {
            QMutexLocker lock(&paramsLock());
            auto it = connectParams().find(FSerial);
            // No entry means that UIBDB has not yet connected for this module, or that the module
            // is being destroyed.
            if (it == connectParams().end())
                throw Exception(QStringLiteral("Нет подключения к базе данных"));
            // Copied so that the lock is released before the slow connect, and threads opening
            // connections do not hold each other up.
            p = it->second;
        }
        slot->setDatabaseName(p.Name);
        slot->setUserName(p.User);
        slot->setPassword(p.Password);
        slot->setRole(p.Role);
        slot->setCharSet(p.CharSet);
        slot->setSqlDialect(p.Dialect);
        slot->connect();
        if (!p.UserID.isEmpty())
            UIBSetContextVariable(slot.get(), csSession, QStringLiteral("ID_DB_USERS"), p.UserID);
        // A reopened connection is back at the module's user, so an id set earlier with
        // SetThreadUser has to be set again.
        connection.ContextUser = p.UserID;
        // A connection opened at generation 2 stays in use until a loss raises the number to 3;
        // the next ThreadDB call then closes it, opens a new one and stores 3.
        connection.Generation = FReconnect->Generation();
    }
    return slot.get();
}

// Gives the module's cache for UIBDB and the thread's own cache for the connection ThreadDB
// opened. FibDB, nullptr or a connection of another thread gives nullptr, which callers have to
// expect.
TUIBPreparedQ* TDM::PreparedQ(TFbDatabase* DB)
{
    if (DB && DB == FUIBDB)
        return FPreparedQ;
    const auto it = threadConnections.find(FSerial);
    if (!DB || it == threadConnections.end() || it->second.DB.get() != DB)
        return nullptr;
    TThreadConnection& connection = it->second;
    if (!connection.Prepared) {
        // Made without a parent because the unique_ptr owns it; a QObject parent would delete it a
        // second time.
        connection.Prepared = std::make_unique<TUIBPreparedQ>(nullptr, DB);
        connection.Prepared->SetPreparedLiveInterval(180000);
        connection.Prepared->SetCommitInterval(10000);
    }
    return connection.Prepared.get();
}

void TDM::SetThreadUser(qint64 UserID)
{
    // Has to come before the comparison: ThreadDB may open a new session and rewrite ContextUser,
    // and a test made earlier would look at the id of the old one.
    TFbDatabase* db = ThreadDB();
    TThreadConnection& connection = threadConnections[FSerial];
    const QString id = QString::number(UserID);
    if (connection.ContextUser == id)
        return;
    DMGuarded(*this, db, [&] {
        UIBSetContextVariable(db, csSession, QStringLiteral("ID_DB_USERS"), id);
        return 0;
    });
    // Recorded after the statement has succeeded, so a failed attempt is repeated by the next
    // call. Two calls in a row with 17 run one statement; a following 18 runs another.
    connection.ContextUser = id;
}

void TDM::TidyThreadConnection()
{
    const auto it = threadConnections.find(FSerial);
    if (it == threadConnections.end() || !it->second.Prepared)
        return;
    // A commit that fails is rolled back by the cache itself.
    it->second.Prepared->OnTimer();
}

// Drops the entries of all modules for this thread, not just one. Pointers obtained earlier from
// ThreadDB or PreparedQ are invalid afterwards.
void TDM::ReleaseThreadConnections() { threadConnections.clear(); }

TFbDatabase* TDM::ModuleDB(bool Fib)
{
    // Off the module's thread Fib has no effect: both values lead to the thread's single
    // connection.
    if (!OnOwnerThread())
        return ThreadDB();
    return Fib ? FFibDB : FUIBDB;
}

TFbDatabase* TDM::EngineDB()
{
    switch (DefaultEngineType.load()) {
    case enUIB:
        return ModuleDB(false);
    case enFibPlus:
        return ModuleDB(true);
    default:
        // An engine without a connection here raises and does not fall back to one of the two.
        throw EDBEngineExcept(QStringLiteral("Не реализовано для данного типа движка баз данных"));
    }
}

// ---- Guarded work -------------------------------------------------------------------------------

// The module's own connections are restored before the work when they were lost, and a loss that
// the work meets closes both and tells the user; a thread's own connection is only closed, the
// next call opens it again.
void TDM::BeforeWork(TFbDatabase* DB)
{
    if (DB && (DB == FFibDB || DB == FUIBDB))
        EnsureRestored();
}

void TDM::WorkFailed(TFbDatabase* DB, const std::exception& E)
{
    // Errors that are not a lost connection change nothing. Both is false, so an administrator's
    // cut counts here when the exception's type reports a loss, not by that text alone.
    if (!DB || !IsLostConnectionError(E, false))
        return;
    if (DB == FFibDB || DB == FUIBDB)
        NoticeLost(DB, killedByAdministrator(E));
    else if (DB->connected())
        DB->closeLost();
}

// ---- Facade: results handed over ---------------------------------------------------------------

TClientDataSet* TDM::ReadQuery(const QString& SQL, const QStringList& ParamNames, const QVariantList& ParamValues,
                               QObject* AOwner)
{
    // The unique_ptr owns the dataset until release(), so an exception before that point frees it.
    std::unique_ptr<TClientDataSet> cds = FQueries->ReadQuery(SQL, ParamNames, ParamValues);
    cds->setParent(AOwner);
    return cds.release();
}

std::unique_ptr<TClientDataSet> TDM::ReadQuery(const QString& SQL, const QStringList& ParamNames,
                                               const QVariantList& ParamValues)
{
    return FQueries->ReadQuery(SQL, ParamNames, ParamValues);
}

std::unique_ptr<TClientDataSet> TDM::ReadQuery(const QString& SQL, const QVariantList& ParamValues)
{
    return FQueries->ReadQuery(SQL, {}, ParamValues);
}

std::unique_ptr<TClientDataSet> TDM::ReadQuery(const QString& SQL) { return FQueries->ReadQuery(SQL, {}, {}); }

QObject* TDM::CreateQuery(const QString& SQL, bool Write, bool Snapshot, QObject* AOwner)
{
    return FQueries->CreateQuery(SQL, Write, Snapshot, AOwner);
}
