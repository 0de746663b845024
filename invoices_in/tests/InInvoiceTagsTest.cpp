// The warning tags of a cell as a function of the row: the main chain stops at its first tag, the
// tags around it keep their order, and the rules colour a cell in that order.
#include "invoices_in/InInvoiceTags.h"

#include "grid/kmDBGridDraw.h"
#include "platform/dataset/ClientDataSet.h"

#include <gtest/gtest.h>

namespace {

// A complete, unremarkable row: goods, quantity 2, prices, certificate, analysis, barcode.
TInRowTagValues plainRow()
{
    // The values are chosen so that no tag of Chain holds: the sale price 120 is above the
    // purchase price 100, and the balances, maxima and registry price stay at their defaults. Each
    // test then spoils only the fields it is about, so a change here can shift the expected tags
    // of cases that never mention the field.
    TInRowTagValues r;
    r.HasGoods = true;
    r.Quantity = TRational(2);
    // Equal to Quantity on purpose: while the two agree, the marking look-up is expected not to be
    // asked.
    r.MarksCount = 2;
    r.Price = Currency::fromInt(100);
    r.PriceOut = Currency::fromInt(120);
    r.PriceFirst = Currency::fromInt(90);
    // Equal rates keep DIFF_NDS away until a test sets them apart.
    r.Nds = r.NdsOut = 10;
    r.Analize = QStringLiteral("A");
    r.Certificate = QStringLiteral("C");
    r.RegNumber = QStringLiteral("R");
    r.Barcode = QStringLiteral("4601234567890");
    return r;
}

// Serves as a set for chainTags, so the order of the entries here has no effect; a chain tag left
// out of it would go unnoticed by the table test.
const QString Chain[] = {QStringLiteral("BLANKSTR"), QStringLiteral("MINUSBALANCE"), QStringLiteral("NULLCENA"),
                         QStringLiteral("FLOATBARCODE"), QStringLiteral("MAXPERCENT"), QStringLiteral("MAXPERCENTREGISTRY"),
                         QStringLiteral("MAXPERCENTOPT"), QStringLiteral("CENAPRODUCERTOCENAREESTR"), QStringLiteral("SHELFLIFE"),
                         QStringLiteral("SHELFLIFEDAYS"), QStringLiteral("MINUSNACEN")};

// Keeps the order and the repeats of the input, so a cell that got two chain tags yields a list of
// two and fails the comparison with a single expected tag. That is how stopping at the first tag
// is checked.
QStringList chainTags(const QStringList& tags)
{
    QStringList found;
    for (const QString& t : tags)
        for (const QString& c : Chain)
            if (t == c)
                found << t;
    return found;
}

} // namespace

