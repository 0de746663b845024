/*
 * Checks how row prices follow from percents, sums, limits, roundings, coupons, time windows and
 * user scripts. A test writes settings, calls apply so that pricing reads them, adds rows, runs a
 * pricing call and compares the PRICE column. Percents and the pay type or mode are kept on the
 * check and the `modes` object, so they carry over from one call to the next within a test.
 * Discount scripts work row by row during pricing, whereas price scripts change the whole check
 * and its state. Refusals and script errors are read from the notices on show.
 */
#include "cash/tests/CashPricingFixture.h"

#include "scripting/FastScriptUnit.h"

#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Selects which pricing call a table row exercises; the meaning of the row's Arg depends on it.
enum class TOp { Percent, Sum, SaleZero, SKRovn, Dialog };

struct TSettings
{
    // The value is a minimum margin in percent over the supplier price, and it never lifts a price
    // above the sale price. With 5, a supplier price of 80 gives a floor of 84, and 80.1 gives
    // 84.105, rounded to 84.11. With a sale price of 83 the price stays at 83.
    int PositiveVal = -1;       // -1: the positive-margin rule off
    // When on, rows with ISPARTIALDISCOUNT = 0 get no discount: of two rows at 100 with -10
    // percent, one stays at 100 and the other goes to 90.
    bool Partial = false;
    // Allows CheckSKRovn to round to 0.10, which turns 23.46 into 23.5. When off, the same call
    // leaves 23.46.
    bool SkRovn = false;
    // Lets a row's own discount replace the common one: with -10 asked for, a fixed sum of -15
    // gives 85 and a fixed percent of -20 gives 80. When off, the row's values are ignored and the
    // price is 90.
    bool Fixed = false;
    bool DivnRound = false;
};

} // namespace

class CashPricingTest : public CashPricingFixture
{
protected:
    // Writes the settings of a case and then has pricing read them. Tests that change a setting
    // directly call this afterwards, with ReadSettings last, so that pricing works with the new
    // values.
    void apply(const TSettings& s)
    {
        shared().WriteBool(QStringLiteral("common"), QStringLiteral("DiscountsPositivenacen"), s.PositiveVal >= 0);
        // The -1 that means "off" is written as 0; the flag above is what turns the rule off.
        shared().WriteInteger(QStringLiteral("common"), QStringLiteral("DiscountsPositivenacenVal"), std::max(0, s.PositiveVal));
        check->ActiveNakladPartialDiscount = s.Partial;
        shared().WriteBool(QStringLiteral("common"), QStringLiteral("defaultskrovn"), s.SkRovn);
        shared().WriteBool(QStringLiteral("common"), QStringLiteral("CheckFixedDiscounts"), s.Fixed);
        shared().WriteBool(QStringLiteral("common"), QStringLiteral("checkdivnround"), s.DivnRound);
        pricing->ReadSettings();
    }
    // The file is closed when `f` goes out of scope, so the script is on disk once this returns.
    // The assertion needs a void function and leaves just this helper when it fails.
    void writeFile(const QString& path, const char* text)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
};

