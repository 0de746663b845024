// Pricing of incoming rows by the mark-up dialog's choices, the default prices of a typed row, and
// the document totals with the texts of the bottom panel.
#include "invoices_in/InInvoicePricing.h"
#include "invoices_in/InInvoiceRows.h"
#include "invoices_in/InInvoiceTotals.h"

#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "core/ScopedValue.h"
#include "datamodule/TaxSummaryUnit.h"
#include "dbkit/kmIniUnitDB.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>

using namespace InInvoicePricing;

namespace {

Currency M(double v) { return Currency::fromDouble(v); }

// Fields not passed here keep the defaults of TPricingRow; a test sets PriceSup, MaxPriceOut or
// PriceFirst itself where its case needs one.
TPricingRow row(double price, double priceOut = 0)
{
    TPricingRow r;
    r.Price = M(price);
    r.PriceOut = M(priceOut);
    return r;
}

} // namespace

TEST(InInvoicePricing, StandardPriceByBaseAndRounding)
{
    // The prices below are worked out against default tax summary values, not whatever is set for
    // the process.
    TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, TTaxSummaryValues{});
    TStdPricingParams p;
    p.Rovn = 4; // "1р"
    // With CenaIndex 1 the mark-up goes on the supplier's price: 60 + 10 % = 66, while the row's
    // own 50 would have given 55. At 0 % the two bases part: CenaIndex 1 copies 57.37 as it
    // stands, CenaIndex 0 still rounds it to 57.
    const struct { const char* name; int cenaIndex; double nacen; double price, sup; double expected; } cases[] = {
        {"purchase price, 0 %: copied without rounding", 1, 0, 57.37, 0, 57.37},
        {"base price, 0 %: still rounded", 0, 0, 57.37, 0, 57},
        {"purchase price from the supplier's", 1, 10, 50, 60, 66},
        {"base price 25 %", 0, 25, 100, 0, 125},
    };
    // One parameter object serves all the cases. CenaIndex and Nacen are set anew in each pass,
    // while Rovn stays at 4, so the rounding step is the same throughout.
    for (const auto& c : cases) {
        p.CenaIndex = c.cenaIndex;
        p.Nacen = c.nacen;
        TPricingRow r = row(c.price);
        r.PriceSup = M(c.sup);
        EXPECT_EQ(StandardPrice(r, p, {}, false, false, {}), M(c.expected)) << c.name;
    }
    // 125.00 capped by 120.03 with "10к": toward zero, 120.00.
    p.Rovn = 2;
    p.CenaIndex = 0;
    p.Nacen = 25;
    p.CheckMaxCena = true;
    TPricingRow capped = row(100);
    capped.MaxPriceOut = M(120.03);
    EXPECT_EQ(StandardPrice(capped, p, {}, false, false, {}), M(120.00));
    // The same row and mark-up with the check off: MaxPriceOut is still filled but no longer
    // limits the result, so 100 + 25 % comes back whole.
    p.CheckMaxCena = false;
    EXPECT_EQ(StandardPrice(capped, p, {}, false, false, {}), M(125.00));
    // From the producer's price through the formulas.
    p.CenaIndex = 2;
    TPricingRow first = row(110);
    first.PriceFirst = M(100);
    EXPECT_EQ(StandardPrice(first, p, {0, 0, 0}, false, false, {}), M(125));
    // The group rules' price, shop-rounded ("10к" toward zero).
    p.CenaIndex = 0;
    // The group price passed as the last argument replaces the dialog's own mark-up, which would
    // give 125 here. Rovn is still 2 from above, hence 133.37 becomes 133.30.
    p.AltGr = 2;
    EXPECT_EQ(StandardPrice(row(100), p, {}, false, true, M(133.37)), M(133.30));
}

