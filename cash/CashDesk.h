// What closing and printing a check work on without the cash window: the check, its unsaved-check
// file, the cash desk's state (the register's last answer, the kept card receipt, the nesting of
// printing and storing), the data module and the pay modes, pricing and row fill of the desk, and
// the host: what only a window does (the wait window, the cashier's questions, the grid's focus,
// the next check). The cash window owns the state and implements the host (CashCloseFeature.h).
#ifndef CASH_CASHDESK_H
#define CASH_CASHDESK_H

#include "cash/CashPayTypes.h"
#include "core/Currency.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <array>
#include <memory>

class QWidget;
class TCashCheck;
class TCashPricing;
class TCashRowFill;
class TCashSession;
class TDataSet;
class TDM;
class TMyWait;
struct TCashCheckInputs;
struct TCashNotice;

// A pay type or client mode as the desk offers it: its right and a basis (decided when the window
// opens) and the caption of its button.
struct TCashDeskChoice
{
    bool Offered = true;
    QString Caption;
};

struct TCashDeskState
{
    // By TTypeClose, and by TClientMode less one.
    std::array<TCashDeskChoice, 4> PayTypes{{{true, PayTypeCaption(TTypeClose::tcNal)},
                                             {true, PayTypeCaption(TTypeClose::tcBeznal)},
                                             {true, PayTypeCaption(TTypeClose::tcKredit)},
                                             {true, PayTypeCaption(TTypeClose::tcSert)}}};
    std::array<TCashDeskChoice, 6> ClientModes{{{true, ClientModeCaption(TClientMode::cmDiskont)},
                                                {true, ClientModeCaption(TClientMode::cmDiskont1)},
                                                {true, ClientModeCaption(TClientMode::cmPension)},
                                                {true, ClientModeCaption(TClientMode::cmVIP)},
                                                {true, ClientModeCaption(TClientMode::cmInsurance)},
                                                {true, ClientModeCaption(TClientMode::cmPreq)}}};
    // The register's identity and numbers of the last check printed.
    QString CashSerialNumber, CashSession, CAshSErialNumberFN, CashRegNumberFN, CashNumberDocFN, CashSignDocFN;
    int CashNumberDoc = 0;
    // Nesting of printing and storing.
    int FCashPrinting = 0;
    int FInvoiceSaving = 0;
    // The card receipt of a payment whose register check did not complete, and its sum.
    QString FLastCreditCardChequeString;
    Currency FLastCreditCardChequeSummary;
    // The check printed is a return (the service's return receipt).
    bool IsVozvrat = false;
};

class ICashCloseHost
{
public:
    virtual ~ICashCloseHost() = default;
    // The wait window of a close (nullptr: none).
    virtual std::unique_ptr<TMyWait> OpenWait(const QString& Caption) = 0;
    // "ЧЕК" may close now; while a close runs the window takes no input.
    virtual bool CloseAllowed() = 0;
    virtual void SetCloseRunning(bool Running) = 0;
    // The time the close takes as now.
    virtual QDateTime Now() = 0;
    // After each close: the notices of the time of day.
    virtual void CloseEnded(QList<TCashNotice>* Notices) = 0;

    // The cashier's answers. The rest of a short payment: the pay type its part moves to
    // (TTypeClose as int, -1: cancelled), and the client payment that covers it (0: none).
    virtual int AskDividePayType(const TCashModes& Modes) = 0;
    virtual qint64 AskTopUp(qint64 ClientID, Currency Rest) = 0;
    // The cashier messages of the rows (ShowCashMessages' result).
    virtual int AskMessages(TDM& Dm, TDataSet& Rows, qint64 Storage) = 0;
    // A kept card receipt (TConfirmCreditCardChequeStringForm's result) and a device step cut
    // short (TCashDeviceDoubtForm's kind and result).
    virtual int AskKeptReceipt(const QString& Receipt, bool SumChanged) = 0;
    virtual int AskDoubt(int Kind, Currency Summary, const QDateTime& Time) = 0;

    // The check's inputs changed by the close (the card payment's additional information).
    virtual void InputsChanged() = 0;
    virtual void FocusGrid() = 0;
    // The check was stored whole (the window's sound).
    virtual void CheckStored(Currency Total) = 0;
    // The stored check is gone: an empty new check opens (no unsaved check offered).
    virtual void NewCheck() = 0;
};

struct TCashDesk
{
    TCashCheck* Check = nullptr;
    TCashSession* Session = nullptr;
    TCashDeskState* State = nullptr;
    TDM* Dm = nullptr;
    ICashCloseHost* Host = nullptr;
    // The desk's pay modes, pricing and row fill (nullptr: none joined).
    TCashModes* Modes = nullptr;
    TCashPricing* Pricing = nullptr;
    TCashRowFill* Fill = nullptr;
};

// Prints the open check of a desk on the register; false when it was not printed. Its notices go
// into Notices (CashTell; nullptr: shown at once).
class ICashCheckPrinter
{
public:
    virtual ~ICashCheckPrinter() = default;
    virtual bool PrintCash(TCashDesk& Desk, QList<TCashNotice>* Notices) = 0;
};

// The card terminal counts as autonomous: its switch, an autonomous register or no card script.
bool CashCardsAutonomous(const TCashCheckInputs& Inputs);

#endif // CASH_CASHDESK_H
