/*
 * Holds the editing rules of an open incoming invoice: which fields may be changed, how picks are
 * set and how the header is filled for saving. Most header texts are edited directly in
 * FData.Header, while the document number, some dates and the picks are kept in the state until
 * StoreHeader copies them over. StoreHeader therefore has to run before the header is used for
 * saving.
 */
#include "invoices_in/InInvoiceState.h"

#include "core/kmStringUtilsLists.h"
#include "invoices_in/InInvoiceData.h"

// Explicit instantiation: the shared base's members for these types are generated in this unit.
template class TInvoiceDocState<TInInvoiceData, TInHeaderText, TInHeaderDate>;

// Hands out a reference, so a write through it changes the header at once; NumberDoc alone leads
// to the state's own copy.
QString& TInInvoiceState::text(TInHeaderText Which) const
{
    TInInvoiceHeader& h = FData.Header;
    switch (Which) {
    case TInHeaderText::NumberDocOrgs: return h.NumberDocOrgs;
    case TInHeaderText::NumberFactOrgs: return h.NumberFactOrgs;
    case TInHeaderText::InfoPreq: return h.InfoPreq;
    case TInHeaderText::InfoOrg: return h.InfoOrg;
    case TInHeaderText::InfoStorage: return h.InfoStorage;
    case TInHeaderText::InfoReason: return h.InfoReason;
    case TInHeaderText::NumberDoc: break;
    }
    return FNumberDoc;
}

// DateDoc, DateShipping and Accepted lead to the state's copies, so changes to them reach the
// header in StoreHeader.
QDate& TInInvoiceState::date(TInHeaderDate Which) const
{
    TInInvoiceHeader& h = FData.Header;
    switch (Which) {
    case TInHeaderDate::DateDocOrgs: return h.DateDocOrgs;
    case TInHeaderDate::DateFactOrgs: return h.DateFactOrgs;
    case TInHeaderDate::PayDeadline: return h.PayDeadline;
    case TInHeaderDate::DateDoc: return FDateDoc;
    case TInHeaderDate::DateShipping: return FDateShipping;
    case TInHeaderDate::Accepted: break;
    }
    return FAccepted;
}

bool TInInvoiceState::BodyEditable() const
{
    return IsOpened() && Right(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY"));
}

// With no invoice open, prices are locked, the storage choice depends on the setting, and the
// other flags keep their defaults. UseOnlyCurrentStorage has no effect once an invoice is open.
TInInvoiceEnabling TInInvoiceState::Enabling(bool UseOnlyCurrentStorage) const
{
    TInInvoiceEnabling e;
    e.Opened = IsOpened();
    if (!e.Opened) {
        e.PriceLocked = e.PriceFirstLocked = true;
        e.Storage = !UseOnlyCurrentStorage;
        return e;
    }
    e.HeaderFields = Right(QStringLiteral("OPER:IN_INVOICES:EDIT:HEADER"));
    e.Body = BodyEditable();
    // A new invoice needs its organisation and basis, so they can be chosen even without the right
    // to edit headers.
    e.OrgAndBasis = IsNew() || e.HeaderFields;
    e.Accepted = e.HeaderFields && Right(QStringLiteral("OPER:IN_INVOICES:EDIT:DT_ACCEPTED"));
    const bool imported = FData.Header.IdImportInvoice != 0;
    // For an imported invoice the body right is not enough: without PRICE_IMPORTED the price stays
    // locked, while an invoice entered by hand needs the body right alone.
    e.PriceLocked = !e.Body || (imported && !Right(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY:PRICE_IMPORTED")));
    e.PriceFirstLocked =
        !e.Body || (imported && !Right(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY:PRICE_FIRST_IMPORTED")));
    e.RowsBlock = Right(QStringLiteral("REPORTS:ININVOICESROWSBLOCK:EDIT"));
    e.Import = Right(QStringLiteral("OPER:IN_INVOICES:IMPORT"));
    e.DivideInvoice = Right(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY:DIVIDEINVOICE"));
    e.OutJournal = Right(QStringLiteral("OPER:IN_INVOICES:EDIT:BODY:OUTJOURNAL"));
    e.PrintOther = Right(QStringLiteral("УСТАНОВКИ:ПЕЧАТЬ")) && Right(QStringLiteral("OPER:IN_INVOICES:PRINT"));
    e.Save = Right(QStringLiteral("OPER:IN_INVOICES:EDIT"));
    return e;
}

// An empty list of reasons means every basis qualifies. Otherwise an entry may be the basis id or
// its code: "7,RET" covers the basis with id 7 and the one with code RET.
bool TInInvoiceState::NewWithoutShipping(const TInNotShippingSettings& Settings, qint64 Storage, qint64 Reason) const
{
    if (!Settings.Enabled)
        return false;
    if (Settings.ByStorages && !FData.StorageNotShipping(Storage))
        return false;
    if (Settings.Reasons.trimmed().isEmpty())
        return true;
    const QString separators = QStringLiteral(";,");
    return StringInList(QString::number(Reason), Settings.Reasons, separators, true, true)
           || StringInList(FData.DocReasonCode(Reason), Settings.Reasons, separators, true, true);
}

// Returns 0 for no basis; a remembered basis goes before the first one in the list.
qint64 TInInvoiceState::StartBasis(bool NoDefault, qint64 Last) const
{
    if (NoDefault)
        return 0;
    return Last != 0 ? Last : FData.FirstInDocReason();
}

// The value is stored before ShowPick runs, so the callback already reads the new one. Returning
// on an equal value also stops a loop when showing the pick sets it again.
bool TInInvoiceState::SetPick(TInHeaderPick Which, qint64 Value)
{
    if (FPicks[int(Which)] == Value)
        return false;
    FPicks[int(Which)] = Value;
    if (ShowPick)
        ShowPick(Which);
    return true;
}

// Text that is empty, not a whole number or too large for int gives 0: " 15 " is 15, "15a" is 0.
int TInInvoiceState::NumberDocValue() const
{
    return FNumberDoc.trimmed().toInt();
}

void TInInvoiceState::StoreHeader()
{
    TInInvoiceHeader& h = FData.Header;
    h.NumberDoc = FNumberDoc.trimmed();
    h.DateDoc = FDateDoc;
    h.IdStorage = Pick(TInHeaderPick::Storage);
    h.IdDocReasons = Pick(TInHeaderPick::DocReason);
    h.IdOrgs = Pick(TInHeaderPick::Org);
    h.IdOrgsConsignor = Pick(TInHeaderPick::Consignor);
    h.IdOrgsAgent = Pick(TInHeaderPick::Manager);
    h.IdOrgsSourceOfFinance = Pick(TInHeaderPick::Finance);
    h.DateShipping = FDateShipping;
    // Written just when the day differs, so an acceptance at 10:35 keeps its time if the date was
    // not changed. A new date starts at 00:00, and an invalid one clears the field.
    if (FAccepted != h.DTAccepted.date())
        h.DTAccepted = FAccepted.isValid() ? QDateTime(FAccepted, QTime(0, 0)) : QDateTime();
    h.IdContracts = ContractID;
}
