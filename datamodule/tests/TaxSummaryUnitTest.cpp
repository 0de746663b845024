// The price formulas by tables of cases, the summary by VAT rate, and the SQL of the sums run in
// Firebird against the same sums computed in C++.
#include "datamodule/TaxSummaryUnit.h"

#include "core/Exception.h"
#include "core/ScopedValue.h"
#include "datamodule/DBMainUnitPrices.h"
#include "dbkit/kmFib.h"
#include "testkit/Printers.h"
#include "testkit/TempDatabase.h"

#include <gtest/gtest.h>

using namespace TaxSummary;

namespace {

// Expected values go through the same Currency type as the results, so EXPECT_EQ compares exact
// money values and no tolerance is needed.
Currency M(double v) { return Currency::fromDouble(v); }

// Builds the settings one case needs; fields not named here keep the defaults of
// TTaxSummaryValues. F goes to the ordinary formula, while GF goes to the vital-drug formula and
// needs Vital switched on to matter.
TTaxSummaryValues taxValues(int F, bool IsNDSOut = false, int GF = 0, bool Vital = false)
{
    TTaxSummaryValues v;
    v.FirstPercentFormula = F;
    v.IsNDSOut = IsNDSOut;
    v.FirstPercentFormulaGNVLS = GF;
    v.IsLiveNeedPercEnabled = Vital;
    return v;
}

} // namespace

TEST(TaxSummaryFormulas, OutPriceFromFirstPercentEveryFormulaAndType)
{
    // Producer 100.00, purchase 110.00, no registry price, purchase VAT 10, sale VAT 20, 25 %.
    const struct
    {
        int F, FNT;
        double off, on; // IsNDSOut off / on
    } cases[] = {
        {0, 0, 125, 125}, {0, 1, 150, 150}, {0, 2, 137.5, 137.5}, {0, 3, 125, 125},
        {1, 0, 125, 125}, {1, 1, 150, 150}, {1, 2, 137.5, 137.5}, {1, 3, 125, 125},
        {2, 0, 125, 125}, {2, 1, 150, 150}, {2, 2, 137.5, 137.5}, {2, 3, 125, 125},
        {3, 0, 135, 135}, {3, 1, 150, 162}, {3, 2, 137.5, 148.5}, {3, 3, 135, 135},
        {4, 0, 125, 125}, {4, 1, 150, 150}, {4, 2, 137.5, 137.5}, {4, 3, 125, 125},
        {5, 0, 137.5, 137.5}, {5, 1, 137.5, 137.5}, {5, 2, 137.5, 137.5}, {5, 3, 137.5, 137.5},
    };
    for (const auto& c : cases) {
        for (bool ndsOut : {false, true}) {
            // The setting is scoped to one pass of the loop, so each combination is priced under
            // its own formula and VAT mode.
            TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, taxValues(c.F, ndsOut));
            const Currency price = GetOutPriceFromFirstPercent(25, M(110), M(100), {}, {}, 20, 10, 0, 0, 0, c.FNT, 0);
            EXPECT_EQ(price, M(ndsOut ? c.on : c.off)) << "F " << c.F << " FNT " << c.FNT << " IsNDSOut " << ndsOut;
            // The mark-up percent of that price is the percent it came from (the sale VAT of type 1
            // is taken out only when prices carry their VAT).
            if (!(c.FNT == 1 && ndsOut))
                EXPECT_NEAR(GetFirstPercent(price, M(110), M(100), {}, {}, 20, 10, 0, 0, c.FNT, 0), 25, 1e-9)
                << "F " << c.F << " FNT " << c.FNT;
            // A percent of 0 has to give an empty price, not the base price without a mark-up.
            EXPECT_EQ(GetOutPriceFromFirstPercent(0, M(110), M(100), {}, {}, 20, 10, 0, 0, 0, c.FNT, 0), Currency())
                << "percent 0, F " << c.F;
        }
    }
}

