// The permissive-mode check of a check's marks at sale. The marking library, above the cash desk,
// does the work and registers it (TRegistration<ICashGisMTChecks>); closing a check and the
// scanner call CashCheckGisMTMarks.
#ifndef CASH_CASHGISMT_H
#define CASH_CASHGISMT_H

#include <QList>

class TCashForm;
struct TCashNotice;

class ICashGisMTChecks
{
public:
    virtual ~ICashGisMTChecks() = default;
    // Checks the unchecked marks of the check (or the current row's mark) and stores the answers
    // in the rows; false: the sale must stop. Its notices go into Notices when given (CashTell).
    // Never throws.
    virtual bool CheckGisMTMarks(TCashForm& Form, bool OnlyCurrentRecord, QList<TCashNotice>* Notices) = 0;
};

// The registered check; true (nothing asked) while none is registered.
bool CashCheckGisMTMarks(TCashForm& Form, bool OnlyCurrentRecord, QList<TCashNotice>* Notices = nullptr);

#endif // CASH_CASHGISMT_H
