// The incoming invoice window's document state beside its TInInvoiceData: whether the invoice is
// being opened or loaded, changed, handled without dialogs; its contract and print state; and the
// rules that decide what the window enables and what a user's edit does. No widgets: the window
// shows the state and writes the user's edits into it; tests drive it without a window.
#ifndef INVOICES_IN_ININVOICESTATE_H
#define INVOICES_IN_ININVOICESTATE_H

#include "invoices_in/InvoiceDocState.h"

#include <QString>
#include <functional>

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

// The header's texts and dates that the window shows in edits of their own. The invoice's number,
// date, shipping and acceptance dates are the state's own until the save (see StoreHeader).
enum class TInHeaderText { NumberDocOrgs, NumberFactOrgs, InfoPreq, InfoOrg, InfoStorage, InfoReason, NumberDoc };
enum class TInHeaderDate { DateDocOrgs, DateFactOrgs, PayDeadline, DateDoc, DateShipping, Accepted };
// The header's pickers: the supplier, the storage, the basis, the consignor, the manager and the
// source of finance.
enum class TInHeaderPick { Org, Storage, DocReason, Consignor, Manager, Finance };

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

    // The pickers' ids (0: none). A value set that differs is shown through the window's binding
    // (ShowPick) and true returned.
    qint64 Pick(TInHeaderPick Which) const { return FPicks[int(Which)]; }
    bool SetPick(TInHeaderPick Which, qint64 Value);
    std::function<void(TInHeaderPick)> ShowPick;
    // The number as an integer: 0 when it is empty or no integer.
    int NumberDocValue() const;

    // The number, the date, the pickers, the shipping and acceptance dates and the contract into
    // the data's Header. Until the save they stay here: the rows, their pricing and the marks' GIS
    // MT check read the invoice as it was loaded. The time of the acceptance is kept while its
    // date is.
    void StoreHeader();

private:
    QString& text(TInHeaderText Which) const override;
    QDate& date(TInHeaderDate Which) const override;

    mutable QString FNumberDoc;
    mutable QDate FDateDoc, FDateShipping, FAccepted;
    qint64 FPicks[int(TInHeaderPick::Finance) + 1] = {};
};

#endif // INVOICES_IN_ININVOICESTATE_H
