// The check of the barcodes that incoming invoices recorded on batch cards against the producers'
// barcodes book: collecting those the book lacks or holds for other goods or producers, working
// with the list, and storing it in the book. No window: TCheckBarcodesInInvoicesForm drives it.
#ifndef IMPORT_PRODUCERSBARCODESCHECK_H
#define IMPORT_PRODUCERSBARCODESCHECK_H

#include <QDate>
#include <QString>
#include <functional>

class IProgress;
class TClientDataSet;
class TFbDatabase;

// Closes the list and creates it anew, empty, with its fields and its index on barcode.
void CreateBarcodesCheckList(TClientDataSet* List);

// The newest invoice of each barcode of at least 12 characters (not beginning with Prefix when
// that is set; from FromDate when valid) that the book lacks or holds for other goods or another
// producer, appended to the list. Progress (may be nullptr) hears "Найдено: ..., добавлено: ..."
// every 1000 source rows and may stop the collection, which keeps what was gathered. Returns the
// rows added.
int CollectBarcodesFromInvoices(TFbDatabase* DB, TClientDataSet* List, const QDate& FromDate, const QString& Prefix,
                                IProgress* Progress);

// Writes every row of the list into the book in one write transaction on DB, committed and
// restarted after each 100th row and at the end (AfterCommit hears the rows done so far after each
// commit). A stop commits what was done. Returns the rows walked.
int StoreBarcodesCheckList(TFbDatabase* DB, TClientDataSet* List, IProgress* Progress,
                           const std::function<void(int RowsDone)>& AfterCommit = {});

// Selection of the list: toggles the current row; sets every row (Value 1 or 0); inverts every
// row. Each returns to the row it started from.
void ToggleBarcodeSelection(TClientDataSet* List);
void SetAllBarcodeSelections(TClientDataSet* List, int Value);
void InvertBarcodeSelections(TClientDataSet* List);
// Selects every row whose barcode consists of decimal digits only; returns how many it selected.
int SelectDigitBarcodes(TClientDataSet* List);
// The number of selected rows.
int SelectedBarcodesCount(TClientDataSet* List);
// Removes the selected rows when any is selected, else the current row; returns how many.
int DeleteSelectedBarcodes(TClientDataSet* List);

#endif // IMPORT_PRODUCERSBARCODESCHECK_H
