// The price and VAT rules of generating an incoming invoice from an imported one: the purchase
// VAT rate of a row and its purchase price from whichever of the supplier's prices and sums are
// given. No database, no windows.
#ifndef IMPORT_IMPORTGENERATERULES_H
#define IMPORT_IMPORTGENERATERULES_H

#include "core/Currency.h"

#include <optional>

namespace ImportGenerate {

// The supplier's values of one row that the rules read; an empty optional is a value not given.
struct TRowPrices
{
    std::optional<double> NDS{}, SUMMARY_NDS{}, QUANTITY{}, SUMMARY_WO_NDS{}, SUMMARY{};
    Currency PRICE{}, PRICE_WO_NDS{}, PRICE_W_NDS{};
};

// A rate given as a fraction (0 < x < 1) becomes a percent; otherwise the nearest integer.
int NormalizePercent(double X);

// The purchase VAT rate R: the row's NDS, else derived from the VAT sum and a price, else the
// goods item's rate G. IsNDSOut: purchase prices are kept without VAT.
int PurchaseRate(const TRowPrices& Row, int G, bool IsNDSOut);

// The purchase price of the invoice row at rate R; none when nothing gives it.
std::optional<Currency> PurchasePrice(const TRowPrices& Row, int R, bool IsNDSOut);

} // namespace ImportGenerate

#endif // IMPORT_IMPORTGENERATERULES_H