TEST_F(CashPricingTest, RowPriceEdgeCases)
{
    using R = TRow;
    const auto row = [](double out, double sup) { R r; r.PriceOut = out; r.PriceSup = sup; return r; };
    // Changes a copy of the row, so each case states just the field that matters to it.
    const auto with = [](R r, auto change) { change(r); return r; };
    // MAXDISCOUNT limits the percent: with -10 asked for, -5 gives 95 and 0 gives 100. A split
    // package is priced by its part: 95 / 3 is rounded to 31.67, and three of them make 95.01. At
    // 0 percent the sale price of 100 is kept as it is, not rebuilt as 3 * 33.33 = 99.99.
    const struct
    {
        const char* Name;
        TSettings Settings;
        QList<R> Rows;
        TOp Op;
        double Arg;
        QList<double> Prices;
        // A percent of the margin instead of the price. With -20, a sale price of 150 and a
        // supplier price of 100, a fifth of the 50 comes off and leaves 140. A row sold below its
        // supplier price has no margin and stays at 100.
        double MG = 0;
    } cases[] = {
        {"percent", {}, {row(100, 50)}, TOp::Percent, -10, {90}},
        {"a positive percent is a discount", {}, {row(100, 50)}, TOp::Percent, 10, {90}},
        {"fixed sum by percent", {.Fixed = true}, {with(row(100, 50), [](R& r) { r.FixedSumm = -15; })}, TOp::Percent, -10, {85}},
        {"fixed sum off", {}, {with(row(100, 50), [](R& r) { r.FixedSumm = -15; })}, TOp::Percent, -10, {90}},
        {"sum", {}, {row(100, 50)}, TOp::Sum, -15, {85}},
        {"fixed percent", {.Fixed = true}, {with(row(100, 50), [](R& r) { r.Fixed = -20; })}, TOp::Percent, -10, {80}},
        {"max discount -5", {}, {with(row(100, 50), [](R& r) { r.MaxDiscount = -5; })}, TOp::Percent, -10, {95}},
        {"max discount 0", {}, {with(row(100, 50), [](R& r) { r.MaxDiscount = 0; })}, TOp::Percent, -10, {100}},
        {"split package in 3", {}, {with(row(100, 50), [](R& r) { r.Dnmr = 3; })}, TOp::Percent, -5, {95.01}},
        {"split package at sale price", {}, {with(row(100, 50), [](R& r) { r.Dnmr = 3; })}, TOp::Percent, 0, {100}},
        {"positive margin floor", {.PositiveVal = 5}, {row(100, 80)}, TOp::Percent, -50, {84}},
        {"positive margin half up", {.PositiveVal = 5}, {row(100, 80.1)}, TOp::Percent, -50, {84.11}},
        {"positive margin not above sale", {.PositiveVal = 5}, {row(83, 80)}, TOp::Percent, -50, {83}},
        {"positive margin by sum", {.PositiveVal = 5}, {row(100, 80)}, TOp::Sum, -50, {84}},
        {"sum spread to supplier prices", {}, {row(30, 20), row(200, 150)}, TOp::Sum, -100, {20, 150}},
        {"sum over two units", {}, {with(row(100, 50), [](R& r) { r.Quantity = 2; }), row(10, 5)}, TOp::Sum, -30, {85, 10}},
        {"sale price whatever the percent", {}, {row(99.999, 50)}, TOp::SaleZero, -10, {100}},
        {"vital drug percent", {}, {with(row(100, 50), [](R& r) { r.Vital = 1; })}, TOp::Percent, -10, {95}},
        {"partial discount skips rows", {.Partial = true}, {with(row(100, 50), [](R& r) { r.Partial = 0; }), row(100, 50)},
         TOp::Percent, -10, {100, 90}},
        {"gift rows keep their price", {}, {row(100, 50), with(row(40, 20), [](R& r) { r.Gift = true; })}, TOp::Percent, -10,
         {90, 40}},
        {"margin mark-up", {}, {row(150, 100)}, TOp::Percent, 0, {140}, -20},
        {"margin mark-up without margin", {}, {row(100, 120)}, TOp::Percent, 0, {100}, -20},
        {"cash rounding to 0.10", {.SkRovn = true}, {row(100, 50), row(23.46, 10)}, TOp::SKRovn, -1, {100, 23.5}},
        {"cash rounding off", {}, {row(100, 50), row(23.46, 10)}, TOp::SKRovn, -1, {100, 23.46}},
        {"dialog rounding to whole roubles", {}, {row(99.4, 50)}, TOp::Dialog, 1, {98}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The cases must not share rows, percents or settings, so the whole fixture is rebuilt for
        // each one.
        SetUp();
        apply(c.Settings);
        for (const R& r : c.Rows)
            addRow(r);
        switch (c.Op) {
        // The second argument is the percent for vital drugs. Half is passed so the two can be
        // told apart: with -10 an ordinary row goes to 90 and a vital one to 95. The sign does not
        // matter, as 10 gives 90 too.
        case TOp::Percent: pricing->DoNacenka(c.Arg, c.Arg / 2, c.MG, c.MG, NoValue); break;
        // NoValue leaves a kind of discount out, so here the sum alone acts. It is taken row by
        // row down to the supplier price: -30 over two units at 100 gives 85 each and leaves the
        // next row at 10. With -100 and a total margin of 60, both rows stop at 20 and 150.
        case TOp::Sum: pricing->DoNacenka(NoValue, NoValue, NoValue, NoValue, c.Arg); break;
        case TOp::SaleZero:
            // Left on the check to show that SetRecordPrice(0) ignores it: 99.999 becomes 100, the
            // sale price rounded to kopecks, and not a price ten percent lower.
            check->ActiveNakladNacenka = c.Arg;
            rows->First();
            // SetRecordPrice works on the current row, so the row is put into edit mode first and
            // posted after.
            rows->Edit();
            pricing->SetRecordPrice(0);
            rows->Post();
            break;
        case TOp::SKRovn:
            // CheckSKRovn rounds existing prices and does not apply this percent: the row at 100
            // stays at 100.
            check->ActiveNakladNacenka = c.Arg;
            pricing->CheckSKRovn();
            break;
        // One percent off 99.4 is 98.406, and rounding 4 takes it to whole roubles, 98.
        case TOp::Dialog: pricing->DoNacenkaFromDialog(c.Arg, 4, false, 4, false); break;
        }
        EXPECT_EQ(prices(), c.Prices);
    }
}

TEST_F(CashPricingTest, RepriceByChoiceUsesTheInvoiceRounding)
{
    setting("DefaultInvoiceRound", QStringLiteral("4"));
    setting("VIPProcent", QStringLiteral("10"));
    setting("VIPosnov", QStringLiteral("5"));
    apply({});
    addRow({.PriceOut = 99.4});
    modes->Mode = TClientMode::cmVIP;
    modes->ApplyModePercent(QTime(12, 0), &db());
    pricing->RepriceByChoice();
    EXPECT_EQ(prices(), QList<double>{89});  // 89.46 to whole roubles
    modes->Mode = TClientMode::cmPreq;      // orders are not rounded
    // Set by hand because applying the order mode would zero the percent. With the same ten
    // percent the price now stays at 89.46, since orders skip the rounding.
    check->ActiveNakladNacenka = -10;
    pricing->RepriceByChoice();
    EXPECT_EQ(prices(), QList<double>{89.46});
}

TEST_F(CashPricingTest, MinimumSumAndCoupons)
{
    setting("minrosnsummaryfordiscount", QStringLiteral("500"));
    apply({});
    addRow({.PriceOut = 499.99});
    EXPECT_TRUE(pricing->CheckDiscountAllowed(false, true, 0, &db()));  // a plain cash check closes
    EXPECT_FALSE(pricing->CheckDiscountAllowed(true, true, 0, &db()));  // a mode button is refused
    QStringList shown = hints();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].contains(QStringLiteral("Текущими настройками запрещена скидка и модификация чека при сумме меньше ")));
    // Takes either decimal separator, so the check doesn't depend on the locale.
    EXPECT_TRUE(shown[0].contains(QRegularExpression(QStringLiteral(" 500[.,]00$")))) << shown[0].toStdString();
    modes->PayType = TTypeClose::tcBeznal;
    // Paying other than in cash counts as a change to the check, so the minimum applies even
    // without a mode button.
    EXPECT_FALSE(pricing->CheckDiscountAllowed(false, false, 0, &db()));

    // Zero turns the minimum off, so the refusals that follow can come from the coupon alone.
    setting("minrosnsummaryfordiscount", QStringLiteral("0"));
    apply({});
    exec("insert into discount_coupon_types(id, min_summary_use) values (1, 499.99)");
    exec("insert into discount_coupons(id, id_discount_coupon_types) values (10, 1)");
    CloseHints();
    EXPECT_FALSE(pricing->CheckDiscountAllowed(true, true, 10, &db()));  // equal is not enough
    shown = hints();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(": Недостаточная сумма чека для применения купона, необходимо: 499.99")));
    exec("update discount_coupon_types set min_summary_use = 499.98");
    // With 0 passed as the coupon id, the one already recorded on the check is used. Its minimum
    // is now 499.98, which the sum of 499.99 exceeds.
    check->FDSC_CP_ID_USED = 10;
    EXPECT_TRUE(pricing->CheckDiscountAllowed(true, true, 0, &db()));  // the applied coupon
    CloseHints();
    // A coupon that isn't in the database refuses the discount and names its id, rather than
    // letting the check through without a minimum.
    EXPECT_FALSE(pricing->CheckDiscountAllowed(true, true, 11, &db()));
    shown = hints();
    ASSERT_EQ(shown.size(), 1);
    EXPECT_TRUE(shown[0].endsWith(QStringLiteral(": При проверке возможности скидки на купон не найдены данные для "
                                                 "типового купона (ID купона = 11)")));
}

