// Freezes of a client contract: the limits a new freeze must keep (the contract type's and the
// shared settings'), the day arithmetic of the freeze dialog, and the writes.
#ifndef SETTLEMENTS_CONTRACTFREEZES_H
#define SETTLEMENTS_CONTRACTFREEZES_H

#include <QDate>
#include <QString>

class TDM;
class TFbDatabase;

struct TFreezeLimits
{
    int maxCountSleep = -1;   // "max_count_sleep1": most freezes of a contract, -1 none
    int maxDaysSleep = -1;    // "max_days_sleep1": total days when the type has no maximum, -1 none
    int minDaysSleep = 0;     // "min_days_sleep1": smallest freeze when the type has none, 0 none
    int typeMaxSleepDays = -1;  // the type's MAX_SLEEP_DAYS, -1 for null
    int typeMinSleepDays = 0;   // the type's MIN_SLEEP_DAYS, 0 for null

    // From the shared settings of the connected data module (the type's limits left alone).
    static TFreezeLimits FromSharedSettings(TDM& Dm);
};

// The warning refusing another freeze of a contract with Count freezes, empty when one may be added.
QString CheckFreezeCount(const TFreezeLimits& Limits, int Count);
// The warning refusing a freeze of Days days from Date after DaysSleep frozen days, empty when valid.
QString CheckFreeze(const TFreezeLimits& Limits, int DaysSleep, QDate Date, int Days);
// The freeze dialog: the last frozen day of Days days from Date, and the days from Date to Last.
QDate FreezeLastDate(QDate Date, int Days);
int FreezeDays(QDate Date, QDate Last);

// Writes a new freeze; its id.
qint64 AddContractFreeze(TFbDatabase* db, qint64 idContract, QDate Date, int Days);
void DeleteContractFreeze(TFbDatabase* db, qint64 id);

#endif // SETTLEMENTS_CONTRACTFREEZES_H
