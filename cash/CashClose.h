// Closing the open check of a cash window ("ЧЕК", F3): validated step by step, refused when the
// received sum is short and division is not allowed, printed through the register (one register
// check per group, CashPrint.h), the printed groups stored in one transaction with the check's
// GUID (CashCloseStore.h), and a new check opened. Every step goes to the closing log.
//
// The close takes the desk (CashDesk.h): the check and its header inputs (TCashCheck::Inputs),
// never the window, and tells nothing itself: it returns a result whose notices the window
// shows. Shared settings come through the data module's cached store (emptied by the data module
// when a setting changes anywhere). The store runs on a worker thread behind the host's wait
// window "Идет оформление чека", whose stop cuts the store's connection (the data
// module's hard disconnect of a stopped wait): the store then rolls back and the check stays open,
// printed, for the next "ЧЕК". The store's connection is the closer's own, used by one thread at a
// time (the main thread waits while the worker has it).
//
// Crash safety: before the register is touched the sale's header is written beside the unsaved-
// check file (CashCloseState.h); the printer keeps the GUID, the kept card receipt and per group
// the print state and answer. Only printed groups are stored, so a store that fails after the
// print never makes the next "ЧЕК" print or charge again: the next close finds the groups printed
// and stores them. When a window opens and finds printed groups not stored (the program died), it
// stores them at their print time without printing; the rest stays in the unsaved-check file and
// is offered as any unsaved check.
#ifndef CASH_CASHCLOSE_H
#define CASH_CASHCLOSE_H

#include "cash/CashCloseResult.h"
#include "cash/CashCloseState.h"
#include "cash/CashDesk.h"
#include "shell/MyDBIniUnit.h"

#include <QObject>
#include <memory>

class ICashCheckPrinter;
class QThread;
class TCashStoreCache;
class TDM;
class TFbDatabase;
class TMyWait;
struct TCashPrintedGroups;
struct TCashStoreResult;

class TCashCloser : public QObject
{
    Q_OBJECT
public:
    // Desk: the check, its state, the data module (its settings, stock and connection parameters)
    // and the host. Printer: the register (nullptr: the registered one, looked up at each close).
    explicit TCashCloser(const TCashDesk& Desk, ICashCheckPrinter* Printer = nullptr, QObject* Parent = nullptr);
    ~TCashCloser() override;

    // The desk, which its owner may join features to between closes.
    TCashDesk& Desk() { return FDesk; }
    // The whole close.
    TCashCloseResult CloseCheck();
    // Stores what an interrupted close printed and did not store; true when anything was stored.
    bool StoreInterrupted();
    // The sale header file beside the desk's unsaved-check file.
    QString HeaderFileName() const;
    // The wait window of the close running (nullptr between closes).
    TMyWait* Wait() const;

private:
    bool Run(TCashCloseResult& R);
    bool Validate(TCashCloseResult& R);
    TCashSaleHeader MakeHeader();
    bool StorePrinted(TCashCloseResult& R, const TCashSaleHeader& Header, bool AllRows);
    // The groups stored on the store thread while this one pumps its events.
    TCashStoreResult StoreInBackground(const TCashPrintedGroups& Ready);
    void NewCheck();
    // The reserve journal lines of the check when [common] RosnJournal is Level; false when they
    // failed (told in R).
    bool WriteJournal(TCashCloseResult& R, int Level);
    void WaitText(const QString& Text);
    // The closer's own connection for storing, as the current user; opened on first use and kept.
    TFbDatabase& StoreDB();
    // A store that failed with E: its connection dropped, and a server gone away told to the
    // data module's supervisor (not when Stopped: the wait's stop cut the connection).
    void StoreFailed(const std::exception& E, bool Stopped = false);
    void DropStoreDB();

    TCashDesk FDesk;
    TCashCheck& Check() const;
    TDM& FDm;
    TMyDBIniFile FShared;
    ICashCheckPrinter* FPrinter;
    // The store thread, started by the first store and kept for the next ones; FStoreWorker lives
    // on it and runs each store.
    std::unique_ptr<QThread> FStoreThread;
    std::unique_ptr<QObject> FStoreWorker;
    std::unique_ptr<TFbDatabase> FStoreDB;
    std::unique_ptr<TCashStoreCache> FStoreCache; // goes before FStoreDB
    qint64 FStoreAttachment = 0;
    // The data module's losses when FStoreDB was opened (TDMReconnect::Generation).
    int FStoreGeneration = 0;
    std::unique_ptr<TMyWait> FWait;
    bool FClosing = false;
    // The check's total and discount sum, taken by the validation.
    Currency FTotal, FDiscount;
};

#endif // CASH_CASHCLOSE_H
