/*
 * Checks that a text list of group IDs turns into checks in the goods group tree and back, and
 * that the SQL condition built from those checks finds the right goods. SetUp stores groups and
 * goods that can be told apart by link or by code. The tests then drive a form through
 * SetCheckedIDs and read CheckedIDs or CheckedSQL, and found runs the condition against the goods
 * table.
 */
#include "dbkit/IDArrayUnit.h"
#include "refbooks/SelectGoodsGroupsUnit.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "refbooks/tests/RefDMTest.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

class SelectGoodsGroupsTest : public RefDMTest
{
protected:
    void SetUp() override
    {
        ConnectDM({"GOODS_GROUPS_REF", "GOODS", "GOODS_GROUPS", "GOODS_GROUPS_CAT"});
        exec(QStringLiteral("insert into goods_groups_cat (id, name) values (7, 'Категория')"));
        // 102 groups of the category, so that 101 checked still leave one out.
        exec(QStringLiteral("execute block as declare i int = 1; begin while (i <= 102) do begin "
                            "insert into goods_groups (id, name, id_goods_groups_cat) values (:i, 'Группа ' || :i, 7); "
                            "i = i + 1; end end"));
        // Group 200 has a code and no category. Goods item 2 has no link to any group and can be
        // found only because its code 05001 begins with 05; items 1 and 3 are linked to groups 101
        // and 102.
        exec(QStringLiteral("insert into goods_groups (id, name, code) values (200, 'Кодовая', '05')"));
        exec(QStringLiteral("insert into goods (id, name, code) values (1, 'В группе 101', '01001')"));
        exec(QStringLiteral("insert into goods (id, name, code) values (2, 'По коду', '05001')"));
        exec(QStringLiteral("insert into goods (id, name, code) values (3, 'В группе 102', '01002')"));
        exec(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (1, 101)"));
        exec(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (3, 102)"));
    }
    // The goods the condition finds, read in a transaction that wrote nothing into TEMP_IDS.
    static QString found(const QString& sql)
    {
        // Joins the IDs with commas in ascending order. Over no rows list gives null, which
        // becomes an empty string, so "nothing found" compares equal to QString().
        return value(QStringLiteral("select list(id) from (select g.id from goods g where ") + sql +
                     QStringLiteral(" order by g.id)"))
            .toString();
    }
};

TEST_F(SelectGoodsGroupsTest, TheIdListOpensTheTree)
{
    TSelectGoodsGroupsForm form;
    form.SetCheckedIDs(QString());
    EXPECT_TRUE(form.CheckedIDs().isEmpty());
    // Both the semicolon and the comma separate, the blank is ignored and "x" is dropped, which
    // leaves 3, 5 and 200.
    form.SetCheckedIDs(QStringLiteral("3; 5,200,x"));
    QStringList ids = form.CheckedIDs().split(u',');
    // Sorted so that the order of the tree does not matter. It is a text sort, hence "200" before
    // "3".
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QStringList{QStringLiteral("200"), QStringLiteral("3"), QStringLiteral("5")}));
    // A new list replaces the checks.
    form.SetCheckedIDs(QStringLiteral("7"));
    EXPECT_EQ(form.CheckedIDs(), QStringLiteral("7"));
}

TEST_F(SelectGoodsGroupsTest, MoreThanAHundredGroupsAreFoundWithoutTempIds)
{
    TSelectGoodsGroupsForm form;
    QStringList many;
    // Checks 1 to 101 and leaves 102 out, so goods item 1 must be found and item 3 must not.
    for (int id = 1; id <= 101; ++id)
        many << QString::number(id);
    form.SetCheckedIDs(many.join(u','));
    const QString sql = form.CheckedSQL(QStringLiteral("g.id"), QStringLiteral("g.code"));
    EXPECT_FALSE(sql.contains(QStringLiteral("temp_ids"), Qt::CaseInsensitive)) << sql.toStdString();
    EXPECT_EQ(found(sql), QStringLiteral("1"));
    // The same groups through TEMP_IDS find nothing where nobody wrote them.
    TIDArray arrays;
    form.Helper->GenCheckedArrays(&arrays);
    EXPECT_EQ(found(TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(QStringLiteral("g.id"), QStringLiteral("g.code"),
                                                                       arrays, false)),
              QString());

    // A code group finds by the code; checks in two categories must both hold.
    form.SetCheckedIDs(QStringLiteral("200"));
    EXPECT_EQ(found(form.CheckedSQL(QStringLiteral("g.id"), QStringLiteral("g.code"))), QStringLiteral("2"));
    // Group 200 alone finds item 2 and group 102 holds item 3. No item satisfies both, so the
    // result is empty.
    form.SetCheckedIDs(QStringLiteral("200,102"));
    EXPECT_EQ(found(form.CheckedSQL(QStringLiteral("g.id"), QStringLiteral("g.code"))), QString());
}

} // namespace
