/*
 * Checks the price rules of TDMPrices on a temporary database: fixed prices, mark-ups by goods
 * group, registered maximum prices, average incoming prices and the bands for vital drugs. The
 * fixture empties the tables, fixes the clock and creates one goods item, and small helpers insert
 * groups, links and attribute rows around it. Tests then add or remove rows step by step, so the
 * order of statements within a test matters: later expectations build on rows left by earlier
 * ones. Settings go through the ini object that TDMPrices also reads, and the last test reaches
 * the same class through a full data module with its own connections.
 */
#include "datamodule/DBMainUnitPrices.h"

#include "core/Progress.h"
#include "core/ScopedValue.h"
#include "core/kmMath.h"
#include "core/kmVariants.h"
#include "datamodule/DBMainUnit.h"
#include "dbkit/kmFib.h"
#include "dbkit/kmIniUnitDB.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <gtest/gtest.h>

namespace {

// Date bounds are written relative to this day, and the clock given to TDMPrices returns it, so
// results do not depend on the day of the run.
const QDate Today(2024, 6, 3);

Currency money(double value) { return Currency::fromDouble(value); }

// The steps and positions a long job reports.
class TRecordedProgress : public IProgress
{
public:
    void setMax(qint64 max) override { Max = max; }
    void setPosition(qint64 position) override { Position = position; }
    // The main text is dropped on purpose; the job's steps are expected through setAdvancedText,
    // which fills Steps.
    void setText(const QString& text, const QString& advancedText) override
    {
        Q_UNUSED(text);
        Q_UNUSED(advancedText);
    }
    void setAdvancedText(const QString& advancedText) override { Steps << advancedText; }
    // Never asks the job to stop, so it runs through all its steps.
    bool stopRequested() override { return false; }

    QStringList Steps;
    // Starts at -1, a value no count can have, so a job that never reports is told apart from one
    // that reports 0.
    qint64 Max = -1;
    qint64 Position = -1;
};

} // namespace

class DMPricesTest : public DatabaseTest
{
protected:
    // Linking rows are deleted before the goods and groups they refer to. The table db_vars is not
    // in the list, so tests that depend on it write its values themselves.
    void SetUp() override
    {
        for (const char* table : {"goods_fixed_prices", "goods_groups_attribs", "goods_groups_ref", "goods_groups",
                                  "goods_groups_cat", "goods", "goods_registries", "in_invoices_rows", "in_invoices",
                                  "doc_reasons", "cards_prices_in", "registry_prices_reg", "registry_prices", "ini"})
            FibExecSQL(QStringLiteral("delete from ") + QLatin1String(table), {}, &db());
        ini.ClearCash();
        prices.SetClock([] { return QDateTime(Today, QTime(12, 0)); });
        // The code A0101 matters: groups are also found by the beginning of the goods' code, so
        // "A" and "A01" fit this item and "B" does not.
        goods = insert(QStringLiteral("insert into goods (name, code) values ('Аспирин', 'A0101') returning id"));
    }

    // Returns the id that the statement hands back, so the SQL passed in ends with "returning id".
    qint64 insert(const QString& sql, const QVariantList& params = {})
    {
        return FibExecSQL(sql, params, &db()).toLongLong();
    }
    // A Null category together with a code makes a group that applies by code prefix; a category
    // without a code makes one that needs a link. The three percents belong to price variants 0, 1
    // and 2.
    qint64 group(const QVariant& category, const QVariant& code, const QVariant& p0, const QVariant& p1 = VarNull(),
                 const QVariant& p2 = VarNull())
    {
        return insert(QStringLiteral("insert into goods_groups (id_goods_groups_cat, code, price_percent, price_percent1,"
                                     " price_percent2) values (?, ?, ?, ?, ?) returning id"),
                      {category, code, p0, p1, p2});
    }
    void link(qint64 idGoods, qint64 idGroup)
    {
        insert(QStringLiteral("insert into goods_groups_ref (id_goods, id_goods_groups) values (?, ?) returning id"),
               {idGoods, idGroup});
    }
    qint64 category() { return insert(QStringLiteral("insert into goods_groups_cat (name) values ('К') returning id")); }
    // An attribute row: storage (0: every storage), ceiling, percent and discount of variant 0, 1, 2.
    void attribs(qint64 idGroup, qint64 idStorage, double maxPrice, const QVariantList& percents)
    {
        // Storage 0 is stored as Null, the mark of a row that holds for all storages.
        QVariantList params{idGroup, AsVarNull_Int64(idStorage), maxPrice};
        // A short list is filled up with Null, so {20} sets the percent of variant 0 and leaves
        // the discount and the other variants unset. The order is percent, then discount, variant
        // by variant.
        for (int i = 0; i < 6; ++i)
            params << percents.value(i, VarNull());
        insert(QStringLiteral("insert into goods_groups_attribs (id_goods_groups, id_storage, max_price, price_percent,"
                              " price_percent_discount, price_percent1, price_percent_discount1, price_percent2,"
                              " price_percent_discount2) values (?, ?, ?, ?, ?, ?, ?, ?, ?) returning id"),
               params);
    }
    // Passes 1 as the current value, which comes back when no rule applies. For an incoming price
    // of 100 a result of 1 would therefore mean that nothing was found.
    Currency outPrice(double inPrice, qint64 storage = 0, int variant = 0)
    {
        return prices.GetOutPricesFromGroupList(goods, money(1), money(inPrice), storage, variant);
    }

