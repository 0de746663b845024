// Values typed into the grid's cells becoming row fields, and the row commands of the grid.
#include "invoices_in/InInvoiceCellEdit.h"
#include "invoices_in/InInvoiceRows.h"

#include "invoices_in/tests/InInvoiceTestSupport.h"

#include "core/ScopedValue.h"
#include "datamodule/TaxSummaryUnit.h"
#include "services/MDLPUtilsMarks.h"
#include "testkit/Printers.h"
#include "testkit/ScriptedQuestions.h"

#include <gtest/gtest.h>

using namespace InInvoiceCellEdit;

// RuleFor takes the column, the typed character and whether the quantity is zero, and tells which
// handling the keystroke starts; None leaves it to the grid.
TEST(InInvoiceCellEdit, RulesOfKeystrokes)
{
    EXPECT_EQ(RuleFor(QStringLiteral("PERCENT"), u'7', false), TRule::Percent);
    EXPECT_EQ(RuleFor(QStringLiteral("PERCENT"), u'x', false), TRule::None);
    EXPECT_EQ(RuleFor(QStringLiteral("SUMMARY"), u'2', false), TRule::Value);
    EXPECT_EQ(RuleFor(QStringLiteral("SUMMARY"), u'2', true), TRule::None); // quantity 0: the grid's own editor
    // A zero quantity stops SUMMARY, whose price is found by dividing by the quantity. A price
    // without tax needs no such division, so it is still accepted.
    EXPECT_EQ(RuleFor(QStringLiteral("PRICE_WITHOUT_NDS"), u'2', true), TRule::Value);
    EXPECT_EQ(RuleFor(QStringLiteral("BarCode"), u' ', false), TRule::Barcode);
    EXPECT_EQ(RuleFor(QStringLiteral("CODE_GOODS"), QChar(8), false), TRule::CodeGoods);
    EXPECT_EQ(RuleFor(QStringLiteral("QUANTITY_STRING"), QChar(0), false), TRule::Quantity);
    EXPECT_EQ(RuleFor(QStringLiteral("NAME_COUNTRIES"), u'Р', false), TRule::Search);
    EXPECT_EQ(RuleFor(QStringLiteral("UNITS"), u'1', false), TRule::None);
    // A goods id beyond 32 bits is read whole.
    EXPECT_EQ(GoodsIdFromText(QStringLiteral(" 5000000000 ")), 5000000000LL);
    // Text that is not wholly a number gives 0, not the 12 it begins with.
    EXPECT_EQ(GoodsIdFromText(QStringLiteral("12x")), 0);
    // A GS1 code: 01 announces the 14 digits 04601234567890, and 21 after them begins the serial
    // number. A plain 13-digit barcode, as in the last check, passes through without being padded
    // to 14.
    const QString mark = QStringLiteral("0104601234567890215ABCDEFGHIJK");
    EXPECT_EQ(GtinFromText(mark), QStringLiteral("04601234567890"));
    EXPECT_EQ(GtinFromText(QStringLiteral("4601234567890")), QStringLiteral("4601234567890"));
}

class InInvoiceCellEditTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        OpenModule(dm, base.path());
        books = SeedBooks(base.db());
        d = std::make_unique<TInInvoiceData>(&dm);
        BeginNew(*d, books);
    }
    // Appends and posts one row. QUANTITY counts parts and QUANTITY_DNMR the parts in a pack,
    // while PRICE is for a whole pack, so row(1, 2, ...) is half a pack.
    void row(qint64 q, qint64 dnmr, double price, int nds = 10)
    {
        d->TaThis()->Append();
        d->TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->SetValue(books.Goods);
        d->TaThis()->FieldByName(QStringLiteral("QUANTITY"))->SetValue(q);
        d->TaThis()->FieldByName(QStringLiteral("QUANTITY_DNMR"))->SetValue(dnmr);
        d->TaThis()->FieldByName(QStringLiteral("NDS"))->SetValue(nds);
        d->TaThis()->FieldByName(QStringLiteral("PRICE"))->SetValue(price);
        d->TaThis()->Post();
    }
    Currency money(const char* f) { return d->TaThis()->FieldByName(QLatin1String(f))->AsCurrency(); }

    TempDatabase base;
    TDM dm{QCoreApplication::instance()};
    TInTestBase books;
    std::unique_ptr<TInInvoiceData> d;
    TScopedSetting<TTaxSummaryValues> tax{SetTaxSummaryValues, TTaxSummaryValues{}};
};

