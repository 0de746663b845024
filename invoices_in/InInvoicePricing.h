// Pricing of incoming rows: the sale price of a row by the standard mark-up dialog's choices, by
// the goods groups' alternative rules, the producer's and purchase prices from the sale price, the
// default prices while a row is typed, and the price handlers of the row fields. No widgets: the
// window shows the dialogs and passes their choices.
#ifndef INVOICES_IN_ININVOICEPRICING_H
#define INVOICES_IN_ININVOICEPRICING_H

#include "core/Currency.h"

#include <QObject>
#include <QSet>
#include <functional>
#include <QString>

class TClientDataSet;
class TDataSet;
class TDM;
class TField;
class TInInvoiceRows;

// The choices of the mark-up dialog.
struct TStdPricingParams
{
    double Nacen = 0;
    int CenaIndex = 1;              // 0 base price, 1 purchase price, 2 producer's price
    int Rovn = -1;
    bool RovnUp = false;
    int RovnIsLiveneed = -1;
    bool RovnUpIsLiveneed = false;
    qint64 NacGroup = 0;
    bool CheckMaxCena = false;
    bool CheckMaxCenaIsLiveneed = false;
    bool ForNullCens = false;
    int AltGr = 0;                  // 0 like all, 1 skip, 2 and 3 the group rules (variant 1, 2)
};

// The values of one row that pricing reads.
struct TPricingRow
{
    Currency Price, PriceSup, PriceOut, PriceFirst, PriceRP, PriceRegistry, MaxPriceOut, MaxPriceOutReg;
    int NdsOut = 0, NdsSup = 0, IsLiveNeed = 0, IsNarcotic = 0, GoodsDnmr = 0;
    // The purchase price of the formulas: PRICE_SUP, else PRICE.
    Currency BasePurchase() const { return PriceSup.isZero() ? Price : PriceSup; }
};

// The storage's organisation values of the formulas.
struct TPricingOrg
{
    int IsWHSStorage = 0;
    int FirstNacenType = 2;
    int FirstPercentFormulaGNVLS = 0;
};

namespace InInvoicePricing {

// P to kopecks, then by the row's rounding rule (of vital drugs for a vital row); DivNum the goods
// denominator when CheckDivnRound.
Currency ShopRounding(Currency P, const TPricingRow& Row, const TStdPricingParams& Params, bool CheckDivnRound);
// The sale price of a row by standard pricing. GroupPrice: the price of the group rules (used when
// HasGroup and AltGr is 2 or 3).
Currency StandardPrice(const TPricingRow& Row, const TStdPricingParams& Params, const TPricingOrg& Org,
                       bool CheckDivnRound, bool HasGroup, Currency GroupPrice);
// Whether standard pricing leaves the row alone.
bool SkipRow(const TPricingRow& Row, const TStdPricingParams& Params, bool HasGroup, bool InChosenGroup);
// The alternative-group price P capped by the maximum prices, then rounded (no kopeck step first).
Currency AltGroupPrice(Currency P, const TPricingRow& Row, const TStdPricingParams& Params, bool CheckDivnRound);

// The pricing values of the current row of DS as the incoming rows hold them.
TPricingRow PricingRowOf(const TDataSet* DS);
// Whether the goods belongs to any goods group.
bool GoodsHasGroup(TDM* Dm, qint64 ID_GOODS);
// The rounding rules a document opens with ([common] DefaultInvoiceRound and its kin).
struct TRoundingDefaults
{
    int Rounding = -1;
    bool Up = false;
    int RoundingIsLiveneed = -1;
    bool UpIsLiveneed = false;
};
TRoundingDefaults ReadRoundingDefaults(TDM* Dm);
// Body on every row of DS (only the rows of a non-empty Selection when given), a pending edit
// posted first, the automatic totals off meanwhile, and the current row kept.
void ForEachRow(TClientDataSet* DS, bool& AutoShowSumma, const QSet<int>* Selection,
                const std::function<void(TClientDataSet*)>& Body);
// A user pricing script (the file FileName, named Caption) over the rows DS with its variables
// (IsOutput for the outgoing window, Storage); false when it did not compile (its error hint shown)
// or failed (Error says why). The automatic totals are off while it runs.
bool RunPricingScript(TClientDataSet* DS, const QString& FileName, const QString& Caption, bool IsOutput,
                      qint64 Storage, bool& AutoShowSumma, QString& Error);

} // namespace InInvoicePricing

class TInInvoicePricing : public QObject
{
    Q_OBJECT
public:
    explicit TInInvoicePricing(TInInvoiceRows* Rows);

    // The window's pricing state.
    double ActiveInvoicePercent = 0;
    int ActiveRounding = -1;
    bool ActiveRoundingUp = false;
    int ActiveRoundingIsLiveneed = -1;
    bool ActiveRoundingUpIsLiveneed = false;
    qint64 ActiveNacGroup = 0;
    bool NacAltGrChecked = false;
    // Resets the state from the shared settings (opening a document).
    void ResetFromSettings();

    // Standard pricing of the rows to price (the marked ones, else all); stores the choices back.
    void StdPricing(const TStdPricingParams& Params);
    // Alternative-group pricing, variant 1 or 2.
    void AltGroupPricing(bool Variant2);
    // PRICE_FIRST (Producer) or PRICE from the sale price with percent Q and Digits decimals.
    void PurchaseFromSale(double Q, int Digits, bool Producer);
    // PRICE_FIRST := the first positive registry price of every row.
    void ProducerPricesFromRegistry();
    // A user pricing script (the file FileName, named Caption) over the rows; false when it did
    // not compile (its error hint shown) or failed (an error notice).
    bool ScriptPricing(const QString& FileName, const QString& Caption);
    // Default prices of the current row; CheckRSCena: the purchase price was typed.
    void CheckCenaInPrihod(bool CheckRSCena);

    // Handlers of PRICE, PRICE_OUT, PRICE_FIRST, NDS and AdvPricesIn.
    void FieldChanged(TField* Sender);
    // ID_PRODUCERS changed: the producer's price from the registry when it is 0.
    void ProducerChanged();

    TPricingRow CurrentRow() const;
    TPricingOrg Org() const;

private:
    bool CheckDivnRound() const;
    bool HasGroup(qint64 ID_GOODS);
    void EditRow();
    template <class F> void ForRowsToPrice(F Body);

    TInInvoiceRows* FRows;
    int FInHandler = 0;
};

#endif // INVOICES_IN_ININVOICEPRICING_H