    // Declared before prices, which keeps working with its address.
    TUIBDBIniFile ini{&db(), QStringLiteral("INI")};
    TDMPrices prices{&db(), &ini};
    qint64 goods = 0;
    const qint64 storage = 5001;
};

// A fixed price is sought at four levels: goods for the storage, goods for all storages, group for
// the storage, group for all storages. The first one in force is the price, whatever the incoming
// price is.
TEST_F(DMPricesTest, FixedPricesInForceWinInTheirOrder)
{
    const qint64 gr = group(category(), VarNull(), 50);
    link(goods, gr);
    // An id of 0 becomes Null, so a row names either a goods item or a group, and either one
    // storage or all of them.
    const auto fixed = [&](qint64 idGoods, qint64 idGroup, qint64 idStorage, const QVariant& price,
                           const QVariant& first = VarNull(), const QVariant& last = VarNull()) {
        return insert(QStringLiteral("insert into goods_fixed_prices (id_goods, id_goods_groups, id_storage, fixedprice,"
                                     " firstdate, lastdate) values (?, ?, ?, ?, ?, ?) returning id"),
                      {AsVarNull_Int64(idGoods), AsVarNull_Int64(idGroup), AsVarNull_Int64(idStorage), price, first, last});
    };
    // The four valid prices rise in the order of their rank, so each result names the level it
    // came from.
    const qint64 ownForStorage = fixed(goods, 0, storage, 11);
    const qint64 ownForAll = fixed(goods, 0, 0, 12);
    const qint64 groupForStorage = fixed(0, gr, storage, 13);
    const qint64 groupForAll = fixed(0, gr, 0, 14);
    // This row and the next three stay in the table through all cases. Each has a lower price than
    // the valid ones and must be ignored for its value or its dates.
    fixed(goods, 0, storage, 0);                                   // goods level: 0 is no price
    fixed(goods, 0, storage, 10, Today.addDays(1));                // not yet
    fixed(goods, 0, storage, 9, VarNull(), Today.addDays(-1));     // over
    fixed(0, gr, storage, -5);                                     // group level: only above 0
    struct Case { qint64 removed; double atStorage; double atNone; };
    const QList<Case> cases = {
        {0, 11, 12},
        {ownForStorage, 12, 12},
        // A fixed price for every storage wins over a group-level fixed price for the storage itself.
        {ownForAll, 13, 14},
        {groupForStorage, 14, 14},
        // Without a fixed price the group's mark-up of 50 %.
        {groupForAll, 150, 150},
    };
    // Deletions add up: each round removes the winner of the round before and leaves the next
    // level to decide. At the end just the four ignored rows remain, and the group's 50 % turns
    // 100 into 150.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.removed);
        if (c.removed)
            FibExecSQL(QStringLiteral("delete from goods_fixed_prices where id = ?"), {c.removed}, &db());
        EXPECT_EQ(money(c.atStorage), outPrice(100, storage));
        // Without a storage the rows bound to one are out of reach, so removing them leaves this
        // price unchanged.
        EXPECT_EQ(money(c.atNone), outPrice(100, 0));
    }
}

