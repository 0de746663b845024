// The corpus of templates in the shapes that templates written elsewhere take (data/fr3corpus),
// printed by the FR3 runner to PDF and read back by poppler's pdftotext, pdfinfo, pdfimages and
// pdftoppm and by zbarimg. What the engine could not print is named in the report and in a notice.
// At the end the suite prints its table of the templates' features and whether each printed right.
#include "reports/FR3ManagerUnit.h"

#include "core/SysUtils.h"
#include "core/TStringList.h"
#include "core/kmVariants.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/report/BarCodeDraw.h"
#include "platform/report/tests/ReportTestSupport.h"
#include "reports/tests/ReportsTestSupport.h"
#include "shell/IniUnit.h"

#include <QDir>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

namespace {

// The directory is a macro holding a string literal, joined at compile time. The slash at the end
// is needed because print() appends the template's name directly.
const QString corpus = QStringLiteral(OST_TEST_DATA_DIR "/fr3corpus/");

// A row of the closing table: a feature of a template and whether it printed right.
struct TFeatureResult
{
    QString Template;
    QString Feature;
    bool Right = false;
};

// A function's static list is made on first use and outlives each test's fixture, so the rows of
// all tests are still there when the suite ends.
QList<TFeatureResult>& results()
{
    static QList<TFeatureResult> list;
    return list;
}

// What a template printed.
struct TPrinted
{
    QString Pdf;
    QStringList Pages;   // pdftotext -layout, a page each
    QString Text;        // every page, blanks made one
    QStringList NotPrinted;
    QString Error;       // the runner's exception
    QString Info;        // pdfinfo
};

// The EAN-8 of seven digits, the EAN-13 of twelve, with the check digit.
QString ean8(const QString& Seven)
{
    // By the EAN rule the digits weigh 3 and 1 in turn: 4601001 gives 12 + 6 + 0 + 1 + 0 + 0 + 3 =
    // 22, so the check digit is 8 and the code 46010018.
    return Seven + BarCodeCheckDigit(TBarCodeType::bcEAN_8, Seven);
}

QString ean13(int Number)
{
    // The number is padded to five digits to make twelve in all: 7 gives 460000000007, whose
    // weighted sum 4 + 18 + 21 = 43 asks for the check digit 7. Numbers above 99999 would make the
    // code too long.
    const QString twelve = QStringLiteral("4600000%1").arg(Number, 5, 10, QLatin1Char('0'));
    return twelve + BarCodeCheckDigit(TBarCodeType::bcEAN_13, twelve);
}

class FR3CorpusTest : public ReportsTest
{
protected:
    static void SetUpTestSuite()
    {
        // The base suite is set up first and torn down last, so this suite's own work lies within
        // its lifetime.
        ReportsTest::SetUpTestSuite();
        // The workstation's settings exist before the first report reads its page limit from them,
        // and dates are then written in the Russian form the expectations use.
        AppIniFile();
        FormatSettings = TFormatSettings::Russian();
        // Recreating drops a table left by an earlier run, so the inserts below always start from
        // an empty one.
        exec(QStringLiteral("recreate table FR3_STOCK (GOODS_ID integer, STORE varchar(40), QTY integer)"));
        exec(QStringLiteral("recreate table FR3_STORES (NAME varchar(40))"));
        // Goods 1 lie in two stores, goods 2 in one and goods 3 in none; the sub-report test
        // relies on exactly these three rows.
        for (const auto& [goods, store, qty] : {std::tuple{1, "Центральный", 5}, std::tuple{1, "Северный", 2},
                                                std::tuple{2, "Северный", 3}})
            exec(QStringLiteral("insert into FR3_STOCK values (?, ?, ?)"), {goods, QString::fromUtf8(store), qty});
        for (const char* store : {"Центральный", "Северный"})
            exec(QStringLiteral("insert into FR3_STORES values (?)"), {QString::fromUtf8(store)});
    }

