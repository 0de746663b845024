// Prepared pages as office documents written by us: OpenDocument text and spreadsheet, Word and
// PowerPoint documents (zip packages of XML).
#include "platform/report/QRExport_p.h"

#include <QHash>
#include <QSet>
#include <cmath>

namespace qrexport {

namespace {

using Entries = std::vector<std::pair<QString, QByteArray>>;

// An XML declaration may stand only at the very start of a document, so each part built here
// begins with this string.
const QString XmlHead = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n");

// A length of QRPixelsPerInch pixels gives "2.540cm". QString::number ignores the locale, so the
// decimal sign is a point, as XML lengths need.
QString Cm(double Pixels) { return QString::number(Pixels / QRPixelsPerInch * 2.54, 'f', 3) + QLatin1String("cm"); }
// A twip is 1/1440 inch, so 15 per pixel means 96 pixels to the inch: 96 * 15 = 1440. Unlike Cm,
// the factor is fixed here and does not follow QRPixelsPerInch.
int WordTwips(double Pixels) { return int(std::lround(Pixels * 15)); }
// An inch has 914400 EMU, which is 96 * 9525, the same fixed resolution as in WordTwips. The
// result is 64-bit because such values grow quickly.
qint64 Emu(double Pixels) { return qint64(std::llround(Pixels * 9525)); }
// Qt reports a size of -1 for a font set in pixels; such fonts count as 10 points.
double PointsOf(const QFont& Font) { return Font.pointSizeF() > 0 ? Font.pointSizeF() : 10; }

// Attributes for the root element of both content.xml and styles.xml. The format version is part
// of the string, so the two parts can't differ in it.
const QString OdfNamespaces = QStringLiteral(
    "xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" "
    "xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" "
    "xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" "
    "xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" "
    "xmlns:fo=\"urn:oasis:names:tc:opendocument:xmlns:xsl-fo-compatible:1.0\" office:version=\"1.2\"");

// The media type of the root entry "/" must equal the content of the package's mimetype entry, so
// callers pass the same text to both. Every further part put into the package needs its own line
// here.
QByteArray OdfManifest(const QString& MediaType)
{
    return (XmlHead
            + QStringLiteral("<manifest:manifest xmlns:manifest=\"urn:oasis:names:tc:opendocument:xmlns:manifest:1.0\" "
                             "manifest:version=\"1.2\">\n"
                             " <manifest:file-entry manifest:full-path=\"/\" manifest:version=\"1.2\" manifest:media-type=\"%1\"/>\n"
                             " <manifest:file-entry manifest:full-path=\"content.xml\" manifest:media-type=\"text/xml\"/>\n"
                             " <manifest:file-entry manifest:full-path=\"styles.xml\" manifest:media-type=\"text/xml\"/>\n"
                             "</manifest:manifest>\n")
                  .arg(MediaType))
        .toUtf8();
}

// Describes the single page layout of the document. Margins are zero so that tab positions count
// from the edge of the paper. A square page counts as portrait, since landscape needs a width
// strictly greater than the height.
QByteArray OdfStyles(QSizeF PageSize)
{
    return (XmlHead + QStringLiteral("<office:document-styles %1>\n<office:automatic-styles>"
                                     "<style:page-layout style:name=\"pm1\"><style:page-layout-properties fo:page-width=\"%2\" "
                                     "fo:page-height=\"%3\" style:print-orientation=\"%4\" fo:margin-top=\"0cm\" "
                                     "fo:margin-bottom=\"0cm\" fo:margin-left=\"0cm\" fo:margin-right=\"0cm\"/></style:page-layout>"
                                     "</office:automatic-styles>\n<office:master-styles><style:master-page style:name=\"Standard\" "
                                     "style:page-layout-name=\"pm1\"/></office:master-styles>\n</office:document-styles>\n")
                          .arg(OdfNamespaces, Cm(PageSize.width()), Cm(PageSize.height()),
                               PageSize.width() > PageSize.height() ? QStringLiteral("landscape") : QStringLiteral("portrait")))
        .toUtf8();
}

// The office writers use one page size for the whole document, that of the first page. With no
// pages it falls back to A4, 210 by 297 mm, so that the layout still has a valid size.
QSizeF FirstPageSize(const Grid& G)
{
    return G.Pages.empty() ? QSizeF(MMToQRPixels(210), MMToQRPixels(297)) : G.Pages.front().Size;
}

// Text of an OpenDocument paragraph: line breaks and runs of blanks kept.
QString OdfText(const QString& Text)
{
    // OpenDocument readers fold a run of blanks into one, so blanks are counted and written only
    // when the next character or the end of the line is met.
    QString out;
    int blanks = 0;
    // One blank stays a plain space; a longer run becomes a space plus a counted element. Three
    // blanks give " " and a text:s with count 2.
    auto flush = [&] {
        if (blanks == 1)
            out += QLatin1Char(' ');
        else if (blanks > 1)
            out += QStringLiteral(" <text:s text:c=\"%1\"/>").arg(blanks - 1);
        blanks = 0;
    };
    const QStringList lines = Text.split(QLatin1Char('\n'));
    for (int l = 0; l < lines.size(); ++l) {
        if (l > 0) {
            flush();
            out += QLatin1String("<text:line-break/>");
        }
        for (const QChar c : lines[l]) {
            if (c == QLatin1Char(' ')) {
                ++blanks;
                continue;
            }
            // Waiting blanks go out before the character that follows them, which keeps the order
            // of the text.
            flush();
            out += XmlText(QString(c));
        }
        // Blanks at the end of a line have no character after them to push them out, so this call
        // writes them and resets the count for the next line.
        flush();
    }
    return out;
}

} // namespace

// Turns each grid row into a paragraph whose cells are spans placed by tab stops. Paragraph styles
// are collected while the body is built, and the text styles after it; both then go ahead of the
// body in content.xml.
bool WriteOdt(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    const Grid g = GridOf(Pages);
    QHash<QString, QString> paragraphStyles;  // tab stops and page break -> style name
    QString styles, body;
    for (size_t p = 0; p < g.Pages.size(); ++p) {
        bool firstOfPage = true;
        for (const Row& r : g.Pages[p].Rows) {
            // The lambda supplies only the OpenDocument markup for one stop; WriteDocx calls the
            // same RowTabStops with Word's markup.
            const QString tabs = RowTabStops(r, [](double Left) {
                return QStringLiteral("<style:tab-stop style:position=\"%1\"/>").arg(Cm(Left));
            });
            // Only the first row of the second and later pages starts a new page; a break on the
            // very first row would leave an empty page in front.
            const bool pageBreak = firstOfPage && p > 0;
            firstOfPage = false;
            // Rows with the same stops share a style, but one that also breaks the page needs its
            // own, hence the suffix in the key.
            const QString key = tabs + (pageBreak ? QStringLiteral("|break") : QString());
            QString name = paragraphStyles.value(key);
            if (name.isEmpty()) {
                // Numbered by the count before the insert, so names run P1, P2 and so on without
                // repeats.
                name = QStringLiteral("P%1").arg(paragraphStyles.size() + 1);
                paragraphStyles.insert(key, name);
                styles += QStringLiteral("<style:style style:name=\"%1\" style:family=\"paragraph\"><style:paragraph-properties "
                                         "fo:margin-top=\"0cm\" fo:margin-bottom=\"0cm\"%2><style:tab-stops>%3</style:tab-stops>"
                                         "</style:paragraph-properties></style:style>\n")
                              .arg(name, pageBreak ? QStringLiteral(" fo:break-before=\"page\"") : QString(), tabs);
            }
            body += QStringLiteral("<text:p text:style-name=\"%1\">").arg(name);
            for (const Cell& c : r.Cells) {
                // The tab moves the text to the next stop of the paragraph's style; a cell without
                // one follows directly after the text before it.
                if (TabbedCell(c))
                    body += QLatin1String("<text:tab/>");
                // The style name carries the rounded point size: 9.6 points bold gives TB10, plain
                // gives T10. The loops below must round in the same way, or a span would name a
                // style that is not defined. Both values go into one arg call, so a "%1" within
                // the report text is not taken for a place marker.
                body += QStringLiteral("<text:span text:style-name=\"%1\">%2</text:span>")
                            .arg(c.Font.bold() ? QStringLiteral("TB%1").arg(qRound(PointsOf(c.Font)))
                                               : QStringLiteral("T%1").arg(qRound(PointsOf(c.Font))),
                                 OdfText(c.Text));
            }
            body += QLatin1String("</text:p>\n");
        }
    }
    // Text styles for each point size used, plain and bold.
    QSet<int> sizes;
    for (const PageText& pt : g.Pages)
        for (const Row& r : pt.Rows)
            for (const Cell& c : r.Cells)
                sizes.insert(qRound(PointsOf(c.Font)));
    // Both the plain and the bold style are written for each size, whether or not both are used.
    for (int s : sizes)
        styles += QStringLiteral("<style:style style:name=\"T%1\" style:family=\"text\"><style:text-properties fo:font-size=\"%1pt\"/>"
                                 "</style:style>\n<style:style style:name=\"TB%1\" style:family=\"text\"><style:text-properties "
                                 "fo:font-size=\"%1pt\" fo:font-weight=\"bold\"/></style:style>\n")
                      .arg(s);
    // Styles stand before the body, as the format's element order demands. The three strings are
    // filled in by a single arg call, which leaves percent signs in the body alone.
    const QString content = XmlHead
        + QStringLiteral("<office:document-content %1>\n<office:automatic-styles>\n%2</office:automatic-styles>\n"
                         "<office:body><office:text>\n%3</office:text></office:body>\n</office:document-content>\n")
              .arg(OdfNamespaces, styles, body);
    // OpenDocument wants mimetype to be the first entry of the package, so the order of this list
    // matters. Both OpenDocument writers pass true as the last argument, the Word and PowerPoint
    // writers leave it out.
    return WriteZip(FileName,
                    {{QStringLiteral("mimetype"), QByteArray("application/vnd.oasis.opendocument.text")},
                     {QStringLiteral("META-INF/manifest.xml"), OdfManifest(QStringLiteral("application/vnd.oasis.opendocument.text"))},
                     {QStringLiteral("styles.xml"), OdfStyles(FirstPageSize(g))},
                     {QStringLiteral("content.xml"), content.toUtf8()}},
                    Error, true);
}

// Puts the rows of all pages one under another on a single sheet. The columns come from the grid
// as a whole, so every page shares the same set of widths.
bool WriteOds(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    const Grid g = GridOf(Pages);
    QString styles, columns, rows;
    const std::vector<double> widths = g.ColumnWidths();
    // Column styles and column elements are made in step and numbered from 1: the first width
    // gives style co1 and the column that uses it. Their order has to match the order of cells in
    // RowCells.
    for (size_t i = 0; i < widths.size(); ++i) {
        styles += QStringLiteral("<style:style style:name=\"co%1\" style:family=\"table-column\"><style:table-column-properties "
                                 "style:column-width=\"%2\"/></style:style>\n")
                      .arg(i + 1)
                      .arg(Cm(widths[i]));
        columns += QStringLiteral("<table:table-column table:style-name=\"co%1\"/>\n").arg(i + 1);
    }
    // The only cell style; cells that aren't bold carry no style attribute.
    styles += QStringLiteral("<style:style style:name=\"ceb\" style:family=\"table-cell\"><style:text-properties "
                             "fo:font-weight=\"bold\"/></style:style>\n");
    for (const PageText& pt : g.Pages)
        for (const Row& r : pt.Rows) {
            const QStringList cells = g.RowCells(r);
            rows += QLatin1String("<table:table-row>");
            for (int c = 0; c < cells.size(); ++c) {
                // An empty cell must still be written, since a cell's column follows from its
                // position in the row; leaving it out would shift the rest to the left.
                if (cells[c].isEmpty()) {
                    rows += QLatin1String("<table:table-cell/>");
                    continue;
                }
                const bool bold = Grid::ColumnBold(r, c);
                QString paragraphs;
                // A line break in a cell becomes a new paragraph. After this split OdfText sees no
                // line breaks and only takes care of blanks and escaping.
                for (const QString& line : cells[c].split(QLatin1Char('\n')))
                    paragraphs += QStringLiteral("<text:p>%1</text:p>").arg(OdfText(line));
                // Every value is stored as a string, so what was printed stays as it was: "007"
                // does not turn into the number 7.
                rows += QStringLiteral("<table:table-cell%1 office:value-type=\"string\">%2</table:table-cell>")
                            .arg(bold ? QStringLiteral(" table:style-name=\"ceb\"") : QString(), paragraphs);
            }
            rows += QLatin1String("</table:table-row>\n");
        }
    // A table needs at least one row and one column, so a report without text still gets an empty
    // cell and a column.
    if (rows.isEmpty())
        rows = QStringLiteral("<table:table-row><table:table-cell/></table:table-row>\n");
    if (columns.isEmpty())
        columns = QStringLiteral("<table:table-column/>\n");
    // Column elements come before the rows, as the format requires.
    const QString content = XmlHead
        + QStringLiteral("<office:document-content %1>\n<office:automatic-styles>\n%2</office:automatic-styles>\n"
                         "<office:body><office:spreadsheet><table:table table:name=\"Лист1\">\n%3%4</table:table>"
                         "</office:spreadsheet></office:body>\n</office:document-content>\n")
              .arg(OdfNamespaces, styles, columns, rows);
    // Kept in one variable because the mimetype entry and the manifest must agree.
    const QString mime = QStringLiteral("application/vnd.oasis.opendocument.spreadsheet");
    return WriteZip(FileName,
                    {{QStringLiteral("mimetype"), mime.toUtf8()},
                     {QStringLiteral("META-INF/manifest.xml"), OdfManifest(mime)},
                     {QStringLiteral("styles.xml"), OdfStyles(FirstPageSize(g))},
                     {QStringLiteral("content.xml"), content.toUtf8()}},
                    Error, true);
}

namespace {

const QString RelsNamespace = QStringLiteral("http://schemas.openxmlformats.org/package/2006/relationships");
// Prefix of relationship types, ending in a slash: callers of Relationships pass just the last
// word, such as "slideMaster". RelsNamespace above is the XML namespace of the list itself.
const QString OfficeRel = QStringLiteral("http://schemas.openxmlformats.org/officeDocument/2006/relationships/");

// Builds a .rels part. Ids follow from the position in the list, the first being rId1, and other
// parts refer to these ids, so reordering a caller's list means changing its references too.
QByteArray Relationships(const QList<QPair<QString, QString>>& TypeAndTarget)
{
    QString out = XmlHead + QStringLiteral("<Relationships xmlns=\"%1\">").arg(RelsNamespace);
    for (int i = 0; i < TypeAndTarget.size(); ++i)
        out += QStringLiteral("<Relationship Id=\"rId%1\" Type=\"%2%3\" Target=\"%4\"/>")
                   .arg(i + 1)
                   .arg(OfficeRel, TypeAndTarget[i].first, TypeAndTarget[i].second);
    return (out + QLatin1String("</Relationships>\n")).toUtf8();
}

// Runs of Word text: line breaks as <w:br/>.
QString WordRuns(const QString& Text, const QString& Props)
{
    // Each line is a run of its own with a break run between lines: "a\n\nb" gives a, break, an
    // empty run, break, b. The breaks carry the same properties, so an empty line keeps the height
    // of the text's font. The preserve attribute stops Word from trimming blanks at the ends of a
    // run.
    QString out;
    const QStringList lines = Text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0)
            out += QStringLiteral("<w:r>%1<w:br/></w:r>").arg(Props);
        out += QStringLiteral("<w:r>%1<w:t xml:space=\"preserve\">%2</w:t></w:r>").arg(Props, XmlText(lines[i]));
    }
    return out;
}

} // namespace

