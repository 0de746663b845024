// Reading a foreign table into a dataset: one sheet of a spreadsheet workbook (ReadXLS) or
// delimited text (ReadTXT, ReadTXTList).
//
// Every column becomes a string field of the destination (a memo field once a value reaches the
// destination's longest string: 254 for dBASE and Paradox tables, 8000 for a client dataset, 300
// for others); the destination's earlier fields are dropped. A client dataset is created in
// memory, a table without a file of its own as a temporary "OSTTEMP" table in the local temporary
// folder; other datasets cannot take an import.
//
// ReadXLS reads .xlsx and .xls files (told apart by their contents). UseOLE chooses the rules of
// the spreadsheet program's own reading (whole sheet at once, or cell by cell with
// UseOLDMethodForOLE): they differ from the default in the rows skipped at the start, the texts
// taken from cells and the records made of empty rows. The same readers serve all three.
#ifndef DBKIT_KMDBIMPORT_H
#define DBKIT_KMDBIMPORT_H

#include "core/TStringList.h"
#include "core/kmStringUtilsCodePage.h"
#include "platform/dataset/DataSet.h"

#include <QString>

class IProgress;

// The text taken from a sheet's cells.
enum TXLSFormatCells { xfcDefault, xfcNoFormat, xfcFormat };

// True when the import ran to its end (also at the stop field, or when the sheet is empty: the
// destination then stays closed without fields); False when the user stopped it (CanStop and a
// wait window), the destination keeping the records read so far.
// Errors: "Не найдена страница с именем "X"" for a SheetName that no sheet has; "Количество
// пропускаемых строк должно быть меньше их количества" (UseOLE) when no row is left to read.
// FieldNames: the columns to load by their header text, "," or ";" between them.
bool ReadXLS(TDataSet* Destination, const QString& SourceFileName, bool UseOLE = false,
             bool UseFirstRowAsFieldNames = true, int MissRows = 0, bool UseOLDMethodForOLE = false,
             const QString& MissRowsToString = QString(), const QString& StopField = QString(),
             bool ShowWait = true, IProgress* WaitForm = nullptr, bool CanStop = false,
             TXLSFormatCells UseFormatCells = xfcDefault, const QString& SheetName = QString(),
             const QString& FieldNames = QString());

// Delimiter: a set of characters, or "#" and a character code ("#59" is ";"). FieldNames: the
// first line read holds the column names. Lines containing MissStrings are left out. With NullF a
// line whose column NullFNum (from 0) is empty continues the previous record (each value added
// after a blank). FieldNamesList: the columns to load by their text on the header line.
// True when the destination is open at the end; False with the notice "Таблица пуста" when
// there is no header line. A line read with a quoted field that it does not close is no row:
// "Строка N не прочитана: в поле K не закрыта кавычка" (N from 1 in SourceData), nothing read.
bool ReadTXTList(TDataSet* Destination, const TStrings& SourceData, const QString& Delimiter = QStringLiteral("\t"),
                 bool FieldNames = true, const QString& MissStrings = QString(), ConversionTypes Conversion = ctNone,
                 bool NullF = false, int NullFNum = 1, bool NoCSVAlgoritm = false, int MissRows = 0,
                 const QString& MissRowsToString = QString(), const QString& StopField = QString(),
                 const QString& FieldNamesList = QString());
// The file (surrounding quotes removed; a byte-order mark decides its encoding, else the ANSI
// code page) through ReadTXTList; "Файл не найден" when it does not exist; a line that cannot be
// read is refused with the file's name before ReadTXTList's message.
bool ReadTXT(TDataSet* Destination, const QString& SourceFileName, const QString& Delimiter = QStringLiteral("\t"),
             bool FieldNames = true, const QString& MissStrings = QString(), ConversionTypes Conversion = ctNone,
             bool NullF = false, int NullFNum = 1, bool NoCSVAlgoritm = false, int MissRows = 0,
             const QString& MissRowsToString = QString(), const QString& StopField = QString(),
             const QString& FieldNamesList = QString());

#endif // DBKIT_KMDBIMPORT_H
