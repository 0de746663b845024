/*
 * Turns the printable components of a report's bands into drawing items placed relative to the
 * Origin that the caller passes. The labels share TQRCustomLabel::Print and differ in PrintText,
 * which supplies the text from a field, an expression or the state of the run. Expressions and QR
 * codes hold an evaluator: Prepare comes before its value is used, Notify feeds its aggregates
 * between prints, and Unprepare ends its use. Pictures, whether loaded, read from a field or built
 * from QR modules, pass through AddQRPictureItem, which fits or crops them to their rectangle.
 * Items are appended in order, with a background before the content that lies on it.
 */
#include "core/SysUtils.h"
#include "platform/dataset/DataSet.h"
#include "platform/report/QRCodePrintable.h"
#include "platform/report/QRPicture.h"
#include "platform/report/QRRunState.h"
#include "platform/report/QuickRep.h"

#include <QFile>
#include <QFileInfo>
#include <QFontMetricsF>
#include <QTextLayout>
#include <QtMath>
#include <cerrno>
#include <memory>
#include <qrencode.h>

TQRPrintable::TQRPrintable(QObject* parent) : TQRComponent(parent) {}

// The sub-detail this component belongs to: its own band, or the one that names its band as header
// or footer, found by going through the report's sub-details. Null when there is no band or the
// band is tied to no sub-detail.
TQRSubDetail* TQRPrintable::Master() const
{
    TQRCustomBand* band = ParentBand();
    if (auto* sub = qobject_cast<TQRSubDetail*>(band))
        return sub;
    if (!band)
        return nullptr;
    if (const TQuickRep* report = ParentReport())
        for (TQRSubDetail* sub : report->findChildren<TQRSubDetail*>())
            if (sub->HeaderBand == band || sub->FooterBand == band)
                return sub;
    return nullptr;
}

// Measured on the same device that StretchLines lays text out on, so heights computed from a line
// count agree with the line breaks.
double TQRPrintable::LineHeight() const
{
    return QFontMetricsF(Font, QRMeasureDevice()).lineSpacing();
}

// ---- labels ----

TQRCustomLabel::TQRCustomLabel(QObject* parent) : TQRPrintable(parent)
{
    Transparent = true;
    Height = 17;
    Width = 65;
}

// Evaluates the text and breaks it into the lines that a stretched label prints. The text stays in
// m_lastText, so that a following Print without a line count need not evaluate it again. Each
// paragraph gives at least one line, and so an empty text gives one empty line.
QStringList TQRCustomLabel::StretchLines(TQRRunState& State)
{
    m_lastText = PrintText(State);
    m_haveText = true;
    QStringList lines;
    const QFont font = Font;
    for (const QString& paragraph : m_lastText.split(u'\n')) {
        QString text = paragraph;
        text.remove(u'\r');
        if (!WordWrap || text.isEmpty()) {
            lines << text;
            continue;
        }
        QTextLayout layout(text, font, QRMeasureDevice());
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            // The padding is taken off both sides: Width 65 with PaddingX 2 leaves 61. The minimum
            // of 1 keeps the width positive when the padding is wider than the label.
            line.setLineWidth(qMax(1.0, Width - 2 * PaddingX));
            // Trimming drops the space left at a break, and with it any indent at the start of a
            // paragraph.
            lines << text.mid(line.textStart(), line.textLength()).trimmed();
        }
        layout.endLayout();
    }
    return lines;
}

