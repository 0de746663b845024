// The grid's cell rules as one table of rows, and the status label.
#include "cash/tests/CashFixture.h"

#include "cash/CashRowsGrid.h"

namespace {

// Checks the grid's cell rules against a table of cases, then the price-decimals test and the
// status text. Each case gets a fresh check with one row: common values go in first, the case's
// own changes follow, and after Post the rules returned for one column must equal the expected
// list exactly, order included.
struct TCellCase
{
    const char* what;
    // Runs between Append and Post, so it edits a row still being inserted.
    std::function<void(TDataSet*)> fill;
    const char* field;
    QStringList rules;
};

} // namespace

TEST_F(CashTest, CellRulesOfARow)
{
    // Passed on through the context, so the shelf life cases don't depend on the day the test
    // runs.
    const QDate today(2026, 12, 14);
    auto set = [](TDataSet* r, const char* name, const QVariant& v) { r->FieldByName(QLatin1String(name))->SetAsVariant(v); };
    const TCellCase cases[] = {
        {"plain row", [](TDataSet*) {}, "NAME", {}},
        {"quantity 0", [&](TDataSet* r) { set(r, "QUANTITY", 0); }, "NAME", {"QUANTITY_BAD"}},
        {"negative batch balance hides bad quantity", [&](TDataSet* r) { set(r, "QUANTITY", 0); set(r, "BALANCE_FUTURE_CARD", -1); },
         "NAME", {"BALANCE_NEGATIVE"}},
        {"shelf life today", [&](TDataSet* r) { set(r, "SHELF_LIFE", QDateTime(today, QTime())); }, "SHELF_LIFE",
         {"SHELF_LIFE_DAYS"}},
        {"shelf life 3 days ahead", [&](TDataSet* r) { set(r, "SHELF_LIFE", QDateTime(today.addDays(3), QTime())); },
         "SHELF_LIFE", {"SHELF_LIFE_DAYS"}},
        {"shelf life 5 days ahead", [&](TDataSet* r) { set(r, "SHELF_LIFE", QDateTime(today.addDays(5), QTime())); },
         "SHELF_LIFE", {}},
        {"shelf life a day ago", [&](TDataSet* r) { set(r, "SHELF_LIFE", QDateTime(today.addDays(-1), QTime())); },
         "SHELF_LIFE", {"SHELF_LIFE"}},
        {"promotion and mark wanted", [&](TDataSet* r) { set(r, "ACTION_LAB", "A1"); set(r, "NeedMark", true); }, "NAME",
         {"ACTION_LAB", "NEEDMARK"}},
        {"mark given", [&](TDataSet* r) { set(r, "NeedMark", true); set(r, "MARKS_SGTIN", "0460"); }, "NAME", {}},
        {"prescription", [&](TDataSet* r) { set(r, "ISRECEPTED", 1); }, "NAME", {"RECEPTED"}},
        {"fixed discount", [&](TDataSet* r) { set(r, "FIXED_DISCOUNTS", 5.0); }, "NAME", {"FIXEDDISCOUNTS"}},
        {"above the maximum price", [&](TDataSet* r) { set(r, "PRICE_FIRST", 50); set(r, "MAXPRICE", 90); }, "NAME",
         {"MAXPERCENT"}},
        {"above the register's maximum",
         [&](TDataSet* r) { set(r, "PRICE_REGISTRY", 50); set(r, "MAXPRICE", 200); set(r, "MAXPRICE_REG", 95); }, "NAME",
         {"MAXPERCENT_REG"}},
        {"disabled basis", [&](TDataSet* r) { set(r, "CODE_DOC_REASONS_IN", "OFF"); }, "NAME", {"DISABLED_DOC_REASONS_IN"}},
    };
    TCashCellContext context;
    context.Today = today;
    // With 5 days, goods expiring on 14 or 17 December get SHELF_LIFE_DAYS, while 19 December,
    // exactly 5 days ahead, gets nothing. 13 December is already past and gets SHELF_LIFE instead.
    context.ShelfLifeDays = 5;
    context.FixedDiscountsActive = true;
    context.DocReasonIsDisabled = [](const QString& code) { return code == QStringLiteral("OFF"); };
    for (const TCellCase& c : cases) {
        TCashCheck check;
        check.OpenEmpty();
        TDataSet* rows = check.TaThis();
        rows->Append();
        set(rows, "ID_GOODS", 71);
        set(rows, "QUANTITY", 1);
        set(rows, "PRICE", 100);
        // Must come after the common values, since a case may replace them: "quantity 0"
        // overwrites the 1 set above.
        c.fill(rows);
        rows->Post();
        // EXPECT lets the loop go on after a failure, so the case's name is needed to tell which
        // row broke.
        EXPECT_EQ(CashCellRules(rows, QString::fromLatin1(c.field), context), c.rules) << c.what;
    }
}

TEST_F(CashTest, MaroonPricesAndTheStatusLabel)
{
    TCashCheck check;
    // The dataset isn't opened yet here, and the label must read the same as for an opened check
    // without rows.
    EXPECT_EQ(CashStatusText(check.TaThis()), QStringLiteral("*:0"));
    check.OpenEmpty();
    EXPECT_EQ(CashStatusText(check.TaThis()), QStringLiteral("*:0"));
    addRow(check, 91, 71, "1201", 10.555, 10.555, 1);
    EXPECT_TRUE(CashPriceHasMoreDecimals(check.TaThis(), QStringLiteral("PRICE")));
    EXPECT_FALSE(CashPriceHasMoreDecimals(check.TaThis(), QStringLiteral("SUMMA")));
    addRow(check, 91, 71, "1201", 10.55, 10.55, 1);
    // The first row still holds 10.555, so the answer comes from the current row, not the whole
    // check.
    EXPECT_FALSE(CashPriceHasMoreDecimals(check.TaThis(), QStringLiteral("PRICE")));
    EXPECT_EQ(CashStatusText(check.TaThis()), QStringLiteral("2:2"));
}
