// Pieces that the in-memory documents of the incoming and outgoing invoices share: the marks
// dataset's fields, moving a row to the deleted rows with its marks, and loading the marks of the
// stored rows.
#ifndef INVOICES_IN_INVOICEDATAKIT_H
#define INVOICES_IN_INVOICEDATAKIT_H

#include "invoices_in/InvoiceSaveKit.h"

class TClientDataSet;
class TFbDatabase;

namespace invoicedata {

// The fields of the marks (IDPRIMARY, ID, ID_INVOICES_ROWS, BARCODE, BOXNUMBER, SGTIN, SENT_TYPE,
// ID_MARKS_BUFFER with WithBuffer, GISMT_CHECKED, GISMT_CHECK_INFO, ID_LOCAL) and of the deleted
// marks (ID); every deleted mark is listed there (one never saved lists 0, which matches none).
void AddMarkFields(TClientDataSet* Marks, TClientDataSet* MarksDel, bool WithBuffer);

// Moves the current row of Rows to RowsDel (ID, ID_CARDS; when stored) and deletes it with its marks.
void DeleteCurrentRow(TClientDataSet* Rows, TClientDataSet* RowsDel, TClientDataSet* Marks);

// The marks of document DocId's stored rows into Marks, tied to the rows by IDPRIMARY, and each
// row's MARKS_COUNT; Marks and MarksDel are emptied first.
void LoadMarks(TClientDataSet* Rows, TClientDataSet* Marks, TClientDataSet* MarksDel, TFbDatabase* DB,
               const invoicesave::TInvoiceTables& Tables, qint64 DocId);

} // namespace invoicedata

#endif // INVOICES_IN_INVOICEDATAKIT_H
