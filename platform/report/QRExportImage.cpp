// Prepared pages as pictures (PNG, BMP, JPEG, TIFF, GIF), as SVG drawing and as PostScript.
#include "platform/report/QRExport_p.h"
#include "platform/report/QRExport.h"

#include <QBuffer>
#include <QFile>
#include <QImageWriter>
#include <QPainter>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QSvgGenerator>
#include <QTemporaryDir>
#include <QtMath>
#include <gif_lib.h>
#include <tiffio.h>

namespace qrexport {

namespace {

// Shared by the PNG-type, TIFF and GIF writers. WriteGif also sizes its screen with it, so frame
// and screen sizes rest on the same figure.
constexpr int PictureDpi = 96;

} // namespace

// Writes one file per page. QRExportPageFileName derives each name from the page index, and the
// loop stops at the first failure, leaving the pages already committed in place.
bool WritePageImages(const TQRPreparedPages& Pages, const QString& FileName, const char* Format, QString* Error)
{
    if (Pages.Count() == 0)
        return Fail(Error, QStringLiteral("В отчете нет страниц"));
    // Each page straight into its file: a large page's picture is not copied into memory again.
    for (int i = 0; i < Pages.Count(); ++i) {
        const QString name = QRExportPageFileName(FileName, i);
        // QSaveFile writes to a temporary file and puts it under the real name only in commit().
        // An early return drops the temporary file and leaves an older file of that name as it
        // was.
        QSaveFile file(name);
        if (!file.open(QIODevice::WriteOnly))
            return Fail(Error, QStringLiteral("Не могу записать файл %1: %2").arg(name, file.errorString()));
        QImageWriter writer(&file, Format);
        if (!writer.write(Pages.PageImage(i, PictureDpi)))
            return Fail(Error, QStringLiteral("Не могу записать картинку: %1").arg(writer.errorString()));
        if (!file.commit())
            return Fail(Error, QStringLiteral("Не могу записать файл %1: %2").arg(name, file.errorString()));
    }
    return true;
}

// Puts all pages into one TIFF, a directory per page. libtiff opens the file by path itself, so
// QSaveFile can't be used; the same effect comes from writing to a neighbouring ".~tmp" file and
// renaming it at the end.
bool WriteTiff(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    if (Pages.Count() == 0)
        return Fail(Error, QStringLiteral("В отчете нет страниц"));
    const QString temp = FileName + QStringLiteral(".~tmp");
    TIFF* tif = TIFFOpen(QFile::encodeName(temp).constData(), "w");
    if (!tif)
        return Fail(Error, QStringLiteral("Не могу создать файл %1").arg(FileName));
    bool ok = true;
    for (int i = 0; i < Pages.Count() && ok; ++i) {
        // RGB888 gives three bytes per pixel without alpha, which must match the 3 samples of 8
        // bits declared below.
        const QImage image = Pages.PageImage(i, PictureDpi).convertToFormat(QImage::Format_RGB888);
        // The tags are set again for each page, because TIFFWriteDirectory starts the next
        // directory from defaults.
        TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, uint32_t(image.width()));
        TIFFSetField(tif, TIFFTAG_IMAGELENGTH, uint32_t(image.height()));
        TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, uint16_t(3));
        TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, uint16_t(8));
        TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, uint16_t(PHOTOMETRIC_RGB));
        TIFFSetField(tif, TIFFTAG_PLANARCONFIG, uint16_t(PLANARCONFIG_CONTIG));
        TIFFSetField(tif, TIFFTAG_COMPRESSION, uint16_t(COMPRESSION_LZW));
        // The predictor tag belongs to the LZW codec, so it can be set only after the compression
        // tag.
        TIFFSetField(tif, TIFFTAG_PREDICTOR, uint16_t(PREDICTOR_HORIZONTAL));
        // libtiff works the strip height out from the row size, so width, samples and bits must be
        // set already.
        TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, TIFFDefaultStripSize(tif, 0));
        TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, uint16_t(RESUNIT_INCH));
        TIFFSetField(tif, TIFFTAG_XRESOLUTION, float(PictureDpi));
        TIFFSetField(tif, TIFFTAG_YRESOLUTION, float(PictureDpi));
        TIFFSetField(tif, TIFFTAG_SUBFILETYPE, uint32_t(FILETYPE_PAGE));
        // Page numbers count from 0 beside the total: three pages give 0/3, 1/3 and 2/3.
        TIFFSetField(tif, TIFFTAG_PAGENUMBER, uint16_t(i), uint16_t(Pages.Count()));
        for (int y = 0; y < image.height() && ok; ++y)
            ok = TIFFWriteScanline(tif, const_cast<uchar*>(image.constScanLine(y)), uint32_t(y), 0) >= 0;
        ok = ok && TIFFWriteDirectory(tif);
    }
    // Closing comes before the rename, on failure too, so that the file is flushed and released.
    TIFFClose(tif);
    // The order of the tests matters: the old file is removed only once every page is written, and
    // it has to go first because QFile::rename does not overwrite.
    if (!ok || (QFile::exists(FileName) && !QFile::remove(FileName)) || !QFile::rename(temp, FileName)) {
        QFile::remove(temp);
        return Fail(Error, QStringLiteral("Не могу записать файл %1").arg(FileName));
    }
    return true;
}