// The expected prices show which base each formula marks up. Formula 1 adds 25 % of the registry
// price to the producer's: 100 + 20 = 120. Formula 2 with registry 120 gives 125, so a registry
// price above the producer's does not raise the mark-up. Formula 4 marks up the lower of the two:
// 80 x 1.25 = 100, but 125 when the registry price is 120. Formulas 0 and 3 ignore the registry
// price.
TEST(TaxSummaryFormulas, OutPriceBaseByRegistryPriceAndTruncation)
{
    // Registry price 80 (or 120) beside producer 100, FNT 0.
    const struct { int F; double registry, expected; } cases[] = {
        {0, 80, 125}, {1, 80, 120}, {2, 80, 120}, {2, 120, 125}, {3, 80, 135}, {4, 80, 100}, {4, 120, 125},
    };
    for (const auto& c : cases) {
        TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, taxValues(c.F));
        EXPECT_EQ(GetOutPriceFromFirstPercent(25, M(110), M(100), M(c.registry), {}, 0, 0, 0, 0, 0, 0, 0), M(c.expected))
            << "F " << c.F << " registry " << c.registry;
    }
    TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, taxValues(0));
    // 8.0072 x 1.25 = 10.009 must come out as 10.00: the price is cut to two decimals, where
    // ordinary rounding would give 10.01.
    EXPECT_EQ(GetOutPriceFromFirstPercent(25, {}, M(8.0072), {}, {}, 0, 0, 0, 0, 0, 0, 0), M(10.00)); // 10.009
    // Without VAT (-100) the VAT steps multiply by 1.
    EXPECT_EQ(GetOutPriceFromFirstPercent(25, M(110), M(100), {}, {}, -100, -100, 0, 0, 0, 2, 0), M(125));
    // The same holds for FNT 1, the type that adds the sale VAT: a rate of -100 leaves 125 as it
    // is.
    EXPECT_EQ(GetOutPriceFromFirstPercent(25, M(110), M(100), {}, {}, -100, -100, 0, 0, 0, 1, 0), M(125));
}

// With the vital flag passed as 1 the price follows GF, and the ordinary formula stays at 0. The
// expected values can be rebuilt by hand: 110 + 20 % of 100 = 130 for GF 0, 110 + 20 % of 80 = 126
// for GF 1, 100 x 1.2 = 120 for GF 2 and 80 x 1.2 = 96 for GF 3.
TEST(TaxSummaryFormulas, VitalDrugBranchEveryFormula)
{
    // Producer 100, registry 80, purchase 110, 20 %, FNT 0; formula 5 prices as 2.
    const double expected[] = {130, 126, 120, 96, 126, 120};
    for (int GF = 0; GF <= 5; ++GF) {
        TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, taxValues(0, false, GF, true));
        EXPECT_EQ(GetOutPriceFromFirstPercent(20, M(110), M(100), M(80), {}, 10, 10, 1, 0, 0, 0, GF), M(expected[GF]))
            << "GF " << GF;
        // The inverse must return the 20 % for each formula. It works on doubles, hence the
        // tolerance.
        EXPECT_NEAR(GetFirstPercent(M(expected[GF]), M(110), M(100), M(80), {}, 10, 10, 1, 0, 0, GF), 20, 1e-9);
    }
}

