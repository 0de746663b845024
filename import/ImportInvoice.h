// ImportInvoice: reads one supplier's file the way set for that supplier (its import script, a
// column-mapping variant or the family's package) and stores the invoice, its rows, their marks
// and the source files (zipped) in the register of imported invoices, in one transaction.
#ifndef IMPORT_IMPORTINVOICE_H
#define IMPORT_IMPORTINVOICE_H

#include "core/TStringList.h"

#include <QString>

class TClientDataSet;
class TDM;

// The reader of column-mapping variants, registered by the unit that implements it; ImportInvoice
// raises for a supplier read by a variant while none is registered.
class IImportInvoiceVariantReader
{
public:
    virtual ~IImportInvoiceVariantReader() = default;
    // Appends the file's rows to RowSet (open); the header is left as it is.
    virtual void ReadInvoiceByVariant(TClientDataSet* RowSet, TStringList& Header, const QString& VariantName,
                                      qint64 ID_ORG, const QString& FileName) = 0;
};

// The organisation parameters that choose the way of reading.
inline const QString ImportInvoicesScriptParam = QStringLiteral("ImportInvoicesScript");
inline const QString ImportInvoicesVariantParam = QStringLiteral("ImportInvoicesVariant");
inline const QString ImportInvoicesPackageParam = QStringLiteral("ImportInvoicesOstrelOstrel");

// Reads FileName for the supplier ID_ORG and stores it; returns the new register document's id.
// Raises "Не найден файл: ", "Не найден контрагент: ", "Не определен способ импорта файла для
// контрагента: " and "Принимаемый набор данных пуст, импорт невозможен. ..." before writing; any
// later error rolls the whole document back.
qint64 ImportInvoice(TDM& Dm, qint64 ID_ORG, const QString& FileName);

// Stores an invoice already read (rows and header) for the supplier ID_ORG, FileName being its
// source file (packed with the files the header's "Файлы" names); returns the document's id.
// Raises the empty-row-set message when RowSet has no rows.
qint64 StoreImportedInvoice(TDM& Dm, qint64 ID_ORG, const QString& FileName, TClientDataSet* RowSet,
                            TStringList& Header);

// The zip archive of the source files: the names of Files (";"-separated) and FileName unless
// Files names it already (letter case aside), each under its bare name.
QByteArray PackImportSourceFiles(const QString& Files, const QString& FileName);

#endif // IMPORT_IMPORTINVOICE_H
