// Pricing of outgoing rows: the sale price PRICE by the standard mark-up dialog's choices (a
// discount never beyond the goods' or the vital band's maximum discount), by the goods groups'
// alternative rules, by the client's fixed mark-ups and discounts, by the contract's goods lines,
// and the price and VAT of a row taken from a batch. No widgets: the window shows the dialog and
// passes its choices.
#ifndef INVOICES_OUT_OUTINVOICEPRICING_H
#define INVOICES_OUT_OUTINVOICEPRICING_H

#include "core/Currency.h"
#include "invoices_in/InInvoicePricing.h"

#include <QObject>

class TClientDataSet;
class TOutInvoiceRows;

class TOutInvoicePricing : public QObject
{
    Q_OBJECT
public:
    explicit TOutInvoicePricing(TOutInvoiceRows* Rows);

    // The window's pricing state. The invoice's percent is kept where PercentStore points (the
    // window's, stored with the invoice) when set, else in ActiveInvoicePercent.
    double ActiveInvoicePercent = 0;
    double* PercentStore = nullptr;
    double& Percent() { return PercentStore ? *PercentStore : ActiveInvoicePercent; }
    int ActiveRounding = -1;
    bool ActiveRoundingUp = false;
    int ActiveRoundingIsLiveneed = -1;
    bool ActiveRoundingUpIsLiveneed = false;
    bool activepartialdiscount = false;
    qint64 ActiveNacGroup = 0;
    bool NacAltGrChecked = false;
    // The fixed mark-ups and discounts ran since the document was opened.
    bool NacFromFDSCChecked = false;
    // Resets the state from the shared settings (each document the rows open).
    void ResetFromSettings();

    // No maximum discount.
    static constexpr int NoMaxDiscount = 2147483647;
    // The maximum discount of the current row as a negative percent, NoMaxDiscount when none: the
    // smallest of the goods' and its groups', limited by the vital band of PRICE_FIRST.
    int MaxDiscount();

    // Standard pricing of the rows to price (the marked ones, else all). OnlyPartial: "Только для
    // выделенных товаров" (rows without ISPARTIAL_DISCOUNT skipped).
    void StdPricing(const TStdPricingParams& Params, bool OnlyPartial);
    // Alternative-group pricing, variant 1 or 2.
    void AltGroupPricing(bool Variant2);
    // The client's fixed mark-ups and discounts over every row; the number of rows priced, -1 when
    // the basis has none (a notice said so).
    int FixedDiscountPricing();
    // Prices from the contract's goods lines (the client's current contracts without one) for the
    // marked rows, else all; false (with a notice) without client and contract.
    bool ContractLinePricing();

    // A user pricing script over the rows ("IsOutput" true); false when it did not compile or failed
    // (an error notice).
    bool ScriptPricing(const QString& FileName, const QString& Caption);

    // NDS and PRICE (with ID_SPEC) of the current row taken from a batch: the batch's VAT NdsBatch,
    // the goods' NdsGoods, the batch's sale price and the card's purchase price.
    void SetBatchPrice(int NdsBatch, int NdsGoods, Currency PriceOut, Currency PriceCards, int Digits = 2);
    // VAT of a row by the database setting NDSValueOut.
    int NDSValueOut(int NdsBatch, int NdsGoods);

signals:
    // NacAltGrChecked or NacFromFDSCChecked changed.
    void checksChanged();
    void notice(const QString& Text, const QString& Header, int Kind, int Seconds);

private:
    TPricingRow CurrentRow(int CenaIndex) const;
    TPricingOrg Org() const;
    bool CheckDivnRound() const;
    template <class F> void ForRows(bool OnlySelected, F Body);

    TOutInvoiceRows* FRows;
};

#endif // INVOICES_OUT_OUTINVOICEPRICING_H
