// Every kind of object a report template holds, printed to PDF and read back by the system's tools:
// texts by pdftotext, pictures, charts and barcodes by pdfimages, the barcode decoded by zbarimg.
#include "platform/report/BarCodeDraw.h"
#include "platform/report/FrxReport.h"
#include "platform/report/QRPages.h"
#include "platform/report/tests/ReportTestSupport.h"

#include <QBuffer>
#include <QDir>
#include <QPainter>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Goods with a kind for the cross-tab: GRP, KIND, NAME, PRICE, OK.
std::unique_ptr<TClientDataSet> MakeSales()
{
    // The prices are chosen for easy totals in the cross-tab: 1234.5 + 10 = 1244.5 for the first
    // group and 7.25 + 2.75 = 10 for the second, 1254.5 together. The second group has no
    // wholesale row, which leaves one cell of the table empty.
    auto ds = std::make_unique<TClientDataSet>();
    ds->FieldDefs().Add(QStringLiteral("GRP"), ftString, 20);
    ds->FieldDefs().Add(QStringLiteral("KIND"), ftString, 20);
    ds->FieldDefs().Add(QStringLiteral("NAME"), ftString, 40);
    ds->FieldDefs().Add(QStringLiteral("PRICE"), ftFloat);
    ds->FieldDefs().Add(QStringLiteral("OK"), ftBoolean);
    ds->CreateDataSet();
    ds->AppendRecord({QStringLiteral("Аптека"), QStringLiteral("Розница"), QStringLiteral("Бинт"), 1234.5, true});
    ds->AppendRecord({QStringLiteral("Аптека"), QStringLiteral("Опт"), QStringLiteral("Вата"), 10.0, false});
    ds->AppendRecord({QStringLiteral("Склад"), QStringLiteral("Розница"), QStringLiteral("Йод"), 7.25, true});
    ds->AppendRecord({QStringLiteral("Склад"), QStringLiteral("Розница"), QStringLiteral("Пластырь"), 2.75, true});
    // Appending leaves the cursor on the last record, so it is moved back to the start for the
    // report.
    ds->First();
    return ds;
}

// A picture of the format, 60 by 40 pixels, its left half red.
QByteArray PictureBytes(const char* Format)
{
    QImage image(60, 40, QImage::Format_RGB32);
    image.fill(Qt::white);
    // The painter is a temporary that ends with this statement, so painting is finished before the
    // image is saved.
    QPainter(&image).fillRect(0, 0, 30, 40, Qt::red);
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, Format);
    return buffer.data();
}

// Makes a text fit for an attribute value: "<b>" becomes "&lt;b&gt;", and the XML reader gives the
// markup back unchanged to the rich text object.
QString Escaped(const QString& Text)
{
    return Text.toHtmlEscaped().replace(u'"', QStringLiteral("&quot;"));
}

