#include "core/Exception.h"
#include "platform/dataset/DBValues.h"

#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <limits>

// Stored milliseconds of dates: the platform's day zero, both directions, and the dates whose
// milliseconds 64 bits cannot hold (a Julian day of the invalid date is the smallest 64-bit value).
TEST(DBValues, DatesBeyondStoredMillisecondsAreRefused)
{
    EXPECT_EQ(DateToStoredMs(QDate(1899, 12, 30)), 0);
    EXPECT_EQ(DateToStoredMs(QDate(1899, 12, 29)), -MSecsPerDay);
    EXPECT_EQ(StoredMsToDate(DateToStoredMs(QDate(9999, 12, 31))), QDate(9999, 12, 31));
    const qint64 lastDay = std::numeric_limits<qint64>::max() / MSecsPerDay - 1;
    const QDate last = QDate(1899, 12, 30).addDays(lastDay);
    EXPECT_EQ(DateToStoredMs(last), lastDay * MSecsPerDay);
    EXPECT_EQ(DateTimeToStoredMs(QDateTime(last, QTime(23, 59, 59, 999))), lastDay * MSecsPerDay + MSecsPerDay - 1);
    EXPECT_EQ(DateToStoredMs(QDate(1899, 12, 30).addDays(-lastDay)), -lastDay * MSecsPerDay);
    for (const QDate& d : {QDate(), last.addDays(1), QDate(1899, 12, 30).addDays(-lastDay - 1),
                           QDate::fromJulianDay(700000000000)}) {
        try {
            DateToStoredMs(d);
            ADD_FAILURE() << d.toJulianDay();
        } catch (const Exception& e) {
            EXPECT_EQ(e.message(), QStringLiteral("Недопустимая дата"));
        }
    }
}
