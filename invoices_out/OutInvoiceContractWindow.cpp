// The contract and bank account fields of the outgoing invoice window, and its request-mark check.
#include "invoices_out/OutInvoiceContract.h"
#include "invoices_out/OutInvoiceData.h"
#include "invoices_out/OutInvoiceUnit.h"

#include "datamodule/DBMainUnit.h"
#include "gui/kmComboEdit.h"
#include "invoices_in/InInvoiceUnit_p.h"
#include "shell/MyDBIniUnit.h"

namespace {

// Works on a fresh object each time: the ids come from the form's state, and nothing reaches the
// form until contractsBack runs.
TOutInvoiceContracts contractsOf(TOutInvoiceForm* Form)
{
    TOutInvoiceContracts c(*Form->Data()->Dm());
    c.FID_CONTRACTS = Form->State().ContractID;
    c.FID_ORGS_ACCOUNTS = Form->State().OrgsAccountID;
    return c;
}

// Both ids are written back even when nothing was picked; only Changed decides whether the invoice
// counts as changed.
void contractsBack(TOutInvoiceForm* Form, const TOutInvoiceContracts& C)
{
    Form->SetContractID(C.FID_CONTRACTS);
    Form->SetOrgsAccountID(C.FID_ORGS_ACCOUNTS);
    if (C.Changed)
        Form->SetInvoiceChanged();
}

} // namespace

void AttachOutInvoiceContracts(TOutInvoiceForm* Form, TkmComboEdit* EditContracts, TkmComboEdit* EditOrgsAccounts)
{
    // The save asks the request-mark rules of every row.
    Form->Data()->CheckInfoPreq = [Form](const QString& InfoPreq, const QString& Name) {
        // The lambda holds a plain pointer, so the form must outlive every save that uses this
        // check.
        return OutInvoiceCheckInfoPreq(Form, InfoPreq, Name, true);
    };
    // Form is the connection's context, so Qt drops the handler when the form is destroyed.
    QObject::connect(EditContracts, &TkmComboEdit::ButtonClick, Form, [Form] {
        TOutInvoiceContracts c = contractsOf(Form);
        c.EditContractsButtonClick(Form->GetIDORG());
        contractsBack(Form, c);
    });
    QObject::connect(EditOrgsAccounts, &TkmComboEdit::ButtonClick, Form, [Form] {
        TOutInvoiceContracts c = contractsOf(Form);
        c.EditOrgsAccountsButtonClick(Form->GetIDORG());
        contractsBack(Form, c);
    });
}

QString OutInvoiceContractText(TDM& Dm, qint64 ContractID)
{
    return ContractOutText(ContractID, Dm.FibDB());
}

QString OutInvoiceAccountText(qint64 AccountID)
{
    TOutInvoiceContracts c(*DM);
    // The id must be set before CheckShetAccounts runs, because AccountsText is read right after
    // it.
    c.FID_ORGS_ACCOUNTS = AccountID;
    c.CheckShetAccounts();
    return c.AccountsText;
}

bool OutInvoiceCheckInfoPreq(TOutInvoiceForm* Form, const QString& InfoPreq, const QString& Comment, bool WithHints)
{
    TOutInvoiceContracts c(*Form->Data()->Dm());
    // The rules must be in place before the check, which gets the header's request-mark text from
    // the form's state and the row's text from the caller.
    c.Rules = TInfoPreqRules::Read(*ininvoice_p::sharedIni(*Form->Data()->Dm()));
    return c.CheckInfoPreq(Form->State().Text(TOutHeaderText::InfoPreq), InfoPreq, Comment, WithHints);
}
