// Prepared pages as enhanced metafiles (EMF), written by libuemf: one file a page (see QRExport.h),
// a logical unit a report pixel on a reference device of 96 pixels an inch. Texts are text records
// (a line each, with the advances of their characters), frames and shapes are drawn with pens and
// brushes, pictures and rich texts are bitmaps.
#include "platform/report/QRExport.h"
#include "platform/report/QRExport_p.h"

#include <QFile>
#include <QFontMetricsF>
#include <QPainter>
#include <QTemporaryDir>
#include <QTextLayout>
#include <QtMath>
#include <cstdlib>
#include <memory>
#include <uemf.h>

namespace qrexport {
namespace {

// The largest side of a picture written into the file.
constexpr int MaxEmfPicture = 2000;

// The alpha of the colour is dropped, as a metafile colour holds only red, green and blue.
U_COLORREF colorOf(const QColor& C)
{
    return colorref3_set(uint8_t(C.red()), uint8_t(C.green()), uint8_t(C.blue()));
}

// Rounds the edges, not the width, so that neighbours sharing an edge still meet: left 10.4 with
// width 5.3 gives 10 to 16.
U_RECTL rectOf(const QRectF& R)
{
    return rectl_set(pointl_set(qRound(R.left()), qRound(R.top())), pointl_set(qRound(R.right()), qRound(R.bottom())));
}

// One page's file being written.
class TEmfWriter
{
public:
    // Call order is Start, then Item for each item from back to front, then Finish; the records
    // land in the file in the order they are appended. After a failed Start the object may only be
    // destroyed.
    bool Start(const QString& Path, QSizeF Size, QString* Error)
    {
        m_size = Size;
        if (emf_start(QFile::encodeName(Path).constData(), 1024 * 1024, 256 * 1024, &m_et) != 0 || !m_et
            || emf_htable_create(128, 128, &m_eht) != 0)
            return Fail(Error, QStringLiteral("Не могу создать файл %1").arg(Path));
        // Sizes are rounded up and kept at 1 or more, so even an empty page has a valid header. At
        // 96 pixels an inch, a page 794 pixels wide gives round(794 * 25.4 / 96) = 210 mm.
        const int w = qMax(1, qCeil(Size.width())), h = qMax(1, qCeil(Size.height()));
        const int wmm = qMax(1, qRound(w * 25.4 / QRPixelsPerInch)), hmm = qMax(1, qRound(h * 25.4 / QRPixelsPerInch));
        // Bounds are inclusive device pixels, hence w - 1. The frame is in hundredths of a
        // millimetre, hence the factor 100: 210 mm becomes 21000.
        const U_RECTL bounds = rectl_set(pointl_set(0, 0), pointl_set(w - 1, h - 1));
        const U_RECTL frame = rectl_set(pointl_set(0, 0), pointl_set(wmm * 100, hmm * 100));
        append(U_EMRHEADER_set(bounds, frame, nullptr, 0, nullptr, sizel_set(w, h), sizel_set(wmm, hmm), 0));
        append(U_EMRSETMAPMODE_set(U_MM_TEXT));
        append(U_EMRSETBKMODE_set(U_TRANSPARENT));
        // With this alignment the reference point of a text record is the top left corner of its
        // line, which is what text() computes.
        append(U_EMRSETTEXTALIGN_set(U_TA_TOP | U_TA_LEFT));
        return true;
    }

    bool Finish(QString* Error)
    {
        // The end record has to be the last one appended; emf_finish then completes the header
        // with the totals of records, bytes and handles and writes the file out.
        append(U_EMREOF_set(0, nullptr, m_et));
        const bool ok = emf_finish(m_et, m_eht) == 0;
        if (!ok)
            return Fail(Error, QStringLiteral("Не могу записать файл метафайла"));
        return true;
    }

    // Start can fail with one of the two created, so each pointer is checked by itself. Running
    // here also frees the memory when a page is abandoned half way.
    ~TEmfWriter()
    {
        if (m_et)
            emf_free(&m_et);
        if (m_eht)
            emf_htable_free(&m_eht);
    }

