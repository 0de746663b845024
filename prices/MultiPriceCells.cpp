/*
 * Chooses how a cell of the multi-price grid looks by running a fixed sequence of rules over one
 * row's values. CellParams passes the same cell through each rule, so the sequence is part of the
 * result: search hit, shelf life, order quantity, price-list and goods-group colours, then the tax
 * and discount differences. Besides colours it can hide repeated text and name grid rules for the
 * caller to apply. The separator and defectura functions work independently of it and answer
 * clNone when the grid should be left as it is.
 */
#include "prices/MultiPriceCells.h"

#include <cmath>

namespace {

bool eq(const QString& a, const char* b) { return a.compare(QLatin1String(b), Qt::CaseInsensitive) == 0; }

bool anyOf(const QString& c, std::initializer_list<const char*> names)
{
    for (const char* n : names)
        if (eq(c, n))
            return true;
    return false;
}

// Colours of a rule that has at least one of them set.
void setColors(TMultiPriceCell& cell, TColor font, TColor back)
{
    if (IsColorNone(font) && IsColorNone(back))
        return;
    // Callers may pass rule colours straight from the settings, because a rule with neither colour
    // set has already returned and left the cell as earlier rules made it.
    SetCellColors(cell.Font, cell.Background, font, true, false, back, true, true);
}

} // namespace

namespace MultiPriceCells {

bool IsOrderColumn(const QString& Column) { return Column.startsWith(QLatin1String("PREQ_FLD"), Qt::CaseInsensitive); }

TMultiPriceCell CellParams(const QString& c, bool Highlighted, bool FirstDisplayedRow, bool Filtered,
                           const TMultiPriceCellRow& r, const TMultiPriceColors& k)
{
    TMultiPriceCell cell;
    if (k.FoundPriceID != 0 && r.ID == k.FoundPriceID)
        setColors(cell, k.FoundPriceIDColor, k.FoundPriceIDColorBG);
    // A row without an expiry date skips both rules. Zero days is not yet expired: with
    // ShortLifeDays = 30, -1 takes the expired colours, 0 to 29 the short-life ones, and 30
    // neither.
    if (anyOf(c, {"SHELF_LIFE", "SHELF_LIFE_DAYS", "NAME", "FORM"}) && r.ShelfLifeDays) {
        if (*r.ShelfLifeDays < 0)
            setColors(cell, k.ShelfLife1, k.ShelfLifeBG1);
        else if (k.ShowShortLifeDays && k.ShortLifeDays > 0 && *r.ShelfLifeDays < k.ShortLifeDays)
            setColors(cell, k.ShelfLifeDays, k.ShelfLifeDaysBG);
    }
    if (IsOrderColumn(c) && Highlighted && !IsColorNone(k.PreqColor))
        cell.Background = k.PreqColor;
    if (r.Sum > 0) {
        if (r.BalanceDbl && r.Sum > *r.BalanceDbl)
            setColors(cell, k.MoreThanAmount, k.MoreThanAmountBG);
        if (r.MinAmount > 0 && r.Sum < r.MinAmount)
            setColors(cell, k.LessThanMin, k.LessThanMinBG);
        // A capacity of 0 or 1 sets no limit, and skipping it also keeps zero out of the modulo.
        if (r.PlaceCap > 1) {
            // Wholeness is tested first because the cast truncates: with a capacity of 10, 20.5
            // would become 20 and pass. 30 fits, 25 leaves 5 and is marked.
            const bool whole = std::floor(r.Sum) == r.Sum;
            if (!whole || qint64(r.Sum) % r.PlaceCap != 0)
                setColors(cell, k.BadPlaceCap, k.BadPlaceCapBG);
        }
    }
    // The price list's colours, then the goods group's where those left a gap.
    TColor font = r.PriceListFont, back = r.PriceListBG;
    // Font and background fall back separately, so a price list with only a font set still gets
    // the group's background.
    if (IsColorNone(back))
        back = r.GoodsGroupBG;
    if (IsColorNone(font))
        font = r.GoodsGroupFont;
    SetCellColors(cell.Font, cell.Background, font, true, false, back, true, true);
    // These are optionals: two missing rates count as equal, while a missing one differs from any
    // present rate.
    if (anyOf(c, {"PRICE_NDS", "PERCENT", "PERCENT_ENDS", "MAXPRICE"}) && r.PriceNds != r.GoodsNds)
        setColors(cell, k.NdsDiffer, k.NdsDifferBG);
    if (!k.HideDiscountPriceIfEqual && eq(c, "PRICE_DISCOUNT") && std::abs(r.PriceDiscount - r.Price) > 0.0001)
        setColors(cell, k.DiscountPrice, k.DiscountPriceBG);
    if (k.OrgGroupChosen) {
        if (r.MinPriceGroupNull)
            cell.Rules << QStringLiteral("ORG_GROUP_NO_PRICES");
        if (r.MinPriceGroupOtherNull)
            cell.Rules << QStringLiteral("ORG_GROUP_NO_PRICES_OTHER");
    }
    // A positive tag marks a value repeated from the rows above. The first displayed row keeps its
    // text so the top of the screen stays readable, and a filtered grid hides nothing.
    if (k.HideNames && !FirstDisplayedRow && !Filtered) {
        if ((eq(c, "NAME") && r.GoodsColorTag > 0) || (eq(c, "FORM") && r.FormColorTag >= 1)
            || (anyOf(c, {"NAME_PRODUCER", "NAME_COUNTRY"}) && r.ProducerColorTag >= 1))
            cell.TextHidden = true;
    }
    if (r.IsMarking)
        cell.Rules << QStringLiteral("ISMARKING");
    return cell;
}

TColor SeparatorColor(const QStringList& Columns, int Index, bool Filtered, const TMultiPriceCellRow& r,
                      const TMultiPriceColors& k)
{
    const QString c = Columns.value(Index);
    if (IsOrderColumn(c))
        return clNone;
    // Tag 0 starts a new goods group, which gets the line across all columns but the order ones.
    // Filtering drops the grouping, so there each row gets it.
    if (r.GoodsColorTag == 0 || Filtered)
        return k.LineColor;
    // Inside a group: from the form's or producer's column on, or only there.
    const auto from = [&](const char* name, bool only) {
        if (only)
            return eq(c, name);
        // Looks for the named column at or left of the painted one, so the line starts there and
        // runs to the right in whatever order the columns are shown.
        for (int i = 0; i <= Index; ++i)
            if (eq(Columns.value(i), name))
                return true;
        return false;
    };
    if (r.FormColorTag == 0 && !IsColorNone(k.LineFormColor) && from("FORM", k.CheckLineFormColor))
        return k.LineFormColor;
    if (r.ProducerColorTag == 0 && !IsColorNone(k.LineProducerColor)) {
        if (k.CheckLineProducerColor ? anyOf(c, {"NAME_PRODUCER", "NAME_COUNTRY"}) : from("NAME_PRODUCER", false))
            return k.LineProducerColor;
    }
    return clNone;
}

TColor DefecturaBackground(bool CheckedDt, double Demand, double Preq, bool Highlighted, TColor Color)
{
    // The demand must be strictly above the order: 5 against 3 is coloured, 5 against 5 is not.
    if (Highlighted || !CheckedDt || !(Demand > Preq) || IsColorNone(Color, true))
        return clNone;
    return Color;
}

} // namespace MultiPriceCells