QByteArray EveryObjectTemplate()
{
    // A few leading bytes followed by forty zero bytes: enough to be taken for a WMF, but not to
    // be drawn. The test of the texts relies on this for its one message.
    const QString wmf = QString::fromLatin1(QByteArray::fromHex("D7CDC69A0000").append(QByteArray(40, '\0')).toBase64());
    // The tests depend on the numbers in here. TitleMemo carries the font, fill and frame that are
    // checked item by item, and the barcode has twelve digits, without its check digit. Head's
    // value has inner quotes because it is an expression, here a string constant. The names
    // between @ signs are filled in below.
    QString t = QStringLiteral(R"(<TfrxReport>
 <Variables><Variable Name="Head" Value="'Остатки'"/></Variables>
 <Page Class="TfrxReportPage" Name="Page1" PaperWidth="210" PaperHeight="297">
  <Object Class="TfrxReportTitle" Name="Title" Height="260">
   <Object Class="TfrxMemoView" Name="TitleMemo" Width="400" Height="22" Font.Name="Arial" Font.Height="-19" Font.Style="1" Font.Color="255" Color="clYellow" Frame.Typ="15" Frame.Color="clBlue" Frame.Width="2" Text="Заголовок [Head]"/>
   <Object Class="TfrxMemoView" Name="Hidden" Top="24" Width="300" Height="18" Visible="False" Text="Скрытая надпись"/>
   <Object Class="TfrxRichView" Name="Rich" Top="24" Width="300" Height="20" RichText="@RICH@"/>
   <Object Class="TfrxRichView" Name="RichRtf" Left="320" Top="24" Width="300" Height="20" RichText="{\rtf1\ansi {\b RTF} text [Head]}"/>
   <Object Class="TfrxCheckBoxView" Name="CheckOn" Top="48" Width="20" Height="20" Checked="True" CheckStyle="csCheck"/>
   <Object Class="TfrxCheckBoxView" Name="CheckOff" Left="30" Top="48" Width="20" Height="20" Checked="False" UncheckStyle="usCross"/>
   <Object Class="TfrxBarCodeView" Name="Bar" Left="60" Top="48" Width="220" Height="90" BarType="bcCodeEAN13" Text="460123456789"/>
   <Object Class="TfrxPictureView" Name="Png" Left="300" Top="48" Width="60" Height="40" Picture="@PNG@"/>
   <Object Class="TfrxPictureView" Name="Jpeg" Left="370" Top="48" Width="60" Height="40" Picture="@JPEG@"/>
   <Object Class="TfrxPictureView" Name="Bmp" Left="440" Top="48" Width="60" Height="40" Picture="@BMP@"/>
   <Object Class="TfrxPictureView" Name="Wmf" Left="510" Top="48" Width="200" Height="40" Picture="@WMF@"/>
   <Object Class="TfrxShapeView" Name="Ellipse" Top="150" Width="40" Height="30" Shape="skEllipse" Color="clGreen"/>
   <Object Class="TfrxLineView" Name="Line" Left="50" Top="165" Width="200" Height="0" Frame.Color="clRed"/>
   <Object Class="TfrxGradientView" Name="Gradient" Left="260" Top="150" Width="100" Height="30" BeginColor="clWhite" EndColor="clNavy"/>
   <Object Class="TfrxChartView" Name="Chart" Top="185" Width="300" Height="70" ChartType="Bar" DataSet="frDS" LabelField="NAME" ValueField="PRICE" Title="Цены"/>
  </Object>
  <Object Class="TfrxMasterData" Name="Master" Height="22" DataSet="frDS">
   <Object Class="TfrxMemoView" Name="Name" Width="200" Height="18" Text="[frDS.&quot;NAME&quot;]"/>
   <Object Class="TfrxMemoView" Name="Price" Left="210" Width="150" Height="18" HAlign="haRight" DisplayFormat.Kind="fkNumeric" DisplayFormat.FormatStr="%2.2n" Text="Цена [frDS.&quot;PRICE&quot;]"/>
   <Object Class="TfrxMemoView" Name="Flag" Left="370" Width="100" Height="18" DisplayFormat.Kind="fkBoolean" DisplayFormat.FormatStr="нет,да" Text="[frDS.&quot;OK&quot;]"/>
   <Object Class="TfrxCheckBoxView" Name="RowCheck" Left="480" Width="18" Height="18" DataSet="frDS" DataField="OK" CheckStyle="csCross"/>
  </Object>
  <Object Class="TfrxReportSummary" Name="Summary" Height="30">
   <Object Class="TfrxCrossView" Name="Cross" Width="500" Height="20" DataSet="frDS" RowField="GRP" ColumnField="KIND" CellField="PRICE"/>
  </Object>
 </Page>
</TfrxReport>)");
    t.replace(QStringLiteral("@RICH@"), Escaped(QStringLiteral("<b>Полужирный</b> текст [Head]")));
    // Base64 uses no character that is special in XML, so the pictures need no escaping, unlike
    // the rich text.
    t.replace(QStringLiteral("@PNG@"), QString::fromLatin1(PictureBytes("PNG").toBase64()));
    t.replace(QStringLiteral("@JPEG@"), QString::fromLatin1(PictureBytes("JPEG").toBase64()));
    t.replace(QStringLiteral("@BMP@"), QString::fromLatin1(PictureBytes("BMP").toBase64()));
    t.replace(QStringLiteral("@WMF@"), wmf);
    return t.toUtf8();
}