// Categories in the order of RSCensFromAdvGrOrderList (else code groups first, then every
// category by id); a group's attribute row decides and ends the search.
TEST_F(DMPricesTest, MarkUpsByCategoriesWithAttributesAndVariants)
{
    // Created in this order so that cat1 has the lower id; without a configured list the
    // categories are walked by id.
    const qint64 cat1 = category();
    const qint64 cat2 = category();
    // Applies to the goods by its code alone, so it gets no link, unlike the two category groups
    // below.
    const qint64 codeGroup = group(VarNull(), QStringLiteral("A01"), 10, 11, 12);
    group(VarNull(), QStringLiteral("A"), 99);                  // a shorter code: the longest wins
    group(VarNull(), QStringLiteral("B"), 98);                  // not the goods' code
    const qint64 g1 = group(cat1, VarNull(), 30, 31, 32);
    const qint64 g2 = group(cat2, VarNull(), 40, 41, 42);
    link(goods, g1);
    link(goods, g2);

    // No attribute rows: the percent of the last category's group.
    EXPECT_EQ(money(140), outPrice(100));
    // An attribute row of the code group decides first.
    attribs(codeGroup, 0, 0, {VarNull(), VarNull()});
    // The attribute row holds no percent of its own, so the group's 10 is used. The row still ends
    // the search; without it the walk went on to the last category and gave 140.
    EXPECT_EQ(money(110), outPrice(100));
    EXPECT_EQ(money(111), outPrice(100, 0, 1));
    // For price variant 2 the columns price_percent2 and price_percent_discount2 are read.
    EXPECT_EQ(money(112), outPrice(100, 0, 2));

    // The first listed category: percent NULL and discount -5 on a group of 30 give InPrice x 1.25.
    ini.WriteString(QStringLiteral("common"), QStringLiteral("rscensfromadvgrorderList"),
                    QString::number(cat1) + QStringLiteral(";") + QString::number(cat2));
    // The discount is added to the percent, so a negative one lowers it: 30 - 5 = 25. With the
    // list set, the code group's row from above no longer comes first, though it is still in the
    // table.
    attribs(g1, 0, 0, {VarNull(), -5, VarNull(), -6, VarNull(), -7});
    EXPECT_EQ(money(125), outPrice(100));
    EXPECT_EQ(money(125), outPrice(100, 0, 1));  // 31 - 6
    EXPECT_EQ(money(125), outPrice(100, 0, 2));  // 32 - 7

    // Rows of the storage before rows for every storage; ceilings from the lowest, 0 last; a
    // ceiling below the incoming price is skipped.
    attribs(g1, storage, 0, {20});
    EXPECT_EQ(money(120), outPrice(100, storage));
    // The three ceilings go in unsorted, so the expected results depend on the lookup's own
    // ordering.
    attribs(g1, storage, 150, {15});
    attribs(g1, storage, 90, {5});
    attribs(g1, storage, 120, {17});
    // For an incoming price of 100 the ceiling 90 is too low, 120 is the next and gives 17 %. The
    // row with ceiling 0 would give 20 % but comes last.
    EXPECT_EQ(money(117), outPrice(100, storage));
    EXPECT_EQ(money(73.5), outPrice(70, storage));  // ceiling 90: 5 %
    EXPECT_EQ(money(240), outPrice(200, storage));  // above every ceiling: the row without one
    EXPECT_EQ(money(125), outPrice(100, 5002));     // another storage: the rows for every storage

    // A category list with the second only, and a goods without groups: CurrValue.
    ini.WriteString(QStringLiteral("common"), QStringLiteral("rscensfromadvgrorderList"), QString::number(cat2));
    // Category 1 is no longer listed, so its attribute rows do not count. Group g2 has none, and
    // its own 40 % applies.
    EXPECT_EQ(money(140), outPrice(100));
    const qint64 bare = insert(QStringLiteral("insert into goods (name, code) values ('X', 'Z9') returning id"));
    // The code Z9 begins with no group's code and the item has no links, so the current value 7 is
    // handed back and the incoming price 100 plays no part.
    EXPECT_EQ(money(7), prices.GetOutPricesFromGroupList(bare, money(7), money(100), 0, 0));
    // Rounded to two decimals by the default mode: 1 x 1.005 is a tie.
    ini.WriteString(QStringLiteral("common"), QStringLiteral("rscensfromadvgrorderList"), QString::number(cat1));
    // Removes all attribute rows of the group, also those of the storage, so that the 0.5 % row
    // below is its only one.
    FibExecSQL(QStringLiteral("delete from goods_groups_attribs where id_goods_groups = ?"), {g1}, &db());
    attribs(g1, 0, 0, {0.5});
    // The exact result is 1.005. Rounding up makes 1.01 of this tie, nearest and down make 1.00,
    // which shows that the global mode is really used.
    for (const auto& [mode, expected] : {std::pair{rpUp, 1.01}, std::pair{rpNearest, 1.0}, std::pair{rpDown, 1.0}}) {
        const TScopedValue defaultMode(DefaultRoundMode, qint8(mode));
        EXPECT_EQ(money(expected), outPrice(1)) << mode;
    }
    const TScopedValue defaultMode(DefaultRoundMode, qint8(rpUp));
    // With rpUp the third decimal of 2.02005 is 0, so the result stays 2.02. The mode thus affects
    // ties and does not lift every remainder to the next cent.
    EXPECT_EQ(money(2.02), outPrice(2.01));  // 2.02005
}