    static void TearDownTestSuite()
    {
        // Printed once after the last test, with failed features included, since feature() records
        // a row before it checks it.
        std::printf("\n| template | feature | printed right |\n|---|---|---|\n");
        for (const TFeatureResult& r : std::as_const(results()))
            std::printf("| %s | %s | %s |\n", qPrintable(r.Template), qPrintable(r.Feature), r.Right ? "yes" : "NO");
        ReportsTest::TearDownTestSuite();
    }

    void SetUp() override
    {
        ReportsTest::SetUp();
        // The order of the definitions is the order in which the tests pass values to
        // AppendRecord.
        goods.FieldDefs().Add(QStringLiteral("ID"), ftInteger);
        goods.FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
        goods.FieldDefs().Add(QStringLiteral("QTY"), ftInteger);
        goods.FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
        goods.FieldDefs().Add(QStringLiteral("MADE"), ftDate);
        goods.FieldDefs().Add(QStringLiteral("EAN"), ftString, 20);
        goods.FieldDefs().Add(QStringLiteral("EAN13"), ftString, 20);
        // Opens the dataset with no rows; tests that call neither fillGoods() nor AppendRecord
        // print their template over this empty set.
        goods.CreateDataSet();
        // Variables are NAME=value lines. The 17 comes back in the expected document numbers, and
        // Buyer in the consignee's line of the delivery note.
        vars.Add(QStringLiteral("VARNUMBER=17"));
        vars.Add(QStringLiteral("Buyer=ООО Покупатель"));
    }

    // Rows of goods: ID from 1, a price of 10.5 times the ID, the quantity the ID, made on the ID-th of
    // March 2024.
    void fillGoods(int Rows)
    {
        // The day stops at 28, so 60 rows still have valid dates of one month. The EAN-8 base is
        // 460 followed by 1000 + i: row 1 gives 4601001.
        for (int i = 1; i <= Rows; ++i)
            goods.AppendRecord({i, QStringLiteral("Товар %1").arg(i), i, 10.5 * i, QDate(2024, 3, qMin(i, 28)),
                                ean8(QStringLiteral("460%1").arg(1000 + i)), ean13(i)});
        // Appending leaves the dataset on its last row, so it is put back on the first.
        goods.First();
    }

    // The template printed by the runner to PDF, read back.
    TPrinted print(const QString& Template, const QString& Extension = QStringLiteral("pdf"))
    {
        TPrinted p;
        TFR3Manager fr;
        fr.GroupName = QStringLiteral("Corpus");
        // The manager only borrows the dataset and the variables; it is destroyed when this
        // function returns, so everything a test needs is copied into p.
        fr.DataSet = &goods;
        fr.VarList = &vars;
        // Gives the queries inside a template the test database to run against.
        fr.ManagerDM()->FIBComponents->Database = &db();
        p.Pdf = m_dir.path() + u'/' + Template + u'.' + Extension;
        try {
            fr.ExportReport(corpus + Template + QStringLiteral(".fr3"), p.Pdf);
        } catch (const std::exception& e) {
            // The error is kept as text instead of leaving the function, so that one test can
            // expect it and the others can stop on it with its message.
            p.Error = ExceptionMessage(e);
        }
        // Read outside the try block, so the list is filled even when the export failed.
        p.NotPrinted = fr.Report()->NotPrinted();
        // The tools below read PDF only. For another format, or after an error, the pages, the
        // text and the info stay empty.
        if (Extension != u"pdf" || !p.Error.isEmpty())
            return p;
        p.Pages = PdfPages(p.Pdf);
        p.Text = Simplified(p.Pages.join(u'\n'));
        p.Info = QString::fromUtf8(run(QStringLiteral("pdfinfo"), {p.Pdf}).output);
        return p;
    }

    // Records a feature's row of the table and checks it.
    static void feature(const QString& Template, const QString& Feature, bool Right, const std::string& Detail = {})
    {
        // Recorded before the check, and checked with EXPECT, so a failed feature appears in the
        // table and the test goes on to the next one.
        results().append({Template, Feature, Right});
        EXPECT_TRUE(Right) << Template.toStdString() << ": " << Feature.toStdString() << "\n" << Detail;
    }