// Builds the report and its PDF anew for each test, so that a test may look at the prepared items
// as well as at the file. The data must be linked before the report is prepared, and the pages
// prepared before they are exported. A failed assertion in SetUp keeps the test body from running
// on a half-made report.
class FrxViews : public ::testing::Test
{
protected:
    void SetUp() override
    {
        link.UserName = QStringLiteral("frDS");
        link.DataSet = sales.get();
        report.LoadFromBytes(EveryObjectTemplate());
        report.AddEnabledDataset(&link);
        ASSERT_TRUE(report.PrepareReport());
        pdf = dir.filePath(QStringLiteral("every.pdf"));
        ASSERT_TRUE(report.PreparedPages()->ExportToPDF(pdf));
    }

    // The order of the members matters: they are destroyed from the last to the first, so the
    // report goes before the link, and the link before the data it points to.
    std::unique_ptr<TClientDataSet> sales = MakeSales();
    TfrxDataset link;
    TfrxReport report;
    // Holds the PDF and whatever the tools write beside it; the directory is removed with the
    // fixture.
    QTemporaryDir dir;
    QString pdf;
};

TEST_F(FrxViews, TextsPrintAsTheTemplateSays)
{
    QString text = Simplified(PdfPages(pdf).join(u'\n'));
    // The thousands separator may come out as a no-break space; turned into a plain one, it lets
    // "1 234,50" match.
    text.replace(QChar(0x00A0), u' ');
    // The two marks come from the check boxes: a tick for csCheck and a cross for usCross. The
    // memo with the numeric format shows 1234.5 as "1 234,50", while the cross-tab without a
    // format shows "1234,5". In "Склад 10 10" the empty wholesale cell leaves no text, so the
    // retail sum stands right beside the total.
    for (const QString& expected :
         {QStringLiteral("Заголовок Остатки"), QStringLiteral("Полужирный текст Остатки"), QStringLiteral("RTF text Остатки"),
          QStringLiteral("✔"), QStringLiteral("✘"), QStringLiteral("Рисунок не выводится"), QStringLiteral("Бинт"),
          QStringLiteral("Цена 1 234,50"), QStringLiteral("Цена 7,25"), QStringLiteral("да"), QStringLiteral("нет"),
          // The cross-tab: groups by kinds with totals.
          QStringLiteral("Розница Опт Итого"), QStringLiteral("Аптека 1234,5 10 1244,5"), QStringLiteral("Склад 10 10"),
          QStringLiteral("Итого 1244,5 10 1254,5")})
        EXPECT_TRUE(text.contains(expected)) << expected.toStdString() << "\n" << text.toStdString();
    EXPECT_FALSE(text.contains(QStringLiteral("Скрытая"))) << text.toStdString();
    // An opening bracket with the data set's name would mean that an expression was printed
    // instead of its value.
    EXPECT_FALSE(text.contains(QStringLiteral("[frDS"))) << text.toStdString();
    // The damaged picture is named in what the report could not print.
    EXPECT_EQ(report.NotPrinted(), QStringList{QStringLiteral("Wmf (TfrxPictureView): рисунок WMF не читается")});
}