// Has the database parse the statements without running them, which catches a wrong column name or
// syntax on paths the other tests may not take.
TEST_F(DMPricesTest, TheStatementsPrepare)
{
    TFbTransaction tr(&db());
    // The functions that build SQL are called with different flags and variants, because their
    // text depends on these. The fragment for additional prices begins with a comma, hence the
    // "select id" before it.
    for (const QString& sql : {TDMPrices::FixedPricesSQL(), TDMPrices::GroupPercentSQL(true, 0),
                               TDMPrices::GroupPercentSQL(false, 1), TDMPrices::GroupPercentSQL(false, 2),
                               TDMPrices::GroupAttribsSQL(0), TDMPrices::GroupAttribsSQL(2), TDMPrices::AVGPricesSQL(),
                               TDMPrices::AVGPricesStoreSQL(), TDMPrices::AVGPricesGapsSQL(),
                               QStringLiteral("select id") + TDMPrices::GetAdvPricesInSQL(QStringLiteral("c.id"))
                                   + QStringLiteral(" from cards c")}) {
        // Names the statement in a failure message, since all of them share one assertion.
        SCOPED_TRACE(sql.toStdString());
        TFbQuery q(&tr);
        q.setSQL(sql);
        EXPECT_NO_THROW(q.prepare());
    }
}

