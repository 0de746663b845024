// The customer-contract picker as the outgoing invoice window's contract field uses it: the
// invoice's counterparty, not changeable. The program holds one TOutInvoiceContractPickerRegistration.
#ifndef JOURNALS_OUTINVOICECONTRACTPICKER_H
#define JOURNALS_OUTINVOICECONTRACTPICKER_H

#include "invoices_out/OutInvoiceContract.h"
#include "journals/GetContractsOutUnit.h"

class TOutInvoiceContractPicker : public IOutInvoiceContractPicker
{
public:
    qint64 GetContractOutID(qint64 Current, qint64 OrgID) override { return ::GetContractOutID(false, Current, OrgID); }
};

class TOutInvoiceContractPickerRegistration
{
public:
    TOutInvoiceContractPickerRegistration() = default;
    TOutInvoiceContractPickerRegistration(const TOutInvoiceContractPickerRegistration&) = delete;
    TOutInvoiceContractPickerRegistration& operator=(const TOutInvoiceContractPickerRegistration&) = delete;

private:
    TOutInvoiceContractPicker m_picker;
    TRegistration<IOutInvoiceContractPicker> m_registration{&m_picker};
};

#endif // JOURNALS_OUTINVOICECONTRACTPICKER_H