namespace {

// Output callback for giflib, which hands over the device through UserData. giflib compares the
// returned count with Length, so a short write or -1 from the device becomes an error there.
int WriteGifBytes(GifFileType* Gif, const GifByteType* Data, int Length)
{
    auto* out = static_cast<QIODevice*>(Gif->UserData);
    return int(out->write(reinterpret_cast<const char*>(Data), Length));
}

} // namespace

bool WriteGif(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    if (Pages.Count() == 0)
        return Fail(Error, QStringLiteral("В отчете нет страниц"));
    // The screen holds the largest page; each page is drawn, written and let go in turn.
    int width = 0, height = 0;
    // A GIF states its screen size before the first frame, so the sizes are worked out without
    // drawing the pages. Rounding goes up: 793.7 becomes 794.
    for (int i = 0; i < Pages.Count(); ++i) {
        const QSizeF size = Pages.Page(i).Size;
        const double scale = QRPageImageScale(size, PictureDpi);
        width = qMax(width, qCeil(size.width() * scale));
        height = qMax(height, qCeil(size.height() * scale));
    }
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly))
        return Fail(Error, QStringLiteral("Не могу создать файл %1: %2").arg(FileName, file.errorString()));
    int err = 0;
    GifFileType* gif = EGifOpen(&file, WriteGifBytes, &err);
    if (!gif)
        return Fail(Error, QStringLiteral("Не могу записать GIF: %1").arg(QString::fromLatin1(GifErrorString(err))));
    // Selects GIF89; it must precede the screen description, which writes the signature.
    EGifSetGifVersion(gif, true);
    // No global colour map is given, so each frame brings its own.
    bool ok = EGifPutScreenDesc(gif, width, height, 8, 0, nullptr) == GIF_OK;
    for (int i = 0; i < Pages.Count() && ok; ++i) {
        const QImage frame = Pages.PageImage(i, PictureDpi).convertToFormat(QImage::Format_Indexed8, Qt::ThresholdDither);
        // Entries beyond the frame's palette stay black. The map always has 256 entries, as giflib
        // wants a power of two.
        GifColorType colours[256] = {};
        const QList<QRgb> table = frame.colorTable();
        for (int c = 0; c < table.size() && c < 256; ++c)
            colours[c] = {GifByteType(qRed(table[c])), GifByteType(qGreen(table[c])), GifByteType(qBlue(table[c]))};
        ColorMapObject* map = GifMakeMapObject(256, colours);
        ok = map && EGifPutImageDesc(gif, 0, 0, frame.width(), frame.height(), false, map) == GIF_OK;
        for (int y = 0; y < frame.height() && ok; ++y)
            ok = EGifPutLine(gif, const_cast<GifPixelType*>(frame.constScanLine(y)), frame.width()) == GIF_OK;
        // The image description keeps its own copy of the map, so it is freed per frame; a null
        // map is accepted.
        GifFreeMapObject(map);
    }
    // Writes the trailer through the file and frees the handle, so it runs after errors too and
    // must come before commit().
    if (EGifCloseFile(gif, &err) != GIF_OK)
        ok = false;
    if (!ok || !file.commit())
        return Fail(Error, QStringLiteral("Не могу записать GIF %1").arg(FileName));
    return true;
}

