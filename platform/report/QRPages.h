// Prepared pages: what a report run produced, page by page, as drawing items in report pixels
// (1/96 inch). They are drawn by QPainter to any device, to PDF and to printers, and kept in files
// (".QRP", ".fp3": one format of ours).
#ifndef PLATFORM_REPORT_QRPAGES_H
#define PLATFORM_REPORT_QRPAGES_H

#include <QBrush>
#include <QFont>
#include <QImage>
#include <QObject>
#include <QPen>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <vector>

class QPaintDevice;
class QPainter;
class QPrinter;

// Report pixels per inch: the unit of positions in a report and on a prepared page.
constexpr double QRPixelsPerInch = 96.0;
inline double MMToQRPixels(double MM) { return MM / 25.4 * QRPixelsPerInch; }

// How many pages a report may make unless its caller gives a limit of its own; a report that goes
// on past its limit stops with an error (a template that never ends must not take all memory).
constexpr int DefaultQRPageLimit = 20000;

// The largest page the readers of templates take, and so the largest page of a prepared-pages file.
constexpr double MaxQRPageMM = 5000;
constexpr double MaxQRPagePixels = MaxQRPageMM / 25.4 * QRPixelsPerInch + 1;
// A page as a picture takes no more pixels than this (100 MB at four bytes a pixel), and no side
// longer than a picture format holds: a larger page is drawn at a lower resolution.
constexpr double MaxQRPageImagePixels = 25e6;
constexpr double MaxQRPageImageSide = 32000;

struct TQRPageItem
{
    enum Kind { TextKind, RectKind, EllipseKind, RoundRectKind, LineKind, ImageKind, RichTextKind };
    Kind ItemKind = TextKind;
    QRectF Rect;           // Line: from the top left to the bottom right corner
    QString Text;          // Text: the text; RichText: HTML
    QFont Font;            // point sizes
    QColor Color;          // text colour
    int Flags = 0;         // Qt::AlignmentFlag | Qt::TextWordWrap
    QPen Pen = Qt::NoPen;
    QBrush Brush = Qt::NoBrush;
    double Radius = 0;     // RoundRect
    double Offset = 0;     // RichText: how far the text is scrolled up within Rect
    QImage Picture;
};

struct TQRPreparedPage
{
    QSizeF Size;  // report pixels
    std::vector<TQRPageItem> Items;
};

// Report pixels to picture pixels for a page of Size drawn at Dpi, within the bounds of a picture.
double QRPageImageScale(const QSizeF& Size, int Dpi);

class TQRPreparedPages : public QObject
{
    Q_OBJECT

public:
    explicit TQRPreparedPages(QObject* parent = nullptr);

    int Count() const { return int(m_pages.size()); }
    const TQRPreparedPage& Page(int Index) const { return m_pages.at(size_t(Index)); }
    void AddPage(TQRPreparedPage Page);
    void Clear();
    // Set by the producer when the last page is in.
    bool Finished() const { return m_finished; }
    void SetFinished(bool Finished);

    // Draws a page so that it fills Target (device coordinates of the painter).
    void DrawPage(int Index, QPainter& Painter, const QRectF& Target) const;
    // A page as a picture at the resolution given, lower for a page that would be larger than
    // MaxQRPageImagePixels (the picture's resolution says which).
    QImage PageImage(int Index, int Dpi = 96) const;
    // Every page into a PDF file; false with the reason in Error.
    bool ExportToPDF(const QString& FileName, QString* Error = nullptr) const;
    // Every page, Copies times (collated), in one job of the printer.
    bool Print(QPrinter& Printer, int Copies = 1, int FromPage = 0, int ToPage = 0) const;

    // The file of prepared pages; false with the reason in Error.
    bool SaveToFile(const QString& FileName, QString* Error = nullptr) const;
    bool LoadFromFile(const QString& FileName, QString* Error = nullptr);

signals:
    void PageAdded(int Index);
    void FinishedChanged();
    // How far the producer is, 0 to 100.
    void ProgressChanged(int Percent);

private:
    std::vector<TQRPreparedPage> m_pages;
    bool m_finished = false;
};

// A device at the resolution of report pixels: text is measured and laid out on it.
QPaintDevice* QRMeasureDevice();

// Draws items given in report pixels onto a painter whose unit is report pixels (fonts given in
// points are fitted to the device's resolution).
void DrawQRPageItems(QPainter& Painter, const std::vector<TQRPageItem>& Items);

#endif // PLATFORM_REPORT_QRPAGES_H
