#include "cash/CashGisMT.h"

#include "cash/CashDevice.h"
#include "core/ScopedValue.h"
#include "services/LogFileUnit.h"

bool CashCheckGisMTMarks(TCashForm& Form, bool OnlyCurrentRecord)
{
    ICashGisMTChecks* checks = Registered<ICashGisMTChecks>();
    return !checks || checks->CheckGisMTMarks(Form, OnlyCurrentRecord);
}

void CashStepLogAdd(const QString& Text)
{
    SaveCashLogAdd(Text);
}