TEST_F(FrxViews, FontColourFillAndFrameOfAMemo)
{
    const TQRPreparedPage& page = report.PreparedPages()->Page(0);
    const TQRPageItem* title = nullptr;
    const TQRPageItem* fill = nullptr;
    int blueLines = 0;
    for (const TQRPageItem& item : page.Items) {
        if (item.ItemKind == TQRPageItem::TextKind && item.Text == QStringLiteral("Заголовок Остатки"))
            title = &item;
        if (item.ItemKind == TQRPageItem::RectKind && item.Brush.color() == QColor(Qt::yellow))
            fill = &item;
        // Colour and width together pick out the title memo's frame; the red line object and the
        // other items do not match.
        if (item.ItemKind == TQRPageItem::LineKind && item.Pen.color() == QColor(Qt::blue) && item.Pen.width() == 2)
            ++blueLines;
    }
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->Font.family(), QStringLiteral("Arial"));
    EXPECT_TRUE(title->Font.bold());
    // The template's height of -19 is in pixels at 96 to the inch: 19 * 72 / 96 = 14.25 points.
    EXPECT_NEAR(title->Font.pointSizeF(), 14.25, 0.01);
    // The designer's colours are blue-green-red numbers: 255 is red.
    EXPECT_EQ(title->Color, QColor(Qt::red));
    // The fill covers the memo's box; the text stands off its frame by the designer's gaps.
    ASSERT_NE(fill, nullptr);
    EXPECT_EQ(fill->Rect.size(), QSizeF(400, 22));
    // The gaps are 2 at the left and right and 1 at the top and bottom, so a box of 400 by 22
    // leaves 396 by 20 for the text.
    EXPECT_EQ(title->Rect, fill->Rect.adjusted(2, 1, -2, -1));
    // One line for each side of the box, from Frame.Typ 15.
    EXPECT_EQ(blueLines, 4);
}

// The template gives twelve digits and the scanner must return thirteen. With weights 1 and 3 in
// turn, 460123456789 sums to 117, so the check digit is 3, which brings it to 120.
TEST_F(FrxViews, PicturesChartAndBarcodeAreImagesAndTheBarcodeReads)
{
    const RunResult list = run(QStringLiteral("pdfimages"), {QStringLiteral("-list"), pdf});
    ASSERT_EQ(list.exitCode, 0) << list.output.toStdString();
    // Header lines, then one line an image: three pictures and the chart; the gradient and the
    // barcode's bars are drawn, no images.
    const QStringList lines = QString::fromUtf8(list.output).split(u'\n', Qt::SkipEmptyParts).mid(2);
    EXPECT_EQ(lines.size(), 4) << list.output.toStdString();

    // The barcode reads from the page at a printer's resolution.
    const QString code = QStringLiteral("460123456789") + BarCodeCheckDigit(TBarCodeType::bcEAN_13, QStringLiteral("460123456789"));
    // This is only the beginning of a file name: pdftoppm adds the page number and the extension,
    // which makes "page-1.png" for a document of fewer than ten pages.
    const QString page = dir.filePath(QStringLiteral("page"));
    ASSERT_EQ(run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"), pdf, page}).exitCode, 0);
    // With --raw the scanner prints the digits alone, without the name of the code type before
    // them, so a whole line can be compared with the code.
    const RunResult zbar = run(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), page + QStringLiteral("-1.png")});
    // zbarimg's messages come on the same channel.
    EXPECT_TRUE(QString::fromLatin1(zbar.output).split(u'\n').contains(code)) << zbar.output.toStdString();

    // The images share the directory with the rendered page, so they get a prefix of their own,
    // and the pattern below passes over "page-1.png".
    const QString prefix = dir.filePath(QStringLiteral("img"));
    ASSERT_EQ(run(QStringLiteral("pdfimages"), {QStringLiteral("-png"), pdf, prefix}).exitCode, 0);
    int redHalves = 0;
    for (const QString& file : QDir(dir.path()).entryList({QStringLiteral("img*.png")})) {
        const QString path = dir.filePath(file);
        const QImage image(path);
        // Recognises the test picture by its width, about 60 pixels, and by two points 5 pixels in
        // from the left and right at half height: red on the left, white on the right. The limits
        // are loose because JPEG shifts colours a little. The width is tested first, so a very
        // narrow image is never asked for a pixel outside it.
        if (image.width() >= 50 && image.width() <= 70 && qRed(image.pixel(5, image.height() / 2)) > 200
            && qGreen(image.pixel(5, image.height() / 2)) < 80 && qGreen(image.pixel(image.width() - 5, image.height() / 2)) > 200)
            ++redHalves;
    }
    // The PNG, the JPEG and the BMP; the chart is the fourth image of the list and does not match.
    EXPECT_EQ(redHalves, 3);
}

} // namespace
