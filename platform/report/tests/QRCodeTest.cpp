/*
 * Prints QR codes in a report and reads them back with an outside program, so the encoder is
 * checked by a decoder it shares no code with. The first test prepares three rows, exports the
 * pages as a PDF and as a page picture, and compares what zbarimg finds in both. The second feeds
 * in values that cannot become a code and checks that neither text nor picture results.
 */
#include "ReportTestSupport.h"

#include "core/SysUtils.h"
#include "platform/report/QRCodePrintable.h"
#include "testkit/TestPeer.h"

#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Every code zbarimg finds in the picture, sorted.
QStringList DecodeQR(const QString& File)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("--raw"), QStringLiteral("-q"), File});
    // The wait also fails when the program could not start. The marker text then makes the
    // comparison fail, where an empty list would read as "no codes found".
    if (!zbar.waitForFinished(TestPeerWaitMs))
        return {QStringLiteral("(zbarimg hung)")};
    QStringList codes = QString::fromUtf8(zbar.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    for (QString& c : codes)
        c = c.trimmed();
    // The order in which codes are found depends on the picture, so the list is sorted; expected
    // lists must be in the same order, digits before Cyrillic.
    codes.sort();
    return codes;
}

} // namespace

TEST(QRCodeTest, DetailRowsPrintCodesThatReadBackFromThePdf)
{
    ASSERT_FALSE(QStandardPaths::findExecutable(QStringLiteral("zbarimg")).isEmpty()) << "zbar-tools missing";
    FormatSettings = TFormatSettings::Russian();
    QTemporaryDir dir;
    auto goods = MakeGoods(3, 10);
    TQuickRep rep;
    rep.DataSet = goods.get();
    auto* detail = AddBand(&rep, rbDetail, 0, 130);
    auto* qr = AddTo<TQRQRCode>(detail, 20, 5, 120, 120);
    qr->Value = QStringLiteral("NAME + ' ' + GRP");
    // The second code is made by its class name, and the cast proves that the name yields this
    // very type.
    auto* digits = qobject_cast<TQRQRCode*>(CreateQRComponent(QStringLiteral("TQRQRCode"), detail));
    ASSERT_NE(digits, nullptr);
    digits->SetBounds(300, 5, 120, 120);
    digits->Value = QStringLiteral("'46070000' + STR(ID)");
    digits->Encoding = 1;
    TQRPreparedPages pages;
    rep.Prepare(pages);
    ASSERT_EQ(pages.Count(), 1);
    // After Prepare the component still holds the value of the last record, row 3.
    EXPECT_EQ(qr->Code, QStringLiteral("Товар №3 Группа 1"));

    const QString pdf = dir.filePath(QStringLiteral("qr.pdf"));
    ASSERT_TRUE(pages.ExportToPDF(pdf));
    // With -singlefile the picture is named qr.png, without a page number, which is the name read
    // below.
    const RunResult ppm = run(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("150"), QStringLiteral("-png"),
                                                           QStringLiteral("-singlefile"), pdf, dir.filePath(QStringLiteral("qr"))});
    ASSERT_EQ(ppm.exitCode, 0) << ppm.output.toStdString();
    const QStringList expected = {QStringLiteral("460700001"), QStringLiteral("460700002"), QStringLiteral("460700003"),
                                  QStringLiteral("Товар №1 Группа 1"), QStringLiteral("Товар №2 Группа 1"),
                                  QStringLiteral("Товар №3 Группа 1")};
    EXPECT_EQ(DecodeQR(dir.filePath(QStringLiteral("qr.png"))), expected);
    // The page picture (and so every picture export) reads the same.
    const QString png = dir.filePath(QStringLiteral("page.png"));
    ASSERT_TRUE(pages.PageImage(0, 150).save(png));
    EXPECT_EQ(DecodeQR(png), expected);
}

TEST(QRCodeTest, NoCodeForAnEmptyFailedOrRefusedValue)
{
    // The quotes in the values belong to the expression: '12AB' is a string literal. 3000 Cyrillic
    // letters take 6000 bytes in UTF-8, and the largest QR code holds 2953.
    const struct
    {
        QString value;
        int encoding;
    } cases[] = {
        {QStringLiteral("''"), 0},                                          // empty
        {QStringLiteral("NOSUCHFIELD"), 0},                                 // fails
        {QStringLiteral("'12AB'"), 1},                                      // not digits
        {QLatin1Char('\'') + QString(3000, QChar(0x0416)) + QLatin1Char('\''), 0},  // too long for any version
    };
    for (const auto& c : cases) {
        TQuickRep rep;
        auto* qr = AddTo<TQRQRCode>(AddBand(&rep, rbTitle, 0, 130), 20, 5, 120, 120);
        qr->Value = c.value;
        qr->Encoding = c.encoding;
        TQRPreparedPages pages;
        rep.Prepare(pages);
        ASSERT_EQ(pages.Count(), 1);
        EXPECT_TRUE(qr->Code.isEmpty()) << c.value.left(20).toStdString();
        for (const TQRPageItem& item : pages.Page(0).Items)
            EXPECT_NE(item.ItemKind, TQRPageItem::ImageKind) << c.value.left(20).toStdString();
    }
    QString error;
    EXPECT_TRUE(QRCodeModules(QString(3000, QChar(0x0416)), 0, &error).isNull());
    EXPECT_EQ(error, QStringLiteral("Текст слишком длинный для QR-кода"));
    // The smallest version: 21 modules a side.
    EXPECT_EQ(QRCodeModules(QStringLiteral("1")).size(), QSize(21, 21));
}
