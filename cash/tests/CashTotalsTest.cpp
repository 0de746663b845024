// Totals of the check: calculated columns, totals by VAT rate and code prefix, the change, and
// the balances after the check ("Будет") from a real database.
#include "cash/tests/CashFixture.h"

#include "cash/CashTotals.h"
#include "core/SysUtils.h"
#include "dbkit/FbTransaction.h"

// Fills checks through addRow and compares the calculated columns, the sums of CashSumsOf, the
// display texts and the balances written by TCashRowBalances with figures worked out by hand. The
// last arguments of addRow are the price, the price before discount, the quantity, the parts in a
// package and the VAT rate. A new row becomes the current one, so its columns can be read straight
// away through TaThis().
TEST_F(CashTest, RowColumnsOfAPartOfAPackage)
{
    TCashCheck check;
    check.OpenEmpty();
    addRow(check, 91, 71, "1201", 100, 100, 3, 10);
    TDataSet* rows = check.TaThis();
    // Three tenths of a package at 100 cost 100 x 3 / 10 = 30, and one part costs 100 / 10 = 10.
    EXPECT_EQ(rows->FieldByName(QStringLiteral("SUMMA"))->AsCurrency(), Currency::fromInt(30));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("PRICE_DNMR"))->AsCurrency(), Currency::fromInt(10));
    EXPECT_EQ(rows->FieldByName(QStringLiteral("RECN"))->AsInteger(), 1);
    EXPECT_EQ(CashSumsOf(rows).Total, Currency::fromInt(30));
    addRow(check, 92, 72, "2001", 90, 100, 1, 1, 20);
    // A discount is negative: (90 - 100) / 100 = -10 %. In money it is -10 for the one package
    // sold, and the total becomes 30 + 90 = 120.
    EXPECT_DOUBLE_EQ(rows->FieldByName(QStringLiteral("DISCOUNTPERCENT"))->AsFloat(), -10.0);
    EXPECT_EQ(rows->FieldByName(QStringLiteral("RECN"))->AsInteger(), 2);
    const TCashSums all = CashSumsOf(rows);
    EXPECT_EQ(all.Total, Currency::fromInt(120));
    EXPECT_EQ(all.Discount, Currency::fromInt(-10));
    EXPECT_TRUE(all.Error.isEmpty());
}

