// The pending balance changes (GOODS_REG_CURR) applied by the program itself, whoever left them: a
// document whose own recalculation met another workstation or was stopped, a check stored by the
// local service, a workstation that died before it applied its own.
//
// A run works in a thread of its own on a connection of its own (the model connection's database,
// user and role, the current user's id in its context). It takes the named lock "SetGoodsBalances",
// so that one workstation at a time applies them; applies every pending change in steps, each in a
// transaction of its own (a step that meets another writer is undone and tried again); and counts
// what is left. While changes are left, or another workstation holds the lock, the owner is asked
// to run again later (its retry timer); a run asked for while one works follows it at once.
// Conflicts with other writers are no error and are only logged; another error is logged and
// shown once until a run succeeds again.
#ifndef DATAMODULE_DBMAINUNITSTOCKAPPLY_H
#define DATAMODULE_DBMAINUNITSTOCKAPPLY_H

#include <QObject>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;
class TFbDatabase;

class TPendingBalancesApplier : public QObject
{
    Q_OBJECT
public:
    enum class TOutcome { Done, Left, Busy, Failed, Stopped };
    struct TRunResult
    {
        TOutcome Outcome = TOutcome::Done;
        qint64 Applied = 0; // changes this run applied
        qint64 Left = 0;    // pending changes when it ended
        QString Error;      // Failed: the message
    };

    // Model: the connection whose parameters a run connects with. RetryLater: asks for a run after
    // the owner's retry period (called on this object's thread).
    TPendingBalancesApplier(TFbDatabase* Model, std::function<void()> RetryLater, QObject* Parent = nullptr);
    // Stops a run at its next change and waits for it.
    ~TPendingBalancesApplier() override;

    void SetModel(TFbDatabase* Model) { FModel = Model; }
    // Any thread: a run once this object's thread gets to it; one under way is followed by another.
    void Request();
    bool Running() const { return FThread != nullptr; }

    // The named lock of a run.
    static QString LockName() { return QStringLiteral("SetGoodsBalances"); }
    // Changes a step applies in one transaction.
    static constexpr int StepChanges = 200;
    // One run on DB in the calling thread; Stop is polled between changes.
    static TRunResult ApplyPending(TFbDatabase& DB, const std::atomic<bool>& Stop);
    // The pending changes DB sees.
    static qint64 PendingCount(TFbDatabase& DB);

signals:
    // After each run, on this object's thread.
    void RunEnded(const TPendingBalancesApplier::TRunResult& Result);

private:
    void Start();
    void Ended();

    QPointer<TFbDatabase> FModel;
    std::function<void()> FRetryLater;
    QThread* FThread = nullptr;
    std::atomic<bool> FStop{false};
    bool FAgain = false;
    bool FErrorShown = false;
    TRunResult FResult;
};

Q_DECLARE_METATYPE(TPendingBalancesApplier::TRunResult)

#endif // DATAMODULE_DBMAINUNITSTOCKAPPLY_H
