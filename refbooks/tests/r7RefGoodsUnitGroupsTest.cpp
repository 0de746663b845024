/*
 * Checks AddGoodsToGroup against seeded goods and groups, reading the outcome back with SQL. The
 * group's own row decides what must happen: a group with a category gets link rows in
 * goods_groups_ref, one with just a code gives its goods new codes, and one with neither is
 * refused with a message. The seeded codes and links are chosen so that duplicates and wrong
 * numbering show up in the counts and codes.
 */
#include "refbooks/r7RefGoodsUnitGroups.h"

#include "core/kmVariants.h"
#include "refbooks/tests/RefDMTest.h"

#include <gtest/gtest.h>

class GoodsToGroupTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"GOODS_GROUPS_REF", "GOODS_GROUPS", "GOODS_GROUPS_CAT", "GOODS"});
        exec("insert into goods_groups_cat(id, name) values (1, 'Вид')");
        exec("insert into goods_groups(id, name, id_goods_groups_cat) values (50, 'Витамины', 1)");
        exec("insert into goods_groups(id, name, code) values (60, 'Аптека', '0102')");
        exec("insert into goods(id, name, code) values (1, 'Первый', '0001')");
        // Number 7 under 0102 is already taken, so the next code handed out must end in 8.
        exec("insert into goods(id, name, code) values (2, 'Второй', '01020000000007')");
        exec("insert into goods(id, name, code) values (3, 'Третий', null)");
        // Also starts with 0102 but is a short code, so it must not influence the numbering.
        exec("insert into goods(id, name, code) values (4, 'Подгруппа', '010201')");
        exec("insert into goods_groups_ref(id_goods, id_goods_groups) values (1, 50)");
    }
    static QString code(qint64 id) { return AsString(value("select code from goods where id = ?", {id})); }
};

TEST_F(GoodsToGroupTest, ACategorisedGroupGetsOneLinkPerGoods)
{
    // Goods 1 is linked by SetUp and goods 2 is added twice, so three links prove that repeats add
    // nothing.
    AddGoodsToGroup(*dm, {1, 2, 3}, 50);
    AddGoodsToGroup(*dm, {2}, 50);
    EXPECT_EQ(3, AsInteger(value("select count(*) from goods_groups_ref where id_goods_groups = 50")));
    EXPECT_EQ(1, AsInteger(value("select count(*) from goods_groups_ref where id_goods = 2")));
    EXPECT_EQ(QStringLiteral("0001"), code(1));  // the code is never touched, least of all by the group's id
    EXPECT_EQ(QString(), code(3));
}

TEST_F(GoodsToGroupTest, ACodeGroupGivesTheNextFreeCodesUnderItsCode)
{
    // Codes follow the order of the list: 1 takes 8, 3 takes 9.
    AddGoodsToGroup(*dm, {1, 3, 2}, 60);
    EXPECT_EQ(QStringLiteral("01020000000008"), code(1));
    EXPECT_EQ(QStringLiteral("01020000000009"), code(3));
    EXPECT_EQ(QStringLiteral("01020000000007"), code(2));  // already under the code
    EXPECT_EQ(1, AsInteger(value("select count(*) from goods_groups_ref where id_goods = 1")));  // links kept
    EXPECT_EQ(0, AsInteger(value("select count(*) from goods_groups_ref where id_goods_groups = 60")));

    // Goods 4 keeps 010201, so numbering must start at 1 despite it.
    exec("update goods set code = null where id <> 4");
    AddGoodsToGroup(*dm, {1}, 60);
    EXPECT_EQ(QStringLiteral("01020000000001"), code(1));  // the first under an empty group
}

TEST_F(GoodsToGroupTest, NothingIsWrittenForAGroupThatCannotTakeGoods)
{
    exec("insert into goods_groups(id, name, code) values (61, 'Без кода', null)");
    EXPECT_EQ(QStringLiteral("У товарной группы не указан код"), message([&] { AddGoodsToGroup(*dm, {1}, 61); }));
    EXPECT_EQ(QStringLiteral("Не найдена товарная группа с ID = 99"), message([&] { AddGoodsToGroup(*dm, {1}, 99); }));
    EXPECT_EQ(QStringLiteral("0001"), code(1));
}
