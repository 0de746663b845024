// Export of any dataset: delimited text (to a file, a stream or a string), an Excel workbook and
// a two-dimensional array.
//
// Field lists: one entry per output column, "FIELD=Заголовок" or a bare field name; an entry that
// names no field of the dataset is written as a constant column. The "...1" variants take the list
// as one text with ";" or "," between entries.
//
// Text: CRLF lines in the system's code page (1251), TAB between columns unless another delimiter
// is given (";" for ".csv" files), a header line first; a value holding the delimiter or a quote is
// quoted, carriage returns, line feeds and TABs become blanks, an empty text is "", a null nothing.
#ifndef DBKIT_KMDBEXPORT_H
#define DBKIT_KMDBEXPORT_H

#include "core/TStringList.h"
#include "platform/dataset/DataSet.h"

#include <QIODevice>
#include <QString>
#include <QVariant>

class IProgress;

// Field part (Caption false) or header part (Caption true) of a field-list entry.
QString FieldListItemPart(const QString& Item, bool Caption);
// False Boolean, numeric 0, date-time 0 or empty text of a non-null field.
bool IsFieldEmptyOrZero(const TField* Field);
// Quotes doubled; the whole text quoted when it holds a quote or the delimiter.
QString QuoteCSVValue(const QString& Value, const QString& Delimiter);

// Progress (WF) only with ShowDialog. The records are the dataset's visible ones in its order;
// the cursor does not move.
void WriteDatasetAsText(QIODevice& Stream, TDataSet* Dataset, const TStrings* Fields = nullptr,
                        IProgress* WF = nullptr, bool ShowDialog = false, const QString& Delimiter = QString(),
                        bool p0AsNull = false);
void SaveDatasetToTxt(const QString& FileName, TDataSet* Dataset, const TStrings* Fields = nullptr,
                      bool p0AsNull = false, const QString& Delimiter = QString(), bool ShowDialog = false,
                      IProgress* WF = nullptr);
void SaveDatasetToTxt1(const QString& FileName, TDataSet* Dataset, const QString& Fields,
                       bool p0AsNull = false, const QString& Delimiter = QString(), bool ShowDialog = false,
                       IProgress* WF = nullptr);
QString SaveDatasetToString(TDataSet* Dataset, const TStrings* Fields = nullptr, bool p0AsNull = true,
                            const QString& Delimiter = QString(), bool ShowDialog = false, IProgress* WF = nullptr);
QString SaveDatasetToString1(TDataSet* Dataset, const QString& Fields, bool p0AsNull = true,
                             const QString& Delimiter = QString(), bool ShowDialog = false, IProgress* WF = nullptr);

// One sheet: bold frozen header row, a row per record, number formats by field type, widths
// fitted. The name chooses the format (SpreadsheetFormatOfName, platform/excel/ExcelWriter.h):
// ".xlsx" an Office Open XML workbook, ".xls" an Excel 97-2003 workbook (at most 65,535 records),
// ".csv" and ".txt" delimited text; any other name is refused. UseOle (spreadsheet automation)
// and UseOldNativeMethod take the same path. ShowResult opens the file with its application.
void SaveDatasetToExcel(const QString& FileName, TDataSet* Dataset, const TStrings* Fields = nullptr,
                        IProgress* WF = nullptr, bool ShowResult = false, bool p0asNULL = false,
                        bool UseOle = false, bool UseOldNativeMethod = false);
void SaveDatasetToExcel1(const QString& FileName, TDataSet* Dataset, const QString& Fields,
                         IProgress* WF = nullptr, bool ShowResult = false, bool p0asNULL = false,
                         bool UseOle = false, bool UseOldNativeMethod = false);

// The values (nulls stay null) as a list of columns of values (ColumnsFirst) or of records;
// an invalid QVariant when there are no records. Fields: names separated by ";".
QVariant ReadDataSetToArray(TDataSet* SourceDataset, bool ColumnsFirst = true, const QString& Fields = QString());

#endif // DBKIT_KMDBEXPORT_H
