// The row record on a real database: quantities typed in any of their forms, the row sums, the
// balances now and after the save, and a row filled from its goods with the storage's own values.
#include "invoices_in/InInvoiceRows.h"

#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "core/ScopedValue.h"
#include "datamodule/TaxSummaryUnit.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

// Works on a real data module opened over a temporary database, so the row record's calculated and
// looked-up fields are checked through the same dataset calls the program uses.
class InInvoiceRowsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenModule(dm, base.path());
        books = SeedBooks(base.db());
    }
    std::unique_ptr<TInInvoiceData> Doc() { return std::make_unique<TInInvoiceData>(&dm); }
    // Writes straight to the database, so a test can set balances and goods values that no
    // document of the test has produced.
    void exec(const QString& sql, const QVariantList& params = {}) { FibExecSQL(sql, params, &base.db()); }
    // The three accessors work on the dataset's current row. A test has to stand on the row it
    // means before it calls them, and the row has to be in insert or edit state before set.
    static QString text(TInInvoiceData& d, const char* f) { return d.TaThis()->FieldByName(QLatin1String(f))->AsString(); }
    static qint64 num(TInInvoiceData& d, const char* f) { return d.TaThis()->FieldByName(QLatin1String(f))->AsLargeInt(); }
    static void set(TInInvoiceData& d, const char* f, const QVariant& v) { d.TaThis()->FieldByName(QLatin1String(f))->SetValue(v); }

    // Members are destroyed in reverse order, so the tax setting is put back first and the data
    // module goes before the database it was opened on. Keep base above dm.
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TInTestBase books;
    TScopedSetting<TTaxSummaryValues> tax{SetTaxSummaryValues, TTaxSummaryValues{}};
};

TEST_F(InInvoiceRowsTest, QuantityPlacesAndLoosePartStayConsistent)
{
    auto d = Doc();
    BeginNew(*d, books);
    d->TaThis()->Append();
    set(*d, "ID_GOODS", books.Goods);
    // The steps run in order on one row, and each starts from what the step above left. With a
    // capacity of 10, quantity 25 splits into 2 places and 5 loose. Setting places to 3 gives 3 *
    // 10 + 5 = 35, and setting loose to 2 gives 3 * 10 + 2 = 32. Capacity 4 then makes 8 places of
    // the 32, and capacity 0 leaves all 32 loose.
    const struct
    {
        const char* field;
        QVariant value;
        // The quantity is a fraction: "1 1/2" becomes numerator 3 over dnmr 2. Without a capacity
        // the whole numerator counts as loose. A zero quantity reads 0 in both parts and shows an
        // empty text.
        qint64 quantity, dnmr, places, loose;
        const char* text;
    } steps[] = {
        {"QUANTITY_STRING", QStringLiteral("1 1/2"), 3, 2, 0, 3, "1 (1/2)"},
        {"QUANTITY_STRING", QStringLiteral("0"), 0, 0, 0, 0, ""},
        {"PLACE_CAP", 10, 0, 0, 0, 0, ""},                 // quantity 0: from places and loose part
        {"QUANTITY", 25, 25, 0, 2, 5, "25"},
        {"QUANTITY_PLACES", 3, 35, 0, 3, 5, "35"},
        {"QUANTITY_SCATTERED", 2, 32, 0, 3, 2, "32"},
        {"PLACE_CAP", 4, 32, 0, 8, 0, "32"},               // a capacity with a quantity: places from it
        {"PLACE_CAP", 0, 32, 0, 0, 32, "32"},
    };
    for (const auto& s : steps) {
        set(*d, s.field, s.value);
        // The checks below are shared by all steps, so a failure needs the field and value to tell
        // which step it belongs to.
        SCOPED_TRACE(std::string(s.field) + " " + s.value.toString().toStdString());
        EXPECT_EQ(num(*d, "QUANTITY"), s.quantity);
        EXPECT_EQ(num(*d, "QUANTITY_DNMR"), s.dnmr);
        EXPECT_EQ(num(*d, "QUANTITY_PLACES"), s.places);
        EXPECT_EQ(num(*d, "QUANTITY_SCATTERED"), s.loose);
        EXPECT_EQ(text(*d, "QUANTITY_STRING"), QString::fromUtf8(s.text));
    }
    d->TaThis()->Post();
}

