/*
 * Runs the SQL built for the sales statement against the test database and checks its columns,
 * figures, breakdowns and filters. Each test starts from the March filter, changes some of its
 * members and passes it to the fixture's rows(), which builds the query, saves its id lists in the
 * transaction, binds the parameters and fetches the result. Figures are then looked up by goods
 * id, which moves the dataset's current row. The invalid time test stops at building the SQL,
 * since the error must come from there.
 */
#include "journals/tests/SalesStatementFixture.h"

#include "core/Exception.h"
#include "platform/dataset/FieldDefs.h"

#include <QMap>

namespace {

using TSwitch = bool TSalesStatementDetail::*;

// Pointers to members let one loop turn on each switch by itself. A new detail switch has to be
// added here to be covered by the column test.
const std::pair<const char*, TSwitch> ssSwitches[] = {
    {"prices", &TSalesStatementDetail::Prices},       {"prices in", &TSalesStatementDetail::PricesIn},
    {"price first", &TSalesStatementDetail::PriceFirst}, {"registry", &TSalesStatementDetail::PriceRegistry},
    {"vat", &TSalesStatementDetail::NDS},              {"cards", &TSalesStatementDetail::Cards},
    {"orgs", &TSalesStatementDetail::Orgs},            {"consignees", &TSalesStatementDetail::Consignees},
    {"storages", &TSalesStatementDetail::Storages},    {"suppliers", &TSalesStatementDetail::Suppliers},
    {"producers", &TSalesStatementDetail::Producers},  {"reasons", &TSalesStatementDetail::Reasons},
    {"discounts", &TSalesStatementDetail::Discounts},  {"in reasons", &TSalesStatementDetail::InReasons},
    {"barcodes", &TSalesStatementDetail::Barcodes},    {"users", &TSalesStatementDetail::Users},
    {"request", &TSalesStatementDetail::InfoPreq},     {"contracts", &TSalesStatementDetail::Contracts},
    {"full", &TSalesStatementDetail::Full},
};

// Name → type and size of every column.
QMap<QString, QString> columnsOf(TFbDataSet* Ds)
{
    // The map sorts by upper-cased name, so the comparison ignores the order of the columns but
    // notices a changed type, size or precision.
    QMap<QString, QString> r;
    for (const TFieldDef& d : Ds->FieldDefs())
        r.insert(d.Name.toUpper(), QStringLiteral("%1/%2/%3").arg(int(d.DataType)).arg(d.Size).arg(d.Precision));
    return r;
}

// A null becomes 0 here, so columns that are expected to be null are tested with isNull instead.
double dbl(const QVariant& V)
{
    return V.toDouble();
}

} // namespace

// Code that reads the statement can then address a column whether or not its breakdown is on; a
// breakdown that is off still has to deliver its column with the same type.
TEST_F(SalesStatementTest, EverySwitchSetGivesTheSameColumns)
{
    const auto none = rows(march());
    const QMap<QString, QString> base = columnsOf(none.ds.get());
    // Guards against an empty description, with which the comparisons below would pass without
    // checking anything.
    ASSERT_TRUE(base.contains(QStringLiteral("PRICE")));
    ASSERT_TRUE(base.contains(QStringLiteral("IDPRIMARY")));
    EXPECT_EQ(none->RowCount(), 4);
    for (const auto& [name, sw] : ssSwitches) {
        SCOPED_TRACE(name);
        TSalesStatementFilter f = march();
        f.detail.*sw = true;
        const auto r = rows(f);
        const QMap<QString, QString> cols = columnsOf(r.ds.get());
        // Comparing the names first also catches an extra column, which the loop over the base
        // columns would not see.
        EXPECT_EQ(cols.keys(), base.keys());
        for (auto it = base.begin(); it != base.end(); ++it)
            EXPECT_EQ(cols.value(it.key()), it.value()) << it.key().toStdString();
    }
}

