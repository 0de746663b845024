// The outgoing document's rows: the row record, pricing and batch choice installed into a
// TOutInvoiceData, reading its header, rights and request-mark check.
#ifndef INVOICES_OUT_OUTINVOICEROWSDOCUMENT_H
#define INVOICES_OUT_OUTINVOICEROWSDOCUMENT_H

class TOutInvoiceBatch;
class TOutInvoiceData;
class TOutInvoicePricing;
class TOutInvoiceRows;

struct TOutInvoiceRowsUnits
{
    TOutInvoiceRows* Rows = nullptr;
    TOutInvoicePricing* Pricing = nullptr;
    TOutInvoiceBatch* Batch = nullptr;
};

// Replaces the document's row record (its rows dataset is made anew with the record's fields); the
// units belong to the document.
TOutInvoiceRowsUnits InstallOutInvoiceRows(TOutInvoiceData& Data);

#endif // INVOICES_OUT_OUTINVOICEROWSDOCUMENT_H