TEST_F(InInvoiceRowsTest, RowSumsWithAndWithoutVat)
{
    auto d = Doc();
    BeginNew(*d, books);
    // VAT is contained in the price, not added to it. For 20% the sum is 2 * 120 = 240 and its VAT
    // is 240 * 20 / 120 = 40. For 10% a quantity of 3/2 gives 11 * 1.5 = 16.5, of which 16.5 * 10
    // / 110 = 1.5 is VAT. The rates -100 (no VAT) and 0 both give a VAT sum of 0.
    const struct { int nds; double price; qint64 q, dnmr; double sum, vat; } cases[] = {
        {-100, 100, 2, 1, 200, 0}, {20, 120, 2, 1, 240, 40}, {10, 11, 3, 2, 16.5, 1.5}, {0, 5, 1, 1, 5, 0},
    };
    for (const auto& c : cases) {
        d->TaThis()->Append();
        set(*d, "ID_GOODS", books.Goods);
        set(*d, "NDS", c.nds);
        set(*d, "NDS_OUT", c.nds);
        set(*d, "QUANTITY", c.q);
        set(*d, "QUANTITY_DNMR", c.dnmr);
        set(*d, "PRICE", c.price);
        set(*d, "PRICE_OUT", c.price);
        d->TaThis()->Post();
        // The purchase and sale sums differ in name by this suffix alone. Both sides were given
        // the same rate and price, so one set of expected numbers serves both.
        for (const char* suffix : {"", "_OUT"}) {
            auto money = [&](const char* f) {
                return d->TaThis()->FieldByName(QLatin1String(f) + QLatin1String(suffix))->AsCurrency();
            };
            EXPECT_EQ(money("SUMMARY"), Currency::fromDouble(c.sum)) << c.nds;
            EXPECT_EQ(money("SUMMARY_NDS"), Currency::fromDouble(c.vat)) << c.nds;
            EXPECT_EQ(money("SUMMARY_WITHOUT_NDS"), Currency::fromDouble(c.sum - c.vat)) << c.nds;
        }
        // Without VAT the price without VAT is the price.
        if (c.nds == -100)
            EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("PRICE_WITHOUT_NDS"))->AsCurrency(), Currency::fromInt(100));
    }
}

TEST_F(InInvoiceRowsTest, BalancesNowAndAfterTheSave)
{
    // A registry row with a null storage holds the balance over the whole firm, and the next one
    // holds the balance of the invoice's own storage. The different numbers show which one lands
    // in which part of the string.
    exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (?, null, 10, 1)"),
         {books.Goods});
    exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (?, ?, 4, 1)"),
         {books.Goods, books.Storage});
    auto d = Doc();
    BeginNew(*d, books);
    // Set before the row is posted, because the strings are read right after Post without a
    // refresh.
    d->Header.DateShipping = QDate::currentDate();
    d->TaThis()->Append();
    set(*d, "ID_GOODS", books.Goods);
    set(*d, "QUANTITY", 3);
    d->TaThis()->Post();
    // The parts are the common balance, the storage's balance, and a third that starts at 0. In
    // the future string the first two take the quantities of all rows of the goods, while the
    // third takes this row's own quantity.
    EXPECT_EQ(text(*d, "BALANCE_STRING"), QStringLiteral("10 / 4 / 0"));
    EXPECT_EQ(text(*d, "BALANCE_FUTURE_STRING"), QStringLiteral("13 / 7 / 3"));
    // Not shipped: the document does not count.
    d->Header.DateShipping = QDate();
    // Changing the header's date directly does not by itself recount the rows, so the test asks
    // for it before reading the string.
    d->Rows()->RefreshBalancesGoods();
    EXPECT_EQ(text(*d, "BALANCE_FUTURE_STRING"), QStringLiteral("10 / 4 / 0"));
    // A second row of the same goods counts in the first one's future balance at its next refresh.
    d->Header.DateShipping = QDate::currentDate();
    d->TaThis()->Append();
    set(*d, "ID_GOODS", books.Goods);
    set(*d, "QUANTITY", 2);
    d->TaThis()->Post();
    d->Rows()->RefreshBalancesGoods();
    d->TaThis()->First();
    // 10 + 3 + 2 and 4 + 3 + 2. The third part stays at 3 because the second row's 2 is not the
    // first row's own.
    EXPECT_EQ(text(*d, "BALANCE_FUTURE_STRING"), QStringLiteral("15 / 9 / 3"));
    // Deleting it takes its quantity out.
    d->TaThis()->Last();
    // Deletes the current row, which is why the cursor is moved to the last one first.
    d->DeleteCurrentRow();
    d->Rows()->RefreshBalancesGoods();
    d->TaThis()->First();
    EXPECT_EQ(text(*d, "BALANCE_FUTURE_STRING"), QStringLiteral("13 / 7 / 3"));
    EXPECT_EQ(d->Rows()->GetGoodsQuantity(books.Goods), TRational(3));
    // A row without goods.
    d->TaThis()->Append();
    set(*d, "QUANTITY", 1);
    d->TaThis()->Post();
    // With no goods there is nothing to look up: the common part is empty and the other two are 0.
    EXPECT_EQ(text(*d, "BALANCE_STRING"), QStringLiteral(" / 0 / 0"));
}