    void Item(const TQRPageItem& It)
    {
        switch (It.ItemKind) {
        case TQRPageItem::TextKind:
            // The background goes in first, without an outline, so that the text appended after it
            // lies on top.
            if (It.Brush.style() != Qt::NoBrush)
                shape(U_EMRRECTANGLE_set(rectOf(It.Rect)), QPen(Qt::NoPen), It.Brush);
            text(It);
            break;
        case TQRPageItem::RectKind:
            shape(U_EMRRECTANGLE_set(rectOf(It.Rect)), It.Pen, It.Brush);
            break;
        case TQRPageItem::EllipseKind:
            shape(U_EMRELLIPSE_set(rectOf(It.Rect)), It.Pen, It.Brush);
            break;
        case TQRPageItem::RoundRectKind:
            // The record wants the width and height of the corner ellipse, so a radius of 5 is
            // passed as 10 by 10.
            shape(U_EMRROUNDRECT_set(rectOf(It.Rect), sizel_set(qRound(It.Radius * 2), qRound(It.Radius * 2))), It.Pen,
                  It.Brush);
            break;
        case TQRPageItem::LineKind: {
            const uint32_t pen = selectPen(It.Pen);
            append(U_EMRMOVETOEX_set(pointl_set(qRound(It.Rect.left()), qRound(It.Rect.top()))));
            append(U_EMRLINETO_set(pointl_set(qRound(It.Rect.right()), qRound(It.Rect.bottom()))));
            release(pen);
            break;
        }
        case TQRPageItem::ImageKind:
            picture(It.Picture, It.Rect);
            break;
        case TQRPageItem::RichTextKind: {
            // Drawn as on the page, at twice its resolution.
            QImage image(qMax(1, qCeil(It.Rect.width() * 2)), qMax(1, qCeil(It.Rect.height() * 2)), QImage::Format_RGB32);
            image.fill(Qt::white);
            {
                QPainter painter(&image);
                painter.scale(2, 2);
                TQRPageItem local = It;
                // The image covers just this item, so the copy is moved to the origin; at its
                // place on the page it would be painted outside the image.
                local.Rect.moveTopLeft(QPointF(0, 0));
                DrawQRPageItems(painter, {local});
            }
            picture(image, It.Rect);
            break;
        }
        }
    }

private:
    // Takes ownership of the record: the last argument makes emf_append free it, so a caller must
    // not use or free it afterwards. A null record, which libuemf returns on failure, is skipped.
    void append(char* Record)
    {
        if (Record)
            emf_append(reinterpret_cast<U_ENHMETARECORD*>(Record), m_et, 1);
    }

    // Makes a pen current and returns its handle for release(). 0 stands for a stock object, which
    // has no slot in the handle table and is not deleted. Every visible style is written as a
    // solid line at least 1 pixel wide.
    uint32_t selectPen(const QPen& Pen)
    {
        if (Pen.style() == Qt::NoPen) {
            append(U_EMRSELECTOBJECT_set(U_NULL_PEN));
            return 0;
        }
        uint32_t handle = 0;
        const int width = qMax(1, qRound(Pen.widthF()));
        append(createpen_set(&handle, m_eht, logpen_set(U_PS_SOLID, point32_set(width, width), colorOf(Pen.color()))));
        append(selectobject_set(handle, m_eht));
        return handle;
    }

    uint32_t selectBrush(const QBrush& Brush)
    {
        if (Brush.style() == Qt::NoBrush) {
            append(U_EMRSELECTOBJECT_set(U_NULL_BRUSH));
            return 0;
        }
        // A gradient is filled with its first colour.
        QColor color = Brush.color();
        if (const QGradient* g = Brush.gradient(); g && !g->stops().isEmpty())
            color = g->stops().first().second;
        uint32_t handle = 0;
        append(createbrushindirect_set(&handle, m_eht, logbrush_set(U_BS_SOLID, colorOf(color), 0)));
        append(selectobject_set(handle, m_eht));
        return handle;
    }

    // Gives the slot in the handle table back, so the next object can reuse it and the table does
    // not grow with the number of items. Handle is a copy because deleteobject_set changes the
    // variable it is pointed to.
    void release(uint32_t Handle)
    {
        if (Handle)
            append(deleteobject_set(&Handle, m_eht));
    }

    // Record is built by the caller but appended only here, after the pen and brush are selected,
    // because a shape is drawn with whatever is current at its place in the file. Ownership of
    // Record passes on to append().
    void shape(char* Record, const QPen& Pen, const QBrush& Brush)
    {
        const uint32_t pen = selectPen(Pen);
        const uint32_t brush = selectBrush(Brush);
        append(Record);
        release(brush);
        release(pen);
    }