// If just one of the two prices is above 0, it counts whatever the priority. With both, priority 0
// takes the register's price and 1 the invoice's: 100 and 120.50 give 100 or 120.50. With neither
// the result is 0, also for a negative input.
TEST_F(DMPricesTest, RegisteredPriceThatCounts)
{
    struct Case { double registry, invoice; int priority; double expected; };
    const QList<Case> cases = {
        {0, 120.50, 0, 120.50}, {0, 120.50, 1, 120.50}, {120.50, 0, 0, 120.50}, {120.50, 0, 1, 120.50},
        {100, 120.50, 0, 100},  {100, 120.50, 1, 120.50}, {-1, 0, 0, 0},        {0, 0, 1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(QStringLiteral("%1 %2 %3").arg(c.registry).arg(c.invoice).arg(c.priority).toStdString());
        // The priority is a shared setting and not an argument, so it is written before each call.
        ini.WriteInteger(QStringLiteral("common"), QStringLiteral("newmaxoutpricefromreestrpriority"), c.priority);
        EXPECT_EQ(money(c.expected), prices.CheckPriceRegistry(money(c.registry), money(c.invoice)));
    }
}

// Finds a row of the price register by the link of goods and producer, by barcode or by GTIN, and
// checks how its columns reach the record returned.
TEST_F(DMPricesTest, RegisteredMaximumPrice)
{
    // The price has five decimals, one more than Currency keeps, and date_start limits the days on
    // which the row can be found.
    const qint64 id = insert(QStringLiteral(
        "insert into registry_prices (code, name, form, name_producer, name_producer_country, mnn, barcode, gtin, price,"
        " reg_date, reg_number, date_start) values ('C1', 'Аспирин', 'табл.', 'Завод', 'Россия', 'Ацетилсалициловая"
        " кислота', '4600001', '04600001', 99.12345, '2023-01-10', 'Р-1', '2024-01-01') returning id"));
    // Links of goods and producer first, then the barcode (algorithm 3).
    const qint64 producer = insert(QStringLiteral("insert into producers (name) values ('Завод') returning id"));
    insert(QStringLiteral("insert into registry_prices_reg (id_registry_prices, id_goods, id_producers) values (?, ?, ?) "
                          "returning id"),
           {id, goods, producer});
    // The test sets the search algorithm and switches off the limit to vital drugs itself, because
    // SetUp leaves db_vars as it is.
    FibExecSQL(QStringLiteral("update db_vars set registrypricesalgorithm = 3, checkreestronlyforliveneed = 0"), {}, &db());
    const QDateTime when(Today, QTime(10, 0));
    // Barcode and GTIN are empty, so the hit can come from the link row alone.
    const RegistryPriceREC r = prices.GetRegistryPrice(goods, producer, QString(), QString(), when, 0);
    EXPECT_EQ(id, r.ID);
    // Raw units are ten-thousandths: 99.12345 is rounded to 99.1235, which is 991235.
    EXPECT_EQ(Currency::fromRaw(991235), r.Price);
    EXPECT_EQ(QStringLiteral("C1"), r.CODE);
    EXPECT_EQ(QStringLiteral("Аспирин"), r.Name);
    EXPECT_EQ(QStringLiteral("табл."), r.Form);
    EXPECT_EQ(QStringLiteral("Завод"), r.Name_producer);
    EXPECT_EQ(QStringLiteral("Россия"), r.Name_producer_country);
    EXPECT_EQ(QStringLiteral("Ацетилсалициловая кислота"), r.MNN);
    EXPECT_EQ(QDate(2023, 1, 10), r.REG_DATE);
    EXPECT_EQ(QStringLiteral("Р-1"), r.REG_NUMBER);
    // What the register's tables do not keep stays empty.
    EXPECT_TRUE(r.Name_owner.isEmpty());
    EXPECT_TRUE(r.ORDER_NUMBER.isEmpty());
    EXPECT_FALSE(r.INPUT_DATE.isValid());
    EXPECT_EQ(0, r.PLACE_CAP);
    EXPECT_FALSE(r.ISPRIMARY_PACK);
    EXPECT_EQ(0, r.id_ostex);
    // By barcode or GTIN (trimmed); an empty one looks by nothing.
    EXPECT_EQ(id, prices.GetRegistryPrice(0, 0, QStringLiteral(" 4600001 "), QString(), when, 0).ID);
    EXPECT_EQ(id, prices.GetRegistryPrice(0, 0, QString(), QStringLiteral("04600001"), when, 0).ID);
    // Blanks trim down to nothing, which must not match some row by chance. The record returned is
    // then empty throughout, with id 0 as the sign of no hit.
    const RegistryPriceREC none = prices.GetRegistryPrice(0, 0, QStringLiteral("  "), QString(), when, 0);
    EXPECT_EQ(0, none.ID);
    EXPECT_TRUE(none.Name.isEmpty());
    EXPECT_EQ(Currency(), none.Price);
    // One day before date_start the same goods and producer find nothing.
    EXPECT_EQ(0, prices.GetRegistryPrice(goods, producer, QString(), QString(), QDateTime(QDate(2023, 12, 31), QTime()), 0).ID);
}

// CheckAVGPrices sums incoming invoices per goods and storage over a number of days and stores the
// averages in goods_registries. The data holds rows that count, rows that must be left out and
// registry rows in different starting states.
TEST_F(DMPricesTest, AverageIncomingPrices)
{
    // The type of the document reason decides whether an invoice counts: 1 and 2 are left out, 0
    // counts. An invoice without a reason counts as well.
    const qint64 transfer = insert(QStringLiteral("insert into doc_reasons (code, invoice_type) values ('T', 1) returning id"));
    const qint64 back = insert(QStringLiteral("insert into doc_reasons (code, invoice_type) values ('B', 2) returning id"));
    const qint64 buy = insert(QStringLiteral("insert into doc_reasons (code, invoice_type) values ('P', 0) returning id"));
    const qint64 goods2 = insert(QStringLiteral("insert into goods (name) values ('Бинт') returning id"));
    const qint64 goods3 = insert(QStringLiteral("insert into goods (name) values ('Йод') returning id"));
    const auto invoice = [&](const QDate& date, qint64 reason, qint64 idStorage) {
        return insert(QStringLiteral("insert into in_invoices (date_doc, id_doc_reasons, id_storage) values (?, ?, ?) "
                                     "returning id"),
                      {date, AsVarNull_Int64(reason), idStorage});
    };
    // The quantity is a fraction: quantity divided by quantity_dnmr gives packs, so 1 and 2 mean
    // half a pack. The sum is for the whole row, not for one pack.
    const auto row = [&](qint64 inv, qint64 idGoods, qint64 quantity, int dnmr, double summary) {
        insert(QStringLiteral("insert into in_invoices_rows (id_in_invoices, id_goods, quantity, quantity_dnmr,"
                              " summary_price) values (?, ?, ?, ?, ?) returning id"),
               {inv, idGoods, quantity, dnmr, summary});
    };
    // The period includes today, so 30 days reach back to today minus 29. The invoice of minus 30
    // days further down falls just outside.
    const qint64 first = invoice(Today.addDays(-29), buy, storage);  // the first day of 30
    row(first, goods, 2, 1, 200);
    row(first, goods, 1, 2, 60);                                       // half a pack
    const qint64 noBasis = invoice(Today, 0, storage);
    row(noBasis, goods, 1, 1, 100);
    row(noBasis, goods2, 3, 1, 100);                                   // 33.3333
    // The excluded rows have a large quantity at a tiny sum, so counting even one of them would
    // pull the average down visibly.
    row(invoice(Today, transfer, storage), goods, 10, 1, 10);          // transfers and returns do not count
    row(invoice(Today, back, storage), goods, 10, 1, 10);
    row(invoice(Today.addDays(-30), buy, storage), goods, 10, 1, 10);  // before the period
    row(invoice(Today, buy, 5002), goods, 1, 1, 7);                    // another storage
    row(invoice(Today, buy, 5003), goods3, 0, 1, 0);                   // no quantity: no average

    const auto registry = [&](qint64 idGoods, qint64 idStorage, const QVariant& avg) {
        return insert(QStringLiteral("insert into goods_registries (id_goods, id_storage, price_avg) values (?, ?, ?) "
                                     "returning id"),
                      {idGoods, idStorage, avg});
    };
    // Already holds the average the job will compute, so this row must be left alone.
    const qint64 same = registry(goods2, storage, 33.3333);
    const qint64 stale = registry(goods2, 5002, 15);                   // nothing in the period: 0
    const qint64 zero = registry(goods3, storage, 0);
    // The only invoice for this pair has quantity 0, so there is nothing to divide by.
    const qint64 noAverage = registry(goods3, 5003, 5);                // an average of Null
    const auto avg = [&](qint64 idGoods, qint64 idStorage) {
        return FIBQueryValue(QStringLiteral("select price_avg from goods_registries where id_goods = ? and id_storage = ?"),
                             {idGoods, idStorage}, &db());
    };
    const auto regdt = [&](qint64 id) {
        return FIBQueryValue(QStringLiteral("select regdt from goods_registries where id = ?"), {id}, &db());
    };
    // Read before the job runs, to be compared afterwards: an unchanged stamp shows that the row
    // was not written again.
    const QVariant sameStamp = regdt(same);

    TRecordedProgress progress;
    prices.CheckAVGPrices(30, &progress);
    // Sums 200 + 60 + 100 = 360 over 2 + 0.5 + 1 = 3.5 packs. No registry row existed for this
    // goods and storage, so the job had to insert it.
    EXPECT_EQ(money(360 / 3.5), AsCurrency(avg(goods, storage)));   // 102.8571
    EXPECT_EQ(money(7), AsCurrency(avg(goods, 5002)));
    EXPECT_EQ(money(33.3333), AsCurrency(avg(goods2, storage)));
    EXPECT_EQ(sameStamp, regdt(same));                               // unchanged: not written
    // The old average of 15 has no invoice behind it in the period and is cleared to 0.
    EXPECT_EQ(money(0), AsCurrency(avg(goods2, 5002)));
    // A total without quantity turns the old 5 into Null, unlike the 0 written where there were no
    // invoices at all.
    EXPECT_TRUE(VarIsNull(avg(goods3, 5003)));
    EXPECT_EQ(money(0), AsCurrency(FIBQueryValue(QStringLiteral("select price_avg from goods_registries where id = ?"),
                                                 {zero}, &db())));
    Q_UNUSED(stale);
    Q_UNUSED(noAverage);
    // The closing empty text takes the last step off the display.
    EXPECT_EQ((QStringList{QStringLiteral("Сбор информации по приходам"), QStringLiteral("Заполнение таблицы"),
                           QStringLiteral("Очистка пропусков"), QString()}),
              progress.Steps);
    EXPECT_EQ(4, progress.Max);  // four totals: goods at two storages, goods2, goods3
    // The position ends at the maximum, so each total was reported, including the one that needed
    // no write.
    EXPECT_EQ(4, progress.Position);

    // Days 0: the shared setting (here 1 day: only today's invoices).
    ini.WriteInteger(QStringLiteral("common"), QStringLiteral("avgpricesdays"), 1);
    // Passing no progress object is allowed.
    prices.CheckAVGPrices(0, nullptr);
    // With one day the older invoice drops out, and the sum of 100 for one pack remains.
    EXPECT_EQ(money(100), AsCurrency(avg(goods, storage)));

    // A period without incoming invoices sets every non-zero average to 0.
    prices.SetClock([] { return QDateTime(Today.addYears(1), QTime(12, 0)); });
    prices.CheckAVGPrices(30, nullptr);
    // SQL comparison with Null is not true, so a row whose average is Null would not be counted
    // here.
    EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select count(*) from goods_registries where price_avg <> 0"), {}, &db())
                     .toInt());
}

