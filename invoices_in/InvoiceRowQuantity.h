// What the rows of both invoice windows share: the twelve quantity fields kept consistent (text and
// number, places x capacity + loose remainder) when one of them is typed, and the two row sums with their
// VAT parts. The windows add their own checks of a typed quantity through a callback.
#ifndef INVOICES_IN_INVOICEROWQUANTITY_H
#define INVOICES_IN_INVOICEROWQUANTITY_H

#include <QString>
#include <functional>

class TDataSet;
class TField;

namespace InvoiceRowQuantity {

// The quantity fields whose change runs QuantityChange.
extern const char* const Fields[12];

struct TResult
{
    bool S = false;   // the row's sums are due
    bool T = false;   // the totals are due
};

// Sender was changed; DS its row in edit state. Refused (may be empty) is asked once the text and
// number agree; when it answers true the quantity is cleared and the places step is skipped.
TResult QuantityChange(TField* Sender, bool AutoShowSumma, const std::function<bool(TDataSet*)>& Refused);

// A quantity typed as text: a fraction whose denominator is no whole number above 0 ("5/0", "1/x")
// is refused with Exception saying so; any other text passes.
void CheckText(const QString& Text);
// Makes the three quantity texts of DS (quantity, loose part, invoice part) refuse such a fraction
// before it is stored: the field keeps its value.
void GuardTexts(TDataSet* DS);

// SUMMARY with SUMMARY_NDS and SUMMARY_WITHOUT_NDS from PRICE and NDS, and the *_OUT sums from
// PRICE_OUT and NDS_OUT, for the current row of DS in edit state.
void RowSummary(TDataSet* DS);

} // namespace InvoiceRowQuantity

#endif // INVOICES_IN_INVOICEROWQUANTITY_H