    void text(const TQRPageItem& It)
    {
        if (It.Text.isEmpty())
            return;
        // The font in pixels of the reference device.
        QFont font = It.Font;
        // A font set in pixels has a point size of -1, so its pixel size is taken instead. At 96
        // pixels an inch, 12 points give 12 * 96 / 72 = 16.
        const double pixels = font.pointSizeF() > 0 ? font.pointSizeF() * QRPixelsPerInch / 72.0 : font.pixelSize();
        std::u16string face = font.family().left(31).toStdU16String();
        // The face name field of a logical font is exactly 32 UTF-16 units with the closing zero,
        // hence at most 31 from the family and zeros for the rest.
        face.resize(32, u'\0');
        // A negative height asks for the height of the characters, a positive one would mean the
        // whole line cell and give smaller letters.
        const U_LOGFONT logFont = logfont_set(-qMax(1, qRound(pixels)), 0, 0, 0, font.bold() ? U_FW_BOLD : U_FW_NORMAL,
                                              font.italic(), font.underline(), font.strikeOut(), U_DEFAULT_CHARSET,
                                              U_OUT_DEFAULT_PRECIS, U_CLIP_DEFAULT_PRECIS, U_DEFAULT_QUALITY,
                                              U_DEFAULT_PITCH, reinterpret_cast<uint16_t*>(face.data()));
        uint32_t handle = 0;
        append(extcreatefontindirectw_set(&handle, m_eht, reinterpret_cast<const char*>(&logFont), nullptr));
        append(selectobject_set(handle, m_eht));
        append(U_EMRSETTEXTCOLOR_set(colorOf(It.Color.isValid() ? It.Color : QColor(Qt::black))));

        // The lines as the page lays them out.
        const QFontMetricsF metrics(font, QRMeasureDevice());
        QStringList lines;
        for (const QString& paragraph : It.Text.split(u'\n')) {
            // An empty paragraph still adds its empty line, so blank lines keep their height in
            // the layout.
            if (!(It.Flags & Qt::TextWordWrap) || paragraph.isEmpty()) {
                lines << paragraph;
                continue;
            }
            QTextLayout layout(paragraph, font, QRMeasureDevice());
            layout.beginLayout();
            for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
                // The width decides how much text the line takes, so it must be set before the
                // line's length is read and before the next line is created.
                line.setLineWidth(It.Rect.width());
                // The space left at a wrap would count in the width and shift right-aligned or
                // centred lines.
                lines << paragraph.mid(line.textStart(), line.textLength()).trimmed();
            }
            layout.endLayout();
        }
        // Example: 3 lines of 20 make 60; in a rectangle 100 high, centring moves the first line
        // down by 20 and bottom alignment by 40. Text taller than the rectangle gives a negative
        // shift and starts above its top.
        const double height = lines.size() * metrics.lineSpacing();
        double y = It.Rect.top();
        if (It.Flags & Qt::AlignVCenter)
            y += (It.Rect.height() - height) / 2;
        else if (It.Flags & Qt::AlignBottom)
            y += It.Rect.height() - height;
        for (const QString& line : std::as_const(lines)) {
            // Only the top of a line is tested: with lines of 20 in a rectangle 50 high, those at
            // 0, 20 and 40 are written and the one at 60 ends the loop.
            if (y >= It.Rect.bottom() - 0.5)
                break;  // clipped as on the page
            const double width = metrics.horizontalAdvance(line);
            double x = It.Rect.left();
            if (It.Flags & Qt::AlignRight)
                x = It.Rect.right() - width;
            else if (It.Flags & Qt::AlignHCenter)
                x += (It.Rect.width() - width) / 2;
            if (!line.isEmpty()) {
                std::u16string chars = line.toStdU16String();
                std::vector<uint32_t> advances;
                // The record needs one advance for each UTF-16 unit, so the loop goes over units.
                // Negative values are cut to 0, since they would turn into huge unsigned numbers.
                for (const QChar c : line)
                    advances.push_back(uint32_t(qMax(0, qRound(metrics.horizontalAdvance(c)))));
                char* record = emrtext_set(pointl_set(qRound(x), qRound(y)), U_NUM_STR(chars.size()), 2, chars.data(),
                                           U_ETO_NONE, rectOf(It.Rect), advances.data());
                append(U_EMREXTTEXTOUTW_set(rectOf(It.Rect), U_GM_COMPATIBLE, 1.0f, 1.0f,
                                            reinterpret_cast<PU_EMRTEXT>(record)));
                // The text record copies this block, and append() frees only the outer record, so
                // the block is freed here.
                std::free(record);
            }
            y += metrics.lineSpacing();
        }
        release(handle);
    }

