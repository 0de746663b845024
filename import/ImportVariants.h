// Column-mapping import variants: a supplier's plain table (text, workbook, DBF) read by a stored
// reading variant of the table-file reader, and its columns carried into the import row set by
// the [FIELDS] mapping of the table-copy preset of the same name (key = a row value's caption,
// value = the file's column). Fills rows only; the import header is left as it is.
#ifndef IMPORT_IMPORTVARIANTS_H
#define IMPORT_IMPORTVARIANTS_H

#include <QString>
#include <QStringList>
#include <QtGlobal>
#include <vector>

class TDataSet;
class TStringList;

// One value of a row: the row-set field it fills (empty: read and not kept), the mapping keys
// tried in order, and how the column's text is converted.
struct TImportVariantField
{
    enum class TKind { Text, Number, Money, Date, Integer };
    QString Field;
    QStringList Keys;
    TKind Kind = TKind::Text;
};

// Every mapped value, in the order the rows are filled.
const std::vector<TImportVariantField>& ImportVariantFields();

// Appends one row of RowSet (open) per row of the file. Raises "Файл X не найден",
// "Не могу загрузить накладную из файла настроек: X", "Не могу скопировать набор параметров из
// файла: X" and the reader's own errors; an error while setting a field aborts the reading.
// Without a file name the user reads one in the table-file window (cancel: nothing read).
void ReadInvoiceByVariant(TDataSet* RowSet, TStringList* Header, const QString& VariantName, qint64 IDOrg,
                          const QString& FileName);

#endif // IMPORT_IMPORTVARIANTS_H
