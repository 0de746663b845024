// In-grid editing of the incoming rows: which editor a keystroke in a column opens, and how the
// value typed there becomes the row's stored fields (a mark-up percent a sale price with a
// rounding rule, a sum a price, a price without VAT a price with it). No widgets: the window
// opens the small dialogs and hands their values here.
#ifndef INVOICES_IN_ININVOICECELLEDIT_H
#define INVOICES_IN_ININVOICECELLEDIT_H

#include <QChar>
#include <QString>

class TDataSet;
class TInInvoiceRows;

namespace InInvoiceCellEdit {

enum class TRule { None, Percent, Value, PriceFirstWithNds, PriceOutDnmr, Barcode, Gtin, CodeGoods, IdGoods, Quantity, Search };

// The rule of a keystroke Key (QChar(0): the "Редактировать поле" command) in the column Field;
// QuantityZero: the row's quantity is 0 (the sum columns then fall through).
TRule RuleFor(const QString& Field, QChar Key, bool QuantityZero);
// A typed goods id as a 64-bit number; 0 when the text is not one.
qint64 GoodsIdFromText(const QString& Text);
// The GTIN cell's text: a text of 27 characters or more is a drug mark whose GTIN is kept (the
// whole text when none comes out).
QString GtinFromText(const QString& Text);
// The value columns of both windows (SUMMARY, SUMMARY_WITHOUT_NDS, PRICE_WITHOUT_NDS,
// PRICE_OUT_WITHOUT_NDS, PRICE_FIRST_WITH_NDS, PRICE_OUT_DNMR) and the quantity text into the
// current row of DS, put into edit state.
void ApplyValueTo(TDataSet* DS, const QString& Field, double V);
void ApplyQuantityTo(TDataSet* DS, const QString& Text);

} // namespace InInvoiceCellEdit

class TInInvoiceCellEdit
{
public:
    explicit TInInvoiceCellEdit(TInInvoiceRows* Rows) : FRows(Rows) {}
    // The percent columns: PERCENT_IN, PERCENT_FIRST, PERCENT, PERCENT_RP; Mode and Up the rounding rule.
    void ApplyPercent(const QString& Field, double P, int Mode, bool Up);
    // SUMMARY, SUMMARY_WITHOUT_NDS, PRICE_WITHOUT_NDS, PRICE_OUT_WITHOUT_NDS, PRICE_FIRST_WITH_NDS,
    // PRICE_OUT_DNMR.
    void ApplyValue(const QString& Field, double V);
    // The quantity text; the row stays in edit state.
    void ApplyQuantity(const QString& Text);

private:
    void EditRow();
    TInInvoiceRows* FRows;
};

#endif // INVOICES_IN_ININVOICECELLEDIT_H
