// Reading an invoice by the supplier's import script: the script gets the file, the header list,
// the row set and an empty Data list, fills any of them and its Var* variables, and the reader
// takes back the header values and the tab-separated Data lines as rows.
#ifndef IMPORT_IMPORTSCRIPT_H
#define IMPORT_IMPORTSCRIPT_H

#include "core/TStringList.h"

#include <QString>

class IProgress;
class TClientDataSet;

// Runs ScriptFile (found as TMyFastScript.LoadFromFile finds it) and fills RowSet (emptied or
// created first) and Header (emptied first). A script that cannot be found, compiled or run
// raises; conversion errors of single fields are ignored.
void ReadInvoiceByScript(TClientDataSet* RowSet, TStringList& Header, const QString& ScriptFile,
                         const QString& VariantName, const QString& FileName, qint64 ID_ORG,
                         IProgress* Progress = nullptr);

#endif // IMPORT_IMPORTSCRIPT_H