TEST_F(InInvoiceRowsTest, ALoadedShippedRowCountsOnlyItsChange)
{
    auto d = Doc();
    BeginNew(*d, books);
    d->Header.DateShipping = QDate::currentDate();
    AddRow(*d, books.Goods, 5, QStringLiteral("S1"));
    // Asserted because the id of the saved invoice is needed to load it below.
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // The save may or may not have left a registry row, so the statement handles both cases.
    // MATCHING treats null as equal to null, so the row without a storage is found. The 20 stands
    // for a balance that already contains the saved 5.
    exec(QStringLiteral("update or insert into goods_registries (id_goods, id_storage, balance, balance_dnmr) values (?, null, 20, 1) "
                        "matching (id_goods, id_storage)"),
         {books.Goods});
    auto loaded = Doc();
    loaded->Load(d->ActiveID());
    ASSERT_TRUE(loaded->Rows()->FActiveDateShipping.isValid());
    // Right after loading, the old and current quantities are equal, so the document's change is 0
    // and the future balance equals the present one.
    EXPECT_EQ(loaded->Rows()->GetGoodsQuantityOld(books.Goods), TRational(5));
    EXPECT_EQ(loaded->Rows()->GetGoodsQuantity(books.Goods), TRational(5));
    loaded->TaThis()->First();
    loaded->TaThis()->Edit();
    // Loading counted the balances of every row.
    EXPECT_EQ(num(*loaded, "BALANCE_FUTURE"), 20);
    set(*loaded, "QUANTITY", 7);
    loaded->TaThis()->Post();
    loaded->Rows()->RefreshBalancesGoods();
    EXPECT_EQ(num(*loaded, "BALANCE"), 20);
    EXPECT_EQ(num(*loaded, "BALANCE_FUTURE"), 22); // 20 + 7 - 5
}

TEST_F(InInvoiceRowsTest, GoodsValuesOfTheStorageWinOverTheCommonOnes)
{
    exec(QStringLiteral("update goods set code = 101, units = 'уп', isliveneed = 1, dnmr = 10 where id = ?"), {books.Goods});
    exec(QStringLiteral("insert into goods_attributes (id_goods, id_storage, box, max_price) values (?, null, 'ОБЩ', 50)"), {books.Goods});
    // This row gives no max_price, so the test can tell a value that the storage overrides from
    // one that falls back to the common row.
    exec(QStringLiteral("insert into goods_attributes (id_goods, id_storage, box) values (?, ?, 'СКЛ')"), {books.Goods, books.Storage});
    exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, price_avg) values (?, null, 7)"), {books.Goods});
    exec(QStringLiteral("insert into goods_registries (id_goods, id_storage, price_avg) values (?, ?, 9)"), {books.Goods, books.Storage});
    const qint64 country = FibExecSQL(QStringLiteral("insert into countries (name, code) values ('Россия', '643') returning id"), {}, &base.db()).toLongLong();
    const qint64 producer = FibExecSQL(QStringLiteral("insert into producers (name, id_countries) values ('Завод', ?) returning id"), {country}, &base.db()).toLongLong();
    auto d = Doc();
    BeginNew(*d, books);
    d->TaThis()->Append();
    set(*d, "ID_GOODS", books.Goods);
    set(*d, "ID_PRODUCERS", producer);
    // Called while the row is still being inserted, so that the values it fills in go into the row
    // with the Post below.
    d->Rows()->SetRecord();
    d->TaThis()->Post();
    EXPECT_EQ(text(*d, "BOX"), QStringLiteral("СКЛ"));
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("PRICE_AVG"))->AsCurrency(), Currency::fromInt(9));
    // The storage's row has null here, so the common 50 is used, although the box above came from
    // the storage.
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("GOODS_MAX_PRICE"))->AsCurrency(), Currency::fromInt(50));
    EXPECT_EQ(text(*d, "CODE_GOODS"), QStringLiteral("101"));
    EXPECT_EQ(num(*d, "GOODS_DNMR"), 10);
    EXPECT_EQ(text(*d, "NAME_PRODUCERS"), QStringLiteral("Завод"));
    // The goods row has no country of its own here. The name and code are reached through the
    // producer's id_countries.
    EXPECT_EQ(text(*d, "NAME_COUNTRIES"), QStringLiteral("Россия"));
    EXPECT_EQ(text(*d, "CODE_COUNTRIES"), QStringLiteral("643"));
    // The header's supplier went into the supplier fields.
    EXPECT_EQ(num(*d, "ID_ORGS_SUP"), books.Org);
    EXPECT_EQ(num(*d, "NUMBER_DOC_SUP"), 7);
}

