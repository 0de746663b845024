// In-grid editing of the outgoing rows: which editor a keystroke in a column opens, and how the
// value typed there becomes the row's fields (a percent a sale price with a rounding rule, a sum a
// price, a card number a batch). No widgets: the window opens the small dialogs and hands their
// values here.
#ifndef INVOICES_OUT_OUTINVOICECELLEDIT_H
#define INVOICES_OUT_OUTINVOICECELLEDIT_H

#include <QChar>
#include <QString>

class TOutInvoiceRows;

namespace OutInvoiceCellEdit {

enum class TRule { None, Percent, Value, PriceFirstWithNds, PriceOutDnmr, Barcode, CodeGoods, IdCards, Name, IdGoods, Quantity };

// The rule of a keystroke Key (QChar(0): the "Редактировать поле" command) in the column Field;
// QuantityZero: the row's quantity is 0 (the sum columns then fall through).
TRule RuleFor(const QString& Field, QChar Key, bool QuantityZero);
// The first text of the dialog a key opens: a digit or minus of a percent, the key of any other
// column (a letter in a number column is refused when the dialog closes); empty for the command,
// Enter and Backspace.
QString FirstText(TRule Rule, QChar Key);

} // namespace OutInvoiceCellEdit

class TOutInvoiceCellEdit
{
public:
    explicit TOutInvoiceCellEdit(TOutInvoiceRows* Rows) : FRows(Rows) {}
    // PERCENT_FIRST, PERCENT, PERCENT_RP and ADVPERCENT; Mode and Up the rounding rule.
    void ApplyPercent(const QString& Field, double P, int Mode, bool Up);
    // SUMMARY, SUMMARY_WITHOUT_NDS, PRICE_WITHOUT_NDS, PRICE_OUT_WITHOUT_NDS, PRICE_FIRST_WITH_NDS,
    // PRICE_OUT_DNMR.
    void ApplyValue(const QString& Field, double V);
    void ApplyQuantity(const QString& Text);

private:
    TOutInvoiceRows* FRows;
};

#endif // INVOICES_OUT_OUTINVOICECELLEDIT_H
