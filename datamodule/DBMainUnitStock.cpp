/*
 * Reads stock balances and applies their pending changes, at once through SetGoodsBalances or in
 * background threads with a wait window. Both ways build their statement with GetGoodsBalancesSQL,
 * and its parameter names come from the same two helpers that later fill them. The server does the
 * work as rows are fetched, so a run is complete only when its result was read to the end. What a
 * balances run leaves undone goes to FApplier through EnableTimerSetGoodsBalances, and the retry
 * timer asks the applier again. The threads report in AfterTerminate, where finishBackgroundRun
 * first settles the transaction.
 */
#include "datamodule/DBMainUnitStock.h"

#include "core/Exception.h"
#include "datamodule/DBMainUnit.h"
#include "datamodule/DBMainUnitStockApply.h"
#include "core/Progress.h"
#include "core/ScopedValue.h"
#include "core/Variants.h"
#include "core/WaitWindow.h"
#include "core/WinMessages.h"
#include "core/kmVariants.h"
#include "dbkit/FbError.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbDataSet.h"
#include "dbkit/FbSchema.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/FbWriteTries.h"
#include "dbkit/kmFib.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"

#include <QThread>
#include <QTimer>
#include <algorithm>
#include <memory>
#include <optional>
#include <utility>

namespace {

// Read and replaced on the main thread only (the background runs' start and end).
TBalancesClock& balancesClock()
{
    static TBalancesClock clock;
    return clock;
}

// An empty clock falls back to the system's tick count. Both are read as milliseconds, and only
// differences between two readings are used.
qint64 balancesNow()
{
    const TBalancesClock& clock = balancesClock();
    return clock ? clock() : GetTickCount64();
}

// An id of 0 stands for "none" and goes to the server as SQL null; the two helpers below do the
// same for empty texts and invalid dates.
QVariant nullIfZero(qint64 Value) { return Value == 0 ? VarNull() : QVariant(Value); }

QVariant nullIfEmpty(const QString& Value) { return Value.isEmpty() ? VarNull() : QVariant(Value); }

QVariant nullIfInvalid(const QDateTime& Value) { return Value.isValid() ? QVariant(Value) : VarNull(); }

// Expects the numerator in the first field and the denominator in the second. QList::value gives
// an invalid variant for a missing index, so a result without a row is not read out of range.
TRational balanceOf(const QVariantList& Values)
{
    TRational result;
    result.Numerator = AsInt64(Values.value(0));
    result.Denominator = AsInteger(Values.value(1));
    return result;
}

QString invoiceInParam(int Index) { return QStringLiteral("INVOICE_IN_") + QString::number(Index); }

QString invoiceOutParam(int Index) { return QStringLiteral("INVOICE_OUT_") + QString::number(Index); }

// A new stoppable wait window for a background run, freed with the thread (none without a window
// layer).
void giveWaitWindow(TDBThread* Thread, const QString& Text)
{
    // The unique_ptr holds the window until the thread has been told to free it; release comes
    // last, or the window would be freed twice.
    std::unique_ptr<IWaitWindow> wait = CreateWaitWindow(Text, true);
    if (!wait)
        return;
    Thread->SetWaitForm(wait.get());
    Thread->SetFreeWaitForm(true);
    wait.release();
}

// A run that could not be built or started: logged and shown for 10 seconds.
void reportStartFailure(TDBThread* Thread, const QString& LogName, const QString& Header)
{
    // Must be called from a catch block, and the text is taken first, before the cleanup and
    // logging below can raise something of their own.
    const QString message = CurrentExceptionMessage();
    if (Thread) {
        // The thread is deleted here by hand, so it must not free itself as well. Thread is null
        // when its constructor threw.
        Thread->SetFreeOnTerminate(false);
        delete Thread;
    }
    try {
        SaveToLog(LogName, QStringLiteral("Ошибка: ") + message);
    } catch (...) {
        LogCurrentException(QStringLiteral("Запись в лог ") + LogName);
    }
    ShowNotice(message, Header, 10, nkWarning);
}

// The run ended by another attachment holding what it had to change.
bool endedByConflict(const TDBThread* Thread)
{
    // The stored exception is rethrown only to learn its type: the engine's error can tell a lock
    // conflict or a unique violation by itself, while another kind is judged by the word
    // "deadlock" in its text.
    if (const std::exception_ptr error = Thread->FatalException()) {
        try {
            std::rethrow_exception(error);
        } catch (const EFbError& e) {
            return e.isLockConflict() || e.isUniqueViolation();
        } catch (...) {
            // Not the engine's: told by its text below.
        }
    }
    return Thread->ExceptionMessage().contains(QLatin1String("deadlock"), Qt::CaseInsensitive);
}

// The end of a background run, on the main thread: what it applied is committed after its end or
// a stop, and rolled back whole after an error; an error is shown, a lock conflict as a
// non-critical warning, and counts as handled. False when the run ended with an error.
bool finishBackgroundRun(TDBThread* Thread, const QString& LockText, const QString& LockHeader)
{
    // Starts as the run's error and takes in a failed commit too, so a run that read everything
    // but could not commit also returns false. A failed rollback is only logged, which keeps the
    // first error for the user.
    QString message = Thread->ExceptionMessage();
    try {
        if (message.isEmpty()) {
            Thread->Commit();
        } else if (auto* ds = qobject_cast<TFbDataSet*>(Thread->CurrDS())) {
            // The check keeps the rollback to a transaction that is still open; a run that failed
            // before its dataset existed has nothing to undo here.
            if (TFbTransaction* tr = ds->Transaction(); tr && tr->inTransaction())
                tr->rollback();
        }
    } catch (...) {
        if (message.isEmpty())
            message = CurrentExceptionMessage();
        else
            LogCurrentException(QStringLiteral("Отмена после ошибки фонового пересчета"));
    }
    if (message.isEmpty())
        return true;
    if (endedByConflict(Thread))
        ShowNotice(LockText, LockHeader, 5, nkWarning);
    else
        ShowNotice(message, QStringLiteral(" "), -1, nkError);
    Thread->SetExceptionProcessed(true);
    return false;
}

// Whole seconds, cut off: 4999 ms give 4.
qint64 elapsedSeconds(qint64 StartMs) { return (balancesNow() - StartMs) / 1000; }

} // namespace

