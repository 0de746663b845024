// The outgoing invoice window's document state beside its TOutInvoiceData: whether the invoice is
// being opened or loaded, changed, handled without dialogs; its contract, bank account and percent;
// its print state; and the rules that decide what the window enables and what a user's edit does.
// No widgets: the window shows the state and writes the user's edits into it; other units and
// tests read and set the header here, without a window.
#ifndef INVOICES_OUT_OUTINVOICESTATE_H
#define INVOICES_OUT_OUTINVOICESTATE_H

#include <QDate>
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

class TOutInvoiceState
{
public:
    explicit TOutInvoiceState(TOutInvoiceData& Data) : FData(Data) {}

    TOutInvoiceData& Data() const { return FData; }
    bool IsOpened() const;
    bool IsNew() const;

    // Read from the database into the window; the window's edits then are not the user's.
    bool Opening = false;
    int Loading = 0;
    bool Destroying = false;
    // Unsaved edits of the user.
    bool Changed = false;
    // Questions refused and notices kept back (tests, scripts); passed on to the data's checks.
    void SetNoDialog(bool Value);
    bool NoDialog() const { return FNoDialog; }
    // No paired incoming invoice after a save, whatever the settings say.
    bool DisableP2p = false;

    // The contract and the customer's bank account (0: none), and the percent of the standard
    // pricing dialog, stored as the document's DISCOUNT_PERCENT and shown by the totals.
    qint64 ContractID = 0;
    qint64 OrgsAccountID = 0;
    double InvoicePercent = 0;

    // Cleared by each print command, set by the after-print script: save once the run is over.
    bool AfterPrintNeedSave = false;
    // Depth of packet printing, handed to the after-print script.
    int PacketPrinting = 0;
    // The last choice of the price-tag dialog (0 none, 1 all, 2 positive future balance, 3 the
    // current or selected rows) and its "without prescription only".
    int PrintKartResult = 0;
    bool PrintOnlyNotREcepted = false;

    // The header's values (TOutInvoiceData::Header); a null date is none. The window writes the
    // user's edits here and other units set them here; a set value that differs is shown through
    // the window's binding (ShowText, ShowDate) and true returned.
    QString Text(TOutHeaderText Which) const;
    bool SetText(TOutHeaderText Which, const QString& Value);
    QDate Date(TOutHeaderDate Which) const;
    bool SetDate(TOutHeaderDate Which, const QDate& Value);
    std::function<void(TOutHeaderText)> ShowText;
    std::function<void(TOutHeaderDate)> ShowDate;
    // The number typed (it reaches the header at the save) as an integer: 0 when it is empty or no
    // integer.
    static int NumberDoc(const QString& Text);

    // Rights of the current user and whether an administrator; without them every right is
    // granted and nobody is an administrator.
    std::function<bool(const QString& Key)> HasRight;
    std::function<bool()> IsAdmin;
    bool Right(const QString& Key) const { return !HasRight || HasRight(Key); }

    // Whether a user's edit marks the invoice changed now: an open, unchanged one, not while loading.
    bool EditMarksChanged() const;
    // The rows and the row commands: an open invoice and the body's right.
    bool BodyEditable() const;
    // A print command with its right: an open invoice without unsaved edits.
    bool PrintEnabled(const QString& Key) const;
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
    QString& text(TOutHeaderText Which) const;
    QDate& date(TOutHeaderDate Which) const;

    TOutInvoiceData& FData;
    bool FNoDialog = false;
};

#endif // INVOICES_OUT_OUTINVOICESTATE_H
