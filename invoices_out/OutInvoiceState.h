// The outgoing invoice window's document state beside its TOutInvoiceData: whether the invoice is
// being opened or loaded, changed, handled without dialogs; its contract, bank account and percent;
// its print state; and the rules that decide what the window enables and what a user's edit does.
// No widgets: the window shows the state and writes the user's edits into it; other units and
// tests read and set the header here, without a window.
#ifndef INVOICES_OUT_OUTINVOICESTATE_H
#define INVOICES_OUT_OUTINVOICESTATE_H

#include "invoices_in/InvoiceDocState.h"

#include <QString>
#include <functional>

class TOutInvoiceData;

// What the window enables, by the invoice's state and the user's rights.
struct TOutInvoiceEnabling
{
    bool Opened = false;
    bool HeaderFields = false;   // the header's edits, dates and pickers (right "...:EDIT:HEADER")
    bool OrgAndBasis = false;    // the customer and the basis: a new invoice or the header's right
    bool Body = false;           // the rows and the row commands (right "...:EDIT:BODY")
    bool Join = false;           // joining other invoices: administrators only
    bool Export = false;
    bool Kart = false;           // the cards of the goods
    bool DivideInvoice = false;
    bool PrintOther = false;     // the settings' print right and the invoice print right
    bool Save = false;
    bool Storage = false;        // only with no invoice open, unless fixed to the current storage
};

// What follows a successful save for the paired incoming invoice: nothing, made or agreed after a
// question, or without one.
enum class TOutPairedIncoming { None, Ask, Auto };

// The settings and facts that decide the paired incoming invoice after a save.
struct TOutPairedFacts
{
    bool Transfer = false;            // the basis is a transfer between storages
    bool PairCommand = false;         // "->Приход" is enabled
    int P2PType = 0;                  // 0 none, 1 with a question, 2 without
    bool GenerateForExternal = false; // GenerateInInvoicesForExternalDocReasons
    bool CustomerIsStorage = false;   // the customer is a storage of the firm
};

// The header's texts and dates that the window shows in edits of their own.
enum class TOutHeaderText { NumberDocExt, NumberFact, InfoPreq, InfoOrg, InfoStorage, InfoReason };
enum class TOutHeaderDate { DateDoc, PayDeadline };

extern template class TInvoiceDocState<TOutInvoiceData, TOutHeaderText, TOutHeaderDate>;

class TOutInvoiceState final : public TInvoiceDocState<TOutInvoiceData, TOutHeaderText, TOutHeaderDate>
{
public:
    explicit TOutInvoiceState(TOutInvoiceData& Data) : TInvoiceDocState(Data) {}

    // No paired incoming invoice after a save, whatever the settings say.
    bool DisableP2p = false;

    // The customer's bank account (0: none), and the percent of the standard pricing dialog,
    // stored as the document's DISCOUNT_PERCENT and shown by the totals.
    qint64 OrgsAccountID = 0;
    double InvoicePercent = 0;

    // The number typed (it reaches the header at the save) as an integer: 0 when it is empty or no
    // integer.
    static int NumberDoc(const QString& Text);

    // Whether an administrator; without it nobody is.
    std::function<bool()> IsAdmin;

    // The rows and the row commands: an open invoice and the body's right.
    bool BodyEditable() const;
    // The receipt order: printable, and the rights of payments and incoming print.
    bool PrintReceiptOrderEnabled() const;
    // The cash receipt: printable, a cash script set and its right.
    bool PrintCashEnabled(bool HasCashScript) const;
    TOutInvoiceEnabling Enabling(bool UseOnlyCurrentStorage) const;
    // The basis a window begins with: none when NoDefault, else the last one saved.
    static qint64 StartBasis(bool NoDefault, qint64 Last) { return NoDefault ? 0 : Last; }
    // After a successful save of an open invoice.
    TOutPairedIncoming PairedIncoming(const TOutPairedFacts& Facts) const;

private:
    QString& text(TOutHeaderText Which) const override;
    QDate& date(TOutHeaderDate Which) const override;
};

#endif // INVOICES_OUT_OUTINVOICESTATE_H