    // Lines of `pdfimages -list` that are images (not their soft masks).
    static QStringList images(const QString& Pdf)
    {
        QStringList found;
        const QStringList lines = QString::fromUtf8(run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), Pdf}).output)
                                      .split(u'\n', Qt::SkipEmptyParts);
        // The first two lines are the column titles and a rule. The third column holds the type,
        // which is smask for a soft mask.
        for (const QString& line : lines.mid(2))
            if (line.simplified().section(u' ', 2, 2) == u"image")
                found << line.simplified();
        return found;
    }

    // The codes zbarimg reads on the pages rendered at Dpi.
    QStringList barcodes(const QString& Pdf, int Dpi)
    {
        // pdftoppm adds the page number and .png to this prefix, and the listing by name below
        // gives the pages in their order.
        const QString prefix = m_dir.path() + QStringLiteral("/scan");
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QString::number(Dpi), QStringLiteral("-png"), Pdf, prefix});
        QStringList codes;
        for (const QString& file : QDir(m_dir.path()).entryList({QStringLiteral("scan*.png")}, QDir::Files, QDir::Name)) {
            const RunResult zbar = run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), m_dir.path() + u'/' + file});
            codes << QString::fromLatin1(zbar.output).split(u'\n', Qt::SkipEmptyParts);
            // Removed at once, so that a second call in the same test does not read these pages
            // again.
            QFile::remove(m_dir.path() + u'/' + file);
        }
        return codes;
    }

    // Whether pdfinfo's page size is Width by Height points (as it rounds them).
    static bool pageSize(const QString& Info, double Width, double Height)
    {
        static const QRegularExpression size(QStringLiteral(R"(Page size:\s+([0-9.]+) x ([0-9.]+) pts)"));
        const QRegularExpressionMatch m = size.match(Info);
        // The sizes are in points of 1/72 inch: 297 mm is 297 / 25.4 * 72 = 841.89. A difference
        // below one point is taken as rounding.
        return m.hasMatch() && qAbs(m.captured(1).toDouble() - Width) < 1 && qAbs(m.captured(2).toDouble() - Height) < 1;
    }

    // gtest builds a new fixture object for each test, so the rows and variables of one test never
    // reach another.
    TClientDataSet goods;
    TStringList vars;
};

} // namespace

