/*
 * Keeps prepared report pages as lists of items placed in report pixels (QRPixelsPerInch to the
 * inch), draws them to images, PDF and printers, and saves and reloads them. DrawPage is the
 * common path of all output: it scales the painter so that one unit is one report pixel, then
 * DrawQRPageItems draws the items in list order, later ones over earlier ones. LoadFromFile reads
 * the fields in the order SaveToFile writes them, and TStreamWalk looks over each font, colour,
 * pen and brush before Qt builds it. Pages reach the object through AddPage, also on loading, so
 * PageAdded listeners see both cases alike.
 */
#include "platform/report/QRPages.h"

#include <QAbstractTextDocumentLayout>
#include <QDataStream>
#include <QFile>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QPrinter>
#include <QSaveFile>
#include <QTextDocument>
#include <QtMath>
#include <cmath>

namespace {

constexpr quint32 PagesMagic = 0x4F515250;  // "OQRP"
// LoadFromFile takes this version alone, so a change in the order or kind of the saved fields
// needs a new number here.
constexpr quint32 PagesVersion = 1;
// The least bytes a page and an item take in the file.
constexpr qint64 PageBytes = 16 + 4;
// A lower bound, used only to refuse impossible counts: with 480 bytes left, a page may claim at
// most 480 / 48 = 10 items.
constexpr qint64 ItemBytes = 4 + 32 + 4 + 4 + 4;
// Positions and sizes of items lie within this many report pixels (about 260 m): far beyond any
// page, and what the producer places stays within it.
constexpr double MaxItemCoordinate = 1e6;
constexpr double MaxFontPoints = 2000;

// QDataStream's fonts, pens and brushes (Qt_6_0) walked without building them: their styles must
// be ones we draw (no texture, nothing past the conical gradient) and every list in them must fit
// the bytes left, since Qt reserves a list's stated length before it reads it.
class TStreamWalk
{
public:
    // QDataStream keeps no read buffer of its own, so the device's position is where the walk
    // stands, and size minus position is what is left to read.
    explicit TStreamWalk(QIODevice& Device) : m_device(Device), m_in(&Device)
    {
        // Must match the version in SaveToFile and LoadFromFile, as the layout of fonts, pens and
        // brushes depends on it.
        m_in.setVersion(QDataStream::Qt_6_0);
    }
    // A brush: its style and colour, a gradient's lists and points, its transform.
    bool Brush()
    {
        quint8 style = 0;
        m_in >> style;
        // Colour also reports a failed read of the style byte, since the stream's status stays bad
        // once it has failed.
        if (!Colour() || style > quint8(Qt::ConicalGradientPattern))
            return false;
        if (style >= quint8(Qt::LinearGradientPattern)) {
            qint32 type = 0;
            m_in >> type;
            skip(3 * 4);  // spread, coordinate and interpolation modes
            quint32 stops = 0;
            m_in >> stops;
            // A stop is an 8-byte position and an 11-byte colour: with 190 bytes left, 10 stops
            // pass and 11 are refused.
            if (!ok() || qint64(stops) > (m_device.size() - m_device.pos()) / (8 + ColorBytes))
                return false;
            for (quint32 i = 0; i < stops; ++i) {
                skip(8);
                if (!Colour())
                    return false;
            }
            skip(type == QGradient::LinearGradient ? 32 : type == QGradient::RadialGradient ? 48 : 24);
        }
        skip(9 * 8);  // the transform
        return ok();
    }
    // A colour: its spec (one Qt knows) and five components.
    bool Colour()
    {
        // Read as signed, so a byte of 0xFF becomes -1 and falls below the range instead of
        // passing as a large value.
        qint8 spec = 0;
        m_in >> spec;
        if (!ok() || spec < qint8(QColor::Invalid) || spec > qint8(QColor::ExtendedRgb))
            return false;
        skip(ColorBytes - 1);
        return ok();
    }
    // A font: family and style name, sizes, hints, weight, style bits, stretch, spacings, and the
    // list of families (not empty).
    bool Font()
    {
        if (!text() || !text())
            return false;
        skip(8 + 4 + 1 + 2 + 2 + 1 + 2 + 1 + 4 + 4 + 1 + 1);
        // Qt writes at least one family, and writing a font without one fails.
        quint32 n = 0;
        m_in >> n;
        // Each family takes at least the 4 bytes of its length, so 40 bytes left can hold no more
        // than 10 families.
        if (!ok() || n == 0 || qint64(n) > (m_device.size() - m_device.pos()) / 4)
            return false;
        for (quint32 i = 0; i < n; ++i)
            if (!text())
                return false;
        return ok();
    }
    // A pen: style bits, cosmetic flag, width, brush, miter limit, dash pattern, dash offset and
    // whether the width was the default.
    bool Pen()
    {
        quint16 bits = 0;
        m_in >> bits;
        // The low four bits are the line style; the cap and join bits above them are not checked.
        if ((bits & 0x0f) > quint16(Qt::CustomDashLine))
            return false;
        skip(1 + 8);
        if (!Brush())
            return false;
        skip(8);
        if (!list(8))
            return false;
        skip(8 + 1);
        return ok();
    }

private:
    static constexpr qint64 ColorBytes = 1 + 5 * 2;
    QIODevice& m_device;
    QDataStream m_in;
    void skip(qint64 N) { m_in.skipRawData(int(N)); }
    bool ok() const { return m_in.status() == QDataStream::Ok; }
    // A string: its length in bytes (all ones: a null string) and its characters.
    bool text()
    {
        quint32 bytes = 0;
        m_in >> bytes;
        if (bytes == 0xffffffff)
            return ok();
        // Qt stops at an odd length and reads on from there: the walk would part from its reading.
        if (!ok() || (bytes & 1) || qint64(bytes) > m_device.size() - m_device.pos())
            return false;
        m_in.skipRawData(int(bytes));
        return ok();
    }
    // A list's length and its items of Each bytes.
    bool list(qint64 Each)
    {
        quint32 n = 0;
        m_in >> n;
        // Dividing what is left, rather than multiplying the count, keeps a huge stated length
        // from overflowing the check.
        if (!ok() || qint64(n) > (m_device.size() - m_device.pos()) / Each)
            return false;
        m_in.skipRawData(int(qint64(n) * Each));
        return ok();
    }
};

// Walks what Walk names from where the file stands and puts the file back there.
template <class F>
bool Ahead(QIODevice& Device, F&& Walk)
{
    // The walk has its own QDataStream on the same device, so a failed walk leaves the caller's
    // stream status as it was. The caller can then read the same bytes again for real.
    const qint64 at = Device.pos();
    TStreamWalk walk(Device);
    const bool good = Walk(walk);
    // The seek stands first so that the position is restored even when the walk fails.
    return Device.seek(at) && good;
}

// The comparison is negated so that NaN, which fails every comparison, is refused along with
// infinities and values past Bound.
bool Finite(const QRectF& R, double Bound)
{
    for (const double v : {R.x(), R.y(), R.width(), R.height()})
        if (!(std::abs(v) <= Bound))
            return false;
    return true;
}

} // namespace