TEST(InInvoicePricing, RowsLeftAlone)
{
    TStdPricingParams p;
    EXPECT_FALSE(SkipRow(row(10, 12), p, false, true));
    // With ForNullCens on, a row that already has a sale price (12) is skipped and one with a sale
    // price of 0 is priced.
    p.ForNullCens = true;
    EXPECT_TRUE(SkipRow(row(10, 12), p, false, true));
    EXPECT_FALSE(SkipRow(row(10, 0), p, false, true));
    p.ForNullCens = false;
    // AltGr 1 skips a row when the third argument is true; the same row with false there is still
    // priced, and with AltGr 0 the argument makes no difference.
    p.AltGr = 1; // "Пропустить"
    EXPECT_TRUE(SkipRow(row(10), p, true, true));
    EXPECT_FALSE(SkipRow(row(10), p, false, true));
    p.AltGr = 0;
    EXPECT_FALSE(SkipRow(row(10), p, true, true));
    // With a NacGroup chosen, a false last argument is enough to leave the row out.
    p.NacGroup = 5;
    EXPECT_TRUE(SkipRow(row(10), p, false, false));
}

TEST(InInvoicePricing, AltGroupPriceCapsBeforeRounding)
{
    TStdPricingParams p;
    p.Rovn = 4;
    // RovnUp decides the result here: at the whole-rouble step 120.03 goes up to 121, where
    // rounding to the nearest would give 120. Rounding before the cap would end at 120.03 instead.
    p.RovnUp = true;
    TPricingRow r = row(10);
    r.MaxPriceOut = M(120.03);
    // Capped at 120.03, then rounded up to 121: above the cap.
    EXPECT_EQ(AltGroupPrice(M(130), r, p, false), M(121));
}

// Tests that need real tables: a temporary database with seeded reference books and a data module
// opened on it. Members are destroyed in reverse order, so the data module goes before the
// database it was opened on.
class InInvoicePricingDbTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenModule(dm, base.path());
        books = SeedBooks(base.db());
    }
    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TInTestBase books;
    TScopedSetting<TTaxSummaryValues> tax{SetTaxSummaryValues, TTaxSummaryValues{}};
};

TEST_F(InInvoicePricingDbTest, DefaultPricesOfATypedRow)
{
    FibExecSQL(QStringLiteral("insert into goods_registries (id_goods, id_storage, price_current) values (?, ?, 57.6)"),
               {books.Goods, books.Storage}, &base.db());
    // With this rounding parameter the stored 57.6 is offered as 58.
    FibExecSQL(QStringLiteral("update db_vars set defaultroundparam = 1"), {}, &base.db());
    TInInvoiceData d(&dm);
    BeginNew(d, books);
    d.TaThis()->Append();
    d.TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(books.Goods);
    // PRICE_OUT is read before Post, so the default must already be filled in while the fields are
    // being set. The typed 40 plays no part in it: the 58 comes from the storage's price.
    d.TaThis()->FieldByName(QStringLiteral("PRICE"))->SetValue(40);
    // The current price of the storage in whole roubles.
    EXPECT_EQ(d.TaThis()->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency(), M(58));
    d.TaThis()->Post();
    // With AllWayEqualCens a typed purchase price is the sale price too.
    dm.Ini()->WriteBool(QStringLiteral("common"), QStringLiteral("AllWayEqualCens"), true);
    d.TaThis()->Edit();
    d.TaThis()->FieldByName(QStringLiteral("PRICE"))->SetValue(45);
    EXPECT_EQ(d.TaThis()->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency(), M(45));
    // The link works both ways: a typed sale price of 47 also replaces the purchase price of 45.
    d.TaThis()->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(47);
    EXPECT_EQ(d.TaThis()->FieldByName(QStringLiteral("PRICE"))->AsCurrency(), M(47));
    d.TaThis()->Post();
}

