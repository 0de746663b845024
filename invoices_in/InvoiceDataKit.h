// Pieces that the in-memory documents of the incoming and outgoing invoices share: the marks
// dataset's fields, moving a row to the deleted rows with its marks, and loading the marks of the
// stored rows.
#ifndef INVOICES_IN_INVOICEDATAKIT_H
#define INVOICES_IN_INVOICEDATAKIT_H

#include "invoices_in/InvoiceSaveKit.h"

#include <QDate>
#include <QList>
#include <QMap>
#include <initializer_list>

class TClientDataSet;
class TDM;
struct TEditedMark;
class TFbDatabase;
class TFbTransaction;

namespace invoicedata {

// The fields of the marks (IDPRIMARY, ID, ID_INVOICES_ROWS, BARCODE, BOXNUMBER, SGTIN, SENT_TYPE,
// ID_MARKS_BUFFER with WithBuffer, GISMT_CHECKED, GISMT_CHECK_INFO, ID_LOCAL) and of the deleted
// marks (ID); every deleted mark is listed there (one never saved lists 0, which matches none).
void AddMarkFields(TClientDataSet* Marks, TClientDataSet* MarksDel, bool WithBuffer);

// Each dataset emptied and created afresh, without a change log.
void CreateDataSets(std::initializer_list<TClientDataSet*> Sets);

// The first stored document of Date, Number and Storage (and of Reason unless 0); 0 when none.
qint64 FindStored(TDM& Dm, const invoicesave::TInvoiceTables& Tables, const QDate& Date, qint64 Number,
                  qint64 Storage, qint64 Reason);

// The additional header values of document DocId, by field id, read on tr.
QMap<qint64, QString> LoadAdvValues(TFbTransaction& tr, const invoicesave::TInvoiceTables& Tables, qint64 DocId);

// Moves the current row of Rows to RowsDel (ID, ID_CARDS; when stored) and deletes it with its marks.
void DeleteCurrentRow(TClientDataSet* Rows, TClientDataSet* RowsDel, TClientDataSet* Marks);

// The marks of document DocId's stored rows into Marks, tied to the rows by IDPRIMARY, and each
// row's MARKS_COUNT; Marks and MarksDel are emptied first.
void LoadMarks(TClientDataSet* Rows, TClientDataSet* Marks, TClientDataSet* MarksDel, TFbDatabase* DB,
               const invoicesave::TInvoiceTables& Tables, qint64 DocId);

// "Удалить все марки в накладной": every mark deleted (stored ones listed as deleted) and every
// row's MARKS_COUNT 0; the current row and the rows' filter are kept.
void ClearAllMarks(TClientDataSet* Rows, TClientDataSet* Marks);

// The marks editor's marks of the row IDPRIMARY in place of the row's marks and its MARKS_COUNT;
// with CountIsQuantity the row's quantity becomes the count. False when the row is gone.
bool ReplaceRowMarks(TClientDataSet* Rows, TClientDataSet* Marks, int IDPRIMARY, const QList<TEditedMark>& Edited,
                     bool CountIsQuantity);

} // namespace invoicedata

#endif // INVOICES_IN_INVOICEDATAKIT_H