// One image, made on the first call and kept for the life of the program; callers must not delete
// it. Its single pixel is of no matter, only its resolution: text measured on it comes out in
// report pixels.
QPaintDevice* QRMeasureDevice()
{
    static QImage device = [] {
        QImage image(1, 1, QImage::Format_RGB32);
        image.setDotsPerMeterX(qRound(QRPixelsPerInch / 0.0254));
        image.setDotsPerMeterY(qRound(QRPixelsPerInch / 0.0254));
        return image;
    }();
    return &device;
}

namespace {

// The page's layout: portrait dimensions turned for a page wider than high.
QPageLayout LayoutOf(const TQRPreparedPage& Page)
{
    const double w = Page.Size.width() * 72.0 / QRPixelsPerInch, h = Page.Size.height() * 72.0 / QRPixelsPerInch;
    // The size is always given upright and the orientation turns it: a page 842 by 595 points
    // becomes size 595 by 842 with Landscape. ExactMatch keeps Qt from replacing an odd size with
    // a near standard one.
    const QPageSize size(QSizeF(qMin(w, h), qMax(w, h)), QPageSize::Point, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

} // namespace

TQRPreparedPages::TQRPreparedPages(QObject* parent) : QObject(parent) {}

void TQRPreparedPages::AddPage(TQRPreparedPage Page)
{
    m_pages.push_back(std::move(Page));
    // Sent after the page is stored, so a listener can already read the page at the index it gets.
    emit PageAdded(Count() - 1);
}

// Sends no signal, neither for the removed pages nor for the reset finished flag.
void TQRPreparedPages::Clear()
{
    m_pages.clear();
    m_finished = false;
}

void TQRPreparedPages::SetFinished(bool Finished)
{
    if (m_finished == Finished)
        return;
    m_finished = Finished;
    emit FinishedChanged();
}

// Expects a painter already scaled to report pixels, and leaves its pen, brush and font changed;
// DrawPage saves and restores them around the call.
void DrawQRPageItems(QPainter& Painter, const std::vector<TQRPageItem>& Items)
{
    const int dpi = Painter.device() ? Painter.device()->logicalDpiY() : 96;
    for (const TQRPageItem& item : Items) {
        switch (item.ItemKind) {
        case TQRPageItem::TextKind: {
            if (item.Brush.style() != Qt::NoBrush)
                Painter.fillRect(item.Rect, item.Brush);
            QFont font = item.Font;
            // Qt turns points into units by the device's dpi, but the painter is already scaled,
            // so the dpi is divided out. On a 600 dpi device a 72 pt font is set to 72 *
            // QRPixelsPerInch / 600 pt and comes out QRPixelsPerInch units high, one inch. A font
            // sized in pixels has a point size of -1 and is left alone.
            if (font.pointSizeF() > 0)
                font.setPointSizeF(font.pointSizeF() * QRPixelsPerInch / dpi);
            Painter.setFont(font);
            Painter.setPen(item.Color);
            Painter.drawText(item.Rect, item.Flags, item.Text);
            break;
        }
        case TQRPageItem::RectKind:
        case TQRPageItem::EllipseKind:
        case TQRPageItem::RoundRectKind:
            Painter.setPen(item.Pen);
            Painter.setBrush(item.Brush);
            if (item.ItemKind == TQRPageItem::RectKind)
                Painter.drawRect(item.Rect);
            else if (item.ItemKind == TQRPageItem::EllipseKind)
                Painter.drawEllipse(item.Rect);
            else
                Painter.drawRoundedRect(item.Rect, item.Radius, item.Radius);
            break;
        case TQRPageItem::LineKind:
            Painter.setPen(item.Pen);
            // Rect serves as two end points here: at (10, 20) with width 0 and height 30 it gives
            // a vertical line down to (10, 50).
            Painter.drawLine(item.Rect.topLeft(), item.Rect.bottomRight());
            break;
        case TQRPageItem::ImageKind:
            Painter.drawImage(item.Rect, item.Picture);
            break;
        case TQRPageItem::RichTextKind: {
            if (item.Brush.style() != Qt::NoBrush)
                Painter.fillRect(item.Rect, item.Brush);
            QTextDocument doc;
            // Laying out on the measuring device gives the same line breaks whatever the output's
            // resolution, and the font needs no scaling by hand as in TextKind.
            doc.documentLayout()->setPaintDevice(QRMeasureDevice());
            doc.setDefaultFont(item.Font);
            doc.setDocumentMargin(0);
            doc.setHtml(item.Text);
            doc.setTextWidth(item.Rect.width());
            Painter.save();
            // Offset is how far down the document this piece begins, so a long text can be shown
            // in parts. With Offset 300 and a Rect at top 50 of height 200, document rows 300 to
            // 500 land at 50 to 250.
            Painter.translate(item.Rect.topLeft() - QPointF(0, item.Offset));
            doc.drawContents(&Painter, QRectF(0, item.Offset, item.Rect.width(), item.Rect.height()));
            Painter.restore();
            break;
        }
        }
    }
}

void TQRPreparedPages::DrawPage(int Index, QPainter& Painter, const QRectF& Target) const
{
    const TQRPreparedPage& page = Page(Index);
    Painter.save();
    Painter.translate(Target.topLeft());
    // The translation comes before the scale because Target is in the painter's units, not report
    // pixels. The page size must not be zero; LoadFromFile refuses pages under 1 pixel.
    Painter.scale(Target.width() / page.Size.width(), Target.height() / page.Size.height());
    Painter.setClipRect(QRectF(QPointF(0, 0), page.Size));
    DrawQRPageItems(Painter, page.Items);
    Painter.restore();
}

// Gives output pixels per report pixel for Dpi, lowered where the image would pass the limits on
// area or on its longer side. The side is tested after the area's reduction, so both limits hold.
double QRPageImageScale(const QSizeF& Size, int Dpi)
{
    double scale = Dpi / QRPixelsPerInch;
    const double pixels = Size.width() * scale * Size.height() * scale;
    if (pixels > MaxQRPageImagePixels)
        scale *= std::sqrt(MaxQRPageImagePixels / pixels);
    const double side = qMax(Size.width(), Size.height()) * scale;
    if (side > MaxQRPageImageSide)
        scale *= MaxQRPageImageSide / side;
    return scale;
}

QImage TQRPreparedPages::PageImage(int Index, int Dpi) const
{
    const TQRPreparedPage& page = Page(Index);
    const double scale = QRPageImageScale(page.Size, Dpi);
    // Recomputed because the scale may have been lowered: the image must carry the resolution it
    // really has, and DrawQRPageItems reads it back for the font size. At least 1, so that it
    // never divides by zero.
    Dpi = qMax(1, qRound(scale * QRPixelsPerInch));
    // Rounded up so that a fractional edge keeps its pixel: 100.2 gives 101. The fill below is
    // needed since a new QImage holds undefined pixels.
    QImage image(qCeil(page.Size.width() * scale), qCeil(page.Size.height() * scale), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(Dpi / 0.0254));
    image.setDotsPerMeterY(qRound(Dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing, false);
    DrawPage(Index, painter, QRectF(0, 0, page.Size.width() * scale, page.Size.height() * scale));
    return image;
}

bool TQRPreparedPages::ExportToPDF(const QString& FileName, QString* Error) const
{
    QPdfWriter writer(FileName);
    writer.setResolution(600);
    if (!m_pages.empty())
        writer.setPageLayout(LayoutOf(m_pages.front()));
    QPainter painter;
    if (!painter.begin(&writer)) {
        if (Error)
            *Error = QStringLiteral("Не могу создать файл %1").arg(FileName);
        return false;
    }
    for (int i = 0; i < Count(); ++i) {
        if (i > 0) {
            // A layout set while painting takes effect at the next newPage, so it must come first;
            // the first page's layout is set before begin, which opens that page.
            writer.setPageLayout(LayoutOf(Page(i)));
            writer.newPage();
        }
        const double scale = writer.resolution() / QRPixelsPerInch;
        DrawPage(i, painter, QRectF(0, 0, Page(i).Size.width() * scale, Page(i).Size.height() * scale));
    }
    painter.end();
    return true;
}

bool TQRPreparedPages::Print(QPrinter& Printer, int Copies, int FromPage, int ToPage) const
{
    if (m_pages.empty())
        return true;
    // Page numbers count from 1, and zero or less means no bound on that side. Of 5 pages, 2 to 9
    // gives indices 1 to 4, that is pages 2 to 5.
    const int first = FromPage > 0 ? FromPage - 1 : 0;
    const int last = ToPage > 0 ? qMin(ToPage, Count()) - 1 : Count() - 1;
    // Puts the origin at the corner of the paper instead of its printable area, as the page's
    // items are placed from the paper's edge.
    Printer.setFullPage(true);
    Printer.setPageLayout(LayoutOf(Page(first)));
    QPainter painter;
    if (!painter.begin(&Printer))
        return false;
    bool firstPage = true;
    // Copies come out as whole sets (1, 2, 3, 1, 2, 3), and a count below 1 prints one. firstPage
    // is kept across the sets, so each later set also starts on a new sheet.
    for (int copy = 0; copy < qMax(1, Copies); ++copy)
        for (int i = first; i <= last; ++i) {
            if (!firstPage) {
                Printer.setPageLayout(LayoutOf(Page(i)));
                Printer.newPage();
            }
            firstPage = false;
            const double scale = Printer.resolution() / QRPixelsPerInch;
            DrawPage(i, painter, QRectF(0, 0, Page(i).Size.width() * scale, Page(i).Size.height() * scale));
        }
    return painter.end();
}

bool TQRPreparedPages::SaveToFile(const QString& FileName, QString* Error) const
{
    // QSaveFile writes aside and replaces the target only on commit, so a failed save leaves an
    // earlier file of that name untouched.
    QSaveFile file(FileName);
    if (!file.open(QIODevice::WriteOnly)) {
        if (Error)
            *Error = file.errorString();
        return false;
    }
    QDataStream out(&file);
    out.setVersion(QDataStream::Qt_6_0);
    out << PagesMagic << PagesVersion << quint32(m_pages.size());
    for (const TQRPreparedPage& page : m_pages) {
        out << page.Size << quint32(page.Items.size());
        for (const TQRPageItem& item : page.Items) {
            out << qint32(item.ItemKind) << item.Rect << item.Text << item.Font << item.Color << qint32(item.Flags)
                << item.Pen << item.Brush << item.Radius << item.Offset << (item.ItemKind == TQRPageItem::ImageKind);
            if (item.ItemKind == TQRPageItem::ImageKind)
                out << item.Picture;
        }
    }
    if (out.status() != QDataStream::Ok || !file.commit()) {
        if (Error)
            *Error = file.errorString();
        return false;
    }
    return true;
}

bool TQRPreparedPages::LoadFromFile(const QString& FileName, QString* Error)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = file.errorString();
        return false;
    }
    QDataStream in(&file);
    in.setVersion(QDataStream::Qt_6_0);
    quint32 magic = 0, version = 0, count = 0;
    in >> magic >> version >> count;
    // A file too short for these fields reads as zeros and is refused here as well.
    if (magic != PagesMagic || version != PagesVersion) {
        if (Error)
            *Error = QStringLiteral("Файл %1 не является файлом подготовленного отчета").arg(FileName);
        return false;
    }
    // Every value is checked against what a report can make before it is used.
    const auto refuse = [&](const QString& What) {
        // Returns false so that a check can report and leave in one statement.
        if (Error)
            *Error = QStringLiteral("Файл %1 поврежден: %2").arg(FileName, What);
        return false;
    };
    const auto left = [&file] { return file.size() - file.pos(); };
    if (in.status() != QDataStream::Ok || qint64(count) > left() / PageBytes)
        return refuse(QStringLiteral("число страниц %1 не сходится с длиной файла").arg(count));
    // Pages gather here and replace the present ones only after the whole file is read, so a
    // failed load leaves the report as it was.
    std::vector<TQRPreparedPage> pages;
    for (quint32 p = 0; p < count && in.status() == QDataStream::Ok; ++p) {
        TQRPreparedPage page;
        quint32 items = 0;
        in >> page.Size >> items;
        if (in.status() != QDataStream::Ok)
            break;
        if (!(page.Size.width() >= 1 && page.Size.width() <= MaxQRPagePixels && page.Size.height() >= 1
              && page.Size.height() <= MaxQRPagePixels))
            return refuse(QStringLiteral("страница %1 размером %2 × %3 точек (бывает от 1 до %4)")
                              .arg(p + 1)
                              .arg(page.Size.width())
                              .arg(page.Size.height())
                              .arg(qRound(MaxQRPagePixels)));
        if (qint64(items) > left() / ItemBytes)
            return refuse(QStringLiteral("число элементов страницы %1 не сходится с длиной файла").arg(p + 1));
        for (quint32 i = 0; i < items && in.status() == QDataStream::Ok; ++i) {
            TQRPageItem item;
            qint32 kind = 0, flags = 0;
            bool hasPicture = false;
            const QString where = QStringLiteral("элемент %1 страницы %2").arg(i + 1).arg(p + 1);
            in >> kind >> item.Rect >> item.Text;
            // After a failed read Qt reads on from wherever it stopped: nothing more is read.
            if (in.status() != QDataStream::Ok)
                break;
            if (!Ahead(file, [](TStreamWalk& W) { return W.Font(); }))
                return refuse(QStringLiteral("%1 с испорченным шрифтом").arg(where));
            in >> item.Font;
            if (in.status() != QDataStream::Ok)
                break;
            if (!Ahead(file, [](TStreamWalk& W) { return W.Colour(); }))
                return refuse(QStringLiteral("%1 с неизвестным цветом").arg(where));
            in >> item.Color >> flags;
            if (in.status() != QDataStream::Ok)
                break;
            if (kind < TQRPageItem::TextKind || kind > TQRPageItem::RichTextKind)
                return refuse(QStringLiteral("%1 неизвестного вида %2").arg(where).arg(kind));
            if (!Finite(item.Rect, MaxItemCoordinate))
                return refuse(QStringLiteral("%1 вне страницы").arg(where));
            // A size not in use is -1 and passes; written as a negation, the test also refuses
            // NaN.
            if (!(item.Font.pointSizeF() <= MaxFontPoints && item.Font.pixelSize() <= MaxFontPoints))
                return refuse(QStringLiteral("%1 с шрифтом размера больше %2").arg(where).arg(MaxFontPoints));
            if (!Ahead(file, [](TStreamWalk& W) { return W.Pen(); }))
                return refuse(QStringLiteral("%1 с неизвестным или испорченным пером").arg(where));
            in >> item.Pen;
            if (in.status() != QDataStream::Ok)
                break;
            if (!Ahead(file, [](TStreamWalk& W) { return W.Brush(); }))
                return refuse(QStringLiteral("%1 с неизвестным или испорченным видом кисти").arg(where));
            in >> item.Brush >> item.Radius >> item.Offset >> hasPicture;
            if (in.status() != QDataStream::Ok)
                break;
            if (!(std::abs(item.Radius) <= MaxItemCoordinate && std::abs(item.Offset) <= MaxItemCoordinate
                  && item.Pen.widthF() >= 0 && item.Pen.widthF() <= MaxItemCoordinate))
                return refuse(QStringLiteral("%1 с неверными размерами").arg(where));
            if (hasPicture)
                in >> item.Picture;
            // The cast relies on the range check of kind above.
            item.ItemKind = TQRPageItem::Kind(kind);
            item.Flags = flags;
            page.Items.push_back(std::move(item));
        }
        pages.push_back(std::move(page));
    }
    // The breaks above end here, as does a failed picture read, which stops the loops through
    // their conditions. The pages gathered so far are dropped.
    if (in.status() != QDataStream::Ok)
        return refuse(QStringLiteral("файл оборван или испорчен"));
    // Clear also resets the finished flag, without which SetFinished would send no signal for a
    // report that was already finished.
    Clear();
    for (TQRPreparedPage& page : pages)
        AddPage(std::move(page));
    SetFinished(true);
    return true;
}