// Returns the clock that was in use, so the caller can put it back with a second call.
TBalancesClock SetBalancesClock(TBalancesClock Clock)
{
    std::swap(balancesClock(), Clock);
    return Clock;
}

// ---- TDMStock

TDMStock::TDMStock(TFbDatabase* DB) : FDB(DB), FOwnTimer(std::make_unique<QTimer>())
{
    FOwnTimer->setObjectName(QStringLiteral("TimerSetGoodsBalances"));
    FOwnTimer->setInterval(RetryMs);
    QObject::connect(FOwnTimer.get(), &QTimer::timeout, [this] { TimerSetGoodsBalancesTimer(); });
    FRetryTimer = FOwnTimer.get();
    // The applier gets this callback to arm the retry. A timer already counting is left alone,
    // since starting it again would push the next try further away.
    FApplier = std::make_unique<TPendingBalancesApplier>(DB, [this] {
        if (QTimer* timer = FRetryTimer; timer && !timer->isActive())
            timer->start();
    });
}

TDMStock::~TDMStock()
{
    // The applier's run ends before the timers and the connection go.
    FApplier.reset();
}

// The applier holds the database separately, so both have to change together.
void TDMStock::SetDatabase(TFbDatabase* DB)
{
    FDB = DB;
    FApplier->SetModel(DB);
}

// Null goes back to the own timer. Only that one is connected in the constructor; another timer
// must have its timeout lead to TimerSetGoodsBalancesTimer by other means.
void TDMStock::SetRetryTimer(QTimer* Timer) { FRetryTimer = Timer ? Timer : FOwnTimer.get(); }

