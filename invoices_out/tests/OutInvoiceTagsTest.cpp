// The warning tags of an outgoing row: the sale price is PRICE, the supplier's VAT counts, the free
// balance, the purchase price of the batch, a row without batch and a disabled incoming basis.
#include "invoices_in/InInvoiceTags.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// A priced row shipped from a batch with everything filled in: no tag of its own.
TInRowTagValues plainOutRow()
{
    TInRowTagValues r;
    r.Price = Currency::fromDouble(100);
    r.PriceIn = Currency::fromDouble(80);
    r.PriceFirst = Currency::fromDouble(70);
    r.Nds = r.NdsOut = r.NdsSup = 10;
    r.Quantity = TRational(2);
    r.MarksCount = 2;
    r.Balance = r.BalanceCards = r.BalanceFuture = r.BalanceFutureCards = TRational(5);
    r.BalanceNsh = r.BalanceNshCards = TRational(5);
    r.HasGoods = true;
    r.Analize = r.Certificate = r.RegNumber = QStringLiteral("x");
    r.Barcode = QStringLiteral("4601234567893");
    return r;
}

} // namespace

TEST(OutInvoiceTags, TagsOfOutgoingRows)
{
    const struct
    {
        const char* name;
        std::function<void(TInRowTagValues&)> change;
        const char* field;
        QStringList expected; // tags besides the row colours step
    } cases[] = {
        {"plain", [](TInRowTagValues&) {}, "PRICE", {}},
        {"no quantity: blank row only", [](TInRowTagValues& r) { r.Quantity = TRational(); r.MarksCount = 0;
             r.BalanceNsh = TRational(-1); }, "PRICE", {"BLANKSTR"}},
        {"free balance below zero", [](TInRowTagValues& r) { r.BalanceNsh = TRational(-1); }, "PRICE", {"MINUSFREEBALANCE"}},
        {"balance below zero comes first", [](TInRowTagValues& r) { r.BalanceFuture = TRational(-1);
             r.BalanceNshCards = TRational(-1); }, "PRICE", {"MINUSBALANCE"}},
        {"sold below the purchase price", [](TInRowTagValues& r) { r.PriceIn = Currency::fromDouble(120); }, "PRICE",
         {"MINUSNACEN"}},
        {"no batch", [](TInRowTagValues& r) { r.HasBatch = false; }, "PRICE", {"NOTCARD"}},
        {"no batch, below purchase: the first of the chain", [](TInRowTagValues& r) { r.HasBatch = false;
             r.PriceIn = Currency::fromDouble(120); }, "PRICE", {"MINUSNACEN"}},
        {"supplier's VAT differs", [](TInRowTagValues& r) { r.NdsSup = 20; }, "PRICE", {"DIFF_NDS"}},
        {"sale price over the goods' maximum", [](TInRowTagValues& r) { r.GoodsMaxPrice = Currency::fromDouble(90);
             r.PriceOut = Currency::fromDouble(50); }, "PRICE", {"MAXCENA"}},
        {"sale price over the limit", [](TInRowTagValues& r) { r.MaxPriceOut = Currency::fromDouble(95); }, "PRICE",
         {"MAXPERCENT"}},
        {"disabled incoming basis", [](TInRowTagValues& r) { r.DocReasonDisabled = true; }, "NAME", {"DOCREASONISDISABLED"}},
        {"marks short of the quantity", [](TInRowTagValues& r) { r.MarksCount = 1; }, "NAME", {"ISMARKING"}},
    };
    TInRowTagContext context;
    context.Outgoing = true;
    context.InvoiceDate = QDate(2026, 12, 1);
    for (const auto& c : cases) {
        TInRowTagValues r = plainOutRow();
        c.change(r);
        QStringList tags = InInvoiceTags::CellTags(r, context, QString::fromLatin1(c.field), [] { return true; });
        tags.removeAll(InInvoiceTags::RowColors);
        EXPECT_EQ(tags, c.expected) << c.name << ": " << tags.join(u',').toStdString();
    }
    // The incoming window reads neither the free balance nor the batch.
    TInRowTagValues r = plainOutRow();
    r.PriceOut = r.Price;
    r.HasBatch = false;
    r.BalanceNsh = TRational(-1);
    r.NdsSup = 20;
    QStringList incoming = InInvoiceTags::CellTags(r, TInRowTagContext{}, QStringLiteral("PRICE"), [] { return true; });
    incoming.removeAll(InInvoiceTags::RowColors);
    EXPECT_EQ(incoming, QStringList());
}
