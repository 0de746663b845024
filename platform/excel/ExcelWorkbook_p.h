// The readers behind TExcelWorkbook and the builder through which they fill a sheet.
#ifndef PLATFORM_EXCEL_EXCELWORKBOOK_P_H
#define PLATFORM_EXCEL_EXCELWORKBOOK_P_H

#include "platform/excel/ExcelWorkbook.h"

#include <QStringList>
#include <algorithm>
#include <memory>
#include <vector>

class TExcelWorkbook::TImpl
{
public:
    virtual ~TImpl() = default;
    QStringList SheetNames;
    int ActiveSheet = 0;
    virtual void ReadSheet(int index, TExcelSheet& sheet) = 0;
};

// Throws the readers' Exception for a file that is damaged or no workbook, saying what is wrong.
[[noreturn]] void Damaged(const QString& file, const QString& what);

// Office Open XML workbooks; throws Exception for damaged ones.
std::unique_ptr<TExcelWorkbook::TImpl> OpenXlsxWorkbook(const QString& fileName);
// Binary workbooks through our reader program (ostprice-xls-reader), run in a child process under
// these limits. The program is found beside the application's executable, or where the environment
// variable OST_XLS_READER names it. Throws Exception for a file it refuses.
constexpr int XlsReaderTimeLimitMs = 60000;
constexpr unsigned long XlsReaderMemoryLimit = 2ul << 30;
std::unique_ptr<TExcelWorkbook::TImpl> OpenXlsWorkbook(const QString& fileName, int timeLimitMs = XlsReaderTimeLimitMs);
// The same from the reader's whole output (xlsreader/XlsBiffReader.h run in this process).
std::unique_ptr<TExcelWorkbook::TImpl> XlsWorkbookFromFrames(const QString& fileName, QByteArrayView frames);

class TExcelSheetBuilder
{
public:
    TExcelSheetBuilder(TExcelSheet& sheet, const QString& name, bool date1904,
                       std::shared_ptr<const std::vector<QString>> shared = nullptr);
    // Format 0 is "General"; the codes given here follow it from index 1 on, unless the list
    // starts the numbering itself (SetFormats).
    void SetFormats(const std::vector<QString>& codes);
    int AddFormat(const QString& code);
    // Room for the cells a sheet declares, at most a million: the declaration is the file's word.
    void Reserve(qint64 cells)
    {
        const size_t n = size_t(std::clamp<qint64>(cells, 0, 1 << 20));
        m_sheet.m_cells.reserve(n);
        m_cellRows.reserve(n);
    }

    void AddNumber(int row, int col, double value, int format);
    void AddBoolean(int row, int col, bool value, int format);
    void AddShared(int row, int col, qint64 index, int format);
    void AddText(int row, int col, const QString& text, int format, TExcelCellKind kind = TExcelCellKind::String);
    void AddEmpty(int row, int col, int format);
    void AddMerged(int firstRow, int firstCol, int lastRow, int lastCol);
    // Orders the cells and builds the rows.
    void Finish();

private:
    TExcelSheet::TCell& Add(int row, int col, int format, TExcelCellKind kind);
    TExcelSheet& m_sheet;
    std::vector<qint32> m_cellRows;
    qint64 m_sharedCount = 0;
    bool m_ordered = true;
    int m_lastRow = -1;
    int m_lastCol = -1;
};

#endif // PLATFORM_EXCEL_EXCELWORKBOOK_P_H
