// Rows inserted with ids taken ahead: the ids are those the table's own trigger gives, in turn with
// rows that the trigger numbers, and the values arrive as a plain insert stores them.
#include "dbkit/FbQuery.h"
#include "dbkit/FbTransaction.h"
#include "dbkit/kmFib.h"
#include "exchange/BDEPacketConnection.h"
#include "exchange/BDEPacketRowInserter.h"
#include "testkit/TempDatabase.h"

#include <gtest/gtest.h>

// Alternates rows numbered by the trigger with rows numbered by the inserter in one transaction,
// so a gap or a clash between the two ways of numbering shows up as a wrong difference.
TEST(BDEPacketRowInserter, IdsFollowTheTriggersOwnNumberingAndValuesAreStored)
{
    TempDatabase t;
    // With number 3 and stride 100, ids end in 03 and follow each other by 100: if the first is
    // 103, the next three are 203, 303 and 403.
    FibExecSQL(QStringLiteral("update db_vars set stid = 3, cnt_storages = 100"), {}, &t.db());
    TFbTransaction tr(&t.db());
    tr.setParams(true, false, true);
    TFbTransactionScope scope(tr);
    auto byTrigger = [&] {
        TFbQuery q(&tr);
        q.setSQL(QStringLiteral("insert into out_invoices_rows (quantity) values (1) returning id"));
        q.execute();
        return q.value(0).toLongLong();
    };
    // The inserter is built before the first trigger row is added, so the expected ids also show
    // that numbers are taken at Insert and not at construction.
    TPacketRowInserter inserter(tr, QStringLiteral("out_invoices_rows"),
                                {QStringLiteral("ID_GOODS"), QStringLiteral("QUANTITY"), QStringLiteral("PRICE"),
                                 QStringLiteral("COMMENTS")},
                                ReadPacketIdMap(tr));
    const qint64 first = byTrigger();
    const std::vector<qint64> ids =
        inserter.Insert({{QVariant(), 5, 12.5, QStringLiteral("первая")}, {7, QVariant(), QVariant(), QVariant()}});
    const qint64 last = byTrigger();
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(first % 100, 3);
    EXPECT_EQ(ids[0], first + 100);
    EXPECT_EQ(ids[1], first + 200);
    EXPECT_EQ(last, first + 300);
    // An empty batch is allowed and returns no ids.
    EXPECT_TRUE(inserter.Insert({}).empty());

    TFbQuery q(&tr);
    q.setSQL(QStringLiteral("select id, id_goods, quantity, price, comments, stid from out_invoices_rows "
                            "where id in (?, ?) order by id"));
    q.setParam(0, ids[0]);
    q.setParam(1, ids[1]);
    q.execute();
    ASSERT_FALSE(q.eof());
    EXPECT_TRUE(q.isNull(1));
    EXPECT_EQ(q.value(2).toLongLong(), 5);
    EXPECT_DOUBLE_EQ(q.value(3).toDouble(), 12.5);
    EXPECT_EQ(q.value(4).toString(), QStringLiteral("первая"));
    // STID is not among the inserter's fields, yet the row carries the 3 set in db_vars.
    EXPECT_EQ(q.value(5).toInt(), 3);
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.value(1).toLongLong(), 7);
    EXPECT_TRUE(q.isNull(2));
    EXPECT_FALSE(q.next());
}
