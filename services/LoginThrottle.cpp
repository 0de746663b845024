/*
 * Decides whether a log-in may be checked now and keeps the failure counts behind that decision.
 * Begin marks the account busy and hands out a TAttempt with the digested keys; Succeeded or
 * Failed updates the tables and frees the account, and the destructor frees it when neither was
 * called. The tables lie in one TImpl under FLock, whose methods take no lock themselves, so
 * callers must hold it. An attempt keeps a plain pointer to its throttle and must not outlive it.
 */
#include "services/LoginThrottle.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QMutex>
#include <QMutexLocker>
#include <QSet>
#include <QWaitCondition>
#include <algorithm>
#include <vector>

namespace {

struct TFailures
{
    int Count = 0;
    qint64 Until = 0; // no check before this
    qint64 Last = 0;  // the last failure
};

// Kind is hashed first, so an account and a source with the same text get different keys. Each key
// has 16 bytes, so account and source can be joined without ambiguity.
QByteArray digestOf(char Kind, const QString& Text)
{
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(QByteArrayView(&Kind, 1));
    h.addData(Text.toUtf8());
    return h.result().left(16);
}

} // namespace

class TLoginThrottle::TImpl
{
public:
    TImpl(const TLimits& Limits, TClock Clock) : FLimits(Limits), FClock(std::move(Clock))
    {
        if (!FClock) {
            auto started = std::make_shared<QElapsedTimer>();
            started->start();
            FClock = [started] { return started->elapsed(); };
        }
    }

    // With the default limits, counts 1, 2 and 6 give 1000, 2000 and 32000 ms, and count 7 gives
    // 64000, cut to 60000. The shift stops at 20 and is done in 64 bits, so a large count cannot
    // overflow.
    qint64 Pause(int Count) const
    {
        if (FLimits.BaseMs <= 0 || Count <= 0)
            return 0;
        return qMin<qint64>(qint64(FLimits.BaseMs) << qMin(Count - 1, 20), FLimits.MaxMs);
    }

    // The failures of Key, when not yet forgotten.
    const TFailures* Find(QHash<QByteArray, TFailures>& Table, const QByteArray& Key, qint64 Now)
    {
        const auto it = Table.find(Key);
        if (it == Table.end())
            return nullptr;
        // Both conditions are needed: when ForgetMs is shorter than a pause, the entry still lasts
        // until the pause ends.
        if (it->Until <= Now && it->Last + FLimits.ForgetMs <= Now) {
            Table.erase(it);
            return nullptr;
        }
        // Points into the table, so it is valid only until the table changes.
        return &*it;
    }

    // Counts a failure of Key; its count. A full table keeps what it holds rather than the new key.
    int Fail(QHash<QByteArray, TFailures>& Table, const QByteArray& Key, qint64 Now)
    {
        // Find also drops a forgotten entry, so the count then starts again from 1.
        if (!Find(Table, Key, Now) && !MakeRoom(Table, Now))
            return 1;
        TFailures& f = Table[Key];
        ++f.Count;
        f.Last = Now;
        f.Until = Now + Pause(f.Count);
        return f.Count;
    }

    bool MakeRoom(QHash<QByteArray, TFailures>& Table, qint64 Now)
    {
        if (Table.size() < FLimits.MaxEntries)
            return true;
        for (auto it = Table.begin(); it != Table.end();)
            it = it->Until <= Now && it->Last + FLimits.ForgetMs <= Now ? Table.erase(it) : std::next(it);
        if (Table.size() < FLimits.MaxEntries)
            return true;
        // Those out of their pause, the fewest failures first, then the longest quiet.
        std::vector<std::pair<std::pair<int, qint64>, QByteArray>> ended;
        for (auto it = Table.cbegin(); it != Table.cend(); ++it)
            if (it->Until <= Now)
                ended.push_back({{it->Count, it->Last}, it.key()});
        std::sort(ended.begin(), ended.end());
        // Trims down to nine tenths (9000 of 10000), so that the sort is not repeated for each new
        // key. At least one place is freed when the limit is below 10.
        const qsizetype keep = FLimits.MaxEntries - qMax(1, FLimits.MaxEntries / 10);
        for (const auto& e : ended) {
            if (Table.size() <= keep)
                break;
            Table.remove(e.second);
        }
        // False when too many entries are still in their pause, since those are not removed.
        return Table.size() < FLimits.MaxEntries;
    }

    void Trust(const QByteArray& Pair, qint64 Now)
    {
        // A pair already present only gets a new time and needs no room; otherwise the oldest
        // success gives way.
        if (!FTrusted.contains(Pair) && FTrusted.size() >= FLimits.MaxEntries) {
            auto oldest = FTrusted.begin();
            for (auto it = FTrusted.begin(); it != FTrusted.end(); ++it)
                if (it.value() < oldest.value())
                    oldest = it;
            FTrusted.erase(oldest);
        }
        FTrusted.insert(Pair, Now);
    }

