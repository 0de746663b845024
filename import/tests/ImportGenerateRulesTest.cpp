/*
 * Checks the rules that pick a VAT rate and a purchase price for an import row, with no database.
 * Each case sets some of the row's values and leaves the others out, which shows which source is
 * used and in what circumstances. A rate can fall back to the goods item's own, while a price that
 * cannot be worked out is returned as no value.
 */
#include "import/ImportGenerateRules.h"

#include "core/Exception.h"
#include "testkit/Printers.h"

#include <gtest/gtest.h>
#include <limits>

using namespace ImportGenerate;

namespace {

Currency money(double V)
{
    return Currency::fromDouble(V);
}

// One row and the rate expected from it. Values not named in Row count as not given, which differs
// from zero. IsNDSOut means that purchase prices are kept without VAT.
struct RateCase
{
    const char* Name;
    TRowPrices Row;
    int G;
    bool IsNDSOut;
    int Expected;
};

// Expected is empty when the row gives no price at all.
struct PriceCase
{
    const char* Name;
    TRowPrices Row;
    int R;
    bool IsNDSOut;
    std::optional<double> Expected;
};

} // namespace

TEST(ImportGenerateRules, NormalizePercentTakesFractionsAsPercents)
{
    // A value between 0 and 1 is a fraction and is multiplied by 100, while 1 itself is already
    // one percent. The result is rounded, so 9.6 gives 10.
    EXPECT_EQ(20, NormalizePercent(0.2));
    EXPECT_EQ(18, NormalizePercent(18));
    EXPECT_EQ(10, NormalizePercent(0.1));
    EXPECT_EQ(0, NormalizePercent(0));
    EXPECT_EQ(1, NormalizePercent(1));
    EXPECT_EQ(10, NormalizePercent(9.6));
}

// A rate that is no whole number of percents an integer holds, given or worked out from the file's
// sums, is an error; before, it wrapped round to some other rate.
TEST(ImportGenerateRules, RatesBeyondAnIntegerAreRefused)
{
    const double inf = std::numeric_limits<double>::infinity();
    for (const double x : {1e15, 1e300, -1e300, -inf, std::numeric_limits<double>::quiet_NaN()})
        EXPECT_THROW(NormalizePercent(x), Exception) << x;
    // A VAT of 1e9 on one unit at 0.01 works out at 1e13 percent, far more than an int holds.
    EXPECT_THROW(PurchaseRate({.SUMMARY_NDS = 1e9, .QUANTITY = 1, .PRICE_WO_NDS = money(0.01)}, 0, false), Exception);
    // The lowest int is still in range and must not be refused.
    EXPECT_EQ(NormalizePercent(-2147483648.0), std::numeric_limits<int>::min());
}

TEST(ImportGenerateRules, PurchaseRateByCase)
{
    // With 20 of VAT on 2 units at 110, each unit has 10 of VAT on 100, so the rate is 10. With
    // prices kept without VAT, PRICE is itself the base, and 20 on 100 gives 20. A VAT sum of zero
    // means a zero rate, not a fallback; a missing sum, price or usable quantity does fall back.
    const RateCase cases[] = {
        {"rate given as a fraction", {.NDS = 0.2}, 10, false, 20},
        {"rate given as a percent", {.NDS = 18}, 10, false, 18},
        {"a zero rate given stays zero", {.NDS = 0}, 10, false, 0},
        {"price with VAT and the VAT sum", {.SUMMARY_NDS = 20, .QUANTITY = 2, .PRICE = money(110)}, 0, false, 10},
        {"price without VAT and the VAT sum", {.SUMMARY_NDS = 36, .QUANTITY = 2, .PRICE_WO_NDS = money(100)}, 0, false, 18},
        {"purchase prices kept without VAT", {.SUMMARY_NDS = 20, .QUANTITY = 1, .PRICE = money(100)}, 0, true, 20},
        {"only the price with VAT column", {.SUMMARY_NDS = 5, .QUANTITY = 1, .PRICE_W_NDS = money(55)}, 0, false, 10},
        {"zero VAT sum with a price with VAT", {.SUMMARY_NDS = 0, .QUANTITY = 1, .PRICE = money(55)}, 10, false, 0},
        {"no VAT sum: the goods item's rate", {.QUANTITY = 1, .PRICE = money(55)}, 10, false, 10},
        {"zero quantity: the goods item's rate", {.SUMMARY_NDS = 5, .QUANTITY = 0, .PRICE = money(55)}, 10, false, 10},
        {"no price at all: the goods item's rate", {.SUMMARY_NDS = 5, .QUANTITY = 1}, 10, false, 10},
    };
    for (const RateCase& c : cases)
        EXPECT_EQ(c.Expected, PurchaseRate(c.Row, c.G, c.IsNDSOut)) << c.Name;
}

TEST(ImportGenerateRules, PurchasePriceByCase)
{
    // A sum is divided by the quantity first: 200 for 2 units is 100, and 10 percent makes it 110.
    // In the rounding case, 18 percent of 33.3333 is 5.999994, which becomes 6.0000 and gives
    // 39.3333.
    const PriceCase cases[] = {
        {"the price as given", {.PRICE = money(110)}, 10, false, 110},
        {"without VAT, VAT added", {.PRICE_WO_NDS = money(100)}, 10, false, 110},
        {"without VAT kept without VAT", {.PRICE_WO_NDS = money(100)}, 10, true, 100},
        {"with VAT kept with VAT", {.PRICE_W_NDS = money(110)}, 10, false, 110},
        {"with VAT, VAT taken out", {.PRICE_W_NDS = money(110)}, 10, true, 100},
        {"from the sum without VAT", {.QUANTITY = 2, .SUMMARY_WO_NDS = 200}, 10, false, 110},
        {"from the sum without VAT kept without VAT", {.QUANTITY = 2, .SUMMARY_WO_NDS = 200}, 10, true, 100},
        {"from the sum", {.QUANTITY = 3, .SUMMARY = 330}, 10, false, 110},
        {"ten-thousandths rounded at each step", {.PRICE_WO_NDS = money(33.3333)}, 18, false, 39.3333},
        {"nothing gives a price", {.QUANTITY = 3}, 10, false, std::nullopt},
        {"sum without a quantity gives none", {.SUMMARY = 330}, 10, false, std::nullopt},
    };
    for (const PriceCase& c : cases) {
        const std::optional<Currency> p = PurchasePrice(c.Row, c.R, c.IsNDSOut);
        ASSERT_EQ(c.Expected.has_value(), p.has_value()) << c.Name;
        if (p) {
            // Both sides are compared as Currency, so binary noise in a double does not matter.
            EXPECT_EQ(money(*c.Expected), *p) << c.Name << ": " << p->toDouble();
        }
    }
}
