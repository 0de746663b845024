/*
 * Checks how TDMDiscounts chooses discounts, gift offers and coupon types by putting rows and
 * settings into a test database and comparing its answers. The fixture empties the tables before
 * each test, creates one goods item in one group, and gives the object under test a clock that
 * reads a plain member. A test then inserts rows, moves that clock and asks again. Table-driven
 * tests clear the relevant rows between cases, except where a test removes rows step by step and
 * each case builds on the one before.
 */
#include "datamodule/DBMainUnitDiscounts.h"

#include "core/ScopedValue.h"
#include "core/kmVariants.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "services/NoticeHook.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <gtest/gtest.h>

namespace {

// 2024-06-03 is a Monday.
const QDate Monday(2024, 6, 3);

// Seconds are zero, so a time built here lies exactly on a window bound. The tests of inclusive
// and exclusive bounds rely on that.
QDateTime at(const QDate& day, int hour, int minute = 0) { return QDateTime(day, QTime(hour, minute)); }

} // namespace

// Holds what the tests share: the settings object, the object under test, the current time and the
// ids of the prepared goods and group. The members are built before SetUp runs, so db() must
// already give a usable address once the DatabaseTest constructor has finished.
class DMDiscountsTest : public DatabaseTest
{
protected:
    void SetUp() override
    {
        // Rows left by an earlier test could win a selection or change which id is lowest, so the
        // tables the tests write to are emptied here. A test that starts writing to another table
        // needs it added to this list.
        for (const char* table : {"goods_discounts", "goods_groups_ref", "goods_groups", "goods", "goods_gifts",
                                  "discount_barcode", "discount_coupon_types", "doc_reasons", "ini"})
            FibExecSQL(QStringLiteral("delete from ") + QLatin1String(table), {}, &db());
        ini.ClearCash();
        goods = insert(QStringLiteral("insert into goods (name) values ('Аспирин') returning id"));
        group = insert(QStringLiteral("insert into goods_groups (name) values ('Анальгетики') returning id"));
        insert(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, ?) returning id"),
               {goods, group});
        // The lambda reads the member at the moment of each call, so a test moves time by
        // assigning to now. There is no need to set the clock again.
        discounts.SetClock([this] { return now; });
    }

    // The statement has to end in "returning id", because the returned value is what becomes the
    // result. A value that can't be converted to a number comes back as 0, which the tests also
    // use for "no id".
    qint64 insert(const QString& sql, const QVariantList& params = {})
    {
        return FibExecSQL(sql, params, &db()).toLongLong();
    }

    // A fixed discount of the given scope (0: NULL) with the given percent and extra column values.
    qint64 discount(qint64 idGoods, qint64 idGroup, qint64 idStorage, double percent, const QString& columns = {},
                    const QVariantList& values = {})
    {
        QString names = QStringLiteral("id_goods, id_goods_groups, id_storage, discount");
        QString marks = QStringLiteral("?, ?, ?, ?");
        if (!columns.isEmpty()) {
            names += QStringLiteral(", ") + columns;
            // One mark is added per value, so columns must name exactly as many columns as values
            // holds. With "first_date, last_date" and two dates the statement gets six names and
            // six marks. Values passed without columns would leave more parameters than marks.
            for (int i = 0; i < values.size(); ++i)
                marks += QStringLiteral(", ?");
        }
        QVariantList params{AsVarNull_Int64(idGoods), AsVarNull_Int64(idGroup), AsVarNull_Int64(idStorage), percent};
        params += values;
        return insert(QStringLiteral("insert into goods_discounts (") + names + QStringLiteral(") values (") + marks
                          + QStringLiteral(") returning id"),
                      params);
    }

    // The percent GetFixedDiscounts gives the goods at the storage; -1 when none applies.
    double percentFor(qint64 storage, const QDate& shelfLife = {}, const QDate& dateIn = {}, qint64 docIn = 0,
                      const QString& barcode = {}, bool cash = false, qint64 docOut = 0, bool marking = false)
    {
        // Arguments left at their defaults describe a batch with no shelf life, arrival date,
        // basis or barcode, sold outside the cash desk and unmarked. The -1 can't be confused with
        // a real answer, since the percents stored by these tests are positive.
        const FixedDiscRec r =
            discounts.GetFixedDiscounts(goods, storage, shelfLife, dateIn, docIn, barcode, cash, docOut, marking);
        return r.IsDiscount ? r.DiscountValue : -1;
    }

    // Writes through the same ini object that discounts was given, not by SQL, so a test can
    // change a setting and ask again at once.
    void set(const QString& section, const QString& key, const QString& value) { ini.WriteString(section, key, value); }

    // Must stay declared before discounts, which receives its address: members are built in this
    // order and destroyed in reverse, so ini outlives its user.
    TUIBDBIniFile ini{&db(), QStringLiteral("INI")};
    TDMDiscounts discounts{&db(), &ini};
    QDateTime now = at(Monday, 12);
    qint64 goods = 0;
    qint64 group = 0;
    // Just an id to put into id_storage and to ask with; SetUp creates no row for it.
    const qint64 storage = 5001;
};

