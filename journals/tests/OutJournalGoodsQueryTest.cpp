// The sales journal's query against a real database: which sold rows each filter keeps.
#include "journals/tests/OutJournalGoodsFixture.h"

#include "core/Exception.h"

#include <functional>

namespace {

// One filter and the rows it must keep; the cases differ from a default chronological filter only
// by what set changes.
struct TFilterCase
{
    // Printed with a failure, since all the cases share one test body.
    const char* name;
    std::function<void(TOutJournalGoodsFilter&)> set;
    // Compared as a list, so the order of the ids counts as well as which ones are there.
    QList<qint64> rows;
};

// Gives 151 ids, of which 1000 to 1149 match nothing in the fixture. The one that counts comes
// last, so a list cut short at 100 would lose it and the case would fail.
QList<qint64> manyIds(qint64 with)
{
    QList<qint64> ids;
    for (qint64 i = 1000; i < 1150; ++i)
        ids << i;
    ids << with;
    return ids;
}

} // namespace

TEST_F(OutJournalGoodsTest, FiltersKeepTheirRows)
{
    // No invoice of the fixture has a contract; this gives 202 one for the contract case and
    // changes nothing for the others.
    exec("update out_invoices set id_out_orgs_contracts = 701 where id = 202");
    // The expected ids follow from three invoices: 201 of 1 March 09:00 from storage 11 sold 301
    // and 302, 202 of 2 March 14:30 from storage 12 sold 303, and 203 of 3 March 18:00 from
    // storage 11 sold 304.
    const QList<TFilterCase> cases{
        {"no filter, chronology", [](TOutJournalGoodsFilter& f) { f.order = 7; }, {301, 302, 303, 304}},
        {"chronology descending", [](TOutJournalGoodsFilter& f) { f.order = 8; }, {304, 303, 302, 301}},
        {"min date", [](TOutJournalGoodsFilter& f) { f.minDate = QDate(2024, 3, 2); }, {303, 304}},
        {"min date with a time: later days and that day from the time on",
         [](TOutJournalGoodsFilter& f) {
             // Invoice 202 at 14:30 is before 15:00 on the first day and drops out; 203 is on a
             // later day and stays.
             f.minDate = QDate(2024, 3, 2);
             f.minTimeChecked = true;
             f.minTime = QStringLiteral("15:00");
         },
         {304}},
        {"max date with a time",
         [](TOutJournalGoodsFilter& f) {
             // The limit itself is included: invoice 202 was made at exactly 14:30 and is kept,
             // while 203 is a day too late.
             f.maxDate = QDate(2024, 3, 2);
             f.maxTimeChecked = true;
             f.maxTime = QStringLiteral("14:30");
         },
         {301, 302, 303}},
        {"hour window on every day",
         [](TOutJournalGoodsFilter& f) {
             // No dates are set, so the window applies to any day: 09:00 and 18:00 fall outside it
             // and 14:30 inside.
             f.minIntervalChecked = f.maxIntervalChecked = true;
             f.minInterval = QStringLiteral("10:00");
             f.maxInterval = QStringLiteral("17:00");
         },
         {303}},
        {"organisation by id", [](TOutJournalGoodsFilter& f) { f.org.id = QStringLiteral(" 22 "); }, {303}},
        {"organisation by name with quotes",
         [](TOutJournalGoodsFilter& f) { f.org.text = QStringLiteral("\"Ромашка\""); },
         {301, 302, 304}},
        {"a name that would break the text stays a value",
         [](TOutJournalGoodsFilter& f) { f.org.text = QStringLiteral("x') or 1=1 --"); },
         {}},
        {"an id that is not a number reads as none and the name decides",
         [](TOutJournalGoodsFilter& f) {
             // Had the leading 22 been taken out of this text, or the text been put into the
             // query, the name would not have mattered; here it is the name that finds customer
             // 22.
             f.org.id = QStringLiteral("22 or 1=1");
             f.org.text = QStringLiteral("Бета");
         },
         {303}},
        {"consignee by id", [](TOutJournalGoodsFilter& f) { f.consignee.id = QStringLiteral("22"); }, {304}},
        {"user by name", [](TOutJournalGoodsFilter& f) { f.user.text = QStringLiteral("Петр"); }, {303}},
        {"reason by name", [](TOutJournalGoodsFilter& f) { f.docReason.text = QStringLiteral("Спис"); }, {303}},
        {"producer by id", [](TOutJournalGoodsFilter& f) { f.producer.id = QStringLiteral("62"); }, {302, 303}},
        {"head producer by id", [](TOutJournalGoodsFilter& f) { f.producerParent.id = QStringLiteral("63"); },
         {301, 304}},
        {"head producer by name", [](TOutJournalGoodsFilter& f) { f.producerParent.text = QStringLiteral("Конц"); },
         {301, 304}},
        {"storage tree with more than 100 ids",
         [](TOutJournalGoodsFilter& f) { f.storages = manyIds(12); },
         {303}},
        {"every storage checked: no condition",
         [](TOutJournalGoodsFilter& f) {
             // The list alone would leave only row 303; the flag makes the query ignore it.
             f.storages = {12};
             f.storagesAll = true;
         },
         {301, 302, 303, 304}},
        {"the storage edit wins over the tree",
         [](TOutJournalGoodsFilter& f) {
             // The two disagree on purpose: storage 11 gives invoices 201 and 203, storage 12
             // would give 303.
             f.storage.id = QStringLiteral("11");
             f.storages = {12};
         },
         {301, 302, 304}},
        {"reason tree with more than 100 ids", [](TOutJournalGoodsFilter& f) { f.docReasons = manyIds(51); },
         {301, 302, 304}},
        {"head organisation tree with more than 100 ids",
         [](TOutJournalGoodsFilter& f) { f.parentOrgs = manyIds(31); },
         {301, 302, 304}},
        {"vital only", [](TOutJournalGoodsFilter& f) { f.liveneed = 1; }, {301, 304}},
        {"not vital", [](TOutJournalGoodsFilter& f) { f.liveneed = 2; }, {302, 303}},
        {"narcotic only", [](TOutJournalGoodsFilter& f) { f.narcotic = 1; }, {303}},
        {"divisible goods", [](TOutJournalGoodsFilter& f) { f.divNum = 2; }, {302}},
        {"without division", [](TOutJournalGoodsFilter& f) { f.divNum = 1; }, {301, 303, 304}},
        {"shipped only", [](TOutJournalGoodsFilter& f) { f.status = 1; }, {301, 302, 304}},
        {"not shipped only", [](TOutJournalGoodsFilter& f) { f.status = 2; }, {303}},
        {"card", [](TOutJournalGoodsFilter& f) { f.kart = 101; }, {301, 304}},
        {"customer contract", [](TOutJournalGoodsFilter& f) { f.contract = 701; }, {303}},
        {"actual VAT typed", [](TOutJournalGoodsFilter& f) { f.nds = QStringLiteral(" 20 "); }, {303}},
        {"code sets: a code, a name with a quote, a negation",
         [](TOutJournalGoodsFilter& f) {
             // The first part picks goods 72 by code and 73 by name, then the negation takes 73
             // out by its code, which leaves row 302. The values travel as parameters, so their
             // quotes need no doubling.
             f.codeSetsCondition = QStringLiteral(
                 "(goods.code = :nnv_code_1 or goods.name = :nnv_name_2) and not (goods.code = :nnv_code_3)");
             f.codeSetsParams = {{QStringLiteral("nnv_code_1"), QStringLiteral("1002")},
                                 {QStringLiteral("nnv_name_2"), QStringLiteral("Йод 'люкс'")},
                                 {QStringLiteral("nnv_code_3"), QStringLiteral("20'3")}};
         },
         {302}},
        {"sort by name", [](TOutJournalGoodsFilter& f) { f.order = 1; }, {301, 304, 302, 303}},
        {"sort by date and time descending", [](TOutJournalGoodsFilter& f) { f.order = 6; }, {304, 303, 302, 301}},
    };
    for (const TFilterCase& c : cases) {
        SCOPED_TRACE(c.name);
        TOutJournalGoodsFilter f;
        // Set before the case's own changes, so the sorting cases can replace it while the others
        // get a fixed order to compare.
        f.order = 7;
        c.set(f);
        // rowsOf rolls back after each case, so ids saved for one long list cannot reach the next.
        EXPECT_EQ(rowsOf(f), c.rows);
    }
}

