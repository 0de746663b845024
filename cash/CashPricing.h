// Prices of check rows: PRICE from PRICE_OUT by the check's percent, the goods' fixed discounts, a
// discount sum spread over the rows, the discount-percent script, the mark-up on the supplier
// margin, the rounding, divisibility of split packages and the positive margin; the re-pricing of
// the main rows, the cash rounding of the total, the minimum check sum for discounts and the
// price-script buttons. No widgets: the cash window owns one and shows the totals.
#ifndef CASH_CASHPRICING_H
#define CASH_CASHPRICING_H

#include "cash/CashHooks.h"
#include "cash/CashPayTypes.h"
#include "core/Currency.h"

#include <QList>
#include <QTime>
#include <cmath>
#include <functional>
#include <limits>

class TCashCheck;
struct TCashNotice;
class TDataSet;
class TDMDiscounts;
class TFbDatabase;
class TMyDBIniFile;

inline constexpr double NoValue = std::numeric_limits<double>::quiet_NaN();

// The shared settings of pricing, read once per check or re-pricing.
struct TCashPricingSettings
{
    int CenaDigits = 2;
    bool DisableRoundForCashPay = false;
    int DefaultInvoiceRound = -1, DefaultInvoiceRoundIsLiveneed = -1;
    bool DefaultInvoiceRoundUp = false, DefaultInvoiceRoundUpIsLiveneed = false;
    bool CheckDivnRound = false;
    bool DiscountsPositivenacen = false;
    int DiscountsPositivenacenVal = 0;
    bool DefaultSkRovn = false;
    double MinRosnSummaryForDiscount = 0;
    QString CashDiscountPercentScript;
    static TCashPricingSettings Read(TMyDBIniFile& Shared);
};

// Which rounding a row price gets: the mark-up dialog's (CurrRovnParam ...) or the shared
// invoice rounding (re-pricing by pay type and client mode).
enum class TRowRounding { rrCheck, rrInvoice };

class TCashPricing
{
public:
    // Modes: the check's choice, over the check whose rows, percents and roundings are priced;
    // Discounts: whether fixed discounts are active now (none: never).
    TCashPricing(TCashModes& Modes, TMyDBIniFile& Shared, TDMDiscounts* Discounts = nullptr);

    TCashPricingSettings Settings;
    TCashCheck& Check() const { return FCheck; }
    // What the discount script sees beside the rows.
    TCashScriptTexts Texts;
    // The shown check total and the total at sale prices (the total less its discount part); by
    // default sums of the rows rounded to kopecks, the window's totals once it is joined.
    std::function<Currency()> ShowSumma;
    std::function<Currency()> SaleTotal;

    // Re-reads the shared settings (a new check).
    void ReadSettings();
    // Decimals of a price: 2 when rounding is off for the pay type, else cenadigits.
    int CheckCenaDigits() const;

    // The current row, which must be in edit or insert state: NaN prices it by the check percent,
    // a number is its share of a discount sum (0: the sale price).
    void SetRecordPrice(double CurrDSCSummary, TRowRounding Rounding = TRowRounding::rrCheck);
    Currency CheckPositiveNacen(Currency CurrentPrice, Currency PriceIn, Currency PriceOut, int DNMR) const;
    Currency CheckPriceDivNum(Currency CurrentPrice, Currency PriceOut, int DNMR) const;

    // Sets the check percents and re-prices the main rows (at least one of Percent, PercentMG,
    // DscSummary a number; the dialog is the window's).
    void DoNacenka(double Percent, double PercentISLiveneed, double PercentMG, double PercentMGISLiveneed,
                   double DscSummary);
    // The mark-up dialog accepted: its percent (made a discount) and roundings, then the rows.
    void DoNacenkaFromDialog(double Nacen, int Rovn, bool RovnUp, int RovnIsLiveneed, bool RovnUpIsLiveneed);
    // Re-prices the main rows by the current pay type and client mode, then the cash rounding.
    void RepriceByChoice();
    // Cash rounding of the total to 0.10 on the last row with a positive quantity.
    void CheckSKRovn();
    // The minimum sums of discounts (shared setting and the coupon type's: CouponID, else the
    // coupon applied to the check); warnings when asked, into Notices when given (CashTell).
    bool CheckDiscountAllowed(bool Force, bool ShowWarnings, qint64 CouponID, TFbDatabase* DB,
                              QList<TCashNotice>* Notices = nullptr);

    // A price-script button: runs the script, takes its percents, bases, sections and pay type
    // and modes, and re-prices when a percent changed. False (with an error notice) on a failure.
    bool PriceCashScriptExecute(const TPriceCashScript& Script);
    // Runs every button of Scripts whose category equals Code, in order; true when one ran.
    bool RunPriceScriptActionsByCode(const QList<TPriceCashScript>& Scripts, const QString& Code);
    // "-%": the hard discount of the shared settings when its time window and the minimum sum allow.
    bool DoNacDef(const QTime& Now, TFbDatabase* DB);
    // The caption of "-%": DefaultSKProcent followed by "%".
    QString NacDefCaption() const;

private:
    void setRecordPrice(double CurrDSCSummary, TRowRounding Rounding, bool FixedActive);
    // Prices every main row with a sale price (a discount sum is consumed row by row), then the
    // cash rounding. SkipNotPartial: rows without a partial discount keep their price in that mode.
    void repriceMainRows(double DscSummary, TRowRounding Rounding, bool SkipNotPartial);
    bool fixedDiscountsNow() const;
    Currency rowsTotal(const char* PriceField) const;

    TCashModes& FModes;
    TCashCheck& FCheck;
    TDataSet* FRows;
    TMyDBIniFile& FShared;
    TDMDiscounts* FDiscounts;
};

#endif // CASH_CASHPRICING_H