TRational TDMStock::GetBalances(qint64 ID_IN_INVOICES_ROWS, const QDateTime& DATE_REQUIRED, bool WithPending)
{
    // The third argument is passed only when pending changes are to count; otherwise the shorter
    // call leaves it to the procedure's own default.
    if (WithPending)
        return balanceOf(FIBQueryValues(QStringLiteral("select * from get_balances(:id_in_invoices_rows,:date_required,1)"),
                                        {ID_IN_INVOICES_ROWS, nullIfInvalid(DATE_REQUIRED)}, Database()));
    return balanceOf(FIBQueryValues(QStringLiteral("select * from get_balances(:id_in_invoices_rows,:date_required)"),
                                    {ID_IN_INVOICES_ROWS, nullIfInvalid(DATE_REQUIRED)}, Database()));
}

TRational TDMStock::GetBalances1(qint64 ID_GOODS, qint64 ID_STORAGE, const QDateTime& DATE_REQUIRED, bool WithPending)
{
    if (WithPending)
        return balanceOf(FIBQueryValues(QStringLiteral("select * from get_balances1(:id_goods,:id_storage,:date_required,1)"),
                                        {ID_GOODS, nullIfZero(ID_STORAGE), nullIfInvalid(DATE_REQUIRED)}, Database()));
    return balanceOf(FIBQueryValues(QStringLiteral("select * from get_balances1(:id_goods,:id_storage,:date_required)"),
                                    {ID_GOODS, nullIfZero(ID_STORAGE), nullIfInvalid(DATE_REQUIRED)}, Database()));
}

TRational TDMStock::GetBalances2(qint64 ID_GOODS, qint64 ID_STORAGE, const QDateTime& DATE_REQUIRED, qint64 ID_CARDS,
                                 const QString& SERIA, const QString& BARCODE, const QString& CARDLIKE,
                                 const QString& SERIALIKE, const QString& BARCODELIKE)
{
    // The values go by position, so their order must follow the parameters in the text. A filter
    // left at zero or empty arrives as null.
    return balanceOf(FIBQueryValues(
        QStringLiteral("select * from get_balances2(:id_goods,:id_storage,:date_required,:card,:seria,:barcode,"
                       ":cardlike,:serialike,:barcodelike)"),
        {ID_GOODS, nullIfZero(ID_STORAGE), nullIfInvalid(DATE_REQUIRED), nullIfZero(ID_CARDS), nullIfEmpty(SERIA),
         nullIfEmpty(BARCODE), nullIfEmpty(CARDLIKE), nullIfEmpty(SERIALIKE), nullIfEmpty(BARCODELIKE)},
        Database()));
}

// Builds one select per invoice, joined by union. InInvoices {5, 7} and OutInvoices {9} give three
// selects with INVOICE_IN_0, INVOICE_IN_1 and INVOICE_OUT_0; the ids themselves never enter the
// text. With both lists empty a single select names no invoice, and CHECKEXISTS is its only
// parameter.
QString TDMStock::GetGoodsBalancesSQL(const QList<qint64>& InInvoices, const QList<qint64>& OutInvoices)
{
    if (InInvoices.isEmpty() && OutInvoices.isEmpty())
        return QStringLiteral("select * from set_goods_balances(null,null,:CHECKEXISTS) for update");
    QStringList parts;
    for (int i = 0; i < InInvoices.size(); ++i)
        parts << QStringLiteral(" select * from set_goods_balances(:") + invoiceInParam(i)
                + QStringLiteral(",null,:CHECKEXISTS)");
    for (int j = 0; j < OutInvoices.size(); ++j)
        parts << QStringLiteral(" select * from set_goods_balances(null,:") + invoiceOutParam(j)
                + QStringLiteral(",:CHECKEXISTS)");
    return parts.join(QStringLiteral("\r\n union \r\n")) + QStringLiteral(" for update");
}