TEST(InInvoiceTags, MainChainTakesTheFirstThatHolds)
{
    const QDate invoice(2026, 12, 14);
    const struct
    {
        const char* name;
        // A std::function rather than a plain function pointer, because the shelf-life cases
        // capture the invoice date.
        std::function<void(TInRowTagValues&)> change;
        const char* field;
        const char* expected; // "" none
    } cases[] = {
        {"plain", [](TInRowTagValues&) {}, "NAME", ""},
        {"quantity 0 with zero price and minus balance", [](TInRowTagValues& r) {
             // Three conditions hold at once here, and only the blank-row tag may come out; this
             // pins its place ahead of MINUSBALANCE and NULLCENA.
             r.Quantity = TRational(); r.Price = {}; r.BalanceFuture = TRational(-1); }, "NAME", "BLANKSTR"},
        {"no goods", [](TInRowTagValues& r) { r.HasGoods = false; }, "NAME", "BLANKSTR"},
        {"minus balance over zero price", [](TInRowTagValues& r) { r.BalanceFuture = TRational(-1); r.Price = {}; }, "NAME",
         "MINUSBALANCE"},
        {"batch below the quantity to write off", [](TInRowTagValues& r) {
             // The batch balance 1 is less than the 2 to write off, while BalanceFuture itself is
             // untouched, so this is a second way to the same tag.
             r.BalanceFutureCards = TRational(1); r.QuantityRS = TRational(2); }, "NAME", "MINUSBALANCE"},
        {"zero price", [](TInRowTagValues& r) { r.Price = {}; }, "NAME", "NULLCENA"},
        {"weighed", [](TInRowTagValues& r) { r.IsFloatBarcode = 1; }, "NAME", "FLOATBARCODE"},
        {"above both maxima", [](TInRowTagValues& r) {
             // The sale price 120 exceeds both 110 and 115, yet just MAXPERCENT is expected; the
             // next case drops the first limit to let the registry tag through.
             r.MaxPriceOut = Currency::fromInt(110); r.MaxPriceOutReg = Currency::fromInt(115); }, "NAME", "MAXPERCENT"},
        {"above the registry maximum", [](TInRowTagValues& r) { r.MaxPriceOutReg = Currency::fromInt(115); }, "NAME",
         "MAXPERCENTREGISTRY"},
        {"wholesale mark-up", [](TInRowTagValues& r) { r.MaxPercentOpt = 10; r.PercentIn = 12; }, "NAME", "MAXPERCENTOPT"},
        {"registry 80 below producer 100", [](TInRowTagValues& r) {
             // A registry price of 80 is under the producer's 100. The case after it raises
             // PriceFirst the same way but leaves the registry price unset, and expects no tag.
             r.PriceRegistry = Currency::fromInt(80); r.PriceFirst = Currency::fromInt(100); }, "NAME", "CENAPRODUCERTOCENAREESTR"},
        {"registry 0 never", [](TInRowTagValues& r) { r.PriceFirst = Currency::fromInt(100); }, "NAME", ""},
        {"expired", [&](TInRowTagValues& r) { r.ShelfLife = invoice.addDays(-1); }, "SHELF_LIFE", "SHELFLIFE"},
        {"expires soon", [&](TInRowTagValues& r) { r.ShelfLife = invoice.addDays(10); }, "SHELF_LIFE", "SHELFLIFEDAYS"},
        {"expires later", [&](TInRowTagValues& r) { r.ShelfLife = invoice.addDays(40); }, "SHELF_LIFE", ""},
        {"below purchase price", [](TInRowTagValues& r) { r.PriceOut = Currency::fromInt(90); }, "NAME", "MINUSNACEN"},
        {"below purchase price, shelf-life cell", [](TInRowTagValues& r) { r.PriceOut = Currency::fromInt(90); }, "SHELF_LIFE", ""},
    };
    TInRowTagContext context;
    context.InvoiceDate = invoice;
    context.ShelfLifeDays = 30;
    for (const auto& c : cases) {
        TInRowTagValues r = plainRow();
        c.change(r);
        // The limit is 30 days from the invoice date: a shelf life 10 days ahead gives
        // SHELFLIFEDAYS, 40 days ahead gives nothing, and one day before gives SHELFLIFE. The
        // field name matters as well: a sale price of 90 against a purchase price of 100 tags the
        // NAME cell but not the SHELF_LIFE one.
        const QStringList tags = InInvoiceTags::CellTags(r, context, QString::fromLatin1(c.field), {});
        const QString expected = QString::fromLatin1(c.expected);
        EXPECT_EQ(chainTags(tags), expected.isEmpty() ? QStringList() : QStringList{expected}) << c.name;
    }
}

