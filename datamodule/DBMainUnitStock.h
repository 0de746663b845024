// Goods balances: balances of batches and goods read as rational quantities (with the changes
// still pending counted where asked); the pending balance changes of documents made final, in the caller's thread after a
// save or in a background thread after a deletion; what an attempt left (it met another
// workstation, was stopped or failed) applied at once by the program's own applier
// (DBMainUnitStockApply.h), again after the retry period (the module's timer
// TimerSetGoodsBalances) until nothing is left; and the background check of the goods registries'
// summary prices and shelf lives.
//
// The server does the work. SET_GOODS_BALANCES applies one pending change per fetched row, so a
// run that stops fetching leaves the rest pending, and it skips the changes another attachment
// holds; CHECK_GOODS_REGISTRIES stores what changed as its rows are fetched.
//
// Threads: the look-ups and SetGoodsBalances run in the caller's thread on the connection of that
// thread (the module's on its own thread). The background runs are TDBThread descendants on
// connections of their own; they are started, and their notices shown, on the main thread.
#ifndef DATAMODULE_DBMAINUNITSTOCK_H
#define DATAMODULE_DBMAINUNITSTOCK_H

#include "core/kmRationalUnit.h"
#include "dbkit/DBThreadUnit.h"
#include "dbkit/FbDatabase.h"

#include <QDateTime>
#include <QList>
#include <QPointer>
#include <QString>
#include <atomic>
#include <functional>
#include <memory>

class IProgress;
class QTimer;
class TFbQuery;
class TPendingBalancesApplier;

// The clock (milliseconds) by which the background runs measure their time; GetTickCount64 until
// a test puts its own (TScopedSetting). Returns the one it replaces.
using TBalancesClock = std::function<qint64()>;
TBalancesClock SetBalancesClock(TBalancesClock Clock);

class TDMStock
{
public:
    explicit TDMStock(TFbDatabase* DB);
    ~TDMStock();
    TDMStock(const TDMStock&) = delete;
    TDMStock& operator=(const TDMStock&) = delete;
    void SetDatabase(TFbDatabase* DB);
    // The connection of the calling thread: the source's when one is set, else DB.
    TFbDatabase* Database() const { return FDBSource ? FDBSource() : FDB.data(); }
    void SetDatabaseSource(std::function<TFbDatabase*()> Source) { FDBSource = std::move(Source); }
    // The module's timer TimerSetGoodsBalances (interval RetryMs, off until a run leaves changes);
    // without one the stock keeps a timer of its own.
    void SetRetryTimer(QTimer* Timer);
    // The time after which what a run of the applier left is tried again.
    static constexpr int RetryMs = 5000;

    // ---- Look-ups. An invalid date asks the current balance; 0 for a storage or card and an
    // empty text do not restrict. The numerator is the procedure's first column, the
    // denominator its second (0 when Null). WithPending: the current balance with the changes
    // still pending counted (as the cash desk reads it).
    TRational GetBalances(qint64 ID_IN_INVOICES_ROWS, const QDateTime& DATE_REQUIRED, bool WithPending = false);
    TRational GetBalances1(qint64 ID_GOODS, qint64 ID_STORAGE, const QDateTime& DATE_REQUIRED, bool WithPending = false);
    TRational GetBalances2(qint64 ID_GOODS, qint64 ID_STORAGE, const QDateTime& DATE_REQUIRED, qint64 ID_CARDS,
                           const QString& SERIA, const QString& BARCODE, const QString& CARDLIKE,
                           const QString& SERIALIKE, const QString& BARCODELIKE);

