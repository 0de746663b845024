/*
 * Passes the mark check to the registered implementation, and lets the sale proceed when there is
 * none.
 */
#include "cash/CashGisMT.h"

#include "core/ScopedValue.h"

bool CashCheckGisMTMarks(TDataSet& Rows, qint64 Storage, TMyWait* Wait, bool OnlyCurrentRecord,
                         QList<TCashNotice>* Notices)
{
    ICashGisMTChecks* checks = Registered<ICashGisMTChecks>();
    return !checks || checks->CheckGisMTMarks(Rows, Storage, Wait, OnlyCurrentRecord, Notices);
}