// True only when every row was fetched. A stop or an error gives false and hands the rest to the
// applier; errors of the run are logged or shown here instead of reaching the caller.
bool TDMStock::SetGoodsBalances(const QList<qint64>& InInvoices, const QList<qint64>& OutInvoices, bool CheckExists,
                                IProgress* WF)
{
    const QString header = QStringLiteral("Ошибка при пересчете остатков");
    bool reachedEnd = false;
    try {
        TFbDatabase* db = Database();
        const QString sql = GetGoodsBalancesSQL(InInvoices, OutInvoices);
        // The module's connection from its own thread keeps the statement; a run within a run
        // prepares its own.
        const bool keep = db && db == FDB.data() && db->thread() == QThread::currentThread() && !FBalancesBusy;
        if (keep && !FBalances)
            FBalances = std::make_unique<TFbQuery>();
        // Marks the kept statement as taken until this call ends. A nested call finds the mark,
        // uses a statement of its own and leaves the mark set for the outer one.
        const TScopedValue<bool> busy(FBalancesBusy, FBalancesBusy || keep);
        // A try that fails is rolled back whole; a stop keeps what was applied (each row fetched
        // is one whole change).
        FbWriteTrying(db, BalanceTries, [&](TFbTransaction& tr) {
            // Each try starts over, so the result of an earlier one must not survive into it.
            reachedEnd = false;
            std::optional<TFbQuery> own;
            // The kept query outlives the transaction of a single try, which is why the current
            // one is set on it each time; a query of its own goes with the try.
            TFbQuery& q = keep ? *FBalances : own.emplace(&tr);
            q.setTransaction(&tr);
            q.setSQL(sql);
            q.setParam(QStringLiteral("CHECKEXISTS"), CheckExists ? 1 : 0);
            for (int i = 0; i < InInvoices.size(); ++i)
                q.setParam(invoiceInParam(i), nullIfZero(InInvoices[i]));
            for (int j = 0; j < OutInvoices.size(); ++j)
                q.setParam(invoiceOutParam(j), nullIfZero(OutInvoices[j]));
            // The server applies one change per row fetched.
            q.execute();
            while (!q.eof()) {
                if (WF && WF->stopRequested())
                    break;
                q.next();
            }
            // Read before close, while the query still knows its position. After a stop with rows
            // left it is false, and the lambda still returns normally, so the rows already fetched
            // are not rolled back.
            reachedEnd = q.eof();
            q.close();
        });
        if (!reachedEnd)
            EnableTimerSetGoodsBalances();
        return reachedEnd;
    } catch (const EFbError& e) {
        EnableTimerSetGoodsBalances();
        // Only errors other than a lock conflict or a unique violation are shown; those two are
        // expected between workstations and just logged.
        if (!(e.isLockConflict() || e.isUniqueViolation())) {
            ShowNotice(CurrentExceptionMessage(), header, -1, nkWarning);
            return false;
        }
        // Other workstations held the same balances through every try: the applier's.
        LogCurrentException(QStringLiteral("Пересчет остатков"));
        return false;
    } catch (...) {
        EnableTimerSetGoodsBalances();
        ShowNotice(CurrentExceptionMessage(), header, -1, nkWarning);
        return false;
    }
}