// Works in two ways. With LineCount of 0 or more it prints that many lines of the broken text from
// FirstLine on, which lets a long label continue in several parts; with a negative LineCount it
// prints the whole text in the fixed box, with wrapping and vertical alignment left to the
// drawing.
void TQRCustomLabel::Print(TQRRunState& State, QPointF Origin, double Extra, std::vector<TQRPageItem>& Items)
{
    QString text;
    double height = Height;
    int flags = Alignment == 1 ? Qt::AlignRight : (Alignment == 2 ? Qt::AlignHCenter : Qt::AlignLeft);
    if (LineCount >= 0) {
        const QStringList lines = StretchLines(State);
        text = lines.mid(FirstLine, LineCount).join(u'\n');
        // The first part is at least as high as the label, later parts are as high as their lines.
        // With a Height of 17 and lines of 15, three lines from the start take 45 and two more in
        // a later part take 30.
        height = FirstLine == 0 ? qMax<double>(Height, LineCount * LineHeight()) : LineCount * LineHeight();
    } else {
        // Uses the text that StretchLines has just evaluated, if there is one. The flag is cleared
        // below, so the next print evaluates afresh and does not repeat an old value.
        text = m_haveText ? m_lastText : PrintText(State);
        // Wrapping is asked for only here: stretched lines are already broken, and a second wrap
        // while drawing could break them differently.
        if (WordWrap)
            flags |= Qt::TextWordWrap;
        flags |= VerticalAlignment == 1 ? Qt::AlignVCenter : VerticalAlignment == 2 ? Qt::AlignBottom : 0;
    }
    m_haveText = false;
    // A later part starts at Origin itself, since the gap of Top belongs above the first part.
    const double top = FirstLine > 0 && LineCount >= 0 ? Origin.y() : Origin.y() + Top;
    const QRectF rect(Origin.x() + Left, top, Width, height);
    // The padded text item is smaller than the label, so the background needs an item of its own
    // over the full rectangle. Without padding the text item carries the colour as its brush, and
    // the two conditions exclude each other.
    if (!Transparent && (PaddingX > 0 || PaddingY > 0)) {
        TQRPageItem back;
        back.ItemKind = TQRPageItem::RectKind;
        back.Rect = rect;
        back.Brush = QBrush(Color);
        Items.push_back(back);
    }
    TQRPageItem item;
    item.ItemKind = TQRPageItem::TextKind;
    // Lines that stretch their box keep their whole height below the gap.
    item.Rect = rect.adjusted(PaddingX, PaddingY, -PaddingX, LineCount >= 0 ? PaddingY : -PaddingY);
    item.Text = text;
    item.Font = Font;
    item.Color = FontColor;
    // Stretched text and a VerticalAlignment other than 1 or 2 have no vertical flag yet and are
    // set at the top.
    item.Flags = flags & Qt::AlignVertical_Mask ? flags : flags | Qt::AlignTop;
    if (!Transparent && PaddingX <= 0 && PaddingY <= 0)
        item.Brush = QBrush(Color);
    Items.push_back(item);
    AddQRFrameItems(Frame, rect, Items);
    AfterPrint();
}

TQRLabel::TQRLabel(QObject* parent) : TQRCustomLabel(parent) {}

TQRDBText::TQRDBText(QObject* parent) : TQRCustomLabel(parent) {}

// Takes the field from the label's own data set or, failing that, from the report's. A closed data
// set, an unknown field and a null value all print as empty text. The mask applies to numbers and
// to dates and times; fields of other types ignore it and print their display text.
QString TQRDBText::PrintText(TQRRunState& State)
{
    TDataSet* ds = DataSet ? DataSet : (State.Report ? State.Report->DataSet : nullptr);
    if (!ds || !ds->Active())
        return {};
    const TField* f = ds->FindField(DataField);
    if (!f || f->IsNull())
        return {};
    if (!Mask.isEmpty()) {
        switch (f->DataType()) {
        case ftSmallint: case ftInteger: case ftWord: case ftAutoInc: case ftLargeint: case ftFloat:
        case ftCurrency: case ftBCD: case ftFMTBcd: case ftExtended: case ftSingle:
            return FormatFloat(Mask, f->AsFloat());
        case ftDate: case ftTime: case ftDateTime: case ftTimeStamp:
            return FormatDateTime(Mask, f->AsDateTime());
        default: break;
        }
    }
    return f->DisplayText();
}

TQRExpr::TQRExpr(QObject* parent) : TQRCustomLabel(parent) {}

