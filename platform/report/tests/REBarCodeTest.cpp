#include "ReportTestSupport.h"

#include "core/SysUtils.h"
#include "platform/report/REBarCodeUnit.h"
#include "testkit/TestPeer.h"

#include <QProcess>
#include <climits>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

using T = TBarCodeType;

// zbarimg's reading of a picture, without the symbology's prefix (Option: a symbology zbar
// reports only when asked).
QString ReadBack(const QString& File, const char* Option)
{
    QStringList args = {QStringLiteral("--raw"), QStringLiteral("-q")};
    if (Option)
        args << QString::fromLatin1(Option);
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), args << File);
    if (!zbar.waitForFinished(TestPeerWaitMs))
        return QStringLiteral("(zbarimg hung)");
    return QString::fromLatin1(zbar.readAllStandardOutput()).trimmed();
}

// A report with one barcode of Expression on its title band.
struct BarcodeReport
{
    TQuickRep Report;
    TREBarcode* Barcode;
    explicit BarcodeReport(const QString& Expression, T Type)
    {
        auto* band = AddBand(&Report, rbTitle, 0, 120);
        Barcode = AddTo<TREBarcode>(band, 20, 10, 300, 100);
        Barcode->Value = Expression;
        Barcode->BarCodeType = Type;
    }
};

} // namespace

TEST(REBarcodeTest, EveryTypeButCode11PrintsAReadableBarcode)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) << "zbar-tools missing";
    QTemporaryDir dir;
    struct Case
    {
        T type;
        const char* expression;
        const char* read;
        const char* option;
    };
    const Case cases[] = {
        {T::bcUPC_A, "'03600029145'", "036000291452", "-Supca.enable"},
        {T::bcUPC_E, "'123456'", "01234565", "-Supce.enable"},
        {T::bcEAN_8, "'9638507'", "96385074", nullptr},
        {T::bcEAN_13, "460123456789", "4601234567893", nullptr},
        {T::bcEAN_13, "'  123  '", "1230000000000", nullptr},  // trimmed, filled behind, check digit
        {T::bcInterleaved2of5, "'12345678'", "12345678", nullptr},
        {T::bcCodabar, "'123456'", "A123456A", nullptr},
        {T::bcCode39, "'CODE' + '39'", "CODE39", nullptr},
        {T::bcCode93, "'CODE93-42'", "CODE93-42", nullptr},
        {T::bcCode128, "'Аптека' = 'Аптека'", "1", nullptr},  // a Boolean prints "1"
        {T::bcCode128, "'Code128 b'", "Code128 b", nullptr},
    };
    int n = 0;
    for (const Case& c : cases) {
        BarcodeReport r(QString::fromUtf8(c.expression), c.type);
        r.Barcode->ShowCode = false;
        TQRPreparedPages pages;
        r.Report.Prepare(pages);
        const QString pdf = dir.filePath(QStringLiteral("b%1.pdf").arg(++n));
        ASSERT_TRUE(pages.ExportToPDF(pdf));
        const QString png = dir.filePath(QStringLiteral("b%1").arg(n));
        run(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("200"),
                                         QStringLiteral("-singlefile"), QStringLiteral("-x"), QStringLiteral("0"),
                                         QStringLiteral("-y"), QStringLiteral("0"), QStringLiteral("-W"),
                                         QStringLiteral("1000"), QStringLiteral("-H"), QStringLiteral("500"), pdf, png});
        EXPECT_EQ(ReadBack(png + QStringLiteral(".png"), c.option), QString::fromLatin1(c.read))
            << c.expression << " " << r.Barcode->Code.toStdString();
    }
}

TEST(REBarcodeTest, TheCodeHandedToTheDrawing)
{
    struct Case
    {
        T type;
        bool checkFormat, nullsBefore;
        TQREvResult value;
        const char* code;
    };
    const Case cases[] = {
        {T::bcEAN_13, true, false, TQREvResult::Int(123), "1230000000000"},
        {T::bcEAN_13, true, true, TQREvResult::Int(123), "0000000001236"},
        {T::bcEAN_13, true, false, TQREvResult::Str(QStringLiteral("4601234567890")), "4601234567893"},
        {T::bcUPC_E, true, false, TQREvResult::Str(QStringLiteral("12")), "120000"},
        {T::bcUPC_E, true, false, TQREvResult::Str(QStringLiteral("12345678")), "123456"},
        {T::bcEAN_13, false, false, TQREvResult::Int(123), "123"},
        {T::bcCode128, true, false, TQREvResult::Str(QStringLiteral(" ab c\t")), "ab c"},
        {T::bcCode39, true, false, TQREvResult::Dbl(12.5), "12"},
        {T::bcCode39, true, false, TQREvResult::Dbl(13.5), "14"},
        {T::bcCode39, true, false, TQREvResult::Bool(true), "1"},
        // Beyond 64 bits: the whole number's digits, never a conversion out of range.
        {T::bcCode128, true, false, TQREvResult::Dbl(1e23), "99999999999999991611392"},
        // Nothing to print: no barcode, not "0".
        {T::bcEAN_13, true, false, TQREvResult::Error(QStringLiteral("Unknown identifier X")), ""},
        {T::bcEAN_13, true, false, TQREvResult::Str(QStringLiteral("   ")), ""},
    };
    for (const Case& c : cases) {
        TREBarcode b;
        b.BarCodeType = c.type;
        b.CheckFormat = c.checkFormat;
        b.SetNullsBefore(c.nullsBefore);
        EXPECT_EQ(b.CodeText(c.value), QString::fromLatin1(c.code)) << c.code;
    }
    TREBarcode b;
    b.CheckFormat = false;
    b.SetNullsBefore(true);
    EXPECT_TRUE(b.CheckFormat);
    b.CheckFormat = false;
    EXPECT_TRUE(b.NullsBefore());
}

