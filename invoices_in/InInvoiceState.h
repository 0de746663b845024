// The incoming invoice window's document state beside its TInInvoiceData: whether the invoice is
// being opened or loaded, changed, handled without dialogs; its contract and print state; and the
// rules that decide what the window enables and what a user's edit does. No widgets: the window
// shows the state and writes the user's edits into it; tests drive it without a window.
#ifndef INVOICES_IN_ININVOICESTATE_H
#define INVOICES_IN_ININVOICESTATE_H

#include <QDate>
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

// The header's texts and dates that the window shows in edits of their own.
enum class TInHeaderText { NumberDocOrgs, NumberFactOrgs, InfoPreq, InfoOrg, InfoStorage, InfoReason };
enum class TInHeaderDate { DateDocOrgs, DateFactOrgs, PayDeadline };

class TInInvoiceState
{
public:
    explicit TInInvoiceState(TInInvoiceData& Data) : FData(Data) {}

    TInInvoiceData& Data() const { return FData; }
    bool IsOpened() const;
    bool IsNew() const;

    // Read from the database into the window; the window's edits then are not the user's.
    bool Opening = false;
    int Loading = 0;
    bool Destroying = false;
    // Unsaved edits of the user.
    bool Changed = false;
    qint64 ContractID = 0;
    // Questions refused and notices kept back (tests, scripts); passed on to the data's checks.
    void SetNoDialog(bool Value);
    bool NoDialog() const { return FNoDialog; }

    // Cleared by each print command, set by the after-print script: save once the run is over.
    bool AfterPrintNeedSave = false;
    // Depth of packet printing, handed to the after-print script.
    int PacketPrinting = 0;
    // The last choice of the price-tag dialog (0 none, 1 all, 2 positive future balance, 3 the
    // current or selected rows) and its "without prescription only".
    int PrintKartResult = 0;
    bool PrintOnlyNotREcepted = false;

    // The header's values (TInInvoiceData::Header); a null date is none. The window writes the
    // user's edits here and other units set them here; a set value that differs is shown through
    // the window's binding (ShowText, ShowDate) and true returned.
    QString Text(TInHeaderText Which) const;
    bool SetText(TInHeaderText Which, const QString& Value);
    QDate Date(TInHeaderDate Which) const;
    bool SetDate(TInHeaderDate Which, const QDate& Value);
    std::function<void(TInHeaderText)> ShowText;
    std::function<void(TInHeaderDate)> ShowDate;

    // Rights of the current user; without one every right is granted.
    std::function<bool(const QString& Key)> HasRight;
    bool Right(const QString& Key) const { return !HasRight || HasRight(Key); }

    // Whether a user's edit marks the invoice changed now: an open, unchanged one, not while loading.
    bool EditMarksChanged() const;
    // The rows and the row commands (the goods divider, markups): an open invoice and the body's right.
    bool BodyEditable() const;
    // A print command with its right: an open invoice without unsaved edits.
    bool PrintEnabled(const QString& Key) const;
    TInInvoiceEnabling Enabling(bool UseOnlyCurrentStorage) const;
    // Whether a new invoice of Storage and Reason begins without a shipping date; the storage's
    // mark and the basis's code are read only when the settings need them.
    bool NewWithoutShipping(const TInNotShippingSettings& Settings, qint64 Storage, qint64 Reason) const;
    // The basis a window begins with: none when NoDefault, else the last one saved (Last), else the
    // first active basis of incoming invoices.
    qint64 StartBasis(bool NoDefault, qint64 Last) const;

private:
    QString& text(TInHeaderText Which) const;
    QDate& date(TInHeaderDate Which) const;

    TInInvoiceData& FData;
    bool FNoDialog = false;
};

#endif // INVOICES_IN_ININVOICESTATE_H
