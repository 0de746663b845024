// Totals of an incoming invoice: one pass over the rows through a TSummary (sums by VAT rate), the
// quantities, places, split-off sum, marking counters and the acceptance types of the marks, and
// the texts of the bottom panel's labels.
#ifndef INVOICES_IN_ININVOICETOTALS_H
#define INVOICES_IN_ININVOICETOTALS_H

#include "core/Currency.h"
#include "core/kmRationalUnit.h"

#include <QString>
#include <functional>

class TDataSet;
class TDM;
class TSummary;

struct TInInvoiceTotals
{
    Currency Sup, SupWoNds, SupNds, Out, OutWoNds, OutNds, DivInvoice;
    TRational Quantity, QuantityCheck, Marked;
    qint64 Places = 0;
    qint64 Marks = 0;
    int MarkedRows = 0;
    // "Прямой", "Обратный", "Не указан" joined with ","; "-" when none.
    QString SentTypes = QStringLiteral("-");
    QString Error;
};

struct TInInvoiceTotalsTexts
{
    QString Summa, SummaTov, SummaOut, SummaTovOut, SummaNDS, SummaKol, SummaUpa, SumDivInvoice, SummaNacen,
        SummaNacenPerc, CntMarking, CntMarks, CntMarkingRows, SentType;
    bool DivInvoiceVisible = false;
    bool KolDiffers = false;        // the counted quantity differs (red)
    double ActiveInvoicePercent = 0;
};

namespace InInvoiceTotals {

// The row fields a document kind sums: the incoming invoice's by default.
struct TFields
{
    const char* NdsOut = "NDS_OUT";
    const char* NdsSup = "NDS";
    const char* PriceOut = "PRICE_OUT";
    const char* PriceSup = "PRICE";
    // The marks count that marks a row with IsMarkingIfHasMarks on.
    const char* MarksOfRow = "MARKS_COUNT";
    // The counted quantity (QUANTITY_CHECK); nullptr for none.
    const char* QuantityCheck = "QUANTITY_CHECK";
};

// Rows: the row record; Marks: the marks (nullptr or closed: no acceptance types). Summary is
// cleared and refilled. MarkedGoods(ID_GOODS): EGAIS filters or GIS MT group (asked only for
// rows not marked by their flag or marks).
TInInvoiceTotals Compute(TDataSet* Rows, TDataSet* Marks, TSummary& Summary, bool IsMarkingIfHasMarks,
                         const std::function<bool(qint64)>& MarkedGoods, const TFields& Fields = {});
// Texts with SummaNaklad4Decimals (FourDecimals) and the currency's decimals.
TInInvoiceTotalsTexts Format(const TInInvoiceTotals& Totals, bool FourDecimals, int CurrencyDecimals, bool CheckQnt);
// Goods marked by the EGAIS filters (when "EgaisFilterNN" is set) or by their GIS MT group; false
// when the look-up fails.
bool GoodsMarkedByFilters(TDM* dm, qint64 Goods);
// A money text with d decimals; with FourDecimals trailing zeros beyond the currency's decimals
// are dropped.
QString MoneyText(Currency Value, int Decimals, bool FourDecimals, int CurrencyDecimals);

} // namespace InInvoiceTotals

#endif // INVOICES_IN_ININVOICETOTALS_H