    void picture(const QImage& Picture, const QRectF& Rect)
    {
        if (Picture.isNull())
            return;
        // The longer side is brought down to the limit with the proportions kept: 4000 by 3000
        // becomes 2000 by 1500. The size on the page is unaffected, as the record stretches the
        // bitmap to Rect.
        QImage image = Picture.width() > MaxEmfPicture || Picture.height() > MaxEmfPicture
            ? Picture.scaled(MaxEmfPicture, MaxEmfPicture, Qt::KeepAspectRatio, Qt::SmoothTransformation)
            : Picture;
        // Transparent parts on white, as on paper.
        QImage rgb(image.size(), QImage::Format_RGB888);
        rgb.fill(Qt::white);
        // The temporary painter ends with this statement, so the drawing is complete before the
        // pixels are read.
        QPainter(&rgb).drawImage(0, 0, image);
        const int w = rgb.width(), h = rgb.height();
        // Rows of a bitmap are padded to a multiple of 4 bytes: 5 pixels take 15 bytes and a
        // stride of 16, 4 pixels take 12 and need no padding.
        const int stride = (w * 3 + 3) & ~3;
        QByteArray pixels(qsizetype(stride) * h, '\0');
        // Bottom-up rows of blue, green, red.
        for (int y = 0; y < h; ++y) {
            const uchar* from = rgb.constScanLine(h - 1 - y);
            char* to = pixels.data() + qsizetype(y) * stride;
            for (int x = 0; x < w; ++x) {
                to[x * 3] = char(from[x * 3 + 2]);
                to[x * 3 + 1] = char(from[x * 3 + 1]);
                to[x * 3 + 2] = char(from[x * 3]);
            }
        }
        const U_BITMAPINFOHEADER header = bitmapinfoheader_set(w, h, 1, 24, U_BI_RGB, uint32_t(pixels.size()), 0, 0, 0, 0);
        std::unique_ptr<U_BITMAPINFO, decltype(&std::free)> info(bitmapinfo_set(header, nullptr), &std::free);
        const U_RECTL bounds = rectOf(Rect);
        // The target size comes from the rounded edges, so the picture fills the same pixels as a
        // frame drawn with rectOf for the same rectangle.
        append(U_EMRSTRETCHDIBITS_set(bounds, pointl_set(bounds.left, bounds.top),
                                      pointl_set(bounds.right - bounds.left, bounds.bottom - bounds.top), pointl_set(0, 0),
                                      pointl_set(w, h), U_DIB_RGB_COLORS, U_SRCCOPY, info.get(), uint32_t(pixels.size()),
                                      pixels.data()));
    }

    EMFTRACK* m_et = nullptr;
    EMFHANDLES* m_eht = nullptr;
    QSizeF m_size;
};

} // namespace

bool WriteEmf(const TQRPreparedPages& Pages, const QString& FileName, QString* Error)
{
    if (Pages.Count() == 0)
        return Fail(Error, QStringLiteral("Нет страниц для записи"));
    // Written beside, then put in place whole.
    QTemporaryDir dir;
    if (!dir.isValid())
        return Fail(Error, QStringLiteral("Не могу создать временную папку"));
    for (int i = 0; i < Pages.Count(); ++i) {
        const TQRPreparedPage& page = Pages.Page(i);
        const QString temporary = dir.filePath(QStringLiteral("page.emf"));
        {
            // The block ends the writer before the file is read back, and its destructor also runs
            // on both early returns. Every page reuses the one temporary name.
            TEmfWriter writer;
            if (!writer.Start(temporary, page.Size, Error))
                return false;
            for (const TQRPageItem& item : page.Items)
                writer.Item(item);
            if (!writer.Finish(Error))
                return false;
        }
        QFile written(temporary);
        if (!written.open(QIODevice::ReadOnly))
            return Fail(Error, QStringLiteral("Не могу прочитать файл %1").arg(temporary));
        // Pages are put in place one by one, so when a later page fails, the files of the earlier
        // pages remain.
        if (!WriteWholeFile(QRExportPageFileName(FileName, i), written.readAll(), Error))
            return false;
    }
    return true;
}

} // namespace qrexport
