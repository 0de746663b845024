/*
 * Decides which display tags a cell of an invoice row gets. FromRow and FromOutRow copy the
 * current record into a plain value struct, sharing commonTagValues for the fields both records
 * have, and CellTags then works on that struct and the window's context without touching the
 * dataset again. Because later tags override the colours of earlier ones, the order of the tests
 * in CellTags is part of the result. A middle chain contributes at most one tag, while the tests
 * before and after it add theirs independently.
 */
#include "invoices_in/InInvoiceTags.h"

#include "platform/dataset/DataSet.h"

namespace inInvoiceTags {
namespace {

// Reads an exact fraction from two fields: the named numerator and the same name with "_DNMR" for
// the denominator. For "QUANTITY", a QUANTITY of 3 and a QUANTITY_DNMR of 10 give 3/10, so a
// divided pack is compared without floating-point error. A record passed here needs both fields.
TRational rational(const TDataSet* DS, const char* Numerator)
{
    const QString n = QLatin1String(Numerator);
    return TRational(DS->FieldByName(n)->AsLargeInt(), qint32(DS->FieldByName(n + QStringLiteral("_DNMR"))->AsInteger()));
}

} // namespace
} // namespace inInvoiceTags

namespace inInvoiceTags {
namespace {

// The values both row records hold under the same names.
TInRowTagValues commonTagValues(const TDataSet* DS, bool Selected)
{
    auto money = [DS](const char* f) { return DS->FieldByName(QLatin1String(f))->AsCurrency(); };
    auto integer = [DS](const char* f) { return DS->FieldByName(QLatin1String(f))->AsInteger(); };
    auto text = [DS](const char* f) { return DS->FieldByName(QLatin1String(f))->AsString(); };
    TInRowTagValues r;
    r.Price = money("PRICE");
    r.PriceOut = money("PRICE_OUT");
    r.PriceFirst = money("PRICE_FIRST");
    r.PriceRegistry = money("PRICE_REGISTRY");
    r.PriceRP = money("PRICE_RP");
    r.GoodsMaxPrice = money("GOODS_MAX_PRICE");
    r.GoodsMinPrice = money("GOODS_MIN_PRICE");
    r.MaxPriceOut = money("MAXPRICE_OUT");
    r.MaxPriceOutReg = money("MAXPRICE_OUT_REG");
    r.MaxPercentOpt = DS->FieldByName(QStringLiteral("MAXPERCENT_OPT"))->AsFloat();
    r.PercentIn = DS->FieldByName(QStringLiteral("PERCENT_IN"))->AsFloat();
    r.Nds = integer("NDS");
    r.NdsOut = integer("NDS_OUT");
    r.Quantity = rational(DS, "QUANTITY");
    r.MarksCount = integer("MARKS_COUNT");
    r.Balance = rational(DS, "BALANCE");
    r.BalanceCards = rational(DS, "BALANCE_CARDS");
    r.BalanceFuture = rational(DS, "BALANCE_FUTURE");
    r.BalanceFutureCards = rational(DS, "BALANCE_FUTURE_CARDS");
    // Presence is judged by null and not by value, and a row without goods later ends the main
    // chain of CellTags at BLANKSTR.
    r.HasGoods = !DS->FieldByName(QStringLiteral("ID_GOODS"))->IsNull();
    r.Selected = Selected;
    r.IsLiveNeed = integer("ISLIVENEED");
    r.IsRecepted = integer("ISRECEPTED");
    r.IsFloatBarcode = integer("ISFLOATBARCODE");
    r.GoodsDnmr = integer("GOODS_DNMR");
    r.ActionLab = text("ACTION_LAB");
    r.Analize = text("ANALIZE");
    r.Certificate = text("CERTIFICATE");
    r.RegNumber = text("REG_NUMBER");
    r.Barcode = text("BARCODE");
    r.ShelfLife = DS->FieldByName(QStringLiteral("SHELF_LIFE"))->AsDateTime().date();
    r.Color = integer("Color");
    r.FontColor = integer("FontColor");
    return r;
}

} // namespace
} // namespace inInvoiceTags

// Adds the fields that belong to the incoming record alone. The outgoing members keep their
// defaults, which CellTags reads only with Outgoing set, so the context given to it must match the
// record the values came from.
TInRowTagValues TInRowTagValues::FromRow(const TDataSet* DS, bool Selected)
{
    TInRowTagValues r = inInvoiceTags::commonTagValues(DS, Selected);
    r.QuantityRS = inInvoiceTags::rational(DS, "QUANTITY_RS");
    r.QuantityCheck = inInvoiceTags::rational(DS, "QUANTITY_CHECK");
    r.TypeBs = DS->FieldByName(QStringLiteral("type_bs"))->AsInteger();
    r.BarcodeCheck = DS->FieldByName(QStringLiteral("BarcodeCheck"))->AsString();
    return r;
}

