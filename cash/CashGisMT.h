// The permissive-mode check of a check's marks at sale. The marking library, above the cash desk,
// does the work and registers it (TRegistration<ICashGisMTChecks>); closing a check and the
// scanner call CashCheckGisMTMarks.
#ifndef CASH_CASHGISMT_H
#define CASH_CASHGISMT_H

#include <QString>

class TCashForm;

class ICashGisMTChecks
{
public:
    virtual ~ICashGisMTChecks() = default;
    // Checks the unchecked marks of the check (or the current row's mark) and stores the answers
    // in the rows; false: the sale must stop. Never throws.
    virtual bool CheckGisMTMarks(TCashForm& Form, bool OnlyCurrentRecord) = 0;
};

// The registered check; true (nothing asked) while none is registered.
bool CashCheckGisMTMarks(TCashForm& Form, bool OnlyCurrentRecord);

// One line of the check-closing log "savecashlog.log" (10,000,000 bytes at most).
void CashStepLogAdd(const QString& Text);

#endif // CASH_CASHGISMT_H