// The data sets and the environment are handed over first, so that they are in place when the
// expression is prepared. The reset comes last, so aggregates start empty.
void TQRExpr::Prepare(TQRRunState& State)
{
    m_evaluator.SetDataSets(State.DataSets);
    m_evaluator.SetEnvironment(State.Environment);
    m_evaluator.Prepare(Expression);
    m_evaluator.Reset();
}

void TQRExpr::Unprepare()
{
    m_evaluator.Unprepare();
}

// An expression without aggregates has nothing to accumulate between prints; PrintText asks for
// its value when it is needed.
void TQRExpr::Notify(TQRRunState&)
{
    if (m_evaluator.IsAggreg())
        m_evaluator.UpdateAggregates();
}

TQREvResult TQRExpr::Value()
{
    return m_evaluator.Value();
}

QString TQRExpr::PrintText(TQRRunState&)
{
    const TQREvResult v = m_evaluator.Value();
    // The mask is for numbers; results of other kinds, errors among them, print as their own text.
    if (!Mask.isEmpty() && (v.Kind == resInt || v.Kind == resDouble))
        return FormatFloat(Mask, v.AsNumber());
    return v.AsText();
}

// Called at the end of TQRCustomLabel::Print, after the value has been used: a sum that stands at
// 30 is printed as 30 and then starts over.
void TQRExpr::AfterPrint()
{
    if (ResetAfterPrint)
        m_evaluator.Reset();
}

TQRSysData::TQRSysData(QObject* parent) : TQRCustomLabel(parent) {}

// Text is a prefix to the value: "Page " on page 3 gives "Page 3". Date and time come from
// State.Started, not from the clock at the moment of printing.
QString TQRSysData::PrintText(TQRRunState& State)
{
    switch (Data) {
    case qrsTime: return Text + TimeToStr(State.Started.time());
    case qrsDate: return Text + DateToStr(State.Started.date());
    case qrsDateTime: return Text + DateTimeToStr(State.Started);
    case qrsPageNumber: return Text + QString::number(State.PageNumber);
    case qrsReportTitle: return Text + State.Title;
    case qrsDetailCount: return Text + QString::number(State.DetailCount);
    case qrsDetailNo: return Text + QString::number(State.DetailNumber);
    }
    return Text;
}

TQRMemo::TQRMemo(QObject* parent) : TQRCustomLabel(parent)
{
    WordWrap = true;
}

// ---- pictures ----

void AddQRPictureItem(const QImage& Picture, const QRectF& Rect, bool Stretch, bool Center,
                      std::vector<TQRPageItem>& Items)
{
    // TQRDBImage::Print relies on this: a blob that cannot be read arrives here as a null picture
    // and adds nothing.
    if (Picture.isNull())
        return;
    TQRPageItem item;
    item.ItemKind = TQRPageItem::ImageKind;
    if (Stretch) {
        // The picture takes the whole rectangle, and its proportions are not kept.
        item.Rect = Rect;
        item.Picture = Picture;
    } else {
        // A picture drawn finer than the page (a metafile) keeps its size in report pixels.
        const double ratio = Picture.devicePixelRatio();
        // Example: a picture of 1200 x 600 pixels with ratio 12 is 100 x 50 report pixels. Centred
        // in an 80 x 80 rectangle at (10, 10) it lies at (0, 25), and the visible part is 80 x 50
        // at (10, 25).
        const QSizeF natural = Picture.deviceIndependentSize();
        QRectF placed(Rect.topLeft(), natural);
        if (Center)
            placed.moveCenter(Rect.center());
        const QRectF visible = placed.intersected(Rect);
        if (visible.isEmpty())
            return;
        item.Rect = visible;
        const QRectF part(visible.topLeft() - placed.topLeft(), visible.size());
        // Cuts out the pixels of the visible part, since the whole picture would otherwise be
        // squeezed into the smaller rectangle. In the example the part starts at (10, 0), so the
        // cut is 960 x 600 pixels from (120, 0).
        item.Picture = Picture.copy(QRectF(part.topLeft() * ratio, part.size() * ratio).toRect());
    }
    Items.push_back(item);
}

