// Legacy numbers of exchange packets and the legacy password encoding.
#include "core/Exception.h"
#include "exchange/BDEPacketIds.h"
#include "exchange/r7CreateBDEPacketsUnit.h"

#include <gtest/gtest.h>
#include <limits>

TEST(BDEPacketIds, MapsIdsToLegacyNumbersAndBack)
{
    const TBDEIdMap ids(1000, 7);
    struct Case { qint64 id; qint32 legacy; qint32 group; };
    const Case cases[] = {
        {0, 0, 0},                 // no reference
        {1001, 1, 0},              // the stride drops the storage number
        {12007, 12, 1},            // goods groups: id / N / 10
        {-5001, -5, 0},            // negated ids keep their sign
        {2147483647LL * 1000 + 999, 2147483647, 214748364},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ids.Legacy(c.id), c.legacy) << c.id;
        EXPECT_EQ(ids.LegacyGroup(c.id), c.group) << c.id;
    }
    EXPECT_EQ(ids.Global(0), 0);
    EXPECT_EQ(ids.Global(12), 12007);
    EXPECT_EQ(ids.Global(-3), -2993);
}

TEST(BDEPacketIds, RefusesIdsPastThirtyTwoBitsAndOverflow)
{
    const TBDEIdMap ids(1000, 7);
    // An id whose legacy number would be cut to 32 bits names another record: refused.
    EXPECT_THROW(ids.Legacy(2147483648LL * 1000), Exception);
    EXPECT_THROW(TBDEIdMap::DocId(2147483648LL), Exception);
    EXPECT_THROW(TBDEIdMap::DocId(-2147483649LL), Exception);
    EXPECT_EQ(TBDEIdMap::DocId(2147483647LL), 2147483647);
    EXPECT_THROW(ids.Global(std::numeric_limits<qint64>::max() / 1000 + 1), EIntOverflow);
    EXPECT_THROW(TBDEIdMap(0, 1), Exception);
}

TEST(BDEPacketIds, InvertsPasswordsForTheLegacyProgram)
{
    // Empty: the marker alone.
    EXPECT_EQ(InvertBDEPassword(QByteArray()), QByteArray(BDEPasswordMarker, 2));
    // One byte p: three bytes 255 - p.
    EXPECT_EQ(InvertBDEPassword(QByteArray("\x10", 1)), QByteArray("\xEF\xEF\xEF", 3));
    // The inverted text, then its first and last byte.
    EXPECT_EQ(InvertBDEPassword(QByteArray("ab", 2)), QByteArray("\x9E\x9D\x9E\x9D", 4));
}

TEST(BDEPacketIds, InvoiceIdListsAreSixtyFourBitIntegersOnly)
{
    EXPECT_EQ(ParseBDEInvoiceIds(QStringLiteral(" 1001, 9000000000001 ,3"), QStringLiteral("X")),
              (QList<qint64>{1001, 9000000000001LL, 3}));
    EXPECT_TRUE(ParseBDEInvoiceIds(QStringLiteral("  "), QStringLiteral("X")).isEmpty());
    for (const char* bad : {"1) or (1=1", "1,,2", "1;drop table goods", "0x10", "1 2", "99999999999999999999"})
        EXPECT_THROW(ParseBDEInvoiceIds(QString::fromLatin1(bad), QStringLiteral("X")), ExceptionCreateBDEPacket) << bad;
}