// UpdateGNVLS reads two ini sections and publishes the result as tables that GNVLSTables returns.
// The test writes the raw texts and checks how they are split, converted and sorted.
TEST_F(DMPricesTest, PriceBandsForVitalDrugs)
{
    // The tables are shared by the whole process, so this test starts from empty ones and keeps
    // its own out of other tests.
    const TScopedSetting<TGNVLSTables> saved(SetGNVLSTables, TGNVLSTables());
    // The key is the price ceiling and the organisation id joined by an underscore; the value is
    // percent, wholesale percent and discount. A ceiling of 0 means no limit and sorts last,
    // although it is written first.
    ini.WriteString(QStringLiteral("gnvlspercent"), QStringLiteral("0_0"), QStringLiteral("10;8;3"));
    ini.WriteString(QStringLiteral("gnvlspercent"), QStringLiteral("500_0"), QStringLiteral("25;15"));
    // A decimal comma is accepted, and a part left blank in the middle reads as 0, so the discount
    // 5 keeps its third place.
    ini.WriteString(QStringLiteral("gnvlspercent"), QStringLiteral("50_7001"), QStringLiteral("32,5;;5"));
    // The organisation part is not a number and becomes 0, so the band holds for no particular
    // organisation. It is kept, not dropped.
    ini.WriteString(QStringLiteral("gnvlspercent"), QStringLiteral("100_x"), QStringLiteral(""));
    // Here the id follows the prefix in the key, and the value joins the two percents by an
    // underscore. A missing second one, as in the next line, is 0.
    ini.WriteString(QStringLiteral("IsliveneedNarcoticPercents"), QStringLiteral("n_7001"), QStringLiteral("12_6"));
    ini.WriteString(QStringLiteral("IsliveneedNarcoticPercents"), QStringLiteral("n_7002"), QStringLiteral("3"));
    prices.UpdateGNVLS();
    const TGNVLSTables t = GNVLSTables();
    // The count must be right before the loop below indexes the bands.
    ASSERT_EQ(4, t.GNVLS.size());
    struct Band { double max; qint64 org; double percent, opt; int discount; };
    // The expected order is by ceiling: 50, 100, 500 and then 0. A discount that is not given
    // becomes INT_MAX and not 0, so absent and zero stay apart.
    const QList<Band> bands = {
        {50, 7001, 32.5, 0, 5}, {100, 0, 0, 0, INT_MAX}, {500, 0, 25, 15, INT_MAX}, {0, 0, 10, 8, 3}};
    for (int i = 0; i < bands.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(money(bands[i].max), t.GNVLS[i].MAXPRICE);
        EXPECT_EQ(bands[i].org, t.GNVLS[i].ID_ORGS);
        EXPECT_EQ(bands[i].percent, t.GNVLS[i].MAXPERCENT);
        EXPECT_EQ(bands[i].opt, t.GNVLS[i].MAXPERCENTOPT);
        EXPECT_EQ(bands[i].discount, t.GNVLS[i].MAXDISCOUNT);
    }
    ASSERT_EQ(2, t.NarcoticPercents.size());
    EXPECT_EQ(7001, t.NarcoticPercents[0].ID_ORG);
    EXPECT_EQ(12, t.NarcoticPercents[0].Percent);
    EXPECT_EQ(6, t.NarcoticPercents[0].PercentOpt);
    EXPECT_EQ(7002, t.NarcoticPercents[1].ID_ORG);
    EXPECT_EQ(3, t.NarcoticPercents[1].Percent);
    EXPECT_EQ(0, t.NarcoticPercents[1].PercentOpt);
}

