/*
 * Checks the totals of an outgoing invoice in two stages: numbers computed from the rows, then the
 * texts made of them for the window. The first test feeds ready sums straight to the formatting,
 * the second runs rows held in memory through both stages. No database is needed. The count of
 * marked goods is also asked for directly, with and without the marks of the batch.
 */
#include "invoices_out/OutInvoiceTotals.h"

#include "datamodule/TaxSummaryUnit.h"
#include "platform/dataset/ClientDataSet.h"

#include "testkit/Printers.h"

#include <gtest/gtest.h>

namespace {

Currency money(double Value)
{
    return Currency::fromDouble(Value);
}

} // namespace

TEST(OutInvoiceTotalsTest, TheMarkUpPercentShowsTheDialogsPercentThenTheComputedOne)
{
    const struct
    {
        double Sup, Out, DialogPercent;
        const char* Nacen;
        const char* Percent;
    } cases[] = {
        {100, 121, 10, "21,00", "10%:  =21%"},
        {100, 121, 0, "21,00", " =21%"},
        {0, 50, 10, "50,00", "10%: "},
        {0, 50, 0, "50,00", ""},
        {100, 100, 10, "", ""},
        {300, 333.33, 11.11, "33,33", "11,11%:  =11,11%"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.Sup << " " << c.Out << " " << c.DialogPercent);
        TInInvoiceTotals t;
        t.Sup = money(c.Sup);
        t.Out = money(c.Out);
        const TOutInvoiceTotalsTexts x = OutInvoiceTotals::Format(t, c.DialogPercent, false, 2);
        EXPECT_EQ(QString::fromUtf8(c.Nacen), x.SummaNacen);
        EXPECT_EQ(QString::fromUtf8(c.Percent), x.SummaNacenPerc);
    }
}

// The sale total stands unrounded, the purchase total rounded; the VAT is the sale's.
TEST(OutInvoiceTotalsTest, SaleAgainstPurchaseOverTheRows)
{
    TClientDataSet rows;
    for (const char* f : {"QUANTITY", "ID_GOODS"})
        rows.AddField(QString::fromLatin1(f), ftLargeint);
    for (const char* f : {"IDPRIMARY", "QUANTITY_DNMR", "NDS", "NDS_SUP", "QUANTITY_PLACES", "ISMARKING", "MARKS_COUNT",
                          "MARKS_COUNT_IN", "QUANTITY_DIV_INVOICE_DNMR"})
        rows.AddField(QString::fromLatin1(f), ftInteger);
    rows.AddField(QStringLiteral("QUANTITY_DIV_INVOICE"), ftLargeint);
    for (const char* f : {"PRICE", "PRICE_IN"})
        rows.AddField(QString::fromLatin1(f), ftFloat);
    rows.CreateDataSet();
    auto add = [&](int key, qint64 q, double price, double priceIn, int marking, int marksIn) {
        // Values go in by position, so they must follow the order of the AddField calls above: the
        // quantity first and the two prices last.
        rows.AppendRecord({qint64(q), qint64(11), key, 1, 10, 10, 0, marking, 0, marksIn, 1, qint64(0), price, priceIn});
    };
    add(1, 3, 110.004, 80, 1, 0);
    add(2, 2, 55, 40, 0, 2);
    add(3, 1, 10, 5, 0, 0);
    TSummary summary(nullptr, QString(), QList<int>{10});
    const TInInvoiceTotals t = OutInvoiceTotals::Compute(&rows, nullptr, summary, true, {});
    EXPECT_EQ(QString(), t.Error);
    const TOutInvoiceTotalsTexts x = OutInvoiceTotals::Format(t, 0, false, 2);
    // 330.012 + 110 + 10 = 450.012 is kept in full and cut to 450,01 only in the text.
    EXPECT_EQ(money(3 * 110.004 + 2 * 55 + 10), t.Out);
    EXPECT_EQ(money(3 * 80 + 2 * 40 + 5), t.Sup);
    EXPECT_EQ(QStringLiteral("450,01"), x.Summa);
    EXPECT_EQ(QStringLiteral("325,00"), x.SummaIn);
    EXPECT_EQ(QStringLiteral("6"), x.SummaKol);
    // Row 1 by its flag, row 2 by the marks of its batch.
    EXPECT_EQ(QStringLiteral("2"), x.CntMarkingRows);
    // Units of the two marked rows: 3 + 2.
    EXPECT_EQ(QStringLiteral("5"), x.CntMarking);
    const OutInvoiceTotals::TMarking m = OutInvoiceTotals::Marking(&rows, nullptr, true);
    EXPECT_EQ(2, m.Rows);
    EXPECT_EQ(5.0, m.Units);
    // Without the marks of the batch only the row with its own flag is left.
    EXPECT_EQ(OutInvoiceTotals::Marking(&rows, nullptr, false).Rows, 1);
}
