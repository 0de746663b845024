#include "cash/CashGisMT.h"

#include "core/ScopedValue.h"

bool CashCheckGisMTMarks(TCashForm& Form, bool OnlyCurrentRecord, QList<TCashNotice>* Notices)
{
    ICashGisMTChecks* checks = Registered<ICashGisMTChecks>();
    return !checks || checks->CheckGisMTMarks(Form, OnlyCurrentRecord, Notices);
}