TEST_F(SalesStatementTest, WithoutSwitchesOneRowPerGoodsWithAveragesAndDays)
{
    const auto r = rows(march());
    // Goods 71: 2 × 15 + 5 × 15 over two days from 1 to 3 March, bought at 10.
    EXPECT_DOUBLE_EQ(dbl(valueOf(r, 71, "QUANTITY_DBL")), 7);
    // Price and daily sum follow from this figure: 105 / 7 = 15 a unit, and 105 / 3 = 35 a day, as
    // 1 to 3 March counts three calendar days although goods were sold on two.
    EXPECT_DOUBLE_EQ(dbl(valueOf(r, 71, "SUMMARY")), 105);
    EXPECT_DOUBLE_EQ(dbl(valueOf(r, 71, "PRICE")), 15);
    EXPECT_DOUBLE_EQ(dbl(valueOf(r, 71, "PRICE_SUP")), 10);
    EXPECT_DOUBLE_EQ(dbl(valueOf(r, 71, "PRICE_IN")), 12);
    EXPECT_DOUBLE_EQ(dbl(valueOf(r, 71, "SUMMARY_PDAY")), 35);
    // Class and balance come from the fixture's registry row for goods 71. That row names no
    // storage, so the class per storage stays null.
    EXPECT_EQ(valueOf(r, 71, "ABC").toString(), QStringLiteral("A1"));
    EXPECT_EQ(valueOf(r, 71, "BALANCE_STRING").toString(), QStringLiteral("40"));
    EXPECT_TRUE(valueOf(r, 71, "ABC_STORAGE").isNull());
    // Goods 73: one day, so per day is the sum and the forecast thirty times it.
    EXPECT_DOUBLE_EQ(dbl(valueOf(r, 73, "SUMMARY_PDAY")), 120);
    EXPECT_DOUBLE_EQ(dbl(valueOf(r, 73, "SUMMARY_FORECASTOFMONTH")), 3600);
    // A zero quantity gives no price.
    EXPECT_TRUE(valueOf(r, 74, "PRICE").isNull());
    // The lookup above left the dataset on the row of goods 74; the count of goods is read from
    // that row.
    EXPECT_EQ(r->FieldByName(QStringLiteral("CNT_ID_GOODS"))->AsInteger(), 4);
}

TEST_F(SalesStatementTest, PaymentModeTakesThePaidQuantityOnly)
{
    TSalesStatementFilter f = march();
    // Switches from the shipped quantity to the paid one. The fixture links one payment of 1 unit
    // for 15 to a sold row of goods 71, so 1 of the 7 sold units remains and the other goods drop
    // out.
    f.quantitySource = 1;
    const auto r = rows(f);
    ASSERT_EQ(r->RowCount(), 1);
    EXPECT_EQ(r->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), 71);
    EXPECT_DOUBLE_EQ(r->FieldByName(QStringLiteral("QUANTITY_DBL"))->AsFloat(), 1);
    EXPECT_DOUBLE_EQ(r->FieldByName(QStringLiteral("SUMMARY"))->AsFloat(), 15);
    EXPECT_EQ(r->FieldByName(QStringLiteral("MIN_DATE_PAY"))->AsDateTime().date(), QDate(2024, 3, 10));
    EXPECT_EQ(r->FieldByName(QStringLiteral("MAX_DATE_PAY"))->AsDateTime().date(), QDate(2024, 3, 10));
    // A payment period without that payment leaves nothing.
    f.maxDatePay = QDate(2024, 3, 9);
    // 9 March is one day before the only payment. The temporary result holds both the transaction
    // and the dataset, and lives until the end of this statement.
    EXPECT_EQ(rows(f)->RowCount(), 0);
}

