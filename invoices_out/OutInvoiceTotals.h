// Totals of an outgoing invoice: the incoming invoice's pass over the rows with the outgoing
// row's fields (sale price and rate against the batch's incoming price and rate), the marking
// counters the save checks, and the texts of the bottom panel's labels.
#ifndef INVOICES_OUT_OUTINVOICETOTALS_H
#define INVOICES_OUT_OUTINVOICETOTALS_H

#include "invoices_in/InInvoiceTotals.h"

class TDataSet;

struct TOutInvoiceTotalsTexts
{
    QString Summa, SummaTov, SummaIn, SummaTovIn, SummaNDS, SummaKol, SummaUpa, SumDivInvoice, SummaNacen,
        SummaNacenPerc, CntMarking, CntMarks, CntMarkingRows, SentType;
    bool DivInvoiceVisible = false;
};

namespace OutInvoiceTotals {

// The row fields the outgoing totals read.
InInvoiceTotals::TFields Fields();

// Rows, marks and the row flags that mark goods as in InInvoiceTotals::Compute.
TInInvoiceTotals Compute(TDataSet* Rows, TDataSet* Marks, TSummary& Summary, bool IsMarkingIfHasMarks,
                         const std::function<bool(qint64)>& MarkedGoods);
// Texts with SummaNaklad4Decimals (FourDecimals), the currency's decimals and the percent of the
// standard pricing dialog (0: none ran).
TOutInvoiceTotalsTexts Format(const TInInvoiceTotals& Totals, double ActiveInvoicePercent, bool FourDecimals,
                              int CurrencyDecimals);

// What the save compares: the marks of the rows (CDSMarks), the units and rows of marked goods.
struct TMarking
{
    qint64 Marks = 0;
    double Units = 0;
    int Rows = 0;
};
TMarking Marking(TDataSet* Rows, TDataSet* Marks, bool IsMarkingIfHasMarks,
                 const std::function<bool(qint64)>& MarkedGoods = {});

} // namespace OutInvoiceTotals

#endif // INVOICES_OUT_OUTINVOICETOTALS_H