TEST_F(FR3CorpusTest, InvoiceOfVersion3InCodePage1251WithItsScript)
{
    fillGoods(60);
    const QString t = QStringLiteral("Invoice_v321_cp1251");
    const TPrinted p = print(t);
    // Without a printed document each check below would fail for the same reason, so the test
    // stops here with the runner's message.
    ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
    const std::string text = p.Text.toStdString();
    feature(t, QStringLiteral("code page 1251 under a UTF-8 declaration"), p.Text.contains(QStringLiteral("Счет № 17")), text);
    feature(t, QStringLiteral("[Date]"), p.Text.contains(QStringLiteral("от ") + DateToStr(QDate::currentDate())), text);
    // Each row prints its unit once, so 60 matches mean that every row came out and none twice.
    feature(t, QStringLiteral("DataSet other than DataSetName: every row"),
            p.Text.count(QStringLiteral(" шт.")) == 60 && p.Text.contains(QStringLiteral("Товар 60")), text);
    // Row 4 has a price of 42 and a quantity of 4, which makes 168,00.
    feature(t, QStringLiteral("<link.\"FIELD\"> in an expression"), p.Text.contains(QStringLiteral("Товар 4 4 шт. 168,00")), text);
    feature(t, QStringLiteral("[Line#]"), p.Text.contains(QRegularExpression(QStringLiteral("60\\.\\s*Товар 60 "))), text);
    // The page count is checked first because the loop alone would accept an empty document.
    bool numbered = p.Pages.size() >= 2;
    for (qsizetype i = 0; i < p.Pages.size(); ++i)
        numbered = numbered && p.Pages[i].contains(QStringLiteral("Страница %1 из %2").arg(i + 1).arg(p.Pages.size()));
    feature(t, QStringLiteral("[Page#] of [TotalPages#]"), numbered, text);
    // This is the date of the fifth row.
    feature(t, QStringLiteral("a date field without a format"), p.Text.contains(QStringLiteral("05.03.2024")), text);
    // The data goes over two pages; the summary, after the rows that fill the footer's page, on a third.
    feature(t, QStringLiteral("a header of data again on each page"),
            p.Pages.size() == 3 && p.Pages[0].contains(QStringLiteral("№ п/п")) && p.Pages[1].contains(QStringLiteral("№ п/п"))
                && !p.Pages[2].contains(QStringLiteral("№ п/п")),
            text);
    // 10.5 * (1 + 4 + ... + 3600): the sum of squares to 60 is 73810.
    feature(t, QStringLiteral("aggregate over a band in a footer"), p.Text.contains(QStringLiteral("Итого: 775 005,00")), text);
    // The amount is the total of the footer above, so the script must have received the finished
    // sum.
    feature(t, QStringLiteral("a function of the template's script in a memo"),
            p.Text.contains(QStringLiteral("Сумма прописью: 775005 руб. 00 коп.")), text);
    // Rows priced over 100: from the tenth on.
    feature(t, QStringLiteral("OnBeforePrint sets a memo's text"), p.Text.count(QStringLiteral("дорого")) == 51, text);
    // A report that prints its total page count is built in two passes; counting in both would
    // give 102 instead of 51.
    feature(t, QStringLiteral("a script variable counted on the final pass"), p.Text.contains(QStringLiteral("дорогих позиций: 51")), text);
    static const QRegularExpression filler(QStringLiteral("—\\s*—\\s*—"));
    // The filler rows must stand on the second page after the last goods row and before the total,
    // which the comparisons of the first and last match check; the first page, full of goods, must
    // have none.
    feature(t, QStringLiteral("filler rows by Engine.ShowBand to the footer"),
            p.Pages.size() == 3 && p.Pages[1].count(filler) >= 3 && p.Pages[1].contains(QStringLiteral("Итого"))
                && p.Pages[1].indexOf(filler) > p.Pages[1].indexOf(QStringLiteral("Товар 60"))
                && p.Pages[1].indexOf(QStringLiteral("Итого")) > p.Pages[1].lastIndexOf(filler) && !p.Pages[0].contains(filler),
            text);
    feature(t, QStringLiteral("template variable as <Seller>"), p.Text.contains(QStringLiteral("Продавец: ООО «Ромашка»")), text);
    EXPECT_TRUE(p.NotPrinted.isEmpty()) << p.NotPrinted.join(u'\n').toStdString();
}

TEST_F(FR3CorpusTest, TorgBillOnALandscapePage)
{
    fillGoods(40);
    const QString t = QStringLiteral("Torg12_landscape");
    const TPrinted p = print(t);
    ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
    const std::string text = p.Text.toStdString();
    // A4 measures 210 by 297 mm; across, the longer side is the width.
    feature(t, QStringLiteral("Orientation=\"poLandscape\": A4 across"), pageSize(p.Info, 841.89, 595.28), p.Info.toStdString());
    // The 40 rows take two pages, so an object repeated on each page must be found on both.
    feature(t, QStringLiteral("an object outside the bands on every page"),
            p.Pages.size() == 2 && p.Pages[0].contains(QStringLiteral("КОПИЯ")) && p.Pages[1].contains(QStringLiteral("КОПИЯ")), text);
    feature(t, QStringLiteral("Memo.UTF8 text"), p.Text.contains(QStringLiteral("ТОВАРНАЯ НАКЛАДНАЯ № 17")), text);
    // The first part is the program's Buyer variable and the rest is added by the template, so
    // both values must have been joined.
    feature(t, QStringLiteral("a variable over the program's variable"),
            p.Text.contains(QStringLiteral("Грузополучатель: ООО Покупатель, склад №2")), text);
    feature(t, QStringLiteral("a column footer on each page"),
            p.Text.contains(QStringLiteral("Итог листа 1")) && p.Text.contains(QStringLiteral("Итог листа 2")), text);
    // The first row's price of 10.5, which shows two decimals only when the function has formatted
    // it.
    feature(t, QStringLiteral("a library function (FormatFloat)"), p.Text.contains(QStringLiteral("| 10,50")), text);
    const QStringList pictures = images(p.Pdf);
    // Width and height stand in neighbouring columns of the listing; the blanks around them keep
    // 160 or 400 from matching.
    feature(t, QStringLiteral("Picture.PropData PNG"), pictures.size() == 1 && pictures.value(0).contains(QStringLiteral(" 60 40 ")),
            pictures.join(u'\n').toStdString());
}

