// Templates and prepared-pages files that once made the engine run without end or take
// gigabytes: each ends, or is refused with its reason, within seconds and little memory.
#include "core/Exception.h"
#include "platform/report/FrxReport.h"
#include "platform/report/FrxReport_p.h"
#include "platform/report/QRExport.h"
#include "platform/report/QRPages.h"
#include "platform/report/tests/ReportTestSupport.h"

#include <QFile>
#include <QImageReader>
#include <QLinearGradient>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

QString dataFile(const char* Name)
{
    return QStringLiteral(OST_TEST_DATA_DIR "/") + QLatin1String(Name);
}

// A template of the data folder over the goods (NAME, PRICE) as "frDS".
struct TemplateRun
{
    std::unique_ptr<TClientDataSet> Goods;
    TfrxDataset Link;
    TfrxReport Report;
    TemplateRun(const char* Name, int Rows)
    {
        Goods = MakeGoods(Rows, 100);
        Link.UserName = QStringLiteral("frDS");
        Link.DataSet = Goods.get();
        Report.LoadFromFile(dataFile(Name));
        Report.AddEnabledDataset(&Link);
    }
    int Count(const QString& Text) const
    {
        int n = 0;
        for (int p = 0; p < Report.PreparedPages()->Count(); ++p)
            for (const TQRPageItem& item : Report.PreparedPages()->Page(p).Items)
                n += item.Text.contains(Text);
        return n;
    }
};

} // namespace

// A 10 mm page whose margins leave no room for a line of the stretching memo, and a cross-tab whose
// header line is taller than the page: each line goes onto a fresh page, clipped, and the report
// ends with every line printed once.
TEST(ReportBoundsTest, LinesTallerThanAnyPageAreForcedOntoAFreshPage)
{
    TemplateRun stretch("stretch-small-page.fr3", 3);
    EXPECT_TRUE(stretch.Report.PrepareReport());
    // Three records of six lines each (the words wrap in the narrow memo): a page each.
    EXPECT_EQ(stretch.Count(QStringLiteral("вторая")), 3);
    EXPECT_EQ(stretch.Count(QStringLiteral("№3")), 1);
    EXPECT_EQ(stretch.Report.PreparedPages()->Count(), 18);

    TemplateRun cross("cross-tall-header.fr3", 2);
    EXPECT_TRUE(cross.Report.PrepareReport());
    // The header, two rows and the totals: a page each.
    EXPECT_EQ(cross.Report.PreparedPages()->Count(), 4);
    EXPECT_EQ(cross.Count(QStringLiteral("Итого")), 2);
}

// A report that would go on past its page limit stops with the reason and keeps the pages made;
// asked to stop between pages, it ends there.
TEST(ReportBoundsTest, PageLimitAndStopEndTheProduction)
{
    TemplateRun run("stretch-small-page.fr3", 40);
    run.Report.MaxPages = 5;
    try {
        run.Report.PrepareReport();
        ADD_FAILURE() << "no error past the limit";
    } catch (const Exception& e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("превысил предел в 5 страниц"))) << e.message().toStdString();
    }
    EXPECT_EQ(run.Report.PreparedPages()->Count(), 5);

    TemplateRun stopped("stretch-small-page.fr3", 40);
    int asked = 0;
    stopped.Report.OnQueryStop = [&asked] { return ++asked == 2; };
    EXPECT_FALSE(stopped.Report.PrepareReport());
    EXPECT_EQ(stopped.Report.PreparedPages()->Count(), 2);

    // A band report the same.
    auto goods = MakeGoods(2000, 10);
    auto report = MakeGroupedReport(goods.get());
    report->PageLimit = 3;
    TQRPreparedPages pages;
    EXPECT_THROW(report->Prepare(pages), Exception);
    EXPECT_EQ(pages.Count(), 3);
    EXPECT_TRUE(pages.Finished());
}