TQRImage::TQRImage(QObject* parent) : TQRPrintable(parent)
{
    Width = 105;
    Height = 105;
}

// Picture and size change only after a successful read; on failure the component keeps what it
// had.
bool TQRImage::LoadPicture(const QString& FileName, QString* Error)
{
    QFile file(FileName);
    if (!file.open(QIODevice::ReadOnly)) {
        if (Error)
            *Error = file.errorString();
        return false;
    }
    QString why;
    // One byte more than ReadQRPicture accepts is read, so a file that is too large is refused by
    // its size and not decoded cut off. With AutoSize the box is empty, so a metafile is drawn for
    // its own size and not for the present one.
    QImage image = ReadQRPicture(file.read(64 * 1024 * 1024 + 1), AutoSize ? QSize() : QSize(Width, Height), &why);
    if (image.isNull()) {
        if (Error)
            *Error = QStringLiteral("%1: %2").arg(FileName, why);
        return false;
    }
    Picture = image;
    if (AutoSize) {
        // The size is in report pixels: a metafile drawn as 1200 pixels with ratio 12 makes the
        // component 100 wide.
        Width = qRound(image.deviceIndependentSize().width());
        Height = qRound(image.deviceIndependentSize().height());
    }
    return true;
}

void TQRImage::Print(TQRRunState&, QPointF Origin, double, std::vector<TQRPageItem>& Items)
{
    const QRectF rect(Origin.x() + Left, Origin.y() + Top, Width, Height);
    // The background goes in before the picture, so it shows around a picture that does not fill
    // the rectangle and through its transparent parts.
    if (!Transparent) {
        TQRPageItem back;
        back.ItemKind = TQRPageItem::RectKind;
        back.Rect = rect;
        back.Brush = QBrush(Color);
        Items.push_back(back);
    }
    AddQRPictureItem(Picture, rect, Stretch, Center, Items);
    AddQRFrameItems(Frame, rect, Items);
}

TQRDBImage::TQRDBImage(QObject* parent) : TQRPrintable(parent)
{
    Width = 105;
    Height = 105;
}

// Reads and decodes the field's present value at each print. Passing the component's size as the
// box gives a metafile the resolution it needs there. The frame is added even when there is no
// picture.
void TQRDBImage::Print(TQRRunState& State, QPointF Origin, double, std::vector<TQRPageItem>& Items)
{
    const QRectF rect(Origin.x() + Left, Origin.y() + Top, Width, Height);
    TDataSet* ds = DataSet ? DataSet : (State.Report ? State.Report->DataSet : nullptr);
    if (ds && ds->Active())
        if (const TField* f = ds->FindField(DataField); f && !f->IsNull())
            AddQRPictureItem(ReadQRPicture(f->AsBytes(), QSize(Width, Height)), rect, Stretch, Center, Items);
    AddQRFrameItems(Frame, rect, Items);
}

// ---- shapes ----

TQRShape::TQRShape(QObject* parent) : TQRPrintable(parent)
{
    Width = 65;
    Height = 65;
}