TEST_F(SalesStatementTest, BreakdownsSplitTheRows)
{
    struct TCase
    {
        const char* Name;
        TSwitch Switch;
        int Rows;
        bool Barcode;
    };
    // Goods 71 went to storage 11 twice; barcodes come with their switch or the incoming reasons.
    const TCase cases[] = {
        {"storages", &TSalesStatementDetail::Storages, 4, false},
        {"orgs", &TSalesStatementDetail::Orgs, 4, false},
        {"cards", &TSalesStatementDetail::Cards, 4, false},
        {"barcodes", &TSalesStatementDetail::Barcodes, 4, true},
        {"in reasons", &TSalesStatementDetail::InReasons, 4, true},
        {"full", &TSalesStatementDetail::Full, 5, true},
    };
    // Without switches there are four rows, one for each goods item. Storage, buyer and card each
    // leave that number unchanged, while full detail shows the two sales of goods 71 separately
    // and gives five.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSalesStatementFilter f = march();
        f.detail.*c.Switch = true;
        const auto r = rows(f);
        EXPECT_EQ(r->RowCount(), c.Rows);
        // The barcode column is present in every case, so what is tested is whether it has a
        // value.
        EXPECT_EQ(!valueOf(r, 71, "BARCODE").isNull(), c.Barcode);
    }
}

// Each case sets one condition on a fresh March filter, so a wrong list points to that condition.
TEST_F(SalesStatementTest, FiltersNarrowTheStatement)
{
    struct TCase
    {
        const char* Name;
        std::function<void(TSalesStatementFilter&)> Set;
        QList<qint64> Goods;
    };
    // A checked tree is a list of ids and a mark that all of it is checked. For storages, both ids
    // with the mark give all four goods, and 12 alone gives 73 and 74. For reasons the mark
    // doesn't lift the filter: 51 still narrows the statement to 71 and 72.
    const TCase cases[] = {
        {"not vital", [](TSalesStatementFilter& f) { f.liveneed = 2; }, {72, 73, 74}},
        {"vital", [](TSalesStatementFilter& f) { f.liveneed = 1; }, {71}},
        {"buyer by name", [](TSalesStatementFilter& f) { f.buyer.text = QStringLiteral("Ромашка"); }, {71, 72}},
        {"buyer id wins over the tree",
         [](TSalesStatementFilter& f) {
             // The id and the tree name different buyers on purpose. If both conditions reached
             // the query, no row could meet them and the list would be empty.
             f.buyer.id = QStringLiteral("22");
             f.clients.ids = {21};
         },
         {73, 74}},
        {"fully checked storage tree", [](TSalesStatementFilter& f) { f.storages = {{11, 12}, true}; }, {71, 72, 73, 74}},
        {"storage tree", [](TSalesStatementFilter& f) { f.storages = {{12}, false}; }, {73, 74}},
        {"fully checked reasons still filter", [](TSalesStatementFilter& f) { f.docReasons = {{51}, true}; }, {71, 72}},
        {"shipped", [](TSalesStatementFilter& f) { f.shipping = 1; }, {71, 72}},
        {"time bounds",
         [](TSalesStatementFilter& f) {
             // The bound is set together with its check mark. From 10:00 on, goods 72 falls out
             // and the other three stay.
             f.minTimeChecked = true;
             f.minTime = QStringLiteral("10:00");
         },
         {71, 73, 74}},
        {"sale vat", [](TSalesStatementFilter& f) { f.nds = QStringLiteral("20"); }, {73}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TSalesStatementFilter f = march();
        c.Set(f);
        const auto r = rows(f);
        QList<qint64> goods;
        for (r->First(); !r->Eof(); r->Next())
            goods << r->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt();
        // The statement has its own order, so the ids are sorted before the comparison. The
        // comparison covers the whole list, so a goods item that came twice would fail too.
        std::sort(goods.begin(), goods.end());
        EXPECT_EQ(goods, c.Goods);
    }
}

TEST_F(SalesStatementTest, AnInvalidTimeIsReportedAsSuch)
{
    TSalesStatementFilter f = march();
    f.maxTimeChecked = true;
    f.maxTime = QStringLiteral("ab:cd");
    try {
        // No query is run: the builder itself must throw. If it returns, FAIL ends the test; an
        // exception of another type is not caught here and fails the test as well.
        BuildSalesStatementSQL(f, dm.get());
        FAIL();
    } catch (const Exception& e) {
        EXPECT_EQ(e.message(), QStringLiteral("Указано уточняющее максимальное время в недопустимом формате"));
    }
}