// Follows the scheme of WriteOdt, one paragraph per row and tab stops for positions, but writes
// the formatting into each paragraph and run. No styles have to be collected and the package has
// no styles part.
bool WriteDocx(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    const Grid g = GridOf(Pages);
    QString body;
    for (size_t p = 0; p < g.Pages.size(); ++p) {
        bool firstOfPage = true;
        for (const Row& r : g.Pages[p].Rows) {
            // Word takes tab positions in twips from the left margin, which is set to zero in the
            // section at the end.
            const QString tabs = RowTabStops(r, [](double Left) {
                return QStringLiteral("<w:tab w:val=\"left\" w:pos=\"%1\"/>").arg(WordTwips(Left));
            });
            // The schema fixes the order of paragraph properties, tabs before spacing, and does
            // not allow a tabs element without entries, so it is left out when the row has no
            // stops.
            body += QStringLiteral("<w:p><w:pPr>%1<w:spacing w:before=\"0\" w:after=\"0\"/></w:pPr>")
                        .arg(tabs.isEmpty() ? QString() : QStringLiteral("<w:tabs>%1</w:tabs>").arg(tabs));
            // The page break is a run inside the first paragraph of the page and precedes its
            // text. A paragraph of its own would add a line at the top.
            if (firstOfPage && p > 0)
                body += QLatin1String("<w:r><w:br w:type=\"page\"/></w:r>");
            firstOfPage = false;
            for (const Cell& c : r.Cells) {
                // Word counts font size in half points, so 10.5 points becomes 21 and halves
                // survive here, unlike in WriteOdt. The bold element must stand before the size.
                const QString props = QStringLiteral("<w:rPr>%1<w:sz w:val=\"%2\"/></w:rPr>")
                                          .arg(c.Font.bold() ? QStringLiteral("<w:b/>") : QString())
                                          .arg(qRound(PointsOf(c.Font) * 2));
                if (TabbedCell(c))
                    body += QStringLiteral("<w:r><w:tab/></w:r>");
                body += WordRuns(c.Text, props);
            }
            body += QLatin1String("</w:p>\n");
        }
    }
    // The section properties close the body and apply to all of it, so this one size serves every
    // page. The width and height are already those of the turned page; the orientation attribute
    // only adds the matching mark.
    const QSizeF size = FirstPageSize(g);
    const QString document = XmlHead
        + QStringLiteral("<w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>\n%1"
                         "<w:sectPr><w:pgSz w:w=\"%2\" w:h=\"%3\"%4/><w:pgMar w:top=\"0\" w:right=\"0\" w:bottom=\"0\" "
                         "w:left=\"0\" w:header=\"0\" w:footer=\"0\" w:gutter=\"0\"/></w:sectPr></w:body></w:document>\n")
              .arg(body)
              .arg(WordTwips(size.width()))
              .arg(WordTwips(size.height()))
              .arg(size.width() > size.height() ? QStringLiteral(" w:orient=\"landscape\"") : QString());
    // Every part needs a content type. The defaults cover parts by extension, and the override
    // names the main document, which would otherwise count as plain XML.
    const QString types = XmlHead
        + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                         "<Override PartName=\"/word/document.xml\" ContentType=\"application/"
                         "vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml\"/></Types>\n");
    // The document refers to no other part by relationship id, so it needs no .rels file of its
    // own; the root one only points at it.
    return WriteZip(FileName,
                    {{QStringLiteral("[Content_Types].xml"), types.toUtf8()},
                     {QStringLiteral("_rels/.rels"), Relationships({{QStringLiteral("officeDocument"), QStringLiteral("word/document.xml")}})},
                     {QStringLiteral("word/document.xml"), document.toUtf8()}},
                    Error);
}