void TQRShape::Print(TQRRunState&, QPointF Origin, double, std::vector<TQRPageItem>& Items)
{
    const QRectF r(Origin.x() + Left, Origin.y() + Top, Width, Height);
    TQRPageItem item;
    item.Pen = Pen;
    item.Brush = Brush;
    // The rectangle serves as two end points and must not be normalized: qrsLeftDiagonal runs from
    // the bottom left to the top right and so has a negative height, and turning that positive
    // would flip the diagonal.
    auto line = [&](QPointF a, QPointF b) {
        TQRPageItem l;
        l.ItemKind = TQRPageItem::LineKind;
        l.Rect = QRectF(a, b);
        l.Pen = Pen;
        Items.push_back(l);
    };
    switch (Shape) {
    case qrsRectangle:
        item.ItemKind = TQRPageItem::RectKind;
        item.Rect = r;
        Items.push_back(item);
        break;
    case qrsCircle:
        item.ItemKind = TQRPageItem::EllipseKind;
        item.Rect = r;
        Items.push_back(item);
        break;
    case qrsRoundRect:
        item.ItemKind = TQRPageItem::RoundRectKind;
        item.Rect = r;
        // The radius follows the shorter side: 65 x 40 with a RoundFactor of 0.1 gives 4.
        item.Radius = qMin(r.width(), r.height()) * RoundFactor;
        Items.push_back(item);
        break;
    case qrsVertLine: line({r.center().x(), r.top()}, {r.center().x(), r.bottom()}); break;
    case qrsHorLine: line({r.left(), r.center().y()}, {r.right(), r.center().y()}); break;
    case qrsTopAndBottom:
        line(r.topLeft(), r.topRight());
        line(r.bottomLeft(), r.bottomRight());
        break;
    case qrsRightAndLeft:
        line(r.topLeft(), r.bottomLeft());
        line(r.topRight(), r.bottomRight());
        break;
    case qrsLeftDiagonal: line(r.bottomLeft(), r.topRight()); break;
    case qrsRightDiagonal: line(r.topLeft(), r.bottomRight()); break;
    }
}

namespace {

// What libqrencode allocates has to be released by its own functions, not by delete.
struct QRcodeDeleter
{
    void operator()(QRcode* Code) const { QRcode_free(Code); }
};

struct QRinputDeleter
{
    void operator()(QRinput* Input) const { QRinput_free(Input); }
};

// Encodes all bytes as one segment of the given mode. Version 0 lets the library pick the smallest
// symbol that fits, and level L leaves the most room for data. Null when the bytes do not suit the
// mode or do not fit a symbol; otherwise the caller owns the result.
QRcode* EncodeQRSegment(QRencodeMode Mode, const QByteArray& Data)
{
    std::unique_ptr<QRinput, QRinputDeleter> input(QRinput_new2(0, QR_ECLEVEL_L));
    if (!input || QRinput_append(input.get(), Mode, int(Data.size()), reinterpret_cast<const unsigned char*>(Data.constData())) != 0)
        return nullptr;
    return QRcode_encodeInput(input.get());
}

} // namespace

// One pixel for each module, index 1 for dark, without the light margin, which TQRQRCode::Print
// adds. A null image with the reason in Error when the text is empty or cannot be encoded.
QImage QRCodeModules(const QString& Text, int Encoding, QString* Error)
{
    auto fail = [Error](const QString& Message) {
        if (Error)
            *Error = Message;
        return QImage();
    };
    if (Text.isEmpty())
        return fail(QStringLiteral("Нет текста для QR-кода"));
    // The library reports a text that is too long through ERANGE, so a value left from an earlier
    // call must not be taken for it.
    errno = 0;
    std::unique_ptr<QRcode, QRcodeDeleter> qr;
    switch (Encoding) {
    case 1: qr.reset(EncodeQRSegment(QR_MODE_NUM, Text.toLatin1())); break;
    case 2: qr.reset(EncodeQRSegment(QR_MODE_AN, Text.toLatin1())); break;
    // Latin-1 bytes: characters outside that set are lost here, while the two UTF-8 cases below
    // keep them. The second of those puts a byte order mark in front.
    case 3: qr.reset(EncodeQRSegment(QR_MODE_8, Text.toLatin1())); break;
    case 4: qr.reset(EncodeQRSegment(QR_MODE_8, Text.toUtf8())); break;
    case 5: qr.reset(EncodeQRSegment(QR_MODE_8, QByteArray("\xEF\xBB\xBF") + Text.toUtf8())); break;
    // Here the library may split the text into segments of different modes, which can give a
    // smaller symbol. The last argument keeps lower case letters. The text is passed as a C string
    // and so ends at the first null character.
    default: qr.reset(QRcode_encodeString(Text.toUtf8().constData(), 0, QR_ECLEVEL_L, QR_MODE_8, 1)); break;
    }
    if (!qr)
        return fail(errno == ERANGE ? QStringLiteral("Текст слишком длинный для QR-кода")
                                    : QStringLiteral("Текст нельзя закодировать в QR-код: ") + Text);
    // The data is width times width bytes, row by row, and the lowest bit of each tells whether
    // the module is dark; the other bits are the library's own marks.
    const int n = qr->width;
    QImage image(n, n, QImage::Format_Mono);
    image.setColorCount(2);
    image.setColor(0, qRgb(255, 255, 255));
    image.setColor(1, qRgb(0, 0, 0));
    image.fill(0);
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x)
            if (qr->data[y * n + x] & 1)
                image.setPixel(x, y, 1);
    return image;
}