// The five stages in order: each row removed lets the next stage through.
TEST_F(DMDiscountsTest, FixedDiscountStagesInOrder)
{
    const qint64 other = 5002;
    const qint64 ownForStorage = discount(goods, 0, storage, 1);
    const qint64 ownForAll = discount(goods, 0, 0, 2);
    const qint64 groupForStorage = discount(0, group, storage, 3);
    const qint64 groupForAll = discount(0, group, 0, 4);
    const qint64 wholeStorage = discount(0, 0, storage, 5);
    // The percent 9 marks rows that must not answer: they belong to the other storage, and no case
    // expects a 9.
    discount(goods, 0, other, 9);
    discount(0, 0, other, 9);

    // The cases are cumulative, so their order matters: a row deleted in one case stays deleted in
    // the next. The percents 1 to 5 equal the stage numbers, so the answer shows which stage was
    // reached. Asking with storage 0 passes over rows bound to a storage. Once ownForStorage and
    // ownForAll are gone, 3, 4 and 5 remain: the storage gets 3, while storage 0 gets 4. After
    // groupForAll goes too, the storage still gets 5 and storage 0 gets nothing.
    struct Case { qint64 removed; double atStorage; double atNone; };
    const QList<Case> cases = {
        {0, 1, 2},
        {ownForStorage, 2, 2},
        // A goods-level row for every storage wins over a group-level row for the storage itself.
        {ownForAll, 3, 4},
        {groupForStorage, 4, 4},
        {groupForAll, 5, -1},
        {wholeStorage, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        if (c.removed)
            FibExecSQL(QStringLiteral("delete from goods_discounts where id = ?"), {c.removed}, &db());
        EXPECT_EQ(c.atStorage, percentFor(storage));
        EXPECT_EQ(c.atNone, percentFor(0));
    }
    EXPECT_FALSE(discounts.GetFixedDiscounts(0, storage, {}, {}, 0, {}, false, 0, false).IsDiscount);
}

// All rows here belong to the same stage, goods level for every storage, so the choice between
// them rests on first_date. The row with 6 percent is inserted after the one with 7.5 but starts
// nine days earlier, and it wins, so insertion order doesn't decide. Deleting it lets the 7.5 row
// through, whose other columns are then checked in the answer.
TEST_F(DMDiscountsTest, FixedDiscountAnswerAndOrderWithinAStage)
{
    const qint64 reason = insert(QStringLiteral("insert into doc_reasons (code) values ('R') returning id"));
    discount(goods, 0, 0, 7.5,
             QStringLiteral("first_date, discount_summary, section, id_doc_reasons, dr_dsc_off"),
             {Monday.addDays(-1), 12.34, 3, reason, 1});
    discount(goods, 0, 0, 6, QStringLiteral("first_date"), {Monday.addDays(-10)});
    // An earlier first date orders first; a row that is not yet in force does not count.
    discount(goods, 0, 0, 1, QStringLiteral("first_date"), {Monday.addDays(1)});
    const FixedDiscRec r = discounts.GetFixedDiscounts(goods, 0, {}, {}, 0, {}, false, 0, false);
    EXPECT_TRUE(r.IsDiscount);
    EXPECT_EQ(6, r.DiscountValue);
    FibExecSQL(QStringLiteral("delete from goods_discounts where discount = 6"), {}, &db());
    const FixedDiscRec s = discounts.GetFixedDiscounts(goods, 0, {}, {}, 0, {}, false, 0, false);
    EXPECT_EQ(7.5, s.DiscountValue);
    EXPECT_EQ(12.34, s.DiscountSummaryValue);
    EXPECT_EQ(3, s.Section);
    EXPECT_EQ(reason, s.DOC_REASON);
    EXPECT_TRUE(s.DR_DSC_OFF);
}

// Windows of the time of day, also over midnight, with both bounds included.
TEST_F(DMDiscountsTest, FixedDiscountTimeWindows)
{
    // A null start or end leaves that side of the window open: "10:00" with no end matches at
    // 10:00 but not at 9:59, and with both null any time of day will do. A start later than the
    // end means the window runs over midnight, so 22:00 to 06:00 takes in 23:00 and 05:00 but not
    // noon.
    struct Case { const char* start; const char* end; int hour; int minute; bool matches; };
    const QList<Case> cases = {
        {"22:00", "06:00", 23, 0, true},  {"22:00", "06:00", 5, 0, true},   {"22:00", "06:00", 12, 0, false},
        {"22:00", "06:00", 22, 0, true},  {"22:00", "06:00", 6, 0, true},   {"22:00", "06:00", 6, 1, false},
        {"09:00", "18:00", 9, 0, true},   {"09:00", "18:00", 18, 0, true},  {"09:00", "18:00", 18, 1, false},
        {"09:00", "18:00", 8, 59, false}, {"10:00", nullptr, 10, 0, true},  {"10:00", nullptr, 9, 59, false},
        {nullptr, "10:00", 10, 0, true},  {nullptr, "10:00", 10, 1, false}, {nullptr, nullptr, 3, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1-%2 at %3:%4").arg(c.start, c.end).arg(c.hour).arg(c.minute).toStdString());
        FibExecSQL(QStringLiteral("delete from goods_discounts"), {}, &db());
        // Gives a database NULL for a missing bound, so that the column is stored as unset and not
        // as some time of day.
        const auto time = [](const char* t) { return t ? QVariant(QTime::fromString(QLatin1String(t))) : VarNull(); };
        discount(goods, 0, 0, 4, QStringLiteral("time_start, time_end"), {time(c.start), time(c.end)});
        now = at(Monday, c.hour, c.minute);
        EXPECT_EQ(c.matches ? 4 : -1, percentFor(storage));
    }
}

// Shelf life, arrival date, bases, barcode and the two exclusions, each against a batch.
TEST_F(DMDiscountsTest, FixedDiscountBatchConditions)
{
    const QDate june30(2024, 6, 30);
    const QDate may1(2024, 5, 1);
    // The rows are positional aggregates: after the column and its value come shelf life, arrival
    // date, incoming basis, outgoing basis, barcode, cash, marking and the expected result. A
    // batch without a date passes a row that sets just the last bound but fails one that sets the
    // first. Both bounds count as inside: with a first shelf life of 30 June, a batch of 30 June
    // matches and one of 29 June doesn't.
    struct Case
    {
        const char* name;
        QString columns;
        QVariantList values;
        QDate shelfLife, dateIn;
        qint64 docIn = 0, docOut = 0;
        QString barcode;
        bool cash = false, marking = false;
        bool matches;
    };
    const QList<Case> cases = {
        {"no shelf life, only last", QStringLiteral("last_shelf_life"), {june30}, {}, {}, 0, 0, {}, false, false, true},
        {"no shelf life, first set", QStringLiteral("first_shelf_life"), {june30}, {}, {}, 0, 0, {}, false, false, false},
        {"shelf life at first", QStringLiteral("first_shelf_life"), {june30}, june30, {}, 0, 0, {}, false, false, true},
        {"shelf life before first", QStringLiteral("first_shelf_life"), {june30}, june30.addDays(-1), {}, 0, 0, {}, false, false, false},
        {"shelf life at last", QStringLiteral("last_shelf_life"), {june30}, june30, {}, 0, 0, {}, false, false, true},
        {"shelf life after last", QStringLiteral("last_shelf_life"), {june30}, june30.addDays(1), {}, 0, 0, {}, false, false, false},
        {"no arrival, only last", QStringLiteral("last_date_in"), {may1}, {}, {}, 0, 0, {}, false, false, true},
        {"no arrival, first set", QStringLiteral("first_date_in"), {may1}, {}, {}, 0, 0, {}, false, false, false},
        {"arrival after last", QStringLiteral("last_date_in"), {may1}, {}, may1.addDays(1), 0, 0, {}, false, false, false},
        {"arrival at first", QStringLiteral("first_date_in"), {may1}, {}, may1, 0, 0, {}, false, false, true},
        {"incoming basis equal", QStringLiteral("id_doc_reasons_in"), {77}, {}, {}, 77, 0, {}, false, false, true},
        {"incoming basis other", QStringLiteral("id_doc_reasons_in"), {77}, {}, {}, 78, 0, {}, false, false, false},
        {"outgoing basis equal", QStringLiteral("id_doc_reasons_out"), {88}, {}, {}, 0, 88, {}, false, false, true},
        {"outgoing basis none", QStringLiteral("id_doc_reasons_out"), {88}, {}, {}, 0, 0, {}, false, false, false},
        {"barcode equal", QStringLiteral("barcode"), {QStringLiteral("4601")}, {}, {}, 0, 0, QStringLiteral("4601"), false, false, true},
        {"barcode other", QStringLiteral("barcode"), {QStringLiteral("4601")}, {}, {}, 0, 0, QStringLiteral("46010"), false, false, false},
        {"empty barcode", QStringLiteral("barcode"), {QStringLiteral("")}, {}, {}, 0, 0, QStringLiteral("46010"), false, false, true},
        {"not at the cash desk", QStringLiteral("disabled_in_cashform"), {1}, {}, {}, 0, 0, {}, true, false, false},
        {"in an invoice", QStringLiteral("disabled_in_cashform"), {1}, {}, {}, 0, 0, {}, false, false, true},
        {"not for marked goods", QStringLiteral("disabled_with_marks"), {1}, {}, {}, 0, 0, {}, false, true, false},
        {"unmarked goods", QStringLiteral("disabled_with_marks"), {1}, {}, {}, 0, 0, {}, true, false, true},
        {"period over", QStringLiteral("last_date"), {Monday.addDays(-1)}, {}, {}, 0, 0, {}, false, false, false},
        {"period to today", QStringLiteral("first_date, last_date"), {Monday, Monday}, {}, {}, 0, 0, {}, false, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FibExecSQL(QStringLiteral("delete from goods_discounts"), {}, &db());
        // The row is bound to goods and storage and is the sole row in the table, so a miss gives
        // -1 and can't be hidden by a later stage.
        discount(goods, 0, storage, 8, c.columns, c.values);
        // percentFor takes its arguments in another order than Case declares them: docOut comes
        // after barcode and cash here, not straight after docIn. Swapping the two ids would still
        // compile.
        EXPECT_EQ(c.matches ? 8 : -1,
                  percentFor(storage, c.shelfLife, c.dateIn, c.docIn, c.barcode, c.cash, c.docOut, c.marking));
    }
}

// Two conditions have to hold: the general switch CheckFixedDiscounts is on, and the current
// weekday is enabled. Day flags that are all missing or all 0 put no limit on the days. As soon as
// one flag is 1, the days without it are closed, so setting day 2 shuts out Monday and lets
// Tuesday through.
TEST_F(DMDiscountsTest, FixedDiscountsSwitchedOnByWeekday)
{
    const QString days = QStringLiteral("FixedDiscountsDays");
    EXPECT_FALSE(discounts.FixedDiscountsActivatedNow());  // off by default
    set(QStringLiteral("common"), QStringLiteral("CheckFixedDiscounts"), QStringLiteral("1"));
    EXPECT_TRUE(discounts.FixedDiscountsDaysAll());
    EXPECT_TRUE(discounts.FixedDiscountsActivatedNow());
    // Every flag off is every day too.
    for (int day = 1; day <= 7; ++day)
        set(days, QString::number(day), QStringLiteral("0"));
    EXPECT_TRUE(discounts.FixedDiscountsDaysAll());
    EXPECT_TRUE(discounts.FixedDiscountsActivatedNow());
    set(days, QStringLiteral("2"), QStringLiteral("1"));  // Tuesday only
    EXPECT_FALSE(discounts.FixedDiscountsDaysAll());
    EXPECT_FALSE(discounts.FixedDiscountsActivatedNow());
    now = at(Monday.addDays(1), 12);
    EXPECT_TRUE(discounts.FixedDiscountsActivatedNow());
    set(QStringLiteral("common"), QStringLiteral("CheckFixedDiscounts"), QStringLiteral("0"));
    EXPECT_FALSE(discounts.FixedDiscountsActivatedNow());

    // At this point CheckFixedDiscounts is 0, and the answer still turns to true once a row names
    // basis 88 as its outgoing basis. It therefore depends on the discount rows and not on the
    // switch.
    EXPECT_FALSE(discounts.FixedDiscountsDocReasonActive(88));
    discount(goods, 0, 0, 1, QStringLiteral("id_doc_reasons_out"), {88});
    EXPECT_TRUE(discounts.FixedDiscountsDocReasonActive(88));
}

TEST_F(DMDiscountsTest, TimeOfDayDiscounts)
{
    // Times are fractions of a day: 0.25 is 06:00, 0.5 noon, 0.75 18:00, 22/24 22:00.
    struct Case
    {
        // The expected value is the number of the active discount: 0 for none, 1 or 2 for the
        // first or second set of settings. The first is tried before the second, and a percent of
        // 0 passes it over even when its window fits. Equal minimum and maximum mean the whole
        // day. Unlike the fixed discounts, both bounds lie outside the window: with 0.25 to 0.5,
        // neither 06:00 nor 12:00 counts.
        const char* name;
        QString percent, min, max, percent1, min1, max1;
        int hour, minute;
        int expected;
    };
    // As the minimum with 0.25 as the maximum, this makes a window over midnight: 23:00 is about
    // 0.958 and 05:00 about 0.208, so both are inside, while noon at 0.5 is not.
    const QString h22 = QStringLiteral("0.916666666666667");
    const QList<Case> cases = {
        {"all day", QStringLiteral("5"), QStringLiteral("0.5"), QStringLiteral("0.5"), {}, {}, {}, 3, 0, 1},
        {"at the minimum: not yet", QStringLiteral("5"), QStringLiteral("0.25"), QStringLiteral("0.5"), {}, {}, {}, 6, 0, 0},
        {"inside", QStringLiteral("5"), QStringLiteral("0.25"), QStringLiteral("0.5"), {}, {}, {}, 11, 0, 1},
        {"at the maximum: over", QStringLiteral("5"), QStringLiteral("0.25"), QStringLiteral("0.5"), {}, {}, {}, 12, 0, 0},
        {"over midnight, late", QStringLiteral("5"), h22, QStringLiteral("0.25"), {}, {}, {}, 23, 0, 1},
        {"over midnight, early", QStringLiteral("5"), h22, QStringLiteral("0.25"), {}, {}, {}, 5, 0, 1},
        {"over midnight, noon", QStringLiteral("5"), h22, QStringLiteral("0.25"), {}, {}, {}, 12, 0, 0},
        {"no percent: the second", QStringLiteral("0"), QStringLiteral("0.5"), QStringLiteral("0.5"),
         QStringLiteral("3"), QStringLiteral("0.5"), QStringLiteral("0.75"), 13, 0, 2},
        {"first outside, second inside", QStringLiteral("5"), QStringLiteral("0.25"), QStringLiteral("0.5"),
         QStringLiteral("3"), QStringLiteral("0.5"), QStringLiteral("0.75"), 13, 0, 2},
        {"neither", QStringLiteral("5"), QStringLiteral("0.25"), QStringLiteral("0.5"),
         QStringLiteral("3"), QStringLiteral("0.5"), QStringLiteral("0.75"), 19, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FibExecSQL(QStringLiteral("delete from ini"), {}, &db());
        // The rows were deleted by SQL, behind the back of ini, so ClearCash has to come after the
        // delete and before the new settings are written.
        ini.ClearCash();
        set(QStringLiteral("common"), QStringLiteral("CheckSkidki"), QStringLiteral("1"));
        const QStringList keys = {QStringLiteral("SkidkiProcent"), QStringLiteral("SkidkiMinTime"), QStringLiteral("SkidkiMaxTime"),
                                  QStringLiteral("SkidkiProcent1"), QStringLiteral("SkidkiMinTime1"), QStringLiteral("SkidkiMaxTime1")};
        const QStringList values = {c.percent, c.min, c.max, c.percent1, c.min1, c.max1};
        // Values left out of a case are not written at all, so the second set of keys stays absent
        // where a case doesn't use it.
        for (int i = 0; i < keys.size(); ++i)
            if (!values[i].isEmpty())
                set(QStringLiteral("common"), keys[i], values[i]);
        now = at(Monday, c.hour, c.minute);
        EXPECT_EQ(c.expected, discounts.IsSkidki());
    }
    // Off altogether, or off on the day.
    set(QStringLiteral("SkidkiDays"), QStringLiteral("1"), QStringLiteral("0"));
    // The settings of the last case are still in place, with the second window running from 12:00
    // to 18:00, so 13:00 would give 2. Day 1 switched off makes it 0 on Monday. Tuesday has no
    // flag of its own and still gives 2.
    now = at(Monday, 13);
    EXPECT_EQ(0, discounts.IsSkidki());
    now = at(Monday.addDays(1), 13);
    EXPECT_EQ(2, discounts.IsSkidki());
    set(QStringLiteral("common"), QStringLiteral("CheckSkidki"), QStringLiteral("0"));
    EXPECT_EQ(0, discounts.IsSkidki());
}

TEST_F(DMDiscountsTest, ChangeOfTheTimeOfDayDiscountIsToldOnce)
{
    QStringList shown;
    // The hook keeps a reference to shown, which is therefore declared first and outlives it.
    // Notices are collected here, so the test can count them and compare their text.
    const TScopedSetting<NoticeFunc> notices{SetNoticeFunc, [&](const QString& m, const QString& h, int, int k) {
                                                 EXPECT_EQ(QStringLiteral("!"), h);
                                                 EXPECT_EQ(int(nkInformation), k);
                                                 shown << m;
                                             }};
    set(QStringLiteral("common"), QStringLiteral("CheckSkidki"), QStringLiteral("1"));
    set(QStringLiteral("common"), QStringLiteral("SkidkiProcent"), QStringLiteral("7,5"));
    set(QStringLiteral("common"), QStringLiteral("SkidkiMinTime"), QStringLiteral("0.375"));  // 09:00
    set(QStringLiteral("common"), QStringLiteral("SkidkiMaxTime"), QStringLiteral("0.5"));
    set(QStringLiteral("common"), QStringLiteral("SkidkiProcentIsLiveNeed"), QStringLiteral("2"));
    set(QStringLiteral("common"), QStringLiteral("SkidkiProcent1"), QStringLiteral("3"));
    set(QStringLiteral("common"), QStringLiteral("SkidkiMinTime1"), QStringLiteral("0.5"));
    set(QStringLiteral("common"), QStringLiteral("SkidkiMaxTime1"), QStringLiteral("0.75"));

    // The two windows are 09:00 to 12:00 and 12:00 to 18:00, so the hours used below mean: 8 none,
    // 10 the first, 13 the second, 20 none again.
    now = at(Monday, 8);
    discounts.CheckSkidkiChanges();  // none active: nothing to tell
    now = at(Monday, 10);
    discounts.CheckSkidkiChanges();
    discounts.CheckSkidkiChanges();  // the same one: told once
    now = at(Monday, 13);
    discounts.CheckSkidkiChanges();
    // Has to be ASSERT and not EXPECT, because the test must stop before it indexes a list that is
    // too short. The two notices come from 10:00 and 13:00.
    ASSERT_EQ(2, shown.size());
    // The whole text is compared, line breaks included. Fractions of a day appear as clock times,
    // 0.375 as 09:00, and the percent keeps its decimal comma. The second percent in this notice
    // comes from SkidkiProcentIsLiveNeed; the notice for the second window has no such part.
    EXPECT_EQ(QStringLiteral("В связи с установками программы \rактивизирована почасовая скидка 1 \rc 09:00 до 12:00\r"
                             "7,5 % и 2 % для ЖНВЛС\r - Понедельник"),
              shown[0]);
    EXPECT_EQ(QStringLiteral("В связи с установками программы \rактивизирована почасовая скидка 2 \rc 12:00 до 18:00\r"
                             "3 %\r - Понедельник"),
              shown[1]);
    // Back to none and to the first again: told again.
    now = at(Monday, 20);
    discounts.CheckSkidkiChanges();
    now = at(Monday.addDays(1), 10);
    discounts.CheckSkidkiChanges();
    // One more than before, although two calls were made: the change to none at 20:00 isn't told,
    // the first discount on Tuesday is.
    ASSERT_EQ(3, shown.size());
    EXPECT_TRUE(shown[2].endsWith(QStringLiteral(" - Вторник")));
}

TEST_F(DMDiscountsTest, PercentByBarcode)
{
    // Adds one barcode row; a storage of 0 is stored as NULL, and both dates belong to the
    // validity period, as the row valid from Monday to Monday shows.
    const auto card = [&](const QString& barcode, qint64 idStorage, double percent, int enabled, const QDate& from,
                          const QDate& to) {
        insert(QStringLiteral("insert into discount_barcode (barcode, id_storage, percent, isenabled, date_from, date_to) "
                              "values (?, ?, ?, ?, ?, ?) returning id"),
               {barcode, AsVarNull_Int64(idStorage), percent, enabled, from, to});
    };
    card(QStringLiteral("2000001"), 0, 5, 1, Monday.addDays(-30), Monday.addDays(30));
    card(QStringLiteral("2000001"), storage, 7, 1, Monday, Monday);
    card(QStringLiteral("2000002"), storage, 9, 0, Monday.addDays(-30), Monday.addDays(30));
    card(QStringLiteral("2000003"), storage, 4, 1, Monday.addDays(1), Monday.addDays(30));
    struct Case { QString barcode; qint64 storage; double percent; };
    // The storage has to correspond exactly, with no falling back: storage 5002 gets 0 for 2000001
    // although a row without a storage exists, and that row answers just for storage 0. Spaces
    // around the barcode are ignored. A disabled row, one that starts tomorrow and a blank barcode
    // all give 0.
    const QList<Case> cases = {
        {QStringLiteral(" 2000001 "), 0, 5}, {QStringLiteral("2000001"), storage, 7},
        {QStringLiteral("2000001"), 5002, 0}, {QStringLiteral("2000002"), storage, 0},
        {QStringLiteral("2000003"), storage, 0}, {QStringLiteral("   "), 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.barcode.toStdString());
        EXPECT_EQ(c.percent, discounts.GetRosnPercentByBarcode(c.barcode, c.storage));
    }
}

TEST_F(DMDiscountsTest, GiftOffers)
{
    const qint64 gift = insert(QStringLiteral("insert into goods (name) values ('Витамины') returning id"));
    // Only storage, state and dates vary between offers. The quantities are stored as numerator
    // and denominator, so 3 and 2 must come back as the fraction 3/2.
    const auto offer = [&](qint64 idStorage, int disabled, const QDate& start, const QDate& end) {
        return insert(QStringLiteral("insert into goods_gifts (id_goods, id_storage, id_goods_gift, quantity, quantity_dnmr,"
                                     " quantity_gift, quantity_gift_dnmr, multiple_qnt, price, percent, isdisabled,"
                                     " date_start, date_end) values (?, ?, ?, 3, 2, 1, 1, 1, 10.12345, 50, ?, ?, ?) returning id"),
                      {goods, AsVarNull_Int64(idStorage), gift, disabled, start, end});
    };
    const qint64 forAll = offer(0, 0, Monday.addDays(-1), Monday.addDays(1));
    const qint64 forAllLater = offer(0, 0, Monday.addDays(-1), Monday.addDays(1));
    const qint64 own = offer(storage, 0, Monday, Monday);
    offer(storage, 1, Monday, Monday);              // disabled
    offer(5002, 0, Monday.addDays(1), Monday.addDays(2));  // not yet

    // Three enabled offers are in force for this storage; its own one wins although its id is
    // higher than those of the offers for every storage.
    const TGoodsGiftRec r = discounts.GetGoodsGifts(goods, storage);
    EXPECT_EQ(own, r.ID);
    EXPECT_EQ(storage, r.ID_STORAGE);
    EXPECT_EQ(goods, r.ID_GOODS);
    EXPECT_EQ(gift, r.ID_GOODS_GIFT);
    EXPECT_EQ(TRational(3, 2), r.QUANTITY);
    EXPECT_EQ(TRational(1, 1), r.QUANTITY_GIFT);
    EXPECT_TRUE(r.MULTIPLE_QNT);
    // The raw value counts ten-thousandths, so 10.12345 is rounded to 10.1235 and arrives as
    // 101235.
    EXPECT_EQ(Currency::fromRaw(101235), r.PRICE);
    EXPECT_EQ(50, r.PERCENT);
    // A storage of 0, or another storage: the offers for every storage, the lowest id first.
    EXPECT_EQ(forAll, discounts.GetGoodsGifts(goods, 0).ID);
    // Storage 5002 does have its own offer, but that starts tomorrow, so the general one answers.
    EXPECT_EQ(forAll, discounts.GetGoodsGifts(goods, 5002).ID);
    FibExecSQL(QStringLiteral("delete from goods_gifts where id = ?"), {forAll}, &db());
    EXPECT_EQ(forAllLater, discounts.GetGoodsGifts(goods, 0).ID);
    // On Wednesday the general offers and the storage's own have ended, and the offer still in
    // force belongs to storage 5002. The result is an empty record, recognised by its ID of 0.
    now = at(Monday.addDays(2), 12);
    const TGoodsGiftRec none = discounts.GetGoodsGifts(goods, storage);
    EXPECT_EQ(0, none.ID);
    EXPECT_EQ(TRational(), none.QUANTITY);
    EXPECT_FALSE(none.MULTIPLE_QNT);
}

TEST_F(DMDiscountsTest, CouponTypeForACheck)
{
    const qint64 retail = insert(QStringLiteral("insert into doc_reasons (code) values ('Rozn') returning id"));
    const auto type = [&](double minSummary, const QVariant& list, const QVariant& exclude, qint64 idStorage = 0,
                          int disabled = 0, const QVariant& end = VarNull()) {
        return insert(QStringLiteral("insert into discount_coupon_types (min_summary, doc_reason_list,"
                                     " doc_reason_list_exclude, id_storage, isdisabled, date_end)"
                                     " values (?, ?, ?, ?, ?, ?) returning id"),
                      {minSummary, list, exclude, AsVarNull_Int64(idStorage), disabled, end});
    };
    // The type with the highest minimum that the sum reaches is chosen. The next three types have
    // minimums between 1000 and 1200, so each would win at 1200 if its disabling, storage or end
    // date were ignored. At 800 the 500 type is left, and 499 reaches none.
    const qint64 t500 = type(500, VarNull(), VarNull());
    const qint64 t1000 = type(1000, VarNull(), VarNull());
    type(1100, VarNull(), VarNull(), 0, 1);                   // disabled
    type(1150, VarNull(), VarNull(), 5002);                   // another storage
    type(1180, VarNull(), VarNull(), 0, 0, Monday.addDays(-1));  // over
    const auto sum = [](int roubles) { return Currency::fromInt(roubles); };
    EXPECT_EQ(t1000, discounts.GetDiscountCouponType(storage, retail, sum(1200)));
    EXPECT_EQ(t500, discounts.GetDiscountCouponType(storage, retail, sum(800)));
    EXPECT_EQ(0, discounts.GetDiscountCouponType(storage, retail, sum(499)));

    // Basis lists: by id or by code, without regard to case, items at ";" and ",".
    const qint64 listed = type(1300, QStringLiteral("1;ROZN"), VarNull());
    EXPECT_EQ(listed, discounts.GetDiscountCouponType(storage, retail, sum(1400)));
    // Its minimum of 1350 beats 1300, so it would win at 1400 if the exclusion didn't apply to the
    // retail basis. With basis 0 the roles change: the type with a required list drops out, and
    // the one that merely excludes is chosen.
    const qint64 excluded = type(1350, VarNull(), QStringLiteral("9,rozn"));
    EXPECT_EQ(listed, discounts.GetDiscountCouponType(storage, retail, sum(1400)));
    EXPECT_EQ(excluded, discounts.GetDiscountCouponType(storage, 0, sum(1400)));
    const qint64 byId = type(1390, QString::number(retail), VarNull());
    EXPECT_EQ(byId, discounts.GetDiscountCouponType(storage, retail, sum(1400)));
    // Items are not trimmed: " Rozn" is no code.
    type(1395, QStringLiteral("x; Rozn"), VarNull());
    // The type just added has the highest minimum within 1400, so it would be chosen here if the
    // space before the code were dropped.
    EXPECT_EQ(byId, discounts.GetDiscountCouponType(storage, retail, sum(1400)));
}