namespace {

// Declared on the root of the presentation, master, layout and slides, whose markup uses all three
// prefixes.
const QString PmlNamespaces = QStringLiteral(
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" "
    "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\" "
    "xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\"");

// The group that a shape tree must begin with. It takes shape id 1, so shapes on a slide count
// from 2.
const QString EmptyTree = QStringLiteral("<p:nvGrpSpPr><p:cNvPr id=\"1\" name=\"\"/><p:cNvGrpSpPr/><p:nvPr/></p:nvGrpSpPr>"
                                         "<p:grpSpPr/>");

// A theme is required by the slide master, even though the text boxes set their own size and
// weight. The colour scheme must hold all twelve colours in this order, and each of the style
// lists needs at least three entries, which is why the same fill, line and effect are repeated.
QString PptTheme()
{
    // The name fills both the opening and the closing tag, as %1 occurs twice.
    auto colour = [](const char* name, const char* rgb) {
        return QStringLiteral("<a:%1><a:srgbClr val=\"%2\"/></a:%1>").arg(QLatin1String(name), QLatin1String(rgb));
    };
    // "phClr" stands for whatever colour the shape using the style supplies.
    const QString fill = QStringLiteral("<a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill>");
    const QString line = QStringLiteral("<a:ln w=\"9525\"><a:solidFill><a:schemeClr val=\"phClr\"/></a:solidFill></a:ln>");
    const QString effect = QStringLiteral("<a:effectStyle><a:effectLst/></a:effectStyle>");
    const QString font = QStringLiteral("<a:latin typeface=\"Arial\"/><a:ea typeface=\"\"/><a:cs typeface=\"\"/>");
    return XmlHead
        + QStringLiteral("<a:theme xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" name=\"Report\">"
                         "<a:themeElements><a:clrScheme name=\"Report\">")
        + QStringLiteral("<a:dk1><a:sysClr val=\"windowText\" lastClr=\"000000\"/></a:dk1>"
                         "<a:lt1><a:sysClr val=\"window\" lastClr=\"FFFFFF\"/></a:lt1>")
        + colour("dk2", "1F497D") + colour("lt2", "EEECE1") + colour("accent1", "4F81BD") + colour("accent2", "C0504D")
        + colour("accent3", "9BBB59") + colour("accent4", "8064A2") + colour("accent5", "4BACC6")
        + colour("accent6", "F79646") + colour("hlink", "0000FF") + colour("folHlink", "800080")
        + QStringLiteral("</a:clrScheme><a:fontScheme name=\"Report\"><a:majorFont>%1</a:majorFont><a:minorFont>%1"
                         "</a:minorFont></a:fontScheme><a:fmtScheme name=\"Report\"><a:fillStyleLst>%2%2%2</a:fillStyleLst>"
                         "<a:lnStyleLst>%3%3%3</a:lnStyleLst><a:effectStyleLst>%4%4%4</a:effectStyleLst>"
                         "<a:bgFillStyleLst>%2%2%2</a:bgFillStyleLst></a:fmtScheme></a:themeElements></a:theme>\n")
              .arg(font, fill, line, effect);
}

// Each cell becomes a text box at its own rectangle, so neither tab stops nor grid columns are
// used, and cells keep both their horizontal and vertical places.
QString PptSlide(const PageText& Page)
{
    QString shapes;
    // Id 1 belongs to the group in EmptyTree; ids must not repeat within a slide.
    int id = 2;
    for (const Row& r : Page.Rows)
        for (const Cell& c : r.Cells) {
            QString paragraphs;
            // Sizes are in hundredths of a point: 10.5 points becomes 1050.
            const QString props = QStringLiteral("<a:rPr lang=\"ru-RU\" sz=\"%1\"%2/>")
                                      .arg(qRound(PointsOf(c.Font) * 100))
                                      .arg(c.Font.bold() ? QStringLiteral(" b=\"1\"") : QString());
            // Line breaks become paragraphs. An empty line still gives a paragraph with an empty
            // run.
            for (const QString& line : c.Text.split(QLatin1Char('\n')))
                paragraphs += QStringLiteral("<a:p><a:r>%1<a:t>%2</a:t></a:r></a:p>").arg(props, XmlText(line));
            // Zero insets and no wrapping make the text begin at the cell's own edge and stay on
            // its line even if it is wider than the box. Width and height are at least one pixel,
            // 9525 EMU. The paragraphs are filled in last, after all the numbers, so a percent
            // sign in the report text can't be taken for one of the place markers.
            shapes += QStringLiteral("<p:sp><p:nvSpPr><p:cNvPr id=\"%1\" name=\"Text %1\"/><p:cNvSpPr txBox=\"1\"/><p:nvPr/>"
                                     "</p:nvSpPr><p:spPr><a:xfrm><a:off x=\"%2\" y=\"%3\"/><a:ext cx=\"%4\" cy=\"%5\"/></a:xfrm>"
                                     "<a:prstGeom prst=\"rect\"><a:avLst/></a:prstGeom><a:noFill/></p:spPr><p:txBody>"
                                     "<a:bodyPr wrap=\"none\" lIns=\"0\" tIns=\"0\" rIns=\"0\" bIns=\"0\"/><a:lstStyle/>%6"
                                     "</p:txBody></p:sp>")
                          .arg(id++)
                          .arg(Emu(c.Rect.left()))
                          .arg(Emu(c.Rect.top()))
                          .arg(Emu(qMax(1.0, c.Rect.width())))
                          .arg(Emu(qMax(1.0, c.Rect.height())))
                          .arg(paragraphs);
        }
    // EmptyTree has to come first in the tree, with the shapes after it.
    return XmlHead
        + QStringLiteral("<p:sld %1><p:cSld><p:spTree>%2%3</p:spTree></p:cSld><p:clrMapOvr><a:masterClrMapping/>"
                         "</p:clrMapOvr></p:sld>\n")
              .arg(PmlNamespaces, EmptyTree, shapes);
}

} // namespace

