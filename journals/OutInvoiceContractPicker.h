// The customer-contract picker as the outgoing invoice window's contract field uses it: the
// invoice's counterparty, not changeable. The program holds one TOutInvoiceContractPickerRegistration.
#ifndef JOURNALS_OUTINVOICECONTRACTPICKER_H
#define JOURNALS_OUTINVOICECONTRACTPICKER_H

#include "datamodule/DBMainUnit.h"
#include "invoices_out/OutInvoiceContract.h"
#include "journals/GetContractsOutUnit.h"

// The contracts of the program's data module; without one the choice is cancelled.
class TOutInvoiceContractPicker : public IOutInvoiceContractPicker
{
public:
    qint64 GetContractOutID(qint64 Current, qint64 OrgID) override
    {
        return DM ? ::GetContractOutID(*DM, false, Current, OrgID) : Current;
    }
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
