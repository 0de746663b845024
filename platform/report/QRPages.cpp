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

namespace {

constexpr quint32 PagesMagic = 0x4F515250;  // "OQRP"
constexpr quint32 PagesVersion = 1;

} // namespace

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
    const QPageSize size(QSizeF(qMin(w, h), qMax(w, h)), QPageSize::Point, QString(), QPageSize::ExactMatch);
    return QPageLayout(size, w > h ? QPageLayout::Landscape : QPageLayout::Portrait, QMarginsF(0, 0, 0, 0));
}

} // namespace

TQRPreparedPages::TQRPreparedPages(QObject* parent) : QObject(parent) {}

void TQRPreparedPages::AddPage(TQRPreparedPage Page)
{
    m_pages.push_back(std::move(Page));
    emit PageAdded(Count() - 1);
}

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

void DrawQRPageItems(QPainter& Painter, const std::vector<TQRPageItem>& Items)
{
    const int dpi = Painter.device() ? Painter.device()->logicalDpiY() : 96;
    for (const TQRPageItem& item : Items) {
        switch (item.ItemKind) {
        case TQRPageItem::TextKind: {
            if (item.Brush.style() != Qt::NoBrush)
                Painter.fillRect(item.Rect, item.Brush);
            QFont font = item.Font;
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
            Painter.drawLine(item.Rect.topLeft(), item.Rect.bottomRight());
            break;
        case TQRPageItem::ImageKind:
            Painter.drawImage(item.Rect, item.Picture);
            break;
        case TQRPageItem::RichTextKind: {
            if (item.Brush.style() != Qt::NoBrush)
                Painter.fillRect(item.Rect, item.Brush);
            QTextDocument doc;
            doc.documentLayout()->setPaintDevice(QRMeasureDevice());
            doc.setDefaultFont(item.Font);
            doc.setDocumentMargin(0);
            doc.setHtml(item.Text);
            doc.setTextWidth(item.Rect.width());
            Painter.save();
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
    Painter.scale(Target.width() / page.Size.width(), Target.height() / page.Size.height());
    Painter.setClipRect(QRectF(QPointF(0, 0), page.Size));
    DrawQRPageItems(Painter, page.Items);
    Painter.restore();
}

QImage TQRPreparedPages::PageImage(int Index, int Dpi) const
{
    const TQRPreparedPage& page = Page(Index);
    const double scale = Dpi / QRPixelsPerInch;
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
    const int first = FromPage > 0 ? FromPage - 1 : 0;
    const int last = ToPage > 0 ? qMin(ToPage, Count()) - 1 : Count() - 1;
    Printer.setFullPage(true);
    Printer.setPageLayout(LayoutOf(Page(first)));
    QPainter painter;
    if (!painter.begin(&Printer))
        return false;
    bool firstPage = true;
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
    if (magic != PagesMagic || version != PagesVersion) {
        if (Error)
            *Error = QStringLiteral("Файл %1 не является файлом подготовленного отчета").arg(FileName);
        return false;
    }
    std::vector<TQRPreparedPage> pages;
    for (quint32 p = 0; p < count && in.status() == QDataStream::Ok; ++p) {
        TQRPreparedPage page;
        quint32 items = 0;
        in >> page.Size >> items;
        for (quint32 i = 0; i < items && in.status() == QDataStream::Ok; ++i) {
            TQRPageItem item;
            qint32 kind = 0, flags = 0;
            bool hasPicture = false;
            in >> kind >> item.Rect >> item.Text >> item.Font >> item.Color >> flags >> item.Pen >> item.Brush
                >> item.Radius >> item.Offset >> hasPicture;
            if (hasPicture)
                in >> item.Picture;
            item.ItemKind = TQRPageItem::Kind(kind);
            item.Flags = flags;
            page.Items.push_back(std::move(item));
        }
        pages.push_back(std::move(page));
    }
    if (in.status() != QDataStream::Ok) {
        if (Error)
            *Error = QStringLiteral("Файл %1 поврежден").arg(FileName);
        return false;
    }
    Clear();
    for (TQRPreparedPage& page : pages)
        AddPage(std::move(page));
    SetFinished(true);
    return true;
}