TEST(REBarcodeTest, AnEmptyOrFailedValuePrintsNoBarcode)
{
    for (const QString& expression : {QString(), QStringLiteral("NOSUCHFIELD"), QStringLiteral("1 / 0")}) {
        BarcodeReport r(expression, T::bcEAN_13);
        TQRPreparedPages pages;
        r.Report.Prepare(pages);
        ASSERT_EQ(pages.Count(), 1);
        for (const TQRPageItem& item : pages.Page(0).Items)
            EXPECT_NE(item.ItemKind, TQRPageItem::ImageKind) << expression.toStdString();
        EXPECT_TRUE(r.Barcode->Code.isEmpty());
    }
    // A supplemental expression that fails drops the barcode too; an empty one is no supplement.
    BarcodeReport sup(QStringLiteral("460123456789"), T::bcEAN_13);
    sup.Barcode->SupplementalValue = QStringLiteral("NOSUCHFIELD");
    TQRPreparedPages pages;
    sup.Report.Prepare(pages);
    int images = 0;
    for (const TQRPageItem& item : pages.Page(0).Items)
        images += item.ItemKind == TQRPageItem::ImageKind;
    EXPECT_EQ(images, 0);
    sup.Barcode->SupplementalValue.clear();
    sup.Report.Prepare(pages);
    images = 0;
    for (const TQRPageItem& item : pages.Page(0).Items)
        images += item.ItemKind == TQRPageItem::ImageKind;
    EXPECT_EQ(images, 1);
}

// The narrowest dark and light runs of the middle row of a picture.
static QPair<int, int> NarrowestRuns(const QImage& Picture)
{
    int dark = INT_MAX, light = INT_MAX, run = 0;
    const int y = Picture.height() / 4;
    bool wasDark = qGray(Picture.pixel(0, y)) < 128;
    for (int x = 0; x <= Picture.width(); ++x) {
        const bool isDark = x < Picture.width() && qGray(Picture.pixel(x, y)) < 128;
        if (x < Picture.width() && isDark == wasDark) {
            ++run;
            continue;
        }
        // The quiet zones at both ends are no space of the code.
        if (wasDark)
            dark = qMin(dark, run);
        else if (run > 0 && x - run > 0 && x < Picture.width())
            light = qMin(light, run);
        wasDark = isDark;
        run = 1;
    }
    return {dark, light};
}

TEST(REBarcodeTest, TheBarToSpaceRatioWidensTheBars)
{
    TREBarcode b;
    b.BarCodeType = T::bcCode39;
    b.ShowCode = false;
    b.Code = QStringLiteral("RATIO");
    const QImage plain = b.Picture();
    ASSERT_FALSE(plain.isNull());
    const auto [dark1, light1] = NarrowestRuns(plain);
    EXPECT_EQ(dark1, light1);
    b.BarToSpaceRatio = 2;
    const QImage wide = b.Picture();
    const auto [dark2, light2] = NarrowestRuns(wide);
    EXPECT_EQ(light2, light1);
    EXPECT_EQ(dark2, 2 * dark1);
    EXPECT_GT(wide.width(), plain.width());
    EXPECT_EQ(wide.height(), plain.height());
}

TEST(QRShapeAHTest, StrokesSpanTheBandAndItsGrowth)
{
    // A detail band of 40 units whose memo makes it grow; the line has pen width 3.
    struct Case
    {
        int penWidth;
        int strokes;
    };
    for (const Case c : {Case{3, 3}, Case{1, 1}, Case{0, 0}}) {
        TQuickRep rep;
        rep.Page.TopMargin = rep.Page.LeftMargin = 0;
        rep.Page.Width = 60;
        rep.Page.Length = 50;
        auto* detail = AddBand(&rep, rbDetail, 0, 40);
        auto* memo = AddTo<TQRMemo>(detail, 100, 0, 200, 17);
        memo->AutoStretch = true;
        memo->Lines = QStringList(6, QStringLiteral("строка"));
        auto* line = AddTo<TQRShapeAH>(detail, 20, 7, 10, 5);
        line->Pen.setWidth(c.penWidth);
        TQRPreparedPages pages;
        rep.Prepare(pages);
        const double grown = 6 * memo->LineHeight();
        ASSERT_GT(grown, 60);
        EXPECT_EQ(line->Top, 0);
        EXPECT_EQ(line->Height, 40);
        // At 480 dpi a unit is five pixels: strokes one unit apart stay apart.
        const QImage page = pages.PageImage(0, 480);
        const auto dark = [&](int x, double yUnits) { return qGray(page.pixel(x, qRound(yUnits * 5))) < 128; };
        QList<int> columns;
        for (int x = 20 * 5; x < 40 * 5; ++x)
            if (dark(x, 20))
                columns << x;
        ASSERT_EQ(columns.size(), c.strokes) << c.penWidth;
        for (int i = 0; i < c.strokes; ++i) {
            EXPECT_NEAR(columns[i], (25 + i) * 5, 1);
            EXPECT_TRUE(dark(columns[i], 1));
            EXPECT_TRUE(dark(columns[i], grown - 1));      // down to the grown bottom
            EXPECT_FALSE(dark(columns[i], grown + 3));     // and no further
        }
    }
}
