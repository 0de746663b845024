/*
 * Writes one prepared two-page report in the supported formats and checks the files with
 * independent readers where there are some: xmllint, Qt's image readers, the dBASE table class and
 * LibreOffice. The fixture builds and prepares the report before each test, Export writes it into
 * a temporary folder, and ExpectReportTexts looks for the same key texts whatever the format. One
 * label holds characters with a special meaning in several formats, so missing escaping shows up
 * as a broken file or a changed text.
 */
#include "ReportTestSupport.h"

#include "core/SysUtils.h"
#include "core/kmStringUtilsCodePage.h"
#include "platform/report/QRExport.h"
#include "platform/tables/Table.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// The semicolon separates CSV fields, the quotes must be doubled there, <&> breaks markup, ^XZ
// ends a ZPL label and the underscore is the escape sign the ZPL fields use.
const QString Tricky = QStringLiteral("O'Brien; \"кавычки\" <&> ^XZ_");

// The grouped fixture of 70 goods (two pages) with a text that needs quoting in every format.
class QRExportTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        FormatSettings = TFormatSettings::Russian();
        ASSERT_TRUE(dir.isValid());
        goods = MakeGoods(70, 30);
        rep = MakeGroupedReport(goods.get());
        // The label has to be added before Prepare, which lays out the pages the exports work
        // from.
        for (TQRCustomBand* b : rep->Bands())
            if (b->BandType == rbTitle)
                AddLabel(b, 300, Tricky, 300);
        rep->Prepare(pages);
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on two
        // pages.
        ASSERT_EQ(pages.Count(), 2);
    }
    // The format follows the file name unless Ext is given. The two may differ: doc.docx is
    // written as DOC. The name is returned even after a failure, as the check here does not stop
    // the test.
    QString Export(const QString& Name, const QString& Ext = QString())
    {
        const QString file = dir.filePath(Name);
        QString error;
        EXPECT_TRUE(ExportPreparedPages(pages, file, Ext.isEmpty() ? QFileInfo(Name).suffix() : Ext, &error))
            << Name.toStdString() << ": " << error.toStdString();
        return file;
    }
    // Ansi is for the text and CSV files, which are in the Windows code page; the other files read
    // here are UTF-8.
    QString Read(const QString& File, bool Ansi = false)
    {
        QFile f(File);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << File.toStdString();
        const QByteArray bytes = f.readAll();
        return Ansi ? AnsiToString(bytes) : QString::fromUtf8(bytes);
    }
    QTemporaryDir dir;
    std::unique_ptr<TClientDataSet> goods;
    std::unique_ptr<TQuickRep> rep;
    TQRPreparedPages pages;
};

// What every text of the fixture must show: Russian text, the sums and the last row.
void ExpectReportTexts(const QString& Text, const std::string& Where)
{
    // Runs of spaces are evened out first, because formats pad and break lines differently. 2485
    // is the total of the prices 1 to 70: 70 * 71 / 2.
    const QString t = Simplified(Text);
    for (const QString& s : {QStringLiteral("Отчет по товарам"), QStringLiteral("Группа 1"), QStringLiteral("Товар №1"),
                             QStringLiteral("Товар №70"), QStringLiteral("Итого по группе:"), QStringLiteral("Всего:"),
                             QStringLiteral("2485"), QStringLiteral("Страница 2")})
        EXPECT_TRUE(t.contains(s)) << Where << " lacks " << s.toStdString() << "\n" << t.left(600).toStdString();
}

} // namespace

TEST_F(QRExportTest, FormatsByExtensionAndTheRefusals)
{
    // Names are accepted in either case and with a leading dot, so a file suffix can be passed on
    // as it is.
    for (const char* ext : {"PDF", "ps", ".png", "BMP", "JPG", "jpeg", "TIF", "TIFF", "GIF", "SVG", "TXT", "CSV", "HTM",
                            "html", "XML", "RTF", "ODT", "ODF", "ODS", "DOC", "DOCX", "XLS", "XLSX", "BIFF", "DBF", "ZPL",
                            "PPT", "PPTX", "EMF"})
        EXPECT_TRUE(QRExportSupported(QLatin1String(ext))) << ext;
    for (const char* ext : {"ABC", "", "QRP"})
        EXPECT_FALSE(QRExportSupported(QLatin1String(ext))) << ext;
    QString error;
    EXPECT_FALSE(ExportPreparedPages(pages, dir.filePath(QStringLiteral("x.abc")), QStringLiteral("ABC"), &error));
    EXPECT_EQ(error, QStringLiteral("Нет записи отчета в формате ABC"));
    // A refused format must not leave an empty file behind.
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("x.abc"))));
    // A folder that does not exist is a failure with a reason, for each family of writers.
    for (const char* ext : {"CSV", "ODT", "XLSX", "DBF", "TIFF", "GIF", "PNG", "SVG", "EMF"}) {
        // Cleared for each format, or the message of the previous one would pass for a reason.
        error.clear();
        EXPECT_FALSE(ExportPreparedPages(pages, dir.filePath(QStringLiteral("no/such/x.") + QLatin1String(ext)),
                                         QLatin1String(ext), &error)) << ext;
        EXPECT_FALSE(error.isEmpty()) << ext;
    }
}

