// What the writers of QRExport*.cpp share: the texts of prepared pages in rows and columns, and
// whole files written at once.
#ifndef PLATFORM_REPORT_QREXPORT_P_H
#define PLATFORM_REPORT_QREXPORT_P_H

#include "platform/report/QRPages.h"

#include <QByteArray>
#include <QString>
#include <functional>
#include <utility>
#include <vector>

namespace qrexport {

struct Cell
{
    QRectF Rect;
    QString Text;
    QFont Font;
    int Flags = 0;
    int Column = 0;  // in Grid::ColumnLefts
};

struct Row
{
    double Top = 0;
    std::vector<Cell> Cells;  // left to right
};

struct PageText
{
    QSizeF Size;
    std::vector<Row> Rows;  // top to bottom
};

// The texts of every page in rows (items whose tops are within a few pixels share a row) and in
// columns shared by all pages (lefts within a few pixels share a column).
struct Grid
{
    std::vector<PageText> Pages;
    std::vector<double> ColumnLefts;
    int ColumnCount() const { return int(ColumnLefts.size()); }
    // A row's texts by column ("" where none); two texts in one column are joined by a blank.
    QStringList RowCells(const Row& R) const;
    // Whether a text of the row in the column is bold.
    static bool ColumnBold(const Row& R, int Column);
    // Widths of the columns in report pixels (the last one up to the widest page's right edge).
    std::vector<double> ColumnWidths() const;
};

Grid GridOf(const TQRPreparedPages& Pages);

// Documents place a row's texts by tab stops: a text away from the page's left edge is reached by
// a tab; Stop gives the markup of the stop at a left position (report pixels).
inline bool TabbedCell(const Cell& C) { return C.Rect.left() > 1; }
QString RowTabStops(const Row& R, const std::function<QString(double Left)>& Stop);

// Writes Data to FileName whole (an existing file is replaced only when all is written).
bool WriteWholeFile(const QString& FileName, const QByteArray& Data, QString* Error);
// A zip archive of the entries in their order; the first one stored uncompressed (the
// "mimetype" of OpenDocument files).
bool WriteZip(const QString& FileName, const std::vector<std::pair<QString, QByteArray>>& Entries, QString* Error,
              bool FirstStored = false);
// Text for XML element content and attribute values; characters XML 1.0 cannot hold are dropped.
QString XmlText(const QString& Text);
bool Fail(QString* Error, const QString& Message);

// Writers by family; each returns false with the reason in Error.
bool WriteTxt(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WriteCsv(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WriteHtml(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WriteXmlSheet(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WriteRtf(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WriteZpl(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WriteOdt(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WriteOds(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WriteDocx(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WritePptx(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
// A workbook of the format that Ext names (.xlsx, or .xls for "XLS" and "BIFF").
bool WriteWorkbook(const TQRPreparedPages& Pages, const QString& FileName, const QString& Ext, QString* Error);
bool WriteDbf(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
// PNG, BMP, JPEG: one file per page (see QRExport.h); TIFF and GIF: every page in one file.
bool WritePageImages(const TQRPreparedPages& Pages, const QString& FileName, const char* Format, QString* Error);
bool WriteTiff(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WriteGif(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WriteSvg(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
// EMF: one file per page, as the pictures of one page each.
bool WriteEmf(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);
bool WritePostScript(const TQRPreparedPages& Pages, const QString& FileName, QString* Error);

} // namespace qrexport

#endif // PLATFORM_REPORT_QREXPORT_P_H