// Adds the purchase price, the supplier's rate, the free balances and the batch link of an
// outgoing row. QuantityRS, QuantityCheck and BarcodeCheck keep their defaults, because CellTags
// skips their tests for outgoing rows.
TInRowTagValues TInRowTagValues::FromOutRow(const TDataSet* DS, bool Selected)
{
    TInRowTagValues r = inInvoiceTags::commonTagValues(DS, Selected);
    r.PriceIn = DS->FieldByName(QStringLiteral("PRICE_IN"))->AsCurrency();
    r.NdsSup = DS->FieldByName(QStringLiteral("NDS_SUP"))->AsInteger();
    r.BalanceNsh = inInvoiceTags::rational(DS, "BALANCE_NSH");
    r.BalanceNshCards = inInvoiceTags::rational(DS, "BALANCE_NSH_CARDS");
    r.HasBatch = !DS->FieldByName(QStringLiteral("ID_IN_INVOICES_ROWS"))->IsNull();
    r.TypeBs = DS->FieldByName(QStringLiteral("TYPE_BS"))->AsInteger();
    return r;
}

namespace InInvoiceTags {

// The comparison is case-sensitive, so a column name must be put in upper case before it comes
// here.
bool BadSeriesField(const QString& Field)
{
    return Field == u"SERIA" || Field == u"SERIA_BS" || Field == u"ID_GOODS" || Field == u"NAME" || Field == u"ID_PRODUCERS"
        || Field == u"NAME_PRODUCERS" || Field == u"TYPENAME_BS";
}

// Builds the list from values alone, so the same row can give different tags for different cells:
// only the rejected-series test and the shelf-life branch look at Field. New tests must be placed
// with care, since the position in the list decides whose colours win.
QStringList CellTags(const TInRowTagValues& r, const TInRowTagContext& c, const QString& Field,
                     const std::function<bool()>& MarkedGoods)
{
    QStringList tags;
    // The sale price: the incoming row's PRICE_OUT, the outgoing row's PRICE.
    const Currency sale = c.Outgoing ? r.Price : r.PriceOut;
    if (!r.ActionLab.isEmpty())
        tags << QStringLiteral("ACTION_LAB");
    // Added for every cell. Standing after ACTION_LAB and before the rest, the row's own colours
    // override the former and give way to all later tags.
    tags << RowColors;
    // A limit of zero means no limit, hence the first half of the test. With a maximum of 100, a
    // sale price of 100 passes and 100.01 is tagged; the minimum below works the same way in the
    // other direction.
    if (r.GoodsMaxPrice > Currency() && sale > r.GoodsMaxPrice)
        tags << QStringLiteral("MAXCENA");
    if (r.GoodsMinPrice > Currency() && sale < r.GoodsMinPrice)
        tags << QStringLiteral("MINCENA");
    // An incoming row compares its two rates; an outgoing row is also tagged when its rate differs
    // from the supplier's.
    if (r.Nds != r.NdsOut || (c.Outgoing && r.Nds != r.NdsSup))
        tags << QStringLiteral("DIFF_NDS");
    if (r.Selected)
        tags << QStringLiteral("SELECTED");
    if (r.TypeBs > 0 && BadSeriesField(Field))
        tags << BadSeries;
    if (r.GoodsDnmr > 1)
        tags << QStringLiteral("HASDIVNUM");
    if (r.Analize.isEmpty())
        tags << QStringLiteral("ANALIZE_CLEAN");
    if (r.Certificate.isEmpty())
        tags << QStringLiteral("CERTIFICATE_CLEAN");
    if (r.Certificate.isEmpty() || r.Analize.isEmpty())
        tags << QStringLiteral("CERTIFICATE_OR_ANALIZE_CLEAN");
    if (r.RegNumber.isEmpty())
        tags << QStringLiteral("REG_NUMBER_CLEAN");
    if (r.IsRecepted == 1)
        tags << QStringLiteral("RECEPTED");
    if (r.IsLiveNeed == 1)
        tags << QStringLiteral("ISLIVENEED");
    if (r.PriceRegistry != r.PriceRP)
        tags << QStringLiteral("DIFFPRICESREG");
    // The context's -1 switches the control off. The test is >= 0 and not > 0 so that a rate of 0
    // can be watched too.
    if (c.NdsControl >= 0 && r.Nds == c.NdsControl)
        tags << NdsControl;

    // The main chain: the first that holds.
    const Currency registry = r.PriceRegistry > Currency() ? r.PriceRegistry : r.PriceRP > Currency() ? r.PriceRP : Currency();
    // The chain below stops at its first match, so the more basic problems come first: a row with
    // no quantity or goods is only BLANKSTR even if its balance is negative and its price zero.
    // The registry price used further down is PriceRegistry when positive, else PriceRP, else
    // zero, which turns that test off.
    const TRational zero;
    if (!(r.Quantity > zero) || !r.HasGoods)
        tags << QStringLiteral("BLANKSTR");
    else if (r.Balance < zero || r.BalanceCards < zero || r.BalanceFuture < zero || r.BalanceFutureCards < zero
             || (!c.Outgoing && r.BalanceFutureCards < r.QuantityRS))
        tags << QStringLiteral("MINUSBALANCE");
    else if (c.Outgoing && (r.BalanceNsh < zero || r.BalanceNshCards < zero))
        tags << QStringLiteral("MINUSFREEBALANCE");
    else if (r.Price <= Currency())
        tags << QStringLiteral("NULLCENA");
    else if (r.IsFloatBarcode != 0)
        tags << QStringLiteral("FLOATBARCODE");
    else if (r.MaxPriceOut > Currency() && sale > r.MaxPriceOut)
        tags << QStringLiteral("MAXPERCENT");
    else if (r.MaxPriceOutReg > Currency() && sale > r.MaxPriceOutReg)
        tags << QStringLiteral("MAXPERCENTREGISTRY");
    else if (r.MaxPercentOpt > 0 && r.PercentIn > r.MaxPercentOpt)
        tags << QStringLiteral("MAXPERCENTOPT");
    else if (registry > Currency() && registry < r.PriceFirst)
        tags << QStringLiteral("CENAPRODUCERTOCENAREESTR");
    else if (Field == u"SHELF_LIFE") {
        // Strict comparisons: goods whose shelf life ends on the invoice date are not yet expired.
        // With ShelfLifeDays at 30, an end 29 days after the invoice date is tagged and one 30
        // days after is not. A shelf-life cell that reaches this branch leaves the chain here,
        // tagged or not, so the markup and batch tests below do not apply to it.
        if (r.ShelfLife.isValid() && c.InvoiceDate > r.ShelfLife)
            tags << QStringLiteral("SHELFLIFE");
        else if (r.ShelfLife.isValid() && c.ShelfLifeDays > 0 && r.ShelfLife < c.InvoiceDate.addDays(c.ShelfLifeDays))
            tags << QStringLiteral("SHELFLIFEDAYS");
    } else if (c.Outgoing ? r.PriceIn > r.Price : r.Price > r.PriceOut) { // four decimals: rounding to six changes nothing
        // The purchase price exceeds the sale price. The pair differs by kind: PriceIn against
        // Price for outgoing rows, Price against PriceOut for incoming ones.
        tags << QStringLiteral("MINUSNACEN");
    } else if (c.Outgoing && !r.HasBatch) {
        tags << QStringLiteral("NOTCARD");
    }

    // From here on the tests are independent again and add to whatever the chain chose. Both
    // registry prices can be missing at once, which gives both tags.
    if (r.IsLiveNeed != 0) {
        if (r.PriceRP.isZero())
            tags << QStringLiteral("NULLPRICEREG");
        if (r.PriceRegistry.isZero())
            tags << QStringLiteral("NULLPRICEREGALL");
    }
    // An empty prefix has to be excluded first, because startsWith with an empty string is true
    // for every barcode and would tag all rows.
    if (r.Barcode.isEmpty() || r.IsFloatBarcode != 0
        || (!c.PrefixBarCodeGoods.isEmpty() && r.Barcode.startsWith(c.PrefixBarCodeGoods)))
        tags << QStringLiteral("NOPRODUCERBARCODE");
    if (c.Outgoing && r.DocReasonDisabled)
        tags << QStringLiteral("DOCREASONISDISABLED");
    // The count of marks is turned into a whole fraction for an exact comparison: 5 packs with 3
    // marks differ, 5 with 5 do not. An empty callback turns the test off.
    if (r.Quantity != TRational(qint64(r.MarksCount)) && MarkedGoods && MarkedGoods())
        tags << QStringLiteral("ISMARKING");
    // The check mode compares counted values with the invoice's. A row with no scanned barcode is
    // not reported as a barcode mismatch, but a quantity not counted yet does differ.
    if (c.CheckQnt && !c.Outgoing) {
        if (r.Quantity != r.QuantityCheck)
            tags << QStringLiteral("CHECKQNT");
        if (!r.BarcodeCheck.isEmpty() && r.BarcodeCheck != r.Barcode)
            tags << QStringLiteral("CHECKBARCODE");
    }
    return tags;
}

} // namespace InInvoiceTags
