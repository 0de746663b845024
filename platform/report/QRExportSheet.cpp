// Prepared pages as tables: a workbook (.xlsx or .xls, platform/excel/ExcelWriter.h) and a dBASE
// table, a row for each row of texts and a column for each column of the pages.
#include "core/Exception.h"
#include "platform/excel/ExcelWriter.h"
#include "platform/report/QRExport_p.h"
#include "platform/tables/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace qrexport {

// Lays the whole document out on one sheet: the rows of all pages follow one another through a
// single row counter, in the columns the grid shares between pages. An Exception thrown while the
// workbook is made becomes a false result with its message in Error.
bool WriteWorkbook(const TQRPreparedPages& Pages, const QString& FileName, const QString& Ext, QString* Error)
{
    const Grid g = GridOf(Pages);
    int rowCount = 0;
    for (const PageText& p : g.Pages)
        rowCount += int(p.Rows.size());
    try {
        const std::unique_ptr<TWorkbookWriter> w = CreateWorkbookWriter(FileName, SpreadsheetFormatOfName(Ext));
        // The rows are counted beforehand because the size is checked before the first sheet is
        // added.
        w->CheckSize(rowCount, g.ColumnCount());
        w->AddSheet(QStringLiteral("Лист1"));
        const int bold = w->AddStyle({QString(), true, false});
        const int wrap = w->AddStyle({QString(), false, true});
        const std::vector<double> widths = g.ColumnWidths();
        // Report pixels are divided by 7 for the writer: a 140-pixel column becomes 20 units wide.
        for (size_t c = 0; c < widths.size(); ++c)
            w->SetColumnWidth(int(c), widths[c] / 7.0);
        int row = 0;
        for (const PageText& p : g.Pages)
            for (const Row& r : p.Rows) {
                const QStringList cells = g.RowCells(r);
                for (int c = 0; c < cells.size(); ++c) {
                    if (cells[c].isEmpty())
                        continue;
                    // A cell carries one style and bold is tested first, so a text with line
                    // breaks gets the wrapping style when nothing in its column of that row is
                    // bold.
                    const int style = Grid::ColumnBold(r, c) ? bold : (cells[c].contains(QLatin1Char('\n')) ? wrap : 0);
                    w->WriteText(row, c, cells[c], style);
                }
                ++row;
            }
        w->Close();
    } catch (const Exception& e) {
        return Fail(Error, e.message());
    }
    return true;
}

bool WriteDbf(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    constexpr int MaxFields = 255;
    constexpr int MaxWidth = 254;
    const Grid g = GridOf(Pages);
    if (g.ColumnCount() > MaxFields)
        return Fail(Error, QStringLiteral("Слишком много колонок для таблицы dBASE: %1 (не более %2)").arg(g.ColumnCount()).arg(MaxFields));
    // Pages without texts still give one field of width 1, so the table is never created without
    // fields.
    std::vector<int> widths(size_t(qMax(1, g.ColumnCount())), 1);
    std::vector<QStringList> rows;
    for (const PageText& p : g.Pages)
        for (const Row& r : p.Rows) {
            QStringList cells = g.RowCells(r);
            for (int c = 0; c < cells.size(); ++c) {
                // Breaks are replaced and the text is cut before it is measured, so a text of 300
                // characters counts as 254 and no field grows past MaxWidth.
                cells[c].replace(QLatin1Char('\n'), QLatin1Char(' '));
                cells[c] = cells[c].left(MaxWidth);
                widths[size_t(c)] = qMax(widths[size_t(c)], int(cells[c].size()));
            }
            rows.push_back(std::move(cells));
        }
    // Written beside the target and moved over it when complete.
    const QFileInfo target(FileName);
    // The temporary file lies in the target's directory, which keeps the final rename within one
    // folder: report.dbf is first written as .~report_tmp.dbf.
    const QString tempName = QStringLiteral(".~") + target.completeBaseName() + QStringLiteral("_tmp.dbf");
    const QString temp = QDir(target.absolutePath()).filePath(tempName);
    try {
        TDbf table;
        table.SetFilePath(target.absolutePath());
        table.SetTableName(tempName);
        for (size_t c = 0; c < widths.size(); ++c)
            table.FieldDefs().Add(QStringLiteral("F%1").arg(c + 1), ftString, widths[c]);
        table.CreateTable();
        table.Open();
        for (const QStringList& cells : rows) {
            QVariantList values;
            for (const QString& c : cells)
                values << (c.isEmpty() ? QVariant() : QVariant(c));
            table.AppendRecord(values);
        }
        table.Close();
    } catch (const Exception& e) {
        QFile::remove(temp);
        return Fail(Error, QStringLiteral("Не могу записать файл %1: %2").arg(FileName, e.message()));
    }
    // QFile::rename does not replace an existing file, so the old target has to go first.
    QFile::remove(FileName);
    if (!QFile::rename(temp, FileName)) {
        QFile::remove(temp);
        return Fail(Error, QStringLiteral("Не могу записать файл %1").arg(FileName));
    }
    return true;
}

} // namespace qrexport