// The two percents are added to the registry price separately, not compounded: 100 + 20 + 10 =
// 130, then 130 x 1.2 = 156 for FNT 1 and 130 x 1.1 = 143 for FNT 2. For FNT 0 and 3 the figure
// matches (100 + 10) x 1.1 + 20 = 141, where the 20 carries no VAT.
TEST(TaxSummaryFormulas, MaxPriceFromRegistryAndPriority)
{
    TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, taxValues(0));
    const struct { int FNT; double expected; } cases[] = {{0, 141}, {3, 141}, {1, 156}, {2, 143}};
    for (const auto& c : cases)
        EXPECT_EQ(GetMaxPriceFromRegistry(20, 10, M(100), {}, 20, 10, 1, 0, c.FNT), M(c.expected)) << "FNT " << c.FNT;
    // Without a registry price there is no ceiling to compute, and the result is zero whatever the
    // percents.
    EXPECT_EQ(GetMaxPriceFromRegistry(20, 10, {}, {}, 20, 10, 1, 0, 0), Currency());
    EXPECT_EQ(GetMaxPriceFromRegistry(0, 0, M(100), {}, -100, -100, 1, 0, 1), M(100));
    // An empty second price leaves the first one in force under the default priority.
    EXPECT_EQ(GetRegistryPriceByPriority(M(50), {}), M(50));
    EXPECT_EQ(GetRegistryPriceByPriority(M(50), M(40)), M(40));
    TTaxSummaryValues registerFirst = taxValues(0);
    registerFirst.MaxOutPriceFromRegistryPriority = 1;
    // This setting covers the earlier one for the rest of the test. With priority 1 the first
    // price wins even though the second is lower.
    TScopedSetting<TTaxSummaryValues> priority(SetTaxSummaryValues, registerFirst);
    EXPECT_EQ(GetRegistryPriceByPriority(M(50), M(40)), M(50));
}

// The sum passed in already contains its VAT: 118 at 18 % holds 118 x 18 / 118 = 18 of VAT and 100
// without it.
TEST(TaxSummaryFormulas, SummaryAndVatParts)
{
    TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, taxValues(0));
    EXPECT_EQ(GetSummary(TSummaryType::stNDS, M(118), 18), M(18));
    EXPECT_EQ(GetSummary(TSummaryType::stSummaryNoNDS, M(118), 18), M(100));
    EXPECT_EQ(GetSummary(TSummaryType::stSummaryFull, M(118), 18), M(118));
    EXPECT_EQ(GetSummary(TSummaryType::stNDS, M(118), 18, 20, 10), Currency()); // group 20 filtered by 10
    // A filter of -1 stands for no filter, so the sum is counted as if none had been given.
    EXPECT_EQ(GetSummary(TSummaryType::stNDS, M(118), 18, -1, 18), M(18));
    // A rate of -100 means "without VAT": the VAT part is zero, and the sum without VAT is the
    // whole sum.
    EXPECT_EQ(GetSummary(TSummaryType::stNDS, M(118), -100), Currency());
    EXPECT_EQ(GetSummary(TSummaryType::stSummaryNoNDS, M(118), -100), M(118));

    // 10.03 x 3 at 10 %: 2.735454...
    const struct { qint16 round; double nds; } rounds[] = {{0, 2.7355}, {1, 2.74}, {2, 2.73}};
    for (const auto& r : rounds) {
        TTaxSummaryValues v = taxValues(0);
        v.RoundNDS = r.round;
        TScopedSetting<TTaxSummaryValues> rounding(SetTaxSummaryValues, v);
        // RoundNDS 0 keeps four decimals, 1 rounds to two, and 2 gives 2.73, dropping the
        // remainder.
        EXPECT_EQ(GetSummaryP(TSummaryType::stNDS, M(10.03), 3, 10), M(r.nds)) << "RoundNDS " << r.round;
        EXPECT_EQ(GetSummaryP(TSummaryType::stNDS, M(10.03), 3, -100), Currency());
    }
    EXPECT_EQ(GetSummaryP(TSummaryType::stNDS, {}, 3, 10), Currency());
    // The quantity is passed here as a fraction: 10 x 3 / 2 = 15.
    EXPECT_EQ(GetSummaryP1(TSummaryType::stSummaryFull, M(10), 3, 2, 10), M(15));
}

