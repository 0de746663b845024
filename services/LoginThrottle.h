// Pauses after failed log-ins, so that a password cannot be guessed faster than the pauses allow,
// whatever the guesser changes between tries.
//
// Failures are counted per account (the user name, without regard to case) and per source (the
// client's address; empty where there is only one, as at the log-in window). After each failure
// the account and the source wait a pause that doubles with each further failure of theirs (from
// BaseMs up to MaxMs) before a log-in of theirs is checked again; failures quiet for ForgetMs are
// forgotten. A success forgets the failures of its own source, never the account's, so that right
// passwords sent between guesses do not shorten the pauses. A source whose last log-in to the
// account succeeded and that has not failed on it since is not held by the account's pause, so
// that guesses from elsewhere do not lock that user out. One check of an account runs at a time:
// Begin waits for the one under way, and then sees the pause it may have left.
//
// The tables hold at most MaxEntries entries each; when full, failures long quiet go first, then
// those whose pause has ended, so that a flood of new names or addresses cannot wipe out the
// failures of the account it aims at. Names are kept as digests, never as text.
#ifndef SERVICES_LOGINTHROTTLE_H
#define SERVICES_LOGINTHROTTLE_H

#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class TLoginThrottle
{
public:
    struct TLimits
    {
        int BaseMs = 1000; // the first pause; 0: no pauses at all
        int MaxMs = 60000;
        int ForgetMs = 15 * 60000;
        int MaxEntries = 10000;
    };
    // Milliseconds on a clock that never goes back; the default is the process's monotonic clock.
    using TClock = std::function<qint64()>;

    TLoginThrottle();
    explicit TLoginThrottle(const TLimits& Limits, TClock Clock = TClock());
    ~TLoginThrottle();
    TLoginThrottle(const TLoginThrottle&) = delete;
    TLoginThrottle& operator=(const TLoginThrottle&) = delete;

    struct TFailure
    {
        int AccountFailures = 0; // the account's failures so far, this one included
        qint64 PauseMs = 0;      // before the account is checked again
    };

    // One log-in's turn. When admitted, its check must end in Succeeded or Failed; dropped without
    // either (the check could not be made), it counts as neither.
    class TAttempt
    {
    public:
        TAttempt(TAttempt&& Other) noexcept;
        TAttempt& operator=(TAttempt&&) = delete;
        ~TAttempt();

        bool Admitted() const { return FOwner != nullptr; }
        // Not admitted: milliseconds until a check may be made (at least 1).
        qint64 WaitMs() const { return FWaitMs; }
        void Succeeded();
        TFailure Failed();

    private:
        friend class TLoginThrottle;
        TAttempt(TLoginThrottle* Owner, QByteArray Account, QByteArray Source, qint64 WaitMs);
        TLoginThrottle* FOwner;
        QByteArray FAccount, FSource;
        qint64 FWaitMs;
    };

    // Asks to check a log-in of Account from Source; waits at most WaitMs for a check of the same
    // account under way. Any thread.
    TAttempt Begin(const QString& Account, const QString& Source, int WaitMs = 10000);

    class TImpl;

private:
    std::unique_ptr<TImpl> FImpl;
};

#endif // SERVICES_LOGINTHROTTLE_H