TEST_F(QRExportTest, TextFormatsKeepRowsColumnsAndQuoting)
{
    const QString txt = Read(Export(QStringLiteral("r.txt")), true);
    // The form feed stands between pages and not after the last, so two pages split into exactly
    // two parts.
    const QStringList txtPages = txt.split(u'\f');
    ASSERT_EQ(txtPages.size(), 2);
    // The space after the number keeps №10 to №19 from matching.
    EXPECT_TRUE(txtPages[0].contains(QStringLiteral("Товар №1 ")));
    EXPECT_TRUE(txtPages[1].contains(QStringLiteral("Страница 2")));
    ExpectReportTexts(txt, "txt");
    // Windows-1251 with CR LF; the name and price of a row on one line, the price to the right.
    EXPECT_TRUE(txt.contains(QStringLiteral("\r\n")));
    const QStringList lines = txt.split(QStringLiteral("\r\n"));
    const auto row = std::find_if(lines.begin(), lines.end(), [](const QString& l) {
        return l.trimmed().startsWith(QStringLiteral("Товар №7 "));
    });
    ASSERT_NE(row, lines.end());
    // In the name the 7 follows the № sign, so the first " 7" on the line is the price; it must
    // start more than 20 characters to the right of the name.
    EXPECT_GT(row->indexOf(QStringLiteral(" 7")), row->indexOf(QStringLiteral("Товар")) + 20) << row->toStdString();

    const QString csv = Read(Export(QStringLiteral("r.csv")), true);
    ExpectReportTexts(csv, "csv");
    const QStringList csvLines = csv.split(QStringLiteral("\r\n"));
    const auto csvRow = std::find_if(csvLines.begin(), csvLines.end(), [](const QString& l) {
        return l.contains(QStringLiteral("Товар №7;"));
    });
    ASSERT_NE(csvRow, csvLines.end());
    // An empty cell between name and price is accepted, as the grid of columns is derived from the
    // positions of the texts on the pages.
    EXPECT_TRUE(csvRow->endsWith(QStringLiteral("Товар №7;;7")) || csvRow->endsWith(QStringLiteral("Товар №7;7")))
        << csvRow->toStdString();
    // A field that holds the separator or quotes is put in quotes, with its own quotes doubled.
    EXPECT_TRUE(csv.contains(QStringLiteral("\"O'Brien; \"\"кавычки\"\" <&> ^XZ_\""))) << csv.left(300).toStdString();

    // ZPL: a label per page; the field data cannot end the label early.
    const QString zpl = Read(Export(QStringLiteral("r.zpl")));
    // The label text contains ^XZ itself; written unescaped it would make a third match here and
    // cut the printed label short.
    EXPECT_EQ(zpl.count(QStringLiteral("^XA")), 2);
    EXPECT_EQ(zpl.count(QStringLiteral("^XZ")), 2);
    // ^FH_ declares the underscore as the sign before a hexadecimal code. In the tricky text ^
    // therefore becomes _5E and the underscore itself _5F.
    EXPECT_TRUE(zpl.contains(QStringLiteral("^FH_^FDТовар №1^FS")));
    EXPECT_TRUE(zpl.contains(QStringLiteral("<&> _5EXZ_5F^FS")));
}

