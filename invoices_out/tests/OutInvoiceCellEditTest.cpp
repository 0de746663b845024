// The outgoing grid's cell rules: which keys open which editor in which column, and what a percent
// typed into the percent columns makes of the row's prices.
#include "invoices_out/OutInvoiceCellEdit.h"

#include "invoices_out/tests/OutInvoiceRowsTestSupport.h"

namespace {

using namespace OutInvoiceCellEdit;
using OutInvoiceCellEditTest = OutInvoiceFixture;

// RuleFor picks the editor from the column, the key and a flag; FirstText gives the text that
// editor opens with. Both are plain functions, so no dataset is needed.
TEST(OutInvoiceCellEditRules, KeysAndColumns)
{
    const QChar command(0), enter(13), backspace(8);
    // A typed character becomes the editor's first text, while the null character, Enter and
    // Backspace open it empty. The zero flag closes SUMMARY to editing but leaves
    // PRICE_OUT_WITHOUT_NDS open.
    const struct { const char* field; QChar key; bool zero; TRule rule; const char* first; } cases[] = {
        {"ADVPERCENT", u'-', false, TRule::Percent, "-"},
        {"ADVPERCENT", u'7', false, TRule::Percent, "7"},
        {"PERCENT", command, false, TRule::Percent, ""},
        {"PERCENT_RP", enter, false, TRule::Percent, ""},
        {"PERCENT_IN", u'5', false, TRule::None, ""},
        {"SUMMARY", u'1', false, TRule::Value, "1"},
        {"SUMMARY", u'1', true, TRule::None, ""},
        {"PRICE_OUT_WITHOUT_NDS", u'2', true, TRule::Value, "2"},
        {"BarCode", u' ', false, TRule::Barcode, " "},
        {"GTIN", u'4', false, TRule::None, ""},
        {"CODE_GOODS", backspace, false, TRule::CodeGoods, ""},
        {"ID_CARDS", u'1', false, TRule::IdCards, "1"},
        {"ID_CARDS", backspace, false, TRule::IdCards, ""},
        {"ID_CARDS", u'x', false, TRule::IdCards, "x"},
        {"NAME", u'а', false, TRule::Name, "а"},
        {"ID_GOODS", u'3', false, TRule::IdGoods, "3"},
        {"QUANTITY_STRING", u'2', false, TRule::Quantity, "2"},
        {"NAME_PRODUCERS", u'а', false, TRule::None, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + QString(c.key).toStdString());
        const TRule rule = RuleFor(QString::fromLatin1(c.field), c.key, c.zero);
        EXPECT_EQ(rule, c.rule);
        // The first text is compared just for keys that open an editor.
        if (rule != TRule::None)
            EXPECT_EQ(FirstText(rule, c.key), QString::fromUtf8(c.first));
    }
}

// Applies percents to new rows, then a price and a quantity to the last of them.
TEST_F(OutInvoiceCellEditTest, PercentsMakePrices)
{
    TOutInvoiceCellEdit edit(rows.get());
    // The base differs by column: ADVPERCENT 5 gives 200 * 1.05 = 210 from the 200 and not from
    // the row's PRICE of 150, while PERCENT_RP 20 gives 60 * 1.2 = 72.
    const struct { const char* field; double percent, expected; const char* target; } cases[] = {
        {"ADVPERCENT", -10, 180, "PRICE"},       // the batch's 200 lowered by 10%
        {"ADVPERCENT", 5, 210, "PRICE"},
        {"PERCENT", 10, 165, "PRICE_OUT"},       // PRICE 150 raised by 10%
        {"PERCENT_RP", 20, 72, "PRICE_OUT"},     // the batch's registry price 60
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.field) + " " + std::to_string(c.percent));
        // A new row for each case, because applying a percent overwrites a price: after the first
        // case PRICE is 180 and no longer 150.
        ds->Append();
        f("PRICE")->SetValue(150.0);
        f("PRICE_OUT")->SetValue(200.0);
        f("PRICE_REGISTRY")->SetValue(60.0);
        ds->Post();
        edit.ApplyPercent(QString::fromLatin1(c.field), c.percent, -1, false);
        EXPECT_EQ(f(c.target)->AsCurrency(), Currency::fromDouble(c.expected));
        // The applied value is still an unposted edit, so it is posted before the next Append.
        ds->Post();
    }
    edit.ApplyValue(QStringLiteral("PRICE_WITHOUT_NDS"), 100);
    EXPECT_EQ(f("PRICE")->AsCurrency(), Currency::fromDouble(100)); // NDS empty: no VAT added
    // A whole number with a fraction becomes one fraction: 1 1/2 is (1 * 2 + 1) / 2, stored as 3
    // over 2.
    edit.ApplyQuantity(QStringLiteral("1 1/2"));
    EXPECT_EQ(num("QUANTITY"), 3);
    EXPECT_EQ(num("QUANTITY_DNMR"), 2);
    ds->Post();
}

} // namespace