TQRQRCode::TQRQRCode(QObject* parent) : TQRPrintable(parent)
{
    Width = 100;
    Height = 100;
}

void TQRQRCode::Prepare(TQRRunState& State)
{
    m_evaluator.SetDataSets(State.DataSets);
    m_evaluator.SetEnvironment(State.Environment);
    m_evaluator.Prepare(Value);
    m_evaluator.Reset();
}

void TQRQRCode::Unprepare()
{
    m_evaluator.Unprepare();
}

void TQRQRCode::Notify(TQRRunState&)
{
    m_evaluator.UpdateAggregates();
}

void TQRQRCode::Print(TQRRunState&, QPointF Origin, double, std::vector<TQRPageItem>& Items)
{
    constexpr int QuietModules = 4;
    const QRectF rect(Origin.x() + Left, Origin.y() + Top, Width, Height);
    AddQRFrameItems(Frame, rect, Items);
    // Cleared first and set again only after the text has been encoded, so after a print that
    // draws no code it is empty. The frame is already in by then and stays.
    Code.clear();
    const TQREvResult result = m_evaluator.Value();
    if (result.Kind == resError)
        return;
    const QString text = result.AsText();
    const QImage modules = QRCodeModules(text, Encoding);
    if (modules.isNull())
        return;
    Code = text;
    // Whole pixels a module, about four device pixels per report pixel, so that nothing blurs
    // when the picture is scaled to the page.
    const int total = modules.width() + 2 * QuietModules;
    const double side = qMin(rect.width(), rect.height());
    // The smallest symbol has 21 modules, 29 with the margin on both sides. On a side of 100 the
    // scale is 400 / 29 rounded up, 14, and the picture is 406 x 406.
    const int scale = qMax(1, qCeil(side * 4 / total));
    QImage picture(total * scale, total * scale, QImage::Format_RGB32);
    // This format has no alpha channel, so a transparent component gets a white ground.
    picture.fill(Transparent ? Qt::white : Color);
    const QRgb dark = BarColor.rgb();
    for (int y = 0; y < modules.height(); ++y)
        for (int x = 0; x < modules.width(); ++x)
            if (modules.pixelIndex(x, y) == 1)
                for (int dy = 0; dy < scale; ++dy) {
                    // Writes whole rows of pixels, which works because Format_RGB32 stores one
                    // QRgb for each. The shift by QuietModules leaves the margin light: at scale
                    // 14 the first module covers pixels 56 to 69.
                    auto* line = reinterpret_cast<QRgb*>(picture.scanLine((y + QuietModules) * scale + dy));
                    for (int dx = 0; dx < scale; ++dx)
                        line[(x + QuietModules) * scale + dx] = dark;
                }
    // The code stays square in the middle of the component: 100 x 60 gives a square of 60 that
    // starts 20 from the left. The picture is stretched into it, which brings its finer pixels
    // down to report size.
    QRectF square(0, 0, side, side);
    square.moveCenter(rect.center());
    AddQRPictureItem(picture, square, true, false, Items);
}