// With IsNDSOut off, 100 / 1.2 is first rounded to 83.3333 and then doubled, which gives 166.6666;
// dividing the full 200 would have given 166.6667. With it on, 200 is the sum without VAT and 40
// is added on top. At a rate of -100 both modes agree on 200.
TEST(TaxSummaryFormulas, SumsAgreeWithEachOtherInBothVatModes)
{
    // A price with its VAT (IsNDSOut off) or without it (on): full = without VAT + VAT.
    const struct { bool ndsOut; double full, noNds, nds; } cases[] = {
        {false, 200, 166.6666, 33.3333}, // the price without VAT is rounded before the quantity
        {true, 240, 200, 40},
    };
    for (const auto& c : cases) {
        TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, taxValues(0, c.ndsOut));
        EXPECT_EQ(GetSummaryP(TSummaryType::stSummaryFull, M(100), 2, 20), M(c.full)) << c.ndsOut;
        EXPECT_EQ(GetSummaryP(TSummaryType::stSummaryNoNDS, M(100), 2, 20), M(c.noNds)) << c.ndsOut;
        EXPECT_EQ(GetSummaryP(TSummaryType::stNDS, M(100), 2, 20), M(c.nds)) << c.ndsOut;
        EXPECT_EQ(GetSummaryP(TSummaryType::stSummaryFull, M(100), 2, -100), M(200)) << c.ndsOut;
    }
}

TEST(TaxSummaryFormulas, PercentsAndInverse)
{
    TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, taxValues(0));
    // A zero base cannot be divided by, and the agreed answer is 100, as it is for the empty
    // purchase price below.
    EXPECT_EQ(GetPercent(120, 0), 100);
    EXPECT_EQ(GetPercent(125, 100, -2), 25);
    EXPECT_EQ(GetNacenPercent(20, 20, M(125), M(100)), 25);
    EXPECT_EQ(GetNacenPercent(20, 20, M(125), {}), 100);
    // Under formula 0 the way back is a division: 125 / 1.25 = 100, and the purchase price of 110
    // plays no part.
    EXPECT_EQ(GetFirstPriceFromOutPrice(0, 0, 0, 0, 0, {}, {}, M(110), M(125), 25), M(100));
    TScopedSetting<TTaxSummaryValues> vital(SetTaxSummaryValues, taxValues(0, false, 0, true));
    // For a vital drug under formula 0 the mark-up was added to the purchase price, so the way
    // back is (130 - 110) / 0.20 = 100.
    EXPECT_EQ(GetFirstPriceFromOutPrice(0, 0, 1, 0, 0, {}, {}, M(110), M(130), 20), M(100));
}

