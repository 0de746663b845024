// Reading spreadsheet workbooks: Office Open XML (.xlsx, read by our own reader over libzip) and
// the binary format of Excel 97 to 2003 and older (.xls: BIFF8, BIFF5 and BIFF2 to 4, read by our
// own reader in a process of its own, xlsreader/). The kind is told by the file's contents, not by
// its name. A binary workbook that our reader refuses (one protected by a password ...) is
// converted by LibreOffice, where it is installed, and read as .xlsx: the last resort, slow.
//
// A sheet keeps its cells in memory, row by row, compactly (a price list of 100,000 rows is read
// in one pass over the sheet's XML). Rows and columns are 0-based here. A cell holds a number
// (dates and times are numbers with a date format), a text, a Boolean, an error text, or nothing
// (a cell with only a format). A merged area gives its value in its first cell only; the other
// cells of the area are empty, as the spreadsheet program keeps them.
//
// The text of a cell: ValueText is the value as a string (a number in the shortest form with the
// workstation's decimal separator, a Boolean as "True"/"False", a date as its serial number);
// DisplayText is the value shown with the cell's number format. A formula's cell holds the value
// the spreadsheet program last computed for it.
#ifndef PLATFORM_EXCEL_EXCELWORKBOOK_H
#define PLATFORM_EXCEL_EXCELWORKBOOK_H

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <vector>

enum class TExcelCellKind : quint8 { Empty, Number, String, Boolean, Error };

class TExcelSheet
{
public:
    // One stored cell.
    struct TCell
    {
        union {
            double Number;   // Number; Boolean as 0 or 1
            qint64 Str;      // String, Error: index into the texts
        };
        quint32 Col = 0;
        quint16 Format = 0;  // index into the sheet's formats
        TExcelCellKind Kind = TExcelCellKind::Empty;
        TCell() : Number(0) {}
    };

    const QString& Name() const { return m_name; }
    // Rows and columns up to the last cell present (a formatted empty cell counts).
    int RowCount() const { return int(m_rows.size()); }
    int ColCount() const { return m_colCount; }

    // nullptr when the cell is not stored.
    const TCell* Cell(int row, int col) const;
    // The cells stored in a row, in column order.
    const TCell* RowBegin(int row) const { return m_cells.data() + m_rows[size_t(row)].first; }
    const TCell* RowEnd(int row) const { return m_cells.data() + m_rows[size_t(row)].first + m_rows[size_t(row)].count; }

    TExcelCellKind Kind(int row, int col) const;
    // A cell with no value or an empty text.
    bool IsEmpty(int row, int col) const;
    bool IsEmpty(const TCell* cell) const;
    QString ValueText(int row, int col) const;
    QString ValueText(const TCell* cell) const;
    QString DisplayText(int row, int col) const;
    QString DisplayText(const TCell* cell) const;
    // The value as a Variant: double, QString, bool; a date-formatted number as a QDateTime when
    // AsDate; an invalid QVariant for an empty cell.
    QVariant Value(int row, int col, bool AsDate = false) const;
    QVariant Value(const TCell* cell, bool AsDate = false) const;
    // The cell's number format code ("General" when none).
    QString FormatCode(const TCell* cell) const;
    bool IsDateCell(const TCell* cell) const;
    bool Date1904() const { return m_date1904; }

    // Merged areas, in the order the file gives them.
    struct TArea
    {
        int FirstRow, FirstCol, LastRow, LastCol;
        bool operator==(const TArea&) const = default;
    };
    const std::vector<TArea>& MergedAreas() const { return m_merged; }

private:
    friend class TExcelSheetBuilder;
    struct TRowSpan { qint64 first = 0; qint32 count = 0; };
    struct TFormat { QString Code; bool IsDate = false; bool IsGeneral = true; };

    QString m_name;
    std::vector<TRowSpan> m_rows;
    std::vector<TCell> m_cells;
    std::shared_ptr<const std::vector<QString>> m_shared;   // the workbook's shared texts
    std::vector<QString> m_texts;                          // texts of this sheet's own cells
    std::vector<TFormat> m_formats;
    std::vector<TArea> m_merged;
    int m_colCount = 0;
    bool m_date1904 = false;

    const QString& Text(qint64 index) const;
};

// Whether a binary workbook that our reader refuses goes to LibreOffice (on by default); returns
// the setting it replaces. Readers of untrusted files in bulk (the fuzz targets) turn it off.
bool SetExcelOfficeFallback(bool On);

class TExcelWorkbook
{
public:
    TExcelWorkbook();
    ~TExcelWorkbook();
    TExcelWorkbook(const TExcelWorkbook&) = delete;
    TExcelWorkbook& operator=(const TExcelWorkbook&) = delete;

    // Throws Exception: a missing file, a file that is no workbook, a damaged workbook.
    void Open(const QString& fileName);
    const QString& FileName() const { return m_fileName; }
    int SheetCount() const { return int(m_sheetNames.size()); }
    const QStringList& SheetNames() const { return m_sheetNames; }
    // The sheet that was active when the workbook was saved.
    int ActiveSheet() const { return m_activeSheet; }
    // -1 when no sheet has exactly that name.
    int IndexOfSheet(const QString& name) const;
    // Reads the sheet on first use.
    const TExcelSheet& Sheet(int index);

    class TImpl;

private:
    std::unique_ptr<TImpl> m_impl;
    QString m_fileName;
    QStringList m_sheetNames;
    int m_activeSheet = 0;
    std::vector<std::unique_ptr<TExcelSheet>> m_sheets;
};

#endif // PLATFORM_EXCEL_EXCELWORKBOOK_H