TEST_F(InInvoicePricingDbTest, StandardPricingOfMarkedRowsAndProducerPrices)
{
    TInInvoiceData d(&dm);
    BeginNew(d, books);
    // Two rows that differ in price and in registry price: 100 has none (0), 200 has 150.
    // PRICE_OUT is set to 0 after PRICE, so that a price found there later can come from the
    // pricing calls alone.
    for (double price : {100.0, 200.0}) {
        d.TaThis()->Append();
        d.TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(books.Goods);
        d.TaThis()->FieldByName(QStringLiteral("QUANTITY"))->SetValue(1);
        d.TaThis()->FieldByName(QStringLiteral("PRICE"))->SetValue(price);
        d.TaThis()->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(0);
        d.TaThis()->FieldByName(QStringLiteral("PRICE_REGISTRY"))->SetValue(price == 100 ? 0 : 150);
        d.TaThis()->Post();
    }
    TInInvoicePricing* pricing = d.Rows()->Pricing;
    d.TaThis()->Last();
    // Rows are marked by their IDPRIMARY, not by position, so moving the cursor does not change
    // the marking. The second row alone is marked.
    d.Rows()->Selection.insert(d.TaThis()->FieldByName(QStringLiteral("IDPRIMARY"))->AsInteger());
    TStdPricingParams p;
    p.CenaIndex = 0;
    p.Nacen = 25;
    p.Rovn = 0;
    // The marked row gets 200 + 25 % = 250, and with a quantity of 1 its sum is 250 too. The
    // unmarked row keeps its 0, and the percent used is remembered in ActiveInvoicePercent.
    pricing->StdPricing(p);
    EXPECT_EQ(pricing->ActiveInvoicePercent, 25);
    d.TaThis()->First();
    EXPECT_EQ(d.TaThis()->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency(), Currency());
    d.TaThis()->Last();
    EXPECT_EQ(d.TaThis()->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency(), M(250));
    EXPECT_EQ(d.TaThis()->FieldByName(QStringLiteral("SUMMARY_OUT"))->AsCurrency(), M(250));
    // Producer prices from the registry: rows without one get 0.
    pricing->ProducerPricesFromRegistry();
    d.TaThis()->First();
    EXPECT_EQ(d.TaThis()->FieldByName(QStringLiteral("PRICE_FIRST"))->AsCurrency(), Currency());
    d.TaThis()->Last();
    EXPECT_EQ(d.TaThis()->FieldByName(QStringLiteral("PRICE_FIRST"))->AsCurrency(), M(150));
    // Purchase prices of -100 %: 0 on every row.
    pricing->PurchaseFromSale(-100, 2, false);
    d.TaThis()->Last();
    EXPECT_EQ(d.TaThis()->FieldByName(QStringLiteral("PRICE"))->AsCurrency(), Currency());

    // Totals of a supplier's 100.00 sold at 125.00.
    TInInvoiceData t(&dm);
    BeginNew(t, books);
    t.TaThis()->Append();
    t.TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(books.Goods);
    // Two pieces at 50 make 100.00, at 62.50 they make 125.00: a mark-up of 25.00 or 25 %. The tax
    // is contained in the price, so 20 % of 100.00 is 100 × 20 / 120 = 16.67.
    t.TaThis()->FieldByName(QStringLiteral("QUANTITY"))->SetValue(2);
    t.TaThis()->FieldByName(QStringLiteral("QUANTITY_PLACES"))->SetValue(1);
    t.TaThis()->FieldByName(QStringLiteral("NDS"))->SetValue(20);
    t.TaThis()->FieldByName(QStringLiteral("NDS_OUT"))->SetValue(20);
    t.TaThis()->FieldByName(QStringLiteral("PRICE"))->SetValue(50);
    t.TaThis()->FieldByName(QStringLiteral("PRICE_OUT"))->SetValue(62.5);
    t.TaThis()->Post();
    // The list of tax rates includes the row's 20 %.
    TSummary summary(nullptr, QString(), QList<int>{0, 10, 20});
    // Compute gathers the numbers and Format turns them into texts, so the checks below cover both
    // steps. The invoice has no marks, which shows as "-" in SentType.
    const TInInvoiceTotals totals = InInvoiceTotals::Compute(t.TaThis(), t.CDSMarks(), summary, true, {});
    const TInInvoiceTotalsTexts texts = InInvoiceTotals::Format(totals, false, 2, false);
    EXPECT_EQ(texts.SummaNacen, QStringLiteral("25,00"));
    EXPECT_EQ(texts.SummaNacenPerc, QStringLiteral("25%"));
    EXPECT_EQ(texts.ActiveInvoicePercent, 25);
    EXPECT_EQ(texts.Summa, QStringLiteral("100,00"));
    EXPECT_EQ(texts.SummaNDS, QStringLiteral("16,67"));
    EXPECT_EQ(texts.SummaKol, QStringLiteral("2"));
    EXPECT_EQ(texts.SentType, QStringLiteral("-"));
    EXPECT_FALSE(texts.DivInvoiceVisible);
}

