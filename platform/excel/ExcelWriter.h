// Writing spreadsheet workbooks: the one place where the program chooses, by a file's name, what
// it writes, and the writers of the two workbook formats behind one interface: Office Open XML
// (.xlsx, through libxlsxwriter) and the binary format of Excel 97 to 2003 (.xls: BIFF8 in an OLE
// compound file, our own writer).
//
// A writer takes the sheets one after another and, within a sheet, the rows in ascending order;
// Close writes the file beside its target and moves it over the target only when it is complete,
// so that a failure leaves an existing file as it was.
#ifndef PLATFORM_EXCEL_EXCELWRITER_H
#define PLATFORM_EXCEL_EXCELWRITER_H

#include <QString>
#include <memory>

enum class TSpreadsheetFormat { Unknown, Xlsx, Xls, Text };

// By the name's extension, compared without case (a bare extension or the report engine's format
// name will do): ".xlsx" Xlsx; ".xls" and "BIFF" Xls; ".csv" and ".txt" Text; anything else,
// also no extension, Unknown.
TSpreadsheetFormat SpreadsheetFormatOfName(const QString& NameOrExt);

class TWorkbookWriter
{
public:
    // A cell style; the default style is number 0.
    struct TStyle
    {
        QString NumberFormat;   // a format code ("0.00", "dd/mm/yyyy", "@"); empty: General
        bool Bold = false;
        bool Wrap = false;
    };

    virtual ~TWorkbookWriter() = default;
    virtual TSpreadsheetFormat Format() const = 0;
    // The largest sheet of the format (rows and columns) and the longest text of a cell.
    virtual int MaxRows() const = 0;
    virtual int MaxColumns() const = 0;
    static constexpr int MaxText = 32767;

    // Throws, saying what the format holds, when a sheet of that many rows and columns does not
    // fit it.
    void CheckSize(qint64 Rows, qint64 Columns) const;

    virtual int AddStyle(const TStyle& Style) = 0;
    // Throws for a name that a sheet cannot have (empty, longer than 31 characters, one of
    // []:*?/\ in it, or the name of another sheet).
    virtual void AddSheet(const QString& Name) = 0;
    // Of the sheet added last; the width in characters.
    virtual void SetColumnWidth(int Col, double Width) = 0;
    // The rows above Rows stay in view.
    virtual void FreezeRows(int Rows) = 0;
    // Rows and columns count from 0; a text longer than MaxText is cut. Throws for a cell outside
    // the format's sheet.
    virtual void WriteNumber(int Row, int Col, double Value, int Style = 0) = 0;
    virtual void WriteText(int Row, int Col, const QString& Text, int Style = 0) = 0;
    virtual void WriteBoolean(int Row, int Col, bool Value, int Style = 0) = 0;
    // Writes the file; the writer is done with.
    virtual void Close() = 0;

protected:
    void CheckCell(int Row, int Col) const;
};

// A writer of FileName in that format; throws, naming the file, for Unknown and Text (no workbook
// format) and when the file cannot be created.
std::unique_ptr<TWorkbookWriter> CreateWorkbookWriter(const QString& FileName, TSpreadsheetFormat Format);
// By the name (SpreadsheetFormatOfName).
std::unique_ptr<TWorkbookWriter> CreateWorkbookWriter(const QString& FileName);

#endif // PLATFORM_EXCEL_EXCELWRITER_H