    // ---- Recalculation
    // The statement over the pending changes of the documents (of all of them when both lists
    // are empty): parameters CHECKEXISTS, INVOICE_IN_<i> and INVOICE_OUT_<j>, counted from 0.
    static QString GetGoodsBalancesSQL(const QList<qint64>& InInvoices, const QList<qint64>& OutInvoices);
    // Applies the pending changes of the documents on a write transaction of its own. True when
    // every change was applied; false when WF asked to stop after a row (what was applied is
    // committed), or on an error (rolled back whole and shown as a warning, never raised); the
    // applier is then asked to apply the rest at once. A batch or registry that another
    // workstation holds is tried again in a new transaction, BalanceTries times in all, then left
    // to the applier without a word (logged). On DB from its own thread the statement stays
    // prepared for the next run.
    bool SetGoodsBalances(const QList<qint64>& InInvoices, const QList<qint64>& OutInvoices, bool CheckExists,
                          IProgress* WF);
    static constexpr int BalanceTries = 5;
    // Start the background recalculation on Module's connection and return at once; a run that
    // cannot start is logged ("SetGoodsBalances") and shown.
    static void SetGoodsBalancesThreaded(QObject& Module, const QList<qint64>& InInvoices,
                                         const QList<qint64>& OutInvoices, bool SuppressHints);
    static void SetGoodsBalancesThreaded(QObject& Module);
    // Starts the background registry check on Module's connection and returns at once.
    static void CheckGoodsRegistriesThreaded(QObject& Module);

    // ---- The applier of what is left
    // Any thread: the applier's run at once (see SetGoodsBalances), again after the retry period
    // until nothing is left.
    void EnableTimerSetGoodsBalances();
    // The retry timer's handler: off, and the applier's run.
    void TimerSetGoodsBalancesTimer();
    // The program's start: a run of the applier when other workstations (or this one before) left
    // pending changes in a database of the current schema.
    void ApplyLeftovers();
    TPendingBalancesApplier& Applier() { return *FApplier; }

    // Whole seconds as "h:m:s" without leading zeros (3725 as "1:2:5").
    static QString ElapsedText(qint64 Seconds);

private:
    QPointer<TFbDatabase> FDB;
    std::function<TFbDatabase*()> FDBSource;
    QPointer<QTimer> FRetryTimer;
    std::unique_ptr<QTimer> FOwnTimer;
    std::unique_ptr<TPendingBalancesApplier> FApplier;
    // The recalculation's statement on DB, kept prepared; in use while a run holds it.
    std::unique_ptr<TFbQuery> FBalances;
    bool FBalancesBusy = false;
};

// The background run of SetGoodsBalancesThreaded: created suspended with a stoppable wait window
// of its own ("Фиксация изменений в остатках", freed with it); the wait shows "<CNT> из <row>".
// At its end, on the main thread, it commits what it applied and shows the outcome.
class TDBThreadSetGoodsBalances : public TDBThread
{
    Q_OBJECT
public:
    TDBThreadSetGoodsBalances(QObject& Module, bool SuppressHints);

    bool FSuppressHints = false;

protected:
    void DoGetRecord(TDataSet* Sender, bool& CanAdd) override;
    void AfterTerminate(QObject* Sender) override;

private:
    // Rows fetched so far and the CNT column of the last one (written by the worker).
    std::atomic<qint64> FRowNo{0};
    std::atomic<qint64> FCnt{0};
    QPointer<QObject> FModule;
    qint64 FStartMs = 0;
};

// The background registry check of CheckGoodsRegistriesThreaded: the wait
// ("Пересчет сводных атрибутов в справочнике товаров") shows the changed and fetched rows against
// the count of registries with a balance.
class TDBThreadCheckGoodsRegistries : public TDBThread
{
    Q_OBJECT
public:
    explicit TDBThreadCheckGoodsRegistries(QObject& Module, bool SuppressHints = false);

    bool FSuppressHints = false;
    // The CHANGED column summed, and the rows fetched, so far (written by the worker).
    std::atomic<qint64> FChangedCnt{0};
    std::atomic<qint64> FFullCnt{0};

protected:
    void DoGetRecord(TDataSet* Sender, bool& CanAdd) override;
    void AfterTerminate(QObject* Sender) override;

private:
    qint64 FStartMs = 0;
};

#endif // DATAMODULE_DBMAINUNITSTOCK_H
