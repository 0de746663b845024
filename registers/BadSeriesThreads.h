// Background runs of the rejected-series book: the registration of listed series to own goods
// (REGISTER_BAD_SERIES, TMyRegistryThread) and the scan of incoming batches against the book
// (TScanBSThread), whose results go to CARDS_BS.
#ifndef REGISTERS_BADSERIESTHREADS_H
#define REGISTERS_BADSERIESTHREADS_H

#include "dbkit/DBThreadUnit.h"

class TDM;

class TMyRegistryThread : public TDBThread
{
    Q_OBJECT
public:
    TMyRegistryThread(QObject& DataModule, bool CreateSuspended, QObject* parent = nullptr);

    // Re-registration: every series loses its registrations before it is registered anew.
    bool ReReg = false;
    // The series to register, in order.
    void SetIDs(const QList<qint64>& IDs)
    {
        FIDs = IDs;
        FHasIDs = true;
    }
    // The registrations made (also when stopped or failed) and the final text.
    int Count() const { return FCnt; }
    QString ResultText() const { return FStrVal; }

protected:
    // Each id runs under a savepoint of its own: when it
    // fails, its deletion is undone too, what was done before is committed and the error ends the run.
    void Execute() override;
    void AfterTerminate(QObject* Sender) override;

private:
    QList<qint64> FIDs;
    bool FHasIDs = false;
    std::atomic<int> FCnt = 0;
    QString FStrVal;
};

// The EXECUTE BLOCK of the scan: every incoming batch with a series (of one storage, of those
// with stock) matched once per card in one pass (FIND_IN_BAD_SERIES_CARDS) and its result saved
// as SAVE_CARDS_BS saves it, with the caption of its type; one row of counters a change and every
// 1000 cards, and one at the end.
QString BuildScanBadSeriesSQL(qint64 IDStorage, bool OnlyPositiveBalances);

class TScanBSThread : public TDBThread
{
    Q_OBJECT
public:
    TScanBSThread(QObject& DataModule, bool pFreeOnTerminate, bool pShowWait, bool pShowResultHint,
                  QObject* parent = nullptr);

protected:
    void Execute() override;
};

// Starts the scan; with pWaitForFinish returns only once it has ended, processing events.
// Returns the last counters line when it waited, else empty.
QString ScanBadSeries_full(TDM& Dm, bool OnlyPositiveBalances = true, qint64 IDStorage = 0, bool pShowWait = true,
                           bool pShowResultHint = true, bool pWaitForFinish = false);

#endif // REGISTERS_BADSERIESTHREADS_H