TEST_F(FR3CorpusTest, PriceTagsOnLabelsWithEan8)
{
    goods.AppendRecord({1, QStringLiteral("Аспирин"), 1, 45.0, QDate(2024, 1, 1), ean8(QStringLiteral("4601001")), QString()});
    goods.AppendRecord({2, QStringLiteral("Бинт"), 1, 12.0, QDate(2024, 1, 1), ean8(QStringLiteral("4602002")), QString()});
    // Letters cannot form an EAN-8. The bad record stands before a good one, so the test also
    // shows that printing goes on after it.
    goods.AppendRecord({3, QStringLiteral("Вата"), 1, 30.0, QDate(2024, 1, 1), QStringLiteral("ABC1234"), QString()});
    goods.AppendRecord({4, QStringLiteral("Йод"), 1, 25.0, QDate(2024, 1, 1), ean8(QStringLiteral("4603003")), QString()});
    goods.First();
    const QString t = QStringLiteral("PriceTags_32x22");
    const TPrinted p = print(t);
    ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
    // 32 by 22 mm are 90.71 by 62.36 points, and four records need four pages, the one with the
    // bad code included.
    feature(t, QStringLiteral("a 32 x 22 mm label as stored, a tag a page"),
            pageSize(p.Info, 90.71, 62.36) && p.Pages.size() == 4, p.Info.toStdString());
    const QStringList codes = barcodes(p.Pdf, 150);
    feature(t, QStringLiteral("EAN-8 read back at 150 dpi"),
            codes.contains(ean8(QStringLiteral("4601001"))) && codes.contains(ean8(QStringLiteral("4602002")))
                && codes.contains(ean8(QStringLiteral("4603003"))),
            codes.join(u' ').toStdString());
    // Exactly one object is reported, with its name, its type and the refused value, and the label
    // itself carries a message in place of the bars.
    feature(t, QStringLiteral("a code that is no EAN-8 named in the result"),
            p.NotPrinted.size() == 1 && p.NotPrinted.value(0).startsWith(QStringLiteral("BarCodeEan (TfrxBarCodeView): штрихкод EAN_8"))
                && p.NotPrinted.value(0).contains(QStringLiteral("ABC1234")) && p.Text.contains(QStringLiteral("не строится")),
            p.NotPrinted.join(u'\n').toStdString());
    // The same value must also appear among the messages collected by the fixture, since the list
    // in the result alone would not reach the user.
    feature(t, QStringLiteral("the user told in a notice"), messages().join(u'\n').contains(QStringLiteral("ABC1234")),
            messages().join(u'\n').toStdString());
}

TEST_F(FR3CorpusTest, PriceTagsThreeAcrossASheet)
{
    fillGoods(7);
    const QString t = QStringLiteral("PriceTags_A4_three_across");
    const TPrinted p = print(t);
    ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
    QStringList rows;
    // The -layout text keeps tags that stand side by side on one line, so each line found here is
    // a row of tags.
    for (const QString& line : p.Pages.value(0).split(u'\n'))
        if (line.contains(QStringLiteral("Товар")))
            rows << Simplified(line).trimmed();
    // Seven records fill rows of three, three and one. The prices follow 10.5 times the ID, so the
    // last tag shows 73,5.
    feature(t, QStringLiteral("a data band's records three across"),
            rows.size() == 3 && rows[0] == u"Товар 1: 10,5 р. Товар 2: 21 р. Товар 3: 31,5 р." && rows[2] == u"Товар 7: 73,5 р.",
            rows.join(u'\n').toStdString());
    const QStringList codes = barcodes(p.Pdf, 150);
    bool all = true;
    for (int i = 1; i <= 7; ++i)
        all = all && codes.contains(ean13(i));
    feature(t, QStringLiteral("EAN-13 of every tag read back at 150 dpi"), all, codes.join(u' ').toStdString());
}

