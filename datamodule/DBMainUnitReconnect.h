// The supervisor of the data module's connections once one is lost. The first report of a loss
// tells the user (one notice) and, when the server went away (not when an administrator cut the
// attachment), starts attempts with a growing pause: a probe attaches on a thread of its own, so
// that a server that does not answer never holds the windows, and only when it answered does the
// module connect again, on its own thread. Further failures while lost say nothing more; the
// restore says so once and is signalled to whoever keeps connections of its own (the cash desk's
// store, the threads of the local service): a connection opened before the last loss belongs to an
// older Generation and is opened again.
#ifndef DATAMODULE_DBMAINUNITRECONNECT_H
#define DATAMODULE_DBMAINUNITRECONNECT_H

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class QThread;
class QTimer;

// What a probe attaches to: the module's database, its account and character set.
struct TDMProbeTarget
{
    QString Name, User, Password, Role, CharSet;
};

class TDMReconnect : public QObject
{
    Q_OBJECT
public:
    // The pause before the first attempt, doubled after each failed one up to the last.
    static constexpr int FirstDelayMs = 1000;
    static constexpr int MaxDelayMs = 16000;
    // Seconds a probe waits for the server to answer.
    static constexpr int ProbeTimeoutSeconds = 10;

    explicit TDMReconnect(QObject* parent = nullptr);
    // Waits for a probe that is under way (its time-out at most).
    ~TDMReconnect() override;

    // Opens the module's connections again; throws when it cannot.
    std::function<void()> OnConnect;
    // The target of the probes, taken when the loss is reported.
    std::function<TDMProbeTarget()> OnProbeTarget;

    bool Lost() const { return FLost; }
    // Attempts are made by the supervisor itself (the server went away), not by the next use.
    bool Automatic() const { return FLost && FAutomatic; }
    // Failed attempts since the loss.
    int Attempts() const { return FAttempts; }
    // The pause before the next automatic attempt.
    int DelayMs() const { return FDelayMs; }
    // The number of losses so far; any thread.
    int Generation() const { return FGeneration.load(); }

    // A module connection was found lost (Killed: an administrator cut it). The first report
    // of a loss is counted and, for a server gone away, starts the attempts; Header names the
    // connection in the one notice. Later reports while lost do nothing.
    void ReportLost(bool Killed, const QString& Header);
    // A use of the database while lost: an attempt at once unless one is under way or the last
    // began less than FirstDelayMs ago. The growing pause goes on.
    void TryNow();
    // An attempt on the module's own thread (the next use after an administrator's cut): the
    // connect, counted; raises its error.
    void ConnectNow();
    // The module connected by other means (a new log-in): a loss is over.
    void Connected();

signals:
    void connectionLost();
    void connectionRestored();

private:
    void startProbe();
    void probeEnded(bool Answered, const QString& Error);
    void connectAfterProbe();
    void restored();
    void failed(const QString& Error);

    QTimer* FTimer = nullptr;
    std::unique_ptr<QThread> FProbe;
    TDMProbeTarget FTarget;
    QElapsedTimer FLastAttempt;
    bool FLost = false;
    bool FAutomatic = false;
    int FAttempts = 0;
    int FDelayMs = FirstDelayMs;
    std::atomic<int> FGeneration{0};
};

#endif // DATAMODULE_DBMAINUNITRECONNECT_H