TEST_F(InInvoiceCellEditTest, TypedValuesBecomePrices)
{
    TInInvoiceCellEdit edit(d->Rows());
    row(5, 1, 1);
    // The sum is turned into a price per pack: 250 for 5 parts at 1 part a pack is 250 / 5 = 50.
    edit.ApplyValue(QStringLiteral("SUMMARY"), 250);
    EXPECT_EQ(money("PRICE"), Currency::fromInt(50));
    // The applied value leaves the row being edited, so it is posted before the next row is
    // appended.
    d->TaThis()->Post();
    row(1, 2, 1);
    // One part of a two-part pack costs 250, so the whole pack costs 250 * 2 / 1 = 500.
    edit.ApplyValue(QStringLiteral("SUMMARY"), 250);
    EXPECT_EQ(money("PRICE"), Currency::fromInt(500));
    // The row's tax rate is 10 %, so 100 without tax is stored as 110.
    edit.ApplyValue(QStringLiteral("PRICE_WITHOUT_NDS"), 100);
    EXPECT_EQ(money("PRICE"), Currency::fromInt(110));
    {
        TTaxSummaryValues on;
        // With this flag on, the typed price is stored as it is, 100, with no tax added. The
        // scoped setting ends with the block, so later steps run on the defaults again.
        on.IsNDSOut = true;
        TScopedSetting<TTaxSummaryValues> ndsOut(SetTaxSummaryValues, on);
        edit.ApplyValue(QStringLiteral("PRICE_WITHOUT_NDS"), 100);
        EXPECT_EQ(money("PRICE"), Currency::fromInt(100));
    }
    d->TaThis()->Post();
    // 7 % on 100.00 with "1р" up gives 107, with "5р" up 110.
    row(1, 1, 100);
    // Both passes start from the purchase price 100. Had the second built on the first one's 107,
    // it would give 114.49 and round up to 115, not 110.
    for (const auto& [mode, expected] : {std::pair{4, 107}, std::pair{5, 110}}) {
        edit.ApplyPercent(QStringLiteral("PERCENT"), 7, mode, true);
        EXPECT_EQ(money("PRICE_OUT"), Currency::fromInt(expected)) << mode;
    }
    // Minus 100 % takes away the whole base, so the result is zero whatever the base was.
    edit.ApplyPercent(QStringLiteral("PERCENT_IN"), -100, 0, false);
    EXPECT_EQ(money("PRICE_FIRST"), Currency());
    // The typed fraction is rewritten in the stored form with brackets, and the row stays in edit
    // state: posting is left to the caller.
    edit.ApplyQuantity(QStringLiteral("2 1/2"));
    EXPECT_EQ(d->TaThis()->State(), dsEdit);
    EXPECT_EQ(d->TaThis()->FieldByName(QStringLiteral("QUANTITY_STRING"))->AsString(), QStringLiteral("2 (1/2)"));
    d->TaThis()->Post();
}

TEST_F(InInvoiceCellEditTest, DeletingMarkedRowsAndDuplicating)
{
    for (int i = 1; i <= 4; ++i)
        AddRow(*d, books.Goods, i, QStringLiteral("S%1").arg(i), QString(), 1);
    ASSERT_TRUE(d->SaveInvoice()) << d->MSGResult.toStdString();
    // The rows are deleted from a reloaded copy, where they are stored ones; such rows are
    // expected to move to TaThisDEL so that a save could remove them.
    auto loaded = std::make_unique<TInInvoiceData>(&dm);
    loaded->Load(d->ActiveID());
    TInInvoiceRows* rows = loaded->Rows();
    rows->SelectAll(TInInvoiceRows::TSelectionType::stAll);
    loaded->TaThis()->First();
    // All four rows are marked, so the toggle unmarks the first one, S1, and three remain for
    // deletion.
    rows->ToggleSelect();
    EXPECT_EQ(rows->SelectedCount(), 3);
    {
        // The scripted answer 2 declines the question, and nothing may be deleted. The
        // registration ends with the block, before the accepting answer 1 is registered.
        TScriptedQuestions no({2});
        const TRegistration<IQuestions> questions(&no);
        rows->DelRecord();
        EXPECT_EQ(loaded->TaThis()->RecordCount(), 4);
    }
    TScriptedQuestions yes({1});
    const TRegistration<IQuestions> questions(&yes);
    rows->DelRecord();
    EXPECT_EQ(loaded->TaThis()->RecordCount(), 1);
    EXPECT_EQ(loaded->TaThisDEL()->RecordCount(), 3);
    // Each row was added with one mark, so deleting three rows leaves one mark of four.
    EXPECT_EQ(loaded->CDSMarks()->RecordCount(), 1);
    // The copy is a new batch of the same goods, prices and quantity.
    loaded->TaThis()->First();
    // The copy is appended last. Its empty ID and ID_CARDS matter: with the old values it would
    // stand for the stored row and its card instead of a new batch.
    rows->DuplicateRow();
    EXPECT_EQ(loaded->TaThis()->RecordCount(), 2);
    loaded->TaThis()->Last();
    EXPECT_TRUE(loaded->TaThis()->FieldByName(QStringLiteral("ID"))->IsNull());
    EXPECT_TRUE(loaded->TaThis()->FieldByName(QStringLiteral("ID_CARDS"))->IsNull());
    EXPECT_EQ(loaded->TaThis()->FieldByName(QStringLiteral("SERIA"))->AsString(), QStringLiteral("S1"));
    EXPECT_EQ(loaded->TaThis()->FieldByName(QStringLiteral("ID_GOODS"))->AsLargeInt(), books.Goods);
    // An index that names no sort order must leave FSortedIndex at 0.
    rows->SetSortedIndex(9);
    EXPECT_EQ(rows->FSortedIndex, 0);
}