TEST_F(InInvoiceRowsTest, ARowThatIsItsOwnOriginKeepsItsSupplierFields)
{
    auto d = Doc();
    BeginNew(*d, books);
    AddRow(*d, books.Goods, 1, QStringLiteral("S1"));
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    auto loaded = Doc();
    loaded->Load(d->ActiveID());
    loaded->TaThis()->First();
    // The precondition of the test: after the save the row names itself as its origin.
    ASSERT_EQ(num(*loaded, "ID_SUP"), num(*loaded, "ID"));
    const qint64 before = num(*loaded, "ID_ORGS_SUP");
    // A supplier different from the seeded one, so that a refill copying the header into the row
    // would change ID_ORGS_SUP and be noticed.
    loaded->Header.IdOrgs = books.Org + 1000;
    loaded->Rows()->SetRecordF(true);
    EXPECT_EQ(num(*loaded, "ID_ORGS_SUP"), before);
}

TEST_F(InInvoiceRowsTest, DatesAndIndividualOrderFromText)
{
    auto d = Doc();
    BeginNew(*d, books);
    QStringList notices;
    QObject::connect(d->Rows(), &TInInvoiceRows::errorNotice, [&](const QString& t, const QString&) { notices << t; });
    d->TaThis()->Append();
    TField* shelf = d->TaThis()->FieldByName(QStringLiteral("SHELF_LIFE"));
    shelf->SetText(QStringLiteral("31.12.2027"));
    EXPECT_EQ(shelf->AsDateTime().date(), QDate(2027, 12, 31));
    // Neither the day nor the month exists. The field keeps its earlier date and one notice is
    // sent, instead of the value being cleared.
    shelf->SetText(QStringLiteral("32.13.2027"));
    EXPECT_EQ(shelf->AsDateTime().date(), QDate(2027, 12, 31));
    ASSERT_EQ(notices.size(), 1);
    EXPECT_TRUE(notices[0].startsWith(QStringLiteral("Неправильно указана дата!")));
    TField* order = d->TaThis()->FieldByName(QStringLiteral("INDIVIDUAL_ORDER"));
    // Text is trimmed before it is judged: " 0 " and an empty text give 0, and other text such as
    // "x" gives 1.
    for (const auto& [t, v] : {std::pair{" 0 ", 0}, std::pair{"x", 1}, std::pair{"", 0}}) {
        order->SetText(QString::fromLatin1(t));
        EXPECT_EQ(order->AsInteger(), v) << t;
    }
    // The row was appended only to reach its fields, so it is dropped without being posted.
    d->TaThis()->Cancel();
}

} // namespace

// The producer's mark-ups of a row without a producer's price are 100, as the percent formulas
// define a zero base; with a price they are the real mark-ups.
TEST_F(InInvoiceRowsTest, ProducersMarkUpsOfAZeroProducersPrice)
{
    auto d = Doc();
    BeginNew(*d, books);
    // With a producer's price of 80, purchase price 100 gives (100 - 80) / 80 = 25% and sale price
    // 120 gives (120 - 80) / 80 = 50%. All VAT rates are 0, so prices with and without VAT are the
    // same.
    const struct { double first, percentIn, percentFirst; } cases[] = {{0, 100, 100}, {80, 25, 50}};
    for (const auto& c : cases) {
        d->TaThis()->Append();
        set(*d, "ID_GOODS", books.Goods);
        set(*d, "NDS", 0);
        set(*d, "NDS_OUT", 0);
        set(*d, "NDS_SUP", 0);
        set(*d, "QUANTITY", 1);
        set(*d, "PRICE", 100);
        set(*d, "PRICE_SUP", 100);
        set(*d, "PRICE_OUT", 120);
        set(*d, "PRICE_FIRST", c.first);
        d->TaThis()->Post();
        EXPECT_DOUBLE_EQ(d->TaThis()->FieldByName(QStringLiteral("PERCENT_IN"))->AsFloat(), c.percentIn) << c.first;
        EXPECT_DOUBLE_EQ(d->TaThis()->FieldByName(QStringLiteral("PERCENT_FIRST"))->AsFloat(), c.percentFirst) << c.first;
    }
}