TEST_F(OutJournalGoodsTest, GoodsGroupsOfMoreThanOneHundredIdsGoThroughTempIds)
{
    // These tables are not among those the fixture empties, so leftovers are removed here, links
    // first.
    exec("delete from goods_groups_ref");
    exec("delete from goods_groups");
    exec("delete from goods_groups_cat");
    exec("insert into goods_groups_cat (id, name) values (1, 'Формы')");
    exec("insert into goods_groups (id, id_goods_groups_cat, name) values (501, 1, 'Таблетки')");
    exec("insert into goods_groups_ref (id_goods_groups, id_goods) values (501, 72)");
    TOutJournalGoodsFilter f;
    f.order = 7;
    // Group 501 holds goods 72 only, which were sold in row 302; the other 150 ids name no group.
    f.goodsGroups.Add(1, QStringLiteral("GGCAT1"), manyIds(501));
    EXPECT_EQ(rowsOf(f), (QList<qint64>{302}));
}

TEST_F(OutJournalGoodsTest, AnInvalidTimeNamesItsEdit)
{
    // A date goes with the first two cases because a time without any date is ignored; the hour
    // window is checked without one.
    const struct
    {
        std::function<void(TOutJournalGoodsFilter&)> set;
        const char* message;
    } cases[] = {
        {[](TOutJournalGoodsFilter& f) { f.minDate = QDate(2024, 3, 1), f.minTimeChecked = true, f.minTime = "25:99"; },
         "Указано уточняющее минимальное время в недопустимом формате"},
        {[](TOutJournalGoodsFilter& f) { f.maxDate = QDate(2024, 3, 1), f.maxTimeChecked = true, f.maxTime = "  :  "; },
         "Указано уточняющее максимальное время в недопустимом формате"},
        {[](TOutJournalGoodsFilter& f) { f.minIntervalChecked = true, f.minInterval = "9x:00"; },
         "Указано минимальное время в почасовом интервале в недопустимом формате"},
        {[](TOutJournalGoodsFilter& f) { f.maxIntervalChecked = true, f.maxInterval = "24:61"; },
         "Указано максимальное время в почасовом интервале в недопустимом формате"},
    };
    for (const auto& c : cases) {
        TOutJournalGoodsFilter f;
        c.set(f);
        // Stays empty if nothing is thrown, so a time accepted by mistake fails the comparison
        // below.
        QString message;
        try {
            // Only builds the query and drops the result: the refusal must come before anything is
            // run.
            BuildOutJournalGoodsSQL(f, dm.get());
        } catch (const Exception& e) {
            message = e.message();
        }
        EXPECT_EQ(message, QString::fromUtf8(c.message));
    }
}

TEST_F(OutJournalGoodsTest, BothDatesEmptyIgnoreTheirTimes)
{
    TOutJournalGoodsFilter f;
    f.order = 7;
    f.minTimeChecked = true;
    // Later than all three invoices, so every row would vanish if the time were applied without a
    // date.
    f.minTime = QStringLiteral("23:59");
    EXPECT_EQ(rowsOf(f), (QList<qint64>{301, 302, 303, 304}));
}
