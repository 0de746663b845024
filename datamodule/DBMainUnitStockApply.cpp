/*
 * Applies the pending balance changes in a worker thread and reports each run on the applier's own
 * thread. Request queues a call that starts a run or notes that another must follow; Start copies
 * the login parameters and launches the worker; ApplyPending does the database work under a named
 * lock; Ended collects the result, emits RunEnded and decides whether to run again. FStop is the
 * flag through which the destructor ends a run early.
 */
#include "datamodule/DBMainUnitStockApply.h"

#include "core/Exception.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbError.h"
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/FbWriteTries.h"
#include "dbkit/kmDBUnify.h"
#include "services/LogFileUnit.h"
#include "services/NoticeHook.h"

#include <QThread>

namespace {

// Tries of a step that meets another writer, as a document's own recalculation tries.
constexpr int kStepTries = 5;

const QString kLog = QStringLiteral("SetGoodsBalances");

void logLine(const QString& Text)
{
    try {
        SaveToLog(kLog, Text);
    } catch (...) {
        // The log is a record only: a run goes on without it.
        LogCurrentException(kLog);
    }
}

} // namespace

TPendingBalancesApplier::TPendingBalancesApplier(TFbDatabase* Model, std::function<void()> RetryLater, QObject* Parent)
    : QObject(Parent), FModel(Model), FRetryLater(std::move(RetryLater))
{
    // Lets RunEnded's argument be copied into a queued connection, which needs a type known to
    // Qt's meta-type system.
    qRegisterMetaType<TPendingBalancesApplier::TRunResult>();
}

TPendingBalancesApplier::~TPendingBalancesApplier()
{
    // The flag must go up before the wait, or the wait would last until the run ends by itself.
    // The worker uses FStop and FResult of this object, so the object has to outlive it.
    FStop = true;
    if (FThread) {
        FThread->wait();
        delete FThread;
        FThread = nullptr;
    }
}

void TPendingBalancesApplier::Request()
{
    // Queued even on the applier's own thread, so FThread and FAgain are tested in one thread and
    // need no lock. Several requests during one run merge into a single following run.
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (FThread)
                FAgain = true;
            else
                Start();
        },
        Qt::QueuedConnection);
}

void TPendingBalancesApplier::Start()
{
    if (!FModel || FModel->databaseName().isEmpty() || FStop)
        return;
    // Copied here so that the worker never touches FModel.
    const TDBLoginParams login = DatabaseLoginParams(*FModel);
    FAgain = false;
    FThread = QThread::create([this, login] {
        // An exception leaving a thread function would end the program, so each one becomes a
        // Failed result.
        TRunResult result;
        try {
            const std::unique_ptr<TFbDatabase> db = ConnectWithLoginParams(login);
            result = ApplyPending(*db, FStop);
            db->disconnect();
        } catch (...) {
            result.Outcome = TOutcome::Failed;
            result.Error = CurrentExceptionMessage();
        }
        FResult = result;
    });
    FThread->setObjectName(QStringLiteral("SetGoodsBalances"));
    connect(FThread, &QThread::finished, this, &TPendingBalancesApplier::Ended, Qt::QueuedConnection);
    FThread->start();
}

void TPendingBalancesApplier::Ended()
{
    if (!FThread)
        return;
    // The finished signal comes from the thread while it is still winding up, and deleting a
    // running QThread is fatal. After the wait FResult can be read without a lock.
    FThread->wait();
    delete FThread;
    FThread = nullptr;
    const TRunResult result = FResult;
    if (result.Outcome == TOutcome::Failed) {
        logLine(QStringLiteral("Ошибка: ") + result.Error);
        // Shown once; the runs after it go on quietly until one succeeds.
        if (!FErrorShown)
            ShowNotice(result.Error, QStringLiteral("Фиксация изменений в остатках"), 10, nkWarning);
        FErrorShown = true;
    } else if (result.Outcome == TOutcome::Done) {
        FErrorShown = false;
    }
    emit RunEnded(result);
    if (FStop)
        return;
    // A request made during the run takes precedence over the retry delay.
    if (FAgain) {
        Start();
        return;
    }
    if (result.Outcome != TOutcome::Done && FRetryLater)
        FRetryLater();
}

qint64 TPendingBalancesApplier::PendingCount(TFbDatabase& DB)
{
    TFbTransaction tr(&DB);
    tr.setParams(false, false, false);
    TFbTransactionScope scope(tr);
    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select count(*) from goods_reg_curr"));
    q.execute();
    const qint64 count = q.eof() ? 0 : q.value(0).toLongLong();
    q.close();
    scope.commit();
    return count;
}

TPendingBalancesApplier::TRunResult TPendingBalancesApplier::ApplyPending(TFbDatabase& DB, const std::atomic<bool>& Stop)
{
    TRunResult result;
    result.Left = PendingCount(DB);
    if (result.Left == 0)
        return result;
    if (!TDBUnify::LockParam(&DB, LockName())) {
        result.Outcome = TOutcome::Busy;
        return result;
    }
    // Declared only after the lock was taken, so the Busy return above never releases another
    // holder's lock.
    struct TUnlock
    {
        TFbDatabase& DB;
        ~TUnlock()
        {
            try {
                TDBUnify::UnLockparam(&DB, LockName(), false);
            } catch (...) {
                // The lock ends with its transaction when the connection goes.
                LogCurrentException(kLog);
            }
        }
    } unlock{DB};
    bool end = false;
    try {
        while (!end && !Stop) {
            qint64 applied = 0;
            // One change a row fetched ("for update" fetches one at a time); a step is whole.
            FbWriteTrying(&DB, kStepTries, [&](TFbTransaction& tr) {
                // Both are reset because a conflict makes this body run again from the start.
                applied = 0;
                end = false;
                TFbQuery q(&tr);
                q.setSQL(QStringLiteral("select cnt from set_goods_balances(null,null,1) for update"));
                q.execute();
                for (;;) {
                    if (q.eof()) {
                        end = true;
                        break;
                    }
                    ++applied;
                    // Leaves before q.next(), since the next fetch would apply one more change.
                    // With 450 changes pending the steps apply 200, 200 and 50, and the third
                    // reaches eof.
                    if (applied >= StepChanges || Stop)
                        break;
                    q.next();
                }
                q.close();
            });
            // Added only after the step has returned, so rows of an undone try are not counted.
            result.Applied += applied;
        }
    } catch (const EFbError& e) {
        if (!(e.isLockConflict() || e.isUniqueViolation()))
            throw;
        // Another workstation's own recalculation holds a batch or registry: the next run.
        logLine(QStringLiteral("Отложено: ") + e.message());
    }
    result.Left = PendingCount(DB);
    // A stop outranks the count: a stopped run reports Stopped even with nothing left.
    result.Outcome = Stop ? TOutcome::Stopped : result.Left == 0 ? TOutcome::Done : TOutcome::Left;
    return result;
}