// A band is looked up for the organisation itself, then for its head, then for organisation 0.
// Within one organisation the price must fit under MAXPRICE, and MAXPRICE 0 is a band without an
// upper limit.
TEST(TaxSummaryFormulas, BandsLookedUpByOrganisationHeadThenAll)
{
    TGNVLSTables t;
    auto band = [](qint64 org, double maxPrice, double percent, double opt, int discount = INT_MAX) {
        GNVLSREC r;
        r.ID_ORGS = org;
        r.MAXPRICE = M(maxPrice);
        r.MAXPERCENT = percent;
        r.MAXPERCENTOPT = opt;
        r.MAXDISCOUNT = discount;
        return r;
    };
    // At 60, organisation 5 misses its band up to 50 and takes its own unlimited band (20) before
    // the head's 25. Organisation 9 has no bands and gets the head's 25; at 200 the head's band up
    // to 100 fails too, which leaves the common 15.
    t.GNVLS = {band(5, 50, 30, 13, 7), band(7, 100, 25, 12), band(5, 0, 20, 11), band(0, 0, 15, 10)};
    // The narcotic percent belongs to organisation 7. It replaces the bands for a row whose head
    // is 7, in a warehouse or not, while organisation 5 without a head falls back to its usual 20.
    t.NarcoticPercents = {TIsLiveneedNarcoticPercentREC{40, 0, 7}};
    TScopedSetting<TGNVLSTables> tables(SetGNVLSTables, t);
    TTaxSummaryValues v = taxValues(0, false, 0, true);
    // Needed for the case with whs set, which expects the band's MAXPERCENTOPT of 13 in place of
    // 30.
    v.IsLiveNeedPercWHSStorages = true;
    TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, v);
    const struct { double price; qint64 org, head; bool narcotic, whs; double expected; } cases[] = {
        {40, 5, 7, false, false, 30}, {60, 5, 7, false, false, 20}, {60, 9, 7, false, false, 25},
        {200, 9, 7, false, false, 15}, {40, 5, 7, false, true, 13}, {60, 9, 7, true, false, 40},
        {60, 9, 7, true, true, 40}, {60, 5, 0, true, false, 20},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CheckMaxPercent(99, M(c.price), true, c.narcotic, c.whs, c.org, c.head), c.expected)
            << c.price << " org " << c.org;
    EXPECT_EQ(CheckMaxPercent(99, M(40), false, false, false, 5, 7), 99); // not vital: unchanged
    EXPECT_EQ(GetMaxPercentOpt(M(60), true, false, 9, 7), 12);
    EXPECT_EQ(GetMaxDiscountGNVLS(M(40), 5, 0), 7);
    // The head's band was built without a discount, so its INT_MAX comes through as "no limit".
    EXPECT_EQ(GetMaxDiscountGNVLS(M(60), 9, 7), INT_MAX);

    TGNVLSTables onlyOrg5;
    onlyOrg5.GNVLS = {band(5, 50, 30, 13)};
    // With no band that fits, the two lookups end differently: the permitted percent drops to 0,
    // while the discount stays unlimited.
    TScopedSetting<TGNVLSTables> few(SetGNVLSTables, onlyOrg5);
    EXPECT_EQ(CheckMaxPercent(99, M(60), true, false, false, 5, 7), 0);
    EXPECT_EQ(GetMaxDiscountGNVLS(M(60), 5, 7), INT_MAX);
}

// The exact text is fixed here. The rate -100 is turned into 0 in both places, the 100e0 literal
// makes the divisor a double, and the rate filter is a factor of 1 or 0, so a row outside it adds
// nothing. The last argument is the excluding list and becomes "not in"; an empty quantity leaves
// its factor out.
TEST(TaxSummaryFormulas, SummarySQLText)
{
    TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, taxValues(0));
    EXPECT_EQ(GetSummarySQL(TSummaryType::stNDS, QStringLiteral("price"), QStringLiteral("qty"), QStringLiteral("nds"),
                            QString(), QStringLiteral("10,20")),
              QStringLiteral("cast(qty*price*iif(nds=-100,0,nds)/(iif(nds=-100,0,nds)+100e0)*iif(nds in (10,20),1,0) as tmoney_null)"));
    EXPECT_EQ(GetSummarySQL(TSummaryType::stSummaryFull, QStringLiteral("s"), QString(), QStringLiteral("n"),
                            QStringLiteral("g"), QString(), QStringLiteral("0")),
              QStringLiteral("cast(s*iif(g not in (0),1,0) as tmoney_null)"));
    EXPECT_EQ(GetMarginSQL(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")),
              QStringLiteral("(coalesce(a,0)-coalesce(b,0))"));
}

// Supplies the database behind db(): the expressions cast to the domain tmoney_null, so they need
// a schema that defines it.
class TaxSummarySQLTest : public DatabaseTest
{
};

