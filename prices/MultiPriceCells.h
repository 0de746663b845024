// Cell colours and separator lines of the multi-price grid as pure functions of the row's values,
// the column and the window's colour settings; the window gathers the inputs and paints.
#ifndef PRICES_MULTIPRICECELLS_H
#define PRICES_MULTIPRICECELLS_H

#include "gui/kmGraphicsDraw.h"

#include <QDate>
#include <QString>
#include <QStringList>
#include <optional>

// The painted row's values.
struct TMultiPriceCellRow
{
    qint64 ID = 0;
    double Sum = 0;  // ordered packages over all branches
    std::optional<double> BalanceDbl;
    int MinAmount = 0;
    int PlaceCap = 0;
    std::optional<int> ShelfLifeDays;  // set when the row has an expiry date
    std::optional<int> PriceNds, GoodsNds;
    double Price = 0, PriceDiscount = 0;
    int GoodsColorTag = 0, FormColorTag = 0, ProducerColorTag = 0;
    bool MinPriceGroupNull = false, MinPriceGroupOtherNull = false;
    bool IsMarking = false;
    // Colours of the row's price-list node (or its parent) and goods-group node, clNone unset.
    TColor PriceListFont = clNone, PriceListBG = clNone;
    TColor GoodsGroupFont = clNone, GoodsGroupBG = clNone;
};

// The window's colour settings (clNone: unused).
struct TMultiPriceColors
{
    qint64 FoundPriceID = 0;
    TColor FoundPriceIDColor = 0x800000, FoundPriceIDColorBG = clNone;  // clNavy, none
    TColor ShelfLife1 = 128, ShelfLifeBG1 = 14540287;
    bool ShowShortLifeDays = true;
    int ShortLifeDays = 30;
    TColor ShelfLifeDays = 128, ShelfLifeDaysBG = 14540287;
    TColor PreqColor = clNone;
    TColor MoreThanAmount = clNone, MoreThanAmountBG = clNone;
    TColor LessThanMin = clNone, LessThanMinBG = clNone;
    TColor BadPlaceCap = clNone, BadPlaceCapBG = clNone;
    TColor NdsDiffer = 12615808, NdsDifferBG = 12615808;
    bool HideDiscountPriceIfEqual = true;
    TColor DiscountPrice = 0x800000, DiscountPriceBG = clNone;
    bool OrgGroupChosen = false;
    bool HideNames = true;
    // Separators.
    TColor LineColor = 0xC0C0C0, LineFormColor = clNone, LineProducerColor = 0xC0C0C0;
    bool CheckLineFormColor = true, CheckLineProducerColor = true;
    // Defectura rows processed with the demand above the order.
    TColor NoAutoPreqDefectura = 16488435;
    // Supplier-group column rules: fields, font and background.
    QString GroupOrgNoPricesFields = QStringLiteral("min_price_group;percent_price_group");
    TColor GroupOrgNoPrices = clNone, GroupOrgNoPricesBG = 0xC0C0FF;
    QString GroupOrgNoPricesOtherFields = QStringLiteral("min_price_group_other;price_div_group");
    TColor GroupOrgNoPricesOther = clNone, GroupOrgNoPricesOtherBG = 0xC0FFC0;
    // Marked goods' column rule: fields, font and background (yellow).
    QString IsMarkingFields = QStringLiteral("ISMARKING");
    TColor IsMarking = clNone, IsMarkingBG = 0x00FFFF;
};

// What the painting of one cell decided.
struct TMultiPriceCell
{
    TColor Font = clNone;
    TColor Background = clNone;
    // The text is painted in the background colour.
    bool TextHidden = false;
    // Column rules of the grid to apply ("ORG_GROUP_NO_PRICES", "ORG_GROUP_NO_PRICES_OTHER", "ISMARKING").
    QStringList Rules;
};

namespace MultiPriceCells {

// Field names compared without case. Highlighted: the grid reports the order cell as current.
TMultiPriceCell CellParams(const QString& Column, bool Highlighted, bool FirstDisplayedRow, bool Filtered,
                           const TMultiPriceCellRow& Row, const TMultiPriceColors& Colors);
bool IsOrderColumn(const QString& Column);
// The separator along the cell's top edge, clNone for none. Columns: the grid's column field names
// in display order; Index the painted one.
TColor SeparatorColor(const QStringList& Columns, int Index, bool Filtered, const TMultiPriceCellRow& Row,
                      const TMultiPriceColors& Colors);
// Background of a defectura panel cell, clNone to keep the grid's: a processed row (CheckedDt)
// whose demand is above the order takes Color unless that is none or black.
TColor DefecturaBackground(bool CheckedDt, double Demand, double Preq, bool Highlighted, TColor Color);

} // namespace MultiPriceCells

#endif // PRICES_MULTIPRICECELLS_H
