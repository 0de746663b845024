// Prepared pages as tables: an .xlsx workbook (libxlsxwriter) and a dBASE table, a row for each
// row of texts and a column for each column of the pages.
#include "core/Exception.h"
#include "platform/report/QRExport_p.h"
#include "platform/tables/Table.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <xlsxwriter.h>

namespace qrexport {

bool WriteXlsx(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    constexpr int MaxRows = 1048576;
    const Grid g = GridOf(Pages);
    int rowCount = 0;
    for (const PageText& p : g.Pages)
        rowCount += int(p.Rows.size());
    if (rowCount > MaxRows)
        return Fail(Error, QStringLiteral("Слишком много строк для листа Excel: %1 (не более %2)").arg(rowCount).arg(MaxRows));
    if (g.ColumnCount() > 16384)
        return Fail(Error, QStringLiteral("Слишком много колонок для листа Excel: %1").arg(g.ColumnCount()));

    // Written beside the target and moved over it when complete.
    const QFileInfo target(FileName);
    const QString temp = QDir(target.absolutePath()).filePath(QStringLiteral(".~") + target.fileName() + QStringLiteral(".tmp"));
    QFile::remove(temp);
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    const QByteArray tmpDir = QDir::tempPath().toUtf8();
    options.tmpdir = const_cast<char*>(tmpDir.constData());
    lxw_workbook* wb = workbook_new_opt(temp.toUtf8().constData(), &options);
    if (!wb)
        return Fail(Error, QStringLiteral("Не могу создать файл %1").arg(FileName));
    lxw_worksheet* ws = workbook_add_worksheet(wb, QStringLiteral("Лист1").toUtf8().constData());
    lxw_format* bold = workbook_add_format(wb);
    format_set_bold(bold);
    lxw_format* wrap = workbook_add_format(wb);
    format_set_text_wrap(wrap);
    const std::vector<double> widths = g.ColumnWidths();
    for (size_t c = 0; c < widths.size(); ++c)
        worksheet_set_column(ws, lxw_col_t(c), lxw_col_t(c), widths[c] / 7.0, nullptr);
    lxw_error result = LXW_NO_ERROR;
    int row = 0;
    for (const PageText& p : g.Pages)
        for (const Row& r : p.Rows) {
            const QStringList cells = g.RowCells(r);
            for (int c = 0; c < cells.size() && result == LXW_NO_ERROR; ++c) {
                if (cells[c].isEmpty())
                    continue;
                const bool isBold = Grid::ColumnBold(r, c);
                lxw_format* fmt = isBold ? bold : (cells[c].contains(QLatin1Char('\n')) ? wrap : nullptr);
                result = worksheet_write_string(ws, lxw_row_t(row), lxw_col_t(c), cells[c].toUtf8().constData(), fmt);
            }
            ++row;
        }
    const lxw_error closed = workbook_close(wb);
    if (result == LXW_NO_ERROR)
        result = closed;
    if (result != LXW_NO_ERROR) {
        QFile::remove(temp);
        return Fail(Error, QStringLiteral("Не могу записать файл %1: %2").arg(FileName, QString::fromUtf8(lxw_strerror(result))));
    }
    QFile::remove(FileName);
    if (!QFile::rename(temp, FileName)) {
        QFile::remove(temp);
        return Fail(Error, QStringLiteral("Не могу записать файл %1").arg(FileName));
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
    std::vector<int> widths(size_t(qMax(1, g.ColumnCount())), 1);
    std::vector<QStringList> rows;
    for (const PageText& p : g.Pages)
        for (const Row& r : p.Rows) {
            QStringList cells = g.RowCells(r);
            for (int c = 0; c < cells.size(); ++c) {
                cells[c].replace(QLatin1Char('\n'), QLatin1Char(' '));
                cells[c] = cells[c].left(MaxWidth);
                widths[size_t(c)] = qMax(widths[size_t(c)], int(cells[c].size()));
            }
            rows.push_back(std::move(cells));
        }
    // Written beside the target and moved over it when complete.
    const QFileInfo target(FileName);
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
    QFile::remove(FileName);
    if (!QFile::rename(temp, FileName)) {
        QFile::remove(temp);
        return Fail(Error, QStringLiteral("Не могу записать файл %1").arg(FileName));
    }
    return true;
}

} // namespace qrexport