// Each expression from GetSummarySQL is run by the server on one made-up row and compared with the
// C++ formulas at every rounding setting. The rows include a fractional quantity, a zero rate and
// the rate -100, the places where the two sides could drift apart.
TEST_F(TaxSummarySQLTest, SqlSumsEqualTheProgramsRowByRow)
{
    FibExecSQL(QStringLiteral("update db_vars set defaultroundparam = 0"), {}, &db());
    const struct { double price, qty; int nds; } rows[] = {
        {118, 1, 18}, {10.03, 3, 10}, {99.99, 7, 20}, {12.34, 0.5, 10}, {250, 2, -100}, {57.6, 11, 0}, {0.07, 13, 20},
    };
    for (qint16 round : {qint16(0), qint16(1), qint16(2)}) {
        TTaxSummaryValues v = taxValues(0);
        v.RoundNDS = round;
        TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, v);
        for (TSummaryType type : {TSummaryType::stSummaryFull, TSummaryType::stSummaryNoNDS, TSummaryType::stNDS}) {
            for (bool withQty : {true, false}) {
                const QString expr = GetSummarySQL(type, QStringLiteral("price"), withQty ? QStringLiteral("qty") : QString(),
                                                   QStringLiteral("nds"), QString());
                for (const auto& r : rows) {
                    // The row is a derived table over rdb$database, which has exactly one record,
                    // so no test data has to be stored. The %1 markers format numbers with a dot
                    // in any locale, as SQL requires.
                    const QString sql = QStringLiteral("select ") + expr
                        + QStringLiteral(" from (select cast(%1 as numeric(18,4)) as price, cast(%2 as double precision) as qty,"
                                         " cast(%3 as smallint) as nds from rdb$database) t")
                              .arg(r.price).arg(r.qty).arg(r.nds);
                    const Currency fromSql = Currency::fromDouble(FIBQueryValue(sql, {}, &db()).toDouble());
                    // Without VAT the SQL takes the VAT part from the sum.
                    const Currency expected = !withQty ? GetSummary(type, M(r.price), r.nds)
                        : type == TSummaryType::stSummaryNoNDS
                        ? GetSummaryP(TSummaryType::stSummaryFull, M(r.price), r.qty, r.nds)
                            - GetSummaryP(TSummaryType::stNDS, M(r.price), r.qty, r.nds)
                        : GetSummaryP(type, M(r.price), r.qty, r.nds);
                    EXPECT_EQ(fromSql, expected) << expr.toStdString() << " price " << r.price << " qty " << r.qty
                                                 << " nds " << r.nds << " RoundNDS " << round;
                }
            }
        }
    }
}