TEST_F(CashTest, TotalsByVatRateAndCodePrefix)
{
    TCashCheck check;
    check.OpenEmpty();
    addRow(check, 91, 71, "1201", 10, 10, 1, 1, 10);
    addRow(check, 92, 72, "2001", 20, 20, 2, 1, 20);
    addRow(check, 0, 73, "1250", 5, 5, 3, 1, 10);
    // This code begins with ":N20" while its own rate is 0, so it shows where a group text is
    // matched as a rate and where as a code prefix.
    addRow(check, 0, 73, ":N20x", 7, 7, 1, 1, 0);
    // ":N20" takes 40 by rate and 7 by prefix. ":n20" takes just the 40, because the rate ignores
    // letter case and the prefix does not. ":Nxx" reads as rate 0 and finds the 7 through the rate
    // of that row. "12" covers the codes 1201 and 1250, 10 + 15.
    const struct
    {
        const char* group;
        double total;
    } cases[] = {
        {"", 10 + 40 + 15 + 7},
        {":N10", 10 + 15},
        {":N20", 40 + 7},      // a code that starts with the group text counts too
        {":n20", 40},
        {":N", 7},             // too short for a rate: only a code prefix
        {":Nxx", 7},           // not a number: rate 0
        {"12", 10 + 15},
        {"1201", 10},
        {"3:5", 0},            // goods groups: the rows carry none
        {"9", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(CashSumsOf(check.TaThis(), QString::fromUtf8(c.group)).Total, Currency::fromDouble(c.total))
            << c.group;
    // The dataset's filter counts.
    check.TaThis()->SetFilter(QStringLiteral("NDS = 20"));
    check.TaThis()->SetFiltered(true);
    // The filter goes by rate alone, so the row with code ":N20x" is out and 2 x 20 = 40 remains,
    // without the 7 that the group ":N20" adds.
    EXPECT_EQ(CashSumsOf(check.TaThis()).Total, Currency::fromInt(40));
}

TEST(CashTotalsText, ChangeTotalAndMarkupTexts)
{
    const Currency total = Currency::fromDouble(123.45);
    // The expected text comes from FormatFloat too, so the separators of the locale do not matter.
    // 500 - 123.45 = 376.55.
    EXPECT_EQ(CashChangeText(Currency::fromInt(500), total), FormatFloat(QStringLiteral(",0.00"), 376.55));
    // Nothing received gives an empty text, whereas too little received gives a negative change:
    // 100 - 123.45 = -23.45.
    EXPECT_EQ(CashChangeText(Currency(), total), QString());
    EXPECT_EQ(CashChangeText(Currency::fromInt(100), total), FormatFloat(QStringLiteral(",0.00"), -23.45));
    // A zero total is a single space, not an empty text.
    EXPECT_EQ(CashTotalText(Currency()), QStringLiteral(" "));
    EXPECT_EQ(CashTotalText(total), FormatFloat(QStringLiteral(",0.00"), 123.45));
    EXPECT_EQ(CashAdvTotalText(Currency::fromInt(200), 5), FormatFloat(QStringLiteral(",0.00"), 210));
    EXPECT_EQ(CashMarkupText(0, 0, 0, Currency()), QString());
    EXPECT_EQ(CashMarkupText(0, 0, 50, Currency()), FormatFloat(QStringLiteral(",0.00: "), 50));
    EXPECT_TRUE(CashMarkupText(-5, -3, 0, Currency::fromInt(-2)).contains(QStringLiteral("ЖВ ")));
    // Blanks around the client value do no harm. A client of "0" or a zero sum gives an empty
    // text.
    EXPECT_EQ(CashClientSummaryText(Currency::fromInt(1500), QStringLiteral(" 21 ")),
              FormatFloat(QStringLiteral(" ,0.00;; ;"), 1500) + QLatin1Char(' '));
    EXPECT_EQ(CashClientSummaryText(Currency::fromInt(1500), QStringLiteral("0")), QString());
    EXPECT_EQ(CashClientSummaryText(Currency(), QStringLiteral("21")), QString());
}

TEST_F(CashTest, BalancesAfterTheCheckCountEveryRowOfTheBatch)
{
    TCashCheck check;
    check.CurrStorage = 11;
    check.OpenEmpty();
    addRow(check, 91, 71, "1201", 100, 100, 2);
    addRow(check, 91, 71, "1201", 100, 100, 2);
    addRow(check, 0, 73, "1250", 5, 5, 1);
    TFbTransaction read(&db());
    read.setParams(false, false, false);
    TDataSet* rows = check.TaThis();
    TCashRowBalances balances(&read);
    for (rows->First(); !rows->Eof(); rows->Next())
        balances.Refresh(rows, check, 11);
    // The figures are already in the rows, so the transaction can end before they are checked.
    read.rollback();
    rows->First();
    // Both rows sell from batch 91, which holds 5, and together they take 2 + 2 = 4. Each row must
    // therefore show 1 left, not 3. The last Next() leaves the cursor on the third row, which the
    // checks after the loop read.
    for (int i = 0; i < 2; ++i, rows->Next()) {
        EXPECT_EQ(rows->FieldByName(QStringLiteral("BALANCE_STRING"))->AsString(), QStringLiteral("5"));
        EXPECT_EQ(rows->FieldByName(QStringLiteral("BALANCE_CARD_STRING"))->AsString(), QStringLiteral("5"));
        EXPECT_EQ(rows->FieldByName(QStringLiteral("BALANCE_FUTURE_STRING"))->AsString(), QStringLiteral("1"));
        EXPECT_EQ(rows->FieldByName(QStringLiteral("BALANCE_FUTURE_CARD_STRING"))->AsString(), QStringLiteral("1"));
        EXPECT_EQ(rows->FieldByName(QStringLiteral("BALANCE_FUTURE_CARD"))->AsLargeInt(), 1);
        EXPECT_TRUE(rows->FieldByName(QStringLiteral("BALANCE_FUTURE_CARD_DNMR"))->IsNull());
    }
    // Goods without a batch and without stock: the goods' "Будет" goes below 0.
    EXPECT_EQ(rows->FieldByName(QStringLiteral("BALANCE_FUTURE"))->AsLargeInt(), -1);
    EXPECT_TRUE(rows->FieldByName(QStringLiteral("BALANCE_STRING"))->IsNull());
    // Refresh writes into the rows and must not leave one in edit.
    EXPECT_EQ(rows->State(), dsBrowse);

    // A row being edited stays in edit; nothing changes when the balances are the same.
    rows->First();
    rows->Edit();
    TFbTransaction again(&db());
    again.setParams(false, false, false);
    // The figures from the first pass are still in the row, so a fresh reading of the same
    // balances changes nothing and returns false.
    EXPECT_FALSE(TCashRowBalances(&again).Refresh(rows, check, 11));
    again.rollback();
    EXPECT_EQ(rows->State(), dsEdit);
    rows->Cancel();
}
