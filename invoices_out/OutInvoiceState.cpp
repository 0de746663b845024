/*
 * Answers what the invoice window may show, edit and print, from the document's state and the
 * user's rights, and gives access to the header's text and date fields by enum. Most answers
 * combine IsOpened or PrintEnabled with a named right. Nothing is cached here, so the answers have
 * to be asked for again after the state or the rights change.
 */
#include "invoices_out/OutInvoiceState.h"

#include "invoices_out/OutInvoiceData.h"

// Compiles the template's members here for these arguments, so their definitions must be visible
// at this point.
template class TInvoiceDocState<TOutInvoiceData, TOutHeaderText, TOutHeaderDate>;

// Returns a reference into the live header, so assigning to it changes the document even though
// the method is const. InfoReason leaves the switch and doubles as the final return.
QString& TOutInvoiceState::text(TOutHeaderText Which) const
{
    TOutInvoiceHeader& h = FData.Header;
    switch (Which) {
    case TOutHeaderText::NumberDocExt: return h.NumberDocExt;
    case TOutHeaderText::NumberFact: return h.NumberFact;
    case TOutHeaderText::InfoPreq: return h.InfoPreq;
    case TOutHeaderText::InfoOrg: return h.InfoOrg;
    case TOutHeaderText::InfoStorage: return h.InfoStorage;
    case TOutHeaderText::InfoReason: break;
    }
    return h.InfoReason;
}

QDate& TOutInvoiceState::date(TOutHeaderDate Which) const
{
    TOutInvoiceHeader& h = FData.Header;
    switch (Which) {
    case TOutHeaderDate::DateDoc: return h.DateDoc;
    case TOutHeaderDate::PayDeadline: break;
    }
    return h.PayDeadline;
}

int TOutInvoiceState::NumberDoc(const QString& Text)
{
    bool ok = false;
    // " 42 " gives 42, while an empty text, "12a" or a number too large for int gives 0.
    const int value = Text.trimmed().toInt(&ok);
    return ok ? value : 0;
}

bool TOutInvoiceState::BodyEditable() const
{
    return IsOpened() && Right(QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY"));
}

bool TOutInvoiceState::PrintReceiptOrderEnabled() const
{
    return PrintEnabled(QStringLiteral("MONEYS:PAY")) && Right(QStringLiteral("OPER:IN_INVOICES:PRINT"));
}

bool TOutInvoiceState::PrintCashEnabled(bool HasCashScript) const
{
    return HasCashScript && PrintEnabled(QStringLiteral("OPER:OUT_INVOICES:PRINTCASH"));
}

TOutInvoiceEnabling TOutInvoiceState::Enabling(bool UseOnlyCurrentStorage) const
{
    TOutInvoiceEnabling e;
    e.Opened = IsOpened();
    // For a closed document only Storage is decided; the other flags keep their defaults.
    if (!e.Opened) {
        e.Storage = !UseOnlyCurrentStorage;
        return e;
    }
    e.HeaderFields = Right(QStringLiteral("OPER:OUT_INVOICES:EDIT:HEADER"));
    e.Body = BodyEditable();
    // A new document may set these even without the header right.
    e.OrgAndBasis = IsNew() || e.HeaderFields;
    // IsAdmin is a callback that may be unset, which counts as not being an administrator.
    e.Join = IsAdmin && IsAdmin();
    e.Export = Right(QStringLiteral("OPER:OUT_INVOICES:EXPORT"));
    e.Kart = Right(QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY:CARDS"));
    e.DivideInvoice = Right(QStringLiteral("OPER:OUT_INVOICES:EDIT:BODY:DIVIDEINVOICE"));
    e.PrintOther = Right(QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ")) && Right(QStringLiteral("OPER:OUT_INVOICES:PRINT"));
    e.Save = Right(QStringLiteral("OPER:OUT_INVOICES:EDIT"));
    return e;
}

TOutPairedIncoming TOutInvoiceState::PairedIncoming(const TOutPairedFacts& Facts) const
{
    if (DisableP2p || !IsOpened())
        return TOutPairedIncoming::None;
    if (Facts.Transfer) {
        if (Facts.P2PType == 0 || !Facts.PairCommand)
            return TOutPairedIncoming::None;
        // Type 1 asks the user; any other non-zero type goes ahead automatically.
        return Facts.P2PType == 1 ? TOutPairedIncoming::Ask : TOutPairedIncoming::Auto;
    }
    return Facts.GenerateForExternal && Facts.CustomerIsStorage ? TOutPairedIncoming::Ask : TOutPairedIncoming::None;
}
