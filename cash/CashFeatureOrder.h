// The order in which a new cash window makes its features (RegisterCashFormFeature): lower first.
// Every feature has its own value.
#ifndef CASH_CASHFEATUREORDER_H
#define CASH_CASHFEATUREORDER_H

namespace CashFeatureOrder {

constexpr int RowFill = 30;
constexpr int PayTypes = 110;
constexpr int Scanner = 120;
constexpr int Commands = 900;
constexpr int Sounds = 905;
constexpr int Revenue = 910;
constexpr int Service = 920;
constexpr int Print = 950;
constexpr int GisMTSale = 955;
constexpr int Close = 960;

} // namespace CashFeatureOrder

#endif // CASH_CASHFEATUREORDER_H