// Prepared-pages files with values no report makes are refused with their reason: a page of
// 30,000 × 30,000 pixels (a 3.6 GB picture), of height −inf, an item of kind −6, a brush of
// style 156, a count of pages the file cannot hold, and what fuzzing found.
TEST(ReportBoundsTest, PreparedPagesOutsideTheFormatAreRefused)
{
    struct Case
    {
        const char* File;
        const char* Reason;
    };
    const Case cases[] = {
        {"pages-30000.qrp", "страница 1 размером 30000 × 30000 точек"},
        {"pages-height-minus-inf.qrp", "страница 1 размером 793.7 × -inf точек"},
        {"pages-item-kind-minus-6.qrp", "элемент 1 страницы 1 неизвестного вида -6"},
        {"pages-brush-156.qrp", "элемент 1 страницы 1 с неизвестным или испорченным видом кисти"},
        {"pages-count-huge.qrp", "число страниц 4294967295 не сходится с длиной файла"},
        // Found by fuzzing: lists in a pen or a font whose stated length Qt would reserve (30 GB),
        // a font without a family (writing it back crashed), a string of odd length (Qt reads on
        // from where it stopped: 64 GB reserved).
        {"pages-pen-list-30gb.qrp", "элемент 1 страницы 1 с неизвестным или испорченным пером"},
        {"pages-font-families-huge.qrp", "элемент 1 страницы 1 с испорченным шрифтом"},
        {"pages-font-no-family.qrp", "элемент 1 страницы 1 с испорченным шрифтом"},
        {"pages-odd-string.qrp", "файл оборван или испорчен"},
        // A colour of a spec Qt does not know (its reading is undefined).
        {"pages-colour-spec.qrp", "поврежден"},
    };
    for (const Case& c : cases) {
        TQRPreparedPages pages;
        QString error;
        EXPECT_FALSE(pages.LoadFromFile(dataFile(c.File), &error)) << c.File;
        EXPECT_TRUE(error.contains(QString::fromUtf8(c.Reason))) << c.File << ": " << error.toStdString();
        EXPECT_EQ(pages.Count(), 0);
    }
    TQRPreparedPages good;
    QString error;
    ASSERT_TRUE(good.LoadFromFile(dataFile("pages-good.qrp"), &error)) << error.toStdString();
    EXPECT_GT(good.Count(), 0);

    // Every kind of pen and brush a report draws reads back: the reader walks them before Qt does.
    QLinearGradient linear(0, 0, 1, 1);
    linear.setColorAt(0, Qt::red);
    linear.setColorAt(1, Qt::blue);
    QRadialGradient radial(5, 5, 3);
    radial.setColorAt(0.5, Qt::green);
    const QConicalGradient conical(1, 2, 30);
    QPen dashed(QBrush(linear), 2.5);
    dashed.setDashPattern({1, 2, 3, 4});
    const std::vector<std::pair<QPen, QBrush>> kinds = {
        {Qt::NoPen, Qt::NoBrush},           {QPen(Qt::red, 3, Qt::DashDotLine), QBrush(Qt::blue, Qt::Dense4Pattern)},
        {dashed, QBrush(linear)},          {QPen(QBrush(radial), 1), QBrush(radial)},
        {QPen(Qt::black), QBrush(conical)},
    };
    TQRPreparedPages drawn;
    TQRPreparedPage page;
    page.Size = QSizeF(793.7, 1122.5);
    for (const auto& [pen, brush] : kinds) {
        TQRPageItem item;
        item.ItemKind = TQRPageItem::RectKind;
        item.Rect = QRectF(10, 10, 100, 20);
        item.Pen = pen;
        item.Brush = brush;
        page.Items.push_back(item);
    }
    TQRPageItem text;
    text.Text = QStringLiteral("Текст");
    text.Font.setFamilies({QStringLiteral("Liberation Sans"), QStringLiteral("DejaVu Sans")});
    text.Font.setStyleName(QStringLiteral("Bold"));
    text.Font.setPointSizeF(11.5);
    page.Items.push_back(text);
    drawn.AddPage(page);
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("kinds.qrp"));
    ASSERT_TRUE(drawn.SaveToFile(file, &error));
    TQRPreparedPages again;
    ASSERT_TRUE(again.LoadFromFile(file, &error)) << error.toStdString();
    ASSERT_EQ(again.Page(0).Items.size(), kinds.size() + 1);
    EXPECT_EQ(again.Page(0).Items.back().Font, text.Font);
    for (size_t i = 0; i < kinds.size(); ++i) {
        EXPECT_EQ(again.Page(0).Items[i].Pen, kinds[i].first) << i;
        EXPECT_EQ(again.Page(0).Items[i].Brush, kinds[i].second) << i;
    }
}

