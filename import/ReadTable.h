// The table-file window for callers: the user reads a table file into a grid and accepts it; the
// accepted rows reach the caller's client dataset (ReadTable) or a new local table
// (ReadTableToBDETable). The window itself is TReadTableForm (import/TableFileForm.h).
#ifndef IMPORT_READTABLE_H
#define IMPORT_READTABLE_H

#include "grid/ImportTableUnit.h"

#include <QString>

class TClientDataSet;

// True when the user accepted a read table: its fields and rows are then in pCDS and
// StoredVariantName holds the variant box's text; otherwise pCDS is untouched. SessionVarName
// names the caller's remembered folder in "readtables.ini".
bool ReadTable(TClientDataSet* pCDS, const QString& pFileName, const QString& pIDFieldName,
               const QString& pDopFieldName, const QString& SessionVarName, QString& StoredVariantName);

// ReadTable, then the rows stored in a new table "km_<n>" of the folder (a dBASE table); TableName
// gets the name the caller opens it by (empty when nothing was accepted).
void ReadTableToBDETable(const QString& Folder, const QString& pFileName, const QString& pIDFieldName,
                         const QString& pDopFieldName, const QString& SessionVarName, QString& StoredVariantName,
                         QString& TableName);

// The table import tool's reading of an outside file: ReadTableToBDETable into the folder, the
// table's path given back.
class TReadTableToTemp : public IReadTableToTemp
{
public:
    QString ReadTableToTemp(const QString& TempDir) override;
};

#endif // IMPORT_READTABLE_H
