// The revenue plan's header without its dialog: stored, read back and changed in place.
#include "journals/GoodsOutPlan.h"
#include "journals/tests/SalesStatementFixture.h"

using GoodsOutPlanTest = SalesStatementTest;

// An ID of 0 asks for a new row and the call gives back the id it got; a nonzero ID rewrites that
// row and gives the same id back.
TEST_F(GoodsOutPlanTest, HeaderStoredNewThenChangedUnderItsId)
{
    // An id with no row reads as an empty optional, not as a header of zeros.
    EXPECT_FALSE(ReadGoodsOutPlanHeader(*dm, 999).has_value());

    const qint64 id = StoreGoodsOutPlanHeader(*dm, {0, QDate(2024, 3, 1), 2, 21});
    ASSERT_NE(id, 0);
    std::optional<TGoodsOutPlanHeader> h = ReadGoodsOutPlanHeader(*dm, id);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->ID, id);
    EXPECT_EQ(h->DateStart, QDate(2024, 3, 1));
    EXPECT_EQ(h->Months, 2);
    EXPECT_EQ(h->OrgID, 21);

    EXPECT_EQ(StoreGoodsOutPlanHeader(*dm, {id, QDate(2024, 4, 1), 3, 22}), id);
    // The count tells a change in place from a second insert.
    EXPECT_EQ(value(QStringLiteral("select count(*) from goods_out_plan_headers")).toInt(), 1);
    h = ReadGoodsOutPlanHeader(*dm, id);
    ASSERT_TRUE(h.has_value());
    EXPECT_EQ(h->DateStart, QDate(2024, 4, 1));
    EXPECT_EQ(h->Months, 3);
    EXPECT_EQ(h->OrgID, 22);
}
