/*
 * Checks the rules and bulk operations behind goods groups against a real database: which groups
 * may be saved, how a mark-up row is copied to storages, how goods take rates from their groups,
 * and how attributes are changed for the goods of chosen groups. A trigger installed by the
 * fixture records updates of goods, so the tests can tell an untouched row from one rewritten with
 * the same value. A scripted progress object stops an operation at a chosen poll, to show what is
 * kept and what is undone. The bulk attribute tests add their own goods and build the group
 * condition together with the id array that the run also needs.
 */
#include "core/Progress.h"
#include "core/Variants.h"
#include "dbkit/IDArrayUnit.h"
#include "refbooks/R7RefElementGoodsGroupsUnit.h"
#include "refbooks/r7EditGoodsGroupsUnit.h"
#include "refbooks/r7RefGoodsGroupsOps.h"
#include "refbooks/r7TreeViewHelpers.h"
#include "refbooks/tests/RefDMTest.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <gtest/gtest.h>

namespace {

// Asks to stop once it has been polled Polls times.
class TStopAfter : public IProgress
{
public:
    // The argument is the number of polls that are let through: 0 stops at the first poll, and a
    // large number serves to collect the progress texts without stopping.
    explicit TStopAfter(int Polls) : FPolls(Polls) {}
    void setMax(qint64) override {}
    void setPosition(qint64) override {}
    void setText(const QString& text, const QString&) override { Texts << text; }
    // The counter is compared before it is lowered. Starting from 2, the polls see 2, 1 and 0, so
    // the first two let the work go on and the third stops it.
    bool stopRequested() override { return FPolls-- <= 0; }
    QStringList Texts;

private:
    int FPolls;
};

class GoodsGroupsTest : public RefDMTest
{
protected:
    // The derived fixture calls this first and then adds its own rows, so the tables are already
    // emptied and the storages 10 to 12 present by then.
    void SetUp() override
    {
        ConnectDM({"GOODS_GROUPS_ATTRIBS", "GOODS_GROUPS_REF", "GOODS_ATTRIBUTES", "GOODS", "GOODS_GROUPS",
                   "GOODS_GROUPS_CAT", "ORGS", "TEMP_IDS"});
        // Counts the updates of each goods item.
        if (value(QStringLiteral("select count(*) from rdb$relations where rdb$relation_name = 'TEST_GOODS_UPD'")).toInt() == 0) {
            // The table and its trigger stay in the database after a test, so they are created
            // once; creating them again would fail.
            exec(QStringLiteral("create table TEST_GOODS_UPD (ID_GOODS bigint)"));
            // The trigger fires for each updated row even when no value changes, which is what
            // lets a count of zero prove that the row was left alone.
            exec(QStringLiteral("create trigger TEST_GOODS_UPD_AU for GOODS after update as begin "
                                "insert into TEST_GOODS_UPD (ID_GOODS) values (new.ID); end"));
        }
        // This table is not in the list given to ConnectDM, so the counts of an earlier test have
        // to be removed here.
        exec(QStringLiteral("delete from TEST_GOODS_UPD"));
        for (const auto& [id, name] : {std::pair{10, "Склад 1"}, {11, "Склад 2"}, {12, "Склад 3"}})
            exec(QStringLiteral("insert into orgs (id, name, is_storage) values (?, ?, 1)"), {id, QString::fromUtf8(name)});
    }
    // A rate left at its default is null, meaning the group sets no rate, which differs from a
    // rate of zero. A null category together with a code makes a code group.
    static void group(qint64 id, const QVariant& cat, const QVariant& code, const QVariant& nds = VarNull(),
                      const QVariant& maxPercent = VarNull())
    {
        exec(QStringLiteral("insert into goods_groups (id, name, id_goods_groups_cat, code, nds, max_percent) "
                            "values (?, ?, ?, ?, ?, ?)"),
             {id, QStringLiteral("Группа ") + QString::number(id), cat, code, nds, maxPercent});
    }
    // Rates default to zero here, unlike those of a group, so a goods item made without them
    // differs from a group that has a rate.
    static void goods(qint64 id, const QString& code, const QVariant& nds = 0, const QVariant& maxPercent = 0)
    {
        exec(QStringLiteral("insert into goods (id, name, code, nds, maxpercent) values (?, ?, ?, ?, ?)"),
             {id, QStringLiteral("Товар ") + QString::number(id), code, nds, maxPercent});
    }
    static void link(qint64 goodsID, qint64 groupID)
    {
        exec(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, ?)"), {goodsID, groupID});
    }
    static int updates(qint64 goodsID)
    {
        return value(QStringLiteral("select count(*) from TEST_GOODS_UPD where id_goods = ?"), {goodsID}).toInt();
    }
};

TEST_F(GoodsGroupsTest, CodeGroupsNeedACodeAndCategoryGroupsNone)
{
    exec(QStringLiteral("insert into goods_groups_cat (id, name) values (7, 'Категория')"));
    struct Case
    {
        qint64 cat;
        const char* code;
        const char* error;  // nullptr: saved
    };
    // The four cases cross both kinds of group with an empty and a filled code; the two mismatched
    // pairs must be refused, each with its own message.
    const Case cases[] = {
        {0, "", "Символьный код для групп без категории (то есть с виртуальной категорией \"кодовая группа\") "
                "должен быть указан"},
        {0, "05", nullptr},
        {7, "05", "Символьный код для групп с указанной категорией должен быть пуст"},
        {7, "", nullptr},
    };
    for (const Case& c : cases) {
        auto* e = CreateRefElement<Tr7RefElementGoodsGroups>(&owner);
        // The category has to be set before the form is filled, because it decides whether the
        // code field is enabled.
        e->SetIDGoodsGroupsCat(c.cat);
        TEditGoodsGroupsForm form;
        e->OnGetValues(&form, true);
        EXPECT_EQ(form.EditCode->isEnabled(), c.cat == 0);
        form.EditName->setText(QStringLiteral("Новая"));
        // Setting text from code works on a disabled field too, which is how the third case gets a
        // code into a category group that a user could not type.
        form.EditCode->setText(QString::fromUtf8(c.code));
        form.EditNDS->setText(QStringLiteral("20"));
        form.EditPerc->setText(QStringLiteral("12,5"));
        // Reading the form and inserting are run together, so the refusal may come from either
        // step.
        const QString error = message([&] {
            e->OnSetValues(&form, true);
            e->Insert();
        });
        if (c.error) {
            EXPECT_EQ(error, QString::fromUtf8(c.error)) << c.cat << c.code;
            continue;
        }
        ASSERT_EQ(error, QStringLiteral("(no error)"));
        const QVariantList row = FIBQueryValues(
            QStringLiteral("select id_goods_groups_cat, code, nds, price_percent, price_percent1, max_percent, "
                           "color from goods_groups where id = ?"),
            {e->IDInt()}, &db());
        // Category 0 exists in the program alone; in the table it must become null.
        EXPECT_EQ(row.at(0), c.cat == 0 ? VarNull() : QVariant(c.cat));
        EXPECT_EQ(row.at(1).toString(), QString::fromUtf8(c.code));
        EXPECT_EQ(row.at(2).toInt(), 20);
        EXPECT_DOUBLE_EQ(row.at(3).toDouble(), 12.5);
        // These are the second percentage, the maximum percentage and the colour: fields the test
        // left blank must be stored as null.
        for (int i = 4; i < 7; ++i)
            EXPECT_TRUE(VarIsNull(row.at(i))) << i;
    }
}

TEST_F(GoodsGroupsTest, OnlyOneMarkingSystemPerGroup)
{
    struct Case
    {
        bool mdlp, egais, beer, gis;
        bool saved;
    };
    // MDLP with a GIS MT group, and both EGAIS marks together, are refused; one system alone, or
    // none, is saved.
    const Case cases[] = {
        {true, false, false, true, false}, {true, false, false, false, true}, {false, false, false, true, true},
        {false, true, true, false, false}, {false, false, false, false, true},
    };
    for (const Case& c : cases) {
        TEditGoodsGroupsForm form;
        form.CheckIs_MDLP->setChecked(c.mdlp);
        form.CheckIs_Egais->setChecked(c.egais);
        form.CheckIs_EGAIS_BEER->setChecked(c.beer);
        form.EditGISMT_GROUP_NAME->setCurrentIndex(c.gis ? 2 : 0);
        form.accept();
        // A dialog that was not accepted still has its initial result, which is not Accepted, so
        // the result shows whether the form let the acceptance through.
        EXPECT_EQ(form.result() == QDialog::Accepted, c.saved) << c.mdlp << c.egais << c.beer << c.gis;
    }
    // The chosen name's code is shown and stored; a stored code chooses its name.
    TEditGoodsGroupsForm form;
    form.EditGISMT_GROUP_NAME->setCurrentIndex(2);
    const QString code = form.GisMTGroupCode();
    EXPECT_FALSE(code.isEmpty());
    EXPECT_EQ(form.LabGroupCode->text(), code);
    TEditGoodsGroupsForm again;
    // The code goes back into a new form, which must find the same list position, 2, from the code
    // alone.
    again.SetGisMTGroupCode(code);
    EXPECT_EQ(again.EditGISMT_GROUP_NAME->currentIndex(), 2);
}

TEST_F(GoodsGroupsTest, DuplicateCopiesTheRowAndAStopKeepsNothing)
{
    group(1, VarNull(), QStringLiteral("05"));
    // The two rows differ in every copied value, and storage 11 has second percentages where the
    // source has nulls, so a copy that skipped nulls would leave 31 and 4 behind.
    for (const char* row : {"100, 1, 10, 12.5, null, 2, null, 100", "101, 1, 11, 30, 31, 3, 4, 0"})
        exec(QStringLiteral("insert into goods_groups_attribs (id, id_goods_groups, id_storage, price_percent, "
                            "price_percent1, price_percent_discount, price_percent_discount1, max_price) values (") +
             QString::fromLatin1(row) + u')');
    const QString percents = QStringLiteral("price_percent, price_percent1, price_percent_discount, price_percent_discount1");
    QString columns;
    // Each percentage is cast to a fixed scale so that the texts compare exactly, and a null is
    // shown as -1.00; a bare null would turn the whole joined text into null.
    for (const QString& p : percents.split(QStringLiteral(", ")))
        columns += QStringLiteral(" || ':' || coalesce(cast(") + p + QStringLiteral(" as numeric(9,2)), -1)");
    const QString rows = QStringLiteral("select list(id_storage") + columns +
                         QStringLiteral(" || ':' || max_price, ' ') from (select * from goods_groups_attribs where "
                                        "id_goods_groups = 1 order by id_storage)");
    const QString before = value(rows).toString();
    TGoodsGroupsAttribRow source;
    source.IDGoodsGroups = 1;
    source.IDStorage = 10;
    source.PricePercent = 12.5;
    source.PricePercent1 = VarNull();
    source.PricePercentDiscount = 2;
    source.PricePercentDiscount1 = VarNull();
    source.MaxPrice = 100;

    TStopAfter stop(2);  // the second storage is written, then the stop
    EXPECT_FALSE(DuplicateGoodsGroupsAttrib(dm->FibDB(), source, {10, 11, 12}, &stop));
    // The write already made for a storage must be undone by the stop, so the text has to equal
    // the one taken before the run.
    EXPECT_EQ(value(rows).toString(), before);

    // Storage 10 is both the source and a target and must come out unchanged, storage 11 is
    // overwritten, and storage 12 gets a new row. A null progress object is allowed.
    EXPECT_TRUE(DuplicateGoodsGroupsAttrib(dm->FibDB(), source, {10, 11, 12}, nullptr));
    EXPECT_EQ(value(rows).toString(),
              QStringLiteral("10:12.50:-1.00:2.00:-1.00:100.0000 11:12.50:-1.00:2.00:-1.00:100.0000 "
                             "12:12.50:-1.00:2.00:-1.00:100.0000"));
    // The source row and the replaced one keep their ids.
    EXPECT_EQ(value(QStringLiteral("select list(id) from (select id from goods_groups_attribs where id_storage < 12 "
                                   "order by id)"))
                  .toString(),
              QStringLiteral("100,101"));
}

TEST_F(GoodsGroupsTest, CorrectRatesChangesEachGoodsOncePerPass)
{
    // Goods 1 is linked to groups 1 and 2, whose rates differ, so two candidates compete for it;
    // goods 3 is linked to a group whose rates are null, and must keep its zeros.
    group(1, 7, VarNull(), 10, 15.6);
    group(2, 7, VarNull(), 20, 30);
    group(3, 7, VarNull(), VarNull(), VarNull());
    goods(1, QStringLiteral("001"), 0, 0);   // in both groups with rates
    goods(2, QStringLiteral("002"), 20, 30);  // already in line
    goods(3, QStringLiteral("003"), 0, 0);   // in the group without rates
    for (const auto& [g, gg] : {std::pair{1, 1}, {1, 2}, {2, 2}, {3, 3}})
        link(g, gg);
    const TCorrectRatesResult result = CorrectGoodsRates(dm->FibDB(), nullptr);
    // The count is 2 although goods 1 is the one item updated, which corresponds to its two links
    // to groups with differing rates. It must not be read as a number of changed goods.
    EXPECT_EQ(result.NdsRows, 2);
    EXPECT_EQ(result.MaxPercentRows, 2);
    EXPECT_FALSE(result.Stopped);
    EXPECT_EQ(updates(1), 2);  // once per pass
    EXPECT_EQ(updates(2), 0);
    EXPECT_EQ(updates(3), 0);
    const QVariantList g1 = FIBQueryValues(QStringLiteral("select nds, maxpercent from goods where id = 1"), {}, &db());
    // Which of the two groups wins is left open, so either rate passes. The maximum percentage
    // 15.6 arrives in the goods as 16.
    EXPECT_TRUE(g1.at(0).toInt() == 10 || g1.at(0).toInt() == 20) << g1.at(0).toInt();
    EXPECT_TRUE(g1.at(1).toInt() == 16 || g1.at(1).toInt() == 30) << g1.at(1).toInt();

    // A stop ends the run and keeps what the pass did.
    exec(QStringLiteral("update goods set nds = 0, maxpercent = 0"));
    // The first poll already asks to stop, so the VAT pass is the last one reached and the count
    // of the maximum percentage pass stays at 0.
    TStopAfter stop(0);
    const TCorrectRatesResult stopped = CorrectGoodsRates(dm->FibDB(), &stop);
    EXPECT_TRUE(stopped.Stopped);
    EXPECT_EQ(stopped.MaxPercentRows, 0);
}

// Adds goods that reach their groups in different ways, by link or by code, and attribute rows
// that are either common, with a null storage, or owned by one storage. The condition and the id
// array describe the same choice and are handed to the run as a pair.
class GoodsAttrMassTest : public GoodsGroupsTest
{
protected:
    void SetUp() override
    {
        GoodsGroupsTest::SetUp();
        // Goods 1 sits in two chosen groups on purpose: a plain join would meet it twice, and the
        // tests expect it to be counted and changed once.
        group(1, 7, VarNull());                 // category group: goods 1 and 2
        group(3, 7, VarNull());                 // category group: goods 1 again
        group(2, VarNull(), QStringLiteral("05"));  // code group: goods 3 by its code
        goods(1, QStringLiteral("01001"), 10);
        goods(2, QStringLiteral("01002"), 20);
        goods(3, QStringLiteral("05001"), 10);
        goods(4, QStringLiteral("06001"), 10);  // in none
        link(1, 1);
        link(2, 1);
        link(1, 3);
        // Common rows of 1, 3, 4; own rows of 1 at both storages and of 2 at the first.
        const QList<QVariantList> attributes = {{1, VarNull(), 0}, {3, VarNull(), 1}, {4, VarNull(), 0},
                                                {1, 10, 0},        {1, 11, 0},        {2, 10, 1}};
        for (const QVariantList& a : attributes)
            exec(QStringLiteral("insert into goods_attributes (id_goods, id_storage, isrequired, min_lot) values (?, ?, ?, 1)"), a);
        // Checks in two categories must both hold: the category and the code groups are run apart.
        ids.Add(7, QStringLiteral("GGCAT7"), {1, 3});
        condition = TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(QStringLiteral("g.id"), QStringLiteral("g.code"),
                                                                        ids, false);
        codeIds.Add(0, QString(), {}, {QStringLiteral("05")});
        codeCondition = TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(QStringLiteral("g.id"),
                                                                            QStringLiteral("g.code"), codeIds, false);
    }
    // Writes a row as goods@storage:required:minimum lot, with 0 for a common row and -1 for a
    // null lot, so 1@10:0:1 is goods 1 at storage 10, not required, lot 1. The fixed order lets
    // one comparison cover the whole table, including the rows that had to stay as they were.
    static QString attributeRows()
    {
        return value(QStringLiteral(
                         "select list(id_goods || '@' || coalesce(id_storage, 0) || ':' || isrequired || ':' || "
                         "coalesce(min_lot, -1), ' ') from (select * from goods_attributes order by id_goods, "
                         "coalesce(id_storage, 0))"))
            .toString();
    }
    TIDArray ids, codeIds;
    QString condition, codeCondition;
};

TEST_F(GoodsAttrMassTest, WithoutStoragesOnlyTheCommonRowsOfTheGroupsChange)
{
    // Values that are not assigned are left out of the change; here both the required flag and the
    // minimum lot are set.
    TGoodsAttrMassValues values;
    values.IsRequired = 1;
    values.MinLot = 3;
    // Goods 1 (in two groups of the category) once; goods 2 has no common row.
    const TGoodsAttrMassResult r = EditGoodsAttributesMassRun(dm->FibDB(), values, condition, &ids, {}, nullptr);
    EXPECT_EQ(r.Found, 1);
    EXPECT_EQ(r.Changed, 1);
    // Goods 3 of the code group, which has no links; goods 4 is left.
    const TGoodsAttrMassResult byCode =
        EditGoodsAttributesMassRun(dm->FibDB(), values, codeCondition, &codeIds, {}, nullptr);
    EXPECT_EQ(byCode.Found, 1);
    EXPECT_EQ(byCode.Changed, 1);
    // Two common rows changed, those of goods 1 and 3. The rows owned by storages keep their old
    // values, because an empty storage list does not mean all storages.
    EXPECT_EQ(attributeRows(), QStringLiteral("1@0:1:3 1@10:0:1 1@11:0:1 2@10:1:1 3@0:1:3 4@0:0:1"));
}

TEST_F(GoodsAttrMassTest, TwoStoragesChangeTheirOwnRows)
{
    TGoodsAttrMassValues values;
    values.IsRequired = 1;  // alone: the rows already required are not touched
    // Lets 1000 polls pass, far more than two storages should need, so the object serves to record
    // the texts.
    TStopAfter never(1000);
    const TGoodsAttrMassResult r = EditGoodsAttributesMassRun(dm->FibDB(), values, condition, &ids, {10, 11}, &never);
    // The three rows found are those of goods 1 at storages 10 and 11 and of goods 2 at storage
    // 10. The last is already required, which leaves two to change.
    EXPECT_EQ(r.Found, 3);
    EXPECT_EQ(r.Changed, 2);
    EXPECT_EQ(attributeRows(), QStringLiteral("1@0:0:1 1@10:1:1 1@11:1:1 2@10:1:1 3@0:1:1 4@0:0:1"));
    // One text per storage, in the order of the list passed in, shows that the run works through
    // the storages one after another.
    EXPECT_EQ(never.Texts, (QStringList{QStringLiteral("Склад 1"), QStringLiteral("Склад 2")}));
}

TEST_F(GoodsAttrMassTest, VatIsSetOncePerGoodsOfTheGroups)
{
    TGoodsAttrMassValues values;
    values.Nds = 20;
    // VAT belongs to the goods and not to a storage row, so goods 2 is found as well as goods 1,
    // and the storage passed here does not narrow the result.
    const TGoodsAttrMassResult r = EditGoodsAttributesMassRun(dm->FibDB(), values, condition, &ids, {10}, nullptr);
    EXPECT_EQ(r.Found, 2);    // goods 1 and 2
    EXPECT_EQ(r.Changed, 1);  // goods 2 has it already
    const TGoodsAttrMassResult byCode =
        EditGoodsAttributesMassRun(dm->FibDB(), values, codeCondition, &codeIds, {}, nullptr);
    EXPECT_EQ(byCode.Found, 1);
    EXPECT_EQ(byCode.Changed, 1);
    // The trigger's count confirms that goods 1 was written once despite its two groups, and that
    // goods 2, already at 20, was not written at all.
    EXPECT_EQ(updates(1), 1);
    EXPECT_EQ(updates(2), 0);
    EXPECT_EQ(updates(3), 1);
    EXPECT_EQ(updates(4), 0);
}

TEST_F(GoodsAttrMassTest, LargeGroupSetsGoThroughTempIdsOfTheRun)
{
    TIDArray large;
    // Group 1 is the one real group in the list and is enough to reach goods 1 and 2; the hundred
    // others only make the list long.
    QList<qint64> many = {1};
    for (qint64 id = 1000; id < 1100; ++id)
        many << id;  // groups without goods, enough for TEMP_IDS
    large.Add(7, QStringLiteral("GGCAT7"), many);
    const QString sql = TTreeViewHelperGoodsGroups::GenCheckedSQLFromArrays(QStringLiteral("g.id"),
                                                                           QStringLiteral("g.code"), large, false);
    // Without this check the test could pass on the path for short lists and prove nothing about
    // the temporary table.
    ASSERT_TRUE(sql.contains(QStringLiteral("temp_ids")));
    TGoodsAttrMassValues values;
    values.MinLot = 9;
    // The array passed has to be the one the condition was generated from, since the condition
    // refers to temp_ids instead of spelling out the ids.
    const TGoodsAttrMassResult r = EditGoodsAttributesMassRun(dm->FibDB(), values, sql, &large, {}, nullptr);
    EXPECT_EQ(r.Changed, 1);  // the common row of goods 1; goods 2 has none
    // The required flag was not assigned, so goods 1 keeps its 0 while the minimum lot goes from 1
    // to 9.
    EXPECT_EQ(attributeRows(), QStringLiteral("1@0:0:9 1@10:0:1 1@11:0:1 2@10:1:1 3@0:1:1 4@0:0:1"));
}

} // namespace