// Builds the package around a fixed frame of one master, one blank layout and one theme, with a
// slide per page. A single loop over the pages extends the content types, the relationships, the
// slide list and the slide parts together, so that they agree.
bool WritePptx(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    const Grid g = GridOf(Pages);
    const QSizeF size = FirstPageSize(g);
    const QString pml = QStringLiteral("application/vnd.openxmlformats-officedocument.presentationml.");
    // Left open here: the slide loop adds an override per slide, and the closing tag follows after
    // it.
    QString types = XmlHead
        + QStringLiteral("<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                         "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                         "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                         "<Override PartName=\"/ppt/presentation.xml\" ContentType=\"%1presentation.main+xml\"/>"
                         "<Override PartName=\"/ppt/slideMasters/slideMaster1.xml\" ContentType=\"%1slideMaster+xml\"/>"
                         "<Override PartName=\"/ppt/slideLayouts/slideLayout1.xml\" ContentType=\"%1slideLayout+xml\"/>"
                         "<Override PartName=\"/ppt/theme/theme1.xml\" "
                         "ContentType=\"application/vnd.openxmlformats-officedocument.theme+xml\"/>")
              .arg(pml);
    // Order matters: the master gets rId1, which the presentation names directly, the theme gets
    // rId2, and slides follow from rId3.
    QList<QPair<QString, QString>> presentationRels = {{QStringLiteral("slideMaster"), QStringLiteral("slideMasters/slideMaster1.xml")},
                                                        {QStringLiteral("theme"), QStringLiteral("theme/theme1.xml")}};
    QString slideIds;
    Entries slides;
    for (size_t i = 0; i < g.Pages.size(); ++i) {
        // This path is relative to the ppt folder. It serves as it is for the relationship target
        // and gets the folder in front for the content type and the package entry.
        const QString name = QStringLiteral("slides/slide%1.xml").arg(i + 1);
        types += QStringLiteral("<Override PartName=\"/ppt/%1\" ContentType=\"%2slide+xml\"/>").arg(name, pml);
        presentationRels << qMakePair(QStringLiteral("slide"), name);
        // The relationship was appended just above, so the list's size is its number: the first
        // slide has id 256 and rId3, the second 257 and rId4. Slide ids below 256 are not allowed
        // by the format.
        slideIds += QStringLiteral("<p:sldId id=\"%1\" r:id=\"rId%2\"/>").arg(256 + i).arg(presentationRels.size());
        slides.push_back({QStringLiteral("ppt/") + name, PptSlide(g.Pages[i]).toUtf8()});
        // Each slide needs its own relationship to a layout; all of them use the one blank layout.
        slides.push_back({QStringLiteral("ppt/slides/_rels/slide%1.xml.rels").arg(i + 1),
                          Relationships({{QStringLiteral("slideLayout"), QStringLiteral("../slideLayouts/slideLayout1.xml")}})});
    }
    types += QLatin1String("</Types>\n");
    // The slide list is left out when there are no pages, and otherwise stands between the master
    // list and the slide size. Slides have one size for the whole presentation, taken from the
    // first page.
    const QString presentation = XmlHead
        + QStringLiteral("<p:presentation %1><p:sldMasterIdLst><p:sldMasterId id=\"2147483648\" r:id=\"rId1\"/></p:sldMasterIdLst>"
                         "%2<p:sldSz cx=\"%3\" cy=\"%4\"/><p:notesSz cx=\"6858000\" cy=\"9144000\"/></p:presentation>\n")
              .arg(PmlNamespaces, slideIds.isEmpty() ? QString() : QStringLiteral("<p:sldIdLst>%1</p:sldIdLst>").arg(slideIds))
              .arg(Emu(size.width()))
              .arg(Emu(size.height()));
    // Master and layout ids share one range that starts at 2147483648, so the layout takes the
    // next number after the master. Its rId1 is the first entry in the master's own relationship
    // list, not in the presentation's.
    const QString master = XmlHead
        + QStringLiteral("<p:sldMaster %1><p:cSld><p:spTree>%2</p:spTree></p:cSld><p:clrMap bg1=\"lt1\" tx1=\"dk1\" bg2=\"lt2\" "
                         "tx2=\"dk2\" accent1=\"accent1\" accent2=\"accent2\" accent3=\"accent3\" accent4=\"accent4\" "
                         "accent5=\"accent5\" accent6=\"accent6\" hlink=\"hlink\" folHlink=\"folHlink\"/><p:sldLayoutIdLst>"
                         "<p:sldLayoutId id=\"2147483649\" r:id=\"rId1\"/></p:sldLayoutIdLst></p:sldMaster>\n")
              .arg(PmlNamespaces, EmptyTree);
    const QString layout = XmlHead
        + QStringLiteral("<p:sldLayout %1 type=\"blank\"><p:cSld name=\"Blank\"><p:spTree>%2</p:spTree></p:cSld><p:clrMapOvr>"
                         "<a:masterClrMapping/></p:clrMapOvr></p:sldLayout>\n")
              .arg(PmlNamespaces, EmptyTree);
    // The fixed parts refer to one another by relationships: root to presentation, presentation to
    // master and theme, master to layout and theme, and layout back to master. In the master's
    // list the layout must stay first, since the master's XML names it as rId1.
    Entries entries = {
        {QStringLiteral("[Content_Types].xml"), types.toUtf8()},
        {QStringLiteral("_rels/.rels"), Relationships({{QStringLiteral("officeDocument"), QStringLiteral("ppt/presentation.xml")}})},
        {QStringLiteral("ppt/presentation.xml"), presentation.toUtf8()},
        {QStringLiteral("ppt/_rels/presentation.xml.rels"), Relationships(presentationRels)},
        {QStringLiteral("ppt/slideMasters/slideMaster1.xml"), master.toUtf8()},
        {QStringLiteral("ppt/slideMasters/_rels/slideMaster1.xml.rels"),
         Relationships({{QStringLiteral("slideLayout"), QStringLiteral("../slideLayouts/slideLayout1.xml")},
                        {QStringLiteral("theme"), QStringLiteral("../theme/theme1.xml")}})},
        {QStringLiteral("ppt/slideLayouts/slideLayout1.xml"), layout.toUtf8()},
        {QStringLiteral("ppt/slideLayouts/_rels/slideLayout1.xml.rels"),
         Relationships({{QStringLiteral("slideMaster"), QStringLiteral("../slideMasters/slideMaster1.xml")}})},
        {QStringLiteral("ppt/theme/theme1.xml"), PptTheme().toUtf8()},
    };
    // The slide parts are moved rather than copied, so slides must not be read after this loop.
    for (auto& s : slides)
        entries.push_back(std::move(s));
    return WriteZip(FileName, entries, Error);
}

} // namespace qrexport