TEST_F(CashPricingTest, HardDiscountByItsTimeWindow)
{
    setting("DefaultSKProcent", QStringLiteral("7"));
    shared().SetTimeMinDiscountFor(QStringLiteral("DefaultSK"), QTime(9, 0));
    shared().SetTimeMaxDiscountFor(QStringLiteral("DefaultSK"), QTime(18, 0));
    apply({});
    addRow({.PriceOut = 100});
    EXPECT_EQ(pricing->NacDefCaption(), QStringLiteral("7%"));
    // Outside the hours the call returns false, leaves the price alone and tells the operator why;
    // inside them the same check goes to 93.
    EXPECT_FALSE(pricing->DoNacDef(QTime(20, 0), &db()));
    EXPECT_EQ(prices(), QList<double>{100});
    ASSERT_EQ(hints().size(), 1);
    EXPECT_TRUE(hints()[0].endsWith(QStringLiteral(": Жесткая скидка в это время запрещена")));
    EXPECT_TRUE(pricing->DoNacDef(QTime(10, 0), &db()));
    EXPECT_EQ(prices(), QList<double>{93});
}

TEST_F(CashPricingTest, DiscountPercentScriptChangesTheRowPercentAndIsKeptUntilReset)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("discount.pas"));
    // Vital drugs sold by card to a pensioner get 15%, every other row keeps its percent; a row
    // of 200 or more gets a sum of 30 off; client 77 one percent more.
    writeFile(file, "begin\n"
                    "  if VARKredit and VARPension and (VarFieldISLIVENEED = 1) then ResultValue := -15;\n"
                    "  if VarFieldPRICE_OUT >= 200 then ResultSummValue := -30;\n"
                    "  if VarOrg = 77 then ResultValue := ResultValue - 1;\n"
                    "end.\n");
    setting("CashDiscountPercentScript", file, "cashform");
    apply({});
    addRow({.PriceOut = 100, .Vital = 1});
    addRow({.PriceOut = 100});
    addRow({.PriceOut = 250});
    modes->PayType = TTypeClose::tcKredit;
    modes->Mode = TClientMode::cmPension;
    pricing->DoNacenka(-10, -10, NoValue, NoValue, NoValue);
    // The script's percent replaces the given one: the vital row goes from -10 to -15 and costs
    // 85. For the 250 row the sum of 30 takes precedence over the percent, giving 220 and not 225.
    EXPECT_EQ(prices(), (QList<double>{85, 90, 220})) << hints().join(u'|').toStdString();
    modes->ClientId = 77;
    pricing->DoNacenka(-10, -10, NoValue, NoValue, NoValue);
    // One percent more for rows one and two: -16 gives 84 and -11 gives 89. Each pass starts from
    // the sale price, so discounts do not pile up, and the sum still decides the third row.
    EXPECT_EQ(prices(), (QList<double>{84, 89, 220}));

    // The kept object runs the old text until the reset.
    writeFile(file, "begin ResultValue := -50; end.\n");
    pricing->DoNacenka(-10, -10, NoValue, NoValue, NoValue);
    EXPECT_EQ(prices(), (QList<double>{84, 89, 220}));
    ResetCashDiscountPercentScript();
    pricing->DoNacenka(-10, -10, NoValue, NoValue, NoValue);
    // After the reset the file is read again, so its new text applies: half of 100, 100 and 250,
    // with no sum this time.
    EXPECT_EQ(prices(), (QList<double>{50, 50, 125}));
    EXPECT_TRUE(hints().isEmpty());
}