TEST_F(FR3CorpusTest, StripWiderThanHigh)
{
    fillGoods(1);
    const QString t = QStringLiteral("Strip_252x42");
    const TPrinted p = print(t);
    ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
    // 252.7 mm is 716.31 points and 42.3 mm is 119.91.
    feature(t, QStringLiteral("a 252.7 x 42.3 mm page (comma decimals)"), pageSize(p.Info, 716.31, 119.91), p.Info.toStdString());
    feature(t, QStringLiteral("EAN-13 read back at 150 dpi"), barcodes(p.Pdf, 150).contains(ean13(1)));
    feature(t, QStringLiteral("text on the strip"), p.Text.contains(QStringLiteral("Полоса: Товар 1")), p.Text.toStdString());
}

TEST_F(FR3CorpusTest, QueriesOfTheTemplateAndASubReport)
{
    fillGoods(3);
    const QString t = QStringLiteral("Stock_query_subreport");
    const TPrinted p = print(t);
    ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
    const std::string text = p.Text.toStdString();
    // The positions of the three master rows divide the text into sections, and each detail line
    // is then checked against the section it belongs to.
    const qsizetype first = p.Text.indexOf(QStringLiteral("Товар Товар 1")), second = p.Text.indexOf(QStringLiteral("Товар Товар 2")),
                    third = p.Text.indexOf(QStringLiteral("Товар Товар 3"));
    // The query has to run again with each goods ID: the 5 and 2 belong to goods 1 and the 3 to
    // goods 2. The count of three shows that goods 3 got no line and that none was repeated.
    feature(t, QStringLiteral("TfrxFIBQuery with a parameter from the master, again for each record"),
            first >= 0 && second > first && third > second
                && p.Text.indexOf(QStringLiteral("Северный: 2 шт.")) > first && p.Text.indexOf(QStringLiteral("Северный: 2 шт.")) < second
                && p.Text.indexOf(QStringLiteral("Центральный: 5 шт.")) < second
                && p.Text.indexOf(QStringLiteral("Северный: 3 шт.")) > second && p.Text.indexOf(QStringLiteral("Северный: 3 шт.")) < third
                && p.Text.count(QStringLiteral(" шт.")) == 3,
            text);
    const qsizetype stores = p.Text.indexOf(QStringLiteral("Склады сети:"));
    // The stores come out in the opposite order to their insertion, so the second query's own
    // order is checked too. The bullets tell these names from the stock lines above.
    feature(t, QStringLiteral("a sub-report of a second query in the summary"),
            stores > third && p.Text.indexOf(QStringLiteral("• Северный")) > stores
                && p.Text.indexOf(QStringLiteral("• Центральный")) > p.Text.indexOf(QStringLiteral("• Северный")) && p.Pages.size() == 1,
            text);
    EXPECT_TRUE(p.NotPrinted.isEmpty()) << p.NotPrinted.join(u'\n').toStdString();
}

TEST_F(FR3CorpusTest, PicturesInTheDesignersPictureData)
{
    const QString t = QStringLiteral("Pictures_propdata");
    const TPrinted p = print(t);
    ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
    EXPECT_TRUE(p.NotPrinted.isEmpty()) << p.NotPrinted.join(u'\n').toStdString();
    // The pictures in their order on the page: bitmap and PNG red on the left, WMF and EMF blue.
    const QString prefix = m_dir.path() + QStringLiteral("/pic");
    ASSERT_EQ(run(QStringLiteral("pdfimages"), {QStringLiteral("-png"), p.Pdf, prefix}).exitCode, 0);
    QStringList colours;
    for (const QString& file : QDir(m_dir.path()).entryList({QStringLiteral("pic-*.png")}, QDir::Files, QDir::Name)) {
        const QImage image(m_dir.path() + u'/' + file);
        // A soft mask is extracted as a grey image of its own and would shift the numbering of the
        // pictures below.
        if (image.width() < 20 || image.allGray())
            continue;  // soft masks
        // A quarter of the width at half the height lies well inside the left half, away from the
        // edge between the colours.
        const QColor left = image.pixelColor(image.width() / 4, image.height() / 2);
        colours << (left.red() > 200 && left.blue() < 80 ? QStringLiteral("red") : left.blue() > 200 && left.red() < 80 ? QStringLiteral("blue") : left.name());
    }
    const QString seen = colours.join(u' ');
    // value() gives an empty string for a picture that is missing, so the feature fails without an
    // access beyond the list.
    feature(t, QStringLiteral("Picture.PropData TBitmap"), colours.value(0) == u"red", seen.toStdString());
    feature(t, QStringLiteral("Picture.PropData TPngImage"), colours.value(1) == u"red", seen.toStdString());
    feature(t, QStringLiteral("Picture.PropData WMF (libwmf)"), colours.value(2) == u"blue", seen.toStdString());
    feature(t, QStringLiteral("Picture.PropData EMF (libemf2svg)"), colours.value(3) == u"blue", seen.toStdString());
}

