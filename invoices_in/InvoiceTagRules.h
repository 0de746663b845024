// The display rules of the invoice row grids with their colours from the workstation settings,
// and the painting of one cell by the tags InInvoiceTags decides for it. Both invoice windows
// register the same rules, each adding its own few.
#ifndef INVOICES_IN_INVOICETAGRULES_H
#define INVOICES_IN_INVOICETAGRULES_H

#include "grid/kmDBGridDraw.h"

#include <QStringList>

class TField;
struct TInRowTagValues;

namespace InvoiceTagRules {

// Registers the rules of the incoming window, or of the outgoing one with Outgoing.
void Register(TShowColumnProperties& Rules, bool Outgoing);

// Applies Tags (in their order) to the cell of Field of the row Row.
void Apply(const QStringList& Tags, const TInRowTagValues& Row, const TField* Field, const TShowColumnProperties& Rules,
           TGridFont& Font, TColor& Background);

} // namespace InvoiceTagRules

#endif // INVOICES_IN_INVOICETAGRULES_H