// Stacks all pages from top to bottom in one drawing, built in memory first so that the target is
// touched only at the end.
bool WriteSvg(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    constexpr double Gap = 10;  // between pages, report pixels
    double width = 0, height = 0;
    // The gap is added before every page but the first: two pages 100 high give 100 + 10 + 100 =
    // 210, and the drawing loop below puts the second at 110.
    for (int i = 0; i < Pages.Count(); ++i) {
        width = qMax(width, Pages.Page(i).Size.width());
        height += Pages.Page(i).Size.height() + (i > 0 ? Gap : 0);
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QSvgGenerator svg;
    svg.setOutputDevice(&buffer);
    svg.setResolution(int(QRPixelsPerInch));
    svg.setSize(QSize(qCeil(width), qCeil(height)));
    // The view box is in report pixels, so pages are drawn at scale 1 and only need a vertical
    // offset.
    svg.setViewBox(QRectF(0, 0, width, height));
    QPainter painter;
    if (!painter.begin(&svg))
        return Fail(Error, QStringLiteral("Не могу создать файл %1").arg(FileName));
    double top = 0;
    for (int i = 0; i < Pages.Count(); ++i) {
        const QSizeF size = Pages.Page(i).Size;
        painter.fillRect(QRectF(QPointF(0, top), size), Qt::white);
        Pages.DrawPage(i, painter, QRectF(QPointF(0, top), size));
        top += size.height() + Gap;
    }
    // The generator writes the document when painting ends, so bytes is complete only after this
    // call.
    painter.end();
    return WriteWholeFile(FileName, bytes, Error);
}

// Goes through a PDF: the pages are exported to a temporary PDF, pdftops converts it, and the
// result is copied to the target.
bool WritePostScript(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    const QString program = QStandardPaths::findExecutable(QStringLiteral("pdftops"));
    if (program.isEmpty())
        return Fail(Error, QStringLiteral("Не найдена программа pdftops (пакет poppler-utils)"));
    // The folder and both files in it vanish when this goes out of scope, so the PostScript is
    // read before returning.
    QTemporaryDir dir;
    if (!dir.isValid())
        return Fail(Error, QStringLiteral("Не могу создать временную папку"));
    const QString pdf = dir.filePath(QStringLiteral("report.pdf"));
    const QString ps = dir.filePath(QStringLiteral("report.ps"));
    if (!Pages.ExportToPDF(pdf, Error))
        return false;
    QProcess process;
    process.start(program, {pdf, ps});
    // Waits at most 120000 ms, two minutes. The wait also fails if the program could not start.
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit || process.exitCode() != 0) {
        process.kill();
        return Fail(Error, QStringLiteral("pdftops не смог записать PostScript: %1")
                               .arg(QString::fromLocal8Bit(process.readAllStandardError()).trimmed()));
    }
    QFile out(ps);
    if (!out.open(QIODevice::ReadOnly))
        return Fail(Error, QStringLiteral("pdftops не записал PostScript"));
    return WriteWholeFile(FileName, out.readAll(), Error);
}

} // namespace qrexport