// Returns once the thread is started; its outcome is told later by AfterTerminate. The parameters
// set here must match the names in the text, so both lists are walked by the same indexes as in
// GetGoodsBalancesSQL. CHECKEXISTS is fixed at 1 on this path.
void TDMStock::SetGoodsBalancesThreaded(QObject& Module, const QList<qint64>& InInvoices,
                                        const QList<qint64>& OutInvoices, bool SuppressHints)
{
    TDBThreadSetGoodsBalances* thread = nullptr;
    try {
        thread = new TDBThreadSetGoodsBalances(Module, SuppressHints);
        thread->SetSQLText(GetGoodsBalancesSQL(InInvoices, OutInvoices));
        thread->SetParam(QStringLiteral("CHECKEXISTS"), 1);
        for (int i = 0; i < InInvoices.size(); ++i)
            thread->SetParam(invoiceInParam(i), InInvoices[i]);
        for (int j = 0; j < OutInvoices.size(); ++j)
            thread->SetParam(invoiceOutParam(j), OutInvoices[j]);
        thread->SetIsUpdate(true);
        thread->Start();
    } catch (...) {
        // Covers the constructor, the setup and the start alike, so the caller gets a notice
        // rather than an exception.
        reportStartFailure(thread, QStringLiteral("SetGoodsBalances"), QStringLiteral("Фиксация изменений в остатках"));
    }
}

void TDMStock::SetGoodsBalancesThreaded(QObject& Module) { SetGoodsBalancesThreaded(Module, {}, {}, false); }

void TDMStock::CheckGoodsRegistriesThreaded(QObject& Module)
{
    TDBThreadCheckGoodsRegistries* thread = nullptr;
    try {
        thread = new TDBThreadCheckGoodsRegistries(Module, false);
        thread->Start();
    } catch (...) {
        reportStartFailure(thread, QStringLiteral("CheckGoodsRegistries"),
                           QStringLiteral("Пересчет сводных параметров в справочнике товаров"));
    }
}

void TDMStock::EnableTimerSetGoodsBalances() { FApplier->Request(); }

// Stopping the timer makes each tick a single request. The next tick comes only if the applier's
// callback arms the timer again.
void TDMStock::TimerSetGoodsBalancesTimer()
{
    if (FRetryTimer)
        FRetryTimer->stop();
    FApplier->Request();
}

void TDMStock::ApplyLeftovers()
{
    try {
        // A database the program is still to upgrade is left to its upgrade.
        TFbDatabase* db = Database();
        // The order matters: the schema version is asked only on an open connection, and the
        // pending changes are counted only when the schema is up to date.
        if (db && db->connected() && DatabaseSchemaVersion(*db) >= SchemaVersionMax()
            && TPendingBalancesApplier::PendingCount(*db) > 0)
            FApplier->Request();
    } catch (...) {
        // The next document's recalculation asks again.
        LogCurrentException(QStringLiteral("Пересчет остатков"));
    }
}

// Hours, minutes and seconds without leading zeros: 3725 gives 1:2:5. Hours are not wrapped at 24,
// and a negative time counts as 0.
QString TDMStock::ElapsedText(qint64 Seconds)
{
    const qint64 s = std::max<qint64>(Seconds, 0);
    return QString::number(s / 3600) + u':' + QString::number(s / 60 % 60) + u':' + QString::number(s % 60);
}

// ---- TDBThreadSetGoodsBalances

TDBThreadSetGoodsBalances::TDBThreadSetGoodsBalances(QObject& Module, bool SuppressHints)
    : TDBThread(Module, true, enUIB), FSuppressHints(SuppressHints), FModule(&Module), FStartMs(balancesNow())
{
    giveWaitWindow(this, QStringLiteral("Фиксация изменений в остатках"));
    // The counters are read atomically, so the text can be built while DoGetRecord goes on
    // counting.
    OnSetProgressTextAdvancedFunc = [this](TDBThread*, TDataSet*) {
        return QString::number(FCnt.load()) + QStringLiteral(" из ") + QString::number(FRowNo.load());
    };
}

void TDBThreadSetGoodsBalances::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    TDBThread::DoGetRecord(Sender, CanAdd);
    // CNT replaces the previous figure instead of being added, so the text shows the value of the
    // latest row; FRowNo counts the rows themselves.
    FCnt = AsInt64(Sender->FieldByName(QStringLiteral("CNT"))->AsVariant());
    ++FRowNo;
}

