// What the incoming and outgoing invoice windows' document states share: whether the invoice is
// being opened or loaded, changed, handled without dialogs; its contract and print state; the
// header's texts and dates (TText, TDate) that the window shows in edits of their own; the user's
// rights. Each state maps the enums onto its data's header and adds its own rules.
// The members that read the data are instantiated once, in the state's unit (extern template), so
// the state's header needs no more than a declaration of its data class.
#ifndef INVOICES_IN_INVOICEDOCSTATE_H
#define INVOICES_IN_INVOICEDOCSTATE_H

#include <QDate>
#include <QString>
#include <functional>

template <class TData, class TText, class TDate>
class TInvoiceDocState
{
public:
    explicit TInvoiceDocState(TData& Data) : FData(Data) {}
    virtual ~TInvoiceDocState() = default;

    TData& Data() const { return FData; }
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

    // The header's values (the data's Header); a null date is none. The window writes the user's
    // edits here and other units set them here; a set value that differs is shown through the
    // window's binding (ShowText, ShowDate) and true returned.
    QString Text(TText Which) const { return text(Which); }
    bool SetText(TText Which, const QString& Value);
    QDate Date(TDate Which) const { return date(Which); }
    bool SetDate(TDate Which, const QDate& Value);
    std::function<void(TText)> ShowText;
    std::function<void(TDate)> ShowDate;

    // Rights of the current user; without one every right is granted.
    std::function<bool(const QString& Key)> HasRight;
    bool Right(const QString& Key) const { return !HasRight || HasRight(Key); }

    // Whether a user's edit marks the invoice changed now: an open, unchanged one, not while loading.
    bool EditMarksChanged() const { return !Loading && IsOpened() && !Changed; }
    // A print command with its right: an open invoice without unsaved edits.
    bool PrintEnabled(const QString& Key) const { return !Changed && IsOpened() && Right(Key); }

protected:
    // The header's field of a text or a date.
    virtual QString& text(TText Which) const = 0;
    virtual QDate& date(TDate Which) const = 0;

    TData& FData;

private:
    bool FNoDialog = false;
};

template <class TData, class TText, class TDate>
bool TInvoiceDocState<TData, TText, TDate>::IsOpened() const
{
    return FData.IsOpened();
}

template <class TData, class TText, class TDate>
bool TInvoiceDocState<TData, TText, TDate>::IsNew() const
{
    return FData.ActiveID() == 0;
}

template <class TData, class TText, class TDate>
void TInvoiceDocState<TData, TText, TDate>::SetNoDialog(bool Value)
{
    FNoDialog = Value;
    FData.NoDialog = Value;
}

template <class TData, class TText, class TDate>
bool TInvoiceDocState<TData, TText, TDate>::SetText(TText Which, const QString& Value)
{
    if (text(Which) == Value)
        return false;
    text(Which) = Value;
    if (ShowText)
        ShowText(Which);
    return true;
}

template <class TData, class TText, class TDate>
bool TInvoiceDocState<TData, TText, TDate>::SetDate(TDate Which, const QDate& Value)
{
    const QDate value = Value.isValid() ? Value : QDate();
    if (date(Which) == value)
        return false;
    date(Which) = value;
    if (ShowDate)
        ShowDate(Which);
    return true;
}

#endif // INVOICES_IN_INVOICEDOCSTATE_H