// The largest page a file or template may have is drawn into at most 25 million pixels in every
// picture export; a GIF of several pages holds each as a frame.
TEST(ReportBoundsTest, PictureExportsOfTheLargestPageStayWithinTheirPixels)
{
    const QSizeF largest(MaxQRPagePixels - 1, MaxQRPagePixels - 1);
    for (const QSizeF size : {largest, QSizeF(40, MaxQRPagePixels - 1), QSizeF(793.7, 1122.5)}) {
        const double scale = QRPageImageScale(size, 96);
        EXPECT_LE(size.width() * scale * size.height() * scale, MaxQRPageImagePixels);
        EXPECT_LE(qMax(size.width(), size.height()) * scale, MaxQRPageImageSide);
    }
    EXPECT_EQ(QRPageImageScale(QSizeF(793.7, 1122.5), 96), 1.0);

    auto page = [](QSizeF Size, const QString& Text) {
        TQRPreparedPage p;
        p.Size = Size;
        TQRPageItem text;
        text.Rect = QRectF(100, 100, 400, 40);
        text.Text = Text;
        p.Items.push_back(text);
        return p;
    };
    QTemporaryDir dir;
    QString error;
    TQRPreparedPages big;
    big.AddPage(page(largest, QStringLiteral("Большая")));
    const QString bmp = dir.filePath(QStringLiteral("big.bmp"));
    ASSERT_TRUE(ExportPreparedPages(big, bmp, QStringLiteral("BMP"), &error)) << error.toStdString();
    const QSize size = QImageReader(bmp).size();
    EXPECT_GT(size.width(), 4000);
    EXPECT_LE(double(size.width()) * size.height(), MaxQRPageImagePixels);

    TQRPreparedPages three;
    for (int i = 0; i < 3; ++i)
        three.AddPage(page(QSizeF(793.7, 1122.5), QStringLiteral("Страница %1").arg(i + 1)));
    const QString gif = dir.filePath(QStringLiteral("three.gif"));
    ASSERT_TRUE(ExportPreparedPages(three, gif, QStringLiteral("GIF"), &error)) << error.toStdString();
    QImageReader frames(gif);
    EXPECT_EQ(frames.imageCount(), 3);
    EXPECT_EQ(frames.size(), QSize(794, 1123));
}

// Display formats: a width of 2147483647 and a %d over 1e23 print the value as it is; a frame
// width of 1e300 is the widest frame.
TEST(ReportBoundsTest, FormatsAndWidthsOutOfRange)
{
    EXPECT_EQ(frx::FormatValue(TQREvResult::Dbl(12.0), QStringLiteral("fkNumeric"), QStringLiteral("%2147483647d")), QStringLiteral("12"));
    EXPECT_EQ(frx::FormatValue(TQREvResult::Dbl(12.0), QStringLiteral("fkNumeric"), QStringLiteral("%.99999999999d")), QStringLiteral("12"));
    EXPECT_EQ(frx::FormatValue(TQREvResult::Dbl(1e23), QStringLiteral("fkNumeric"), QStringLiteral("%d")), TQREvResult::Dbl(1e23).AsText());
    EXPECT_EQ(frx::FormatValue(TQREvResult::Dbl(7.0), QStringLiteral("fkNumeric"), QStringLiteral("%5d")), QStringLiteral("    7"));

    TemplateRun run("formats-out-of-range.fr3", 1);
    EXPECT_TRUE(run.Report.PrepareReport());
    ASSERT_EQ(run.Report.PreparedPages()->Count(), 1);
    double widest = 0;
    for (const TQRPageItem& item : run.Report.PreparedPages()->Page(0).Items)
        widest = qMax(widest, item.Pen.widthF());
    EXPECT_EQ(widest, 20);
    QStringList texts;
    for (const TQRPageItem& item : run.Report.PreparedPages()->Page(0).Items)
        texts << item.Text;
    EXPECT_TRUE(texts.contains(QStringLiteral("1"))) << texts.join(u'|').toStdString();
    EXPECT_TRUE(texts.contains(TQREvResult::Dbl(1e23).AsText())) << texts.join(u'|').toStdString();
}