TEST_F(FR3CorpusTest, DotMatrixPage)
{
    fillGoods(3);
    const QString t = QStringLiteral("DotMatrix");
    const TPrinted p = print(t);
    ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
    // The text alone cannot show the typeface, so the names of the fonts used in the PDF are read
    // as well.
    const QString fonts = QString::fromUtf8(run(QStringLiteral("pdffonts"), {p.Pdf}).output);
    feature(t, QStringLiteral("a dot-matrix page in a fixed-width font"),
            p.Text.contains(QStringLiteral("КАССОВЫЙ ЧЕК № 17")) && p.Text.contains(QStringLiteral("Товар 3 x 3"))
                && fonts.contains(QStringLiteral("Mono")),
            (p.Text + fonts).toStdString());
    EXPECT_TRUE(p.NotPrinted.isEmpty()) << p.NotPrinted.join(u'\n').toStdString();
}

TEST_F(FR3CorpusTest, TableGaugeListAndWhatCannotPrint)
{
    fillGoods(3);
    const QString t = QStringLiteral("Objects_table_gauge_list");
    const TPrinted p = print(t);
    ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
    const std::string text = p.Text.toStdString();
    feature(t, QStringLiteral("a table object with a merged cell"),
            p.Text.contains(QStringLiteral("Ячейка А1 Ячейка Б1")) && p.Text.contains(QStringLiteral("Объединенная Товар 1")), text);
    feature(t, QStringLiteral("a list box"),
            p.Text.contains(QStringLiteral("Первая строка")) && p.Text.contains(QStringLiteral("Вторая строка")), text);
    // The digit has to stand alone between blanks; otherwise the 1 in the table's cell captions
    // would satisfy the check.
    feature(t, QStringLiteral("a gauge of a field"), p.Text.contains(QRegularExpression(QStringLiteral("(^|\\s)1(\\s|$)"))), text);
    feature(t, QStringLiteral("an object the engine does not draw, named"),
            p.NotPrinted.contains(QStringLiteral("Map1 (TfrxMapView): объект не выводится")), p.NotPrinted.join(u'\n').toStdString());
    // The time of printing is not known in advance, so only its shape is compared.
    feature(t, QStringLiteral("[Time]"), p.Text.contains(QRegularExpression(QStringLiteral("Время: \\d{1,2}:\\d\\d:\\d\\d"))), text);
    // The entry names the memo, its class, the error and the whole expression; the ASSERT above
    // shows that the unknown function did not stop the report.
    feature(t, QStringLiteral("a function that no one defines, named with its memo"),
            p.NotPrinted.contains(QStringLiteral("MemoWords (TfrxMemoView): Unknown function SumNumToFull в [SumNumToFull(<frDS.\"PRICE\">)]")),
            p.NotPrinted.join(u'\n').toStdString());
    // A missing dataset does not stop the report either: the band is printed once and the entry
    // says so.
    feature(t, QStringLiteral("a band of a dataset the program lacks, named"),
            p.NotPrinted.contains(QStringLiteral("MasterData9 (TfrxMasterData): нет набора данных «Остатки», полоса выведена один раз")),
            p.NotPrinted.join(u'\n').toStdString());
}

