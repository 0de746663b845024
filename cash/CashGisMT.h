// The permissive-mode check of a check's marks at sale. The marking library, above the cash desk,
// does the work and registers it (TRegistration<ICashGisMTChecks>); closing a check and the
// scanner call CashCheckGisMTMarks.
#ifndef CASH_CASHGISMT_H
#define CASH_CASHGISMT_H

#include <QList>

class TDataSet;
class TMyWait;
struct TCashNotice;

class ICashGisMTChecks
{
public:
    virtual ~ICashGisMTChecks() = default;
    // Checks the unchecked marks of a check's rows (or the current row's mark) sold from Storage and
    // stores the answers in the rows; false: the sale must stop. Wait: the wait window that tells
    // the steps (nullptr: one of its own). Its notices go into Notices when given (CashTell).
    // Never throws.
    virtual bool CheckGisMTMarks(TDataSet& Rows, qint64 Storage, TMyWait* Wait, bool OnlyCurrentRecord,
                                 QList<TCashNotice>* Notices) = 0;
};

// The registered check; true (nothing asked) while none is registered.
bool CashCheckGisMTMarks(TDataSet& Rows, qint64 Storage, TMyWait* Wait, bool OnlyCurrentRecord,
                         QList<TCashNotice>* Notices = nullptr);

#endif // CASH_CASHGISMT_H
