// Closing the open check of a cash window ("ЧЕК", F3): validated step by step, refused when the
// received sum is short and division is not allowed, printed through the registered printer (one
// register check per group, CashPrint.h), the printed groups stored in one transaction with the
// check's GUID (CashCloseStore.h), and a new check opened. Every step goes to the closing log.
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

#include "cash/CashCloseState.h"
#include "cash/CashUnit.h"

#include <QObject>
#include <memory>

class TCashStoreCache;
class TFbDatabase;

class TCashCloser : public QObject, public ICashCheckCloser
{
    Q_OBJECT
public:
    explicit TCashCloser(TCashForm& Form);
    ~TCashCloser() override;
    static TCashCloser* Of(const TCashForm& Form);

    // The whole close; true when the check was stored and a new one opened.
    bool CloseCheck() override;
    // Stores what an interrupted close printed and did not store; true when anything was stored.
    bool StoreInterrupted();
    // The header file of the window.
    QString HeaderFileName() const;

private:
    bool Validate();
    TCashSaleHeader MakeHeader() const;
    bool StorePrinted(const TCashSaleHeader& Header, bool AllRows);
    void NewCheck();
    // The reserve journal lines of the check when [common] RosnJournal is Level; Raise: a failure
    // stops the close.
    void WriteJournal(int Level, bool Raise);
    // The window's own connection for storing, as the current user; opened on first use and kept.
    TFbDatabase& StoreDB();

    TCashForm& F;
    std::unique_ptr<TFbDatabase> FStoreDB;
    std::unique_ptr<TCashStoreCache> FStoreCache; // goes before FStoreDB
    bool FClosing = false;
    // The check's total and discount sum, taken by the validation.
    Currency FTotal, FDiscount;
};

// Joins every new cash window: its "ЧЕК" closes through TCashCloser. Idempotent.
void RegisterCashCloseFeature();

#endif // CASH_CASHCLOSE_H
