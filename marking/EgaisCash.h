// The EGAIS retail cheque of a cash check through the transport module (ICashEgaisCheques): the
// check rows become the cheque's rows (price, marks, barcode, volume). The program holds one
// TEgaisCashRegistration.
#ifndef MARKING_EGAISCASH_H
#define MARKING_EGAISCASH_H

#include "cash/CashEgais.h"
#include "core/ScopedValue.h"

class TEgaisCashCheques : public ICashEgaisCheques
{
public:
    bool SendCheque(TDataSet* Rows, bool IsReturn, qint64 Storage, TCashEgaisCheque& Cheque) override;
};

class TEgaisCashRegistration
{
public:
    TEgaisCashRegistration() = default;
    TEgaisCashRegistration(const TEgaisCashRegistration&) = delete;
    TEgaisCashRegistration& operator=(const TEgaisCashRegistration&) = delete;

private:
    TEgaisCashCheques m_cheques;
    TRegistration<ICashEgaisCheques> m_registration{&m_cheques};
};

#endif // MARKING_EGAISCASH_H
