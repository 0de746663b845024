// Column-mapping import variants: a supplier's plain table (text, workbook, DBF) read by a stored
// reading variant of the table-file reader, and its columns carried into the import row set by
// the [FIELDS] mapping of the table-copy preset of the same name (key = a row value's caption,
// value = the file's column). The keys of each row value are those of ImportRowSetKeys
// (import/ImpInvRows.h). Fills rows only; the import header is left as it is.
#ifndef IMPORT_IMPORTVARIANTS_H
#define IMPORT_IMPORTVARIANTS_H

#include "import/ImportInvoice.h"

#include <QString>
#include <QtGlobal>

class TDataSet;
class TStringList;

// Appends one row of RowSet (open) per row of the file. Raises "Файл X не найден",
// "Не могу загрузить накладную из файла настроек: X", "Не могу скопировать набор параметров из
// файла: X" and the reader's own errors; an error while setting a field aborts the reading.
// Without a file name the user reads one in the table-file window (cancel: nothing read).
void ReadInvoiceByVariant(TDataSet* RowSet, TStringList* Header, const QString& VariantName, qint64 IDOrg,
                          const QString& FileName);

// The reader ImportInvoice uses for suppliers read by a variant (the program registers it with
// TRegistration<IImportInvoiceVariantReader>).
class TImportVariantReader final : public IImportInvoiceVariantReader
{
public:
    void ReadInvoiceByVariant(TClientDataSet* RowSet, TStringList& Header, const QString& VariantName, qint64 ID_ORG,
                              const QString& FileName) override;
};

#endif // IMPORT_IMPORTVARIANTS_H
