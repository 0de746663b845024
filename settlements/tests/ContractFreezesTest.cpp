/*
 * Checks the rules for freezing a contract, first as plain functions over a TFreezeLimits, then in
 * the dialog that ties a freeze's first date, length and last date together. The check functions
 * return the refusal text, or an empty string when the freeze is allowed, and take what is already
 * used as an argument, so no database is needed.
 */
#include "settlements/ContractFreezeDialog.h"
#include "settlements/ContractFreezes.h"
#include "settlements/ContractsControls.h"

#include <QDateEdit>
#include <QSpinBox>
#include <gtest/gtest.h>

namespace {

// Builds limits in a fixed argument order. For the maxima -1 means unlimited, while 0 is a real
// limit; for the minima 0 means none.
TFreezeLimits limits(int maxCount, int maxDays, int minDays, int typeMax, int typeMin)
{
    TFreezeLimits l;
    l.maxCountSleep = maxCount;
    l.maxDaysSleep = maxDays;
    l.minDaysSleep = minDays;
    l.typeMaxSleepDays = typeMax;
    l.typeMinSleepDays = typeMin;
    return l;
}

TEST(ContractFreezes, CountLimit)
{
    const QString refused =
        QStringLiteral("Достигнуто максимальное количество заморозок для данного контракта (согласно общим настройкам)");
    // A maximum of 0 forbids even the first freeze.
    EXPECT_EQ(CheckFreezeCount(limits(0, -1, 0, -1, 0), 0), refused);
    EXPECT_EQ(CheckFreezeCount(limits(2, -1, 0, -1, 0), 1), QString());
    EXPECT_EQ(CheckFreezeCount(limits(2, -1, 0, -1, 0), 2), refused);
    EXPECT_EQ(CheckFreezeCount(limits(-1, -1, 0, -1, 0), 100), QString());
}

TEST(ContractFreezes, DayLimits)
{
    const QDate date(2026, 3, 2);
    const QString typeMax = QStringLiteral("Превышено максимально количество дней заморозки для данного типа договоров. "
                                           "Допустимо не более ");
    const QString allMax = QStringLiteral("Превышено общее максимальное количество дней заморозки. Допустимо не более ");
    const QString typeMin =
        QStringLiteral("Минимальное количество дней заморозки для данного типа договоров меньше допустимого  ");
    const QString allMin = QStringLiteral("Минимальное количество дней заморозки меньше допустимого. Допустимо не менее ");
    // daysSleep is what earlier freezes have used, and the maximum refusals quote what remains: 30
    // - 20 = 10 for the type, 25 - 20 = 5 for the shared limit. The minimum refusals quote the
    // limit itself. A type minimum replaces the shared one even when it is lower, so 7 days pass
    // against 7 despite a shared 10.
    const struct {
        TFreezeLimits l;
        int daysSleep;
        QDate date;
        int days;
        QString refusal;
    } cases[] = {
        {limits(-1, -1, 0, -1, 0), 0, QDate(), 5, QStringLiteral("Необходимо указать дату")},
        {limits(-1, -1, 0, -1, 0), 0, date, 0, QStringLiteral("Необходимо указать срок заморозки")},
        {limits(-1, -1, 0, 30, 0), 20, date, 11, typeMax + QStringLiteral("10")},
        {limits(-1, -1, 0, 30, 0), 20, date, 10, QString()},
        // With a type maximum the shared maximum is not consulted.
        {limits(-1, 5, 0, 30, 0), 20, date, 10, QString()},
        {limits(-1, 25, 0, -1, 0), 20, date, 6, allMax + QStringLiteral("5")},
        {limits(-1, 25, 0, -1, 0), 20, date, 5, QString()},
        {limits(-1, -1, 3, -1, 7), 0, date, 6, typeMin + QStringLiteral("7")},
        {limits(-1, -1, 3, -1, 0), 0, date, 2, allMin + QStringLiteral("3")},
        {limits(-1, -1, 3, -1, 0), 0, date, 3, QString()},
        {limits(-1, -1, 10, -1, 7), 0, date, 7, QString()},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckFreeze(c.l, c.daysSleep, c.date, c.days), c.refusal) << c.days;
}

TEST(ContractFreezes, DialogDaysFollowTheLastDate)
{
    TEditOutOrgsSleepForm dialog;
    SetContractDate(dialog.EditDAte, QDate(2026, 3, 2));
    dialog.EditDays->setValue(10);
    // The first day counts as a freeze day, so 10 days from 2 March end on 11 March, not 12.
    EXPECT_EQ(ContractDate(dialog.EditMaxDate), QDate(2026, 3, 11));
    SetContractDate(dialog.EditMaxDate, QDate(2026, 3, 5));
    EXPECT_EQ(dialog.EditDays->value(), 4);
    // Changing the last date updates the days, which in turn drive the last date; it must settle
    // on the date that was entered.
    EXPECT_EQ(ContractDate(dialog.EditMaxDate), QDate(2026, 3, 5));
    EXPECT_EQ(FreezeDays(QDate(2026, 3, 2), QDate(2026, 3, 1)), 0);
}

} // namespace