    const TLimits FLimits;
    TClock FClock;
    QMutex FLock;
    QWaitCondition FDone;
    QHash<QByteArray, TFailures> FAccounts, FSources;
    QHash<QByteArray, qint64> FTrusted; // account and source: the time of the success
    QSet<QByteArray> FBusy;             // accounts being checked
};

TLoginThrottle::TLoginThrottle() : TLoginThrottle(TLimits()) {}

TLoginThrottle::TLoginThrottle(const TLimits& Limits, TClock Clock)
    : FImpl(std::make_unique<TImpl>(Limits, std::move(Clock)))
{
}

TLoginThrottle::~TLoginThrottle() = default;

TLoginThrottle::TAttempt TLoginThrottle::Begin(const QString& Account, const QString& Source, int WaitMs)
{
    const QByteArray account = digestOf('a', Account.toUpper());
    const QByteArray source = Source.isEmpty() ? QByteArray() : digestOf('s', Source);
    // Fixed once, so repeated wake-ups do not lengthen the wait.
    const QDeadlineTimer deadline(qMax(0, WaitMs));
    QMutexLocker lock(&FImpl->FLock);
    // FDone wakes the waiters of every account, so each must look again whether its own is free.
    while (FImpl->FBusy.contains(account)) {
        if (deadline.hasExpired() || !FImpl->FDone.wait(&FImpl->FLock, deadline))
            if (FImpl->FBusy.contains(account))
                return TAttempt(nullptr, {}, {}, 1000);
    }
    // Read after the wait, so that time spent waiting counts towards the pauses.
    const qint64 now = FImpl->FClock();
    qint64 wait = 0;
    if (!source.isEmpty())
        if (const TFailures* f = FImpl->Find(FImpl->FSources, source, now))
            wait = qMax(wait, f->Until - now);
    // Only the account's pause is passed over here; the source's own still holds. The longer one
    // counts: 1000 ms left for the source and 5000 for the account give 5000.
    if (!FImpl->FTrusted.contains(account + source))
        if (const TFailures* f = FImpl->Find(FImpl->FAccounts, account, now))
            wait = qMax(wait, f->Until - now);
    if (wait > 0)
        return TAttempt(nullptr, {}, {}, wait);
    // Marked under the same lock as the test above, so two callers cannot both be admitted.
    FImpl->FBusy.insert(account);
    return TAttempt(this, account, source, 0);
}

TLoginThrottle::TAttempt::TAttempt(TLoginThrottle* Owner, QByteArray Account, QByteArray Source, qint64 WaitMs)
    : FOwner(Owner), FAccount(std::move(Account)), FSource(std::move(Source)), FWaitMs(WaitMs)
{
}

// The emptied owner keeps the moved-from object's destructor from freeing the account while the
// new one still holds it.
TLoginThrottle::TAttempt::TAttempt(TAttempt&& Other) noexcept
    : FOwner(std::exchange(Other.FOwner, nullptr)), FAccount(std::move(Other.FAccount)),
      FSource(std::move(Other.FSource)), FWaitMs(Other.FWaitMs)
{
}

TLoginThrottle::TAttempt::~TAttempt()
{
    if (!FOwner)
        return;
    TImpl& t = *FOwner->FImpl;
    QMutexLocker lock(&t.FLock);
    t.FBusy.remove(FAccount);
    t.FDone.wakeAll();
}

void TLoginThrottle::TAttempt::Succeeded()
{
    if (!FOwner)
        return;
    // Clearing FOwner makes a second call and the destructor do nothing, so the result counts
    // once.
    TImpl& t = *std::exchange(FOwner, nullptr)->FImpl;
    QMutexLocker lock(&t.FLock);
    if (!FSource.isEmpty())
        t.FSources.remove(FSource);
    t.Trust(FAccount + FSource, t.FClock());
    t.FBusy.remove(FAccount);
    t.FDone.wakeAll();
}

TLoginThrottle::TFailure TLoginThrottle::TAttempt::Failed()
{
    if (!FOwner)
        return {};
    TImpl& t = *std::exchange(FOwner, nullptr)->FImpl;
    QMutexLocker lock(&t.FLock);
    const qint64 now = t.FClock();
    TFailure f;
    f.AccountFailures = t.Fail(t.FAccounts, FAccount, now);
    f.PauseMs = t.Pause(f.AccountFailures);
    // A second failure of the account (2000 ms) and a fourth of the source (8000 ms) report 8000.
    if (!FSource.isEmpty())
        f.PauseMs = qMax(f.PauseMs, t.Pause(t.Fail(t.FSources, FSource, now)));
    // From now on the account's pause applies to this source too, until it succeeds again.
    t.FTrusted.remove(FAccount + FSource);
    t.FBusy.remove(FAccount);
    t.FDone.wakeAll();
    return f;
}
