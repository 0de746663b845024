// "МДЛП обмен" of the outgoing invoice window: the document due is chosen from the invoice's basis
// and its parties (registrar, withdrawal 552, sale without a cash register 512, unregistered place
// 442, destruction 541, direct acceptance 415), the user is asked and the registered client sends
// it; the marks are reloaded once a sending was started.
#ifndef INVOICES_OUT_OUTINVOICEMDLP_H
#define INVOICES_OUT_OUTINVOICEMDLP_H

#include "invoices_in/InvoiceStateCommands.h"

#include <QList>
#include <QString>

class TDM;
class IInvoiceRegistrarClient;

// The basis's MDLP columns (doc_reasons).
struct TOutMdlpBasis
{
    int InvoiceType = 0;        // 1 transfer, 2 return
    int WithdrawalType = 0;     // mdlp_withdrawal_type, 0 none
    bool WithoutKkt = false;    // mdlp_withdrawal_wo_kkt
    bool Registrar = false;     // mdlp_rr
    int DestructionType = 0;    // mdlp_destruction_type
};

// The parties as the choice sees them.
struct TOutMdlpParties
{
    bool RegistrarActive = false;  // [mdlp] RRACTIVE of this workstation
    bool PlaceNotRegistered = false;
    bool HasOrg = false;
    int OrgSentType = -1;          // the counterparty's MDLP_SENT_TYPE, -1 none
};

enum class TOutMdlpChoice
{
    RegistrarNotSet, // the registrar is due but not set up here
    Registrar,
    Scheme552,
    Scheme512,
    Scheme442,
    Scheme541,
    Scheme415,
    NotImplemented
};

// The first rule that applies, in the order of the command.
TOutMdlpChoice ChooseOutMdlp(const TOutMdlpBasis& Basis, const TOutMdlpParties& Parties);

// The basis's columns (id 0 or missing: all empty).
TOutMdlpBasis ReadOutMdlpBasis(TDM& Dm, qint64 BasisID);
// Consignee first: when set, its mdlp_notregistered decides; else the counterparty's.
TOutMdlpParties ReadOutMdlpParties(TDM& Dm, qint64 OrgID, qint64 ConsigneeID, bool RegistrarActive);

using TOutMdlpInvoice = TInvoiceMdlpState;

class TOutInvoiceMdlpCommand : public TInvoiceMdlpCommandBase
{
public:
    using TInvoiceMdlpCommandBase::TInvoiceMdlpCommandBase;

    // The registered registrar client unless given.
    IInvoiceRegistrarClient* Registrar = nullptr;
    bool RegistrarActive = false;

    // Runs the command; true when a sending was started (the caller reloads the marks).
    bool Execute(const TOutMdlpInvoice& Invoice);
    // What the last run chose (NotImplemented before the checks pass).
    TOutMdlpChoice Chosen() const { return FChosen; }

    // The question of a choice (empty for the two refusals).
    static QString Question(TOutMdlpChoice Choice, int WithdrawalType);
    static QString WaitText(TOutMdlpChoice Choice);
    static int Scheme(TOutMdlpChoice Choice);

private:
    TOutMdlpChoice FChosen = TOutMdlpChoice::NotImplemented;
};

// True while an MDLP client is registered: the command is enabled.
bool OutInvoiceMdlpAvailable();

class TOutInvoiceForm;
// The window's invoice as the command sees it.
TInvoiceMdlpState OutInvoiceMdlpState(TOutInvoiceForm* Form);
// Wires ActionMDLP of the window.
void AttachOutInvoiceMdlp(TOutInvoiceForm* Form);

#endif // INVOICES_OUT_OUTINVOICEMDLP_H