// The extra incoming prices of a card come back as one text joined by semicolons, and as empty
// text if there are none.
TEST_F(DMPricesTest, AdditionalIncomingPricesOfABatch)
{
    const qint64 card = insert(QStringLiteral("insert into cards (id_goods) values (?) returning id"), {goods});
    EXPECT_EQ(QString(), prices.GetAdvPricesIn(card));
    insert(QStringLiteral("insert into cards_prices_in (id_cards, price) values (?, 12.5) returning id"), {card});
    insert(QStringLiteral("insert into cards_prices_in (id_cards, price) values (?, 13) returning id"), {card});
    // The database promises no order for the joined prices, so they are split and sorted before
    // the comparison.
    QStringList list = prices.GetAdvPricesIn(card).split(u';');
    list.sort();
    // Prices appear with four decimals and a point, whatever was typed into the insert.
    EXPECT_EQ((QStringList{QStringLiteral("12.5000"), QStringLiteral("13.0000")}), list);
    // The argument goes into the text unchanged as an expression of the outer query. The leading
    // comma lets the piece follow a column list, and the result is limited to 200 characters.
    EXPECT_EQ(QStringLiteral(",cast((select list(price,';') from cards_prices_in where id_cards =c.id) as varchar(200)) "
                             "as adv_prices_in"),
              TDMPrices::GetAdvPricesInSQL(QStringLiteral("c.id")));
}