// The transaction is settled first, and only then is the applier asked, so the request follows the
// commit or rollback of this run. A stopped run counts as ok but still leaves work, hence the
// separate test of Terminated. Suppressed hints silence the closing notice only, not the errors.
void TDBThreadSetGoodsBalances::AfterTerminate(QObject*)
{
    const bool ok = finishBackgroundRun(this, QStringLiteral("Остатки уже пересчитываются"),
                                        QStringLiteral("Некритическая ошибка при фиксации остатков"));
    // What a run stopped or failed left is the applier's.
    if (auto* dm = qobject_cast<TDM*>(FModule.data()); dm && (!ok || Terminated()))
        dm->Stock().EnableTimerSetGoodsBalances();
    if (!ok || FSuppressHints)
        return;
    const QString time = TDMStock::ElapsedText(elapsedSeconds(FStartMs));
    // The counts are shown only while the dataset is still open; otherwise the notice gives just
    // the time.
    const QString text = CurrDS() && CurrDS()->Active()
        ? QStringLiteral("Обработано: ") + QString::number(FCnt.load()) + QStringLiteral(" из ") + QString::number(FRowNo.load())
            + QStringLiteral(", вр.: ") + time
        : QStringLiteral("Завершено, вр.: ") + time;
    ShowNotice(text, QStringLiteral("Фиксация остатков"), 5, nkCustom);
}

// ---- TDBThreadCheckGoodsRegistries

TDBThreadCheckGoodsRegistries::TDBThreadCheckGoodsRegistries(QObject& Module, bool SuppressHints)
    : TDBThread(Module, true, enUIB), FSuppressHints(SuppressHints), FStartMs(balancesNow())
{
    giveWaitWindow(this, QStringLiteral("Пересчет сводных атрибутов в справочнике товаров"));
    // The statement is fixed, so the whole setup is done here and the caller has only to start the
    // thread. The count has a select of its own for the total.
    SetIsUpdate(true);
    SetUseRecordCount(true);
    SetRecordCountSQL(QStringLiteral("select count(*) from goods_registries where balance_isnot0=1"));
    SetSQLText(QStringLiteral("select Changed from CHECK_GOODS_REGISTRIES for update"));
    OnSetProgressTextAdvancedFunc = [this](TDBThread*, TDataSet*) {
        return QStringLiteral("Изменено: ") + QString::number(FChangedCnt.load()) + QStringLiteral(" из ")
            + QString::number(FFullCnt.load()) + QStringLiteral(", всего: ") + QString::number(AllRecordCount());
    };
}

void TDBThreadCheckGoodsRegistries::DoGetRecord(TDataSet* Sender, bool& CanAdd)
{
    TDBThread::DoGetRecord(Sender, CanAdd);
    // CHANGED is summed while FFullCnt counts rows: rows with 1, 0 and 1 show as 2 of 3.
    FChangedCnt += AsInt64(Sender->FieldByName(QStringLiteral("CHANGED"))->AsVariant());
    ++FFullCnt;
}

// Unlike the balances run, a failed or stopped check asks for no retry; it is simply run again
// when someone starts it.
void TDBThreadCheckGoodsRegistries::AfterTerminate(QObject*)
{
    const bool ok = finishBackgroundRun(this, QStringLiteral("Ошибка блокировки"),
                                        QStringLiteral("Некритическая ошибка при пересчете сводных параметров в "
                                                       "справочнике товаров"));
    if (!ok || FSuppressHints)
        return;
    const QString time = TDMStock::ElapsedText(elapsedSeconds(FStartMs));
    const QString text = CurrDS() && CurrDS()->Active()
        ? QStringLiteral("Изменено: ") + QString::number(FChangedCnt.load()) + QStringLiteral(" из ")
            + QString::number(FFullCnt.load()) + QStringLiteral(", вр.: ") + time
        : QStringLiteral("Завершено, вр.: ") + time;
    ShowNotice(text, QStringLiteral("Пересчет сводных параметров в справочнике товаров"), 0, nkCustom);
}