TEST_F(CashPricingTest, FailingDiscountScriptLeavesThePriceWithoutIt)
{
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.pas"));
    writeFile(broken, "begin ResultValue := ; end.\n");
    setting("CashDiscountPercentScript", broken, "cashform");
    apply({});
    addRow({.PriceOut = 100});
    pricing->DoNacenka(-10, -10, NoValue, NoValue, NoValue);
    // A script that doesn't compile leaves the given -10 in force, and the operator sees an error
    // notice.
    EXPECT_EQ(prices(), QList<double>{90});
    ASSERT_FALSE(hints().isEmpty());
    EXPECT_TRUE(hints()[0].startsWith(QStringLiteral("Ошибка исполнения скрипта дополнительной обработки: ")));

    // Drops the kept script before the second half, which points the setting to another file.
    ResetCashDiscountPercentScript();
    CloseHints();
    const QString raising = dir.filePath(QStringLiteral("raising.pas"));
    // Assigns -50 before raising, to show that a result from a script that fails midway is
    // discarded and the price stays at 90.
    writeFile(raising, "begin ResultValue := -50; RaiseException('no discount today'); end.\n");
    setting("CashDiscountPercentScript", raising, "cashform");
    apply({});
    pricing->DoNacenka(-10, -10, NoValue, NoValue, NoValue);
    EXPECT_EQ(prices(), QList<double>{90});
    ASSERT_EQ(hints().size(), 1);
    EXPECT_TRUE(hints()[0].contains(QStringLiteral("no discount today"))) << hints()[0].toStdString();
}

