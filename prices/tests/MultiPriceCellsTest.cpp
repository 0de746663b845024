/*
 * Checks how a cell of the price grid gets its colours, hidden text, separator line and row
 * background by calling the MultiPriceCells functions directly, with no grid or dataset. Each test
 * passes plain values or hand-filled row and settings structures and compares what comes back. The
 * first and last tests run tables of independent cases; the middle one changes its settings as it
 * goes, so its checks depend on their order.
 */
#include "prices/MultiPriceCells.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// The values all differ, so a mismatch shows which rule supplied the colour.
constexpr TColor kAbove = 0x0000A0, kAboveBG = 0x00A0A0, kMin = 0x00B000, kMinBG = 0xB0B000, kCap = 0x0C0C0C,
                 kCapBG = 0xC0C000, kDisc = 0x123456;

// Sets just the colours that the table names by constant; the other settings keep the structure's
// defaults, which many cases rely on.
TMultiPriceColors colors()
{
    TMultiPriceColors k;
    k.MoreThanAmount = kAbove;
    k.MoreThanAmountBG = kAboveBG;
    k.LessThanMin = kMin;
    k.LessThanMinBG = kMinBG;
    k.BadPlaceCap = kCap;
    k.BadPlaceCapBG = kCapBG;
    k.DiscountPrice = kDisc;
    return k;
}

} // namespace

