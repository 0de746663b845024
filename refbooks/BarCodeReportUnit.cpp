/*
 * Builds a one-page grid of picture cells, 4 across and 10 down, and fills them all with the same
 * bar code image. The constructor lays out the cells inside a single title band; SetPicture later
 * finds them by type, not through stored pointers, and Of leads from an object inside the report
 * back to it.
 */
#include "refbooks/BarCodeReportUnit.h"

#include "platform/report/QuickRep.h"

namespace {

constexpr int kBarCodeColumns = 4;
constexpr int kBarCodeRows = 10;
constexpr double kBarCodeRowMM = 27;
constexpr double kBarCodeInsetMM = 1.5;

} // namespace

TBarCodeReport::TBarCodeReport(QObject* Owner) : QObject(Owner)
{
    setObjectName(QStringLiteral("BarCodeReport"));
    QuickRep1 = new TQuickRep(this);
    QuickRep1->setObjectName(QStringLiteral("QuickRep1"));
    QuickRep1->ReportTitle = QStringLiteral("Печать  штрих-кода");
    QuickRep1->Page.Columns = kBarCodeColumns;
    const TQRPage& page = QuickRep1->Page;
    const double width = MMToQRPixels(page.Width - page.LeftMargin - page.RightMargin);
    const double column = width / kBarCodeColumns;
    const double row = MMToQRPixels(kBarCodeRowMM);
    const double inset = MMToQRPixels(kBarCodeInsetMM);

    TitleBand1 = new TQRBand(QuickRep1);
    TitleBand1->setObjectName(QStringLiteral("TitleBand1"));
    TitleBand1->BandType = rbTitle;
    // The band holds the whole grid, so its height is 10 rows of 27 mm, 270 mm in all.
    TitleBand1->SetBounds(0, 0, qRound(width), qRound(row * kBarCodeRows));
    for (int r = 0; r < kBarCodeRows; ++r) {
        for (int c = 0; c < kBarCodeColumns; ++c) {
            auto* image = new TQRImage(TitleBand1);
            // Names run row by row from 1: r = 2, c = 3 gives QRImage12.
            image->setObjectName(QStringLiteral("QRImage%1").arg(r * kBarCodeColumns + c + 1));
            // Offsets are rounded from the exact product, so rounding errors don't add up across
            // cells. The inset is taken from both sides, leaving 24 mm of a 27 mm row.
            image->SetBounds(qRound(c * column + inset), qRound(r * row + inset), qRound(column - 2 * inset),
                             qRound(row - 2 * inset));
            image->Stretch = true;
        }
    }
}

void TBarCodeReport::SetPicture(const QImage& Picture)
{
    // A saved variant may have added pictures, taken some away or moved them.
    for (TQRCustomBand* band : QuickRep1->Bands()) {
        if (band->BandType != rbTitle)
            continue;
        for (TQRImage* image : band->findChildren<TQRImage*>())
            image->Picture = Picture;
    }
}

TBarCodeReport* TBarCodeReport::Of(QObject* Sender)
{
    // The search starts at Sender itself; a null Sender, or one with no report above it, gives
    // nullptr.
    for (QObject* o = Sender; o; o = o->parent()) {
        if (auto* report = qobject_cast<TBarCodeReport*>(o))
            return report;
    }
    return nullptr;
}
