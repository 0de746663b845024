/*
 * Supplies the rules, day arithmetic and SQL for freezing a contract. The checks are pure
 * functions that return a warning text or an empty string, and the write functions do not call
 * them, so a caller must check before it adds a freeze.
 */
#include "settlements/ContractFreezes.h"

#include "datamodule/DBMainUnit.h"
#include "core/Variants.h"
#include "dbkit/kmFib.h"
#include "shell/MyDBIniUnit.h"

TFreezeLimits TFreezeLimits::FromSharedSettings(TDM& Dm)
{
    TMyDBIniFile ini(nullptr, *Dm.Ini());
    // The type limits keep their "none" defaults, so the caller has to fill them in before
    // CheckFreeze can apply them.
    TFreezeLimits l;
    l.maxCountSleep = ini.GetOutOrgsContractsMaxCountSleep();
    l.maxDaysSleep = ini.GetOutOrgsContractsMaxDaysSleep();
    l.minDaysSleep = ini.GetOutOrgsContractsMinDaysSleep();
    return l;
}

QString CheckFreezeCount(const TFreezeLimits& Limits, int Count)
{
    // Count is the number of existing freezes: with a limit of 2, counts 0 and 1 pass and 2 is
    // refused. A limit of 0 allows none.
    if (Limits.maxCountSleep >= 0 && Count >= Limits.maxCountSleep)
        return QStringLiteral("Достигнуто максимальное количество заморозок для данного контракта (согласно общим настройкам)");
    return QString();
}

QString CheckFreeze(const TFreezeLimits& l, int DaysSleep, QDate Date, int Days)
{
    if (!Date.isValid())
        return QStringLiteral("Необходимо указать дату");
    if (Days <= 0)
        return QStringLiteral("Необходимо указать срок заморозки");
    // A type maximum replaces the shared one, even when it is larger; 0 is a real limit that
    // refuses every freeze. With a maximum of 30 and 25 days used, 6 more make 31 and are refused,
    // and the message offers 5.
    if (l.typeMaxSleepDays < 0) {
        if (l.maxDaysSleep >= 0 && DaysSleep + Days > l.maxDaysSleep)
            return QStringLiteral("Превышено общее максимальное количество дней заморозки. Допустимо не более ")
                   + QString::number(l.maxDaysSleep - DaysSleep);
    } else if (DaysSleep + Days > l.typeMaxSleepDays) {
        return QStringLiteral("Превышено максимально количество дней заморозки для данного типа договоров. Допустимо не более ")
               + QString::number(l.typeMaxSleepDays - DaysSleep);
    }
    // For the minimum, unlike the maximum, a type value of 0 means unset and falls back to the
    // shared setting.
    if (l.typeMinSleepDays < 1) {
        if (l.minDaysSleep > 0 && Days < l.minDaysSleep)
            return QStringLiteral("Минимальное количество дней заморозки меньше допустимого. Допустимо не менее ")
                   + QString::number(l.minDaysSleep);
    } else if (Days < l.typeMinSleepDays) {
        return QStringLiteral("Минимальное количество дней заморозки для данного типа договоров меньше допустимого  ")
               + QString::number(l.typeMinSleepDays);
    }
    return QString();
}

QDate FreezeLastDate(QDate Date, int Days)
{
    // The first day counts as frozen, so one day ends on Date itself and 14 days from 10 May end
    // on 23 May.
    return Date.addDays(Days - 1);
}

int FreezeDays(QDate Date, QDate Last)
{
    // The inverse of FreezeLastDate: 10 to 23 May is a difference of 13, hence 14 days. daysTo
    // gives 0 for an invalid date, which would come out as 1, so callers test validity first.
    const qint64 days = Date.daysTo(Last);
    return days < 0 ? 0 : int(days + 1);
}

qint64 AddContractFreeze(TFbDatabase* db, qint64 idContract, QDate Date, int Days)
{
    // The id goes in as null, so the statement adds a row instead of updating a known one, and
    // returning hands back the id that row received.
    return FibExecSQL(QStringLiteral("update or insert into out_orgs_contracts_sleep (id,id_out_orgs_contracts,date_start,days) "
                                     "values (:id,:id_out_orgs_contracts,:date_start,:days) matching(id) returning (ID)"),
                      QVariantList{VarNull(), idContract, Date, Days}, db)
        .toLongLong();
}

void DeleteContractFreeze(TFbDatabase* db, qint64 id)
{
    FibExecSQL(QStringLiteral("delete from out_orgs_contracts_sleep where id = :id"), QVariantList{id}, db);
}