// One table for the painting rules: order above stock, below the minimum, off the pack capacity,
// expiry, VAT, discount, hidden repeated names.
TEST(MultiPriceCellsTest, CellColoursFollowTheRowAndTheSettings)
{
    struct TCase
    {
        const char* what;
        QString column;
        // Receives a default row and a fresh copy of colors(), and changes only what the case is
        // about.
        std::function<void(TMultiPriceCellRow&, TMultiPriceColors&)> set;
        TColor font, back;
        bool hidden = false;
        bool filtered = false;
    };
    // In the quantity cases, 10 is over a stock of 6, 10 is not a multiple of capacity 4 while 8
    // is, and 2 is under a minimum of 5. Font and background are settled separately: one case
    // takes font 3 from the goods group and background 1 from the price list. A discount price of
    // 100.00001 against 100 counts as equal.
    const QList<TCase> cases = {
        {"nothing ordered", QStringLiteral("NAME"), [](auto&, auto&) {}, clNone, clNone},
        {"10 ordered over a stock of 6", QStringLiteral("PRICE"),
         [](auto& r, auto&) { r.Sum = 10; r.BalanceDbl = 6; }, kAbove, kAboveBG},
        {"10 over 6 and capacity 4: capacity wins", QStringLiteral("PRICE"),
         [](auto& r, auto&) { r.Sum = 10; r.BalanceDbl = 6; r.PlaceCap = 4; }, kCap, kCapBG},
        {"8 with capacity 4 fits", QStringLiteral("PRICE"), [](auto& r, auto&) { r.Sum = 8; r.PlaceCap = 4; }, clNone,
         clNone},
        {"below the minimum", QStringLiteral("PRICE"), [](auto& r, auto&) { r.Sum = 2; r.MinAmount = 5; }, kMin, kMinBG},
        {"rule without colours", QStringLiteral("PRICE"),
         [](auto& r, auto& k) { r.Sum = 2; r.MinAmount = 5; k.LessThanMin = k.LessThanMinBG = clNone; }, clNone, clNone},
        {"expired, in NAME", QStringLiteral("NAME"), [](auto& r, auto&) { r.ShelfLifeDays = -1; }, 128, 14540287},
        {"expired, not in PRICE", QStringLiteral("PRICE"), [](auto& r, auto&) { r.ShelfLifeDays = -1; }, clNone, clNone},
        {"short life", QStringLiteral("SHELF_LIFE_DAYS"),
         [](auto& r, auto& k) { r.ShelfLifeDays = 10; k.ShelfLifeDays = 5; k.ShelfLifeDaysBG = 6; }, 5, 6},
        {"short life switched off", QStringLiteral("SHELF_LIFE"),
         [](auto& r, auto& k) { r.ShelfLifeDays = 10; k.ShowShortLifeDays = false; }, clNone, clNone},
        {"VAT differs", QStringLiteral("PRICE_NDS"), [](auto& r, auto&) { r.PriceNds = 10; r.GoodsNds = 20; }, 12615808,
         12615808},
        {"VAT differs, other column", QStringLiteral("NAME"), [](auto& r, auto&) { r.PriceNds = 10; r.GoodsNds = 20; },
         clNone, clNone},
        {"discount hidden when equal setting on", QStringLiteral("PRICE_DISCOUNT"),
         [](auto& r, auto&) { r.Price = 100; r.PriceDiscount = 90; }, clNone, clNone},
        {"discount differs", QStringLiteral("PRICE_DISCOUNT"),
         [](auto& r, auto& k) { r.Price = 100; r.PriceDiscount = 90; k.HideDiscountPriceIfEqual = false; }, kDisc, clNone},
        {"discount equal", QStringLiteral("PRICE_DISCOUNT"),
         [](auto& r, auto& k) { r.Price = 100; r.PriceDiscount = 100.00001; k.HideDiscountPriceIfEqual = false; }, clNone,
         clNone},
        {"price list colour over goods group", QStringLiteral("NAME"),
         [](auto& r, auto&) { r.PriceListBG = 1; r.GoodsGroupBG = 2; r.GoodsGroupFont = 3; }, 3, 1},
        {"found row", QStringLiteral("CODE"), [](auto& r, auto& k) { r.ID = 7; k.FoundPriceID = 7; }, 0x800000, clNone},
        {"repeated name hidden", QStringLiteral("NAME"), [](auto& r, auto&) { r.GoodsColorTag = 1; }, clNone, clNone, true},
        {"repeated name in a filtered list", QStringLiteral("NAME"), [](auto& r, auto&) { r.GoodsColorTag = 1; }, clNone,
         clNone, false, true},
        {"repeated producer", QStringLiteral("NAME_COUNTRY"), [](auto& r, auto&) { r.ProducerColorTag = 2; }, clNone,
         clNone, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        TMultiPriceCellRow row;
        // Rebuilt on each pass, because a case may switch off a setting or blank a colour that
        // later cases need.
        TMultiPriceColors k = colors();
        c.set(row, k);
        const TMultiPriceCell cell = MultiPriceCells::CellParams(c.column, false, false, c.filtered, row, k);
        EXPECT_EQ(cell.Font, c.font);
        EXPECT_EQ(cell.Background, c.back);
        EXPECT_EQ(cell.TextHidden, c.hidden);
    }
    // The first row displayed keeps its name; the order cell under the cursor takes its colour.
    TMultiPriceCellRow row;
    // A non-zero tag hides the name in the table above; here the third argument, set for the first
    // row displayed, overrides that.
    row.GoodsColorTag = 3;
    TMultiPriceColors k = colors();
    EXPECT_FALSE(MultiPriceCells::CellParams(QStringLiteral("NAME"), false, true, false, row, k).TextHidden);
    k.PreqColor = 77;
    EXPECT_EQ(MultiPriceCells::CellParams(QStringLiteral("PREQ_FLD_12"), true, false, false, row, k).Background, 77);
    // Both rules apply to one cell, and comparing the lists also fixes their order,
    // ORG_GROUP_NO_PRICES before ISMARKING.
    row.IsMarking = true;
    row.MinPriceGroupNull = true;
    k.OrgGroupChosen = true;
    EXPECT_EQ(MultiPriceCells::CellParams(QStringLiteral("NAME"), false, false, false, row, k).Rules,
              (QStringList{QStringLiteral("ORG_GROUP_NO_PRICES"), QStringLiteral("ISMARKING")}));
}

// In these cases the first zero tag picks the line: goods 0 gives LineColor, goods 1 with form 0
// gives LineFormColor, and goods 2 with form 1 and producer 0 gives LineProducerColor. The second
// argument is an index into cols, so reordering that list changes what the checks mean.
TEST(MultiPriceCellsTest, SeparatorLines)
{
    const QStringList cols = {QStringLiteral("PREQ_FLD"), QStringLiteral("NAME"), QStringLiteral("FORM"),
                              QStringLiteral("NAME_PRODUCER"), QStringLiteral("NAME_COUNTRY"), QStringLiteral("PRICE")};
    TMultiPriceColors k;
    k.LineFormColor = 5;
    TMultiPriceCellRow first;  // tags 0: a new name group
    // PREQ_FLD stands left of NAME and gets no line even where a name group starts.
    EXPECT_EQ(MultiPriceCells::SeparatorColor(cols, 0, false, first, k), clNone);
    EXPECT_EQ(MultiPriceCells::SeparatorColor(cols, 1, false, first, k), k.LineColor);
    TMultiPriceCellRow form;
    form.GoodsColorTag = 1;
    form.ProducerColorTag = 1;
    EXPECT_EQ(MultiPriceCells::SeparatorColor(cols, 1, false, form, k), clNone);
    // The form line shows at FORM and leaves NAME bare. It reaches PRICE only after
    // CheckLineFormColor is switched off below.
    EXPECT_EQ(MultiPriceCells::SeparatorColor(cols, 2, false, form, k), 5);
    EXPECT_EQ(MultiPriceCells::SeparatorColor(cols, 5, false, form, k), clNone);
    k.CheckLineFormColor = false;
    EXPECT_EQ(MultiPriceCells::SeparatorColor(cols, 5, false, form, k), 5);
    EXPECT_EQ(MultiPriceCells::SeparatorColor(cols, 1, true, form, k), k.LineColor);  // filtered: every row
    TMultiPriceCellRow producer;
    producer.GoodsColorTag = 2;
    producer.FormColorTag = 1;
    EXPECT_EQ(MultiPriceCells::SeparatorColor(cols, 4, false, producer, k), k.LineProducerColor);
    EXPECT_EQ(MultiPriceCells::SeparatorColor(cols, 5, false, producer, k), clNone);
    k.CheckLineProducerColor = false;
    EXPECT_EQ(MultiPriceCells::SeparatorColor(cols, 5, false, producer, k), k.LineProducerColor);
}

// A processed defectura row ordered below its demand takes the colour; none and black leave the
// grid's colour, and so does a highlighted cell.
TEST(MultiPriceCellsTest, DefecturaRowBackground)
{
    struct TCase
    {
        const char* what;
        bool checked;
        double demand, preq;
        bool highlighted;
        TColor color, expected;
    };
    constexpr TColor c = 16488435;
    // The comparison is strict, so 3 against 3 gives no colour. It also works on fractions: 2.5
    // over 2 would be lost if the demand were cut to a whole number.
    const TCase cases[] = {
        {"processed, demand above order", true, 5, 2, false, c, c},
        {"not processed", false, 5, 2, false, c, clNone},
        {"demand equals order", true, 3, 3, false, c, clNone},
        {"demand below order", true, 1, 3, false, c, clNone},
        {"highlighted", true, 5, 2, true, c, clNone},
        {"colour none", true, 5, 2, false, clNone, clNone},
        {"colour black", true, 5, 2, false, clBlack, clNone},
        {"fractional demand", true, 2.5, 2, false, c, c},
    };
    for (const TCase& t : cases)
        EXPECT_EQ(MultiPriceCells::DefecturaBackground(t.checked, t.demand, t.preq, t.highlighted, t.color), t.expected)
            << t.what;
}
