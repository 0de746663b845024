/*
 * Computes the purchase VAT rate and price of one row from whichever supplier values are present,
 * without touching any state. PurchaseRate comes first, as its result is the R that PurchasePrice
 * uses to add or remove VAT. Zero prices count as missing throughout.
 */
#include "import/ImportGenerateRules.h"

#include "core/Exception.h"
#include "core/kmMath.h"

#include <cmath>

namespace ImportGenerate {

namespace {

bool nonZero(const std::optional<double>& V)
{
    return V && *V != 0;
}

// 1 + R/100 in ten-thousandths.
Currency rateFactor(int R)
{
    return Currency::fromInt(1) + Currency::fromInt(R) / 100;
}

} // namespace

// 0.2 becomes 20, while 1 is outside the fraction range and stays 1 percent. A value that does not
// fit an int raises an exception.
int NormalizePercent(double X)
{
    const std::optional<int> r = CheckedRound<int>(X > 0 && X < 1 ? X * 100 : X);
    if (!r)
        throw Exception(QStringLiteral("Ставка НДС вне допустимого диапазона: ") + QString::number(X));
    return *r;
}

int PurchaseRate(const TRowPrices& Row, int G, bool IsNDSOut)
{
    if (Row.NDS)
        return NormalizePercent(*Row.NDS);
    if (!Row.SUMMARY_NDS || !Row.QUANTITY || *Row.QUANTITY == 0)
        return G;
    if (Row.PRICE.isZero() && Row.PRICE_WO_NDS.isZero() && Row.PRICE_W_NDS.isZero())
        return G;
    // With a VAT sum of 20 for 10 units, the VAT per unit is 2. A price of 10 without VAT gives 2
    // / 10 * 100 = 20.
    const Currency vatPerUnit = Currency::fromDouble(*Row.SUMMARY_NDS) / Currency::fromDouble(*Row.QUANTITY);
    if ((!Row.PRICE.isZero() && IsNDSOut) || !Row.PRICE_WO_NDS.isZero()) {
        const Currency price = (!Row.PRICE.isZero() && IsNDSOut) ? Row.PRICE : Row.PRICE_WO_NDS;
        if (price.isZero())
            return 0;
        return NormalizePercent((vatPerUnit / price * 100).toDouble());
    }
    if ((!Row.PRICE.isZero() && !IsNDSOut) || !Row.PRICE_W_NDS.isZero()) {
        const Currency price = (!Row.PRICE.isZero() && !IsNDSOut) ? Row.PRICE : Row.PRICE_W_NDS;
        if (price.isZero() || *Row.SUMMARY_NDS == 0 || vatPerUnit.isZero())
            return 0;
        // Price with VAT 12 and VAT 2: 12 / 2 - 1 = 5, and 100 / 5 = 20. A zero ratio means the
        // price is all VAT and would divide by zero.
        const Currency ratio = price / vatPerUnit - Currency::fromInt(1);
        if (ratio.isZero())
            return 0;
        return NormalizePercent((Currency::fromInt(100) / ratio).toDouble());
    }
    return G;
}

std::optional<Currency> PurchasePrice(const TRowPrices& Row, int R, bool IsNDSOut)
{
    if (!Row.PRICE.isZero())
        return Row.PRICE;
    // At R = 20, a price of 100 without VAT becomes 120 when prices are kept with VAT.
    std::optional<Currency> p;
    if (!Row.PRICE_WO_NDS.isZero())
        p = IsNDSOut ? Row.PRICE_WO_NDS : Row.PRICE_WO_NDS * rateFactor(R);
    else if (!Row.PRICE_W_NDS.isZero())
        p = IsNDSOut ? Row.PRICE_W_NDS / rateFactor(R) : Row.PRICE_W_NDS;
    else if (nonZero(Row.SUMMARY_WO_NDS) && nonZero(Row.QUANTITY)) {
        const Currency perUnit = Currency::fromDouble(*Row.SUMMARY_WO_NDS) / Currency::fromDouble(*Row.QUANTITY);
        p = IsNDSOut ? perUnit : perUnit * rateFactor(R);
    } else if (nonZero(Row.SUMMARY) && nonZero(Row.QUANTITY))
        p = Currency::fromDouble(*Row.SUMMARY) / Currency::fromDouble(*Row.QUANTITY);
    if (p)
        p = kmRoundTo(*p, -4);
    return p;
}

} // namespace ImportGenerate
