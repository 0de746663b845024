// The table-file reader: one table file (delimited text, a workbook, a dBASE or Paradox table, an
// ASCII table, a client-dataset file in its XML or .cds form) read into a client dataset without
// a window, by explicit options or by a stored reading variant (import/TableFileVariant.h).
//
// The source is never opened: every reading works on a private copy (TTableFileCopy), which the
// code-page correction and the table locks touch instead. The drivers keep the indexes that the
// variants store; the ones named after Windows components are served by our own readers:
// 1 to 4 the tables of platform/tables (Paradox, dBASE, FoxPro, ASCII), 6 and 10 our dBASE
// reader, 7 the workbook reader, 8 and 9 the workbook reader with the spreadsheet program's rules
// of reading (whole sheet, and cell by cell).
#ifndef IMPORT_READTABLEFROMPARAMS_H
#define IMPORT_READTABLEFROMPARAMS_H

#include "scripting/modules/FsFuncUnitDB.h"

#include <QStringList>
#include <QtGlobal>

class TClientDataSet;

namespace TableFileDrivers {
enum : int {
    Universal = 0,
    ParadoxBDE = 1,
    DBaseBDE = 2,
    FoxProBDE = 3,
    AsciiBDE = 4,
    Text = 5,
    DBaseADO = 6,
    XlsBuiltIn = 7,
    XlsOle = 8,
    XlsOleRows = 9,
    DBaseBuiltIn = 10,
};
// The captions, by index.
const QStringList& Captions();
// The table drivers of the local table engine (1 to 4).
inline bool IsEngineDriver(int Driver) { return Driver >= ParadoxBDE && Driver <= AsciiBDE; }
// The drivers that read through a table object (1 to 4, 6, 10).
inline bool IsTableDriver(int Driver) { return IsEngineDriver(Driver) || Driver == DBaseADO || Driver == DBaseBuiltIn; }
// The drivers whose copy gets the DBF code-page correction (2, 3, 6, 10).
inline bool IsDbfDriver(int Driver)
{
    return Driver == DBaseBDE || Driver == FoxProBDE || Driver == DBaseADO || Driver == DBaseBuiltIn;
}
inline bool IsXlsDriver(int Driver) { return Driver == XlsBuiltIn || Driver == XlsOle || Driver == XlsOleRows; }
} // namespace TableFileDrivers

// The DBF code-page corrections: captions by index 0..4 and the header byte each writes (0: none).
const QStringList& DbfCodePageCaptions();
quint8 DbfCodePageByte(int DecodeDBF);

// True when the destination is open after the reading. Raises "Файл X не найден" for a missing
// file, "Не могу проинициализировать BDE" when the table engine cannot be used, and the readers'
// own errors; the temporary folder is removed and the destination's controls enabled in every case.
bool ReadTableFromParams(TClientDataSet* pCDS, const TReadTableOptions& Options);

// Driver 0 resolved by the file's kind: 3 for a .DBF file, 7 for .XLS and .XLSX; others unchanged.
int ResolveTableDriver(int Driver, const QString& FileName);

#endif // IMPORT_READTABLEFROMPARAMS_H
