// The fields of the outgoing invoice's row dataset besides IDPRIMARY: the stored columns of
// out_invoices_rows and the fields that the row record fills from the batch, goods and registry.
#ifndef INVOICES_OUT_OUTINVOICEDATAFIELDS_H
#define INVOICES_OUT_OUTINVOICEDATAFIELDS_H

#include "invoices_in/InInvoiceColumns.h"

const QList<TInRowField>& OutRowFields();

#endif // INVOICES_OUT_OUTINVOICEDATAFIELDS_H
