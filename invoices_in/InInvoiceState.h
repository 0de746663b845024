// The incoming invoice window's document state beside its TInInvoiceData: whether the invoice is
// being opened or loaded, changed, handled without dialogs; its contract and print state; and the
// rules that decide what the window enables and what a user's edit does. No widgets: the window
// shows the state and writes the user's edits into it; tests drive it without a window.
#ifndef INVOICES_IN_ININVOICESTATE_H
#define INVOICES_IN_ININVOICESTATE_H

#include "invoices_in/InvoiceDocState.h"

#include <QString>

class TInInvoiceData;

// What the window enables, by the invoice's state and the user's rights.
struct TInInvoiceEnabling
{
    bool Opened = false;
    bool HeaderFields = false;      // the header's edits, dates and pickers (right "...:EDIT:HEADER")
    bool OrgAndBasis = false;       // the supplier and the basis: a new invoice or the header's right
    bool Accepted = false;          // "Принято" and its date: the header's right and its own
    bool Body = false;              // the rows and the row commands (right "...:EDIT:BODY")
    bool PriceLocked = false;       // "PRICE": without the body's right, or imported without its right
    bool PriceFirstLocked = false;  // "PRICE_FIRST" likewise
    bool RowsBlock = false;
    bool Import = false;
    bool DivideInvoice = false;
    bool OutJournal = false;
    bool PrintOther = false;        // the settings' print right and the invoice print right
    bool Save = false;
    bool Storage = false;           // only with no invoice open, unless fixed to the current storage
};

// The shared settings of a new invoice without shipping ([common] NotShippingInDoc,
// NotShippingInDocStorages, NotShippingInDocReasons).
struct TInNotShippingSettings
{
    bool Enabled = false;
    bool ByStorages = false;   // only for storages marked so
    QString Reasons;           // ids or codes of bases, ";" or "," between; empty: every basis
};

// The header's texts and dates that the window shows in edits of their own.
enum class TInHeaderText { NumberDocOrgs, NumberFactOrgs, InfoPreq, InfoOrg, InfoStorage, InfoReason };
enum class TInHeaderDate { DateDocOrgs, DateFactOrgs, PayDeadline };

extern template class TInvoiceDocState<TInInvoiceData, TInHeaderText, TInHeaderDate>;

class TInInvoiceState final : public TInvoiceDocState<TInInvoiceData, TInHeaderText, TInHeaderDate>
{
public:
    explicit TInInvoiceState(TInInvoiceData& Data) : TInvoiceDocState(Data) {}

    // The rows and the row commands (the goods divider, markups): an open invoice and the body's right.
    bool BodyEditable() const;
    TInInvoiceEnabling Enabling(bool UseOnlyCurrentStorage) const;
    // Whether a new invoice of Storage and Reason begins without a shipping date; the storage's
    // mark and the basis's code are read only when the settings need them.
    bool NewWithoutShipping(const TInNotShippingSettings& Settings, qint64 Storage, qint64 Reason) const;
    // The basis a window begins with: none when NoDefault, else the last one saved (Last), else the
    // first active basis of incoming invoices.
    qint64 StartBasis(bool NoDefault, qint64 Last) const;

private:
    QString& text(TInHeaderText Which) const override;
    QDate& date(TInHeaderDate Which) const override;
};

#endif // INVOICES_IN_ININVOICESTATE_H