TEST_F(FR3CorpusTest, MemosThatDoNotStretchKeepToTheirBoxes)
{
    const QString t = QStringLiteral("Clipping");
    const TPrinted p = print(t);
    ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
    const QString prefix = m_dir.path() + QStringLiteral("/clip");
    // At 96 dots per inch a pixel of the image is one unit of the template, so 10 mm come to about
    // 38 pixels.
    ASSERT_EQ(run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("96"), QStringLiteral("-png"), p.Pdf, prefix}).exitCode, 0);
    const QImage page(prefix + QStringLiteral("-1.png"));
    ASSERT_FALSE(page.isNull());
    // The first memo's box: 10 mm from the top left, 200 by 18 pixels; the stretching one 300 further.
    auto ink = [&page](int Left, int Top, int Width, int Height) {
        int dark = 0;
        // Each comparison adds 0 or 1, so the sum is the number of pixels darker than half grey.
        for (int y = Top; y < Top + Height; ++y)
            for (int x = Left; x < Left + Width; ++x)
                dark += qGray(page.pixel(x, y)) < 128;
        return dark;
    };
    // The box ends at 38 + 18 = 56. Rows 40 to 53 must hold some text, and rows 58 to 97 below the
    // box must be empty.
    feature(t, QStringLiteral("a memo that does not stretch is clipped to its box"),
            ink(38, 40, 200, 14) > 0 && ink(38, 58, 200, 40) == 0, "");
    // The same rows below the box, 300 pixels to the right, must hold ink here, because this memo
    // grows with its text.
    feature(t, QStringLiteral("a memo that stretches shows every line"), p.Text.contains(QStringLiteral("Растянутая два")) && ink(338, 58, 200, 16) > 0,
            p.Text.toStdString());
}

TEST_F(FR3CorpusTest, DamagedTemplateSaysSo)
{
    const QString t = QStringLiteral("Damaged_cp1251");
    const TPrinted p = print(t);
    // Here the error is the expected result, so there is no assertion that it is empty. The
    // message must name the damaged template from its first words.
    feature(t, QStringLiteral("a template cut off: the true message"), p.Error.startsWith(QStringLiteral("Шаблон отчета FR3 поврежден")),
            p.Error.toStdString());
}

TEST_F(FR3CorpusTest, EmfExportReadsBack)
{
    fillGoods(60);
    const QString t = QStringLiteral("Invoice_v321_cp1251");
    // Returns after the export with no text or pages, since the file is no PDF; the path in Pdf is
    // that of the first page's metafile.
    const TPrinted p = print(t, QStringLiteral("emf"));
    ASSERT_TRUE(p.Error.isEmpty()) << p.Error.toStdString();
    // Read by the other library: libemf2svg's SVG, as the metafile reader program writes it, holds
    // the texts.
    auto svgOf = [](const QString& File) {
        // The reader program takes the metafile on its standard input. A failed start, a crash, an
        // error code or more than a minute's wait gives an empty string, which then fails the
        // feature.
        QProcess reader;
        reader.setStandardInputFile(File);
        reader.start(qEnvironmentVariable("OST_METAFILE_READER"), {});
        const bool done = reader.waitForFinished(60000) && reader.exitStatus() == QProcess::NormalExit && reader.exitCode() == 0;
        return done ? QString::fromUtf8(reader.readAllStandardOutput()) : QString();
    };
    // The first page has the plain name and the second has _2 before the extension.
    const QString first = svgOf(p.Pdf), second = svgOf(m_dir.path() + u'/' + t + QStringLiteral("_2.emf"));
    // The same invoice as in the PDF test: three pages, with the total on the second.
    feature(t, QStringLiteral("EMF export, a file a page, read by libemf2svg in the metafile reader"),
            first.contains(QStringLiteral("Счет № 17")) && first.contains(QStringLiteral("Страница 1 из 3"))
                && second.contains(QStringLiteral("Страница 2 из 3")) && second.contains(QStringLiteral("Итого: 775")),
            first.left(3000).toStdString());
}