TEST_F(CashPricingTest, PriceScriptButtonsByScannedCode)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("price.pas"));
    // Sets every row's maximum discount, a check percent, a cashless basis and a section, and
    // turns "Бн" and "VIP" on.
    writeFile(script, "begin\n"
                      "  Dataset.First;\n"
                      "  while not Dataset.Eof do begin\n"
                      "    Dataset.Edit; Dataset.FieldByName('MAXDISCOUNT').AsInteger := -5; Dataset.Post;\n"
                      "    Dataset.Next;\n"
                      "  end;\n"
                      "  CurrentDocPercent := -10; CurrentDocPercentIsLiveneed := -10;\n"
                      "  CurrentOsnovBN := 555; CurrentSection := Storage;\n"
                      "  VarBeznal := True; VarVIP := True;\n"
                      "end.\n");
    const QString failing = dir.filePath(QStringLiteral("failing.pas"));
    writeFile(failing, "begin CurrentDocPercent := -30; RaiseException('failed'); end.\n");
    // Gives VIP with cashless payment a basis, the combination the script turns on.
    setting("VIPosnovBN", QStringLiteral("7"));
    apply({});
    // The script sees this as Storage and copies it to CurrentSection, which is why AdvSection
    // becomes 3.
    check->CurrStorage = 3;
    // Two buttons share one code and one has none. The scan finds its script by the code, and an
    // unknown code gives false.
    const QList<TPriceCashScript> buttons{{QStringLiteral("First"), script, QStringLiteral("2000001")},
                                          {QStringLiteral("Second"), failing, QString()},
                                          {QStringLiteral("Third"), script, QStringLiteral("2000001")}};
    addRow({.PriceOut = 100});
    addRow({.PriceOut = 40});
    EXPECT_TRUE(pricing->RunPriceScriptActionsByCode(buttons, QStringLiteral("2000001")));
    // The script asks for -10 but also sets each row's maximum to -5, so the rows are repriced
    // with 5 percent off: 95 and 38.
    EXPECT_EQ(prices(), (QList<double>{95, 38}));
    EXPECT_EQ(check->AdvOsnovBN, 555);
    EXPECT_EQ(check->AdvSection, 3);
    EXPECT_EQ(modes->PayType, TTypeClose::tcBeznal);
    EXPECT_EQ(modes->Mode, TClientMode::cmVIP);
    EXPECT_FALSE(pricing->RunPriceScriptActionsByCode(buttons, QStringLiteral("2000002")));

    // This script sets -30 before it raises. The percent on the check must still be -10 afterwards
    // and the prices unchanged, so values from a failed run are not taken over.
    EXPECT_FALSE(pricing->PriceCashScriptExecute(buttons[1]));
    ASSERT_EQ(hints().size(), 1);
    EXPECT_TRUE(hints()[0].startsWith(QStringLiteral("Ошибка при выполнении скрипта: ")));
    EXPECT_DOUBLE_EQ(check->ActiveNakladNacenka, -10);
    EXPECT_EQ(prices(), (QList<double>{95, 38}));
}
