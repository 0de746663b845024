// Prepared pages as texts in rows and columns: TXT, CSV, HTML, the XML spreadsheet, RTF; ZPL
// places texts, lines and pictures at their positions.
#include "core/kmStringUtilsCodePage.h"
#include "platform/report/QRExport_p.h"

#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace qrexport {

namespace {

constexpr double RowTolerance = 3;     // report pixels between tops of one row
constexpr double ColumnTolerance = 4;  // between lefts of one column

// Rich text is read as HTML and reduced to its characters, with paragraphs separated by line
// breaks; a plain item's text is passed on as it stands.
QString ItemPlainText(const TQRPageItem& Item)
{
    if (Item.ItemKind == TQRPageItem::TextKind)
        return Item.Text;
    QTextDocument doc;
    doc.setHtml(Item.Text);
    return doc.toPlainText();
}

// Line breaks of a cell's text as blanks.
QString OneLine(QString Text)
{
    // The pair has to be replaced before its halves, or a Windows line break would leave two
    // blanks instead of one.
    Text.replace(QLatin1String("\r\n"), QLatin1String(" "));
    Text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    Text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return Text;
}

// Quotes a value when it holds the separator or a quote, doubling the quotes inside: 5" pipe
// becomes "5"" pipe". Line breaks are not tested because WriteCsv passes each value through
// OneLine first.
QString QuoteCsv(const QString& Value)
{
    if (!Value.contains(QLatin1Char(';')) && !Value.contains(QLatin1Char('"')))
        return Value;
    QString quoted = Value;
    quoted.replace(QLatin1String("\""), QLatin1String("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

} // namespace

// Works in two passes. The first gathers each page's texts into rows and notes the left of every
// text; the second gives each text its column, which can't be known earlier because the columns
// come from the lefts of all pages together.
Grid GridOf(const TQRPreparedPages& Pages)
{
    Grid g;
    std::vector<double> lefts;
    g.Pages.reserve(size_t(Pages.Count()));
    for (int p = 0; p < Pages.Count(); ++p) {
        const TQRPreparedPage& page = Pages.Page(p);
        PageText pt;
        pt.Size = page.Size;
        std::vector<Cell> cells;
        for (const TQRPageItem& item : page.Items) {
            if (item.ItemKind != TQRPageItem::TextKind && item.ItemKind != TQRPageItem::RichTextKind)
                continue;
            QString text = ItemPlainText(item);
            // Blank items are dropped before their positions are noted, so they open neither a row
            // nor a column.
            if (text.trimmed().isEmpty())
                continue;
            // The column stays 0 until the second pass. The rectangle is normalized so that left
            // and top are its smaller edges even when the item was drawn backwards.
            cells.push_back({item.Rect.normalized(), std::move(text), item.Font, item.Flags, 0});
        }
        std::stable_sort(cells.begin(), cells.end(), [](const Cell& a, const Cell& b) {
            return a.Rect.top() < b.Rect.top();
        });
        for (Cell& c : cells) {
            // The distance is measured from the row's first text, not from the previous one, so a
            // row can't creep down the page: tops 10, 12 and 13 share a row, while 14 is more than
            // 3 away from 10 and opens the next.
            if (pt.Rows.empty() || c.Rect.top() - pt.Rows.back().Top > RowTolerance)
                pt.Rows.push_back({c.Rect.top(), {}});
            lefts.push_back(c.Rect.left());
            pt.Rows.back().Cells.push_back(std::move(c));
        }
        // Sorting by top left the texts of a row in no particular horizontal order. RowCells joins
        // texts, and the TXT and RTF writers place them, in the order set here.
        for (Row& r : pt.Rows)
            std::stable_sort(r.Cells.begin(), r.Cells.end(), [](const Cell& a, const Cell& b) {
                return a.Rect.left() < b.Rect.left();
            });
        g.Pages.push_back(std::move(pt));
    }
    // With the lefts sorted, a column starts at the first left that lies more than the tolerance
    // beyond the previous column's start: 50, 53, 54 and 60 give columns at 50 and 60.
    std::sort(lefts.begin(), lefts.end());
    for (double l : lefts)
        if (g.ColumnLefts.empty() || l - g.ColumnLefts.back() > ColumnTolerance)
            g.ColumnLefts.push_back(l);
    for (PageText& pt : g.Pages)
        for (Row& r : pt.Rows)
            for (Cell& c : r.Cells) {
                // Finds the last column that starts no further right than the text's left plus the
                // tolerance. With columns at 50 and 60, a left of 54 is looked up as 58; the
                // search stops at index 1, and one less gives column 0.
                const auto it = std::upper_bound(g.ColumnLefts.begin(), g.ColumnLefts.end(),
                                                 c.Rect.left() + ColumnTolerance);
                c.Column = qMax(0, int(it - g.ColumnLefts.begin()) - 1);
            }
    return g;
}

// The list has one entry for each column of the grid, so its indexes match ColumnWidths and
// ColumnBold. The row must come from this same grid, since the column numbers of its cells are
// used as indexes unchecked.
QStringList Grid::RowCells(const Row& R) const
{
    QStringList cells;
    for (int i = 0; i < ColumnCount(); ++i)
        cells << QString();
    for (const Cell& c : R.Cells) {
        QString& slot = cells[c.Column];
        slot = slot.isEmpty() ? c.Text : slot + QLatin1Char(' ') + c.Text;
    }
    return cells;
}

// One bold text is enough: where several texts were joined in a column, the whole cell counts as
// bold.
bool Grid::ColumnBold(const Row& R, int Column)
{
    for (const Cell& c : R.Cells)
        if (c.Column == Column && c.Font.bold())
            return true;
    return false;
}

// Uses the same TabbedCell test as the code that writes the tabs, so a row gets as many stops as
// tabs; a different test on either side would shift the texts that follow.
QString RowTabStops(const Row& R, const std::function<QString(double Left)>& Stop)
{
    QString tabs;
    for (const Cell& c : R.Cells)
        if (TabbedCell(c))
            tabs += Stop(c.Rect.left());
    return tabs;
}

// A column reaches to the left of the next one, but is at least 20 pixels wide. Lefts of 50, 60
// and 200 on a page 794 wide give 20, 140 and 594. The space before the first column belongs to no
// column.
std::vector<double> Grid::ColumnWidths() const
{
    double right = 0;
    for (const PageText& p : Pages)
        right = qMax(right, p.Size.width());
    std::vector<double> widths;
    for (size_t i = 0; i < ColumnLefts.size(); ++i) {
        const double next = i + 1 < ColumnLefts.size() ? ColumnLefts[i + 1] : right;
        widths.push_back(qMax(20.0, next - ColumnLefts[i]));
    }
    return widths;
}

// Places texts by their own lefts rather than by grid columns, padding with blanks to imitate the
// page in a fixed-width font. Pages are separated by a form feed, with none before the first.
bool WriteTxt(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    constexpr double CharWidth = 7.2;  // report pixels per character position
    const Grid g = GridOf(Pages);
    QString out;
    for (size_t p = 0; p < g.Pages.size(); ++p) {
        if (p > 0)
            out += QLatin1Char('\f');
        for (const Row& r : g.Pages[p].Rows) {
            QString line;
            for (const Cell& c : r.Cells) {
                // A left of 72 pixels asks for position 10: a line of 4 characters gets 6 blanks,
                // while one that already reaches position 10 gets a single blank, so neighbouring
                // texts never run together.
                const int at = qMax(0, int(std::lround(c.Rect.left() / CharWidth)));
                if (line.size() < at)
                    line += QString(at - line.size(), QLatin1Char(' '));
                else if (!line.isEmpty())
                    line += QLatin1Char(' ');
                line += OneLine(c.Text);
            }
            out += line + QLatin1String("\r\n");
        }
    }
    return WriteWholeFile(FileName, StringToAnsi(out), Error);
}

// Each row has the same number of separators, empty columns included: with three columns, a row
// whose only text is b in the second is written as ;b; and stays aligned with the others.
bool WriteCsv(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    const Grid g = GridOf(Pages);
    QString out;
    for (const PageText& p : g.Pages)
        for (const Row& r : p.Rows) {
            QStringList cells = g.RowCells(r);
            for (QString& c : cells)
                c = QuoteCsv(OneLine(c));
            out += cells.join(QLatin1Char(';')) + QLatin1String("\r\n");
        }
    return WriteWholeFile(FileName, StringToAnsi(out), Error);
}

// Each page is a table of its own, but all repeat the same column widths, so columns line up from
// page to page. Tables after the first ask for a page break when printed.
bool WriteHtml(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    const Grid g = GridOf(Pages);
    const std::vector<double> widths = g.ColumnWidths();
    QString out = QStringLiteral("<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n"
                                 "<style>table{border-collapse:collapse;table-layout:fixed}"
                                 "td{padding:0 2px;vertical-align:top;font-family:Arial,sans-serif}</style>\n"
                                 "</head>\n<body>\n");
    for (size_t p = 0; p < g.Pages.size(); ++p) {
        out += p > 0 ? QStringLiteral("<table style=\"page-break-before:always\">\n") : QStringLiteral("<table>\n");
        out += QLatin1String("<colgroup>");
        for (double w : widths)
            out += QStringLiteral("<col style=\"width:%1px\">").arg(qRound(w));
        out += QLatin1String("</colgroup>\n");
        for (const Row& r : g.Pages[p].Rows) {
            const QStringList cells = g.RowCells(r);
            out += QLatin1String("<tr>");
            for (int c = 0; c < cells.size(); ++c) {
                const bool bold = Grid::ColumnBold(r, c);
                // The text is escaped before the break tags go in; the other way round, the tags
                // would be escaped as well and show up as text.
                QString text = XmlText(cells[c]);
                text.replace(QLatin1Char('\n'), QLatin1String("<br>"));
                out += bold ? QStringLiteral("<td><b>%1</b></td>").arg(text) : QStringLiteral("<td>%1</td>").arg(text);
            }
            out += QLatin1String("</tr>\n");
        }
        out += QLatin1String("</table>\n");
    }
    out += QLatin1String("</body>\n</html>\n");
    return WriteWholeFile(FileName, out.toUtf8(), Error);
}

// All pages go to one worksheet, row after row, without a mark where a page ends.
bool WriteXmlSheet(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    const Grid g = GridOf(Pages);
    QString out = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<?mso-application progid=\"Excel.Sheet\"?>\n"
        "<Workbook xmlns=\"urn:schemas-microsoft-com:office:spreadsheet\" "
        "xmlns:o=\"urn:schemas-microsoft-com:office:office\" xmlns:x=\"urn:schemas-microsoft-com:office:excel\" "
        "xmlns:ss=\"urn:schemas-microsoft-com:office:spreadsheet\">\n"
        "<Styles><Style ss:ID=\"b\"><Font ss:Bold=\"1\"/></Style></Styles>\n"
        "<Worksheet ss:Name=\"Лист1\">\n<Table>\n");
    // Pixels at 96 to the inch become points at 72 to the inch: 100 pixels are written as 75.00.
    for (double w : g.ColumnWidths())
        out += QStringLiteral("<Column ss:Width=\"%1\"/>\n").arg(w * 0.75, 0, 'f', 2);
    for (const PageText& p : g.Pages)
        for (const Row& r : p.Rows) {
            const QStringList cells = g.RowCells(r);
            out += QLatin1String("<Row>");
            for (int c = 0; c < cells.size(); ++c) {
                // Empty cells are left out, which is why each written cell names its column,
                // counted from 1: a text in grid column 2 gets index 3.
                if (cells[c].isEmpty())
                    continue;
                const bool bold = Grid::ColumnBold(r, c);
                // The style and the text are filled in by one call, so a percent sign with a digit
                // inside the cell's text is not taken for a placeholder.
                out += QStringLiteral("<Cell ss:Index=\"%1\"%2><Data ss:Type=\"String\">%3</Data></Cell>")
                           .arg(c + 1)
                           .arg(bold ? QStringLiteral(" ss:StyleID=\"b\"") : QString(), XmlText(cells[c]));
            }
            out += QLatin1String("</Row>\n");
        }
    out += QLatin1String("</Table>\n</Worksheet>\n</Workbook>\n");
    return WriteWholeFile(FileName, out.toUtf8(), Error);
}

namespace {

QString RtfText(const QString& Text)
{
    QString out;
    for (const QChar c : Text) {
        const ushort u = c.unicode();
        if (u == '\\' || u == '{' || u == '}')
            out += QLatin1Char('\\') + c;
        else if (u == '\n')
            out += QLatin1String("\\line ");
        else if (u == '\r' || u == '\t')
            out += QLatin1Char(' ');
        else if (u >= 0x20 && u < 0x80)
            out += c;
        else if (u >= 0x20)
            out += QStringLiteral("\\u%1?").arg(qint16(u));
    }
    return out;
}

// An inch is 1440 twips and 96 report pixels, hence 15 twips a pixel.
int RtfTwips(double Pixels) { return int(std::lround(Pixels * 15)); }

} // namespace

// Writes each row as a paragraph whose texts are reached by tabs. The paper size and the top
// margin, set to the top of the first row, come from the first page and hold for the whole
// document.
bool WriteRtf(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    const Grid g = GridOf(Pages);
    QString out = QStringLiteral("{\\rtf1\\ansi\\ansicpg1251\\deff0\\uc1{\\fonttbl{\\f0\\fswiss\\fcharset204 Arial;}}\n");
    if (!g.Pages.empty())
        out += QStringLiteral("\\paperw%1\\paperh%2\\margl0\\margr0\\margt%3\\margb0\n")
                   .arg(RtfTwips(g.Pages.front().Size.width()))
                   .arg(RtfTwips(g.Pages.front().Size.height()))
                   .arg(g.Pages.front().Rows.empty() ? 0 : RtfTwips(g.Pages.front().Rows.front().Top));
    for (size_t p = 0; p < g.Pages.size(); ++p) {
        if (p > 0)
            out += QLatin1String("\\page\n");
        for (const Row& r : g.Pages[p].Rows) {
            // Each paragraph first resets its formatting; without that, the tab stops of earlier
            // rows would carry over and the tabs would stop in the wrong places.
            out += QLatin1String("\\pard\\plain\\f0")
                + RowTabStops(r, [](double Left) { return QStringLiteral("\\tx%1").arg(RtfTwips(Left)); }) + QLatin1Char(' ');
            for (const Cell& c : r.Cells) {
                if (TabbedCell(c))
                    out += QLatin1String("\\tab");
                // RTF counts font sizes in half points, so 10.5 points give 21. A font sized in
                // pixels reports no point size and is written as 20, that is 10 points.
                const int halfPoints = c.Font.pointSizeF() > 0 ? int(std::lround(c.Font.pointSizeF() * 2)) : 20;
                out += QStringLiteral("{\\fs%1%2 %3}").arg(halfPoints).arg(c.Font.bold() ? QStringLiteral("\\b") : QString(),
                                                                     RtfText(c.Text));
            }
            out += QLatin1String("\\par\n");
        }
    }
    out += QLatin1String("}\n");
    return WriteWholeFile(FileName, out.toLatin1(), Error);
}

namespace {

constexpr double ZplDotsPerPixel = 203.0 / 96.0;  // 8 dots a millimetre

int Dots(double Pixels) { return int(std::lround(Pixels * ZplDotsPerPixel)); }

// Field data behind ^FH_: the characters that steer the printer and the escape itself as hex.
QString ZplFieldData(const QString& Text)
{
    QString out;
    for (const QChar c : OneLine(Text)) {
        if (c == QLatin1Char('^') || c == QLatin1Char('~') || c == QLatin1Char('_'))
            out += QStringLiteral("_%1").arg(c.unicode(), 2, 16, QLatin1Char('0')).toUpper();
        else
            out += c;
    }
    return out;
}

// ^GFA: the picture in black and white, as hexadecimal rows.
QString ZplGraphic(const QImage& Picture, const QRectF& Rect)
{
    // At least one dot each way, because an image can't be scaled to nothing.
    const int w = qMax(1, Dots(Rect.width())), h = qMax(1, Dots(Rect.height()));
    const QImage mono = Picture.scaled(w, h, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                            .convertToFormat(QImage::Format_Mono, Qt::ThresholdDither);
    // A row is filled up to whole bytes: 10 dots take 2 bytes, so a picture of 10 by 4 dots is
    // announced as 8 bytes in all and 2 a row.
    const int rowBytes = (w + 7) / 8;
    QByteArray hex;
    hex.reserve(rowBytes * h * 2);
    // Format_Mono: colour 0 is black when the table says so.
    const bool blackIsOne = mono.colorTable().size() > 1 && qGray(mono.colorTable().at(1)) < 128;
    for (int y = 0; y < h; ++y) {
        const uchar* line = mono.constScanLine(y);
        for (int i = 0; i < rowBytes; ++i) {
            // A set bit prints a black dot, so the bits are turned over when the image uses 1 for
            // its light colour.
            const uchar byte = blackIsOne ? line[i] : uchar(~line[i]);
            hex += QByteArray::number(byte, 16).rightJustified(2, '0').toUpper();
        }
    }
    return QStringLiteral("^GFA,%1,%1,%2,%3^FS").arg(rowBytes * h).arg(rowBytes).arg(QString::fromLatin1(hex));
}

} // namespace

// Works from the page items directly, not from the grid, because a label is laid out by exact
// positions. Each page becomes one label between ^XA and ^XZ, with its items in page order; ^CI28
// announces the UTF-8 in which the file is written.
bool WriteZpl(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    QString out;
    for (int p = 0; p < Pages.Count(); ++p) {
        const TQRPreparedPage& page = Pages.Page(p);
        out += QStringLiteral("^XA\n^CI28\n^PW%1\n^LL%2\n").arg(Dots(page.Size.width())).arg(Dots(page.Size.height()));
        for (const TQRPageItem& item : page.Items) {
            const QRectF r = item.Rect.normalized();
            const QString at = QStringLiteral("^FO%1,%2").arg(Dots(r.left())).arg(Dots(r.top()));
            switch (item.ItemKind) {
            case TQRPageItem::TextKind:
            case TQRPageItem::RichTextKind: {
                const QString text = ItemPlainText(item);
                if (text.trimmed().isEmpty())
                    break;
                const double points = item.Font.pointSizeF() > 0 ? item.Font.pointSizeF() : 10;
                // Points become dots at 203 to the inch: 10 points give a character height of 28.
                out += at + QStringLiteral("^A0N,%1,0^FH_^FD%2^FS\n").arg(int(std::lround(points * 203 / 72)))
                                .arg(ZplFieldData(text));
                break;
            }
            case TQRPageItem::RectKind:
            case TQRPageItem::RoundRectKind:
            case TQRPageItem::EllipseKind: {
                if (item.Pen.style() == Qt::NoPen)
                    break;
                // Pens thinner than a pixel, width 0 included, count as one pixel, which is 2
                // dots. Rounded rectangles and ellipses share this branch and print as plain
                // rectangular frames.
                const int t = qMax(1, Dots(qMax(1.0, item.Pen.widthF())));
                out += at + QStringLiteral("^GB%1,%2,%3^FS\n").arg(qMax(t, Dots(r.width()))).arg(qMax(t, Dots(r.height()))).arg(t);
                break;
            }
            case TQRPageItem::LineKind: {
                if (item.Pen.style() == Qt::NoPen)
                    break;
                const int t = qMax(1, Dots(qMax(1.0, item.Pen.widthF())));
                // Built from the rectangle as stored, not from the normalized one, because the
                // signs of its width and height tell which way the line slopes.
                const QLineF line(item.Rect.topLeft(), item.Rect.bottomRight());
                // Level and upright lines are drawn as boxes as thick as the pen: 100 pixels
                // across with a 1-pixel pen give 211 by 2 dots. Others use the diagonal command,
                // leaning L when both differences have the same sign and R otherwise.
                if (qFuzzyIsNull(line.dx()) || qFuzzyIsNull(line.dy()))
                    out += at + QStringLiteral("^GB%1,%2,%3^FS\n").arg(qMax(t, Dots(r.width()))).arg(qMax(t, Dots(r.height()))).arg(t);
                else
                    out += at + QStringLiteral("^GD%1,%2,%3,B,%4^FS\n").arg(Dots(r.width())).arg(Dots(r.height())).arg(t)
                                    .arg((line.dx() > 0) == (line.dy() > 0) ? QLatin1Char('L') : QLatin1Char('R'));
                break;
            }
            case TQRPageItem::ImageKind:
                if (!item.Picture.isNull())
                    out += at + ZplGraphic(item.Picture, r) + QLatin1Char('\n');
                break;
            }
        }
        out += QLatin1String("^XZ\n");
    }
    return WriteWholeFile(FileName, out.toUtf8(), Error);
}

} // namespace qrexport