TEST_F(InInvoicePricingDbTest, AUserPricingScriptPricesEveryRow)
{
    TInInvoiceData d(&dm);
    BeginNew(d, books);
    for (double price : {10.0, 12.5}) {
        d.TaThis()->Append();
        d.TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(books.Goods);
        d.TaThis()->FieldByName(QStringLiteral("QUANTITY"))->SetValue(1);
        d.TaThis()->FieldByName(QStringLiteral("PRICE"))->SetValue(price);
        d.TaThis()->Post();
    }
    QStringList errors;
    // Script errors arrive through this signal and are collected, so that a failed run can print
    // its reason in the assertion.
    QObject::connect(d.Rows(), &TInInvoiceRows::errorNotice, [&](const QString& t, const QString&) { errors << t; });
    const QString script = QStringLiteral(OST_TEST_DATA_DIR "/double_price.pas");
    // The script doubles the purchase price: 10 gives 20 and 12.5 gives 25.
    ASSERT_TRUE(d.Rows()->Pricing->ScriptPricing(script, QStringLiteral("Двойная цена"))) << errors.join(u'\n').toStdString();
    d.TaThis()->First();
    EXPECT_EQ(d.TaThis()->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency(), M(20));
    d.TaThis()->Last();
    EXPECT_EQ(d.TaThis()->FieldByName(QStringLiteral("PRICE_OUT"))->AsCurrency(), M(25));
    // Without a storage the script fails, and says so.
    d.Header.IdStorage = 0;
    EXPECT_FALSE(d.Rows()->Pricing->ScriptPricing(script, QStringLiteral("Двойная цена")));
    // Exactly one notice in total also proves that the successful run before raised none.
    ASSERT_EQ(errors.size(), 1);
    EXPECT_TRUE(errors[0].contains(QStringLiteral("no storage"))) << errors[0].toStdString();
}

TEST(InInvoiceTotals, FourDecimalsAndAcceptanceTypes)
{
    using InInvoiceTotals::MoneyText;
    // With the third argument true, a third decimal is shown when the value has one (12.345) and
    // dropped when it is empty (12.34); 12.3 with it false is filled up to two places.
    EXPECT_EQ(MoneyText(Currency::fromDouble(12.34), 3, true, 2), QStringLiteral("12,34"));
    EXPECT_EQ(MoneyText(Currency::fromDouble(12.345), 3, true, 2), QStringLiteral("12,345"));
    EXPECT_EQ(MoneyText(Currency::fromDouble(12.3), 2, false, 2), QStringLiteral("12,30"));
    TInInvoiceTotals t;
    // Equal purchase and sale sums mean no mark-up: the text stays empty and the percent is 0. The
    // checked quantity differs from the invoiced one, so it follows in brackets.
    t.Sup = Currency::fromInt(100);
    t.Out = Currency::fromInt(100);
    t.Quantity = TRational(3);
    t.QuantityCheck = TRational(2);
    const TInInvoiceTotalsTexts x = InInvoiceTotals::Format(t, true, 2, true);
    EXPECT_EQ(x.SummaNacen, QString());
    EXPECT_EQ(x.ActiveInvoicePercent, 0);
    EXPECT_EQ(x.SummaKol, QStringLiteral("3 (2)"));
    EXPECT_TRUE(x.KolDiffers);

    TClientDataSet marks;
    marks.AddField(QStringLiteral("SENT_TYPE"), ftSmallint);
    marks.CreateDataSet();
    // One mark with type 1 and one with a null type: null gets a text of its own, and the texts
    // are joined with a comma. Compute accepts a null rows table here.
    marks.AppendRecord({1});
    marks.AppendRecord({QVariant()});
    TSummary s(nullptr, QString(), QList<int>{});
    EXPECT_EQ(InInvoiceTotals::Compute(nullptr, &marks, s, true, {}).SentTypes, QStringLiteral("Обратный,Не указан"));
}