TEST_F(QRExportTest, MarkupFormatsAreWellFormedAndEscaped)
{
    // lint holds the parser options: HTML needs its own parser, the other two must pass as strict
    // XML.
    const struct
    {
        const char* name;
        QStringList lint;
        const char* escaped;
    } cases[] = {
        {"r.html", {QStringLiteral("--html"), QStringLiteral("--noout")}, "O'Brien; &quot;кавычки&quot; &lt;&amp;&gt;"},
        {"r.xml", {QStringLiteral("--noout")}, "O'Brien; &quot;кавычки&quot; &lt;&amp;&gt;"},
        {"r.svg", {QStringLiteral("--noout")}, "кавычки"},
    };
    for (const auto& c : cases) {
        const QString file = Export(QLatin1String(c.name));
        const RunResult lint = run(QStringLiteral("xmllint"), c.lint + QStringList{file});
        EXPECT_EQ(lint.exitCode, 0) << c.name << ": " << lint.output.toStdString();
        // The output must be empty too, so a message that leaves the exit code at zero still fails
        // the test.
        EXPECT_TRUE(lint.output.trimmed().isEmpty()) << c.name << ": " << lint.output.toStdString();
        const QString text = Read(file);
        EXPECT_TRUE(text.contains(QString::fromUtf8(c.escaped))) << c.name;
        if (QLatin1String(c.name) != QLatin1String("r.svg"))
            ExpectReportTexts(text, c.name);
    }
    // The spreadsheet XML holds one cell per text.
    const RunResult cells = run(QStringLiteral("xmllint"), {QStringLiteral("--xpath"),
        QStringLiteral("count(//*[local-name()='Data'][.='Товар №70'])"), dir.filePath(QStringLiteral("r.xml"))});
    // The loop above wrote r.xml. local-name() finds the Data elements whatever their namespace,
    // and a count of 1 shows that the text was neither split over cells nor repeated.
    EXPECT_EQ(cells.output.trimmed(), "1");
}

TEST_F(QRExportTest, PicturesOnePerPageOrAllPagesInOneFile)
{
    // A4 in report pixels; fractions are rounded up so the picture does not cut off the edge of
    // the page.
    const QSize a4(qCeil(MMToQRPixels(210)), qCeil(MMToQRPixels(297)));
    for (const char* name : {"p.png", "p.bmp", "p.jpg", "p.jpeg"}) {
        const QString file = Export(QLatin1String(name));
        for (int i = 0; i < 2; ++i) {
            // Formats that hold one picture give a file per page. The index counts from 0 and the
            // number in the name from 1, so index 1 gives p_2.
            const QImage image(QRExportPageFileName(file, i));
            ASSERT_FALSE(image.isNull()) << name << " page " << i;
            EXPECT_EQ(image.size(), a4) << name;
            // Something dark is drawn on a white page.
            EXPECT_LT(qGray(image.pixel(image.width() / 2, image.height() / 2)) + 1, 300);
        }
        // Two pages must not leave a third file.
        EXPECT_FALSE(QFile::exists(QRExportPageFileName(file, 2))) << name;
    }
    // The number goes before the suffix of the file itself: the dot in the folder b.c must not be
    // taken for one. Without a suffix it goes at the end.
    EXPECT_EQ(QRExportPageFileName(QStringLiteral("/a/b.c/p.png"), 1), QStringLiteral("/a/b.c/p_2.png"));
    EXPECT_EQ(QRExportPageFileName(QStringLiteral("/a/p"), 2), QStringLiteral("/a/p_3"));
    for (const char* name : {"all.tif", "all.gif"}) {
        QImageReader reader(Export(QLatin1String(name)));
        EXPECT_EQ(reader.imageCount(), 2) << name;
        const QImage first = reader.read();
        ASSERT_FALSE(first.isNull()) << name << reader.errorString().toStdString();
        EXPECT_EQ(first.size(), a4) << name;
        // The page is the same picture as the PNG's, black where the PNG is black.
        const QImage png(dir.filePath(QStringLiteral("p.png")));
        // Every third pixel in both directions is enough and keeps the test quick. A dark pixel of
        // the PNG (below 64) may come back somewhat lighter (below 128), and one in twenty may
        // differ: of 1000 dark pixels 950 must match.
        int dark = 0, same = 0;
        for (int y = 0; y < png.height(); y += 3)
            for (int x = 0; x < png.width(); x += 3)
                if (qGray(png.pixel(x, y)) < 64) {
                    ++dark;
                    same += qGray(first.pixel(x, y)) < 128;
                }
        // Without this a blank page would pass, since with no dark pixels the next check compares
        // 0 with 0.
        EXPECT_GT(dark, 100) << name;
        EXPECT_GE(same, dark * 95 / 100) << name;
    }
}

