// Reading the family's invoice package: a zip archive with the header "header.txt" (Name=Value
// lines in the ANSI code page) and the body "naklad" (.db Paradox, .dbf FoxPro, .txt tab-separated,
// .csv ";"-separated, .xml a client-dataset file). The package is unpacked in a work folder of its
// own in the local temporary folder, removed whatever the outcome.
#ifndef IMPORT_OSTRELPACKAGE_H
#define IMPORT_OSTRELPACKAGE_H

#include "core/TStringList.h"

#include <QString>

class TClientDataSet;

// Replaces Header's lines and RowSet's rows with the package's. The parties' numbers become
// alternative codes; a "Файлы" line is dropped (a package names no local files). Body columns
// fill the row-set fields of their names, and the family's own column names ("kol", "cena",
// "srok" ...) the fields they stand for. Raises on a missing file, an archive item outside the
// work folder, a package without header or body, and on unreadable bodies.
void ReadInvoicePackage(TClientDataSet* RowSet, TStringList& Header, const QString& FileName);

#endif // IMPORT_OSTRELPACKAGE_H