// The price variables of DB_VARS through the data module; Null (a new database) reads as 0 and
// false, also for the two that raised on it.
TEST_F(DMPricesTest, PriceVariablesOfTheDatabase)
{
    // The module opens connections of its own to the same database file, while the fixture's
    // connection writes and checks the rows.
    TDM dm;
    dm.UIBDB()->setDatabaseName(database().path());
    dm.FibDB()->setDatabaseName(database().path());
    dm.Connect(false);
    // A reference into the module, valid as long as dm lives.
    TDMPrices& p = dm.Prices();
    // Sets all five variables to Null over the other connection; the getters see this once the
    // change is committed.
    FibExecSQL(QStringLiteral("update db_vars set goods_prices_only_storage = null, goods_prices_cards_priority = null,"
                              " goods_registries_auto = null, registrypricesalgorithm = null,"
                              " checkreestronlyforliveneed = null"),
               {}, &db());
    EXPECT_EQ(0, p.GoodsPricesOnlyStorage());
    EXPECT_EQ(0, p.GoodsPricesCardsPriority());
    EXPECT_FALSE(p.GoodsRegistriesAuto());
    EXPECT_EQ(0, p.RegistryPricesAlgorithm());
    EXPECT_FALSE(p.CheckReestrOnlyForLiveneed());

    // Larger than 32 bits can hold, so a narrowing anywhere on the way to the column and back
    // would change it.
    const qint64 big = 123456789012LL;
    p.SetGoodsPricesOnlyStorage(big);
    p.SetGoodsPricesCardsPriority(2);
    p.SetGoodsRegistriesAuto(true);
    p.SetRegistryPricesAlgorithm(3);
    p.SetCheckReestrOnlyForLiveneed(true);
    // Read after all five setters have run, so a setter that touched a neighbouring column would
    // show up here.
    EXPECT_EQ(big, p.GoodsPricesOnlyStorage());
    EXPECT_EQ(2, p.GoodsPricesCardsPriority());
    EXPECT_TRUE(p.GoodsRegistriesAuto());
    EXPECT_EQ(3, p.RegistryPricesAlgorithm());
    EXPECT_TRUE(p.CheckReestrOnlyForLiveneed());
    // 0 is kept as Null.
    p.SetGoodsPricesOnlyStorage(0);
    EXPECT_TRUE(VarIsNull(FIBQueryValue(QStringLiteral("select goods_prices_only_storage from db_vars"), {}, &db())));
    p.SetGoodsRegistriesAuto(false);
    EXPECT_EQ(0, FIBQueryValue(QStringLiteral("select goods_registries_auto from db_vars"), {}, &db()).toInt());
    // SetUp does not reset db_vars, so the test writes plain values back before it ends.
    FibExecSQL(QStringLiteral("update db_vars set goods_prices_cards_priority = null, registrypricesalgorithm = 0,"
                              " checkreestronlyforliveneed = 0, goods_registries_auto = 1"),
               {}, &db());
    // Closes the module's connections before the fixture goes on to tear down its own.
    dm.Disconnect();
}