TEST_F(QRExportTest, TablesAndOfficeDocumentsReadBackByOtherPrograms)
{
    // dBASE: our reader, a column per column of the pages.
    {
        TDbf t;
        t.SetTableName(Export(QStringLiteral("r.dbf")));
        t.Open();
        // The text is searched in each field of each record, so the test does not depend on which
        // column the names land in.
        bool found = false;
        for (t.First(); !t.Eof(); t.Next())
            for (int f = 0; f < t.FieldCount(); ++f)
                found = found || t.Fields(f)->AsString() == QStringLiteral("Товар №70");
        EXPECT_TRUE(found);
        EXPECT_GE(t.FieldCount(), 3);
        EXPECT_EQ(t.Fields(0)->FieldName(), QStringLiteral("F1"));
    }
    const QString ps = Read(Export(QStringLiteral("r.ps")));
    EXPECT_TRUE(ps.startsWith(QStringLiteral("%!PS-Adobe")));
    EXPECT_TRUE(ps.contains(QStringLiteral("%%Pages: 2")));

    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    // The skip comes after the dBASE and PostScript checks, so those run on machines without
    // LibreOffice too.
    if (soffice.isEmpty())
        GTEST_SKIP() << "LibreOffice (soffice) is not installed";
    // Distinct base names: the PDFs are named after them.
    const QStringList names = {QStringLiteral("rtf.rtf"), QStringLiteral("odt.odt"), QStringLiteral("odf.odt"),
                               QStringLiteral("docx.docx"), QStringLiteral("doc.docx"), QStringLiteral("ods.ods"),
                               QStringLiteral("xlsx.xlsx"), QStringLiteral("xls.xls"), QStringLiteral("biff.xls"),
                               QStringLiteral("pptx.pptx")};
    // Paired with names by index, so both lists must keep the same length and order. ODF is
    // written to an .odt file, DOC to .docx and BIFF to .xls.
    const QStringList exts = {QStringLiteral("RTF"), QStringLiteral("ODT"), QStringLiteral("ODF"), QStringLiteral("DOCX"),
                              QStringLiteral("DOC"), QStringLiteral("ODS"), QStringLiteral("XLSX"), QStringLiteral("XLS"),
                              QStringLiteral("BIFF"), QStringLiteral("PPTX")};
    QStringList files;
    for (int i = 0; i < names.size(); ++i)
        files << Export(names[i], exts[i]);
    // XLS and BIFF are Excel 97-2003 workbooks: OLE compound files.
    for (const QString& name : {QStringLiteral("xls.xls"), QStringLiteral("biff.xls")}) {
        QFile f(dir.filePath(name));
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        EXPECT_EQ(f.read(8), QByteArray::fromHex("D0CF11E0A1B11AE1")) << name.toStdString();
    }
    // One LibreOffice run turns them all to PDF.
    QProcess lo;
    // A profile inside the temporary folder keeps the run apart from the user's settings and from
    // a LibreOffice that is already open.
    lo.start(soffice, QStringList{QStringLiteral("-env:UserInstallation=file://") + dir.filePath(QStringLiteral("profile")),
                                  QStringLiteral("--headless"), QStringLiteral("--norestore"), QStringLiteral("--convert-to"),
                                  QStringLiteral("pdf"), QStringLiteral("--outdir"), dir.filePath(QStringLiteral("out"))}
                          + files);
    // Five minutes in milliseconds, as one run has to start the program and convert ten files.
    ASSERT_TRUE(lo.waitForFinished(300000)) << "soffice did not finish";
    for (const QString& name : names) {
        // The PDF takes the name without its last suffix: doc.docx becomes doc.pdf. Two files with
        // the same base name would overwrite each other's result.
        const QString pdf = dir.filePath(QStringLiteral("out/") + QFileInfo(name).completeBaseName() + QStringLiteral(".pdf"));
        ASSERT_TRUE(QFile::exists(pdf)) << name.toStdString() << lo.readAllStandardError().toStdString();
        // One entry per PDF page. Workbooks are left out of the page count below, since their
        // cells are paged anew when printed.
        const QStringList pdfPages = PdfPages(pdf);
        ExpectReportTexts(pdfPages.join(u'\n'), name.toStdString());
        EXPECT_TRUE(Simplified(pdfPages.join(u'\n')).contains(QStringLiteral("O'Brien; \"кавычки\" <&>"))) << name.toStdString();
        // Documents and slides keep the two pages.
        if (!name.endsWith(QStringLiteral(".xlsx")) && !name.endsWith(QStringLiteral(".xls")) && !name.endsWith(QStringLiteral(".ods")))
            EXPECT_EQ(pdfPages.size(), 2) << name.toStdString();
    }
}