TEST(InInvoiceTags, TagsAroundTheChainInOrder)
{
    TInRowTagValues r = plainRow();
    r.ActionLab = QStringLiteral("АКЦ");
    r.NdsOut = 20;
    r.Selected = true;
    r.TypeBs = 2;
    r.GoodsDnmr = 10;
    r.Analize.clear();
    r.IsLiveNeed = 1;
    r.PriceRP = Currency::fromInt(5);
    // One number drives two tags: 3 differs from the 2 marks, so the look-up is asked and
    // ISMARKING follows, and it differs from the 2 counted, so CHECKQNT follows.
    r.Quantity = TRational(3);
    r.QuantityCheck = TRational(2);
    r.BarcodeCheck = QStringLiteral("1");
    TInRowTagContext c;
    c.NdsControl = 10;
    c.CheckQnt = true;
    int asked = 0;
    const QStringList tags = InInvoiceTags::CellTags(r, c, QStringLiteral("SERIA"), [&] { ++asked; return true; });
    // The whole list is compared, so a missing, extra or moved tag fails. Since later rules
    // override earlier colours, a changed order could change how a cell looks.
    EXPECT_EQ(tags, (QStringList{QStringLiteral("ACTION_LAB"), InInvoiceTags::RowColors, QStringLiteral("DIFF_NDS"),
                                 QStringLiteral("SELECTED"), InInvoiceTags::BadSeries, QStringLiteral("HASDIVNUM"),
                                 QStringLiteral("ANALIZE_CLEAN"), QStringLiteral("CERTIFICATE_OR_ANALIZE_CLEAN"),
                                 QStringLiteral("ISLIVENEED"), QStringLiteral("DIFFPRICESREG"), InInvoiceTags::NdsControl,
                                 QStringLiteral("CENAPRODUCERTOCENAREESTR"), QStringLiteral("NULLPRICEREGALL"), QStringLiteral("ISMARKING"), QStringLiteral("CHECKQNT"),
                                 QStringLiteral("CHECKBARCODE")}));
    EXPECT_EQ(asked, 1);
    // Quantity equal to the marks: the marking look-up is not asked; counted 3 of 3: no CHECKQNT.
    r.Quantity = TRational(2);
    // Quantity 2 now matches both MarksCount and QuantityCheck, which removes the two reasons set
    // up above.
    r.QuantityCheck = TRational(2);
    // Reset so that the count covers the second call alone.
    asked = 0;
    const QStringList again = InInvoiceTags::CellTags(r, c, QStringLiteral("PRICE"), [&] { ++asked; return true; });
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(again.contains(QStringLiteral("CHECKQNT")));
    // TypeBs is still 2; the series tag was expected in the SERIA cell and must not appear in the
    // PRICE cell.
    EXPECT_FALSE(again.contains(InInvoiceTags::BadSeries));
    // An internal barcode has no producer's barcode.
    c.PrefixBarCodeGoods = QStringLiteral("460");
    // The row's barcode 4601234567890 starts with the prefix 460, which makes it internal.
    EXPECT_TRUE(InInvoiceTags::CellTags(r, c, QStringLiteral("NAME"), {}).contains(QStringLiteral("NOPRODUCERBARCODE")));
}

TEST(InInvoiceTags, LaterRulesOverrideEarlierColoursOneByOne)
{
    TShowColumnProperties rules;
    rules.SetValue(QStringLiteral("SELECTED"), QString(), 0x00AA00, 0xEEEEEE, bvUnassigned);
    rules.SetValue(QStringLiteral("MINUSBALANCE"), QString(), 0x0000FF, 0x1FFFFFFF, bvUnassigned);
    // Limited to the listed fields, so it covers MARKS_COUNT but not NAME; the two rules above
    // have an empty list and colour both.
    rules.SetValue(QStringLiteral("ISMARKING"), QStringLiteral("ISMARKING;MARKS_COUNT;QUANTITY_STRING"), 0x0000FF, 0xFFFFFF,
                   bvUnassigned);
    TClientDataSet ds;
    TField* name = ds.AddField(QStringLiteral("NAME"), ftString, 10);
    TField* marks = ds.AddField(QStringLiteral("MARKS_COUNT"), ftInteger);
    for (TField* f : {name, marks}) {
        // Font and background start afresh for each field but are shared by its three GetValue
        // calls, which is what lets a later rule overwrite an earlier one.
        TGridFont font;
        TColor bg = 0xFFFFFF;
        for (const QString& tag : {QStringLiteral("SELECTED"), QStringLiteral("MINUSBALANCE"), QStringLiteral("ISMARKING")})
            rules.GetValue(tag, f, font, bg);
        // SELECTED first sets 0x00AA00, then MINUSBALANCE replaces it with 0x0000FF but leaves the
        // background 0xEEEEEE alone; ISMARKING then changes neither result.
        EXPECT_EQ(font.Color, 0x0000FF) << f->FieldName().toStdString();
        // A white background of the marking rule keeps the selection's background.
        EXPECT_EQ(bg, 0xEEEEEE) << f->FieldName().toStdString();
    }
}