// Two objects get the same four rows in opposite orders and must agree for every pair of sale rate
// and supplier rate, including -1 for all, INT_MAX for the rest, and rates that are not in the
// list.
TEST(TSummary, SumsByRateWhateverTheOrder)
{
    TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, taxValues(0));
    struct Row { int out, sup; double priceOut, priceSup; TRational q; };
    const Row rows[] = {{20, 20, 125, 100, TRational(2)}, {10, 20, 11, 10, TRational(3, 2)}, {18, 10, 59, 50, TRational(1)},
                        {-100, -100, 30, 25, TRational(4)}};
    // A row is entered by filling the Curr fields and calling Add, which takes them into the sums.
    auto fill = [&](TSummary& s, bool reversed) {
        for (int i = 0; i < 4; ++i) {
            const Row& r = rows[reversed ? 3 - i : i];
            s.CurrQuantity = r.q;
            s.CurrNDSOut = r.out;
            s.CurrNDSSup = r.sup;
            s.CurrPriceOut = M(r.priceOut);
            s.CurrPriceSup = M(r.priceSup);
            s.Add();
        }
    };
    TSummary a(nullptr, QStringLiteral("a"), QList<int>{0, 10, 20});
    TSummary b(nullptr, QStringLiteral("b"), QList<int>{0, 10, 20});
    fill(a, false);
    fill(b, true);
    for (int nds : {-1, 0, 10, 20, INT_MAX, 18, 7})
        for (int gr : {-1, 0, 10, 20, INT_MAX}) {
            EXPECT_EQ(a.GetSummaryOut(nds, gr), b.GetSummaryOut(nds, gr));
            EXPECT_EQ(a.GetSummaryNDSSup(nds, gr), b.GetSummaryNDSSup(nds, gr));
        }
    // The sums are price by quantity: 2 x 125 = 250, 1.5 x 11 = 16.5, 1 x 59 and 4 x 30 = 120.
    EXPECT_EQ(a.GetSummaryOut(), M(250 + 16.5 + 59 + 120));
    EXPECT_EQ(a.GetSummaryNDSOUT(20), M(41.6667));
    EXPECT_EQ(a.GetSummaryOut(INT_MAX), M(59 + 120)); // 18 and -100 are not rates of the list
    EXPECT_EQ(a.GetSummaryNDSOUT(INT_MAX), M(9)); // the rate -100 adds no VAT
    EXPECT_EQ(a.GetSummaryOut(20, 20), M(250));
    EXPECT_EQ(a.GetSummaryOut(-1, 10), M(59));
    EXPECT_EQ(a.GetSummaryOut(7), Currency());
    EXPECT_EQ(a.GetQuantity(), TRational(17, 2));
    EXPECT_EQ(a.GetRecordCount(), 4);
    EXPECT_EQ(a.GetSummaryMargin(), a.GetSummaryOut() - a.GetSummarySup());
    // Sale 250 against purchase 2 x 100 = 200 makes a mark-up of 25 %.
    EXPECT_EQ(a.GetSummaryPercent(20, 20), M(25));

    TSummary c(nullptr, QString(), QList<int>{});
    // The target was built without rates and takes over the source's four together with the sums.
    a.AssignTo(&c);
    EXPECT_EQ(c.GetIndexCount(), 4);
    EXPECT_EQ(c.GetSummaryOut(10), a.GetSummaryOut(10));
    EXPECT_EQ(c.GetQuantity(), a.GetQuantity());
    // Clear empties the sums but keeps the list of rates.
    a.Clear();
    EXPECT_EQ(a.GetSummaryOut(), Currency());
    EXPECT_EQ(a.GetIndexCount(), 4);
}

TEST(TSummary, RatesAndCurrentRow)
{
    TScopedSetting<TTaxSummaryValues> tax(SetTaxSummaryValues, taxValues(0));
    TSummary s(nullptr, QString(), QList<int>{0, 10});
    // The two given rates are followed by the INT_MAX entry that collects the others, which makes
    // three.
    EXPECT_EQ(s.GetIndexCount(), 3);
    EXPECT_EQ(s.GetValue(2), INT_MAX);
    // A known rate returns its existing position. A new one goes behind the INT_MAX entry, so
    // positions handed out earlier stay valid.
    EXPECT_EQ(s.AddIndex(10), 1);
    EXPECT_EQ(s.AddIndex(20), 3);
    EXPECT_THROW(s.GetValue(s.GetIndexCount()), Exception);
    EXPECT_THROW(s.GetValue(-1), Exception);
    EXPECT_EQ(s.GetSummaryPercent(), M(100));
    // Given sums and VAT parts are kept; an incoming sum takes the incoming rate.
    s.CurrQuantity = TRational(3);
    // This price must not be used: 3 x 1000 would give 3000, but a given sum takes precedence. In
    // the same way the VAT of 1 is kept where 118 at 20 % would give 19.6667.
    s.CurrPriceOut = M(1000);
    s.CurrSummaryOut = M(118);
    s.CurrNDSOut = 20;
    s.CurrSummaryNDSOut = M(1);
    s.CurrSummaryIn = M(110);
    s.CurrNDSIn = 10;
    s.Add();
    EXPECT_EQ(s.GetSummaryOut(), M(118));
    EXPECT_EQ(s.GetSummaryNDSOUT(), M(1));
    EXPECT_EQ(s.GetSummaryNDSIn(20, 10), M(10));
    // Add resets the current row, so values of one row cannot leak into the next.
    EXPECT_EQ(s.CurrQuantity, TRational());
}
